// zd::PowerMonitor: whether the computer runs on battery (0) or on external power (1), and an
// observable fired when that changes; zd::PowerSaveOn: the power-save mode the core slows its
// background work by (the policy optimises on battery and the monitor reports battery).
//
// One process-wide monitor (powerMonitor), made on first use by a warm-up task; tests make
// their own over a fake power-supply folder. The status is an atomic: written on the main
// thread (every poll after the first runs there, from the power-source notifications), read
// anywhere. Observers run on the main thread, inside poll, with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/core/Observable.h"

namespace zd {

namespace iokit {
class PowerSources;
class PowerSourceNotifications;
} // namespace iokit

class Settings;

class PowerMonitor : public std::enable_shared_from_this<PowerMonitor> {
public:
  static constexpr int64_t kOnBattery = 0;
  static constexpr int64_t kOnExternalPower = 1;
  static constexpr double kFallbackPollSeconds = 60.0;

  PowerMonitor() = default;
  PowerMonitor(PowerMonitor const&) = delete;
  PowerMonitor& operator=(PowerMonitor const&) = delete;
  ~PowerMonitor();

  [[nodiscard]] static std::shared_ptr<PowerMonitor> powerMonitor();

  // Polls once, then listens for power-source changes (polling every fallbackSeconds too).
  void safeInit(std::shared_ptr<iokit::PowerSources> sources, double fallbackSeconds = kFallbackPollSeconds);

  [[nodiscard]] int64_t powerStatus() const { return _powerStatus.load(); }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> powerStatusObservable() const { return _observable; }

  // Stores the platform's status and fires when it changed.
  void poll();
  // 1 on a desktop machine or with an adapter attached, else 0; changes nothing.
  [[nodiscard]] int64_t pollPowerStatus() const;

  void installOnMainRunLoop();
  void removeFromRunLoop();

private:
  std::shared_ptr<iokit::PowerSources> _sources;
  std::atomic<int64_t> _powerStatus{kOnBattery};
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  double _fallbackSeconds = kFallbackPollSeconds;
  std::shared_ptr<iokit::PowerSourceNotifications> _notifications;
};

// A desktop machine: one without a battery.
[[nodiscard]] bool isDesktop();

[[nodiscard]] bool PowerSaveOn();
[[nodiscard]] bool PowerSaveOn(Settings const& settings, PowerMonitor const& monitor);

} // namespace zd
