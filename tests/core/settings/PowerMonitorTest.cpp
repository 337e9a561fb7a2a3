// The power monitor over a fake power-supply folder, and power-save mode.
#include "core/settings/PowerMonitor.h"

#include <gtest/gtest.h>

#include "core/settings/Settings.h"
#include "platform/iokit/PowerSources.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

using namespace std::chrono_literals;

// The fixture builds a folder laid out like Linux's /sys/class/power_supply, with one subfolder
// per supply and one small file per property. PowerSources reads that folder, PowerMonitor polls
// it every 0.02 seconds, and PowerSaveOn combines the monitor's status with the policy in the
// settings. Tests write the files before calling make(), because they ask for the status straight
// afterwards. Later changes are noticed only while the main loop runs.
class PowerMonitorTest : public ::testing::Test {
protected:
  std::shared_ptr<PowerMonitor> make() {
    auto monitor = std::make_shared<PowerMonitor>();
    monitor->safeInit(std::make_shared<iokit::PowerSources>(hxc::String(folder.root())), 0.02);
    return monitor;
  }
  void laptop(char const* online) {
    test::writeFile(folder.path("AC/type"), "Mains\n");
    test::writeFile(folder.path("AC/online"), online);
    test::writeFile(folder.path("BAT0/type"), "Battery\n");
    test::writeFile(folder.path("BAT0/present"), "1\n");
  }

  test::ScratchFolder folder;
  std::shared_ptr<Settings> settings = Settings::createFromPath(hxc::String());
};

TEST_F(PowerMonitorTest, PluggingInFiresTheObserversOnceAndEndsPowerSave) {
  laptop("0\n");
  auto monitor = make();
  EXPECT_EQ(monitor->powerStatus(), PowerMonitor::kOnBattery);
  EXPECT_TRUE(PowerSaveOn(*settings, *monitor));
  int firings = 0;
  // The token has to stay in a named variable, since the observer is registered only while it
  // lives.
  auto token = monitor->powerStatusObservable()->addObserverBlock([&] { ++firings; });
  // At 0.02 seconds per poll, 100 ms leaves room for about five polls.
  test::runMainLoopFor(100ms); // several polls without a change fire nothing
  EXPECT_EQ(firings, 0);

  test::writeFile(folder.path("AC/online"), "1\n");
  ASSERT_TRUE(test::runMainLoopUntil([&] { return firings == 1; }));
  // Further polls see the same "1" and must not fire again: observers hear about changes, not
  // readings.
  test::runMainLoopFor(100ms);
  EXPECT_EQ(firings, 1);
  EXPECT_EQ(monitor->powerStatus(), PowerMonitor::kOnExternalPower);
  EXPECT_FALSE(PowerSaveOn(*settings, *monitor));
}

TEST_F(PowerMonitorTest, ADesktopWithAWirelessMouseIsNotOnBatteryAndALaptopBatteryIs) {
  test::writeFile(folder.path("hidpp_battery_0/type"), "Battery\n");
  test::writeFile(folder.path("hidpp_battery_0/scope"), "Device\n");
  test::writeFile(folder.path("hidpp_battery_0/status"), "Discharging\n");
  auto desktop = make();
  EXPECT_EQ(desktop->powerStatus(), PowerMonitor::kOnExternalPower);
  EXPECT_FALSE(PowerSaveOn(*settings, *desktop));

  // The mouse's files stay in place, so this also shows that a supply of scope Device does not
  // hide a real battery beside it.
  test::writeFile(folder.path("BAT0/type"), "Battery\n");
  test::writeFile(folder.path("BAT0/scope"), "System\n");
  test::writeFile(folder.path("BAT0/status"), "Discharging\n");
  auto laptop = make();
  EXPECT_EQ(laptop->powerStatus(), PowerMonitor::kOnBattery);
  EXPECT_TRUE(PowerSaveOn(*settings, *laptop));
}

TEST_F(PowerMonitorTest, DesktopMachinesAndTheFullCapacityPolicyNeverSavePower) {
  // Mains reads offline here, but with no battery present the machine must be running on external
  // power.
  test::writeFile(folder.path("AC/type"), "Mains\n");
  test::writeFile(folder.path("AC/online"), "0\n");
  auto desktop = make();
  EXPECT_EQ(desktop->powerStatus(), PowerMonitor::kOnExternalPower);
  EXPECT_FALSE(PowerSaveOn(*settings, *desktop));

  laptop("0\n");
  auto onBattery = make();
  // The monitor still reports battery power. PowerSaveOn reads the policy at each call, so
  // changing it back below takes effect on the same monitor.
  settings->setPowerSavePolicy(PowerSavePolicyFullCapacity);
  EXPECT_FALSE(PowerSaveOn(*settings, *onBattery));
  settings->setPowerSavePolicy(PowerSavePolicyOptimiseOnBattery);
  EXPECT_TRUE(PowerSaveOn(*settings, *onBattery));
}

} // namespace
} // namespace zd
