// The loopback notification server of LoopbackNotificationServer.h.
#include "tests/web/LoopbackNotificationServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zdw::test {

// Sets up a listening socket and one thread that accepts clients, gathers their bytes and cuts
// them into lines. The thread and the callers share the lists under _mutex: _run fills them, while
// the other methods read the results, write to the sockets or close them. The thread lets go of
// the lock while it polls, so it looks each socket up again before reading. A failed setup leaves
// _listener at -1 and starts no thread.
LoopbackNotificationServer::LoopbackNotificationServer(std::chrono::seconds patience) : _patience(patience) {
  int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0 here, so bind lets the kernel pick a free one; getsockname then writes the
  // chosen port back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) {
      ::close(listener);
    }
    return;
  }
  // Set only once every step has succeeded, because started() reads it. The thread comes last,
  // since _run uses _listener from its first round.
  _listener = listener;
  _port = ntohs(address.sin_port);
  _thread = std::thread([this] { _run(); });
}

LoopbackNotificationServer::~LoopbackNotificationServer() {
  // The thread must have ended before the listener is closed, as it polls that descriptor.
  stop();
  if (_listener >= 0) {
    ::close(_listener);
  }
}

// A second call finds no thread to join and empty lists, so the destructor can follow an explicit
// stop. The recorded lines and the accepted count stay readable.
void LoopbackNotificationServer::stop() {
  _stopping.store(true);
  if (_thread.joinable()) {
    // Joined before the lock is taken: _run needs _mutex to finish its round, so joining while
    // holding it could hang.
    _thread.join();
  }
  std::lock_guard<std::mutex> lock(_mutex);
  for (int const socket : _connections) {
    ::close(socket);
  }
  _connections.clear();
  _partial.clear();
}

std::vector<std::string> LoopbackNotificationServer::lines() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _lines;
}

// Counts all lines since the start, not those since the call.
bool LoopbackNotificationServer::waitForLines(size_t count, std::chrono::milliseconds timeout) {
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (lines().size() >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A last look, for lines that came during the final sleep; with a timeout of 0 it is the only
  // one.
  return lines().size() >= count;
}

int LoopbackNotificationServer::connectionCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Counts accepted connections, so closing or dropping one does not lower it.
  return _accepted;
}

bool LoopbackNotificationServer::waitForConnections(int count, std::chrono::milliseconds timeout) {
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (connectionCount() >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return connectionCount() >= count;
}

bool LoopbackNotificationServer::send(std::string const& bytes) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_connections.empty()) {
    return false;
  }
  // A partial write counts as failure. MSG_NOSIGNAL turns a write to a closed peer into an error
  // instead of a SIGPIPE that would end the test process.
  return ::send(_connections.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

int LoopbackNotificationServer::broadcast(std::string const& bytes) {
  std::lock_guard<std::mutex> lock(_mutex);
  int reached = 0;
  for (int const socket : _connections) {
    if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
      ++reached;
    }
  }
  return reached;
}

void LoopbackNotificationServer::dropConnections() {
  std::lock_guard<std::mutex> lock(_mutex);
  for (int const socket : _connections) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
  }
  _connections.clear();
  _partial.clear();
}

void LoopbackNotificationServer::_run() {
  auto const deadline = std::chrono::steady_clock::now() + _patience;
  while (!_stopping.load() && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> waiting{{_listener, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lock(_mutex);
      for (int const socket : _connections) {
        waiting.push_back({socket, POLLIN, 0});
      }
    }
    // The 10 ms limit lets the loop notice _stopping, the deadline and newly accepted sockets
    // soon.
    if (::poll(waiting.data(), waiting.size(), 10) <= 0) {
      continue;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if ((waiting[0].revents & POLLIN) != 0) {
      int const socket = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket >= 0) {
        _connections.push_back(socket);
        // _partial runs parallel to _connections: the same index means the same client, so both
        // lists grow and shrink together.
        _partial.emplace_back();
        ++_accepted;
      }
    }
    for (size_t index = 1; index < waiting.size(); ++index) {
      if (waiting[index].revents == 0) {
        continue;
      }
      // The connection may have been dropped while the lock was free.
      size_t position = 0;
      while (position < _connections.size() && _connections[position] != waiting[index].fd) {
        ++position;
      }
      if (position == _connections.size()) {
        continue;
      }
      char bytes[1024];
      // MSG_DONTWAIT keeps a read without data from blocking the thread while it holds _mutex.
      ssize_t const count = ::recv(waiting[index].fd, bytes, sizeof bytes, MSG_DONTWAIT);
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        continue; // nothing to read after all: the connection stays
      }
      if (count <= 0) {
        ::close(_connections[position]);
        _connections.erase(_connections.begin() + static_cast<std::ptrdiff_t>(position));
        _partial.erase(_partial.begin() + static_cast<std::ptrdiff_t>(position));
        continue;
      }
      std::string& partial = _partial[position];
      partial.append(bytes, static_cast<size_t>(count));
      size_t end = 0;
      // One read may hold several lines or a piece of one: "a\nb" records "a" and keeps "b" until
      // its newline arrives.
      while ((end = partial.find('\n')) != std::string::npos) {
        _lines.push_back(partial.substr(0, end));
        partial.erase(0, end + 1);
      }
    }
  }
}

} // namespace zdw::test
