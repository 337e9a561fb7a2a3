/*
 * Keeps one observable flag behind a mutex; init creates the flag, so it must have succeeded
 * before the flag is read or set.
 */
#include "core/app/SaveSafetyTracker.h"

#include "common/core/Creation.h"

namespace zd {

std::shared_ptr<SaveSafetyTracker> SaveSafetyTracker::sharedTracker() {
  static std::shared_ptr<SaveSafetyTracker> const* const tracker =
      new std::shared_ptr<SaveSafetyTracker>(hxc::make<SaveSafetyTracker>());
  return *tracker;
}

std::shared_ptr<hxc::BaseError<>> SaveSafetyTracker::init() {
  std::shared_ptr<hxc::BaseError<>> error;
  _badState = hxc::makeShared<hxc::ObservableValue<bool>>(false, error);
  return error;
}

bool SaveSafetyTracker::badState() {
  std::lock_guard lock(_mutex);
  return _badState->value();
}

void SaveSafetyTracker::setBadState(bool bad) {
  std::lock_guard lock(_mutex);
  // Notifies with the mutex held: an observer calling badState or setBadState on this thread would
  // deadlock.
  _badState->setValue(bad);
}

} // namespace zd
