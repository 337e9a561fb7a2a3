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
  // The delay is the one in force when the event happened: read on the timer's queue, it would
  // be whatever the owner set by the time a busy machine got round to counting the event.
  double const delay = _delay.load();
  std::shared_ptr<ExpiryTimer> self = shared_from_this();
  _queue->dispatch([self, delay] { self->_countEvent(delay); });
}

void ExpiryTimer::_countEvent(double delay) {
  ++_pendingCount;
  std::shared_ptr<ExpiryTimer> self = shared_from_this();
  _queue->dispatchAfter(delay, [self] { self->_expiry(); });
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
