// hxc::PThreadQueueBackend: handing tasks to the pool, delayed tasks, and the waiting kill.
#include "common/system/PThreadQueueBackend.h"

#include <thread>

#include "common/core/Time.h"
#include "common/system/CounterSemaphore.h"
#include "common/system/PThreadQueueCore.h"

namespace hxc {

namespace {

// Seconds to whole microseconds, truncated; huge delays become the largest count (which the
// sleep turns into its longest wait).
uint64_t delayInMicroseconds(double seconds) {
  double const microseconds = seconds * 1e6;
  if (microseconds >= 1.8e19) {
    return UINT64_MAX;
  }
  return static_cast<uint64_t>(microseconds);
}

} // namespace

void PThreadQueueBackend::safeInit(uint64_t stackSize) { safeInit(stackSize, PThreadQueueCore::singleton()); }

void PThreadQueueBackend::safeInit(uint64_t stackSize, std::shared_ptr<PThreadQueueCore> pool) {
  std::lock_guard<std::mutex> lock(_mutex);
  _pool = std::move(pool);
  _queueIdentifier = _pool->nextQueueIdentifier();
  _stackSize = stackSize;
  _status = kStatusRunning;
}

void PThreadQueueBackend::dispatchTask(BackgroundTask const& task) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!(task.delay > 0)) {
    _pool->enqueueTask(_queueIdentifier, _stackSize, task);
    return;
  }
  BackgroundTask now = task;
  now.delay = 0;
  uint64_t const microseconds = delayInMicroseconds(task.delay);
  std::thread([self = shared_from_this(), now, microseconds] {
    hxc::usleep(microseconds);
    self->_enqueueDelayed(now);
  }).detach();
}

void PThreadQueueBackend::_enqueueDelayed(BackgroundTask const& task) {
  std::lock_guard<std::mutex> lock(_mutex);
  // A task that had not started when its queue was killed is dropped, waiting in the pool or
  // still on its timer: it must not run after the kill has reported the queue settled.
  if (_status != kStatusRunning) {
    return;
  }
  _pool->enqueueTask(_queueIdentifier, _stackSize, task);
}

void PThreadQueueBackend::killAndCall(std::function<void()> fn) {
  std::unique_lock<std::mutex> lock(_mutex);
  if (_status == kStatusKilled) {
    lock.unlock();
    if (fn) {
      fn();
    }
    return;
  }
  _closures.push_back(std::move(fn));
  if (_status == kStatusKilling) {
    return; // the kill under way calls it
  }
  _status = kStatusKilling;
  if (std::shared_ptr<CounterSemaphore> gate = _pool->cancelTasksForQueue(_queueIdentifier)) {
    lock.unlock();
    gate->wait(1);
    lock.lock();
  }
  _status = kStatusKilled;
  std::vector<std::function<void()>> closures;
  closures.swap(_closures);
  lock.unlock();
  for (auto& closure : closures) {
    closure();
  }
}

int PThreadQueueBackend::status() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _status;
}

} // namespace hxc
