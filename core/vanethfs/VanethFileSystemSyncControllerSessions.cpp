// The cloud-project controller's edit sessions: opening and closing files, and reading and
// writing their contents by file type (sync files through the live-document store, assets
// through the asset store, the typeset output on the local disk).
//
// Text of sync files travels as UTF-8 both ways: a read gives the text's UTF-8 bytes and a write
// takes UTF-8 bytes (anything else is refused rather than stored as something else), so that any
// text, astral characters included, survives a read followed by a write.
#include <utility>

#include "collab/SyncContentManager.h"
#include "common/core/Streams.h"
#include "common/system/CounterSemaphore.h"
#include "common/system/FileUtilities.h"
#include "common/system/QueueManager.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemErrors.h"
#include "core/vanethfs/VanethFileSystemEditSession.h"
#include "core/vanethfs/VanethFileSystemSyncController.h"
#include "web/AssetManager.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"

namespace zd {

// Builds a session bound to this controller but does not list it; the caller appends it to
// _openSessions. Both callers hold _sessionsMutex here, so the session's init must not call
// anything that locks it again. shared_from_this needs the controller to be owned by a shared
// pointer already.
std::pair<std::shared_ptr<VanethFileSystemEditSession>, VanethFileSystemSyncController::Error>
VanethFileSystemSyncController::_makeSession(std::shared_ptr<zdw::File> const& file, hxc::String const& projectPubId,
                                             hxc::String const& pathInProject, hxc::String const& temporaryFolder,
                                             EventHandler const& handler) {
  auto session = std::make_shared<VanethFileSystemEditSession>();
  if (auto error = session->init(shared_from_this(), file, projectPubId, pathInProject, temporaryFolder, handler)) {
    return {nullptr, error};
  }
  return {session, nullptr};
}

// Compares published ids, not paths, so a file that was moved while open still counts as open
// under its new path. The answer holds only while the caller keeps the mutex, so the check and the
// append that relies on it belong under one lock.
bool VanethFileSystemSyncController::_isOpenLocked(hxc::String const& filePubId) const {
  for (auto const& session : _openSessions) {
    if (session->file() && session->file()->pub_id == filePubId) {
      return true;
    }
  }
  return false;
}

// Resolves the path and makes the quick checks on the calling thread, then splits by file type. A
// typeset output gets its session at once; an asset or sync file is fetched first and ends in
// _finishBackgroundOpen, on a background queue.
void VanethFileSystemSyncController::openFile(hxc::String const& path, EventHandler const& eventHandler,
                                              OpenCompletion const& completion) {
  // Holds completion by reference, so this helper and fail are usable only until openFile returns.
  // The background blocks below capture completion by value for that reason.
  auto const complete = [&completion](std::shared_ptr<VirtualisedFileSystemEditSession> session,
                                      std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error) {
    if (completion) {
      completion(std::move(session), std::move(error));
    }
  };
  auto const fail = [&complete](hxc::String const& message, EFileSystemOpenResult code) {
    complete(nullptr, makeFileSystemOpenError(message, code));
  };
  // Held until the typeset branch is done, so completions called before the unlock, failures
  // included, run under it and must not open or close files on this thread.
  std::unique_lock<std::mutex> lock(_sessionsMutex);
  auto const manager = projectManager();
  if (!manager || !manager->projectCache()) {
    fail(hxc::String("Vaneth project could not be found for the given path."), EFileSystemOpenResult::fileNotFound);
    return;
  }
  auto [project, folder, file, searchError] = manager->search(path);
  if (searchError) {
    fail(searchError->message, EFileSystemOpenResult::fileNotFound);
    return;
  }
  if (!project) {
    fail(hxc::String("Vaneth project could not be found for the given path."), EFileSystemOpenResult::fileNotFound);
    return;
  }
  // A path that leads to a folder or to a project's root is found without error but has no file,
  // and is answered as fileNotFound.
  if (!file) {
    fail(hxc::String("Vaneth file could not be found for the given path."), EFileSystemOpenResult::fileNotFound);
    return;
  }
  // A file has at most one session at a time. For typeset outputs this check is final, as the lock
  // stays held until the append; for the other types it only saves a needless fetch, and
  // _finishBackgroundOpen repeats it.
  if (_isOpenLocked(file->pub_id)) {
    fail(hxc::String(), EFileSystemOpenResult::fileAlreadyOpen);
    return;
  }
  // An inconsistent record is the caller's failure to open, not a reason to end the process.
  auto [pathInProject, pathError] = project->filePath(file->pub_id);
  if (pathError) {
    hxc::String const message = "Got an error calculating file path on disk for project " + file->pub_id;
    hxc::cerr << "VanethFileSystemSyncController::openFile: " << message << ": " << pathError->message << std::endl;
    fail(message, EFileSystemOpenResult::fileNotFound);
    return;
  }
  // Worked out for each type of file, though the contents code uses the folder only for typeset
  // outputs. An empty string counts as "no folder known" and ends the open.
  hxc::String const temporaryFolder = manager->projectCache()->localPathForProject(project->pub_id);
  if (temporaryFolder.length() == 0) {
    fail(hxc::String("Failed to determine the project temporary files folder."), EFileSystemOpenResult::fileNotFound);
    return;
  }
  hxc::String const projectPubId = project->pub_id;

  if (file->type == zdw::File::kTypeTypesetOutput) {
    auto [session, initError] = _makeSession(file, projectPubId, pathInProject, temporaryFolder, eventHandler);
    if (initError) {
      hxc::String const message =
          "Failed to init a session for typeset output PDF file '" + file->pub_id + "': " + initError->message;
      hxc::cerr << message << std::endl;
      fail(message, EFileSystemOpenResult::sessionFailed);
      return;
    }
    // Listed before the completion is called, so a second open of the same file is refused from
    // the moment the caller receives the session.
    _openSessions.push_back(session);
    complete(session, nullptr);
    return;
  }
  // The fetches can take long, and _finishBackgroundOpen locks this mutex itself. From here on the
  // earlier check is out of date, since another open may get in between.
  lock.unlock();

  // Keeps the controller alive until the background work has finished, even if its owner lets go
  // of it in the meantime.
  auto const self = shared_from_this();
  auto const captured = file;
  if (file->type == zdw::File::kTypeAsset) {
    auto const assets = _account->assetManager();
    // Moves to a background queue before making the session, so neither that work nor the
    // completion runs on the thread the asset store calls back on. It also keeps the path without
    // an asset store from completing inside openFile.
    auto const finish = [self, captured, projectPubId, pathInProject, temporaryFolder, eventHandler, completion] {
      hxc::runBlockInBackground([self, captured, projectPubId, pathInProject, temporaryFolder, eventHandler,
                                 completion] {
        self->_finishBackgroundOpen(captured, projectPubId, pathInProject, temporaryFolder, eventHandler, completion,
                                    "Failed to init a session for non-sync file '");
      });
    };
    // The open goes ahead without an asset store; a later read through the session then answers
    // with the "Not signed in." error.
    if (!assets) {
      finish();
      return;
    }
    // A failed download is not a failed open: every read asks the asset store again.
    assets->downloadFileForHashIfNecessary(file->asset, [finish](zdw::AssetManager::DownloadError) { finish(); });
    return;
  }

  // Unlike an asset, a sync file must be fetched successfully before it opens. The text is only
  // proof that the store can deliver it: it is dropped here, and getContents fetches it again.
  hxc::runBlockInBackground([self, captured, projectPubId, pathInProject, temporaryFolder, eventHandler, completion] {
    auto const store = self->_account ? self->_account->syncContentManager() : nullptr;
    auto const proceed = [self, captured, projectPubId, pathInProject, temporaryFolder, eventHandler,
                          completion](bool fetched) {
      hxc::runBlockInBackground([self, captured, projectPubId, pathInProject, temporaryFolder, eventHandler,
                                 completion, fetched] {
        // The caller gets sessionFailed with an empty message. The cause of a failed fetch has
        // gone to the error stream already; with no store at all, nothing is written there.
        if (!fetched) {
          if (completion) {
            completion(nullptr, makeFileSystemOpenError(hxc::String(), EFileSystemOpenResult::sessionFailed));
          }
          return;
        }
        self->_finishBackgroundOpen(captured, projectPubId, pathInProject, temporaryFolder, eventHandler, completion,
                                    "Failed to init a session for file '");
      });
    };
    if (!store) {
      proceed(false);
      return;
    }
    store->fetchSyncString(captured->id, captured->access_key,
                           [proceed, captured](std::shared_ptr<hxc::BaseError<zdw::SyncContentManager::EFetchResult>> error,
                                               hxc::String const&, bool) {
                             if (error) {
                               hxc::cerr << "VanethFileSystemSyncController::openFile: the text of '" << captured->name
                                         << "' could not be fetched: " << error->message << std::endl;
                             }
                             // The store signals success with a null error, so proceed receives
                             // true exactly when the text arrived. An empty text is still a
                             // success.
                             proceed(!error);
                           });
  });
}

// Checks and appends under one lock, so when two opens of the same file were fetching side by
// side, the first to get here wins and the other receives fileAlreadyOpen. failurePrefix must end
// with an opening quote, because the id and a closing quote are put after it.
void VanethFileSystemSyncController::_finishBackgroundOpen(std::shared_ptr<zdw::File> const& file,
                                                           hxc::String const& projectPubId,
                                                           hxc::String const& pathInProject,
                                                           hxc::String const& temporaryFolder,
                                                           EventHandler const& handler,
                                                           OpenCompletion const& completion,
                                                           char const* failurePrefix) {
  // Filled under the lock and handed over after it. Exactly one of the two is set by then: a
  // session on success, an error otherwise.
  std::shared_ptr<VanethFileSystemEditSession> session;
  std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> error;
  {
    std::lock_guard<std::mutex> lock(_sessionsMutex);
    // Another open of the same file may have finished while this one was fetching.
    if (_isOpenLocked(file->pub_id)) {
      error = makeFileSystemOpenError(hxc::String(), EFileSystemOpenResult::fileAlreadyOpen);
    } else {
      auto [made, initError] = _makeSession(file, projectPubId, pathInProject, temporaryFolder, handler);
      if (initError) {
        hxc::String const message = hxc::String(failurePrefix) + file->pub_id + "': " + initError->message;
        hxc::cerr << message << std::endl;
        error = makeFileSystemOpenError(message, EFileSystemOpenResult::sessionFailed);
      } else {
        _openSessions.push_back(made);
        session = made;
      }
    }
  }
  // The completion runs with the list unlocked, so that it may open or close files itself.
  if (completion) {
    completion(session, error);
  }
}

// Takes the session off the list, after which the file can be opened again. Nothing is written or
// flushed, and a session that is not on the list is ignored.
void VanethFileSystemSyncController::closeFile(std::shared_ptr<VirtualisedFileSystemEditSession> session) {
  // The removed entries are let go of after the list is unlocked.
  std::vector<std::shared_ptr<VanethFileSystemEditSession>> removed;
  // Must stay declared after removed. Locals are destroyed in reverse order, so the mutex is
  // released first and the removed entries are let go of afterwards; in the other order a
  // session's destructor could run under the lock.
  std::lock_guard<std::mutex> lock(_sessionsMutex);
  // Walks from the back so that erasing is harmless to the loop. With A, B, C and B to be closed,
  // erase returns the position of C, and the next step down lands on A.
  for (auto it = _openSessions.end(); it != _openSessions.begin();) {
    --it;
    // Both sides are compared as pointers to the base class, since that is the type the caller
    // hands in.
    if (static_cast<VirtualisedFileSystemEditSession*>(it->get()) == session.get()) {
      removed.push_back(*it);
      it = _openSessions.erase(it);
    }
  }
}

// ---- Contents ----

VanethFileSystemSyncController::ReadResult
VanethFileSystemSyncController::getContents(VanethFileSystemEditSession const& session) {
  // The file's type selects the source: local disk, asset store or live-document store. The two
  // stores answer through callbacks, and the calling thread waits for them, so a read can block
  // for as long as a fetch takes.
  auto const file = session.file();
  auto const readError = [](hxc::String const& message) {
    return ReadResult{nullptr, makeFileSystemReadError(message, EFileSystemReadResult::readFailed)};
  };
  if (file->type == zdw::File::kTypeTypesetOutput) {
    hxc::String const path = session.temporaryFolder().stringByAppendingPathComponent(session.pathInProject());
    // An output that has not been written yet reads as empty data and not as an error, so a
    // project that was never typeset can still have its output opened.
    if (!hxc::fileExistsAtPath(path)) {
      return {std::make_shared<hxc::Data>(), nullptr};
    }
    return {hxc::readFromPath(path), nullptr};
  }
  if (file->type == zdw::File::kTypeAsset) {
    auto const assets = _account->assetManager();
    if (!assets) {
      return readError(hxc::String("Not signed in."));
    }
    // Result and semaphore are shared pointers so that the callback holds its own share of both.
    // It stores the result before it signals, and the waiting call reads it only afterwards.
    auto const result = std::make_shared<ReadResult>();
    auto const semaphore = hxc::CounterSemaphore::create();
    // Uses the session's hash and not file->asset. After a write the session already has the new
    // hash, while the file record it was opened with may still name the old one.
    assets->fileForHash(session.assetHash(), [result, semaphore](std::shared_ptr<hxc::Data> data,
                                                         zdw::AssetManager::DownloadError error) {
      if (error) {
        *result = ReadResult{nullptr, makeFileSystemReadError("Failed to obtain the Vaneth asset: " + error->message,
                                                              EFileSystemReadResult::readFailed)};
      } else {
        *result = ReadResult{data ? data : std::make_shared<hxc::Data>(), nullptr};
      }
      semaphore->signal();
    });
    semaphore->wait(1);
    return *result;
  }
  auto const store = _account->syncContentManager();
  if (!store) {
    return readError(hxc::String());
  }
  auto const result = std::make_shared<ReadResult>();
  auto const semaphore = hxc::CounterSemaphore::create();
  store->fetchSyncString(file->id, file->access_key,
                         [result, semaphore](std::shared_ptr<hxc::BaseError<zdw::SyncContentManager::EFetchResult>> error,
                                             hxc::String const& text, bool) {
                           if (error) {
                             *result = ReadResult{nullptr, makeFileSystemReadError(hxc::String(),
                                                                                   EFileSystemReadResult::readFailed)};
                           } else {
                             // An empty text becomes an empty Data, so a successful read of a sync
                             // file never gives null. Sizes are in bytes, not characters: "é"
                             // reads as two.
                             auto bytes = text.length() > 0 ? text.utf8Data() : nullptr;
                             *result = ReadResult{bytes ? bytes : std::make_shared<hxc::Data>(), nullptr};
                           }
                           semaphore->signal();
                         });
  semaphore->wait(1);
  return *result;
}

// Replaces the whole contents of the session's file and returns null on success. As with
// getContents, the type selects the destination, and the store cases block until the store has
// answered.
VanethFileSystemSyncController::WriteError
VanethFileSystemSyncController::writeContents(std::shared_ptr<hxc::Data> const& data,
                                              VanethFileSystemEditSession& session) {
  auto const writeError = [](hxc::String const& message) {
    return makeFileSystemWriteError(message, EFileSystemWriteResult::writeFailed);
  };
  // Null is refused, but a Data of size zero is valid and empties the file.
  if (!data) {
    return writeError(hxc::String("Cannot write nil data."));
  }
  auto const file = session.file();
  if (file->type == zdw::File::kTypeTypesetOutput) {
    hxc::String const folder = session.temporaryFolder();
    hxc::String const path = folder.stringByAppendingPathComponent(session.pathInProject());
    // The path comes from the web records: it must stay inside the project's folder.
    if (!pathIsAtOrBelow(path, folder) || path == folder) {
      // A path equal to the folder names no file in it, which is why equality is refused along
      // with paths outside.
      return writeError("Refusing to write the typeset PDF outside the project's folder: " + path);
    }
    // An output path may have folders of its own: for "build/main.pdf" the "build" folder has to
    // exist before the file can be written.
    if (auto error = hxc::ensureFolderExists(path.stringByDeletingLastPathComponent())) {
      return writeError("Failed to create parent folder to locally save the typeset PDF: " + error->message);
    }
    // A result that tests true is a failure; its details are not passed on.
    if (hxc::writeAtomicallyToPath(data, path)) {
      return writeError(hxc::String("Failed to write typeset PDF to local path."));
    }
    return nullptr;
  }
  if (file->type == zdw::File::kTypeAsset) {
    auto const assets = _account->assetManager();
    if (!assets) {
      return writeError(hxc::String("Failed to upload Vaneth asset data: not signed in."));
    }
    // first receives the new hash and second the error; only one is filled in. A null second
    // therefore means that the upload succeeded.
    auto const result = std::make_shared<std::pair<hxc::String, WriteError>>();
    auto const semaphore = hxc::CounterSemaphore::create();
    assets->uploadData(data, [result, semaphore, writeError](hxc::String hash, zdw::AssetManager::UploadError error) {
      if (error) {
        result->second = writeError("Failed to upload Vaneth asset data: " + error->message);
      } else {
        result->first = hash;
      }
      semaphore->signal();
    });
    semaphore->wait(1);
    // The store names contents by their hash, so writing the same bytes again gives the hash the
    // session already has, and no record change is queued. After a failed upload the session keeps
    // its old hash and goes on reading the old contents.
    if (!result->second && result->first != session.assetHash()) {
      // The session reads what it wrote from now on, whatever becomes of the record's update.
      session.setAssetHash(result->first);
      // Comes after the upload, so the project record never points at a hash that has not been
      // uploaded. The returned result is that of the upload alone.
      if (auto const manager = projectManager()) {
        (void)manager->updateFile(session.projectPubId(), session.pathInProject(), file->name, result->first);
      }
    }
    return result->second;
  }
  hxc::String text;
  // Decoding comes before the store is touched, so bytes that are not UTF-8, a lone 0xFF for
  // instance, change nothing. Empty data skips the decoder and leaves text empty, which is a valid
  // write.
  if (data->size() > 0 && !text.loadDataToUTF8Storage(data->ptr(), data->size())) {
    return writeError(hxc::String("Failed to write Vaneth sync data: the contents are not UTF-8 text."));
  }
  auto const store = _account->syncContentManager();
  if (!store) {
    return writeError(hxc::String("Failed to write Vaneth sync data: not signed in."));
  }
  // Starts as null, which means success; the callback stores something only when the write failed.
  auto const result = std::make_shared<WriteError>();
  auto const semaphore = hxc::CounterSemaphore::create();
  // Sends the full text under the file's id and access key. The project record does not change, as
  // it holds no hash of a sync file's text that would need updating here.
  store->writeSyncString(file->id, file->access_key, text,
                         [result, semaphore, writeError](
                             std::shared_ptr<hxc::BaseError<zdw::SyncContentManager::EWriteResult>> error) {
                           if (error) {
                             *result = writeError("Failed to write Vaneth sync data: " + error->message);
                           }
                           semaphore->signal();
                         });
  semaphore->wait(1);
  return *result;
}

} // namespace zd
