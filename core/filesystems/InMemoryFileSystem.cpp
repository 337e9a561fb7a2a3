#include "core/filesystems/InMemoryFileSystem.h"

#include "common/core/Time.h"

namespace zd {

FileSystem::Error InMemoryFileSystem::init(hxc::String const& identifier) {
  return FileSystem::init(identifier, titleFromIdentifier(identifier), hxc::String(""));
}

hxc::String InMemoryFileSystem::_normalised(hxc::String const& path) {
  hxc::String result = path;
  if (result.hasPrefix(hxc::String("/"))) {
    result = result.substringFromIndex(1);
  }
  if (result.hasSuffix(hxc::String("/"))) {
    result = result.substringToIndex(result.length() - 1);
  }
  return result;
}

bool InMemoryFileSystem::_makeFolders(hxc::String const& path) {
  if (path.length() == 0) {
    return true;
  }
  auto it = _entries.find(path);
  if (it != _entries.end()) {
    return it->second.isFolder;
  }
  if (!_makeFolders(path.stringByDeletingLastPathComponent())) {
    return false;
  }
  _entries[path] = Entry{true, nullptr, static_cast<int64_t>(hxc::currentTimestamp())};
  return true;
}

std::pair<FileSystem::Item, FileSystem::Error> InMemoryFileSystem::makeItemFromPath(hxc::String const& path) {
  return {makeFileSystemItem(_normalised(path), identifier()), nullptr};
}

bool InMemoryFileSystem::isItemAccessible(Item const&) { return true; }

std::pair<bool, bool> InMemoryFileSystem::itemExistsAndIsDirectory(Item const& item) {
  if (!item) {
    return {false, false};
  }
  hxc::String const path = _normalised(item->path);
  if (path.length() == 0) {
    return {true, true};
  }
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _entries.find(path);
  if (it == _entries.end()) {
    return {false, false};
  }
  return {true, it->second.isFolder};
}

std::pair<std::shared_ptr<FileSystemItemMetadata>, FileSystem::Error> InMemoryFileSystem::metadataForItem(
    Item const& item) {
  auto const [exists, isFolder] = itemExistsAndIsDirectory(item);
  if (!exists) {
    return {nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String(""))};
  }
  auto metadata = std::make_shared<FileSystemItemMetadata>();
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _entries.find(_normalised(item->path));
  if (it == _entries.end()) {
    metadata->safeInit(true, 0, 0);
  } else {
    metadata->safeInit(isFolder, it->second.modificationDate,
                       it->second.data ? static_cast<int64_t>(it->second.data->size()) : 0);
  }
  return {metadata, nullptr};
}

std::pair<FileSystem::Items, FileSystem::Error> InMemoryFileSystem::contentsOfDirectoryImpl(Item const& folderItem) {
  auto const [exists, isFolder] = itemExistsAndIsDirectory(folderItem);
  if (!exists || !isFolder) {
    return {Items(), ErrorFromErrorCode(fileDoesNotExist, folderItem ? folderItem->path : hxc::String(""))};
  }
  hxc::String const folder = _normalised(folderItem->path);
  Items items;
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
    if (it->first.stringByDeletingLastPathComponent() == folder) {
      items.push_back(makeFileSystemItem(it->first, identifier()));
    }
  }
  return {items, nullptr};
}

FileSystem::Error InMemoryFileSystem::openFileAtPath(hxc::String const& path, ItemCompletion const& completion) {
  auto [item, error] = makeItemFromPath(path);
  if (!completion) {
    return nullptr;
  }
  if (!itemExists(item)) {
    completion(nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
  } else {
    completion(item, nullptr);
  }
  return nullptr;
}

FileSystem::Error InMemoryFileSystem::closeItem(Item const&, ErrorCompletion const& completion) {
  if (completion) {
    completion(nullptr);
  }
  return nullptr;
}

void InMemoryFileSystem::writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                                   ErrorCompletion const& completion) {
  Error error;
  hxc::String const key = _normalised(path);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _entries.find(key);
    if (!data) {
      error = ErrorFromErrorCode(unknown, hxc::String("Given data is nil."));
    } else if (key.length() == 0) {
      error = ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system."));
    } else if (it != _entries.end() && !overwrite) {
      error = ErrorFromErrorCode(fileAlreadyExists, hxc::String(""));
    } else if (it != _entries.end() && it->second.isFolder) {
      error = ErrorFromErrorCode(failedToCreateParentDirectory, hxc::String("A folder is at the path."));
    } else if (!_makeFolders(key.stringByDeletingLastPathComponent())) {
      error = ErrorFromErrorCode(failedToCreateParentDirectory, hxc::String("A file is in the way."));
    } else {
      _entries[key] = Entry{false, std::make_shared<hxc::Data>(*data), static_cast<int64_t>(hxc::currentTimestamp())};
    }
  }
  if (completion) {
    completion(error);
  }
}

void InMemoryFileSystem::readData(hxc::String const& path, DataCompletion const& completion) {
  std::shared_ptr<hxc::Data> data = contentsAtPath(path);
  if (!completion) {
    return;
  }
  if (!data) {
    completion(nullptr, ErrorFromErrorCode(fileDoesNotExist, hxc::String("")));
  } else {
    completion(data, nullptr);
  }
}

std::shared_ptr<hxc::Data> InMemoryFileSystem::contentsAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _entries.find(_normalised(path));
  if (it == _entries.end() || it->second.isFolder) {
    return nullptr;
  }
  return std::make_shared<hxc::Data>(*it->second.data);
}

FileSystem::Error InMemoryFileSystem::createFileAtPath(hxc::String const& path) {
  Error reported;
  writeData(std::make_shared<hxc::Data>(), path, false, [&reported](Error error) { reported = error; });
  if (reported && itemExistsAtPath(path)) {
    return nullptr;
  }
  return reported;
}

FileSystem::Error InMemoryFileSystem::createDirectoryAtPath(hxc::String const& path) {
  hxc::String const key = _normalised(path);
  std::lock_guard<std::mutex> lock(_mutex);
  if (key.length() == 0 || _entries.count(key) > 0) {
    return ErrorFromErrorCode(fileAlreadyExists, hxc::String(""));
  }
  if (!_makeFolders(key)) {
    return ErrorFromErrorCode(failedToCreateFolder, hxc::String("A file is in the way."));
  }
  return nullptr;
}

FileSystem::Error InMemoryFileSystem::removeItem(Item const& item) {
  hxc::String const key = item ? _normalised(item->path) : hxc::String("");
  std::lock_guard<std::mutex> lock(_mutex);
  if (key.length() == 0 || _entries.count(key) == 0) {
    return ErrorFromErrorCode(failedToDelete, key.length() == 0 ? hxc::String("Refusing to remove the root.")
                                                                : hxc::String("No such item."));
  }
  for (auto it = _entries.begin(); it != _entries.end();) {
    if (pathIsAtOrBelow(it->first, key)) {
      it = _entries.erase(it);
    } else {
      ++it;
    }
  }
  return nullptr;
}

FileSystem::Error InMemoryFileSystem::createProject(hxc::String const& rootFileName, hxc::String const&,
                                                    hxc::String const&, ItemCompletion const& completion) {
  hxc::String const folder = _normalised(rootFileName.stringByDeletingPathExtension());
  Error error;
  if (rootFileName.length() == 0) {
    error = hxc::makeError("Root file name is nil.");
  } else if (!pathIsAtOrBelow(folder, hxc::String("")) || folder.length() == 0) {
    error = hxc::makeError(hxc::String("The project name leaves the projects folder: ") + rootFileName);
  } else if (itemExistsAtPath(folder)) {
    error = hxc::makeError("Project directory with given name already exists.");
  } else {
    error = createDirectoryAtPath(folder);
  }
  hxc::String const rootPath = folder.stringByAppendingPathComponent(rootFileName.lastPathComponent());
  if (!error) {
    error = createFileAtPath(rootPath);
  }
  if (completion) {
    completion(error ? nullptr : makeFileSystemItem(rootPath, identifier()), error);
  }
  return error;
}

FileSystem::Error InMemoryFileSystem::createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                                                          ItemCompletion const& completion) {
  hxc::String const path = _normalised(folderPath).stringByAppendingPathComponent(name);
  Error error = pathIsAtOrBelow(path, _normalised(folderPath)) ? createFileAtPath(path)
                                                                : hxc::makeError("The name leaves the project folder.");
  if (completion) {
    completion(error ? nullptr : makeFileSystemItem(path, identifier()), error);
  }
  return error;
}

FileSystem::Error InMemoryFileSystem::createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                                                            ItemCompletion const& completion) {
  hxc::String const path = _normalised(folderPath).stringByAppendingPathComponent(name);
  Error error = pathIsAtOrBelow(path, _normalised(folderPath)) ? createDirectoryAtPath(path)
                                                                : hxc::makeError("The name leaves the project folder.");
  if (completion) {
    completion(error ? nullptr : makeFileSystemItem(path, identifier()), error);
  }
  return error;
}

// ---- FaultInjectingFileSystem ----

FileSystem::Error FaultInjectingFileSystem::init(std::shared_ptr<FileSystem> inner) {
  _inner = std::move(inner);
  return FileSystem::init(_inner->identifier(), _inner->title(), _inner->mountLocation());
}

void FaultInjectingFileSystem::failCall(Operation operation, int n) {
  std::lock_guard<std::mutex> lock(_mutex);
  _failures[operation] = n > 0 ? _calls[operation] + n : 0;
}

int FaultInjectingFileSystem::callCount(Operation operation) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _calls[operation];
}

FileSystem::Error FaultInjectingFileSystem::_count(Operation operation) {
  std::lock_guard<std::mutex> lock(_mutex);
  int const call = ++_calls[operation];
  if (_failures[operation] != call) {
    return nullptr;
  }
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
  return _inner->folderIdentityForItem(item);
}

} // namespace zd
