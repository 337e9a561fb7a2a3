// hxc::LibDispatchQueueBackend: submission of tasks to a dispatch queue and the queued kill.
#include "common/system/LibDispatchQueueBackend.h"

#include <chrono>
#include <limits>
#include <thread>

#include "common/platform/Dispatch.h"
#include "common/core/Time.h"

namespace hxc {

void LibDispatchQueueBackend::safeInit(std::shared_ptr<DispatchQueue> platformQueue) {
  std::lock_guard<std::mutex> lock(_mutex);
  _platformQueue = std::move(platformQueue);
  _status = kStatusRunning;
}

void LibDispatchQueueBackend::dispatchTask(BackgroundTask const& task) {
  // The task is only borrowed, so its block is copied and the copy is moved into the queue.
  std::function<void()> block = task.block;
  auto const delay = nanosecondsFromSeconds(task.delay);
  // A negative delay, or one that truncates to zero such as 0.4 ns, takes the immediate path.
  if (delay.count() <= 0) {
    _platformQueue->async(std::move(block));
  } else {
    _platformQueue->after(delay, std::move(block));
  }
}

void LibDispatchQueueBackend::killAndCall(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(_mutex);
  switch (_status) {
  case kStatusRunning:
    _status = kStatusKilling;
    _closures.push_back(std::move(fn));
    // Queued rather than called directly, because handleCleanup locks the mutex that is still held
    // here.
    _platformQueue->async([self = shared_from_this()] { self->handleCleanup(); });
    return;
  case kStatusKilling:
    _closures.push_back(std::move(fn));
    return;
  default:
    // The clean-up has already emptied the list, so a closure added now would never be called.
    std::thread(std::move(fn)).detach();
    return;
  }
}

int LibDispatchQueueBackend::status() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _status;
}

void LibDispatchQueueBackend::handleCleanup() {
  std::vector<std::function<void()>> closures;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Taking the list and setting killed under one lock means a concurrent killAndCall either gets
    // its closure into this batch or sees killed.
    closures.swap(_closures);
    _status = kStatusKilled;
  }
  // Outside the mutex: a closure may ask for the status or kill again.
  for (auto& closure : closures) {
    closure();
  }
}

} // namespace hxc
