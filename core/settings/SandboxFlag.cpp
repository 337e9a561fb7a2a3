// zd::macOSSandboxEnabled: the sandbox flag, from the environment, once.
#include "core/settings/SandboxFlag.h"

#include <cstdlib>
#include <mutex>

#include "common/core/String.h"

namespace zd {

bool sandboxEnabledInEnvironment(hxc::EnvironmentLookup const& environment) {
  char const* uiTests = environment("ZENDRI_RUNNING_UNDER_UI_TESTS");
  if (uiTests != nullptr && hxc::String(uiTests) == "1") {
    char const* force = environment("ZENDRI_UI_TEST_FORCE_SANDBOX");
    return force != nullptr && hxc::String(force).lowercase() == "y";
  }
  return environment("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

bool macOSSandboxEnabled() {
  static std::once_flag once;
  static bool enabled = false;
  std::call_once(once, [] { enabled = sandboxEnabledInEnvironment([](char const* name) { return std::getenv(name); }); });
  return enabled;
}

} // namespace zd
