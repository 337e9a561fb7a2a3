// Application facts, path lists and the run-loop wait.
#include "core/settings/ApplicationFacts.h"

#include <ctime>
#include <mutex>

#include "common/core/StringFormat.h"
#include "common/platform/RunLoopWait.h"

#ifndef ZENDRI_VERSION
// Supplies fixed application texts, splits typed path lists and wraps the shared run-loop wait;
// the version macros fall back to zeros when the build defines none.
#define ZENDRI_VERSION "0.0"
#endif
#ifndef ZENDRI_BUILD_NUMBER
#define ZENDRI_BUILD_NUMBER "0"
#endif

namespace zd {

char32_t ZDObjectPlaceholderCharacter() {
  return U'\uFFFC';
}

hxc::String ZDObjectPlaceholderString() {
  static std::once_flag once;
  static hxc::String const* placeholder = nullptr;
  // Concurrent first callers wait here until the one allocation is done; later calls just copy the
  // string.
  std::call_once(once, [] { placeholder = new hxc::String(ZDObjectPlaceholderCharacter()); });
  return *placeholder;
}

hxc::String platformDisplayName() {
  return hxc::String("Linux");
}

hxc::String versionString() {
  return hxc::sprintF(hxc::String("%@ (%@)"), hxc::String(ZENDRI_VERSION), hxc::String(ZENDRI_BUILD_NUMBER));
}

hxc::String zendriPlatformVersionString() {
  return hxc::sprintF(hxc::String("Zendri %@ v%@"), platformDisplayName(), versionString());
}

hxc::String shortCopyrightString() {
  std::time_t const now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's own struct, so threads do not share the static buffer of localtime.
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2025 is held as 125.
  return hxc::String("\u00A9 2016-") + hxc::String(local.tm_year + 1900) + hxc::String(" The Zendri Developers");
}

hxc::String zendriBuildScriptExtension() {
  return hxc::String("zdbuild");
}

std::vector<hxc::String> pathsFromPathString(hxc::String const& paths) {
  if (paths.length() == 0) {
    return {};
  }
  // The first separator that splits wins: "a,b;c" gives "a" and "b;c", while "a;b:c" has no comma
  // and gives "a" and "b:c".
  for (char const* separator : {",", ";"}) {
    std::vector<hxc::String> pieces = paths.splitOnSeparator(hxc::String(separator));
    if (pieces.size() != 1) {
      return pieces;
    }
  }
  return paths.splitOnSeparator(hxc::String(":"));
}

void startRunLoop() {
  hxc::RunLoopWait::shared().startRunloop();
}

void stopRunLoop() {
  hxc::RunLoopWait::shared().stopRunloop();
}

} // namespace zd
