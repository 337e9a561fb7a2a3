// Tests of the server table: the forms of its six entries, the test build mode's bundle server,
// and the ports with their environment override.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "common/system/ServerTable.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

std::string entry(std::map<String, String> const& table, char const* key) {
  auto const found = table.find(String(key));
  return found != table.end() ? found->second.getStdString() : std::string("(missing)");
}

TEST(ServerTable, EntriesHaveTheirFixedSchemesPortsAndSlashes) {
  auto const table = buildServerTable(kBuildModeRelease);
  EXPECT_EQ(table.size(), 6u);
  std::string const webapp = entry(table, "zdw-server");
  EXPECT_TRUE(webapp.starts_with("https://") && webapp.ends_with("/") && webapp.size() > 9) << webapp;
  for (char const* host : {"zdc-sync-server", "zdc-notify-server"}) {
    std::string const name = entry(table, host);
    EXPECT_TRUE(!name.empty() && name.find_first_of(":/") == std::string::npos) << host << ": " << name;
  }
  EXPECT_EQ(entry(table, "zdc-storage-server"), "");
  std::string const asset = entry(table, "zdc-asset-server");
  EXPECT_TRUE(asset.starts_with("http://") && asset.ends_with(":8111")) << asset;
  std::string const bundle = entry(table, "zd-bundle-server");
  EXPECT_TRUE(bundle.starts_with("https://") && !bundle.ends_with("/")) << bundle;
}

TEST(ServerTable, TestBuildModeChangesOnlyTheBundleServer) {
  auto const release = buildServerTable(kBuildModeRelease);
  for (int32_t mode : {kBuildModeDevelopment, kBuildModeTest}) {
    auto expected = release;
    if (mode == kBuildModeTest) {
      expected[String("zd-bundle-server")] = String("http://:5000/");
    }
    EXPECT_EQ(buildServerTable(mode), expected) << mode;
  }
}

TEST(ServerTable, LookupOfTheStorageRoleOrAnUnknownKeyIsEmpty) {
  EXPECT_EQ(lookupZendriURL(String("zdc-storage-server")), "");
  EXPECT_EQ(lookupZendriURL(String("no-such-server")), "");
  EXPECT_EQ(lookupZendriURL(String("")), "");
}

TEST(ServerTable, WebPagesArePathComponentsOfTheWebapp) {
  EXPECT_EQ(WebappVanethMarketingPageURL(), WebappURL() + String("zendri-vaneth"));
  EXPECT_EQ(WebappVanethHomePageURL(), WebappURL() + String("vaneth"));
  EXPECT_FALSE(usingLocalhostServers());
}

// Guards against a port override outside 1...65535 (or not a number) aiming the collaboration
// connection at a port that cannot exist.
TEST(ServerTable, VanethPortAcceptsOnlyAPortNumberFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    int32_t expected;
  } const cases[] = {
      {std::nullopt, 3000}, {"", 3000},       {"4000", 4000},  {" 4000\t", 4000}, {"1", 1},
      {"65535", 65535},     {"65536", 3000},  {"0", 3000},     {"-1", 3000},      {"+4000", 3000},
      {"4000x", 3000},      {"abc", 3000},    {"99999999999999999999", 3000},     {"40 00", 3000},
  };
  for (Case const& c : cases) {
    auto const lookup = [&c](char const* name) -> char const* {
      return std::string(name) == "ZENDRI_VANETH_PORT" && c.value ? c.value->c_str() : nullptr;
    };
    EXPECT_EQ(VanethServerPort(lookup), c.expected) << c.value.value_or("(unset)");
  }
  EXPECT_EQ(NotificationServerPort(), 3200);
}

// Checks the process-wide accessors in a process whose mode and environment the parent chose.
int serverTableRole(std::string const& mode) {
  auto const release = buildServerTable(kBuildModeRelease);
  std::string const bundle = mode == "test" ? "http://:5000/" : release.at(String("zd-bundle-server")).getStdString();
  if (BundleServerURL() != bundle.c_str()) {
    return 1;
  }
  if (WebappURL() != release.at(String("zdw-server")) || VanethServerURL() != release.at(String("zdc-sync-server")) ||
      AssetServerURL() != release.at(String("zdc-asset-server")) ||
      NotificationServerHost() != release.at(String("zdc-notify-server"))) {
    return 2;
  }
  if (VanethServerPort() != 4000 || NotificationServerPort() != 3200) {
    return 3;
  }
  setenv("ZENDRI_VANETH_PORT", "", 1);
  return VanethServerPort() == 3000 ? 0 : 4;
}
HXC_TEST_CHILD_ROLE_REGISTER("server-table", serverTableRole);

TEST(ServerTable, ProcessTableFollowsTheBuildModeAndPortFollowsTheEnvironment) {
  test::TestHomeFolder home;
  test::ChildOutcome const inTest = test::runChildRole(
      "server-table", "test", {{"HXTEST_ENVIRONMENT", "BASTEL"}, {"ZENDRI_VANETH_PORT", "4000"}});
  ASSERT_TRUE(inTest.exited);
  EXPECT_EQ(inTest.exitCode, 0);
  test::ChildOutcome const inRelease = test::runChildRole(
      "server-table", "release",
      {{"HXTEST_ENVIRONMENT", "none"}, {"HXTEST_XCODE_ENVIRONMENT", "no"}, {"PWD", "/somewhere"}, {"ZENDRI_VANETH_PORT", "4000"}});
  ASSERT_TRUE(inRelease.exited);
  EXPECT_EQ(inRelease.exitCode, 0);
}

} // namespace
} // namespace hxc
