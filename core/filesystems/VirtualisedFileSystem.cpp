#include "core/filesystems/VirtualisedFileSystem.h"

#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

FileSystem::Error
VirtualisedFileSystem::init(hxc::String const& identifier, hxc::String const& title,
                            hxc::String const& mountLocation,
                            std::shared_ptr<VirtualisedFileSystemController> const& controller) {
  if (Error error = FileSystem::init(identifier, title, mountLocation)) {
    return error;
  }
  if (!controller) {
    return hxc::makeError("A virtualised file system needs a controller.");
  }
  _fileStateManager = std::make_shared<VirtualisedFileSystemFileStateManager>(controller);
  _controller = controller;
  return nullptr;
}

hxc::String VirtualisedFileSystem::convertPath(hxc::String const& path) {
  return path.hasPrefix(hxc::String("/")) ? path.substringFromIndex(1) : path;
}

FileSystem::Error
VirtualisedFileSystem::errorFromFileSystemCreateResult(EFileSystemCreateResult code) {
  switch (code) {
  case EFileSystemCreateResult::parentDoesNotExist:
    return hxc::makeError("Root path does not exist.");
  case EFileSystemCreateResult::itemAlreadyExists:
    return hxc::makeError(GLM()->fileAlreadyExists());
  default:
    return hxc::makeError(GLM()->unknown());
  }
}

FileSystem::Error VirtualisedFileSystem::ensureFolderAtPathExists(hxc::String const& path) {
  hxc::String const converted = convertPath(path);
  if (_controller->folderExistsAtPath(converted)) {
    return nullptr;
  }
  auto const error = _controller->createFolder(converted);
  if (!error || error->code == EFileSystemCreateResult::itemAlreadyExists) {
    return nullptr;
  }
  return hxc::makeError(
      "Failed to ensure folder exists as the root path does not exist (error code 1).");
}

FileSystem::Error VirtualisedFileSystem::ensureFileAtPathExists(hxc::String const& path) {
  hxc::String const converted = convertPath(path);
  if (_controller->fileExistsAtPath(converted)) {
    return nullptr;
  }
  auto const error = _controller->createFile(converted);
  if (!error || error->code == EFileSystemCreateResult::itemAlreadyExists) {
    return nullptr;
  }
  return hxc::makeError(
      "Failed to ensure file exists as the root path does not exist (error code 1).");
}

void VirtualisedFileSystem::notifyRemoteChangeForPath(hxc::String const& path) {
  AlertSink sink;
  {
    std::lock_guard<std::mutex> lock(_alertMutex);
    if (!_notifiedRemoteChangePaths.insert(path).second) {
      return;
    }
    sink = _alertSink;
  }
  hxc::String const title = GLM()->remoteUpdateDetected();
  hxc::String const text = hxc::sprintF(GLM()->remoteUpdateDetectedDetail(), path);
  if (sink) {
    sink(title, text);
  } else {
    UserAlert::alertWithTitleText(title, text);
  }
}

void VirtualisedFileSystem::setAlertSink(AlertSink sink) {
  std::lock_guard<std::mutex> lock(_alertMutex);
  _alertSink = std::move(sink);
}

FileSystem::Error VirtualisedFileSystem::cleanupAfterUnlinking() {
  auto const controllerError = _controller->cleanupAfterUnlinking();
  Error mountError;
  hxc::String const mount = mountLocation();
  if (mount.length() > 0 && hxc::itemExistsAtPath(mount)) {
    // Only a folder of our own is deleted whole: never one the mount location was mistakenly
    // set to, such as the home folder.
    hxc::String const dataFolder = hxc::applicationSupportDirectory();
    bool const inside = dataFolder.length() > 0 && pathIsAtOrBelow(mount, dataFolder) &&
                        !pathIsAtOrBelow(dataFolder, mount);
    if (!inside) {
      mountError = hxc::makeError(
          hxc::String(
              "Refused to delete the local copies outside the application's data folder: ") +
          mount);
    } else if (!hxc::deletePath(mount)) {
      mountError = hxc::makeError(hxc::String("Failed to delete the local copies at ") + mount);
    }
  }
  if (controllerError) {
    hxc::String message =
        hxc::String("Failed to cleanup file system's controller: ") + controllerError->message;
    if (mountError) {
      message = message + hxc::String("; ") + mountError->message;
    }
    return hxc::makeError(message);
  }
  return mountError;
}

hxc::String VirtualisedFileSystem::localCopyPathForPath(hxc::String const& path) const {
  hxc::String const mount = mountLocation();
  hxc::String const converted = convertPath(path);
  if (mount.length() == 0 || converted.findCharacter(U'\0') >= 0) {
    return hxc::String("");
  }
  hxc::String const joined = localDiskPathForItem(makeFileSystemItem(converted, identifier()));
  if (!pathIsAtOrBelow(joined, mount) || pathIsAtOrBelow(mount, joined)) {
    return hxc::String("");
  }
  return joined.stringBySimplifyingPath();
}

std::pair<bool, bool> VirtualisedFileSystem::itemExistsAndIsDirectory(Item const& item) {
  if (!item) {
    return {false, false};
  }
  auto const metadata = _controller->metadataAtPath(item->path);
  return {metadata.has_value(), metadata && metadata->kind == Controller::folder};
}

std::pair<std::shared_ptr<FileSystemItemMetadata>, FileSystem::Error>
VirtualisedFileSystem::metadataForItem(Item const& item) {
  hxc::String const path = item ? item->path : hxc::String("");
  auto const found = item ? _controller->metadataAtPath(path) : std::nullopt;
  if (!found) {
    return {nullptr, hxc::makeError(hxc::String("File not found at path: ") + path)};
  }
  auto metadata = std::make_shared<FileSystemItemMetadata>();
  metadata->safeInit(found->kind == Controller::folder, found->modificationDate, found->size);
  return {metadata, nullptr};
}

std::pair<FileSystem::Items, FileSystem::Error>
VirtualisedFileSystem::contentsOfDirectoryImpl(Item const& folderItem) {
  if (!folderItem) {
    return {Items(), hxc::makeError("Failed to find contents of the folder: no folder given")};
  }
  auto const [error, entries] = _controller->listFolder(convertPath(folderItem->path));
  if (error) {
    return {Items(), hxc::makeError(hxc::String("Failed to find contents of the folder: ") +
                                    error->message)};
  }
  Items items;
  items.reserve(entries.size());
  for (auto const& entry : entries) {
    if (!Controller::isPlainEntryName(entry.name)) {
      hxc::cerr
          << "VirtualisedFileSystem: the controller listed an entry that is not a plain name in '"
          << folderItem->path.getStdString() << "'; it is left out." << std::endl;
      continue;
    }
    items.push_back(makeFileSystemItem(folderItem->path.stringByAppendingPathComponent(entry.name),
                                       identifier()));
  }
  return {items, nullptr};
}

FileSystem::Error VirtualisedFileSystem::createFileAtPath(hxc::String const& path) {
  auto const error = _controller->createFile(path);
  return error ? errorFromFileSystemCreateResult(error->code) : nullptr;
}

FileSystem::Error VirtualisedFileSystem::createDirectoryAtPath(hxc::String const& path) {
  auto const error = _controller->createFolder(path);
  return error ? errorFromFileSystemCreateResult(error->code) : nullptr;
}

FileSystem::Error VirtualisedFileSystem::removeItem(Item const& item) {
  if (!item) {
    return ErrorFromErrorCode(fileDoesNotExist, hxc::String(""));
  }
  hxc::String const converted = convertPath(item->path);
  auto const error = _controller->deleteEntity(converted);
  if (error && error->code != EFileSystemDeleteResult::itemNotFound) {
    // The item is still there, and so is its local copy, which may hold the only copy of edits.
    return ErrorFromErrorCode(failedToDelete, error->message);
  }
  // The controller's item is gone: its local copy (and any mark of unsent edits) goes too.
  _forgetUnsentLocalEdits(converted);
  EErrorCode code = error ? fileDoesNotExist : none;
  hxc::String const localPath = localCopyPathForPath(converted);
  if (localPath.length() > 0 && hxc::fileExistsAtPath(localPath) && !hxc::deletePath(localPath) &&
      !error) {
    code = failedToDeleteLocalCopy;
  }
  return ErrorFromErrorCode(code, hxc::String(""));
}

void VirtualisedFileSystem::moveItem(Item const& item,
                                     std::shared_ptr<FileSystem> const& sourceFileSystem,
                                     hxc::String const& destinationPath,
                                     ErrorCompletion const& completion) {
  if (!item || item->fileSystemIdentifier != identifier()) {
    FileSystem::moveItem(item, sourceFileSystem, destinationPath, completion);
    return;
  }
  hxc::String const from = convertPath(item->path);
  hxc::String const to = convertPath(destinationPath);
  auto const error = _controller->moveEntity(from, to);
  EErrorCode code = none;
  if (error) {
    switch (error->code) {
    case EFileSystemMoveResult::sourceNotFound:
    case EFileSystemMoveResult::destinationNotFound:
      code = fileDoesNotExist;
      break;
    case EFileSystemMoveResult::destinationAlreadyExists:
      code = fileAlreadyExists;
      break;
    default:
      code = unknown;
      break;
    }
  }
  Error result = ErrorFromErrorCode(code, hxc::String(""));
  if (!error) {
    // The local copy follows its item, with its mark of unsent edits.
    _moveUnsentLocalEdits(from, to);
    hxc::String const oldLocal = localCopyPathForPath(from);
    hxc::String const newLocal = localCopyPathForPath(to);
    if (oldLocal.length() > 0 && hxc::itemExistsAtPath(oldLocal)) {
      Error localError;
      if (newLocal.length() == 0) {
        localError = hxc::makeError("the new path has no local copy");
      } else {
        // Whatever lies at the new path is a stale copy of an item the controller did not have.
        if (hxc::itemExistsAtPath(newLocal)) {
          (void)hxc::deletePath(newLocal);
        }
        localError = hxc::ensureFolderExists(newLocal.stringByDeletingLastPathComponent());
        if (!localError) {
          localError = hxc::movePath(oldLocal, newLocal, false);
        }
      }
      if (localError) {
        result = ErrorFromErrorCode(unknown, hxc::String("The local copy could not be moved: ") +
                                                 localError->message);
      }
    }
  }
  if (completion) {
    completion(result);
  }
}

uint64_t VirtualisedFileSystem::_markUnsentLocalEdits(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_editsMutex);
  uint64_t const mark = ++_lastEditMark;
  _unsentLocalEdits[path] = mark;
  return mark;
}

void VirtualisedFileSystem::_clearUnsentLocalEdits(hxc::String const& path, uint64_t mark) {
  std::lock_guard<std::mutex> lock(_editsMutex);
  auto found = _unsentLocalEdits.find(path);
  if (found != _unsentLocalEdits.end() && found->second == mark) {
    _unsentLocalEdits.erase(found);
  }
}

void VirtualisedFileSystem::_forgetUnsentLocalEdits(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_editsMutex);
  for (auto it = _unsentLocalEdits.begin(); it != _unsentLocalEdits.end();) {
    it = pathIsAtOrBelow(it->first, path) ? _unsentLocalEdits.erase(it) : std::next(it);
  }
}

void VirtualisedFileSystem::_moveUnsentLocalEdits(hxc::String const& from, hxc::String const& to) {
  std::lock_guard<std::mutex> lock(_editsMutex);
  std::map<hxc::String, uint64_t> moved;
  for (auto it = _unsentLocalEdits.begin(); it != _unsentLocalEdits.end();) {
    if (pathIsAtOrBelow(it->first, from)) {
      hxc::String const rest = it->first.substringFromIndex(from.length());
      moved[to.stringByAppendingPathComponent(rest)] = it->second;
      it = _unsentLocalEdits.erase(it);
    } else {
      ++it;
    }
  }
  for (auto const& [path, mark] : moved) {
    _unsentLocalEdits[path] = mark;
  }
}

bool VirtualisedFileSystem::hasUnsentLocalEditsAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_editsMutex);
  return _unsentLocalEdits.count(convertPath(path)) > 0;
}

std::shared_ptr<VirtualisedFileSystem> VirtualisedFileSystem::_sharedSelf() {
  return std::static_pointer_cast<VirtualisedFileSystem>(shared_from_this());
}

void VirtualisedFileSystem::callWithSession(SessionFunction const& function,
                                            hxc::String const& path,
                                            ErrorCompletion const& completion) {
  auto self = _sharedSelf();
  auto manager = _fileStateManager;
  manager->callWithFileStateAtPath(
      path, self,
      [function, self, completion,
       path](std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> openError, Session session) {
        Error answer;
        if (openError) {
          // A failed open has already freed the path for the next request.
          answer = ErrorFromErrorCode(openError->code == EFileSystemOpenResult::sessionFailed
                                          ? failedToDownloadFile
                                          : failedToCreateLocalCopy,
                                      hxc::String(""));
        } else {
          answer = function ? function(session) : nullptr;
          self->_fileStateManager->closeSessionAtPath(path, session);
        }
        if (completion) {
          completion(answer);
        }
      });
}

FileSystem::Error VirtualisedFileSystem::closeItem(Item const& item,
                                                   ErrorCompletion const& completion) {
  if (item) {
    _fileStateManager->closeSessionAtPath(convertPath(item->path));
  }
  if (completion) {
    completion(nullptr);
  }
  return nullptr;
}

} // namespace zd
