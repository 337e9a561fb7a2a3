#include "collab/DocumentSyncController.h"

#include "collab/ClientSessionImpl.h"
#include "collab/DiffEngine.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zdc {

std::shared_ptr<hxc::BaseError<>> DocumentSyncController::init(
    std::shared_ptr<ClientSessionPool> const& pool, std::shared_ptr<ClientSessionCredentials> const& credentials,
    std::shared_ptr<Mediator> const& mediator, std::shared_ptr<hxc::Queue> const& queue) {
  auto self = shared_from_this();
  _mediator = mediator;
  if (!_mediator) {
    return hxc::makeError("Editor mediator must not be nil.");
  }
  _pool = pool ? pool : ClientSessionPool::defaultPool();
  _queue = queue ? queue : hxc::QueueManager::applicationQueue();
  auto store = _pool->documentStore();
  auto [container, containerError] = store->createDocumentStorageContainer(credentials->documentId, credentials->accessKey);
  if (containerError) {
    return hxc::makeError(hxc::String("Failed to initialise the storage container: ") + containerError->message);
  }
  auto request = std::make_shared<ClientSessionPool::NewSessionRequest>();
  request->credentials = credentials;
  request->storageContainer = container;
  request->delegate = self;
  request->queue = _queue;
  auto answer = _pool->createNewSessionAndWait(request, kSessionWaitSeconds);
  if (answer.timedOut) {
    return hxc::makeError("Failed to initialise the client session: the session pool did not answer in time.");
  }
  if (answer.error && answer.error->code != ClientSessionPool::NewSessionRequest::kSessionExists) {
    return hxc::makeError(hxc::String("Failed to initialise the client session: Failed to initialise the client "
                                      "session (1): ") +
                          answer.error->message);
  }
  if (!answer.error && !answer.session) {
    return hxc::makeError(
        "Failed to initialise the client session: Failed to initialise the client session (2).");
  }
  _session = std::move(answer.session);
  if (_session) {
    // The session's operations belong on its queue. The implementation is held, not the
    // handle, which may be surrendered on another thread meanwhile (its release then follows
    // on the queue).
    auto impl = _session->implementation();
    _queue->dispatch([impl] { impl->setConnectionWanted(true); });
  }
  _merger = nullptr;
  return nullptr;
}

std::shared_ptr<DocumentStorage::Metadata> DocumentSyncController::metadata() const {
  return _session ? _session->metadata() : nullptr;
}

void DocumentSyncController::liveCredentialsDidBecomeAvailable(
    std::shared_ptr<ClientSessionCredentials> const& credentials, CredentialsCompletion completion) {
  if (!_mediator || !_mediator->runBlock) {
    if (completion) {
      completion(hxc::makeError("UI mediator not set to run for running live credsentials update block."));
    }
    return;
  }
  // The caller (the project cache's work queue) may return before the work runs: the work owns
  // the controller, a copy of the credentials and the completion, never the caller's frame.
  auto self = shared_from_this();
  std::shared_ptr<ClientSessionCredentials> const copy =
      credentials ? std::make_shared<ClientSessionCredentials>(*credentials) : nullptr;
  auto const queue = _queue ? _queue : hxc::QueueManager::applicationQueue();
  queue->dispatch([self, copy, completion = std::move(completion)] {
    auto const mediator = self->_mediator;
    if (!mediator || !mediator->runBlock) {
      if (completion) {
        completion(hxc::makeError("UI mediator not set to run for running live credsentials update block."));
      }
      return;
    }
    mediator->runBlock([self, copy, completion] {
      std::shared_ptr<hxc::BaseError<>> const error =
          copy ? self->_moveToFirmLocation(*copy) : hxc::makeError("No client session to move to its firm location.");
      if (completion) {
        completion(error);
      }
    });
  });
}

std::shared_ptr<hxc::BaseError<>> DocumentSyncController::_moveToFirmLocation(ClientSessionCredentials const& credentials) {
  if (!_session) {
    return hxc::makeError("No client session to move to its firm location.");
  }
  auto metadata = _session->metadata();
  auto store = _pool->documentStore();
  auto [oldPath, oldError] = store->pathOfLiveDocumentWithId(metadata->Id());
  if (oldError) {
    return hxc::makeError(hxc::String("Failed to determine the old storage directory for the document: ") +
                          oldError->message);
  }
  auto [newPath, newError] = store->pathOfLiveDocumentWithId(credentials.documentId);
  if (newError) {
    return hxc::makeError(hxc::String("Failed to determine the new storage directory for the document: ") +
                          newError->message);
  }
  int64_t const oldId = metadata->Id();
  if (hxc::itemExistsAtPath(oldPath)) {
    if (auto error = hxc::movePath(oldPath, newPath, false)) {
      return hxc::makeError(hxc::String("Failed to move document storage to firm location (1): ") + error->message);
    }
  } else if (hxc::itemExistsAtPath(newPath)) {
    return hxc::makeError(hxc::String("Failed to move document storage to firm location (1): ") +
                          "hxc::movePath: Folder already exists at path " + newPath);
  }
  if (auto error = metadata->update(credentials.documentId, credentials.accessKey, newPath)) {
    return hxc::makeError(hxc::String("Failed to move document storage to firm location (2): ") + error->message);
  }
  _pool->moveDocument(oldId, credentials.documentId);
  // The server may have refused the temporary id, which leaves a session idle: it is wanted
  // again under its firm id. The old connection is dropped here and now (this runs on the
  // session's queue), so that nothing it still delivers, a refusal included, is acted on.
  _session->setConnected(true);
  _session->implementation()->breakConnectionWithServer();
  _session->syncQueue();
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> DocumentSyncController::localFileAtOldPathGainedNewRemotePath(
    hxc::String const& oldPath, hxc::String const& newPath) {
  if (!_mediator || !_mediator->filePathChangedBlock) {
    return hxc::makeError("UI mediator not set to run for updating file paths.");
  }
  return _mediator->filePathChangedBlock(oldPath, newPath);
}

std::shared_ptr<hxc::BaseError<>> DocumentSyncController::fileRemotelyDeleted() {
  if (!_mediator || !_mediator->fileDeletedBlock) {
    return hxc::makeError("UI mediator not set to run for deleting open files.");
  }
  return _mediator->fileDeletedBlock();
}

std::shared_ptr<hxc::BaseError<>> DocumentSyncController::surrenderSession() {
  if (!_session) {
    return hxc::makeError("Client session is nil; cannot be surrendered.");
  }
  return _pool->surrenderSession(std::move(_session));
}

void DocumentSyncController::setMerger(std::shared_ptr<DocumentMerger> const& merger) {
  _merger = merger;
  if (_session && _session->conflicted()) {
    doMerge();
  }
}

void DocumentSyncController::manualSync() {
  if (_session) {
    _session->syncQueue();
  }
}

EClientSessionCommitResult DocumentSyncController::replaceCharacters(hxc::String const& replaced, int64_t index,
                                                                     hxc::String const& replacement,
                                                                     uint32_t documentHash) {
  if (!_session) {
    // Nothing can be kept; the editor treats it as a broken session.
    return EClientSessionCommitResult::HashMismatch;
  }
  Commit commit;
  commit.replacementIndex = index;
  commit.replacedString = replaced;
  commit.replacementString = replacement;
  commit.provisionalRevision = CommitNumber(0, documentHash, 0, false);
  auto const result = _session->commit(commit);
  if (_session->otherUsersConnected()) {
    _session->syncQueue();
  }
  return result;
}

void DocumentSyncController::forceSessionToOverwriteEditor() {
  if (_session) {
    _session->forceSessionToOverwriteEditor();
  }
}

void DocumentSyncController::panicSession(hxc::String const& text) {
  auto self = shared_from_this();
  hxc::String const provisional = _session ? _session->currentProvisionalString() : hxc::String();
  std::weak_ptr<DocumentSyncController> weakSelf = self;
  _queue->dispatch([weakSelf, text, provisional] {
    auto controller = weakSelf.lock();
    if (!controller) {
      return;
    }
    controller->forceSessionToOverwriteEditor();
    if (controller->_merger) {
      auto merge = std::make_shared<DocumentMerger::Merge>();
      merge->ours = text;
      merge->theirs = provisional;
      merge->cancellable = false;
      merge->completion = [](bool, hxc::String const&) {};
      controller->_merger->presentMerge(merge);
    }
  });
}

void DocumentSyncController::doMerge() {
  if (!_merger) {
    return;
  }
  auto self = shared_from_this();
  auto merge = std::make_shared<DocumentMerger::Merge>();
  merge->ours = _session ? _session->currentProvisionalString() : hxc::String();
  merge->theirs = _session ? _session->currentFirmString() : hxc::String();
  merge->cancellable = false;
  std::weak_ptr<DocumentSyncController> weakSelf = self;
  merge->completion = [weakSelf](bool accepted, hxc::String const& text) {
    auto controller = weakSelf.lock();
    if (!controller || !accepted) {
      return;
    }
    if (controller->forceLocalDocument(text) != EClientSessionCommitResult::Accepted) {
      controller->panicSession(text);
    }
  };
  _merger->presentMerge(merge);
}

std::vector<Commit> DocumentSyncController::commitsTurning(hxc::String const& from, hxc::String const& to) {
  DiffEngine engine;
  engine.timeout = 1.0f;
  std::vector<Commit> commits;
  int64_t position = 0;
  for (auto const& segment : engine.diff(from, to, true)) {
    int64_t const length = static_cast<int64_t>(segment.text.size());
    if (segment.operation == kDiffEqual) {
      position += length;
    } else if (segment.operation == kDiffDelete) {
      Commit commit;
      commit.replacementIndex = position;
      commit.replacedString = DiffEngine::string(segment.text);
      commits.push_back(commit);
    } else {
      Commit commit;
      commit.replacementIndex = position;
      commit.replacementString = DiffEngine::string(segment.text);
      commits.push_back(commit);
      position += length;
    }
  }
  if (!commits.empty()) {
    commits.back().provisionalRevision = CommitNumber(0, documentHash(to), 0, false);
  }
  return commits;
}

EClientSessionCommitResult DocumentSyncController::forceLocalDocument(hxc::String const& text) {
  hxc::String const firm = _session ? _session->currentFirmString() : hxc::String();
  auto commits = commitsTurning(firm, text);
  if (!_session) {
    return EClientSessionCommitResult::HashMismatch;
  }
  return _session->resolveConflictWith(commits);
}

void DocumentSyncController::computeDiff(hxc::String const& text1, hxc::String const& text2,
                                         std::function<void(EClientSessionDiffResult, hxc::String const&)> const& callback) {
  DiffEngine engine;
  engine.timeout = 1.0f;
  for (auto const& segment : engine.diff(text1, text2, true)) {
    callback(static_cast<EClientSessionDiffResult>(3 - static_cast<int32_t>(segment.operation)),
             DiffEngine::string(segment.text));
  }
}

void DocumentSyncController::applyCommits(std::vector<Commit>& commits) {
  if (!_mediator || !_mediator->runBlock || !_mediator->replaceCharactersBlock) {
    return;
  }
  auto self = shared_from_this();
  std::vector<Commit> const copies = commits;
  _mediator->runBlock([self, copies] {
    for (auto const& commit : copies) {
      self->_mediator->replaceCharactersBlock(commit.replacedRange(), commit.replacementString);
    }
  });
}

void DocumentSyncController::setEditorString(hxc::String const& text) {
  if (_mediator && _mediator->setEditorStringBlock) {
    _mediator->setEditorStringBlock(text);
  }
}

void DocumentSyncController::handleUIMessage(EUIMessageType type, hxc::String text) {
  if (_mediator && _mediator->uiMessageBlock) {
    _mediator->uiMessageBlock(type, text);
  }
}

void DocumentSyncController::handleEvent(EClientSessionEvent event) {
  if (_mediator && _mediator->sessionEventBlock) {
    _mediator->sessionEventBlock(event);
  }
}

} // namespace zdc
