// zdw::NotificationClient of NotificationClient.h: connecting, subscribing, reading lines and
// the listener thread.
#include "web/NotificationClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "common/core/Streams.h"
#include "common/system/ServerTable.h"

namespace zdw {

namespace {

// Runs one line-based TCP connection on a detached thread and turns the lines it receives into
// observer calls. init prepares the observables and an eventfd, then starts blockingListen, which
// loops over doConnect, pop and flushMessageQueue and reconnects after a growing delay. Other
// threads reach that loop through _listening, the eventfd and _socket, whose descriptor the loop
// publishes and closes under the socket mutex. The observables must exist before the thread
// starts, because the loop uses them unchecked.
constexpr char const* kNotifiedPrefix = "notified ";
constexpr char const* kProjectPrefix = "zdc.v1.project.";
constexpr char const* kUserPrefix = "zdc.v1.user.";

void notificationLogLine(hxc::String const& text) {
  hxc::cerr << text << '\n';
  hxc::cerr.flush();
}

// Compares bytes directly, so the result does not depend on the locale, and the bytes of
// multi-byte UTF-8 characters count as text.
bool isSpaceOrBreak(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

hxc::String channelCommand(char const* command, char const* prefix, int64_t id) {
  return hxc::String(command) + " " + prefix + hxc::String(static_cast<long long>(id));
}

} // namespace

// Leaves channel unchanged on failure. For example "  notified zdc.v1.user.7\r" is trimmed at both
// ends and yields "zdc.v1.user.7".
std::shared_ptr<hxc::BaseError<>> NotificationClient::Message::init(hxc::String const& line) {
  std::string text = line.getStdString();
  size_t begin = 0;
  while (begin < text.size() && isSpaceOrBreak(text[begin])) {
    ++begin;
  }
  size_t end = text.size();
  while (end > begin && isSpaceOrBreak(text[end - 1])) {
    --end;
  }
  text = text.substr(begin, end - begin);
  std::string const prefix = kNotifiedPrefix;
  // Trimming cuts a bare "notified " to 8 characters, while the prefix has 9. Demanding more than
  // 9 guarantees that an accepted message has a non-empty channel.
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) {
    return hxc::makeError("Message does not have a notified prefix.");
  }
  channel = hxc::String(text.substr(prefix.size()));
  return nullptr;
}

hxc::String NotificationClient::Message::identifier() const {
  return "NotificationClient::Message::{" +
         hxc::String(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this))) + "}(" + channel + ")";
}

// Takes no mutex: the listener thread shares ownership of the client while it runs, so destruction
// waits until that thread has let go.
NotificationClient::~NotificationClient() {
  int const socket = _socket.exchange(-1);
  if (socket >= 0) {
    ::close(socket);
  }
  if (_wakeDescriptor >= 0) {
    ::close(_wakeDescriptor);
  }
}

void NotificationClient::setReconnectDelays(std::chrono::milliseconds initial, std::chrono::milliseconds maximum) {
  _initialDelay = initial;
  // A maximum below the initial delay is raised to it (500 ms and 100 ms give 500 ms), so doubling
  // never shortens a wait.
  _maximumDelay = std::max(initial, maximum);
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::init(int64_t userId, std::vector<int64_t> const& projectIds) {
  _host = hxc::NotificationServerHost();
  _port = hxc::NotificationServerPort();
  return _initCommon(userId, projectIds);
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::init(int64_t userId, std::vector<int64_t> const& projectIds,
                                                          hxc::String const& host, int32_t port) {
  _host = host;
  _port = port;
  return _initCommon(userId, projectIds);
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::_initCommon(int64_t userId,
                                                                 std::vector<int64_t> const& projectIds) {
  _userId = userId;
  {
    std::lock_guard<std::mutex> lock(_projectIdsMutex);
    _projectIds = projectIds;
  }
  _socket.store(-1);
  _readBuffer.clear();
  _accountObservable = std::make_shared<hxc::BaseObservable<>>();
  if (auto error = _accountObservable->safeInit()) {
    return hxc::makeError("Failed to create an account observable: " + error->message);
  }
  _projectObservable = std::make_shared<hxc::BaseObservable<long long>>();
  if (auto error = _projectObservable->safeInit()) {
    return hxc::makeError("Failed to create a project observable: " + error->message);
  }
  // stopListening raises this counter and nothing reads it back, so the descriptor stays readable
  // after a stop and later polls on it return at once.
  _wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (_wakeDescriptor < 0) {
    return hxc::makeError("Failed to create the notification client's wake-up channel.");
  }
  // Set before the thread starts, because blockingListen leaves immediately when the flag is
  // cleared.
  _listening.store(true);
  std::shared_ptr<NotificationClient> self = shared_from_this(); // throws when not shared
  std::thread([self] { self->blockingListen(); }).detach();
  return nullptr;
}

std::vector<int64_t> NotificationClient::projectIds() {
  std::lock_guard<std::mutex> lock(_projectIdsMutex);
  return _projectIds;
}

void NotificationClient::stopListening() {
  // The flag is cleared first, so that a thread woken by the eventfd finds the stop already set.
  // Both steps come before the mutex is taken, because writeCommand may be waiting for room with
  // that mutex held, and the wake-up ends its wait.
  _listening.store(false);
  if (_wakeDescriptor >= 0) {
    uint64_t const one = 1;
    [[maybe_unused]] ssize_t const written = ::write(_wakeDescriptor, &one, sizeof one);
  }
  std::lock_guard<std::mutex> lock(_socketMutex);
  int const socket = _socket.load();
  if (socket >= 0) {
    // The listener closes the descriptor itself: closing it here could hand its number to
    // another file while a read still uses it.
    ::shutdown(socket, SHUT_RDWR);
  }
}

// The exchange ensures that a descriptor is closed only once: a second call finds -1 and does
// nothing.
void NotificationClient::_closeSocket() {
  int const socket = _socket.exchange(-1);
  if (socket >= 0) {
    ::close(socket);
  }
}

bool NotificationClient::_waitForSocket(int socket, int timeoutMilliseconds) {
  pollfd waiting[2] = {{socket, POLLIN, 0}, {_wakeDescriptor, POLLIN, 0}};
  while (true) {
    int const ready = ::poll(waiting, 2, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || (waiting[1].revents & POLLIN) != 0 || !_listening.load()) {
      return false;
    }
    // Any event counts, not just POLLIN: a hang-up or an error must reach recv too, which then
    // reports how the connection ended.
    return waiting[0].revents != 0;
  }
}

// Waits on the eventfd instead of sleeping, so that a stop cuts even the longest reconnect delay
// short.
void NotificationClient::_pause(std::chrono::milliseconds duration) {
  if (!_listening.load()) {
    return;
  }
  pollfd waiting{_wakeDescriptor, POLLIN, 0};
  while (::poll(&waiting, 1, static_cast<int>(duration.count())) < 0 && errno == EINTR) {
  }
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::doConnect() {
  int const socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) {
    return hxc::makeError("Error opening socket when connecting to notification server.");
  }
  addrinfo hints{};
  // Only IPv4 results are requested, which is what makes the cast of the first one to sockaddr_in
  // valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string const host = _host.getStdString();
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    ::close(socket);
    return hxc::makeError("No such host when connecting to notification server: " + _host);
  }
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  address.sin_port = htons(static_cast<uint16_t>(_port));
  bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // A non-blocking connect usually reports EINPROGRESS and finishes later. A writable socket only
  // says that the attempt is over; SO_ERROR tells how it went, with 0 for success.
  if (!connected && errno == EINPROGRESS) {
    pollfd waiting[2] = {{socket, POLLOUT, 0}, {_wakeDescriptor, POLLIN, 0}};
    int const timeout = static_cast<int>(std::chrono::milliseconds(kConnectTimeout).count());
    int result = 0;
    socklen_t size = sizeof result;
    connected = ::poll(waiting, 2, timeout) > 0 && (waiting[1].revents & POLLIN) == 0 &&
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &result, &size) == 0 && result == 0;
  }
  if (!connected) {
    ::close(socket);
    return hxc::makeError("Failed to connect to the notification server");
  }
  // A server whose machine or network went away is noticed in about half a minute (probes
  // after 10 s of silence, every 5 s, three unanswered end the connection; data unacknowledged
  // for 30 s ends it), not after the kernel's two hours: the listener then reconnects.
  int on = 1;
  int idle = 10;
  int interval = 5;
  int count = 3;
  unsigned int unacknowledged = 30000;
  (void)::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
  // The connect above runs without the socket mutex, so that updateProjectIds (called under the
  // project cache's lock) never waits for a slow server; the descriptor is published and the
  // subscriptions written under it, and a failure closes it there again.
  std::lock_guard<std::mutex> socketLock(_socketMutex);
  // A stop that came before this point found no socket to shut down, but it cleared _listening, so
  // blockingListen closes this connection without reading from it.
  _socket.store(socket);
  std::shared_ptr<hxc::BaseError<>> error = subscribeForUserNotifications(_userId);
  if (!error) {
    // An update made while the connect was in progress has only stored its list, which is sent
    // from here. A later one waits for the socket mutex and then sends just the difference.
    std::lock_guard<std::mutex> lock(_projectIdsMutex);
    error = subscribeForProjectNotifications(_projectIds);
  }
  if (error) {
    _closeSocket();
  }
  return error;
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::writeCommand(hxc::String const& line) {
  int const socket = _socket.load();
  if (socket < 0) {
    return hxc::makeError("Socket must be open before subscribing using notification client.");
  }
  std::string const bytes = line.getStdString() + "\n";
  size_t sent = 0;
  // The socket does not block (so a stop is never held up): wait for room between pieces.
  while (sent < bytes.size()) {
    // The socket may accept only part of the line, so sent tracks the progress. MSG_NOSIGNAL makes
    // a write to a closed connection fail with EPIPE instead of raising SIGPIPE, which by default
    // ends the process.
    ssize_t const written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written > 0) {
      sent += static_cast<size_t>(written);
      continue;
    }
    int failure = errno;
    if (written < 0 && (failure == EAGAIN || failure == EWOULDBLOCK)) {
      // A stop ends the wait at once (the caller may hold the socket mutex a stop waits for).
      pollfd waiting[2] = {{socket, POLLOUT, 0}, {_wakeDescriptor, POLLIN, 0}};
      int const ready = ::poll(waiting, _wakeDescriptor >= 0 ? 2 : 1, 5000);
      if (ready > 0 && (waiting[1].revents & POLLIN) == 0 && _listening.load()) {
        continue;
      }
      // A timeout and a stop are both reported as ETIMEDOUT, because poll sets errno only when it
      // fails.
      failure = ready < 0 ? errno : ETIMEDOUT;
    } else if (written < 0 && failure == EINTR) {
      continue;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Failed to write user susbscribe command (%i).", failure);
    return hxc::makeError(hxc::String(text));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::subscribeForUserNotifications(int64_t userId) {
  return writeCommand(channelCommand("subscribe", kUserPrefix, userId));
}

// Stops at the first failure, with the earlier commands already sent. An empty list succeeds
// without touching the socket.
std::shared_ptr<hxc::BaseError<>> NotificationClient::subscribeForProjectNotifications(std::vector<int64_t> const& ids) {
  for (int64_t const id : ids) {
    if (auto error = writeCommand(channelCommand("subscribe", kProjectPrefix, id))) {
      return error;
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::unsubscribeForProjectNotifications(
    std::vector<int64_t> const& ids) {
  if (_socket.load() < 0) {
    return hxc::makeError("Socket must be open before subscribing using notification client.");
  }
  for (int64_t const id : ids) {
    if (auto error = writeCommand(channelCommand("unsubscribe", kProjectPrefix, id))) {
      return error;
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> NotificationClient::updateProjectIds(std::vector<int64_t> const& projectIds) {
  // The commands go out under the socket mutex: the listener closes the descriptor only under
  // it too, so a send never meets a descriptor that was closed (and perhaps handed to another
  // connection) in between.
  std::lock_guard<std::mutex> socketLock(_socketMutex);
  std::lock_guard<std::mutex> lock(_projectIdsMutex);
  if (_socket.load() < 0) {
    // Not connected (the listener has not connected yet, or is between connections): nothing
    // can be sent now, but the list is kept for the connection, which subscribes the stored
    // ids. Keeping the old list instead lost the projects the cache named in the meantime.
    _projectIds = projectIds;
    return hxc::makeError(hxc::String("Error subscribing for projects"),
                          hxc::makeError("Socket must be open before subscribing using notification client."));
  }
  // With stored ids 1, 2, 3 and new ids 2, 3, 4, added becomes 4 and dropped becomes 1; nothing is
  // sent for 2 and 3. Equal lists send nothing and succeed.
  std::vector<int64_t> added;
  for (int64_t const id : projectIds) {
    if (std::find(_projectIds.begin(), _projectIds.end(), id) == _projectIds.end()) {
      added.push_back(id);
    }
  }
  std::vector<int64_t> dropped;
  for (int64_t const id : _projectIds) {
    if (std::find(projectIds.begin(), projectIds.end(), id) == projectIds.end()) {
      dropped.push_back(id);
    }
  }
  if (auto error = subscribeForProjectNotifications(added)) {
    return hxc::makeError(hxc::String("Error subscribing for projects"), error);
  }
  if (auto error = unsubscribeForProjectNotifications(dropped)) {
    return hxc::makeError(hxc::String("Error unsubscribing for projects"), error);
  }
  // The early returns above keep the old list, so a repeated call works out the same difference
  // and sends it again.
  _projectIds = projectIds;
  return nullptr;
}

// CR and LF each end a line, and one of them is removed per call. After "notified a\r\n" the LF
// stays and comes out next as an empty line, which Message::init refuses.
bool NotificationClient::_cutLine(std::string& line) {
  size_t const end = _readBuffer.find_first_of("\r\n");
  if (end == std::string::npos) {
    return false;
  }
  line = _readBuffer.substr(0, end);
  _readBuffer.erase(0, end + 1);
  return true;
}

// Null stands for a stop, a lost connection and an overlong line alike; blockingListen checks
// _listening to tell the stop from the rest.
std::shared_ptr<NotificationClient::Message> NotificationClient::pop() {
  while (_listening.load()) {
    std::string line;
    while (_cutLine(line)) {
      auto message = std::make_shared<Message>();
      if (auto error = message->init(hxc::String(line))) {
        notificationLogLine("Error reading message: " + error->message);
        continue;
      }
      return message;
    }
    // The complete lines have been cut by now, so the buffer holds one unfinished line. 65536
    // bytes are still accepted, 65537 are not.
    if (_readBuffer.size() > kMaxLineLength) {
      notificationLogLine("Notification line longer than " + hxc::String(static_cast<unsigned long long>(kMaxLineLength)) +
              " bytes without an end; dropping the connection.");
      _readBuffer.clear();
      return nullptr;
    }
    int const socket = _socket.load();
    if (socket < 0 || !_waitForSocket(socket, -1)) {
      return nullptr;
    }
    char bytes[1024];
    ssize_t const count = ::recv(socket, bytes, sizeof bytes, 0);
    // A false readiness report or a signal says nothing about the state of the connection, so the
    // wait begins again.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      continue;
    }
    if (count <= 0) {
      return nullptr;
    }
    _readBuffer.append(bytes, static_cast<size_t>(count));
  }
  return nullptr;
}

// The queue mutex is held while observers run and is not recursive, so an observer must not call
// this method.
void NotificationClient::flushMessageQueue() {
  std::lock_guard<std::mutex> lock(_queueMutex);
  while (!_messageQueue.empty()) {
    std::shared_ptr<Message> const message = _messageQueue.back();
    _messageQueue.pop_back();
    std::string const channel = message->channel.getStdString();
    std::string const projectPrefix = kProjectPrefix;
    std::string const userPrefix = kUserPrefix;
    if (channel.compare(0, projectPrefix.size(), projectPrefix) == 0) {
      // atol gives 0 when no digits follow the prefix: "zdc.v1.project.42" yields 42, while
      // "zdc.v1.project.x" yields 0 and is refused below.
      long const id = std::atol(channel.c_str() + projectPrefix.size());
      if (id < 1) {
        notificationLogLine("(NotificationClient::flushMessageQueue) Error in project notification message: " +
                message->identifier());
      } else {
        _projectObservable->notify(static_cast<long long>(id));
      }
    } else if (channel.compare(0, userPrefix.size(), userPrefix) == 0) {
      _accountObservable->notify();
    } else {
      notificationLogLine("(NotificationClient::flushMessageQueue) Faied to parse message: " + message->identifier());
    }
  }
}

void NotificationClient::blockingListen() {
  bool everConnected = false;
  // With the default delays the waits run 500, 1000, 2000 and so on to 64000 ms, then 120000, as
  // the next doubling to 128000 exceeds the maximum.
  std::chrono::milliseconds delay = _initialDelay;
  while (_listening.load()) {
    std::shared_ptr<hxc::BaseError<>> const error = doConnect();
    if (error) {
      notificationLogLine("Failed to connect: " + error->message);
      if (!everConnected || !_listening.load()) {
        return;
      }
      _pause(delay);
      delay = std::min(delay * 2, _maximumDelay);
      continue;
    }
    everConnected = true;
    _connectionCount.fetch_add(1);
    // An unfinished line from the previous connection must not be joined to the first bytes of
    // this one.
    _readBuffer.clear();
    while (_listening.load()) {
      std::shared_ptr<Message> message = pop();
      if (!message) {
        break;
      }
      // Reset by a notification and not by the connect itself, so a server that accepts
      // connections and drops them at once still meets growing waits.
      delay = _initialDelay;
      {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _messageQueue.push_back(message);
      }
      flushMessageQueue();
    }
    {
      std::lock_guard<std::mutex> lock(_socketMutex);
      _closeSocket();
    }
    if (!_listening.load()) {
      return;
    }
    notificationLogLine("Notification server connection lost; reconnecting in " +
            hxc::String(static_cast<long long>(delay.count())) + " ms.");
    _pause(delay);
    delay = std::min(delay * 2, _maximumDelay);
  }
}

} // namespace zdw
