// zd::iokit: the platform's power-source services on Linux. PowerSources reads the kernel's
// power-supply folder (/sys/class/power_supply, or a fake one in tests): whether an external
// adapter (mains) is online and whether a battery is present. PowerSourceNotifications calls
// a handler on the main thread whenever a power supply changes: on udev "power_supply" events,
// and on a slow timer as a fallback where udev says nothing (containers).
//
// PowerSources is immutable and reads the files afresh at every call: any thread.
// PowerSourceNotifications is made and destroyed on any thread; its handler runs on the main
// thread (the main loop), never after destruction has returned on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/String.h"

struct udev;
struct udev_monitor;

namespace zd::iokit {

class PowerSources {
public:
  explicit PowerSources(hxc::String root = hxc::String("/sys/class/power_supply"));

  // A supply of type "Mains" (or "USB", "USB_C", ...; anything but a battery) whose "online" is 1.
  [[nodiscard]] bool externalPowerAdapterAttached() const;
  // A supply of type "Battery" whose "present" is 1 (or says nothing about it).
  [[nodiscard]] bool batteryPresent() const;

  [[nodiscard]] hxc::String const& root() const { return _root; }

private:
  hxc::String _root;
};

class PowerSourceNotifications : public std::enable_shared_from_this<PowerSourceNotifications> {
public:
  PowerSourceNotifications() = default;
  PowerSourceNotifications(PowerSourceNotifications const&) = delete;
  PowerSourceNotifications& operator=(PowerSourceNotifications const&) = delete;
  ~PowerSourceNotifications();

  // Listens for udev power-supply events and polls every fallbackSeconds.
  [[nodiscard]] static std::shared_ptr<PowerSourceNotifications> create(std::function<void()> handler,
                                                                        double fallbackSeconds);

  // Whether udev events are being received (false: the timer alone serves).
  [[nodiscard]] bool listensToUdev() const { return _sourceId != 0; }

private:
  void _installUdev();
  void _scheduleTimer();
  void _receive();

  std::function<void()> _handler;
  double _fallbackSeconds = 60.0;
  ::udev* _udev = nullptr;
  ::udev_monitor* _monitor = nullptr;
  uint64_t _sourceId = 0; // the main loop's source; 0 when udev is not listened to
};

} // namespace zd::iokit
