/*
 * Runs one fetch or one write of a document's text over a client session and turns the session's
 * events into status reports to a completion. init prepares the container, queue and session;
 * start then connects on that queue, and from there doMerge and handleEvent drive everything.
 * Three flags, set before the report they stand for, keep late or nested events from reporting
 * twice. A fetch disconnects as soon as Ready has been reported, while a write stays connected
 * until its commits are confirmed; in both cases the Disconnected event that follows Ready brings
 * Finished.
 */
#include "collab/VanethStorageMediator.h"

#include "collab/ClientSessionImpl.h"
#include "collab/Connector.h"
#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zdw {

// Needs a mediator already owned by a shared_ptr, since it hands itself to the session as
// delegate. For a write it can block the caller for up to kSessionWaitSeconds (30) while the pool
// answers.
std::shared_ptr<hxc::BaseError<>> VanethStorageMediator::init(
    Mode mode, std::shared_ptr<zdc::ClientSessionCredentials> const& credentials, bool failIfSessionExists,
    Completion const& completion, std::shared_ptr<hxc::ConnectivityProvider> const& connectivity,
    std::shared_ptr<zdc::ClientSessionPool> const& pool) {
  _mode = mode;
  _pool = pool ? pool : zdc::ClientSessionPool::defaultPool();
  int64_t const id = credentials ? credentials->documentId : 0;
  auto store = _pool->documentStore();
  auto [container, containerError] = store ? store->createDocumentStorageContainer(id, credentials->accessKey)
                                           : std::make_pair(std::shared_ptr<zdc::DocumentStorageContainer>(),
                                                            hxc::makeError("No document store."));
  if (containerError) {
    hxc::cerr << "ERROR: Failed to create the document container for document " << id << ": "
              << containerError->message << std::endl;
    return hxc::makeError(hxc::String("Failed to initialise the document container for document " + std::to_string(id)));
  }
  _queue = hxc::QueueManager::createQueue();
  auto self = shared_from_this();
  if (mode == Fetch) {
    auto session = std::make_unique<zdc::ClientSession>();
    if (auto error = session->init(credentials, container, self, _queue, zdc::ConnectorProvider::createProvider(),
                                   connectivity)) {
      return hxc::makeError(hxc::String("Failed to create a client session for fetching contents: ") + error->message);
    }
    _session = std::move(session);
  } else {
    auto request = std::make_shared<zdc::ClientSessionPool::NewSessionRequest>();
    request->credentials = credentials;
    request->storageContainer = container;
    request->delegate = self;
    request->failIfSessionExists = failIfSessionExists;
    request->queue = _queue;
    request->connectivityProvider = connectivity;
    auto answer = _pool->createNewSessionAndWait(request, kSessionWaitSeconds);
    std::shared_ptr<hxc::BaseError<>> error;
    if (answer.timedOut) {
      error = hxc::makeError("Failed to initialise the client session (1): the session pool did not answer in time.");
    } else if (answer.error) {
      // With failIfSessionExists set, an existing session is not an error: init succeeds but
      // leaves no session, so hasSession() is false and start would return without any report.
      if (!(answer.error->code == zdc::ClientSessionPool::NewSessionRequest::kSessionExists && failIfSessionExists)) {
        error = hxc::makeError(hxc::String("Failed to initialise the client session (1): ") + answer.error->message);
      }
    } else if (!answer.session) {
      error = hxc::makeError("Failed to initialise the client session (2).");
    }
    if (error) {
      return hxc::makeError(hxc::String("Failure in the Vaneth mediator: ") + error->message);
    }
    _session = std::move(answer.session);
  }
  // Stored last, so a failed init leaves it unset and _report stays silent.
  _completion = completion;
  return nullptr;
}

void VanethStorageMediator::start() {
  _failureReported = false;
  _readyReported = false;
  _finishedReported = false;
  _firstHeadReceived = false;
  _selfReference = shared_from_this();
  // Without a session no event would come to release the self reference, and the mediator would
  // keep itself alive for good.
  if (!_session) {
    _selfReference = nullptr;
    return;
  }
  auto self = _selfReference;
  // The block holds its own reference and looks at the session again, because it may have been
  // surrendered before the queue gets here.
  _queue->dispatch([self] {
    if (self->_session) {
      self->_session->setConnected(true);
    }
  });
}

std::shared_ptr<hxc::BaseError<>> VanethStorageMediator::surrenderSession() {
  if (!_session) {
    return hxc::makeError("Client session is nil; cannot be surrendered.");
  }
  if (_mode == Fetch) {
    // A fetch's session is the mediator's own: letting go of it ends it.
    _session.reset();
    return nullptr;
  }
  return _pool->surrenderSession(std::move(_session));
}

// The session pointer is borrowed: it is live for Ready and Stale and null for Failed and
// Finished.
void VanethStorageMediator::_report(EDocumentManipulationStatus status, zdc::ClientSession* session) {
  if (_completion) {
    _completion(status, session);
  }
}

void VanethStorageMediator::_reportReady() {
  if (_readyReported || _failureReported || _finishedReported) {
    return;
  }
  _readyReported = true;
  // The completion runs before the disconnect below, so it can use the session while it is still
  // connected.
  _report(EDocumentManipulationStatus::Ready, _session.get());
  if (_mode == Fetch && _session) {
    _session->setConnected(false);
  }
}

// Can still follow Ready, for instance when a write loses its connection for good; only an earlier
// failure or Finished suppresses it.
void VanethStorageMediator::_reportFailed() {
  if (_failureReported || _finishedReported) {
    return;
  }
  // Set before disconnecting, so that a Disconnected event raised by that call cannot report a
  // second time.
  _failureReported = true;
  if (_session) {
    _session->setConnected(false);
  }
  _report(EDocumentManipulationStatus::Failed, nullptr);
  // The last report: the mediator may go once its owner lets go of it.
  _selfReference = nullptr;
}

void VanethStorageMediator::_reportFinished() {
  if (_finishedReported || _failureReported) {
    return;
  }
  _finishedReported = true;
  _report(EDocumentManipulationStatus::Finished, nullptr);
  _selfReference = nullptr;
}

// Unlike CaughtUp, a merge reports Ready without checking that the session is connected.
void VanethStorageMediator::doMerge() {
  // The session reached the server's head (it holds both histories).
  _firstHeadReceived = true;
  _reportReady();
}

void VanethStorageMediator::handleUIMessage(zdc::EUIMessageType type, hxc::String text) {
  hxc::cerr << "Vaneth client UI message received (" << static_cast<int>(type) << "): " << text << std::endl;
}

void VanethStorageMediator::handleEvent(zdc::EClientSessionEvent event) {
  switch (event) {
  case zdc::EClientSessionEvent::FirstHeadReceived:
    _firstHeadReceived = true;
    break;
  case zdc::EClientSessionEvent::CaughtUp:
    // Also raised when a connection ends: only the server's head makes the document ready.
    if (_firstHeadReceived && _session && _session->implementation()->connected()) {
      _reportReady();
    }
    break;
  case zdc::EClientSessionEvent::Disconnected:
    if (_readyReported) {
      _reportFinished();
    } else if (!_session || !_session->implementation()->connected()) {
      // Ended before the document was had: a failure, not an empty document.
      _reportFailed();
    }
    break;
  case zdc::EClientSessionEvent::AllCommitsConfirmed:
    // A confirmation that arrives before Ready is ignored. Afterwards, disconnecting is what leads
    // to Finished.
    if (_readyReported && _mode == Write && _session) {
      _session->setConnected(false);
    }
    break;
  case zdc::EClientSessionEvent::HandshakeRefused:
    _reportFailed();
    break;
  case zdc::EClientSessionEvent::ConnectionUnavailable:
    if (_mode == Fetch && !_readyReported && _session) {
      auto const& impl = _session->implementation();
      // Three firm commits and no provisional ones give 3, so the stored text is served; 0 + 0
      // means there is nothing to show and the fetch fails.
      if (impl->firmQueue()->size() + impl->provisionalQueue()->size() > 0) {
        // Offline: what is stored is served, marked as possibly behind the server.
        _failureReported = true;
        _session->setConnected(false);
        _report(EDocumentManipulationStatus::Stale, _session.get());
        _finishedReported = true;
        _report(EDocumentManipulationStatus::Finished, nullptr);
        _selfReference = nullptr;
        return;
      }
    }
    _reportFailed();
    break;
  default:
    break;
  }
}

} // namespace zdw
