// The connection side of zdc::ClientSessionImpl: connecting off the session queue, the
// handshake and its deadline, the check that an established server still answers, the writer
// and listener threads, retries with back-off and jitter, and the gate that decides which
// server messages are handled in which state.
#include <algorithm>
#include <mutex>
#include <thread>

#include "collab/ClientSessionImpl.h"
#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/ProcessEnvironment.h"
#include "common/system/Queue.h"
#include "common/system/ServerTable.h"

namespace zdc {

namespace {

// The lock and the value are function-local statics, so each is constructed on first use,
// whichever thread comes first.
std::mutex& clientSessionTimingLock() {
  static std::mutex lock;
  return lock;
}

ClientSessionImpl::Timing& clientSessionTimingValue() {
  static ClientSessionImpl::Timing timing;
  return timing;
}

} // namespace

void ClientSessionImpl::setTimingForTesting(Timing const& timing) {
  std::lock_guard lock(clientSessionTimingLock());
  clientSessionTimingValue() = timing;
}

// Returns a copy, so a caller can take several delays from one consistent set without holding the
// lock.
ClientSessionImpl::Timing ClientSessionImpl::timing() {
  std::lock_guard lock(clientSessionTimingLock());
  return clientSessionTimingValue();
}

// The session must already be owned by a shared_ptr, since weak_from_this is used below. Returns
// null on success. A null delegate is accepted, because it is locked and tested at each use, and
// so is a null connector provider, with which every attempt counts as failed.
std::shared_ptr<hxc::BaseError<>> ClientSessionImpl::init(
    std::shared_ptr<ClientSessionCredentials> const& credentials,
    std::shared_ptr<DocumentStorageContainer> const& storageContainer,
    std::shared_ptr<ClientSessionDelegate> const& delegate, std::shared_ptr<hxc::Queue> const& queue,
    std::shared_ptr<ConnectorProvider> const& connectorProvider,
    std::shared_ptr<hxc::ConnectivityProvider> const& connectivityProvider) {
  if (!credentials || !storageContainer || !queue) {
    return hxc::makeError("Client session must be inited with credentials, a storage container and a queue.");
  }
  _serverPort = credentials->port;
  _clientId = credentials->clientIdentifier;
  _delegateWeak = delegate;
  _storageContainer = storageContainer;
  _connectionWanted = false;
  _conflictState = 0;
  _caughtUpReported = false;
  _serverHost = hxc::VanethServerURL();
  _sessionQueue = queue;
  _attemptCounter = 0;
  _connectorProvider = connectorProvider;
  // The order matters, as each queue is built on the one before it: firm history, then local
  // commits, then the buffer. The buffer gets no storage, which is why flushCommitBuffer has to
  // run before a session goes away.
  _firmQueue = std::make_shared<CommitQueue>(nullptr, storageContainer->documentStorage());
  _provisionalQueue = std::make_shared<CommitQueue>(_firmQueue, storageContainer->localStorage());
  _commitBuffer = std::make_shared<CommitQueue>(_provisionalQueue, nullptr);
  _retryDelay = timing().initialRetryDelay;
  _jitter.seed(std::random_device()());
  _connectivityProvider = connectivityProvider;
  if (!_connectivityProvider) {
    return hxc::makeError("Client session must be inited with a non-nil connectivity provider.");
  }
  // The observer holds the session weakly, so the connectivity provider does not keep it alive.
  // The work is dispatched because connection state may only be touched on the session queue.
  std::weak_ptr<ClientSessionImpl> weakSelf = weak_from_this();
  if (auto observable = _connectivityProvider->connectivityObservable()) {
    _connectivityObserverToken = observable->addObserverBlock([weakSelf] {
      if (auto self = weakSelf.lock()) {
        self->_sessionQueue->dispatch([self] { self->updateConnectionStatus(); });
      }
    });
  }
  return nullptr;
}

// ---- Events ----

void ClientSessionImpl::_raise(EClientSessionEvent event) {
  // While a hold is open, events wait in order; the delegate hears of them only when the outermost
  // holder is done and the state is consistent.
  if (_eventHold > 0) {
    _pendingEvents.push_back(event);
    return;
  }
  if (auto delegate = _delegate()) {
    delegate->handleEvent(event);
  }
}

// Closes one _holdEvents. Holds nest: receiveMessageFromServer raises the count to 1 and
// receiveCommitsFromServer to 2, so the inner call only lowers it to 1 and the outer one delivers.
void ClientSessionImpl::_deliverEvents() {
  if (_eventHold > 0 && --_eventHold > 0) {
    return;
  }
  std::vector<EClientSessionEvent> events;
  // Swapped out first, because a delegate may cause new events while these are being delivered,
  // and that must not alter the list being walked.
  events.swap(_pendingEvents);
  for (auto event : events) {
    _raise(event);
  }
}

// ---- Connecting ----

void ClientSessionImpl::setConnectionWanted(bool wanted) {
  _connectionWanted = wanted;
  updateConnectionStatus();
}

// Brings the actual connection in line with _connectionWanted. It can be called at any time on the
// session queue: it does nothing when both agree or while an attempt is running, so there is one
// attempt at a time.
void ClientSessionImpl::updateConnectionStatus() {
  if (_connectionState) {
    if (!_connectionWanted) {
      // This calls back into updateConnectionStatus, which by then finds no connection and none
      // wanted, and returns.
      breakConnectionWithServer();
    }
    return;
  }
  if (!_connectionWanted || _attemptInFlight != 0) {
    return;
  }
  if (_connectivityProvider->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
    // The connectivity observer brings the next attempt.
    _raise(EClientSessionEvent::ConnectionUnavailable);
    return;
  }
  _startAttempt();
}

void ClientSessionImpl::_startAttempt() {
  _attemptCounter += 1;
  // The identifier ties the outcome, the timers and the messages of this attempt to it, so that
  // later ones can tell they are stale.
  uint64_t const attemptId = _attemptCounter;
  _attemptInFlight = attemptId;
  auto self = shared_from_this();
  auto provider = _connectorProvider;
  // Host and port are copied because the thread must not read members that the session queue may
  // change meanwhile.
  hxc::String const host = _serverHost;
  int const port = _serverPort;
  // The TCP connect (bounded by the provider's time-out) and the TLS handshake (bounded by the
  // connector's) block: they run here, never on the session queue.
  std::thread([self, provider, host, port, attemptId] {
    // Writing to a socket the peer has closed raises SIGPIPE, whose default action ends the
    // process.
    hxc::ignoreSigPipeThisThread();
    std::shared_ptr<Connector> connector = provider ? provider->getConnector(host, port) : nullptr;
    // A failed TLS handshake is reported as a null connector, just like a failed connect, so
    // _attemptFinished has one failure case.
    if (connector && !connector->clientHandShake()) {
      connector->closeSocket();
      connector = nullptr;
    }
    self->_sessionQueue->dispatch([self, attemptId, connector] { self->_attemptFinished(attemptId, connector); });
  }).detach();
}

void ClientSessionImpl::_attemptFinished(uint64_t attemptId, std::shared_ptr<Connector> const& connector) {
  // Cleared before anything else, since updateConnectionStatus starts no new attempt while it is
  // set.
  if (_attemptInFlight == attemptId) {
    _attemptInFlight = 0;
  }
  if (attemptId != _attemptCounter || !_connectionWanted || _connectionState) {
    // Given up meanwhile: not wanted any more, or superseded.
    if (connector) {
      connector->closeSocket();
    }
    // If a connection is wanted again by now, this starts a fresh attempt.
    updateConnectionStatus();
    return;
  }
  if (!connector) {
    _scheduleRetry();
    _raise(EClientSessionEvent::ConnectionUnavailable);
    return;
  }
  auto state = std::make_shared<ConnectionState>();
  state->connector = connector;
  state->channel = std::make_shared<hxc::Channel<Message>>();
  state->attemptId = attemptId;
  // Must be set before the handshake is sent, because sendMessageDownConnector discards messages
  // when there is no connection.
  _connectionState = state;
  _handshakeComplete = false;
  _historyRequestPending = false;
  _spawnWriterThread();
  _spawnListenerThread();

  Message handshake;
  handshake._type = EMessageType::ClientHandshake;
  handshake._protocolVersion = 2;
  if (auto const& metadata = _storageContainer->metadata()) {
    handshake._text = metadata->deprecatedDocumentPathId();
    handshake._text2 = metadata->accessKey();
  }
  handshake._clientIdentifier = _clientId;
  sendMessageDownConnector(handshake);

  auto self = shared_from_this();
  // The timer is not cancelled when the handshake succeeds; the attempt identifier and
  // _handshakeComplete make a late one harmless.
  _sessionQueue->dispatchAfter(timing().handshakeDeadline,
                               [self, attemptId] { self->_handshakeDeadlinePassed(attemptId); });
}

void ClientSessionImpl::_handshakeDeadlinePassed(uint64_t attemptId) {
  if (!_connectionState || _connectionState->attemptId != attemptId || _handshakeComplete) {
    return;
  }
  hxc::cerr << "ClientSessionImpl: the server did not answer the handshake in time" << std::endl;
  // Dropped with a scheduled retry rather than through breakConnectionWithServer, which would
  // reconnect at once and bypass the back-off.
  _dropConnection();
  _scheduleRetry();
}

void ClientSessionImpl::_scheduleLivenessCheck(uint64_t attemptId, double delay) {
  auto self = shared_from_this();
  // The lower bound keeps a remainder near zero from turning into a rapid series of checks.
  _sessionQueue->dispatchAfter(std::max(delay, 0.05), [self, attemptId] { self->_checkLiveness(attemptId); });
}

// Runs while the connection of attemptId is established: asks a silent server for the document
// head, and drops the connection when the question goes unanswered (the listener then reports
// the end as for any broken connection).
void ClientSessionImpl::_checkLiveness(uint64_t attemptId) {
  // A check that belongs to an earlier connection ends here and schedules nothing, which ends its
  // chain.
  if (!_connectionState || _connectionState->attemptId != attemptId || !_handshakeComplete) {
    return;
  }
  Timing const limits = timing();
  auto const now = std::chrono::steady_clock::now();
  auto const seconds = [](std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double>(span).count();
  };
  // A question is open. With an answerDeadline of 8 seconds, a check that comes after 6 waits the
  // remaining 2, and one after 8 or more drops the connection. Any message from the server closes
  // the question, not only a document head.
  if (_probeSent) {
    double const waited = seconds(now - *_probeSent);
    if (waited < limits.answerDeadline) {
      _scheduleLivenessCheck(attemptId, limits.answerDeadline - waited);
      return;
    }
    hxc::cerr << "ClientSessionImpl: the server stopped answering; the connection is taken as broken" << std::endl;
    _dropConnection();
    _scheduleRetry();
    return;
  }
  // The timer is not moved when messages arrive; the check works out the rest instead. With an
  // idleProbeDelay of 5 seconds and a message 2 seconds ago, it looks again in 3.
  double const silence = seconds(now - _lastHeard);
  if (silence < limits.idleProbeDelay) {
    _scheduleLivenessCheck(attemptId, limits.idleProbeDelay - silence);
    return;
  }
  // Set before sending, since a failed send drops the connection and clears it again.
  _probeSent = now;
  Message question;
  question._type = EMessageType::GetDocumentHead;
  sendMessageDownConnector(question);
  // The send may have dropped the connection, in which case there is nothing left to watch.
  if (_connectionState && _connectionState->attemptId == attemptId) {
    _scheduleLivenessCheck(attemptId, limits.answerDeadline);
  }
}

void ClientSessionImpl::_scheduleRetry() {
  // One timer is enough: when it fires, updateConnectionStatus decides from the state at that
  // moment whether to connect.
  if (_retryTimerPending || !_connectionWanted) {
    return;
  }
  _retryTimerPending = true;
  Timing const limits = timing();
  // Half the delay fixed, half random, so that clients dropped together do not return together.
  std::uniform_real_distribution<double> spread(0.5, 1.0);
  // With the default timing the base delay goes 1, 2, 4, 5, 5, so the actual waits fall in 0.5 to
  // 1, 1 to 2, 2 to 4, and then 2.5 to 5 seconds.
  double const delay = _retryDelay * spread(_jitter);
  _retryDelay = std::min(_retryDelay * 2, limits.maximumRetryDelay);
  auto self = shared_from_this();
  _sessionQueue->dispatchAfter(delay, [self] {
    self->_retryTimerPending = false;
    self->updateConnectionStatus();
  });
}

void ClientSessionImpl::_spawnWriterThread() {
  // The thread holds the connection state but not the session. It ends when the channel gives no
  // more messages or a send fails, and reports neither; the listener announces the end of the
  // connection.
  std::thread([state = _connectionState] {
    hxc::ignoreSigPipeThisThread();
    Message message;
    while (state->channel->receive(message)) {
      if (!state->connector->sendMessage(message)) {
        break;
      }
    }
  }).detach();
}

void ClientSessionImpl::_spawnListenerThread() {
  auto self = shared_from_this();
  std::thread([self, state = _connectionState] {
    // The outer lambda may capture by reference because it is used while listen runs on this
    // stack; the inner one copies, because it runs later on the session queue.
    state->connector->listen([&self, &state](Message const& message) {
      self->_sessionQueue->dispatch([self, state, message] {
        // Messages queued before the connection was dropped are discarded here, as _dropConnection
        // advances the counter.
        if (self->_attemptCounter == state->attemptId) {
          self->receiveMessageFromServer(message);
        }
      });
    });
    uint64_t const attemptId = state->attemptId;
    // Dispatched after the messages, so on the serial queue those already received are handled
    // before the end is.
    self->_sessionQueue->dispatch([self, attemptId] { self->connectionBroken(attemptId); });
  }).detach();
}

// ---- Messages ----

void ClientSessionImpl::sendMessageDownConnector(Message const& message) {
  // A message without a connection is dropped. Local commits are not lost by this: they stay in
  // the provisional queue, and connectionEstablished calls syncQueue.
  if (!_connectionState) {
    return;
  }
  if (!_connectionState->channel->send(message)) {
    breakConnectionWithServer();
  }
}

void ClientSessionImpl::receiveMessageFromServer(Message const& message) {
  _lastHeard = std::chrono::steady_clock::now();
  _probeSent.reset();
  _holdEvents();
  // Buffered edits must be in the provisional queue before server commits are merged. Otherwise
  // that queue could look empty, and receiveCommitsFromServer would apply firm commits straight to
  // an editor that already holds those edits.
  flushCommitBuffer();
  if (_connectionState) {
    switch (message._type) {
    case EMessageType::UIMessage:
      receiveUIMessageFromServer(message._status, message._text);
      break;
    case EMessageType::StatusChange:
      _connectedUserIds = message._userIdentifiers;
      break;
    case EMessageType::ReconnectTo:
      if (message._text.length() > 0) {
        _serverHost = message._text;
      }
      // The next attempt starts at once and already uses the new host; an empty text keeps the old
      // one.
      breakConnectionWithServer();
      break;
    default:
      if (!_handshakeComplete) {
        if (message._type == EMessageType::ServerHandshake && message._status == 0) {
          // Withdrawing the wish also stops retries, so a refused session stays idle until a
          // connection is wanted again.
          _connectionWanted = false;
          updateConnectionStatus();
          _raise(EClientSessionEvent::HandshakeRefused);
        } else if (message._type == EMessageType::ServerHandshake && message._status == 1) {
          _handshakeComplete = true;
          connectionEstablished();
        } else if (message._type != EMessageType::ServerHandshake) {
          hxc::cerr << "Received unhandlable message during handshake period " << message.description()
                    << std::endl;
        }
      } else if (_conflictState != 2) {
        switch (message._type) {
        case EMessageType::Commits:
          receiveCommitsFromServer(message._commits);
          break;
        case EMessageType::DocumentHead:
          receiveDocumentHeadFromServer(message._lastCommitNumber);
          break;
        case EMessageType::Conflict:
          if (!message._lastCommitNumber.empty()) {
            _conflictCommitNumber = message._lastCommitNumber;
            tryDoConflict();
          }
          break;
        case EMessageType::Panic:
          // The history is made provisional first; only if that worked does the server's number
          // become the conflict commit.
          if (!message._lastCommitNumber.empty() && makeCommitHistoryProvisional()) {
            _conflictCommitNumber = message._lastCommitNumber;
            tryDoConflict();
          }
          break;
        default:
          hxc::cerr << "Unhandled message from server: " << message.description() << std::endl;
          break;
        }
      }
      break;
    }
  }
  _deliverEvents();
}

void ClientSessionImpl::connectionEstablished() {
  Timing const limits = timing();
  // The back-off is reset only after a completed handshake, so a server that accepts connections
  // but never answers still faces growing delays.
  _retryDelay = limits.initialRetryDelay;
  _lastHeard = std::chrono::steady_clock::now();
  _probeSent.reset();
  if (_connectionState) {
    _scheduleLivenessCheck(_connectionState->attemptId, limits.idleProbeDelay);
  }
  syncQueue();
  _raise(EClientSessionEvent::Connected);
}

// Runs whenever a listener ends, also after the session itself dropped the connection. In that
// case the identifier no longer matches and no retry is scheduled, but the events are still
// raised.
void ClientSessionImpl::connectionBroken(uint64_t attemptId) {
  _holdEvents();
  if (_connectionState && _connectionState->attemptId == attemptId) {
    // The server or the network ended the connection: it is of no further use.
    _dropConnection();
    _scheduleRetry();
  }
  _raise(EClientSessionEvent::CaughtUp);
  _raise(EClientSessionEvent::Disconnected);
  _deliverEvents();
}

void ClientSessionImpl::_dropConnection() {
  // What is still buffered goes to the local storage: no connection will take it now.
  flushCommitBuffer();
  _probeSent.reset();
  _connectedUserIds.clear();
  _handshakeComplete = false;
  _historyRequestPending = false;
  if (_connectionState) {
    // Closing the socket and the channel is what lets the two detached threads finish; both still
    // hold the state, so it outlives the reset below.
    _connectionState->connector->closeSocket();
    _connectionState->channel->close();
    _connectionState = nullptr;
    // Makes the old identifier stale: after connection 4 is dropped the counter is 5, so queued
    // messages of 4 are ignored, and the next attempt is 6.
    _attemptCounter += 1;
  }
}

// Reconnects without delay if a connection is still wanted, unlike the paths that go through
// _scheduleRetry.
void ClientSessionImpl::breakConnectionWithServer() {
  _dropConnection();
  updateConnectionStatus();
}

void ClientSessionImpl::reconnect() {
  auto self = shared_from_this();
  _sessionQueue->dispatch([self] { self->breakConnectionWithServer(); });
}

void ClientSessionImpl::releaseOnQueue() {
  auto self = shared_from_this();
  _sessionQueue->dispatch([self] {
    // Flushed explicitly, because without a connection setConnectionWanted(false) never reaches
    // _dropConnection. The captured pointer keeps the session alive until this has run.
    self->flushCommitBuffer();
    self->setConnectionWanted(false);
  });
}

// Without a connection the function runs at once, inside this call; otherwise it is dispatched to
// the session queue when the channel has emptied.
void ClientSessionImpl::callAfterPendingWrites(std::function<void()> const& function) {
  if (!_connectionState) {
    function();
    return;
  }
  auto queue = _sessionQueue;
  _connectionState->channel->callBlockWhenEmpty([queue, function] { queue->dispatch(function); });
}

} // namespace zdc
