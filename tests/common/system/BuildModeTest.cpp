// Tests of the build-mode decision, the application namespace and the once-per-process mode.
#include "common/system/BuildMode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

using Variables = std::map<std::string, std::string>;

// Checks the build-mode decision and the names derived from it as tables of home folders and
// variables, with lookupIn standing in for the real environment. The lookup holds its map by
// reference, so the map must outlive it, and it answers nullptr for an absent name, which differs
// from an empty value. The once-per-process mode cannot be tested that way, so the last test
// starts a fresh child for each row. The child packs two readings of the mode into its exit code,
// and the parent compares that code with the row.
EnvironmentLookup lookupIn(Variables const& variables) {
  return [&variables](char const* name) -> char const* {
    auto const found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// Rows that satisfy two rules fix the precedence: a UI-test home with HXTEST_ENVIRONMENT set gives
// development, so the home wins, while a Debug folder with the same variable gives test, so the
// variable beats PWD. The near misses pin exact, case-sensitive matching: "/tmp" is test mode,
// "/tmp/" is release.
TEST(BuildMode, DecisionFollowsHomeThenTestVariablesThenWorkingFolder) {
  struct Case {
    char const* home;
    Variables variables;
    int32_t mode;
  } const cases[] = {
      {"/Users/me", {}, kBuildModeRelease},
      {"/Users/me/Library/Containers/ZendriOSXUITests/Data",
       {{"HXTEST_ENVIRONMENT", "BASTEL"}},
       kBuildModeDevelopment},
      {"/x/ZendriAppStoreUITests", {}, kBuildModeDevelopment},
      {"/x/zendriosxuitests", {}, kBuildModeRelease},
      {"/Users/me", {{"HXTEST_ENVIRONMENT", "BASTEL"}}, kBuildModeTest},
      {"/Users/me", {{"HXTEST_ENVIRONMENT", "bastel"}}, kBuildModeRelease},
      {"/Users/me", {{"HXTEST_XCODE_ENVIRONMENT", "yes"}}, kBuildModeRelease},
      {"/Users/me", {{"HXTEST_XCODE_ENVIRONMENT", "YES"}}, kBuildModeTest},
      {"/Users/me", {{"HXTEST_XCODE_ENVIRONMENT", "Y"}}, kBuildModeTest},
      {"/Users/me", {{"PWD", "/tmp"}}, kBuildModeTest},
      {"/Users/me", {{"PWD", "/tmp/"}}, kBuildModeRelease},
      {"/Users/me", {{"PWD", "/private/tmp"}}, kBuildModeRelease},
      {"/Users/me", {{"PWD", "/a/Build/Products/Debug"}}, kBuildModeDevelopment},
      {"/Users/me", {{"PWD", "/a/Build/Products/debug"}}, kBuildModeRelease},
      {"/Users/me", {{"PWD", "/a/Debug"}, {"HXTEST_ENVIRONMENT", "BASTEL"}}, kBuildModeTest},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(decideAppBuildMode(String(c.home), lookupIn(c.variables)), c.mode) << c.home;
  }
}

// Release and test ignore both variables. In development the server switch outranks
// APP_DEBUG_NAMESPACE, and an empty namespace adds no hyphen or dot. "MyBranch" keeps its case in
// the display name but becomes "mybranch" in the dotted one.
TEST(BuildMode, NamespaceCarriesTheModesSuffixes) {
  struct Case {
    int32_t mode;
    Variables variables;
    char const* displayName;
    char const* dottedName;
  } const cases[] = {
      {kBuildModeRelease, {{"APP_DEBUG_NAMESPACE", "X"}}, "Zendri", "zendri"},
      {kBuildModeDevelopment, {}, "ZendriDebug", "zendri.debug"},
      {kBuildModeDevelopment,
       {{"APP_DEBUG_NAMESPACE", "MyBranch"}},
       "ZendriDebug-MyBranch",
       "zendri.debug.mybranch"},
      {kBuildModeDevelopment,
       {{"USE_QUORREL_SERVER", "Y"}, {"APP_DEBUG_NAMESPACE", "MyBranch"}},
       "ZendriDebug-Quorrel",
       "zendri.debug.quorrel"},
      {kBuildModeDevelopment, {{"USE_QUORREL_SERVER", "yes"}}, "ZendriDebug", "zendri.debug"},
      {kBuildModeDevelopment, {{"APP_DEBUG_NAMESPACE", ""}}, "ZendriDebug", "zendri.debug"},
      {kBuildModeTest,
       {{"USE_QUORREL_SERVER", "YES"}, {"APP_DEBUG_NAMESPACE", "B"}},
       "ZendriTest",
       "zendri.test"},
  };
  for (Case const& c : cases) {
    AppNamespace const names = appNamespaceForBuildMode(c.mode, lookupIn(c.variables));
    EXPECT_EQ(names.displayName, String(c.displayName)) << c.displayName;
    EXPECT_EQ(names.dottedName, String(c.dottedName)) << c.displayName;
  }
}

TEST(BuildMode, QuorrelSwitchIsExactlyYOrYES) {
  for (auto const& [value, expected] : std::vector<std::pair<char const*, bool>>{
           {"Y", true}, {"YES", true}, {"y", false}, {"Yes", false}, {"", false}}) {
    Variables const variables{{"USE_QUORREL_SERVER", value}};
    EXPECT_EQ(useQuorrelServer(lookupIn(variables)), expected) << value;
  }
  // The unset case, where the lookup answers nullptr. The temporary map lives until the end of the
  // full expression, so the reference inside the lookup stays valid during the call.
  EXPECT_FALSE(useQuorrelServer(lookupIn(Variables{})));
}

// Child role: the mode from the real environment, asked for from several threads at once, then
// again after the environment has changed; exits with first * 10 + later, or 99 when the
// threads disagreed.
int buildModeRole(std::string const&) {
  // Sized before the threads start, so each one writes its own element and nothing reallocates; -1
  // marks an element not yet written.
  std::vector<int32_t> seen(8, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = currentAppBuildMode(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int32_t const mode : seen) {
    if (mode != seen.front()) {
      return 99;
    }
  }
  // Changed only after the joins, because setenv and unsetenv may not run beside threads reading
  // the environment. In the release child the new variables would decide for test mode, so a
  // second decision there would change the last digit.
  unsetenv("HXTEST_ENVIRONMENT");
  setenv("HXTEST_XCODE_ENVIRONMENT", "YES", 1);
  setenv("PWD", "/a/Debug", 1);
  // An unchanged mode m gives m * 10 + m, hence the m * 11 in the parent's table.
  return seen.front() * 10 + currentAppBuildMode();
}
// The name must match the one given to runChildRole; an unregistered role exits with 125.
HXC_TEST_CHILD_ROLE_REGISTER("build-mode", buildModeRole);

TEST(BuildMode, ProcessDecidesOnceFromItsEnvironment) {
  test::TestHomeFolder home;
  struct Case {
    std::vector<std::pair<std::string, std::string>> variables;
    int expected;
  } const cases[] = {
      {{{"HXTEST_ENVIRONMENT", "BASTEL"}, {"PWD", "/somewhere"}}, kBuildModeTest * 11},
      {{{"HXTEST_ENVIRONMENT", "none"}, {"PWD", "/somewhere"}, {"HXTEST_XCODE_ENVIRONMENT", "no"}},
       kBuildModeRelease * 11},
      {{{"HOME", home.path("ZendriOSXUITests")}, {"HXTEST_ENVIRONMENT", "BASTEL"}},
       kBuildModeDevelopment * 11},
  };
  for (Case const& c : cases) {
    // The row's variables replace inherited ones of the same name, so "none" and "no" keep the
    // release row independent of how the parent was started.
    test::ChildOutcome const outcome = test::runChildRole("build-mode", "", c.variables);
    // Checked first because exitCode stays -1 for a child that did not start or died by a signal.
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, c.expected);
  }
}

} // namespace
} // namespace hxc
