// The build-mode decision and the application namespace of BuildMode.h.
//
// The mode is kept in a function-local static, whose initialisation the language makes
// once-only and safe against concurrent first calls.
#include "common/system/BuildMode.h"

#include <cstdlib>
#include <cstring>

#include "common/platform/PlatformFolders.h"

namespace hxc {

namespace {

// The null test must come first: an unset variable arrives as null, which strcmp may not be given.
bool equals(char const* value, char const* expected) {
  return value != nullptr && std::strcmp(value, expected) == 0;
}

// Other spellings, such as "yes" or "1", count as no.
bool isYes(char const* value) {
  return equals(value, "Y") || equals(value, "YES");
}

char const* buildModeEnvironment(char const* name) {
  return std::getenv(name);
}

} // namespace

int32_t decideAppBuildMode(String const& homeFolder, EnvironmentLookup const& environment) {
  // The home folder is tested before any variable, so it outranks the test settings below.
  if (homeFolder.findSubstring(String("ZendriOSXUITests")) >= 0 ||
      homeFolder.findSubstring(String("ZendriAppStoreUITests")) >= 0) {
    return kBuildModeDevelopment;
  }
  if (equals(environment("HXTEST_ENVIRONMENT"), "BASTEL") ||
      isYes(environment("HXTEST_XCODE_ENVIRONMENT"))) {
    return kBuildModeTest;
  }
  // This reads the PWD variable, not the actual working directory; when it is unset, the mode
  // falls through to release.
  if (char const* const workingFolder = environment("PWD")) {
    if (std::strcmp(workingFolder, "/tmp") == 0) {
      return kBuildModeTest;
    }
    // Only the last component counts: "/work/Debug" gives development, "/work/Debug/bin" gives
    // release.
    if (String(workingFolder).lastPathComponent() == "Debug") {
      return kBuildModeDevelopment;
    }
  }
  return kBuildModeRelease;
}

bool useQuorrelServer(EnvironmentLookup const& environment) {
  return isYes(environment("USE_QUORREL_SERVER"));
}

AppNamespace appNamespaceForBuildMode(int32_t mode, EnvironmentLookup const& environment) {
  AppNamespace names{String("Zendri"), String("zendri")};
  if (mode == kBuildModeDevelopment) {
    String suffix;
    // The switch wins over APP_DEBUG_NAMESPACE, which is then not read at all.
    if (useQuorrelServer(environment)) {
      suffix = String("Quorrel");
    } else if (char const* const custom = environment("APP_DEBUG_NAMESPACE")) {
      suffix = String(custom);
    }
    names.displayName.appendString(String("Debug"));
    names.dottedName.appendString(String(".debug"));
    // A variable that is set but empty leaves no dangling separator. With "Foo" the names become
    // "ZendriDebug-Foo" and "zendri.debug.foo".
    if (suffix.length() > 0) {
      names.displayName.appendString(String("-") + suffix);
      names.dottedName.appendString(String(".") + suffix.lowercase());
    }
  } else if (mode == kBuildModeTest) {
    names.displayName.appendString(String("Test"));
    names.dottedName.appendString(String(".test"));
  }
  // Release, like any unrecognised mode value, keeps the bare names.
  return names;
}

int32_t currentAppBuildMode() {
  static int32_t const mode = decideAppBuildMode(platformHomeFolder(), buildModeEnvironment);
  return mode;
}

bool useQuorrelServer() {
  return useQuorrelServer(buildModeEnvironment);
}

AppNamespace currentAppNamespace() {
  // The mode is fixed after the first call but the suffix is not, so in development a changed
  // APP_DEBUG_NAMESPACE shows up in the next result.
  return appNamespaceForBuildMode(currentAppBuildMode(), buildModeEnvironment);
}

} // namespace hxc
