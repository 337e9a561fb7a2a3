#include "collab/Connector.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "collab/Frame.h"
#include "common/core/Streams.h"
#include "common/system/ProcessEnvironment.h"

namespace zdc {

namespace {

std::shared_ptr<hxc::BaseError<>> connectorError(std::string const& text) {
  return hxc::makeError(hxc::String(text));
}

// Connects one address without blocking for longer than the deadline. Returns the socket, or
// -1 with error set.
int connectorConnectAddress(addrinfo const& address, std::chrono::steady_clock::time_point deadline,
                            hxc::String const& host, std::shared_ptr<hxc::BaseError<>>& error) {
  int const fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    error = connectorError("ConnectorProvider::establishConnection: Error opening socket");
    return -1;
  }
  int const flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    error = connectorError("ConnectorProvider::establishConnection: getops error " + std::to_string(flags) + " / " +
                           std::to_string(errno));
    ::close(fd);
    return -1;
  }
  if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = connectorError("ConnectorProvider::establishConnection: set non-blocking error " + std::to_string(flags) +
                           " / " + std::to_string(errno));
    ::close(fd);
    return -1;
  }
  if (::connect(fd, address.ai_addr, address.ai_addrlen) < 0 && errno != EINPROGRESS && errno != EINTR) {
    error = connectorError("Failed to connect to the server at host " + host.getStdString() + " <" +
                           std::to_string(errno) + ">");
    ::close(fd);
    return -1;
  }
  for (;;) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = connectorError("ConnectorProvider::establishConnection: timeout when connecting");
      ::close(fd);
      return -1;
    }
    pollfd entry{fd, POLLOUT, 0};
    int const ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      error = connectorError("ConnectorProvider::establishConnection: poll error " + std::to_string(ready) + " / " +
                             std::to_string(errno));
      ::close(fd);
      return -1;
    }
    if (ready == 0) {
      continue; // the deadline check above ends the wait
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) {
      pending = errno;
    }
    if (pending != 0) {
      error = connectorError("Failed to connect to the server at host " + host.getStdString() + " <" +
                             std::to_string(pending) + ">");
      ::close(fd);
      return -1;
    }
    break;
  }
  if (::fcntl(fd, F_SETFL, flags) < 0) {
    error = connectorError("ConnectorProvider::establishConnection: set blocking error " + std::to_string(flags) +
                           " / " + std::to_string(errno));
    ::close(fd);
    return -1;
  }
  ConnectorProvider::setShortKeepAlive(fd);
  int on = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

} // namespace

void ConnectorProvider::setShortKeepAlive(int fd) {
  // A peer whose machine or network went away without a word is noticed in about half a minute
  // instead of the kernel's two hours: probes after 10 s of silence, every 5 s, three unanswered
  // ones end the connection; data left unacknowledged for 30 s ends it too. (A peer process that
  // hangs on a live machine still has its kernel answer: the session's own question to the
  // server notices that.)
  int on = 1;
  int idle = 10;
  int interval = 5;
  int count = 3;
  unsigned int unacknowledged = 30000;
  (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
}

std::pair<int, std::shared_ptr<hxc::BaseError<>>> ConnectorProvider::openTcpIpConectionWithTimeout(
    hxc::String const& host, int port, int timeoutSeconds) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  std::string const service = std::to_string(port);
  if (port <= 0 || port > 65535 || ::getaddrinfo(host.getStdString().c_str(), service.c_str(), &hints, &found) != 0 ||
      !found) {
    return {0, connectorError("ConnectorProvider::establishConnection: Could not get host by name")};
  }
  std::shared_ptr<hxc::BaseError<>> error;
  int fd = -1;
  for (addrinfo* address = found; address && fd < 0; address = address->ai_next) {
    fd = connectorConnectAddress(*address, deadline, host, error);
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    return {0, error};
  }
  return {fd, nullptr};
}

void Connector::listen(std::function<void(Message const&)> const& callback) {
  hxc::ignoreSigPipeThisThread();
  std::lock_guard listenLock(_listenLock);
  FrameDecoder decoder;
  std::vector<uint8_t> buffer(kReadSize);
  for (;;) {
    int64_t const read = readData(buffer.data(), buffer.size());
    if (read < 1) {
      closeSocket();
      return;
    }
    decoder.appendBytes(buffer.data(), static_cast<uint64_t>(read));
    Message message;
    std::shared_ptr<hxc::BaseError<>> error;
    FrameDecoder::EResult result;
    while ((result = decoder.nextMessage(message, error)) == FrameDecoder::EResult::MessageReady) {
      callback(message);
    }
    if (result == FrameDecoder::EResult::Malformed) {
      hxc::cerr << "Connector::listen: unable to deserialise message from reader: " << error->message << std::endl;
      closeSocket();
      return;
    }
  }
}

bool Connector::sendMessage(Message const& message) {
  hxc::ignoreSigPipeThisThread();
  std::lock_guard sendLock(_sendLock);
  std::lock_guard socketLock(_socketLock);
  if (!socketIsOpen()) {
    closeSocket();
    return false;
  }
  std::vector<uint8_t> frame;
  if (auto error = Frame::encode(message, frame)) {
    hxc::cerr << "Connector::sendMessage: error serialising message: " << error->message << std::endl;
    closeSocket();
    return false;
  }
  // The whole frame in one call, its length as 64 bits.
  int64_t const written = writeData(frame.data(), frame.size());
  if (written < 0) {
    std::perror("Error writing to socket");
    closeSocket();
    return false;
  }
  if (static_cast<uint64_t>(written) != frame.size()) {
    std::perror("Did not write sufficient bytes to the socket");
    closeSocket();
    return false;
  }
  return true;
}

void Connector::closeSocket() {
  std::lock_guard socketLock(_socketLock);
  if (socketIsOpen()) {
    implementCloseSocket();
  }
}

} // namespace zdc
