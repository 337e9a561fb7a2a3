// Opening, reading, writing and synchronising files of a virtualised file system, through the
// edit sessions of its file states. A session function answers on the thread that runs it; the
// completions are called on the calling thread when nothing had to wait for a session (early
// checks, a borrowed session), otherwise on the application queue.
#include "common/system/FileUtilities.h"
#include "core/filesystems/VirtualisedFileSystem.h"

namespace zd {

namespace {

using Session = VirtualisedFileSystem::Session;
using DataSlot = std::shared_ptr<std::shared_ptr<hxc::Data>>;

// Reads the whole contents into the slot (also what comes with an error).
VirtualisedFileSystem::SessionFunction readFunction(DataSlot const& slot) {
  return [slot](Session session) -> FileSystem::Error {
    if (!session) {
      return hxc::makeError("Could not read session contents");
    }
    auto [data, error] = session->getContents();
    *slot = data;
    if (error || !data) {
      return hxc::makeError("Could not read session contents");
    }
    return nullptr;
  };
}

// Replaces the contents with the data.
VirtualisedFileSystem::SessionFunction writeFunction(std::shared_ptr<hxc::Data> const& data) {
  return [data](Session session) -> FileSystem::Error {
    if (!session || session->writeContents(data)) {
      return FileSystem::ErrorFromErrorCode(FileSystem::failedToWriteToDisk, hxc::String(""));
    }
    return nullptr;
  };
}

} // namespace

FileSystem::Error VirtualisedFileSystem::openFileAtPath(hxc::String const& path,
                                                        ItemCompletion const& completion) {
  hxc::String const converted = convertPath(path);
  auto self = _sharedSelf();
  _fileStateManager->callWithFileStateAtPath(
      converted, self,
      [self, converted, completion](
          std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> openError, Session session) {
        if (openError) {
          if (completion) {
            completion(nullptr, ErrorFromErrorCode(failedToOpenDocument, openError->message));
          }
          return;
        }
        self->_finishOpen(converted, session, completion);
      },
      VirtualisedFileSystemFileStateManager::EHold::document);
  return nullptr;
}

void VirtualisedFileSystem::_finishOpen(hxc::String const& path, Session const& session,
                                        ItemCompletion const& completion) {
  // The session stays open only for a file handed over without an error; every failure gives
  // it back, so the requests waiting for the path go on whether or not the caller closes the item.
  auto fail = [this, &path, &session, &completion](Error const& error) {
    _fileStateManager->closeSessionAtPath(path, session);
    if (completion) {
      completion(nullptr, error);
    }
  };
  auto const [item, itemError] = makeItemFromPath(path);
  if (itemError || !item) {
    return fail(hxc::makeError("Failed to create a file system error (internal error)."));
  }
  hxc::String const localPath = localCopyPathForPath(path);
  if (localPath.length() == 0) {
    return fail(ErrorFromErrorCode(failedToWriteToDisk, hxc::String("")));
  }

  std::optional<uint64_t> unsentMark;
  {
    std::lock_guard<std::mutex> lock(_editsMutex);
    auto found = _unsentLocalEdits.find(path);
    if (found != _unsentLocalEdits.end()) {
      unsentMark = found->second;
    }
  }
  if (unsentMark) {
    if (hxc::fileExistsAtPath(localPath)) {
      // The local copy is newer than the controller's file: it is kept and sent, never replaced.
      // Should the upload fail, the item is still handed over, so the document opens its edits.
      Error const uploadError = _uploadLocalCopy(path, session, *unsentMark);
      if (uploadError) {
        _fileStateManager->closeSessionAtPath(path, session);
      }
      if (completion) {
        completion(item, uploadError);
      }
      return;
    }
    // The local copy has gone since: there is nothing left to send.
    _clearUnsentLocalEdits(path, *unsentMark);
  }

  if (!session) {
    return fail(ErrorFromErrorCode(failedToWriteToDisk, hxc::String("")));
  }
  auto const [data, readError] = session->getContents();
  if (readError || !data) {
    return fail(ErrorFromErrorCode(failedToWriteToDisk, hxc::String("")));
  }
  if (hxc::ensureFolderExists(localPath.stringByDeletingLastPathComponent())) {
    return fail(ErrorFromErrorCode(failedToWriteToDisk, hxc::String("")));
  }
  if (Error writeError = hxc::writeAtomicallyToPath(data, localPath)) {
    return fail(writeError);
  }
  if (completion) {
    completion(item, nullptr);
  }
}

FileSystem::Error VirtualisedFileSystem::_uploadLocalCopy(hxc::String const& path,
                                                          Session const& session, uint64_t mark) {
  auto const data = hxc::readFromPath(localCopyPathForPath(path));
  if (!data) {
    return ErrorFromErrorCode(failedToUploadFile, hxc::String("the local copy could not be read"));
  }
  if (!session || session->writeContents(data)) {
    return ErrorFromErrorCode(failedToUploadFile, hxc::String(""));
  }
  _clearUnsentLocalEdits(path, mark);
  return nullptr;
}

void VirtualisedFileSystem::readData(hxc::String const& path, DataCompletion const& completion) {
  hxc::String const converted = convertPath(path);
  auto slot = std::make_shared<std::shared_ptr<hxc::Data>>();
  auto const function = readFunction(slot);
  if (auto const borrowed = _fileStateManager->callWithOpenSessionAtPath(converted, function)) {
    if (completion) {
      if (*borrowed) {
        completion(
            nullptr,
            hxc::makeError(
                "VirtualisedFileSystem::readData: failed to read data from already open session",
                *borrowed));
      } else {
        completion(*slot, nullptr);
      }
    }
    return;
  }
  callWithSession(function, converted, [slot, completion](Error error) {
    if (!completion) {
      return;
    }
    if (error) {
      completion(
          nullptr,
          hxc::makeError(
              "VirtualisedFileSystem::readData: failed to read data after opening session", error));
    } else {
      completion(*slot, nullptr);
    }
  });
}

void VirtualisedFileSystem::writeData(std::shared_ptr<hxc::Data> const& data,
                                      hxc::String const& path, bool replace,
                                      ErrorCompletion const& completion) {
  auto finish = [&completion](Error const& error) {
    if (completion) {
      completion(error);
    }
  };
  if (!data) {
    return finish(hxc::makeError("No data to write."));
  }
  hxc::String const converted = convertPath(path);
  if (!replace && itemExistsAtPath(converted)) {
    return finish(ErrorFromErrorCode(fileAlreadyExists, hxc::String("")));
  }
  hxc::String const parent = converted.stringByDeletingLastPathComponent();
  if (!_controller->folderExistsAtPath(parent)) {
    if (Error error = ensureFolderAtPathExists(parent)) {
      return finish(
          hxc::makeError(hxc::String("Failed to create parent folder: ") + error->message));
    }
  }
  if (Error error = ensureFileAtPathExists(converted)) {
    return finish(error);
  }
  hxc::String const localPath = localCopyPathForPath(converted);
  if (localPath.length() == 0) {
    return finish(ErrorFromErrorCode(
        failedToCreateLocalCopy, hxc::String("the path lies outside the local copies' folder")));
  }
  (void)hxc::ensureFolderExists(localPath.stringByDeletingLastPathComponent());
  if (Error error = hxc::writeAtomicallyToPath(data, localPath)) {
    return finish(ErrorFromErrorCode(failedToCreateLocalCopy, error->message));
  }
  // From here the local copy holds data the controller has not taken until the session write
  // below succeeds.
  uint64_t const mark = _markUnsentLocalEdits(converted);
  auto self = _sharedSelf();
  callWithSession(writeFunction(data), converted, [self, converted, mark, completion](Error error) {
    if (!error) {
      self->_clearUnsentLocalEdits(converted, mark);
    }
    if (completion) {
      completion(error);
    }
  });
}

void VirtualisedFileSystem::synchroniseSavedDocumentAtPath(hxc::String const& path,
                                                           std::shared_ptr<hxc::Data> const& data,
                                                           ErrorCompletion const& completion) {
  if (!needsManualSynchronising()) {
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  // The same file state as openFileAtPath and readData use, whether or not the path came with a
  // leading "/".
  hxc::String const converted = convertPath(path);
  uint64_t const mark = _markUnsentLocalEdits(converted);
  _saveThroughSession(converted, data, mark, completion);
}

void VirtualisedFileSystem::_saveThroughSession(hxc::String const& path,
                                                std::shared_ptr<hxc::Data> const& data,
                                                uint64_t mark, ErrorCompletion const& completion) {
  auto const function = writeFunction(data);
  if (auto const borrowed = _fileStateManager->callWithOpenSessionAtPath(path, function)) {
    if (!*borrowed) {
      _clearUnsentLocalEdits(path, mark);
    }
    if (completion) {
      completion(*borrowed);
    }
    return;
  }
  auto self = _sharedSelf();
  callWithSession(function, path, [self, path, mark, completion](Error error) {
    if (!error) {
      self->_clearUnsentLocalEdits(path, mark);
    }
    if (completion) {
      completion(error);
    }
  });
}

} // namespace zd
