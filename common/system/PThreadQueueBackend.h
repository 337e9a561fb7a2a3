// hxc::PThreadQueueBackend: the queue backend over the process-wide thread pool, for work that
// needs a chosen stack size (a typesetting job's operations: 524,288 bytes, or 8,388,608 for
// an own-engine run).
//
// Tasks run in the order given, never two at once, on pool threads of exactly this backend's
// stack size. A kill drops the waiting tasks unrun, calls the running task's cancel block and
// waits for that task to return, then calls the kill closures on the caller's thread before
// returning; so killAndCall must not be called from a task of the same queue (it then does
// not wait for itself, but the task goes on after its queue reported settled).
//
// States (mutex-guarded): running (0) -> killing (1): first killAndCall, while it waits for the
// running task -> killed (2): the closures have been called. Kill closures given meanwhile
// join the first kill's; given to a killed backend they run at once on the calling thread.
// A delayed task waits on a timer thread of its own and is dropped if, when its time comes,
// the backend is no longer running.
//
// Lock order: the queue's mutex, then this backend's mutex, then the pool's.
// Always owned by shared pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/system/QueueBackend.h"

namespace hxc {

class PThreadQueueCore;

class PThreadQueueBackend : public QueueBackend, public std::enable_shared_from_this<PThreadQueueBackend> {
public:
  static constexpr uint64_t kDefaultStackSize = 524288;
  static constexpr uint64_t kEngineStackSize = 8388608;

  PThreadQueueBackend() = default;
  PThreadQueueBackend(PThreadQueueBackend const&) = delete;
  PThreadQueueBackend& operator=(PThreadQueueBackend const&) = delete;

  // Joins the process-wide pool (or the given one) with the next queue identifier. Cannot fail.
  void safeInit(uint64_t stackSize);
  void safeInit(uint64_t stackSize, std::shared_ptr<PThreadQueueCore> pool);

  void dispatchTask(BackgroundTask const& task) override;
  void killAndCall(std::function<void()> fn) override;
  [[nodiscard]] int status() override;

  [[nodiscard]] uint64_t stackSize() const { return _stackSize; }
  [[nodiscard]] uint64_t queueIdentifier() const { return _queueIdentifier; }

private:
  void _enqueueDelayed(BackgroundTask const& task);

  std::mutex _mutex;
  int _status = kStatusRunning;                 // guarded by _mutex
  std::vector<std::function<void()>> _closures; // guarded by _mutex
  std::shared_ptr<PThreadQueueCore> _pool;
  uint64_t _stackSize = kDefaultStackSize;
  uint64_t _queueIdentifier = 0;
};

} // namespace hxc
