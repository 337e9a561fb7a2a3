// hxc::Queue: a serial queue of closures over a backend that owns the threads, registered
// with a queue manager that can kill every queue at once.
//
// Every operation may be called from any thread; the queue's closures never run two at a
// time. Always owned by shared pointers (it hands pointers to itself to the manager and to its
// kill closure). Lock order: the queue's mutex, then the backend's lock (then the thread
// pool's); the queue's mutex, then the manager's.
//
// States: running -> killed: killAndCall, destruction, or safeInit with a manager that is
// already killed. A killed queue never runs again: every later dispatch is dropped silently.
//
// Destruction kills the queue through its backend with a closure that does nothing: blocks
// already given to a dispatch-backed queue still run; a thread-pool queue drops its waiting
// tasks and blocks the releasing thread until its running task has returned.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "common/system/QueueBackend.h"

namespace hxc {

class QueueManager;

class Queue : public std::enable_shared_from_this<Queue> {
public:
  using Closure = std::function<void()>;

  Queue() = default;
  Queue(Queue const&) = delete;
  Queue& operator=(Queue const&) = delete;
  ~Queue();

  // Stores both; registers with the manager when there is one, and starts killed when the
  // manager refuses (it has been killed). Needs a shared owner (std::bad_weak_ptr otherwise).
  // Cannot fail.
  void safeInit(std::shared_ptr<QueueBackend> backend, std::shared_ptr<QueueManager> manager);

  // Hand a task to the backend unless the queue is killed. The closures must not be empty.
  void dispatch(Closure block);
  void dispatchAfter(double seconds, Closure block);
  void dispatchTask(BackgroundTask const& task);

  // Refuses later work at once and calls fn exactly once, when the work already accepted has
  // settled by the backend's rules; on an already killed queue fn runs at once on the calling
  // thread. In that case, and always on a thread-pool queue, fn runs with the queue's mutex
  // held: it must not kill this queue (a dispatch to it is dropped). fn must not be empty.
  void killAndCall(Closure fn);

  [[nodiscard]] bool isKilled();
  [[nodiscard]] std::shared_ptr<QueueBackend> backend();

private:
  std::mutex _mutex;
  bool _killed = false; // guarded by _mutex; never goes back to false
  // A copy of _killed readable without the mutex. A task that dispatches to its own queue
  // while a thread-pool kill waits for that very task (holding the mutex) would otherwise
  // deadlock; the dispatch would be dropped either way.
  std::atomic<bool> _killedHint{false};
  std::shared_ptr<QueueBackend> _backend;
  std::shared_ptr<QueueManager> _manager; // null: not registered
};

} // namespace hxc
