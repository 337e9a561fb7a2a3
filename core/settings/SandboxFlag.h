// zd::macOSSandboxEnabled: whether the process runs confined to the files the user granted it
// (on Linux: inside a Flatpak sandbox, where files come through the desktop portals), decided
// once per process from the environment. User-interface tests can force either answer.
//
// Any thread: computed under a once-flag, then read.
#pragma once

#include <functional>
#include <optional>

#include "common/system/BuildMode.h"

namespace zd {

[[nodiscard]] bool macOSSandboxEnabled();

// Tests that run the whole program in their own process turn the flag on (or off) around
// themselves; nothing gives the environment's answer back. Any thread.
void setSandboxEnabledForTesting(std::optional<bool> enabled);

// Whether a file exists at an absolute path; the file system by default, tests hand in a table.
using FileExistsLookup = std::function<bool(char const* path)>;

// The decision itself: with "ZENDRI_RUNNING_UNDER_UI_TESTS" exactly "1", true when
// "ZENDRI_UI_TEST_FORCE_SANDBOX" lower-cased is "y"; otherwise true when the process runs under
// Flatpak: "FLATPAK_ID" is set (whatever its value) or the file "/.flatpak-info" exists.
[[nodiscard]] bool sandboxEnabledInEnvironment(hxc::EnvironmentLookup const& environment,
                                               FileExistsLookup const& fileExists);

} // namespace zd
