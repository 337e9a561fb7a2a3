// zd::PowerMonitor and power-save mode.
#include "core/settings/PowerMonitor.h"

#include <mutex>

#include "core/settings/Settings.h"
#include "platform/iokit/PowerSources.h"

namespace zd {

// Condenses the state of the power sources into one atomic status and combines it with the policy
// setting to decide on power-save mode. safeInit stores the sources, polls once and registers a
// callback that polls again. A poll that finds a different status notifies the observable.
std::shared_ptr<PowerMonitor> PowerMonitor::powerMonitor() {
  static std::once_flag once;
  static std::shared_ptr<PowerMonitor>* monitor = nullptr;
  std::call_once(once, [] {
    monitor = new std::shared_ptr<PowerMonitor>(std::make_shared<PowerMonitor>());
    (*monitor)->safeInit(std::make_shared<iokit::PowerSources>());
  });
  return *monitor;
}

PowerMonitor::~PowerMonitor() {
  removeFromRunLoop();
}

void PowerMonitor::safeInit(std::shared_ptr<iokit::PowerSources> sources, double fallbackSeconds) {
  _sources = std::move(sources);
  _fallbackSeconds = fallbackSeconds;
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _powerStatus.store(kOnBattery);
  // Needs _sources and _observable to be set already: on external power this first poll moves the
  // status from 0 to 1 and fires.
  poll();
  installOnMainRunLoop();
}

int64_t PowerMonitor::pollPowerStatus() const {
  // Without a battery the adapter is not asked about.
  if (!_sources->batteryPresent()) {
    return kOnExternalPower;
  }
  return _sources->externalPowerAdapterAttached() ? kOnExternalPower : kOnBattery;
}

void PowerMonitor::poll() {
  int64_t const status = pollPowerStatus();
  // exchange stores and compares in one step, so two polls that both read 1 after a 0 fire once.
  if (_powerStatus.exchange(status) != status) {
    _observable->notify();
  }
}

void PowerMonitor::installOnMainRunLoop() {
  // Weak, because the monitor owns the registration that holds this callback; a strong pointer
  // would keep the monitor alive through itself.
  std::weak_ptr<PowerMonitor> weakSelf = weak_from_this();
  _notifications = iokit::PowerSourceNotifications::create(
      [weakSelf] {
        if (auto self = weakSelf.lock()) {
          self->poll();
        }
      },
      _fallbackSeconds);
}

void PowerMonitor::removeFromRunLoop() {
  _notifications.reset();
}

bool isDesktop() {
  return !iokit::PowerSources().batteryPresent();
}

bool PowerSaveOn(Settings const& settings, PowerMonitor const& monitor) {
  return settings.powerSavePolicy() == PowerSavePolicyOptimiseOnBattery &&
         monitor.powerStatus() == PowerMonitor::kOnBattery;
}

bool PowerSaveOn() {
  return PowerSaveOn(*Settings::sharedSettings(), *PowerMonitor::powerMonitor());
}

} // namespace zd
