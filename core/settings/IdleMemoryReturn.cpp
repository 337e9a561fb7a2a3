// zd::IdleMemoryReturn: a trailing-edge quiet timer whose expiry trims the allocator.
#include "core/settings/IdleMemoryReturn.h"

#include "common/platform/MemoryAllocator.h"
#include "common/system/QueueManager.h"
#include "core/settings/ExpiryTimer.h"

namespace zd {

IdleMemoryReturn& IdleMemoryReturn::shared() {
  // Never destroyed: activity may be noted from threads that outlive static destruction.
  static std::shared_ptr<IdleMemoryReturn>* const instance = [] {
    auto* made = new std::shared_ptr<IdleMemoryReturn>(std::make_shared<IdleMemoryReturn>());
    (*made)->safeInit();
    return made;
  }();
  return **instance;
}

void IdleMemoryReturn::safeInit(double quietSeconds) {
  std::weak_ptr<IdleMemoryReturn> weak = weak_from_this();
  _timer = std::make_shared<ExpiryTimer>();
  _timer->safeInit([weak] {
    // The timer fires on the application queue; the arenas are walked off it.
    hxc::runBlockInBackground([weak] {
      if (auto self = weak.lock()) {
        (void)hxc::returnFreeMemoryToSystem();
        ++self->_returns;
      }
    });
  });
  _timer->setDelay(quietSeconds);
  // In tests too the memory goes back once after the quiet time, as in the program, rather
  // than at every activity.
  _timer->setImmediateInTestBuildMode(false);
}

void IdleMemoryReturn::noteActivity() {
  if (_timer) {
    _timer->eventHappened();
  }
}

} // namespace zd
