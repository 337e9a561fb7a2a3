// The sandbox flag from the environment.
#include "core/settings/SandboxFlag.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace zd {
namespace {

TEST(SandboxFlag, DecidedByTheContainerOrTheUserInterfaceTestSwitch) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool expected;
  } const cases[] = {
      {{}, false},
      {{{"APP_SANDBOX_CONTAINER_ID", ""}}, true},
      {{{"APP_SANDBOX_CONTAINER_ID", "zendri"}}, true},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "Y"}}, true},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "y"}}, true},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"APP_SANDBOX_CONTAINER_ID", "x"}}, false},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "1"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "yes"}, {"APP_SANDBOX_CONTAINER_ID", "x"}},
       false},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "true"}, {"APP_SANDBOX_CONTAINER_ID", "x"}}, true},
      {{{"ZENDRI_RUNNING_UNDER_UI_TESTS", "01"}, {"ZENDRI_UI_TEST_FORCE_SANDBOX", "y"}}, false},
  };
  for (auto const& c : cases) {
    auto lookup = [&](char const* name) -> char const* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(sandboxEnabledInEnvironment(lookup), c.expected);
  }
}

TEST(SandboxFlag, DecidedOncePerProcess) {
  bool const first = macOSSandboxEnabled();
  setenv("APP_SANDBOX_CONTAINER_ID", "later", 1);
  EXPECT_EQ(macOSSandboxEnabled(), first);
  unsetenv("APP_SANDBOX_CONTAINER_ID");
}

} // namespace
} // namespace zd
