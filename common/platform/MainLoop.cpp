// hxc::MainLoop: the main thread's poll loop over an eventfd and the registered sources.
#include "common/platform/MainLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/core/Streams.h"
#include "common/platform/Dispatch.h"

namespace hxc {

namespace {

// Without an eventfd nothing can interrupt poll, so the loop looks again this often.
constexpr int kFallbackPollMilliseconds = 10;

} // namespace

MainLoop& MainLoop::shared() {
  // Never destroyed: other threads may still wake it while the process exits.
  static auto* const loop = new MainLoop();
  return *loop;
}

bool MainLoop::isMainThread() { return ::gettid() == ::getpid(); }

MainLoop::MainLoop() {
  _eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (_eventFd < 0) {
    cerr << "MainLoop: unable to create the wake-up descriptor (" << std::strerror(errno)
         << "); polling every " << kFallbackPollMilliseconds << " ms instead\n";
  }
}

void MainLoop::wake() {
  // One write per sleep is enough: the flag stays set until the loop has read the eventfd.
  if (_eventFd >= 0 && !_wakePending.exchange(true)) {
    uint64_t const one = 1;
    ssize_t const written = ::write(_eventFd, &one, sizeof one);
    (void)written; // only EAGAIN at a saturated counter, which still wakes the loop
  }
}

MainLoop::SourceId MainLoop::addSource(int fd, short events, SourceHandler handler) {
  SourceId id = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    id = ++_lastSourceId;
    _sources.emplace(id, Source{fd, events, std::make_shared<SourceHandler>(std::move(handler))});
    ++_sourceGeneration;
  }
  wake(); // a sleeping poll must start watching the new descriptor
  return id;
}

void MainLoop::removeSource(SourceId id) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_sources.erase(id) == 0) {
      return;
    }
    ++_sourceGeneration;
  }
  if (_driver.load() != nullptr) {
    wake(); // the driver stops watching the descriptor, which may be closed soon
  }
}

void MainLoop::setDriver(MainLoopDriver* driver) {
  if (!isMainThread()) {
    cerr << "MainLoop::setDriver: called off the main thread; ignored\n";
    return;
  }
  _driver.store(driver);
  wake(); // whoever runs the loop now looks at the main queue and the sources afresh
}

std::vector<MainLoop::SourceEntry> MainLoop::sources() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<SourceEntry> entries;
  entries.reserve(_sources.size());
  for (auto const& [id, source] : _sources) {
    entries.push_back(SourceEntry{id, source.fd, source.events});
  }
  return entries;
}

void MainLoop::performWakeUp() {
  if (!isMainThread()) {
    return;
  }
  _drainWakeDescriptor();
  DispatchQueue& mainQueue = *DispatchQueue::main();
  if (_depth.load() > 0) {
    // A wait is under way further out: it must see its condition after every block. The next
    // block, if any, gets a wake-up of its own, which also reaches a modal loop of the
    // window system that was opened inside the wait.
    if (mainQueue.performNextBlock()) {
      wake();
    }
    return;
  }
  while (mainQueue.performNextBlock()) {
  }
}

bool MainLoop::performSource(SourceId id) {
  if (!isMainThread()) {
    return false;
  }
  pollfd fd{-1, 0, 0};
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _sources.find(id);
    if (found == _sources.end() || found->second.busy) {
      return false;
    }
    fd = pollfd{found->second.fd, found->second.events, 0};
  }
  // The window system's notifiers say less than poll (no hang-up, no error): ask poll itself.
  if (::poll(&fd, 1, 0) <= 0 || fd.revents == 0) {
    return false;
  }
  return _callSource(id, fd.revents);
}

bool MainLoop::runUntil(std::function<bool()> const& condition) {
  return _run(condition, false, {});
}

bool MainLoop::runUntil(std::function<bool()> const& condition, std::chrono::nanoseconds timeout) {
  auto const now = std::chrono::steady_clock::now();
  // Saturate: a timeout beyond the clock's range means no deadline at all.
  if (timeout > std::chrono::steady_clock::time_point::max() - now) {
    return _run(condition, false, {});
  }
  return _run(condition, true, now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
}

bool MainLoop::_run(std::function<bool()> const& condition, bool hasDeadline,
                    std::chrono::steady_clock::time_point deadline) {
  if (!isMainThread()) {
    return false;
  }
  DispatchQueue& mainQueue = *DispatchQueue::main();
  ++_depth;
  bool satisfied = false;
  bool polledAtDeadline = false;
  for (;;) {
    if (condition()) {
      satisfied = true;
      break;
    }
    if (mainQueue.performNextBlock()) {
      continue;
    }
    int timeout = -1;
    if (hasDeadline) {
      auto const remaining = deadline - std::chrono::steady_clock::now();
      if (remaining <= std::chrono::steady_clock::duration::zero()) {
        // One last look without sleeping, so that a zero timeout still serves ready sources.
        if (polledAtDeadline) {
          break;
        }
        polledAtDeadline = true;
        _waitOnce(0);
        continue;
      }
      auto const milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
      timeout = milliseconds > 60000 ? 60000 : static_cast<int>(milliseconds);
    }
    _waitOnce(timeout);
  }
  --_depth;
  return satisfied;
}

void MainLoop::_waitOnce(int timeoutMilliseconds) {
  if (MainLoopDriver* const driver = _driver.load()) {
    driver->processEvents(timeoutMilliseconds);
  } else {
    _pollOnce(timeoutMilliseconds);
  }
}

void MainLoop::_drainWakeDescriptor() {
  if (_eventFd < 0) {
    return;
  }
  uint64_t count = 0;
  ssize_t const got = ::read(_eventFd, &count, sizeof count);
  (void)got; // EAGAIN when another nested loop read it first
  _wakePending.store(false);
}

void MainLoop::_pollOnce(int timeoutMilliseconds) {
  std::vector<pollfd> fds;
  std::vector<SourceId> ids;
  fds.push_back(pollfd{_eventFd, POLLIN, 0});
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& [id, source] : _sources) {
      if (!source.busy) {
        fds.push_back(pollfd{source.fd, source.events, 0});
        ids.push_back(id);
      }
    }
  }
  if (_eventFd < 0 && (timeoutMilliseconds < 0 || timeoutMilliseconds > kFallbackPollMilliseconds)) {
    timeoutMilliseconds = kFallbackPollMilliseconds;
  }
  int const ready = ::poll(fds.data(), fds.size(), timeoutMilliseconds);
  if (ready <= 0) {
    return; // timed out, or interrupted by a signal: the caller looks again
  }
  if (fds[0].revents & POLLIN) {
    _drainWakeDescriptor();
  }
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents != 0) {
      _callSource(ids[i - 1], fds[i].revents);
    }
  }
}

bool MainLoop::_callSource(SourceId id, short revents) {
  std::shared_ptr<SourceHandler> handler;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _sources.find(id);
    if (found == _sources.end() || found->second.busy) {
      return false; // removed by an earlier handler of this pass, or running further out
    }
    found->second.busy = true;
    handler = found->second.handler;
  }
  (*handler)(revents);
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _sources.find(id);
  if (found != _sources.end()) {
    found->second.busy = false;
  }
  return true;
}

} // namespace hxc
