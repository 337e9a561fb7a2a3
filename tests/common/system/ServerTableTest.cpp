// Tests of the server table: the forms of its six placeholder entries, the test build mode's
// bundle server, a process whose deployment set nothing, and the ports with their environment
// override.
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

// The pages are path components of the web application (ServiceEndpointsTest checks a process
// with one set); without one there is no page to open.
TEST(ServerTable, WebPagesNeedAWebApplication) {
  ASSERT_EQ(WebappURL(), "");
  EXPECT_EQ(WebappVanethMarketingPageURL(), "");
  EXPECT_EQ(WebappVanethHomePageURL(), "");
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

// Checks the process-wide accessors in a process whose mode and environment the parent chose and
// whose deployment set no service: every service is unset (so never contacted), but for the
// test build mode's bundle server.
int serverTableRole(std::string const& mode) {
  std::string const bundle = mode == "test" ? "http://:5000/" : "";
  if (BundleServerURL() != bundle.c_str()) {
    return 1;
  }
  if (WebappURL() != "" || APIServerURL() != "" || VanethServerURL() != "" || AssetServerURL() != "" ||
      NotificationServerHost() != "" || TypesetServerURL() != "" || WebappVanethHomePageURL() != "") {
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
