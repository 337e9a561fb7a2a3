// The sandbox flag from the environment.
#include "core/settings/SandboxFlag.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace zd {
namespace {

// Each case passes sandboxEnabledInEnvironment a made-up set of variables and files through two
// callbacks, so the decision is tested without touching the real process. The second test calls
// macOSSandboxEnabled, which reads the real environment and keeps its first answer.
TEST(SandboxFlag, DecidedByFlatpakOrTheUserInterfaceTestSwitch) {
  // Only the exact value "1" puts the test switch in charge. With "true" the Flatpak variable
  // still decides, and with "01" the forcing variable is ignored.
  struct Case {
    std::map<std::string, std::string> environment;
    std::set<std::string> files;
    bool expected;
  } const cases[] = {
      {{}, {}, false},
      {{{"FLATPAK_ID", ""}}, {}, true},
      {{{"FLATPAK_ID", "app.zendri.Zendri"}}, {}, true},
      {{}, {"/.flatpak-info"}, true},
      // The macOS container variable means nothing here.
      {{{"APP_SANDBOX_CONTAINER_ID", "zendri"}}, {}, false},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "Y"}}, {}, true},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "y"}}, {}, true},
      // Under the tests' switch only the switch counts, Flatpak or not.
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"FLATPAK_ID", "x"}}, {"/.flatpak-info"}, false},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "yes"}, {"FLATPAK_ID", "x"}}, {}, false},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "true"}, {"FLATPAK_ID", "x"}}, {}, true},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "01"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "y"}}, {}, false},
  };
  for (auto const& c : cases) {
    // Null means unset, as with getenv. An empty FLATPAK_ID is set and therefore counts as
    // Flatpak.
    auto lookup = [&](char const* name) -> char const* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    auto exists = [&](char const* path) { return c.files.count(path) != 0; };
    EXPECT_EQ(sandboxEnabledInEnvironment(lookup, exists), c.expected)
        << c.environment.size() << " variables, " << c.files.size() << " files";
  }
}

TEST(SandboxFlag, DecidedOncePerProcess) {
  bool const first = macOSSandboxEnabled();
  // Set after the first call on purpose: an answer worked out afresh would now see Flatpak and
  // could differ from the first.
  setenv("FLATPAK_ID", "later", 1);
  EXPECT_EQ(macOSSandboxEnabled(), first);
  unsetenv("FLATPAK_ID");
}

} // namespace
} // namespace zd
