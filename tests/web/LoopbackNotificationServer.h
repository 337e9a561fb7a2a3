// A loopback stand-in of the notification server for the notification client's tests: a plain
// TCP line server on 127.0.0.1 that records the command lines it receives, sends the lines a
// test gives to the newest connection, and can drop every connection (the client then sees the
// end of the stream).
//
// One thread polls the listener and the connections in short steps; it ends on stop, in the
// destructor, or by itself after kPatience, so a forgotten server cannot outlive its test for
// long. Every method may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zdw::test {

class LoopbackNotificationServer {
public:
  static constexpr std::chrono::seconds kPatience{60};

  explicit LoopbackNotificationServer(std::chrono::seconds patience = kPatience);
  ~LoopbackNotificationServer();
  LoopbackNotificationServer(LoopbackNotificationServer const&) = delete;
  LoopbackNotificationServer& operator=(LoopbackNotificationServer const&) = delete;

  [[nodiscard]] bool started() const { return _listener >= 0; }
  [[nodiscard]] uint16_t port() const { return _port; }

  // Every complete line received so far, over all connections, in arrival order.
  [[nodiscard]] std::vector<std::string> lines();
  // Waits until at least that many lines arrived; false when the time passed first.
  [[nodiscard]] bool waitForLines(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  [[nodiscard]] int connectionCount();
  [[nodiscard]] bool waitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Writes the bytes to the newest open connection; false without one.
  bool send(std::string const& bytes);
  // Writes the bytes to every open connection; how many took them.
  int broadcast(std::string const& bytes);
  // Ends every open connection (the clients read the end of the stream).
  void dropConnections();
  void stop();

private:
  void _run();

  std::chrono::seconds _patience;
  int _listener = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stopping{false};
  std::mutex _mutex;
  std::vector<int> _connections;   // guarded by _mutex; open client sockets, newest last
  std::vector<std::string> _partial; // guarded by _mutex; one per connection
  std::vector<std::string> _lines; // guarded by _mutex
  int _accepted = 0;               // guarded by _mutex
  std::thread _thread;
};

} // namespace zdw::test
