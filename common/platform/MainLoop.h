// hxc::MainLoop: the main thread's event loop, standing in for the platform's main run loop:
// it runs the main dispatch queue's blocks and the handlers of registered file descriptors,
// and sleeps in poll on an eventfd that any thread can signal.
//
// Threads: runUntil and every handler run on the main thread (the process's first thread);
// wake, addSource and removeSource may be called from any thread.
//
// Re-entrancy: runUntil may be called again from inside a main-queue block or a handler (a
// nested wait); the inner run serves the main queue and the other sources until its own
// condition holds, then the outer run goes on. A source whose handler is running is left out
// of nested polls, so a handler never runs inside itself.
//
// Drivers: a window system that has its own event loop (the interface's toolkit) takes the
// loop over by setting a MainLoopDriver. From then on a run of the loop, a nested wait and the
// main queue's blocks all go through the driver's event loop: the driver watches the wake-up
// descriptor and every registered source itself and calls back performWakeUp and
// performSource from its loop, also from loops that never call runUntil (the toolkit's own
// top-level loop, its modal dialogs). Without a driver the loop polls by itself as above.
//
// Ownership: one process-wide instance, made on first use and never destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hxc {

// The event loop of a window system that drives the main loop. Every method runs on the main
// thread; the main loop never calls a driver from another thread.
class MainLoopDriver {
public:
  virtual ~MainLoopDriver() = default;
  // Waits for the window system's events and the main loop's descriptors, handles what is
  // ready, and returns: after one batch of events, or once timeoutMilliseconds have passed
  // (negative: no limit; zero: handles what is ready without waiting).
  virtual void processEvents(int timeoutMilliseconds) = 0;
};

class MainLoop {
public:
  using SourceId = uint64_t;
  // Called with the poll events that fired (POLLIN, POLLHUP ...).
  using SourceHandler = std::function<void(short revents)>;

  [[nodiscard]] static MainLoop& shared();
  // True on the process's first thread, the one that runs the loop.
  [[nodiscard]] static bool isMainThread();

  MainLoop(MainLoop const&) = delete;
  MainLoop& operator=(MainLoop const&) = delete;

  // Runs main-queue blocks and source handlers, one at a time, until condition() holds; the
  // condition is checked before waiting and after every block and every wake-up. Whoever
  // changes what the condition reads from another thread must then call wake() (or dispatch
  // to the main queue). Answers true once the condition holds; false at once off the main
  // thread, and false when the timeout runs out first. With a zero timeout it runs what is
  // ready now (pending main-queue blocks, sources with events) without sleeping.
  [[nodiscard]] bool runUntil(std::function<bool()> const& condition);
  [[nodiscard]] bool runUntil(std::function<bool()> const& condition, std::chrono::nanoseconds timeout);

  // Makes a sleeping loop look at its conditions and the main queue again.
  void wake();

  // Registers a file descriptor to watch with poll's events; the handler runs on the main
  // thread while the loop runs. The descriptor stays the caller's to close, after removal.
  [[nodiscard]] SourceId addSource(int fd, short events, SourceHandler handler);
  // After removal on the main thread the handler is never called again; removed from another
  // thread, a call already under way may still finish.
  void removeSource(SourceId id);

  // How many runUntil calls are active on the main thread (1 inside a plain run), for tests.
  [[nodiscard]] uint64_t nestingDepth() const { return _depth.load(); }

  // ---- Drivers (main thread only) ----

  // Hands the loop to the driver, or back to poll with null. The driver must stay alive until
  // it is replaced, and must not be replaced while a runUntil is under way.
  void setDriver(MainLoopDriver* driver);
  [[nodiscard]] MainLoopDriver* driver() const { return _driver.load(); }

  // The descriptor that wake() makes readable; -1 when there is none (the driver then calls
  // performWakeUp every few milliseconds).
  [[nodiscard]] int wakeDescriptor() const { return _eventFd; }
  // A registered source as the driver watches it.
  struct SourceEntry {
    SourceId id;
    int fd;
    short events;
  };
  [[nodiscard]] std::vector<SourceEntry> sources();
  // Moves on whenever a source is added or removed, so the driver knows to re-read sources().
  [[nodiscard]] uint64_t sourceGeneration() const { return _sourceGeneration.load(); }
  // The driver's answer to a readable wake-up descriptor: reads it, then runs the main queue's
  // pending blocks; inside a runUntil only the oldest one, so the wait looks at its condition
  // between blocks.
  void performWakeUp();
  // The driver's answer to a source whose descriptor is ready: calls its handler with the
  // events that poll reports now (nothing when none are, or when the source has been removed
  // or its handler is running further out). Answers whether the handler ran.
  bool performSource(SourceId id);

private:
  struct Source {
    int fd;
    short events;
    std::shared_ptr<SourceHandler> handler;
    bool busy = false; // its handler is running
  };

  MainLoop();
  bool _run(std::function<bool()> const& condition, bool hasDeadline,
            std::chrono::steady_clock::time_point deadline);
  void _waitOnce(int timeoutMilliseconds); // through the driver when there is one
  void _pollOnce(int timeoutMilliseconds);
  void _drainWakeDescriptor();
  bool _callSource(SourceId id, short revents); // false when it did not run

  int _eventFd = -1; // -1 when the eventfd could not be made: the loop then polls every 10 ms
  std::atomic<bool> _wakePending{false};
  std::atomic<uint64_t> _depth{0};
  std::atomic<MainLoopDriver*> _driver{nullptr}; // set on the main thread, read anywhere
  std::atomic<uint64_t> _sourceGeneration{0};
  std::mutex _mutex; // guards the sources
  std::map<SourceId, Source> _sources;
  SourceId _lastSourceId = 0;
};

} // namespace hxc
