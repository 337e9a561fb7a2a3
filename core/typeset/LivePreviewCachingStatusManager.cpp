// zd::LivePreviewCachingStatusManager: overdue live runs and the caching status they make.
#include "core/typeset/LivePreviewCachingStatusManager.h"

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd {

void LivePreviewCachingStatusManager::safeInit(StatusCallback const& callback, std::shared_ptr<hxc::Queue> queue) {
  std::lock_guard<std::mutex> lock(_mutex);
  _statusCallback = callback;
  _nextId = 0;
  _queue = std::move(queue);
}

// Reads _queue without locking, so callers must already hold _mutex, which is not recursive.
void LivePreviewCachingStatusManager::_dispatch(double delay, std::function<void()> block) {
  std::shared_ptr<hxc::Queue> queue = _queue ? _queue : hxc::QueueManager::applicationQueue();
  // With no queue at all the block is dropped: that check or report never happens.
  if (!queue) {
    return;
  }
  if (delay > 0) {
    queue->dispatchAfter(delay, std::move(block));
  } else {
    queue->dispatch(std::move(block));
  }
}

uint64_t LivePreviewCachingStatusManager::beginLiveTypeset() {
  std::lock_guard<std::mutex> lock(_mutex);
  uint64_t const identifier = _nextId++;
  _runningIds.insert(identifier);
  auto self = shared_from_this(); // a manager must be owned by a shared pointer
  _dispatch(kOverdueSeconds, [self, identifier] { self->typesetPotentiallyOutOfTime(identifier); });
  return identifier;
}

void LivePreviewCachingStatusManager::typesetPotentiallyOutOfTime(uint64_t identifier) {
  std::lock_guard<std::mutex> lock(_mutex);
  // The erase is also the test: whichever of this check and endLiveTypeset locks first takes the
  // id out, so a finished run cannot become overdue.
  if (_runningIds.erase(identifier) == 0) {
    return; // ended in time
  }
  _overdueIds.insert(identifier);
  _updateCachingStatus();
}

void LivePreviewCachingStatusManager::endLiveTypeset(uint64_t identifier) {
  std::lock_guard<std::mutex> lock(_mutex);
  // The id is in at most one of the sets, and erasing an absent one does nothing.
  _runningIds.erase(identifier);
  _overdueIds.erase(identifier);
  _updateCachingStatus();
}

void LivePreviewCachingStatusManager::_updateCachingStatus() {
  auto self = shared_from_this();
  // Taken now, under the caller's lock. With runs 0 and 1 overdue, ending 0 reports true and
  // ending 1 reports false.
  bool const status = !_overdueIds.empty();
  _dispatch(0, [self, status] {
    StatusCallback callback;
    {
      std::lock_guard<std::mutex> lock(self->_mutex);
      // Copied so that the call below runs unlocked; a callback that begins or ends a run would
      // otherwise deadlock.
      callback = self->_statusCallback;
    }
    if (callback) {
      callback(status);
    }
  });
}

} // namespace zd
