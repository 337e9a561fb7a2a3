// zd::macOSSandboxEnabled: whether the process runs confined to the files the user granted it
// (the application sandbox), decided once per process from the environment. User-interface
// tests can force either answer.
//
// Any thread: computed under a once-flag, then read.
#pragma once

#include "common/system/BuildMode.h"

namespace zd {

[[nodiscard]] bool macOSSandboxEnabled();

// The decision itself: with "ZENDRI_RUNNING_UNDER_UI_TESTS" exactly "1", true when
// "ZENDRI_UI_TEST_FORCE_SANDBOX" lower-cased is "y"; otherwise true when
// "APP_SANDBOX_CONTAINER_ID" is set, whatever its value.
[[nodiscard]] bool sandboxEnabledInEnvironment(hxc::EnvironmentLookup const& environment);

} // namespace zd
