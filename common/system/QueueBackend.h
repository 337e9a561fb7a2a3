// hxc::BackgroundTask and hxc::QueueBackend: one unit of work, and the interface of what runs
// a serial queue's work (the dispatch backend, the thread-pool backend).
//
// Backends are held by shared pointers and called from any thread; hxc::Queue calls them with
// its own mutex held, so a backend's lock always comes after a queue's.
#pragma once

#include <functional>

namespace hxc {

struct BackgroundTask {
  // Seconds. 0 or less (or NaN): run as soon as the queue is free; above 0: the task joins the
  // queue once that much time has passed.
  double delay = 0;
  // The work; must not be empty.
  std::function<void()> block;
  // May be empty. Called by the thread-pool backend when its queue is killed while this task
  // runs; the dispatch backend ignores it.
  std::function<void()> cancelBlock;
};

class QueueBackend {
public:
  // The answers of status().
  static constexpr int kStatusRunning = 0;
  static constexpr int kStatusKilling = 1; // a kill has begun, its closures not yet called
  static constexpr int kStatusKilled = 2;

  virtual ~QueueBackend() = default;

  // Accepts a task. A backend never refuses one; refusing work after a kill is the queue's job.
  virtual void dispatchTask(BackgroundTask const& task) = 0;
  // Stops the backend and calls fn exactly once, when the backend's own rules say the work it
  // accepted is settled.
  virtual void killAndCall(std::function<void()> fn) = 0;
  [[nodiscard]] virtual int status() = 0;
};

} // namespace hxc
