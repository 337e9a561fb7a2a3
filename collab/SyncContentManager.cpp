/*
 * Hands out at most one sync controller per document id, and reads, writes and pulls documents
 * when no editor is open. init() has to come first, because it sets the pool, the connectivity
 * provider and the queues that the other methods use. The controllers sit in one map under
 * _controllersLock, and the files still to be pulled sit in a list under _syncListLock. Calls
 * without an editor start a storage mediator or a pool session and block for a bounded time; its
 * status events and the timeout compete to give the single answer. Background pulling is a chain
 * in which the end of one pull starts the next.
 */
#include "collab/SyncContentManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>

#include "collab/ClientSessionImpl.h"
#include "collab/VanethStorageMediator.h"
#include "common/core/Streams.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "common/system/ServerTable.h"

namespace zdw {

namespace {

// One answer awaited by a blocked caller: the first answer wins, later ones are dropped.
struct SyncContentWait {
  // Guards answered; the condition is waited on with this same lock, so a claim made between the
  // check and the sleep is not missed.
  std::mutex lock;
  std::condition_variable condition;
  bool answered = false;

  // True for the one caller that may answer.
  bool claim() {
    // Test and set happen under one lock, so two threads cannot both get true. If Finished arrives
    // just as the caller's time runs out, one of them reports its result and the other's is
    // dropped.
    std::lock_guard guard(lock);
    if (answered) {
      return false;
    }
    answered = true;
    return true;
  }
  void signal() { condition.notify_all(); }
  bool wait(double seconds) {
    std::unique_lock guard(lock);
    // The predicate covers spurious wake-ups and an answer given before the wait began. False
    // means that the time ran out unanswered; the callers then try to claim the answer themselves
    // with a timeout error.
    return condition.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return answered; });
  }
};

// Runs fn on the queue and waits for it (bounded).
void syncContentRunOn(std::shared_ptr<hxc::Queue> const& queue, std::function<void()> const& fn) {
  // The promise is shared with the task, so the task can still complete it after this function has
  // stopped waiting and returned. The caller gets no sign of whether fn ran in time.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  queue->dispatch([fn, done] {
    fn();
    done->set_value();
  });
  (void)future.wait_for(std::chrono::seconds(30));
}

// Code is deduced from the enumerator passed in, so EFetchResult::kFailed yields the error type a
// fetch completion takes and EWriteResult::kFailed the one a write completion takes.
template <typename Code>
std::shared_ptr<hxc::BaseError<Code>> syncContentError(hxc::String const& message, Code code) {
  return hxc::makeError(message, code);
}

} // namespace

// Returns null on success. The connectivity check and the store set-up come before the queues are
// created, so a failed init leaves the manager without them.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::init(hxc::String const& root, uint32_t clientId,
                                                           std::shared_ptr<hxc::ConnectivityProvider> const& connectivity,
                                                           std::shared_ptr<zdc::ClientSessionPool> const& pool) {
  _connectivity = connectivity;
  if (!_connectivity) {
    return hxc::makeError("Vaneth file manager must be inited with a non-nil connectivity provider.");
  }
  if (pool) {
    // A pool passed in brings its own document store; root is then neither set up nor remembered.
    _pool = pool;
  } else {
    // The default store is set up on root before the default pool is fetched, so a store that
    // cannot be set up ends init without a pool.
    if (auto error = zdc::DocumentStore::setupDefaultStore(root, zdc::DocumentStore::kFlat)) {
      return hxc::makeError(hxc::String("Failed to set up storage: ") + error->message);
    }
    _pool = zdc::ClientSessionPool::defaultPool();
    // Recorded for handleUserSignout, which deletes _root in this case and otherwise the folder of
    // the pool's store.
    _usesDefaultStore = true;
    _root = root;
  }
  _firmIdObservable = std::make_shared<hxc::BaseObservable<hxc::String, int64_t, hxc::String>>();
  _queue = hxc::QueueManager::createQueue();
  _uploadQueue = hxc::QueueManager::createQueue();
  _uploadSessionQueue = hxc::QueueManager::createQueue();
  {
    std::lock_guard lock(_syncListLock);
    _pendingFiles.clear();
  }
  _clientId = clientId;
  return nullptr;
}

// Before init has set a pool, this falls back to the default store.
std::shared_ptr<zdc::DocumentStore> SyncContentManager::_store() const {
  return _pool ? _pool->documentStore() : zdc::DocumentStore::defaultStore();
}

std::shared_ptr<zdc::ClientSessionCredentials> SyncContentManager::_credentials(int64_t id,
                                                                                hxc::String const& accessKey) const {
  auto credentials = std::make_shared<zdc::ClientSessionCredentials>();
  // A positive _port overrides the general server port: with _port at 0 the value comes from
  // VanethServerPort(), with 8080 it would be 8080.
  credentials->safeInit(_port > 0 ? _port : hxc::VanethServerPort(), _clientId, id, accessKey);
  return credentials;
}

// Deletes the local document folder, and refuses while it still holds unconfirmed commits. The
// order matters: the count comes first, so a refused sign-out leaves the manager working; retire()
// comes before the deletion, so the manager is retired by the time its folder goes.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::handleUserSignout() {
  // The folder this manager was set up on, never the default store's of the moment, which a
  // later manager (another account) may have set up elsewhere.
  auto store = _usesDefaultStore ? nullptr : _store();
  hxc::String const root = _usesDefaultStore ? _root : store ? store->root() : hxc::String();
  // A missing folder means there is nothing to delete and counts as success. The length test keeps
  // an empty or very short path from ever reaching deletePath.
  if (root.length() < 6 || !hxc::folderExistsAtPath(root)) {
    return nullptr;
  }
  // Commits the server has not confirmed are the user's edits: none is deleted on a sign-out.
  if (size_t const documents = documentsWithUnsentCommits(root); documents > 0) {
    return hxc::makeError("The live documents are kept: " + hxc::String(static_cast<int64_t>(documents)) +
                          " of them hold commits the server has not confirmed.");
  }
  retire();
  if (!hxc::deletePath(root)) {
    return hxc::makeError("Failed to delete sync stroage manager's root folder.");
  }
  return nullptr;
}

// ---- Controllers ----

std::pair<std::shared_ptr<zdc::DocumentSyncController>, std::shared_ptr<hxc::BaseError<>>>
SyncContentManager::obtainSyncController(int64_t documentId, hxc::String const& accessKey,
                                         std::shared_ptr<zdc::DocumentSyncController::Mediator> const& mediator) {
  // The public method only adds the lock. Code that already holds _controllersLock, such as
  // offlineFileDidGainFirmId, calls the underscored version directly.
  std::lock_guard lock(_controllersLock);
  return _obtainSyncController(documentId, accessKey, mediator);
}

// Expects _controllersLock to be held, since it reads _uploads and goes on to change _controllers.
std::pair<std::shared_ptr<zdc::DocumentSyncController>, std::shared_ptr<hxc::BaseError<>>>
SyncContentManager::_obtainSyncController(int64_t documentId, hxc::String const& accessKey,
                                          std::shared_ptr<zdc::DocumentSyncController::Mediator> const& mediator) {
  if (documentId == 0 || !mediator) {
    return {nullptr, hxc::makeError("Document sync controller cannot be created for bad document id or mediator.")};
  }
  // An editor takes over from an upload: what is still unsent goes with the editor's session.
  if (_uploads.contains(documentId)) {
    // This has to come before _makeController, which rejects a document that still has an entry in
    // _controllers. If the upload cannot be stopped, the editor gets that error and no controller.
    if (auto error = _stopUpload(documentId)) {
      return {nullptr, error};
    }
  }
  return _makeController(documentId, accessKey, mediator, _sessionQueue);
}

// Creates and registers a controller whose session works on the given queue. Expects
// _controllersLock to be held, so that the duplicate check and the later insertion act as one
// step.
std::pair<std::shared_ptr<zdc::DocumentSyncController>, std::shared_ptr<hxc::BaseError<>>>
SyncContentManager::_makeController(int64_t documentId, hxc::String const& accessKey,
                                    std::shared_ptr<zdc::DocumentSyncController::Mediator> const& mediator,
                                    std::shared_ptr<hxc::Queue> const& queue) {
  // A second request for the same id is an error, not a shared controller: the first one has to be
  // surrendered before another can be made.
  if (_controllers.contains(documentId)) {
    return {nullptr, hxc::makeError(hxc::String("A document sync controller already in circulation for document " +
                                                std::to_string(documentId)))};
  }
  auto controller = std::make_shared<zdc::DocumentSyncController>();
  if (auto error = controller->init(_pool, _credentials(documentId, accessKey), mediator, queue)) {
    return {nullptr, hxc::makeError(hxc::String("Failed to create a document sync controller for document " +
                                                std::to_string(documentId) + ": ") +
                                    error->message)};
  }
  // Registered only after init succeeded, so a failed attempt leaves no entry and can be repeated.
  _controllers[documentId] = controller;
  return {controller, nullptr};
}

std::shared_ptr<hxc::BaseError<>> SyncContentManager::surrenderSyncController(
    std::shared_ptr<zdc::DocumentSyncController> const& controller) {
  std::lock_guard lock(_controllersLock);
  return _surrenderSyncController(controller);
}

// Releases the controller's session, removes it from the map and, for an editor's controller,
// starts sending what is left. Expects _controllersLock to be held. The entry is found by the
// document id in the controller's metadata.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::_surrenderSyncController(
    std::shared_ptr<zdc::DocumentSyncController> const& controller) {
  auto metadata = controller ? controller->metadata() : nullptr;
  if (!metadata) {
    return hxc::makeError("Cannot surrender a nil controller or a controller with nil credentials.");
  }
  int64_t const id = metadata->Id();
  auto entry = _controllers.find(id);
  if (entry == _controllers.end()) {
    return hxc::makeError(hxc::String("No document sync controller exists for document " + std::to_string(id)));
  }
  // Read now because the entry is gone after the erase below, while the follow-up task still has
  // to go to this queue.
  auto const queue = entry->second->queue();
  // On failure the entry stays in the map, so the document still counts as open and the surrender
  // can be tried again.
  if (auto error = entry->second->surrenderSession()) {
    return hxc::makeError(hxc::String("Controller failed to surrender its client session controller: ") +
                          error->message);
  }
  _controllers.erase(entry);
  // An upload's own controller must not start the follow-up below, or an upload that ended with
  // commits left would immediately launch another. A retired manager starts none either.
  bool const wasUpload = _uploads.erase(id) > 0;
  if (!wasUpload && !_retired && queue) {
    // Whatever the released session still held is stored on its queue first; then what the
    // server has not confirmed goes up without the editor.
    std::weak_ptr<SyncContentManager> weakSelf = weak_from_this();
    hxc::String const accessKey = metadata->accessKey();
    queue->dispatch([weakSelf, id, accessKey] {
      if (auto self = weakSelf.lock()) {
        self->sendUnsentCommits(id, accessKey);
      }
    });
  }
  return nullptr;
}

// True for an upload's controller as well as for an editor's, since both are entries of the same
// map.
bool SyncContentManager::hasController(int64_t documentId) {
  std::lock_guard lock(_controllersLock);
  return _controllers.contains(documentId);
}

// Moves a document made offline from its provisional id to the firm id given by the server. With a
// live controller, the controller does the move itself; otherwise the stored folder is moved here
// and a temporary controller sends its commits. Null means that the move was started or was not
// needed, not that the server has confirmed anything.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::offlineFileDidGainFirmId(hxc::String const& projectPubId,
                                                                              int64_t offlineId, int64_t firmId,
                                                                              hxc::String const& accessKey,
                                                                              hxc::String const& path) {
  // A unique_lock because the live branch has to release it early. The other branch keeps it to
  // the end, as _obtainSyncController requires.
  std::unique_lock lock(_controllersLock);
  auto live = _controllers.find(offlineId);
  if (live != _controllers.end()) {
    // The file is open in an editor: its controller moves its storage on its session's queue,
    // later; it is known under its firm id from then on, as its storage and its session are.
    // The lock is not held meanwhile (the completion may run at once, on this thread).
    auto controller = live->second;
    auto const credentials = _credentials(firmId, accessKey);
    lock.unlock();
    std::weak_ptr<SyncContentManager> weakSelf = weak_from_this();
    // Weak references keep this pending completion from prolonging the life of the manager or the
    // controller; if either has gone, the map is left as it is.
    std::weak_ptr<zdc::DocumentSyncController> weakController = controller;
    controller->liveCredentialsDidBecomeAvailable(
        credentials, [weakSelf, weakController, offlineId, firmId](std::shared_ptr<hxc::BaseError<>> const& error) {
          if (error) {
            hxc::cerr << "Failed to hand the firm id over to the live document: " << error->message << std::endl;
            return;
          }
          auto self = weakSelf.lock();
          auto moved = weakController.lock();
          if (!self || !moved) {
            return;
          }
          std::lock_guard relock(self->_controllersLock);
          auto entry = self->_controllers.find(offlineId);
          // The lock was released in between, so the entry may have been surrendered or replaced.
          // Only the very controller that moved is filed again: with offline id 7 and firm id 90,
          // key 7 disappears and key 90 takes the same controller.
          if (entry != self->_controllers.end() && entry->second == moved) {
            self->_controllers.erase(entry);
            self->_controllers[firmId] = moved;
          }
        });
    return nullptr;
  }
  auto store = _store();
  auto [oldPath, oldError] = store->pathOfLiveDocumentWithId(offlineId);
  if (oldError) {
    return hxc::makeError(hxc::String("Failed to determine the old storage directory for the document: ") +
                          oldError->message);
  }
  // No folder under the offline id means there are no local contents to move or send, which is not
  // an error.
  if (!hxc::itemExistsAtPath(oldPath)) {
    return nullptr;
  }
  auto [newPath, newError] = store->pathOfLiveDocumentWithId(firmId);
  if (newError) {
    return hxc::makeError(hxc::String("Failed to determine the new storage directory for the document: ") +
                          newError->message);
  }
  // The folder has to be in place before the controller for the firm id is created below, so that
  // its session finds the offline commits there.
  if (auto error = hxc::movePath(oldPath, newPath, true)) {
    return hxc::makeError(hxc::String("Failed to move document storage to firm location: ") + error->message);
  }
  auto mediator = std::make_shared<zdc::DocumentSyncController::Mediator>();
  // No editor is attached, so the callbacks that would change its text or show messages do
  // nothing.
  mediator->setEditorStringBlock = [](hxc::String const&) {};
  mediator->uiMessageBlock = [](zdc::EUIMessageType, hxc::String const&) {};
  mediator->replaceCharactersBlock = [](hxc::Range, hxc::String const&) {};
  mediator->runBlock = [](std::function<void()> const&) {};
  auto [controller, error] = _obtainSyncController(firmId, accessKey, mediator);
  if (error) {
    return hxc::makeError(hxc::String("Could not obtain a controller to sync local contents for file: ") +
                          error->message);
  }
  std::weak_ptr<SyncContentManager> weakSelf = weak_from_this();
  std::weak_ptr<zdc::DocumentSyncController> weakController = controller;
  auto observable = _firmIdObservable;
  // Shared by all calls of the event block, so that only one surrender is queued even when several
  // closing events arrive.
  auto once = std::make_shared<std::atomic<bool>>(false);
  // Set only now because it refers to the controller, which was created with this mediator, and
  // before manualSync below, whose events it has to catch. The observable is captured by itself,
  // so observers can still be told after the manager has gone.
  mediator->sessionEventBlock = [weakSelf, weakController, observable, once, projectPubId, firmId,
                                 path](zdc::EClientSessionEvent event) {
    using Event = zdc::EClientSessionEvent;
    // These four events end the attempt, whether it succeeded or not; the block ignores the
    // others.
    if (event != Event::Disconnected && event != Event::AllCommitsConfirmed && event != Event::HandshakeRefused &&
        event != Event::ConnectionUnavailable) {
      return;
    }
    if (event == Event::AllCommitsConfirmed) {
      // Stands before the once check, so a confirmation is announced even if a surrender is
      // already queued. For AllCommitsConfirmed followed by Disconnected, the first announces and
      // queues the surrender, and the second does neither.
      observable->notify(projectPubId, firmId, path);
    }
    auto controller = weakController.lock();
    if (!controller || once->exchange(true)) {
      return;
    }
    // Deferred: the event may come from inside the session's own call (manualSync), which the
    // surrender would pull out from under it.
    controller->queue()->dispatch([weakSelf, controller] {
      auto self = weakSelf.lock();
      if (!self) {
        return;
      }
      // The surrender changes the map and so needs the lock. offlineFileDidGainFirmId holds it
      // until it returns, so this task waits for that if it runs early.
      std::lock_guard lock(self->_controllersLock);
      if (auto failure = self->_surrenderSyncController(controller)) {
        hxc::cerr << "Failed to surrender session after uploading local commits: " << failure->message << std::endl;
      }
    });
  };
  // Starts the sync on the controller's own queue. The result of the upload arrives later, through
  // the event block and _firmIdObservable.
  syncContentRunOn(controller->queue(), [controller] { controller->manualSync(); });
  return nullptr;
}

// Passes renames on to open documents; those without a controller are skipped. The first failure
// ends the loop, so later updates in the list are not passed on.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::handleRemoteFilePathUpdates(
    std::vector<RemoteFilePathUpdate> const& updates) {
  std::lock_guard lock(_controllersLock);
  for (auto const& update : updates) {
    auto entry = _controllers.find(update.fileId);
    if (entry == _controllers.end()) {
      continue;
    }
    if (auto error = entry->second->localFileAtOldPathGainedNewRemotePath(update.oldPath, update.newPath)) {
      return error;
    }
  }
  return nullptr;
}

// Tells open documents that their file was deleted on the server. As with path updates, ids
// without a controller are skipped and the first error stops the loop.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::handleRemotelyDeletedFiles(std::vector<int64_t> const& fileIds) {
  std::lock_guard lock(_controllersLock);
  for (int64_t id : fileIds) {
    auto entry = _controllers.find(id);
    if (entry == _controllers.end()) {
      continue;
    }
    if (auto error = entry->second->fileRemotelyDeleted()) {
      return error;
    }
  }
  return nullptr;
}

// ---- Reading and writing without an editor ----

std::vector<zdc::Commit> SyncContentManager::hashedCommitsTurning(hxc::String const& from, hxc::String const& to) {
  // Each commit is given the hash of the whole text as it stands after that commit, so they have
  // to be applied in this order. If two commits turned "a" into "ab" and then "abc", the first
  // would carry the hash of "ab" and the second that of "abc".
  auto commits = zdc::DocumentSyncController::commitsTurning(from, to);
  hxc::String text = from;
  for (auto& commit : commits) {
    commit.applyToString(text);
    commit.provisionalRevision = zdc::CommitNumber(0, zdc::documentHash(text), 0, false);
  }
  return commits;
}

// Blocks the calling thread for up to kWaitSeconds for an answer. The completion may run on
// another thread, namely the one that delivers the mediator's event.
void SyncContentManager::fetchSyncString(int64_t fileId, hxc::String const& accessKey,
                                         FetchCompletion const& completion) {
  struct State {
    SyncContentWait wait;
    hxc::String text;
    bool stale = false;
  };
  // Held by shared pointer because the status callback can still fire after the wait has timed out
  // and this function has returned.
  auto state = std::make_shared<State>();
  auto answer = [state, completion](std::shared_ptr<hxc::BaseError<EFetchResult>> error, hxc::String const& text,
                                    bool stale) {
    if (state->wait.claim()) {
      if (completion) {
        completion(error, text, stale);
      }
      state->wait.signal();
    }
  };
  auto mediator = std::make_shared<VanethStorageMediator>();
  auto error = mediator->init(
      VanethStorageMediator::Fetch, _credentials(fileId, accessKey), false,
      [state, answer](EDocumentManipulationStatus status, zdc::ClientSession* session) {
        switch (status) {
        case EDocumentManipulationStatus::Ready:
        case EDocumentManipulationStatus::Stale:
          // The text is only kept here; the answer waits for Finished. A Failed that follows
          // therefore reports an error with an empty text and not the text read so far.
          state->text = session ? session->currentProvisionalString() : hxc::String();
          state->stale = status == EDocumentManipulationStatus::Stale;
          break;
        case EDocumentManipulationStatus::Finished:
          answer(nullptr, state->text, state->stale);
          break;
        case EDocumentManipulationStatus::Failed:
          answer(syncContentError("Failed to fetch the document (1).", EFetchResult::kFailed), hxc::String(), false);
          break;
        }
      },
      _connectivity, _pool);
  if (error) {
    // Nothing was started, so the answer is given on the calling thread and there is no session to
    // surrender.
    answer(syncContentError(hxc::String("Failed to create a storage mediator (1): ") + error->message,
                            EFetchResult::kFailed),
           hxc::String(), false);
    return;
  }
  mediator->start();
  if (!state->wait.wait(kWaitSeconds)) {
    answer(syncContentError("Failed to fetch the document (1): no answer in time.", EFetchResult::kFailed),
           hxc::String(), false);
  }
  // Runs after a timeout too, so the session is released in either case. It goes through the
  // mediator's queue, and the captured pointer keeps the mediator alive until the task has run.
  syncContentRunOn(mediator->queue(), [mediator] { (void)mediator->surrenderSession(); });
}

// Makes the document's text equal to the given text and blocks for up to kWaitSeconds. The work is
// done when the mediator reports Ready; the outcome is reported on Finished, Failed or Stale.
void SyncContentManager::writeSyncString(int64_t fileId, hxc::String const& accessKey, hxc::String const& text,
                                         WriteCompletion const& completion) {
  struct State {
    SyncContentWait wait;
    // Carries a refused commit from the Ready step to the Finished step, where it turns an orderly
    // end into a failure.
    bool refused = false;
  };
  auto state = std::make_shared<State>();
  auto answer = [state, completion](std::shared_ptr<hxc::BaseError<EWriteResult>> error) {
    if (state->wait.claim()) {
      if (completion) {
        completion(error);
      }
      state->wait.signal();
    }
  };
  auto mediator = std::make_shared<VanethStorageMediator>();
  auto error = mediator->init(
      VanethStorageMediator::Write, _credentials(fileId, accessKey), false,
      [state, answer, text](EDocumentManipulationStatus status, zdc::ClientSession* session) {
        switch (status) {
        case EDocumentManipulationStatus::Ready: {
          if (!session) {
            break;
          }
          if (session->conflicted()) {
            // The written text is the whole of what the writer wants: it settles the conflict.
            auto commits = zdc::DocumentSyncController::commitsTurning(session->currentFirmString(), text);
            if (session->resolveConflictWith(commits) != zdc::EClientSessionCommitResult::Accepted) {
              state->refused = true;
              session->setConnected(false);
            }
            break;
          }
          hxc::String const current = session->currentProvisionalString();
          // An unchanged text needs no commits, so the connection is simply dropped; with refused
          // still false, the Finished that follows counts as success.
          if (current == text) {
            session->setConnected(false);
            break;
          }
          for (auto const& commit : hashedCommitsTurning(current, text)) {
            // The loop stops at the first refusal because the remaining commits build on the text
            // the refused one would have produced.
            if (session->commit(commit) != zdc::EClientSessionCommitResult::Accepted) {
              state->refused = true;
              break;
            }
          }
          if (state->refused) {
            session->setConnected(false);
          } else {
            session->syncQueue();
          }
          break;
        }
        case EDocumentManipulationStatus::Finished:
          answer(state->refused ? syncContentError("Failed to write to session.", EWriteResult::kFailed) : nullptr);
          break;
        case EDocumentManipulationStatus::Failed:
        // A write treats Stale as a failure, whereas fetchSyncString accepts such a text and marks
        // it as stale.
        case EDocumentManipulationStatus::Stale:
          answer(syncContentError("Failed to write to session.", EWriteResult::kFailed));
          break;
        }
      },
      _connectivity, _pool);
  if (error) {
    answer(syncContentError(hxc::String("Failed to create a storage mediator (2): ") + error->message,
                            EWriteResult::kFailed));
    return;
  }
  mediator->start();
  if (!state->wait.wait(kWaitSeconds)) {
    answer(syncContentError("Failed to write to session: no answer in time.", EWriteResult::kFailed));
  }
  syncContentRunOn(mediator->queue(), [mediator] { (void)mediator->surrenderSession(); });
}

// Stores the text as local commits without contacting the server. The completion is called once,
// on the calling thread, before this function returns.
void SyncContentManager::writeOfflineContentsForFile(int64_t fileId, hxc::String const& text,
                                                     WriteCompletion const& completion) {
  auto report = [&completion](std::shared_ptr<hxc::BaseError<EWriteResult>> error) {
    if (completion) {
      completion(error);
    }
  };
  // No access key is involved: both the credentials and the storage container get an empty one.
  auto credentials = _credentials(fileId, hxc::String());
  auto [container, containerError] = _store()->createDocumentStorageContainer(fileId, hxc::String());
  if (containerError) {
    hxc::cerr << "ERROR: Failed to create the document container for document " << fileId << ": "
              << containerError->message << std::endl;
    report(syncContentError(hxc::String("Failed to initialise the document container for document " +
                                        std::to_string(fileId)),
                            EWriteResult::kFailed));
    return;
  }
  auto queue = hxc::QueueManager::createQueue();
  auto request = std::make_shared<zdc::ClientSessionPool::NewSessionRequest>();
  request->credentials = credentials;
  request->storageContainer = container;
  request->failIfSessionExists = true;
  request->queue = queue;
  request->connectivityProvider = _connectivity;
  // The pool can fail in three ways: no answer in time, an error, or no session despite no error.
  // Each fills message, so an empty message below means that a session is there.
  auto answer = _pool->createNewSessionAndWait(request, kWaitSeconds);
  hxc::String message;
  if (answer.timedOut) {
    message = "Failed to initialise the client session (1): the session pool did not answer in time.";
  } else if (answer.error) {
    message = hxc::String("Failed to initialise the client session (1): ") + answer.error->message;
  } else if (!answer.session) {
    message = "Failed to initialise the client session (2).";
  }
  if (message.length() > 0) {
    report(syncContentError(hxc::String("Failure in the Vaneth mediator: ") + message, EWriteResult::kFailed));
    return;
  }
  auto session = std::move(answer.session);
  bool refused = false;
  syncContentRunOn(queue, [&] {
    // The changes are worked out against what is already stored, so a second offline write adds to
    // the earlier commits instead of starting from an empty text.
    hxc::String const current = session->currentProvisionalString();
    for (auto const& commit : hashedCommitsTurning(current, text)) {
      if (session->commit(commit) != zdc::EClientSessionCommitResult::Accepted) {
        refused = true;
        break;
      }
    }
    // Not connected: this only turns the edits into stored local commits.
    session->syncQueue();
  });
  // The session goes back to the pool even when a commit was refused. If the surrender fails, that
  // error is the one reported.
  if (auto error = _pool->surrenderSession(std::move(session))) {
    report(syncContentError(hxc::String("Failure to surrender client session: ") + error->message,
                            EWriteResult::kFailed));
    return;
  }
  report(refused ? syncContentError("Failed to write to session.", EWriteResult::kFailed) : nullptr);
}

// Variant of writeSyncString that returns the error directly. Only the message is carried over,
// because the result type has no write code; null means success.
std::shared_ptr<hxc::BaseError<>> SyncContentManager::writeSyncText(int64_t fileId, hxc::String const& accessKey,
                                                                   hxc::String const& text) {
  std::shared_ptr<hxc::BaseError<>> result;
  writeSyncString(fileId, accessKey, text, [&result](auto error) {
    if (error) {
      result = hxc::makeError(error->message);
    }
  });
  return result;
}

std::shared_ptr<hxc::BaseError<>> SyncContentManager::writeOfflineText(int64_t fileId, hxc::String const& text) {
  std::shared_ptr<hxc::BaseError<>> result;
  // writeOfflineContentsForFile calls the completion before it returns, so result is set by the
  // time it is read below.
  writeOfflineContentsForFile(fileId, text, [&result](auto error) {
    if (error) {
      result = hxc::makeError(error->message);
    }
  });
  return result;
}

// ---- Background sync ----

void SyncContentManager::registerForFileListChanges(std::shared_ptr<FileListObservable> const& observable) {
  // shared_from_this throws unless a shared_ptr already owns the manager, so this cannot be called
  // from a constructor. The weak reference keeps the observer from holding the manager alive.
  std::weak_ptr<SyncContentManager> weakSelf = shared_from_this();
  _fileListObserverToken = observable->addObserverBlock([weakSelf](FileList const& files) {
    if (auto self = weakSelf.lock()) {
      self->handleUpdatedFileList(files);
    }
  });
}

// Rebuilds the pull list from a fresh file list, then sends unsent commits and starts the pull
// chain. The lock's scope ends before silentlySyncNextFile, which takes the same lock itself.
void SyncContentManager::handleUpdatedFileList(FileList const& files) {
  auto store = _store();
  {
    std::lock_guard lock(_syncListLock);
    _pendingFiles.clear();
    auto stored = [&store](int64_t id) {
      if (id == 0 || !store) {
        return false;
      }
      auto [path, error] = store->pathOfLiveDocumentWithId(id);
      // A store error or an empty path counts as not stored, so such a file is queued for a pull.
      return !error && path.length() > 0 && hxc::itemExistsAtPath(path);
    };
    for (auto const& file : files) {
      // Files with an asset are left out of the pull list.
      if (!file || file->asset.length() > 0) {
        continue;
      }
      // Both ids are checked because a document created offline may still lie under its original
      // id; a copy under either one makes the pull unnecessary.
      if (stored(file->id) || stored(file->original_id)) {
        continue;
      }
      _pendingFiles.push_back({file->id, file->access_key});
    }
  }
  _sendUnsentCommitsOfListedFiles(files);
  silentlySyncNextFile(false);
}

std::vector<SyncContentManager::FileMetadata> SyncContentManager::pendingFiles() {
  std::lock_guard lock(_syncListLock);
  return _pendingFiles;
}

// Pulls from the back of the list, and an entry stays listed until its pull has ended. With A, B
// and C pending, C is pulled first; its completion calls this with dropLast true, which removes C
// and picks B. The chain ends when the list is empty.
void SyncContentManager::silentlySyncNextFile(bool dropLast) {
  FileMetadata next;
  {
    std::lock_guard lock(_syncListLock);
    if (dropLast && !_pendingFiles.empty()) {
      _pendingFiles.pop_back();
    }
    if (_pendingFiles.empty()) {
      return;
    }
    next = _pendingFiles.back();
  }
  _silentlySyncFile(next);
}

void SyncContentManager::_silentlySyncFile(FileMetadata const& file) {
  std::weak_ptr<SyncContentManager> weakSelf = shared_from_this();
  // The pull blocks while it waits, so it runs on _queue and not on the thread that delivered the
  // file list.
  _queue->dispatch([weakSelf, file] {
    auto self = weakSelf.lock();
    if (!self) {
      return;
    }
    self->silentlyPullRemoteCommits(file.fileId, file.accessKey,
                                    [weakSelf](std::shared_ptr<hxc::BaseError<EFetchResult>> error) {
                                      // A failure is only logged. The file is dropped from the
                                      // list like a successful one, so one bad document does not
                                      // hold up the rest.
                                      if (error) {
                                        hxc::cerr << "Silent sync failed: " << error->message << std::endl;
                                      }
                                      if (auto manager = weakSelf.lock()) {
                                        manager->silentlySyncNextFile(true);
                                      }
                                    });
  });
}

// Same pattern as fetchSyncString, but no text is handed back: the caller only learns whether the
// pull finished.
void SyncContentManager::silentlyPullRemoteCommits(
    int64_t fileId, hxc::String const& accessKey,
    std::function<void(std::shared_ptr<hxc::BaseError<EFetchResult>>)> const& completion) {
  auto wait = std::make_shared<SyncContentWait>();
  auto answer = [wait, completion](std::shared_ptr<hxc::BaseError<EFetchResult>> error) {
    if (wait->claim()) {
      if (completion) {
        completion(error);
      }
      wait->signal();
    }
  };
  auto mediator = std::make_shared<VanethStorageMediator>();
  auto error = mediator->init(
      VanethStorageMediator::Fetch, _credentials(fileId, accessKey), true,
      [answer](EDocumentManipulationStatus status, zdc::ClientSession*) {
        // Ready and Stale need no action here, since there is no text to collect; only Finished
        // and Failed give an answer.
        if (status == EDocumentManipulationStatus::Finished) {
          answer(nullptr);
        } else if (status == EDocumentManipulationStatus::Failed) {
          answer(syncContentError("Failed to fetch the document (2).", EFetchResult::kFailed));
        }
      },
      _connectivity, _pool);
  if (error) {
    answer(syncContentError(error->message, EFetchResult::kFailed));
    return;
  }
  mediator->start();
  if (!wait->wait(kWaitSeconds)) {
    answer(syncContentError("Failed to fetch the document (2): no answer in time.", EFetchResult::kFailed));
  }
  syncContentRunOn(mediator->queue(), [mediator] { (void)mediator->surrenderSession(); });
}

} // namespace zdw
