// zdosx platform checks: which generation of the window system the interface runs on. Our
// stand-in offers what the modern system offers (role colours that follow a dark appearance,
// bars without their own borders), so isMojave answers true. isMacOSBeta answers false: a guess
// from the calendar month would flag released systems as pre-releases every summer, and no
// reliable signal of a pre-release system exists here.
//
// Threads: any.
#pragma once

#include <cstdint>

namespace zdosx {

struct OperatingSystemVersion {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
};

// The version of the window system the interface behaves like.
[[nodiscard]] OperatingSystemVersion runningSystemVersion();
// Major above 10, or 10 with a minor above 13.
[[nodiscard]] bool isMojaveVersion(OperatingSystemVersion const& version);
[[nodiscard]] bool isMojave();
// Always false (see above).
[[nodiscard]] bool isMacOSBeta();

} // namespace zdosx
