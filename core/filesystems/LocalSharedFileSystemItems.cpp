// The shared-location file system: opening, closing, reading, writing, creating and removing
// items, each under counted access and inside its grant on disk.
#include "core/filesystems/LocalSharedFileSystem.h"

#include <sys/stat.h>

#include <future>

#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "core/filesystems/LocalSharedFileSystemFolderWatcher.h"

namespace zd {

namespace {

using Lookup = LocalSharedFileSystemCache::RegisteredURLLookup;

// Whether anything is at the path, a symbolic link itself included (never followed).
bool somethingAt(hxc::String const& path, struct stat& status) {
  return ::lstat(path.getStdString().c_str(), &status) == 0;
}

hxc::String sharedMessage(hxc::String const& identifier, char const* text) {
  return hxc::String("Shared FS (") + identifier + hxc::String(text);
}

} // namespace

bool LocalSharedFileSystem::isItemAccessible(Item const& item) { return item && doesItemHaveValidSSB(item); }

FileSystem::Error LocalSharedFileSystem::openFileAtPath(hxc::String const& path, ItemCompletion const& completion) {
  if (!completion) {
    return nullptr;
  }
  auto [item, itemError] = makeItemFromPath(path);
  EErrorCode code = none;
  hxc::String message("");
  Lookup lookup;
  if (itemError || !doesItemHaveValidSSB(item)) {
    message = "Requested path does not have a previously opened SSB URL (1).";
    code = fileDoesNotExist;
  } else if ((lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item))).error) {
    message = "Requested path does not have a previously opened SSB URL (2).";
    code = failedToOpenDocument;
  } else if (Error escape = checkLookupStaysInGrant(lookup, true)) {
    message = escape->message;
    code = failedToOpenDocument;
  } else if (Error download = _cache->startBackgroundDownloadForFileAtURL(lookup.url, true)) {
    hxc::cerr << "Failed to start background download for file while openning it for access: "
              << download->message.getStdString() << std::endl;
    message = "Failed to initiate pre-download for URL.";
    code = failedToOpenDocument;
  } else if (!_cache->startAccessingURL(lookup.rootURL ? lookup.rootURL : lookup.url)) {
    message = "Failed to start accessing the URL.";
    code = failedToOpenDocument;
  }
  Error const error = ErrorFromErrorCode(code, message);
  completion(error ? nullptr : item, error);
  return nullptr;
}

FileSystem::Error LocalSharedFileSystem::closeItem(Item const& item, ErrorCompletion const& completion) {
  EErrorCode code = none;
  hxc::String message("");
  Lookup lookup;
  if (!item || item->fileSystemIdentifier != identifier()) {
    message = "Requested path does not come under an SSB file system.";
    code = fileDoesNotExist;
  } else if (!doesItemHaveValidSSB(item)) {
    message = "Requested path does not have a previously opened SSB URL (3).";
    code = fileDoesNotExist;
  } else if ((lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item))).error) {
    message = "Requested path does not have a previously opened SSB URL (4).";
    code = failedToOpenDocument;
  } else {
    _cache->stopAccessingURL(lookup.rootURL ? lookup.rootURL : lookup.url);
  }
  if (completion) {
    completion(ErrorFromErrorCode(code, message));
  }
  return nullptr;
}

void LocalSharedFileSystem::readData(hxc::String const& path, DataCompletion const& completion) {
  auto const report = [&completion](std::shared_ptr<hxc::Data> const& data, Error const& error) {
    if (completion) {
      completion(data, error);
    }
  };
  // A physical path first; an item path (or a virtual one) through its item.
  Lookup lookup;
  if (path.hasPrefix(hxc::String("/"))) {
    lookup = _cache->registeredURLForLocalDiskPath(path);
  }
  if (!path.hasPrefix(hxc::String("/")) || lookup.error) {
    auto [item, itemError] = makeItemFromPath(path);
    if (!itemError) {
      Lookup const byItem = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
      if (!byItem.error || !lookup.error) {
        lookup = byItem;
      }
    } else if (!lookup.error) {
      lookup.error = itemError;
    }
  }
  if (lookup.error) {
    return report(nullptr, lookup.error);
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    return report(nullptr, hxc::makeError(sharedMessage(identifier(), ") failed to access the SSB URL to read data: ") +
                                          path));
  }
  std::shared_ptr<hxc::Data> data;
  Error error = checkLookupStaysInGrant(lookup, true);
  if (!error) {
    data = hxc::readFromPath(lookup.url->path());
    if (!data) {
      error = ErrorFromErrorCode(fileDoesNotExist, hxc::String(""));
    }
  }
  _cache->stopAccessingURL(lookup.url);
  report(error ? nullptr : data, error);
}

void LocalSharedFileSystem::writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                                      ErrorCompletion const& completion) {
  auto const report = [&completion](Error const& error) {
    if (completion) {
      completion(error);
    }
  };
  if (!data) {
    return report(ErrorFromErrorCode(unknown, hxc::String("Given data is nil.")));
  }
  auto [item, itemError] = makeItemFromPath(path);
  if (itemError) {
    return report(ErrorFromErrorCode(unknown, hxc::String("Bad file path for file system.")));
  }
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  if (lookup.error) {
    return report(lookup.error);
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    return report(hxc::makeError(sharedMessage(identifier(), ") failed to access the SSB URL to write data: ") + path));
  }
  hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
  // The target itself is never followed: a link there is replaced, not written through.
  if (Error escape = checkLookupStaysInGrant(lookup, false)) {
    return report(escape);
  }
  hxc::String const target = lookup.url->path();
  struct stat status {};
  if (!overwrite && somethingAt(target, status)) {
    return report(ErrorFromErrorCode(fileAlreadyExists, hxc::String("")));
  }
  if (Error folderError = hxc::ensureFolderExists(target.stringByDeletingLastPathComponent())) {
    return report(ErrorFromErrorCode(failedToCreateParentDirectory, folderError->message));
  }
  // The folders just made must still be inside the grant.
  if (Error escape = checkLookupStaysInGrant(lookup, false)) {
    return report(escape);
  }
  if (somethingAt(target, status) && S_ISDIR(status.st_mode)) {
    return report(ErrorFromErrorCode(failedToCreateParentDirectory,
                                     hxc::String("Item with same name as parent foleder exists but is not a directory")));
  }
  if (Error writeError = hxc::writeAtomicallyToPath(data, target)) {
    return report(ErrorFromErrorCode(failedToWriteToDisk, writeError->message));
  }
  report(nullptr);
}

FileSystem::Error LocalSharedFileSystem::createFileAtPath(hxc::String const& path) {
  hxc::String const id = identifier();
  auto [item, itemError] = makeItemFromPath(path);
  if (itemError || !doesItemHaveValidSSB(item)) {
    return hxc::makeError(
        sharedMessage(id, ") file creation failed: Requested path does not have a previously opened SSB URL (1)."));
  }
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  if (lookup.error) {
    return hxc::makeError(
        sharedMessage(id, ") file creation failed: Requested path does not have a previously opened SSB URL (2)."));
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    return hxc::makeError(sharedMessage(id, ") Failed to access SSB URL when creating a file."));
  }
  hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
  std::promise<Error> promise;
  std::future<Error> future = promise.get_future();
  writeData(std::make_shared<hxc::Data>(), path, false, [&promise](Error error) {
    if (error) {
      hxc::cerr << "Failed to write data: " << error->message.getStdString() << std::endl;
      promise.set_value(hxc::makeError(hxc::String("Failed to write data for new file: ") + error->message));
    } else {
      promise.set_value(nullptr);
    }
  });
  if (Error error = future.get()) {
    return hxc::makeError(hxc::String("Failed to create a new file under SSB file system: ") + error->message);
  }
  return nullptr;
}

FileSystem::Error LocalSharedFileSystem::createDirectoryAtPath(hxc::String const& path) {
  hxc::String const id = identifier();
  auto [item, itemError] = makeItemFromPath(path);
  if (itemError || !doesItemHaveValidSSB(item)) {
    return hxc::makeError(
        sharedMessage(id, ") folder creation failed: Requested path does not have a previously opened SSB URL (1)."));
  }
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  if (lookup.error) {
    return hxc::makeError(
        sharedMessage(id, ") folder creation failed: Requested path does not have a previously opened SSB URL (2)."));
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    return hxc::makeError(sharedMessage(id, ") Failed to access SSB URL when creating a folder."));
  }
  hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
  if (Error escape = checkLookupStaysInGrant(lookup, false)) {
    return escape;
  }
  struct stat status {};
  if (somethingAt(lookup.url->path(), status)) {
    return ErrorFromErrorCode(fileAlreadyExists, hxc::String(""));
  }
  if (Error folderError = hxc::ensureFolderExists(lookup.url->path())) {
    return ErrorFromErrorCode(failedToCreateFolder, folderError->message);
  }
  return nullptr;
}

FileSystem::Error LocalSharedFileSystem::removeItem(Item const& item) {
  hxc::String const id = identifier();
  if (!item || !doesItemHaveValidSSB(item)) {
    return hxc::makeError(
        sharedMessage(id, ") item deletion failed: Requested path does not have a previously opened SSB URL (1)."));
  }
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  if (lookup.error) {
    return hxc::makeError(
        sharedMessage(id, ") item deletion failed: Requested path does not have a previously opened SSB URL (2)."));
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    return hxc::makeError(sharedMessage(id, ") Failed to access SSB URL when deleting an item."));
  }
  hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
  // A link is removed itself, never what it points to.
  if (Error escape = checkLookupStaysInGrant(lookup, false)) {
    return ErrorFromErrorCode(failedToDelete, escape->message);
  }
  if (Error error = hxc::recyclePath(lookup.url->path())) {
    return ErrorFromErrorCode(failedToDelete, error->message);
  }
  return nullptr;
}

void LocalSharedFileSystem::moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                                     hxc::String const& destinationPath, ErrorCompletion const& completion) {
  FileSystem::moveItem(item, sourceFileSystem, destinationPath, completion);
}

FileSystem::Error LocalSharedFileSystem::createProject(hxc::String const&, hxc::String const&, hxc::String const&,
                                                       ItemCompletion const& completion) {
  Error const error = hxc::makeError("TBI");
  if (completion) {
    completion(nullptr, error);
  }
  return error;
}

FileSystem::Error LocalSharedFileSystem::createFileInProject(hxc::String const&, hxc::String const&,
                                                             ItemCompletion const& completion) {
  return createProject(hxc::String(""), hxc::String(""), hxc::String(""), completion);
}

FileSystem::Error LocalSharedFileSystem::createFolderInProject(hxc::String const&, hxc::String const&,
                                                               ItemCompletion const& completion) {
  return createProject(hxc::String(""), hxc::String(""), hxc::String(""), completion);
}

std::pair<std::shared_ptr<FileSystem::FolderWatcher>, FileSystem::Error> LocalSharedFileSystem::watcherForFolderAtPath(
    hxc::String const& path) {
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    return {nullptr, hxc::makeError("Failed to discern an item out of the path on this file system.", error)};
  }
  auto self = std::static_pointer_cast<LocalSharedFileSystem>(shared_from_this());
  auto watcher = std::make_shared<LocalSharedFileSystemFolderWatcher>();
  if (Error initError = watcher->init(item, self)) {
    return {nullptr, hxc::makeError("Failed to create a watcher for the folder.", initError)};
  }
  return {watcher, nullptr};
}

} // namespace zd
