/*
 * Passes calls on to an inner file system and, for five kinds of operation, first numbers the call
 * and may answer with an injected error instead. The numbering comes before the forwarding, so a
 * call chosen to fail never reaches the inner file system and leaves nothing half done there.
 * Tests of existence, metadata, opening, closing and the project calls are forwarded without being
 * counted. The inner file system has to be set by init before any forwarded call, as it is used
 * without a null check.
 */
#include "core/filesystems/FaultInjectingFileSystem.h"

namespace zd {

// The inner file system must not be null. Its identity is copied into the base, so the base's own
// getters answer here as they do on the inner one.
FileSystem::Error FaultInjectingFileSystem::init(std::shared_ptr<FileSystem> inner) {
  _inner = std::move(inner);
  return FileSystem::init(_inner->identifier(), _inner->title(), _inner->mountLocation());
}

// Stores the absolute number of the call to fail: after 3 reads, n = 2 stores 5, so the fourth
// read passes, the fifth fails and the sixth passes again. A second request for the same operation
// replaces the first. Zero or less stores 0, which no call matches because numbering starts at 1.
void FaultInjectingFileSystem::failCall(Operation operation, int n) {
  std::lock_guard<std::mutex> lock(_mutex);
  _failures[operation] = n > 0 ? _calls[operation] + n : 0;
}

// Includes the calls that were made to fail; an operation not yet called gives 0.
int FaultInjectingFileSystem::callCount(Operation operation) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _calls[operation];
}

// Counting and comparing happen under one lock, so simultaneous calls get different numbers and
// just one of them can be the failing one.
FileSystem::Error FaultInjectingFileSystem::_count(Operation operation) {
  std::lock_guard<std::mutex> lock(_mutex);
  int const call = ++_calls[operation];
  if (_failures[operation] != call) {
    return nullptr;
  }
  // Indexed by the enum's value, so the order must follow Operation. The third write, for example,
  // gives "Injected failure of write 3".
  char const* names[] = {"read", "write", "folder creation", "removal", "listing"};
  return hxc::makeError(hxc::String("Injected failure of ") + hxc::String(names[static_cast<int>(operation)]) +
                        hxc::String(" ") + hxc::String(static_cast<long long>(call)));
}

std::pair<FileSystem::Item, FileSystem::Error> FaultInjectingFileSystem::makeItemFromPath(hxc::String const& path) {
  return _inner->makeItemFromPath(path);
}
hxc::String FaultInjectingFileSystem::localDiskPathForItem(Item const& item) const {
  return _inner->localDiskPathForItem(item);
}
bool FaultInjectingFileSystem::isItemAccessible(Item const& item) { return _inner->isItemAccessible(item); }
EFileBrowseAccessType FaultInjectingFileSystem::fileBrowseAccessType() const { return _inner->fileBrowseAccessType(); }
std::pair<bool, bool> FaultInjectingFileSystem::itemExistsAndIsDirectory(Item const& item) {
  return _inner->itemExistsAndIsDirectory(item);
}
std::pair<std::shared_ptr<FileSystemItemMetadata>, FileSystem::Error> FaultInjectingFileSystem::metadataForItem(
    Item const& item) {
  return _inner->metadataForItem(item);
}
// The base's contentsOfDirectory comes through here, so sorted listings are counted and can fail
// too.
std::pair<FileSystem::Items, FileSystem::Error> FaultInjectingFileSystem::contentsOfDirectoryImpl(
    Item const& folderItem) {
  if (Error error = _count(Operation::list)) {
    return {Items(), error};
  }
  return _inner->contentsOfDirectoryImpl(folderItem);
}
FileSystem::Error FaultInjectingFileSystem::openFileAtPath(hxc::String const& path, ItemCompletion const& completion) {
  return _inner->openFileAtPath(path, completion);
}
FileSystem::Error FaultInjectingFileSystem::closeItem(Item const& item, ErrorCompletion const& completion) {
  return _inner->closeItem(item, completion);
}
// An injected failure is reported on the calling thread before this returns, and a missing
// completion is tolerated. The base's null write batch is kept, so a copy into this file system
// writes each file through here and each is counted.
void FaultInjectingFileSystem::writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path,
                                         bool overwrite, ErrorCompletion const& completion) {
  if (Error error = _count(Operation::write)) {
    if (completion) {
      completion(ErrorFromErrorCode(failedToWriteToDisk, error->message));
    }
    return;
  }
  _inner->writeData(data, path, overwrite, completion);
}
void FaultInjectingFileSystem::readData(hxc::String const& path, DataCompletion const& completion) {
  if (Error error = _count(Operation::read)) {
    if (completion) {
      completion(nullptr, ErrorFromErrorCode(failedToReadCorruptFile, error->message));
    }
    return;
  }
  _inner->readData(path, completion);
}
FileSystem::Error FaultInjectingFileSystem::createFileAtPath(hxc::String const& path) {
  // Shares the write counter with writeData: after one writeData, this is write number 2.
  if (Error error = _count(Operation::write)) {
    return ErrorFromErrorCode(failedToCreateFile, error->message);
  }
  return _inner->createFileAtPath(path);
}
FileSystem::Error FaultInjectingFileSystem::createDirectoryAtPath(hxc::String const& path) {
  if (Error error = _count(Operation::makeFolder)) {
    return ErrorFromErrorCode(failedToCreateFolder, error->message);
  }
  return _inner->createDirectoryAtPath(path);
}
FileSystem::Error FaultInjectingFileSystem::removeItem(Item const& item) {
  if (Error error = _count(Operation::remove)) {
    return ErrorFromErrorCode(failedToDelete, error->message);
  }
  return _inner->removeItem(item);
}
FileSystem::Error FaultInjectingFileSystem::createProject(hxc::String const& rootFileName, hxc::String const& title,
                                                          hxc::String const& description,
                                                          ItemCompletion const& completion) {
  // What the inner file system creates for a project goes through its own methods, so it moves no
  // counter here.
  return _inner->createProject(rootFileName, title, description, completion);
}
FileSystem::Error FaultInjectingFileSystem::createFileInProject(hxc::String const& folderPath,
                                                                hxc::String const& name,
                                                                ItemCompletion const& completion) {
  return _inner->createFileInProject(folderPath, name, completion);
}
FileSystem::Error FaultInjectingFileSystem::createFolderInProject(hxc::String const& folderPath,
                                                                  hxc::String const& name,
                                                                  ItemCompletion const& completion) {
  return _inner->createFolderInProject(folderPath, name, completion);
}

hxc::String FaultInjectingFileSystem::folderIdentityForItem(Item const& item) {
  // Forwarded because the inner file system may have its own notion of identity; the base's
  // default would compare bare paths.
  return _inner->folderIdentityForItem(item);
}

} // namespace zd
