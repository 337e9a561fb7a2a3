// zd::ExpiryTimer: the core's trailing-edge debounce. Its owner reports each event; the
// callback runs once on the application queue when the delay has passed after the last event
// without a newer one. Nothing is ever cancelled: every event schedules its own expiry on the
// timer's serial queue, and a count of pending events lets only the last expiry fire.
//
// Owned by a shared pointer (std::make_shared, then safeInit); every closure it dispatches holds
// a strong reference, so the timer lives until its last expiry even when its owner let go.
// When the queue manager kills the timer's queue (shut-down), pending expiries fire nothing.
//
// Threads: eventHappened from any thread. The pending count lives on the timer's queue only.
// The delay and the immediate-mode flag are atomics: the owner sets them on the application
// queue while events arrive on other threads. The callback runs on the application queue,
// except in immediate mode (and, by default, in the test build mode), where it runs at once on
// the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace hxc {
class Queue;
}

namespace zd {

class ExpiryTimer : public std::enable_shared_from_this<ExpiryTimer> {
public:
  ExpiryTimer() = default;
  ExpiryTimer(ExpiryTimer const&) = delete;
  ExpiryTimer& operator=(ExpiryTimer const&) = delete;

  // Stores the callback, makes a fresh serial queue, sets the delay to 1.0 s and leaves
  // immediate mode.
  void safeInit(std::function<void()> callback);
  // Events reported after the call use the new delay; those reported before keep theirs.
  void setDelay(double seconds) { _delay.store(seconds); }
  void setTimeoutDisabled(bool disabled) { _timeoutDisabled.store(disabled); }
  // Reports one event.
  void eventHappened();

  // In the test build mode every event fires at once unless a test asks for real debouncing.
  void setImmediateInTestBuildMode(bool immediate) { _immediateInTestBuildMode.store(immediate); }

private:
  void _countEvent(double delay);
  void _expiry();

  std::shared_ptr<hxc::Queue> _queue;
  int64_t _pendingCount = 0; // on _queue only
  std::function<void()> _callback;
  std::atomic<bool> _timeoutDisabled{false};
  std::atomic<double> _delay{1.0};
  std::atomic<bool> _immediateInTestBuildMode{true};
};

} // namespace zd
