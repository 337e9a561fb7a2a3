// zd::ExpiryTimer: counting events on the timer's queue and firing on the application queue.
#include "core/settings/ExpiryTimer.h"

#include "common/system/BuildMode.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd {

void ExpiryTimer::safeInit(std::function<void()> callback) {
  _callback = std::move(callback);
  _queue = hxc::QueueManager::createQueue();
  _delay.store(1.0);
  _timeoutDisabled.store(false);
}

void ExpiryTimer::eventHappened() {
  bool const testMode = _immediateInTestBuildMode.load() && hxc::currentAppBuildMode() == hxc::kBuildModeTest;
  if (testMode || _timeoutDisabled.load()) {
    _callback();
    return;
  }
  std::shared_ptr<ExpiryTimer> self = shared_from_this();
  _queue->dispatch([self] { self->_countEvent(); });
}

void ExpiryTimer::_countEvent() {
  ++_pendingCount;
  std::shared_ptr<ExpiryTimer> self = shared_from_this();
  _queue->dispatchAfter(_delay.load(), [self] { self->_expiry(); });
}

void ExpiryTimer::_expiry() {
  --_pendingCount;
  if (_pendingCount != 0) {
    return; // a later event's expiry is still to come
  }
  std::shared_ptr<ExpiryTimer> self = shared_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([self] { self->_callback(); });
}

} // namespace zd
