// zdc::ClientSessionImpl: the client side of one live-collaboration session: one document, one
// collaboration server. It keeps the document's history in three chained commit queues (firm
// history, local commits not yet confirmed, edits not yet numbered), keeps a TLS connection to
// the server open while it is wanted, and reports to a delegate.
//
// Threads: all session work runs on one serial queue given at init; every operation must be
// called there (init excepted). Each connection has a detached writer thread (channel to
// connector) and a detached listener thread (connector to the session queue); connecting and
// the TLS handshake run on a detached thread of their own, so the session queue never waits on
// the network. The channel's mutex is the only lock the session takes.
//
// Connection states: idle (not wanted) -> connecting (an attempt runs off the queue) ->
// handshaking (ClientHandshake queued; a deadline runs) -> established (ServerHandshake 1).
// A failed attempt, a passed handshake deadline or a dropped connection schedules one retry
// timer (exponential back-off with jitter, capped); a refused handshake makes the session idle.
// Messages of an abandoned connection are dropped by their attempt identifier.
//
// A server that stops answering (hung, or the network gone without a word) is noticed without
// waiting for the kernel: while established, a connection that has heard nothing for
// idleProbeDelay is asked for the document head (GetDocumentHead, which every server answers),
// and one that still hears nothing within answerDeadline is dropped as broken, so that the
// session says it is disconnected and reconnects as after an outage.
//
// What waits in the commit buffer is stored in the local storage whenever a connection is
// dropped and when the session is released (its window closed, the application ending), so that
// no edit is lost with the session; the owner's manualSync stores it at any other time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "collab/ClientSession.h"
#include "collab/CommitQueue.h"
#include "collab/Connector.h"
#include "collab/Message.h"
#include "common/system/Channel.h"

namespace hxc {
class Deferred;
}

namespace zdc {

class ClientSessionImpl : public std::enable_shared_from_this<ClientSessionImpl> {
public:
  // Delays in seconds. Tests shorten them; the defaults serve the application. The retry delay
  // doubles from the initial one after each failed attempt and stays at the maximum while the
  // service is out of reach, so that a session is back within a few seconds of the service's
  // return however long it was gone (a change of the network's reachability brings an attempt at
  // once besides).
  struct Timing {
    double initialRetryDelay = 1.0;
    double maximumRetryDelay = 5.0;
    double handshakeDeadline = 15.0;
    double idleProbeDelay = 5.0;
    double answerDeadline = 8.0;
  };
  static void setTimingForTesting(Timing const& timing);
  [[nodiscard]] static Timing timing();

  struct ConnectionState {
    std::shared_ptr<Connector> connector;
    std::shared_ptr<hxc::Channel<Message>> channel;
    uint64_t attemptId = 0;
  };

  ClientSessionImpl() = default;
  ClientSessionImpl(ClientSessionImpl const&) = delete;
  ClientSessionImpl& operator=(ClientSessionImpl const&) = delete;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(
      std::shared_ptr<ClientSessionCredentials> const& credentials,
      std::shared_ptr<DocumentStorageContainer> const& storageContainer,
      std::shared_ptr<ClientSessionDelegate> const& delegate, std::shared_ptr<hxc::Queue> const& queue,
      std::shared_ptr<ConnectorProvider> const& connectorProvider,
      std::shared_ptr<hxc::ConnectivityProvider> const& connectivityProvider);

  // Connection side (ClientSessionConnection.cpp).
  void setConnectionWanted(bool wanted);
  void updateConnectionStatus();
  void sendMessageDownConnector(Message const& message);
  void receiveMessageFromServer(Message const& message);
  void connectionEstablished();
  void connectionBroken(uint64_t attemptId);
  void breakConnectionWithServer();
  void reconnect();
  void callAfterPendingWrites(std::function<void()> const& function);
  // The handle is gone: stop wanting a connection (on the session queue).
  void releaseOnQueue();

  // Commit side (ClientSessionCommits.cpp).
  [[nodiscard]] EClientSessionCommitResult commit(Commit const& commit);
  void flushCommitBuffer();
  void syncQueue();
  [[nodiscard]] bool checkHashConsistency(std::vector<Commit>& commits, bool againstBuffer);
  void receiveCommitsFromServer(std::vector<Commit> commits);
  void receiveDocumentHeadFromServer(CommitNumber const& head);
  void receiveUIMessageFromServer(EUIMessageType type, hxc::String const& text);
  void applyCommitsToEditor(std::vector<Commit> commits);
  [[nodiscard]] bool makeCommitHistoryProvisional();
  void tryDoConflict();
  [[nodiscard]] EClientSessionCommitResult resolveConflictWith(std::vector<Commit> commits);
  void forceSessionToOverwriteEditor();

  [[nodiscard]] hxc::String currentFirmString();
  [[nodiscard]] hxc::String currentProvisionalString();
  [[nodiscard]] bool conflicted() const { return _conflictState == 2; }
  [[nodiscard]] bool otherUsersConnected() const { return _connectedUserIds.size() > 1; }
  [[nodiscard]] bool connected() const { return _connectionState && _handshakeComplete; }
  [[nodiscard]] bool firstHeadReceived() const { return !_firstServerHead.empty(); }
  [[nodiscard]] hxc::String const& serverHost() const { return _serverHost; }
  [[nodiscard]] std::shared_ptr<DocumentStorageContainer> const& storageContainer() const {
    return _storageContainer;
  }
  [[nodiscard]] std::shared_ptr<CommitQueue> const& firmQueue() const { return _firmQueue; }
  [[nodiscard]] std::shared_ptr<CommitQueue> const& provisionalQueue() const { return _provisionalQueue; }
  [[nodiscard]] std::shared_ptr<CommitQueue> const& commitBuffer() const { return _commitBuffer; }
  // The host to connect to from now on (a stand-in for the server table in tests).
  void setServerHost(hxc::String const& host) { _serverHost = host; }

private:
  void _startAttempt();
  void _attemptFinished(uint64_t attemptId, std::shared_ptr<Connector> const& connector);
  void _scheduleRetry();
  void _handshakeDeadlinePassed(uint64_t attemptId);
  void _scheduleLivenessCheck(uint64_t attemptId, double delay);
  void _checkLiveness(uint64_t attemptId);
  void _dropConnection();
  void _spawnWriterThread();
  void _spawnListenerThread();
  void _requestHistory(uint64_t first, uint64_t last);
  [[nodiscard]] bool _firmCommitFits(Commit const& commit);

  void _raise(EClientSessionEvent event);
  void _holdEvents() { ++_eventHold; }
  void _deliverEvents();
  [[nodiscard]] std::shared_ptr<ClientSessionDelegate> _delegate() const { return _delegateWeak.lock(); }

  int32_t _serverPort = 0;
  bool _connectionWanted = false;
  std::shared_ptr<ConnectionState> _connectionState;
  std::shared_ptr<CommitQueue> _provisionalQueue;
  std::shared_ptr<CommitQueue> _firmQueue;
  std::shared_ptr<CommitQueue> _commitBuffer;
  bool _caughtUpReported = false;
  bool _handshakeComplete = false;
  int32_t _conflictState = 0;
  CommitNumber _conflictCommitNumber;
  CommitNumber _firstServerHead;
  hxc::String _serverHost;
  std::weak_ptr<ClientSessionDelegate> _delegateWeak;
  std::shared_ptr<DocumentStorageContainer> _storageContainer;
  std::vector<uint32_t> _connectedUserIds;
  uint32_t _clientId = 0;
  std::shared_ptr<ConnectorProvider> _connectorProvider;
  std::shared_ptr<hxc::ConnectivityProvider> _connectivityProvider;
  std::shared_ptr<hxc::Deferred> _connectivityObserverToken;
  std::shared_ptr<hxc::Queue> _sessionQueue;
  uint64_t _attemptCounter = 0;

  // An attempt runs off the queue (its identifier), or 0.
  uint64_t _attemptInFlight = 0;
  bool _retryTimerPending = false;
  double _retryDelay = 0;
  std::mt19937 _jitter;
  // When the current connection last heard from the server, and when it was last asked for the
  // document head without an answer since (empty: no question open).
  std::chrono::steady_clock::time_point _lastHeard;
  std::optional<std::chrono::steady_clock::time_point> _probeSent;
  // One history request at a time: whether one is out, and the newest revision wanted.
  bool _historyRequestPending = false;
  uint64_t _historyWantedUpTo = 0;

  int _eventHold = 0;
  std::vector<EClientSessionEvent> _pendingEvents;
};

} // namespace zdc
