// zdosx platform checks.
#include "ui/kit/categories/ZDOSXPlatformChecks.h"

namespace zdosx {

// Answers from a fixed version, 10.14.0, without asking the system: isMojave is true because 14
// exceeds 13, and the beta check is constantly false.
OperatingSystemVersion runningSystemVersion() { return OperatingSystemVersion{10, 14, 0}; }

bool isMojaveVersion(OperatingSystemVersion const& version) {
  return (version.major == 10 && version.minor > 13) || version.major > 10;
}

bool isMojave() { return isMojaveVersion(runningSystemVersion()); }

bool isMacOSBeta() { return false; }

} // namespace zdosx
