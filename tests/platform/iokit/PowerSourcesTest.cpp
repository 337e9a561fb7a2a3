// Power supplies read from a fake sysfs folder.
#include "platform/iokit/PowerSources.h"

#include <gtest/gtest.h>

#include "tests/core/CoreTestSupport.h"

namespace zd::iokit {
namespace {

// Each row writes a set of attribute files into a folder, points a PowerSources at it and checks
// the two answers separately. The rows settle that a Mains or USB supply counts as an adapter when
// online reads 1, that a battery with no present file counts while present 0 does not, and that a
// battery's online value does not make it an adapter. The values end in a newline, so the reader
// has to cope with it.
TEST(PowerSources, AdapterAndBatteryFromTheSupplyFolder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    bool adapter;
    bool battery;
  } const cases[] = {
      {{}, false, false},
      {{{"AC/type", "Mains\n"}, {"AC/online", "1\n"}}, true, false},
      {{{"AC/type", "Mains\n"}, {"AC/online", "0\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/present", "1\n"}}, false, true},
      {{{"BAT0/type", "Battery\n"}}, false, true},
      {{{"BAT0/type", "Battery\n"}, {"BAT0/present", "0\n"}, {"BAT0/online", "1\n"}}, false, false},
      {{{"ucsi-source-psy-USBC000:001/type", "USB\n"}, {"ucsi-source-psy-USBC000:001/online", "1\n"}}, true, false},
      // A wireless mouse's battery and its charging cradle power a device, not the computer.
      {{{"hidpp_battery_0/type", "Battery\n"}, {"hidpp_battery_0/scope", "Device\n"},
        {"hidpp_battery_0/status", "Discharging\n"}},
       false, false},
      {{{"cradle/type", "USB\n"}, {"cradle/scope", "Device\n"}, {"cradle/online", "1\n"}}, false, false},
      {{{"BAT1/type", "Battery\n"}, {"BAT1/scope", "System\n"}, {"BAT1/status", "Discharging\n"}}, false, true},
  };
  for (auto const& c : cases) {
    // A new folder for each row keeps one row's supplies out of the next.
    test::ScratchFolder folder;
    for (auto const& [name, text] : c.files) {
      test::writeFile(folder.path(name), text);
    }
    PowerSources sources{hxc::String(folder.root())};
    EXPECT_EQ(sources.externalPowerAdapterAttached(), c.adapter);
    EXPECT_EQ(sources.batteryPresent(), c.battery);
  }
  // A folder that does not exist gives the same answers as the first row's lack of supplies.
  PowerSources missing{hxc::String("/nonexistent/power_supply")};
  EXPECT_FALSE(missing.externalPowerAdapterAttached());
  EXPECT_FALSE(missing.batteryPresent());
}

} // namespace
} // namespace zd::iokit
