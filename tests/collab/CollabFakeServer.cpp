/*
 * Runs a collaboration server inside the test process: TLS on a loopback port, one thread that
 * accepts and one thread per connection. Frames read by a connection's thread go to _handle, which
 * answers handshakes, places commits in the document's firm history and puts the replies into the
 * outboxes, to be written by the thread that owns each connection. Documents, counters and the
 * connection list are shared under _lock. The outbox has a lock of its own, taken after _lock when
 * both are needed, never the other way round. Tests steer the faults (stalls, drops, refused or
 * ignored handshakes, stale frames) and poll for results with waitUntil.
 */
#include "tests/collab/CollabFakeServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "collab/Frame.h"
#include "common/system/ProcessEnvironment.h"

namespace zdc::test {

// Held jointly by the connection list and the serving thread. Other threads may reach it only
// through the list under _lock; the SSL object and the socket are used by the serving thread
// alone.
struct CollabFakeServer::Connection {
  uint64_t index = 0;
  int fd = -1;
  // The two ends of a pipe that brings the serving thread out of poll() when another thread has
  // something for it.
  int wakeRead = -1;
  int wakeWrite = -1;
  SSL* ssl = nullptr;
  int64_t documentId = -1;
  uint32_t clientId = 0;
  bool handshaken = false;
  uint64_t frames = 0;
  // Number of frames after which the connection is cut; 0 means it is kept.
  int64_t dropAfter = 0;
  std::mutex outboxLock;
  std::vector<std::vector<uint8_t>> outbox;

  // Callable from any thread. The frame is stored before the wake byte is written, so the woken
  // thread finds it. The pipe does not block: if it is full, a wake is already pending and the
  // failed write does no harm.
  void queue(std::vector<uint8_t> frame) {
    {
      std::lock_guard lock(outboxLock);
      outbox.push_back(std::move(frame));
    }
    char const byte = 1;
    (void)!::write(wakeWrite, &byte, 1);
  }
};

// On a failure the constructor returns early without an accept thread; stop() and the destructor
// cope with that state. The thread is started last, once the context, the socket and the port are
// in place.
CollabFakeServer::CollabFakeServer(hxc::test::TLSIdentity const& identity, int lifetimeSeconds)
    : _lifetimeSeconds(lifetimeSeconds) {
  _context = SSL_CTX_new(TLS_server_method());
  if (!_context || SSL_CTX_use_certificate_file(_context, identity.certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(_context, identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return;
  }
  _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (_listenFd < 0 || ::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(_listenFd, 16) != 0) {
    return;
  }
  // The socket was bound to port 0, so the system chose a free port, which is read back here.
  socklen_t length = sizeof address;
  (void)::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
  _acceptThread = std::thread([this] { _acceptLoop(); });
}

CollabFakeServer::~CollabFakeServer() {
  // The threads must be finished first, since they still use the listening socket and the TLS
  // context.
  stop();
  if (_listenFd >= 0) {
    ::close(_listenFd);
  }
  SSL_CTX_free(_context);
}

// The accept thread is joined first, so no new serving thread can appear afterwards. The serving
// threads are moved out under the lock but joined without it, because each takes _lock on its way
// out and would otherwise wait for ever. A second call finds nothing left to join.
void CollabFakeServer::stop() {
  _stopping = true;
  if (_acceptThread.joinable()) {
    _acceptThread.join();
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(_lock);
    threads.swap(_threads);
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

void CollabFakeServer::_changed() {
  _changedCondition.notify_all();
}

// Asks at least once, even with no time left. The predicate runs unlocked because it usually calls
// accessors that take _lock themselves. It may also depend on a client's state, which notifies
// nobody here, so it is asked again after 50 ms at the latest.
bool CollabFakeServer::waitUntil(std::function<bool()> const& predicate, double seconds) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::unique_lock lock(_lock);
  for (;;) {
    lock.unlock();
    bool const holds = predicate();
    lock.lock();
    if (holds) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    _changedCondition.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void CollabFakeServer::_acceptLoop() {
  // The lifetime ends the loop even if stop() is never called.
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(_lifetimeSeconds);
  while (!_stopping && std::chrono::steady_clock::now() < end) {
    pollfd entry{_listenFd, POLLIN, 0};
    // The short timeout lets the loop notice _stopping without a connection having to arrive.
    if (::poll(&entry, 1, 50) <= 0) {
      continue;
    }
    int const fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(fd);
      continue;
    }
    connection->wakeRead = pipeFds[0];
    connection->wakeWrite = pipeFds[1];
    // Index, drop policy, list entry and thread are set up in one locked step. The policy
    // therefore runs with _lock held and must not call back into methods that take it.
    std::lock_guard lock(_lock);
    connection->index = _accepted++;
    if (_dropPolicy) {
      connection->dropAfter = _dropPolicy(connection->index);
    }
    _connections.push_back(connection);
    _threads.emplace_back([this, connection] { _serve(connection); });
    _changed();
  }
}

void CollabFakeServer::_serve(std::shared_ptr<Connection> connection) {
  // A write to a client that has gone (one that gave up during the handshake, or whose relay went
  // offline) must fail with EPIPE, not end the process that hosts the server with SIGPIPE.
  hxc::ignoreSigPipeThisThread();
  // The TLS handshake below runs on a blocking socket. Without this limit, a client that connects
  // and stays silent would hold the thread, and with it stop(), without end.
  timeval limit{5, 0};
  ::setsockopt(connection->fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(connection->fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int on = 1;
  ::setsockopt(connection->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  connection->ssl = SSL_new(_context);
  SSL_set_fd(connection->ssl, connection->fd);
  bool open = SSL_accept(connection->ssl) == 1;
  if (open) {
    std::lock_guard lock(_lock);
    ++_handshakes;
    _changed();
  }
  ::fcntl(connection->fd, F_SETFL, ::fcntl(connection->fd, F_GETFL) | O_NONBLOCK);
  // Lives outside the loop because a frame may arrive in pieces over several rounds.
  FrameDecoder decoder;
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(_lifetimeSeconds);
  bool dropped = false;
  while (open && !_stopping && std::chrono::steady_clock::now() < end) {
    pollfd entries[2] = {{connection->fd, POLLIN, 0}, {connection->wakeRead, POLLIN, 0}};
    (void)::poll(entries, 2, 50);
    // Emptied completely, so several wakes count as one; the outbox is sent as a whole anyway.
    char drain[64];
    while (::read(connection->wakeRead, drain, sizeof drain) > 0) {
    }
    // Skips both reading and writing while the socket stays open. The client's bytes wait in the
    // system's buffers and the answers in the outbox, and both are dealt with once the stall ends.
    if (_stalled) {
      continue;
    }
    uint8_t buffer[16384];
    // Reads until SSL wants more, because data already decrypted inside the SSL object does not
    // show up in poll().
    for (;;) {
      int const read = SSL_read(connection->ssl, buffer, sizeof buffer);
      if (read > 0) {
        decoder.appendBytes(buffer, static_cast<uint64_t>(read));
        continue;
      }
      int const error = SSL_get_error(connection->ssl, read);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        // Ends the loop after this round only, so frames that arrived before the close are still
        // handled below.
        open = false;
      }
      break;
    }
    Message message;
    std::shared_ptr<hxc::BaseError<>> error;
    FrameDecoder::EResult result;
    while ((result = decoder.nextMessage(message, error)) == FrameDecoder::EResult::MessageReady) {
      {
        std::lock_guard lock(_lock);
        ++_frames;
        if (connection->frames == 0) {
          _firstTypes.push_back(message._type);
        }
      }
      connection->frames += 1;
      _handle(*connection, message);
      // Checked after the frame was handled but before the outbox is sent. With dropAfter = 1 the
      // handshake is processed and its answer lost; a commit can likewise be accepted without its
      // sender hearing of it, which is the case that makes clients send it again.
      if (connection->dropAfter > 0 && static_cast<int64_t>(connection->frames) >= connection->dropAfter) {
        dropped = true;
        break;
      }
    }
    if (result == FrameDecoder::EResult::Malformed || dropped) {
      break;
    }
    std::vector<std::vector<uint8_t>> frames;
    {
      std::lock_guard lock(connection->outboxLock);
      // Taken over in one go, so the slow writing happens without the lock and queue() is not held
      // up.
      frames.swap(connection->outbox);
    }
    for (auto const& frame : frames) {
      size_t done = 0;
      int attempts = 0;
      // SSL_write may take part of a frame or ask for a retry, which has to repeat the same data;
      // done moves only on success. At 50 ms a try, 200 tries bound the wait for a client that
      // does not read to about 10 seconds a frame.
      while (open && done < frame.size() && attempts++ < 200) {
        int const written = SSL_write(connection->ssl, frame.data() + done, static_cast<int>(frame.size() - done));
        if (written > 0) {
          done += static_cast<size_t>(written);
          continue;
        }
        int const code = SSL_get_error(connection->ssl, written);
        if (code != SSL_ERROR_WANT_WRITE && code != SSL_ERROR_WANT_READ) {
          open = false;
          break;
        }
        pollfd out{connection->fd, POLLOUT, 0};
        (void)::poll(&out, 1, 50);
      }
    }
  }
  {
    std::lock_guard lock(_lock);
    // Must come before the descriptors are closed. Other threads write to the wake pipe of listed
    // connections under this lock, and a closed number could already belong to another file.
    _connections.erase(std::remove(_connections.begin(), _connections.end(), connection), _connections.end());
    _changed();
  }
  ERR_clear_error();
  SSL_free(connection->ssl);
  ::shutdown(connection->fd, SHUT_RDWR);
  ::close(connection->fd);
  ::close(connection->wakeRead);
  ::close(connection->wakeWrite);
}

namespace {

std::vector<uint8_t> collabFakeFrame(Message const& message) {
  std::vector<uint8_t> frame;
  (void)Frame::encode(message, frame);
  return frame;
}

} // namespace

// Runs on the connection's thread and holds _lock throughout, so commits from different clients
// are placed one after another.
void CollabFakeServer::_handle(Connection& connection, Message const& message) {
  std::lock_guard lock(_lock);
  if (!connection.handshaken) {
    // Anything sent before the handshake is dropped without an answer.
    if (message._type != EMessageType::ClientHandshake || ignoreHandshakes) {
      return;
    }
    std::string const path = message._text.getStdString();
    std::string const prefix = "zdc/v1/";
    Message answer;
    answer._type = EMessageType::ServerHandshake;
    answer._protocolVersion = 2;
    int64_t id = -1;
    if (path.rfind(prefix, 0) == 0) {
      try {
        // "zdc/v1/42" gives 42. A path with another prefix, or with no number after it, ends as -1
        // and is refused below.
        id = std::stoll(path.substr(prefix.size()));
      } catch (...) {
        id = -1;
      }
    }
    _handshakeDocuments.push_back(id);
    // A refused connection stays open but not handshaken, so its next frame is again judged as a
    // handshake.
    if (refuseHandshakes || id < 1 || (knownDocumentsOnly && !_documents.contains(id))) {
      answer._status = 0;
      connection.queue(collabFakeFrame(answer));
      return;
    }
    answer._status = 1;
    // Set before the list of users is gathered, so the newcomer appears in it and also receives
    // it.
    connection.handshaken = true;
    connection.documentId = id;
    connection.clientId = message._clientIdentifier;
    connection.queue(collabFakeFrame(answer));
    Message head;
    head._type = EMessageType::DocumentHead;
    head._lastCommitNumber = _document(id).head;
    connection.queue(collabFakeFrame(head));
    Message status;
    status._type = EMessageType::StatusChange;
    for (auto const& other : _connections) {
      if (other->handshaken && other->documentId == id) {
        status._userIdentifiers.push_back(other->clientId);
      }
    }
    _queueTo(id, status);
    return;
  }
  Document& document = _document(connection.documentId);
  switch (message._type) {
  case EMessageType::Commits:
    for (auto const& commit : message._commits) {
      _acceptCommit(connection.documentId, connection.clientId, commit);
    }
    break;
  case EMessageType::GetCommits: {
    Message answer;
    answer._type = EMessageType::Commits;
    for (auto const& commit : document.history) {
      uint64_t const revision = commit.firmRevision.revision;
      // Both ends are included: a request for 2 to 4 returns three commits if the history holds
      // them. If nothing matches, an empty answer is still sent.
      if (revision >= message._firstCommitNumberInteger && revision <= message._lastCommitNumberInteger) {
        answer._commits.push_back(commit);
      }
    }
    connection.queue(collabFakeFrame(answer));
    break;
  }
  case EMessageType::GetDocumentHead: {
    Message head;
    head._type = EMessageType::DocumentHead;
    head._lastCommitNumber = document.head;
    connection.queue(collabFakeFrame(head));
    break;
  }
  default:
    break;
  }
}

// Creates the document on first mention, with the initial number as its head. The caller must hold
// _lock.
CollabFakeServer::Document& CollabFakeServer::_document(int64_t id) {
  auto [position, inserted] = _documents.try_emplace(id);
  if (inserted) {
    position->second.head = initialCommitNumber();
  }
  return position->second;
}

// Where a change made without knowing b lands once b has been applied first.
CollabFakeServer::Op CollabFakeServer::_transform(Op a, Op const& b) {
  // The span b removes runs from b0 up to b1, and delta is the change in length it causes.
  int64_t const b0 = b.position;
  int64_t const b1 = b.position + b.removed;
  int64_t const delta = b.inserted - b.removed;
  int64_t const a0 = a.position;
  int64_t const a1 = a.position + a.removed;
  // A start before b stays, one inside the removed span moves behind b's new text, and one after
  // it shifts by delta. Two inserts at the same place fall into the last case: with both at 4 and
  // b adding 3, a lands at 7, behind b.
  int64_t start = a0 < b0 ? a0 : (a0 < b1 ? b0 + b.inserted : a0 + delta);
  // With b replacing 4 to 8 by 3 characters, a removal of 2 to 6 shrinks to 2 to 4, since b
  // already took the rest, while a removal of 2 to 10 becomes 2 to 9 and takes b's new text with
  // it.
  int64_t end = a1 <= b0 ? a1 : (a1 <= b1 ? b0 : a1 + delta);
  // A removal lying wholly inside b's would end before it starts: 5 to 6 gives start 7 and end 4.
  // It becomes an empty removal at 7.
  end = std::max(start, end);
  a.position = start;
  a.removed = end - start;
  return a;
}

// Gives a provisional commit its place in the firm history: finds the changes its author had not
// seen, moves the commit past them, applies it under the next revision and tells the clients of
// the document. A commit that cannot be placed is dropped silently. The caller holds _lock.
void CollabFakeServer::_acceptCommit(int64_t documentId, uint32_t clientId, Commit const& commit) {
  Document& document = _document(documentId);
  ClientState& state = document.clients[clientId];
  CommitNumber const& number = commit.provisionalRevision;
  if (number.empty() || !number.provisional) {
    return;
  }
  auto const key = std::make_tuple(number.revision, number.docHash, number.commitHash);
  // A commit sent again after a reconnect is recognised by its revision and hashes and is not
  // applied twice. No new confirmation goes out for it.
  if (state.accepted.contains(key)) {
    return;
  }
  CommitNumber const& parent = commit.provisionalParentRevision;
  std::vector<Op> outstanding;
  if (!parent.provisional) {
    if (parent.revision < 1 || parent.revision > document.head.revision) {
      return;
    }
    for (auto const& firm : document.history) {
      // Built on a firm commit, the author has missed everything after it: with the parent at
      // revision 3 and the head at 5, those are commits 4 and 5.
      if (firm.firmRevision.revision > parent.revision) {
        outstanding.push_back({firm.replacementIndex, static_cast<int64_t>(firm.replacedString.length()),
                               static_cast<int64_t>(firm.replacementString.length())});
      }
    }
  } else if (parent == state.lastProvisional) {
    // Built on the author's previous commit, so the list kept since then applies. It is already
    // expressed in positions of the text as that author sees it.
    outstanding = state.outstanding;
  } else {
    return; // built on a commit this server never took: it cannot be placed
  }
  Op op{commit.replacementIndex, static_cast<int64_t>(commit.replacedString.length()),
        static_cast<int64_t>(commit.replacementString.length())};
  for (auto& other : outstanding) {
    // Each pair is moved past the other from the same starting point, so op may be replaced only
    // after other has been computed. In the end op fits the server's text, and the list fits the
    // author's text with op included.
    Op const moved = _transform(op, other);
    other = _transform(other, op);
    op = moved;
  }
  int64_t const length = static_cast<int64_t>(document.text.length());
  // Clamped so the span stays inside the text even if the client sent positions beyond it.
  int64_t const start = std::clamp<int64_t>(op.position, 0, length);
  int64_t const end = std::clamp<int64_t>(op.position + op.removed, start, length);

  Commit firm;
  firm.replacementIndex = start;
  // Copies, never storage shared with the document's text, which changes on this thread while
  // tests read the history on theirs.
  firm.replacedString = hxc::String(
      document.text.substring(static_cast<unsigned long>(start), static_cast<unsigned long>(end - start)).getStdString());
  firm.replacementString = commit.replacementString;
  // The author's own numbers travel with the firm commit, linking what was sent to what was
  // accepted.
  firm.provisionalParentRevision = commit.provisionalParentRevision;
  firm.provisionalRevision = commit.provisionalRevision;
  // The text has to change before the hash is taken below, and the parent is read before the head
  // moves on.
  firm.applyToString(document.text);
  firm.firmParentRevision = document.head;
  firm.firmRevision = CommitNumber(document.head.revision + 1, documentHash(document.text), clientId, false);
  document.head = firm.firmRevision;
  document.history.push_back(firm);

  // These three belong together: they let the author's next commit build on this one and a repeat
  // of this one be ignored.
  state.accepted.insert(key);
  state.lastProvisional = commit.provisionalRevision;
  state.outstanding = outstanding;
  // Uses the clamped span, that is, what really happened to the text. The other authors have not
  // seen it yet, so it joins their lists.
  Op const applied{start, end - start, static_cast<int64_t>(commit.replacementString.length())};
  for (auto& [otherId, otherState] : document.clients) {
    if (otherId != clientId) {
      otherState.outstanding.push_back(applied);
    }
  }
  _acceptedPerClient[clientId] += 1;
  Message confirmation;
  confirmation._type = EMessageType::Commits;
  confirmation._commits.push_back(firm);
  // Goes to the author too: the same frame confirms the commit for one client and brings news to
  // the others.
  _queueTo(documentId, confirmation);
  _changed();
}

// Encodes once and queues copies. Connections without a finished handshake are passed over. The
// caller must hold _lock.
void CollabFakeServer::_queueTo(int64_t documentId, Message const& message) {
  auto const frame = collabFakeFrame(message);
  for (auto const& connection : _connections) {
    if (connection->handshaken && connection->documentId == documentId) {
      connection->queue(frame);
    }
  }
}

// Replaces the whole text by an ordinary firm commit of client 0, so revision, hash and history
// stay consistent and connected clients receive it like any other change.
void CollabFakeServer::setDocumentText(int64_t id, hxc::String const& text) {
  std::lock_guard lock(_lock);
  Document& document = _document(id);
  Commit firm;
  firm.replacementIndex = 0;
  firm.replacedString = hxc::String(document.text.getStdString());
  firm.replacementString = text;
  firm.applyToString(document.text);
  firm.firmParentRevision = document.head;
  firm.firmRevision = CommitNumber(document.head.revision + 1, documentHash(document.text), 0, false);
  document.head = firm.firmRevision;
  document.history.push_back(firm);
  Op const applied{0, static_cast<int64_t>(firm.replacedString.length()),
                   static_cast<int64_t>(text.length())};
  for (auto& [clientId, state] : document.clients) {
    // Without this, a client's next commit built on its own previous one would be placed as if the
    // text had not been replaced.
    state.outstanding.push_back(applied);
  }
  Message confirmation;
  confirmation._type = EMessageType::Commits;
  confirmation._commits.push_back(firm);
  _queueTo(id, confirmation);
}

// Makes the id known with an empty text, so its handshake is accepted even when knownDocumentsOnly
// is set.
void CollabFakeServer::createDocument(int64_t id) {
  std::lock_guard lock(_lock);
  (void)_document(id);
}

// Returns a copy that shares nothing with the live text. Asking for an unknown id creates that
// document, as the two accessors below do.
hxc::String CollabFakeServer::documentText(int64_t id) {
  std::lock_guard lock(_lock);
  return hxc::String(_document(id).text.getStdString());
}

CommitNumber CollabFakeServer::documentHead(int64_t id) {
  std::lock_guard lock(_lock);
  return _document(id).head;
}

std::vector<Commit> CollabFakeServer::documentHistory(int64_t id) {
  std::lock_guard lock(_lock);
  return _document(id).history;
}

// Asked once per connection, at the moment it is accepted, so connections already open keep the
// limit they were given.
void CollabFakeServer::setDropPolicy(std::function<int64_t(uint64_t)> policy) {
  std::lock_guard lock(_lock);
  _dropPolicy = std::move(policy);
}

void CollabFakeServer::setStalled(bool stalled) {
  // Set before the wake bytes are written, so a woken thread sees the new state at once.
  _stalled = stalled;
  std::lock_guard lock(_lock);
  for (auto const& connection : _connections) {
    char const byte = 1;
    (void)!::write(connection->wakeWrite, &byte, 1);
  }
}

// Goes to connections without a finished handshake as well.
void CollabFakeServer::sendReconnectTo(hxc::String const& host) {
  Message message;
  message._type = EMessageType::ReconnectTo;
  message._text = host;
  auto const frame = collabFakeFrame(message);
  std::lock_guard lock(_lock);
  for (auto const& connection : _connections) {
    connection->queue(frame);
  }
}

void CollabFakeServer::sendStaleFrames(int64_t id) {
  std::lock_guard lock(_lock);
  auto const& history = _document(id).history;
  Message message;
  message._type = EMessageType::Commits;
  // Newest first, then the older half again in order: with five commits the clients see 5, 4, 3,
  // 2, 1 and then 1, 2.
  message._commits.assign(history.rbegin(), history.rend());
  _queueTo(id, message);
  Message older;
  older._type = EMessageType::Commits;
  older._commits.assign(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() / 2));
  _queueTo(id, older);
}

void CollabFakeServer::sendToDocument(int64_t id, Message const& message) {
  std::lock_guard lock(_lock);
  _queueTo(id, message);
}

// If a client has several live connections to the document, such as an old one not yet noticed as
// gone, each of them gets the frame.
void CollabFakeServer::sendToClient(int64_t id, uint32_t clientId, Message const& message) {
  auto const frame = collabFakeFrame(message);
  std::lock_guard lock(_lock);
  for (auto const& connection : _connections) {
    if (connection->handshaken && connection->documentId == id && connection->clientId == clientId) {
      connection->queue(frame);
    }
  }
}

// Counts from the start and never goes down; liveConnections() gives those still being served.
uint64_t CollabFakeServer::connectionsAccepted() {
  std::lock_guard lock(_lock);
  return _accepted;
}

uint64_t CollabFakeServer::tlsHandshakes() {
  std::lock_guard lock(_lock);
  return _handshakes;
}

uint64_t CollabFakeServer::framesReceived() {
  std::lock_guard lock(_lock);
  return _frames;
}

uint64_t CollabFakeServer::liveConnections() {
  std::lock_guard lock(_lock);
  return _connections.size();
}

// In order of arrival, one entry per connection that sent at least one whole frame.
std::vector<EMessageType> CollabFakeServer::firstFrameTypes() {
  std::lock_guard lock(_lock);
  return _firstTypes;
}

// Refused handshakes are listed too, with -1 where no document id could be read; ignored ones are
// not.
std::vector<int64_t> CollabFakeServer::handshakeDocuments() {
  std::lock_guard lock(_lock);
  return _handshakeDocuments;
}

// Summed over the documents, without repeats. An unknown client gives 0.
uint64_t CollabFakeServer::acceptedCommits(uint32_t clientId) {
  std::lock_guard lock(_lock);
  return _acceptedPerClient[clientId];
}

} // namespace zdc::test
