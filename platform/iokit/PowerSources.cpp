// zd::iokit: power supplies from sysfs, changes from udev and a fallback timer.
#include "platform/iokit/PowerSources.h"

#include <poll.h>

#include <libudev.h>

#include "common/core/Data.h"
#include "common/platform/MainLoop.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd::iokit {

namespace {

// The first line of a sysfs attribute, trimmed; empty when it cannot be read.
hxc::String attribute(hxc::String const& supply, char const* name) {
  std::shared_ptr<hxc::Data> data = hxc::readFromPath(supply.stringByAppendingPathComponent(hxc::String(name)));
  if (!data) {
    return hxc::String();
  }
  hxc::String text(*data);
  text.trim();
  return text;
}

// Whether a supply powers the computer itself. The kernel lists the batteries of wireless mice,
// keyboards and headsets (and the chargers of such devices) with scope "Device"; only supplies of
// scope "System", or with no scope at all, as most laptop batteries and adapters have, count.
bool powersTheSystem(hxc::String const& supply) {
  hxc::String const scope = attribute(supply, "scope");
  return scope.length() == 0 || scope == "System";
}

template <typename Predicate>
bool anySupply(hxc::String const& root, Predicate&& predicate) {
  auto [entries, error] = hxc::contentsOfDirectoryAtPath(root);
  if (error) {
    return false;
  }
  for (hxc::String const& supply : entries) {
    if (predicate(supply)) {
      return true;
    }
  }
  return false;
}

} // namespace

PowerSources::PowerSources(hxc::String root) : _root(std::move(root)) {}

bool PowerSources::externalPowerAdapterAttached() const {
  return anySupply(_root, [](hxc::String const& supply) {
    hxc::String const type = attribute(supply, "type");
    return powersTheSystem(supply) && type.length() != 0 && type != "Battery" && attribute(supply, "online") == "1";
  });
}

bool PowerSources::batteryPresent() const {
  return anySupply(_root, [](hxc::String const& supply) {
    if (attribute(supply, "type") != "Battery" || !powersTheSystem(supply)) {
      return false;
    }
    hxc::String const present = attribute(supply, "present");
    return present.length() == 0 || present == "1";
  });
}

std::shared_ptr<PowerSourceNotifications> PowerSourceNotifications::create(std::function<void()> handler,
                                                                           double fallbackSeconds) {
  auto notifications = std::make_shared<PowerSourceNotifications>();
  notifications->_handler = std::move(handler);
  notifications->_fallbackSeconds = fallbackSeconds;
  notifications->_installUdev();
  notifications->_scheduleTimer();
  return notifications;
}

PowerSourceNotifications::~PowerSourceNotifications() {
  if (_sourceId != 0) {
    hxc::MainLoop::shared().removeSource(_sourceId);
  }
  if (_monitor != nullptr) {
    udev_monitor_unref(_monitor);
  }
  if (_udev != nullptr) {
    udev_unref(_udev);
  }
}

void PowerSourceNotifications::_installUdev() {
  _udev = udev_new();
  if (_udev == nullptr) {
    return;
  }
  _monitor = udev_monitor_new_from_netlink(_udev, "udev");
  if (_monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(_monitor, "power_supply", nullptr) < 0 ||
      udev_monitor_enable_receiving(_monitor) < 0) {
    return; // the timer alone serves
  }
  int const fd = udev_monitor_get_fd(_monitor);
  if (fd < 0) {
    return;
  }
  std::weak_ptr<PowerSourceNotifications> weakSelf = weak_from_this();
  _sourceId = hxc::MainLoop::shared().addSource(fd, POLLIN, [weakSelf](short) {
    if (auto self = weakSelf.lock()) {
      self->_receive();
    }
  });
}

void PowerSourceNotifications::_receive() {
  bool any = false;
  while (udev_device* device = udev_monitor_receive_device(_monitor)) {
    udev_device_unref(device);
    any = true;
  }
  if (any && _handler) {
    _handler();
  }
}

void PowerSourceNotifications::_scheduleTimer() {
  std::weak_ptr<PowerSourceNotifications> weakSelf = weak_from_this();
  hxc::QueueManager::applicationQueue()->dispatchAfter(_fallbackSeconds, [weakSelf] {
    if (auto self = weakSelf.lock()) {
      if (self->_handler) {
        self->_handler();
      }
      self->_scheduleTimer();
    }
  });
}

} // namespace zd::iokit
