/*
 * Opens TCP connections by racing a host's addresses, and moves framed messages over a connector's
 * transport. Name lookup yields addresses, a poll loop runs the non-blocking attempts side by
 * side, and the winner is handed back as a blocking socket. On an open connection, listen turns
 * the bytes read into messages while sendMessage encodes and writes them; both close the socket on
 * failure, because a broken frame stream cannot be resumed. sendMessage takes _sendLock before
 * _socketLock, and closeSocket takes _socketLock again, so the mutexes have to be recursive.
 */
#include "collab/Connector.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

using ConnectorClock = std::chrono::steady_clock;

// One address being connected: its non-blocking socket, the flags to give back, its deadline.
struct ConnectorAttempt {
  // Stays -1 when the attempt could not be started; the caller keeps an attempt only when this is
  // 0 or more.
  int fd = -1;
  // The flags as read before O_NONBLOCK was added.
  int flags = 0;
  ConnectorClock::time_point deadline;
};

// Starts connecting the address without blocking: the attempt, or -1 in its fd with error set
// (refused at once, or no socket).
ConnectorAttempt connectorStartAttempt(ConnectorProvider::Address const& address, ConnectorClock::time_point deadline,
                                       hxc::String const& host, std::shared_ptr<hxc::BaseError<>>& error) {
  ConnectorAttempt attempt;
  attempt.deadline = deadline;
  // SOCK_CLOEXEC keeps the descriptor from passing to programs this process executes.
  int const fd = ::socket(address.family, address.socketType | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) {
    error = connectorError("ConnectorProvider::establishConnection: Error opening socket");
    return attempt;
  }
  int const flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    error = connectorError("ConnectorProvider::establishConnection: getops error " + std::to_string(flags) + " / " +
                           std::to_string(errno));
    ::close(fd);
    return attempt;
  }
  if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    // errno goes into the text before the close, which could overwrite it.
    error = connectorError("ConnectorProvider::establishConnection: set non-blocking error " + std::to_string(flags) +
                           " / " + std::to_string(errno));
    ::close(fd);
    return attempt;
  }
  // EINPROGRESS means the connection is still being made, and an interrupted connect also carries
  // on in the background, so both are left to the poll loop. A connect that succeeds at once takes
  // the same road, as its socket polls writable straight away.
  if (::connect(fd, reinterpret_cast<sockaddr const*>(&address.address), address.length) < 0 && errno != EINPROGRESS &&
      errno != EINTR) {
    error = connectorError("Failed to connect to the server at host " + host.getStdString() + " <" +
                           std::to_string(errno) + ">");
    ::close(fd);
    return attempt;
  }
  attempt.fd = fd;
  attempt.flags = flags;
  return attempt;
}

// The connected socket made blocking again, with keepalive and without delay; -1 with error set.
int connectorFinishAttempt(ConnectorAttempt const& attempt, std::shared_ptr<hxc::BaseError<>>& error) {
  if (::fcntl(attempt.fd, F_SETFL, attempt.flags) < 0) {
    error = connectorError("ConnectorProvider::establishConnection: set blocking error " +
                           std::to_string(attempt.flags) + " / " + std::to_string(errno));
    ::close(attempt.fd);
    return -1;
  }
  // These options are best effort: their results are ignored, and only failing to restore blocking
  // mode gives up the connection.
  ConnectorProvider::setShortKeepAlive(attempt.fd);
  // Turning on TCP_NODELAY stops small frames from being held back until earlier data is
  // acknowledged.
  int on = 1;
  (void)::setsockopt(attempt.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return attempt.fd;
}

// The addresses with the families taking turns, the first address's family first, each family
// in its own order.
std::vector<ConnectorProvider::Address> connectorInterleaved(std::vector<ConnectorProvider::Address> const& addresses) {
  if (addresses.empty()) {
    return {};
  }
  // Every family other than the first one shares the second group, in the order given.
  int const first = addresses.front().family;
  std::vector<ConnectorProvider::Address> leading;
  std::vector<ConnectorProvider::Address> others;
  for (auto const& address : addresses) {
    (address.family == first ? leading : others).push_back(address);
  }
  std::vector<ConnectorProvider::Address> ordered;
  // Runs to the longer list's length, so what is left over follows at the end: A1, A2, B1, B2, B3
  // becomes A1, B1, A2, B2, B3.
  for (size_t i = 0; i < std::max(leading.size(), others.size()); ++i) {
    if (i < leading.size()) {
      ordered.push_back(leading[i]);
    }
    if (i < others.size()) {
      ordered.push_back(others[i]);
    }
  }
  return ordered;
}

} // namespace

void ConnectorProvider::setShortKeepAlive(int fd) {
  // A peer whose machine or network went away without a word is noticed in about half a minute
  // instead of the kernel's two hours: probes after 10 s of silence, every 5 s, three unanswered
  // ones end the connection; data left unacknowledged for 30 s ends it too. (A peer process that
  // hangs on a live machine still has its kernel answer: the session's own question to the
  // server notices that.)
  int on = 1;
  // The idle time and the interval are in seconds.
  int idle = 10;
  int interval = 5;
  int count = 3;
  // TCP_USER_TIMEOUT is given in milliseconds, unlike the keepalive times above.
  unsigned int unacknowledged = 30000;
  (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
}

// The timeout does not cover the name lookup, which blocks for as long as the resolver takes; it
// then applies to each address separately.
std::pair<int, std::shared_ptr<hxc::BaseError<>>> ConnectorProvider::openTcpIpConectionWithTimeout(
    hxc::String const& host, int port, int timeoutSeconds) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing the socket type keeps the lookup from returning the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  std::string const service = std::to_string(port);
  // The port is tested first, so a bad one skips the lookup and leaves nothing to free.
  if (port <= 0 || port > 65535 || ::getaddrinfo(host.getStdString().c_str(), service.c_str(), &hints, &found) != 0 ||
      !found) {
    return {0, connectorError("ConnectorProvider::establishConnection: Could not get host by name")};
  }
  std::vector<Address> addresses;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    // An address larger than the storage would make the copy below write past it.
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) {
      continue;
    }
    // Copied because the list is freed before the connecting starts.
    Address address;
    std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    address.family = entry->ai_family;
    address.socketType = entry->ai_socktype;
    address.protocol = entry->ai_protocol;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return openTcpIpConnectionToAddresses(addresses, host, timeoutSeconds);
}

std::pair<int, std::shared_ptr<hxc::BaseError<>>> ConnectorProvider::openTcpIpConnectionToAddresses(
    std::vector<Address> const& addresses, hxc::String const& host, double timeoutSeconds,
    double attemptDelaySeconds) {
  std::vector<Address> const ordered = connectorInterleaved(addresses);
  auto const timeout = std::chrono::duration_cast<ConnectorClock::duration>(std::chrono::duration<double>(timeoutSeconds));
  auto const delay =
      std::chrono::duration_cast<ConnectorClock::duration>(std::chrono::duration<double>(attemptDelaySeconds));
  // This is the error returned when the address list is empty; each failure after that replaces
  // it.
  std::shared_ptr<hxc::BaseError<>> error =
      connectorError("ConnectorProvider::establishConnection: Could not get host by name");
  std::vector<ConnectorAttempt> running;
  size_t next = 0;
  // Counts over the whole call, not per wait.
  int interruptedWaits = 0;
  auto nextStart = ConnectorClock::now();
  auto closeAll = [&running] {
    for (auto const& attempt : running) {
      ::close(attempt.fd);
    }
    running.clear();
  };
  for (;;) {
    auto now = ConnectorClock::now();
    // The next address's turn: at once at first, then after the delay or a failure.
    while (next < ordered.size() && now >= nextStart) {
      ConnectorAttempt const attempt = connectorStartAttempt(ordered[next++], now + timeout, host, error);
      if (attempt.fd >= 0) {
        running.push_back(attempt);
        nextStart = now + delay;
      }
    }
    if (running.empty()) {
      // Failure of the addresses is reported only once none is running and none is left to start.
      if (next >= ordered.size()) {
        return {0, error};
      }
      continue;
    }
    // Attempts past their own deadline end.
    std::erase_if(running, [&](ConnectorAttempt const& attempt) {
      if (now < attempt.deadline) {
        return false;
      }
      error = connectorError("ConnectorProvider::establishConnection: timeout when connecting");
      ::close(attempt.fd);
      // An expired attempt gives the next address its turn at once.
      nextStart = now;
      return true;
    });
    // Back to the top, where the next address starts or the last error is returned. The code below
    // needs at least one attempt to find the earliest deadline.
    if (running.empty()) {
      continue;
    }
    // The wait ends at the earliest deadline, or sooner when another address is due to start.
    auto wake = std::min_element(running.begin(), running.end(), [](auto const& a, auto const& b) {
                  return a.deadline < b.deadline;
                })->deadline;
    if (next < ordered.size()) {
      wake = std::min(wake, nextStart);
    }
    // Rounded up because poll counts whole milliseconds: 249.3 ms becomes 250. Rounding down would
    // wake the loop early and spin on waits of zero until the moment arrives.
    auto const wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    std::vector<pollfd> entries;
    for (auto const& attempt : running) {
      // Entries follow the order of running, so index i names the same attempt in both.
      entries.push_back(pollfd{attempt.fd, POLLOUT, 0});
    }
    // The wait is poll(2); its failures keep the texts the connector has always given them.
    int const ready = ::poll(entries.data(), entries.size(), static_cast<int>(std::max<int64_t>(0, wait.count())));
    // The next round reads the clock again, so an interruption does not extend a deadline. The
    // third one gives up.
    if (ready < 0 && errno == EINTR) {
      if (++interruptedWaits >= 3) {
        closeAll();
        return {0, connectorError("ConnectorProvider::establishConnection: failed to connect due to too many "
                                  "interrupted system calls")};
      }
      continue;
    }
    if (ready < 0) {
      error = connectorError("ConnectorProvider::establishConnection: select error " + std::to_string(ready) + " / " +
                             std::to_string(errno));
      closeAll();
      return {0, error};
    }
    if (static_cast<size_t>(ready) > entries.size()) {
      closeAll();
      return {0, connectorError("ConnectorProvider::establishConnection: unknown select return " + std::to_string(ready))};
    }
    std::vector<ConnectorAttempt> still;
    for (size_t i = 0; i < entries.size(); ++i) {
      // No event yet, so the attempt stays in the race. When poll times out this holds for every
      // entry, and deadlines are dealt with at the top of the loop.
      if (entries[i].revents == 0) {
        still.push_back(running[i]);
        continue;
      }
      int pending = 0;
      socklen_t length = sizeof pending;
      // An event says only that the connect has finished; SO_ERROR tells how, with 0 for success.
      if (::getsockopt(running[i].fd, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) {
        pending = errno;
      }
      if (pending != 0) {
        error = connectorError("Failed to connect to the server at host " + host.getStdString() + " <" +
                               std::to_string(pending) + ">");
        ::close(running[i].fd);
        // A refusal brings the next address forward instead of waiting out the delay.
        nextStart = ConnectorClock::now();
        continue;
      }
      // Connected: the others are let go.
      ConnectorAttempt const winner = running[i];
      for (size_t j = 0; j < running.size(); ++j) {
        if (j != i) {
          ::close(running[j].fd);
        }
      }
      running.clear();
      // The race is over by now, so a failure here ends the call without trying another address.
      int const fd = connectorFinishAttempt(winner, error);
      if (fd < 0) {
        return {0, error};
      }
      return {fd, nullptr};
    }
    running = std::move(still);
  }
}

void Connector::listen(std::function<void(Message const&)> const& callback) {
  hxc::ignoreSigPipeThisThread();
  // Held until the connection ends, callbacks included, so a second thread calling listen waits
  // for the first to finish.
  std::lock_guard listenLock(_listenLock);
  // Lives across reads, because a frame may arrive in several pieces.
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
    // One read can complete several frames, so all are delivered before the next read; otherwise a
    // finished message would wait until more bytes came.
    while ((result = decoder.nextMessage(message, error)) == FrameDecoder::EResult::MessageReady) {
      callback(message);
    }
    // Any other result goes back to reading.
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
  // Both locks are held until the write is done, so frames from two threads cannot mix and
  // closeSocket on another thread waits for the end of the frame.
  std::lock_guard socketLock(_socketLock);
  if (!socketIsOpen()) {
    closeSocket();
    return false;
  }
  std::vector<uint8_t> frame;
  // A message that cannot be encoded also costs the connection, though nothing of it was written.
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
  // Part of the frame is already out, and the peer would take the next frame's bytes for the rest
  // of this one, so the connection cannot be used again.
  if (static_cast<uint64_t>(written) != frame.size()) {
    std::perror("Did not write sufficient bytes to the socket");
    closeSocket();
    return false;
  }
  return true;
}

void Connector::closeSocket() {
  std::lock_guard socketLock(_socketLock);
  // Tested under the lock, so repeated or simultaneous calls reach the transport's close only
  // while the socket is open.
  if (socketIsOpen()) {
    implementCloseSocket();
  }
}

} // namespace zdc
