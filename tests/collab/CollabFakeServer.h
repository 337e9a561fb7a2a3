// A stand-in for the collaboration server in the tests: a TLS server on 127.0.0.1 (certificate
// made at test time) speaking the protocol's frames. It holds documents and their firm
// histories, accepts the clients' provisional commits (moving each over the commits its
// client had not yet seen), confirms them to every client of the document, answers history
// and head requests, and can misbehave on request: drop a connection after N frames, stall,
// refuse or ignore the handshake, send ReconnectTo and send stale frames.
//
// One thread accepts; one thread per connection reads, handles and writes (other threads only
// queue frames for it). Every loop polls with a short time-out, checks the stop flag and ends
// by itself after kLifetimeSeconds. The destructor stops and joins everything.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "collab/Commit.h"
#include "collab/Message.h"
#include "tests/common/system/LoopbackHTTPServer.h"

using SSL_CTX = struct ssl_ctx_st;

namespace zdc::test {

class CollabFakeServer {
public:
  static constexpr int kLifetimeSeconds = 120;

  // Every loop ends by itself after the lifetime.
  explicit CollabFakeServer(hxc::test::TLSIdentity const& identity, int lifetimeSeconds = kLifetimeSeconds);
  ~CollabFakeServer();
  CollabFakeServer(CollabFakeServer const&) = delete;
  CollabFakeServer& operator=(CollabFakeServer const&) = delete;

  [[nodiscard]] int port() const { return _port; }
  void stop();

  // Documents. A document made by setDocumentText starts with one firm commit that inserts
  // the text (client id 0); an unknown document is empty at revision 1.
  void setDocumentText(int64_t id, hxc::String const& text);
  // An empty document at revision 1.
  void createDocument(int64_t id);
  [[nodiscard]] hxc::String documentText(int64_t id);
  [[nodiscard]] CommitNumber documentHead(int64_t id);
  [[nodiscard]] std::vector<Commit> documentHistory(int64_t id);

  // Misbehaviour.
  // Connection n (counted from 0) is closed right after its frame number policy(n) (from 1)
  // has been handled, before anything it caused is written; 0 or less: never.
  void setDropPolicy(std::function<int64_t(uint64_t connection)> policy);
  std::atomic<bool> refuseHandshakes{false};
  std::atomic<bool> ignoreHandshakes{false};
  // Refuse handshakes for documents the server does not hold (as for a file made offline).
  std::atomic<bool> knownDocumentsOnly{false};
  // While stalled, connections neither read nor write.
  void setStalled(bool stalled);
  void sendReconnectTo(hxc::String const& host);
  // Sends every connection of the document its whole history again, newest first, and then
  // the oldest half once more: frames a client has seen already.
  void sendStaleFrames(int64_t id);
  void sendToDocument(int64_t id, Message const& message);
  void sendToClient(int64_t id, uint32_t clientId, Message const& message);

  // What happened.
  [[nodiscard]] uint64_t connectionsAccepted();
  [[nodiscard]] uint64_t tlsHandshakes();
  [[nodiscard]] uint64_t framesReceived();
  [[nodiscard]] uint64_t liveConnections();
  // The type of the first frame of every connection that sent one.
  [[nodiscard]] std::vector<EMessageType> firstFrameTypes();
  // The document of every handshake, accepted or not, in arrival order.
  [[nodiscard]] std::vector<int64_t> handshakeDocuments();
  // Commits confirmed per client id (each accepted once).
  [[nodiscard]] uint64_t acceptedCommits(uint32_t clientId);
  // Waits until the predicate holds (checked after every change and at least every 50 ms) or
  // the seconds have passed; answers the predicate.
  bool waitUntil(std::function<bool()> const& predicate, double seconds);

private:
  struct Op {
    int64_t position = 0;
    int64_t removed = 0;
    int64_t inserted = 0;
  };
  struct ClientState {
    CommitNumber lastProvisional;
    std::vector<Op> outstanding;
    std::set<std::tuple<uint64_t, uint32_t, uint32_t>> accepted;
  };
  struct Document {
    hxc::String text;
    std::vector<Commit> history;
    CommitNumber head;
    std::map<uint32_t, ClientState> clients;
  };
  struct Connection;

  void _acceptLoop();
  void _serve(std::shared_ptr<Connection> connection);
  void _handle(Connection& connection, Message const& message);
  void _acceptCommit(int64_t documentId, uint32_t clientId, Commit const& commit);
  void _queueTo(int64_t documentId, Message const& message);
  Document& _document(int64_t id);
  static Op _transform(Op a, Op const& b);
  void _changed();

  int _lifetimeSeconds;
  SSL_CTX* _context = nullptr;
  int _listenFd = -1;
  int _port = 0;
  std::atomic<bool> _stopping{false};
  std::atomic<bool> _stalled{false};
  std::thread _acceptThread;

  std::mutex _lock;
  std::condition_variable _changedCondition;
  std::map<int64_t, Document> _documents;
  std::vector<std::shared_ptr<Connection>> _connections;
  std::vector<std::thread> _threads;
  std::function<int64_t(uint64_t)> _dropPolicy;
  uint64_t _accepted = 0;
  uint64_t _handshakes = 0;
  uint64_t _frames = 0;
  std::vector<EMessageType> _firstTypes;
  std::vector<int64_t> _handshakeDocuments;
  std::map<uint32_t, uint64_t> _acceptedPerClient;
};

} // namespace zdc::test
