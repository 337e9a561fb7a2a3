// The build mode of the process (release, development or test) and the application namespace
// derived from it: the display name that names the application-support folder and the dotted
// name that identifiers are built from.
//
// The mode is decided once per process, on first use, from the home folder and the
// environment, and never changes; a test that needs another mode runs a child process. The
// namespace and the Quorrel switch read the environment afresh at every call. Any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "common/core/String.h"

namespace hxc {

inline constexpr int32_t kBuildModeRelease = 0;
inline constexpr int32_t kBuildModeDevelopment = 1;
inline constexpr int32_t kBuildModeTest = 2;

// The names of the running application variant; a plain value.
struct AppNamespace {
  String displayName; // "Zendri", "ZendriDebug", "ZendriDebug-<suffix>" or "ZendriTest"
  String
      dottedName; // "zendri", "zendri.debug", "zendri.debug.<suffix lower case>" or "zendri.test"
};

// How the environment is read: the value of a variable, or null when it is not set. getenv by
// default; tests hand in a table.
using EnvironmentLookup = std::function<char const*(char const* name)>;

// The process's build mode, decided by decideAppBuildMode on the platform home folder
// (PlatformFolders.h) and the process environment at the first call, under a once-only
// initialiser; every caller gets the same value.
[[nodiscard]] int32_t currentAppBuildMode();

// USE_QUORREL_SERVER is exactly "Y" or "YES".
[[nodiscard]] bool useQuorrelServer();

// appNamespaceForBuildMode of the process's mode and environment.
[[nodiscard]] AppNamespace currentAppNamespace();

// The decision itself, in this order, all comparisons exact and case-sensitive:
//  1. the home folder contains "ZendriOSXUITests" or "ZendriAppStoreUITests": development;
//  2. HXTEST_ENVIRONMENT is "BASTEL", or HXTEST_XCODE_ENVIRONMENT is "Y" or "YES": test;
//  3. PWD is "/tmp": test; PWD's last path component is "Debug": development;
//  4. otherwise release.
[[nodiscard]] int32_t decideAppBuildMode(String const& homeFolder,
                                         EnvironmentLookup const& environment);

// "Zendri"/"zendri", with "Debug"/".debug" in development, followed by "-" and the suffix /
// "." and the suffix in lower case when there is one (the suffix is "Quorrel" when
// USE_QUORREL_SERVER is "Y" or "YES", else APP_DEBUG_NAMESPACE); with "Test"/".test" in test.
[[nodiscard]] AppNamespace appNamespaceForBuildMode(int32_t mode,
                                                    EnvironmentLookup const& environment);

[[nodiscard]] bool useQuorrelServer(EnvironmentLookup const& environment);

} // namespace hxc
