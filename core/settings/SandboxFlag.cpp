// zd::macOSSandboxEnabled: the sandbox flag, from the environment, once.
#include "core/settings/SandboxFlag.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "common/core/String.h"

namespace zd {

bool sandboxEnabledInEnvironment(hxc::EnvironmentLookup const& environment, FileExistsLookup const& fileExists) {
  char const* uiTests = environment("ZENDRI_RUNNING_UNDER_UI_TESTS");
  if (uiTests != nullptr && hxc::String(uiTests) == "1") {
    char const* force = environment("ZENDRI_UI_TEST_FORCE_SANDBOX");
    return force != nullptr && hxc::String(force).lowercase() == "y";
  }
  // Flatpak sets the application's identifier in the environment and puts its description of
  // the sandbox at the root of the sandbox's file system.
  return environment("FLATPAK_ID") != nullptr || (fileExists && fileExists("/.flatpak-info"));
}

namespace {

// -1: the environment's answer; 0 or 1: a test's.
std::atomic<int> sandboxFlagOverride{-1};

} // namespace

void setSandboxEnabledForTesting(std::optional<bool> enabled) {
  sandboxFlagOverride.store(enabled ? (*enabled ? 1 : 0) : -1, std::memory_order_release);
}

bool macOSSandboxEnabled() {
  int const forced = sandboxFlagOverride.load(std::memory_order_acquire);
  if (forced >= 0) {
    return forced == 1;
  }
  static std::once_flag once;
  static bool enabled = false;
  std::call_once(once, [] {
    enabled = sandboxEnabledInEnvironment([](char const* name) { return std::getenv(name); },
                                          [](char const* path) {
                                            struct stat status {};
                                            return ::stat(path, &status) == 0;
                                          });
  });
  return enabled;
}

} // namespace zd
