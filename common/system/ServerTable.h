// The table of the web service's servers, keyed by role, and the accessors through which the
// rest of the system reaches each role's address and port.
//
// The table is built once per process, on first use, under a once-only initialiser, and never
// changes afterwards; lookups come from any thread without a lock. The port accessor reads the
// environment at every call.
#pragma once

#include <cstdint>
#include <map>

#include "common/core/String.h"
#include "common/system/BuildMode.h"

namespace hxc {

inline constexpr int32_t kDefaultVanethServerPort = 3000;
inline constexpr int32_t kNotificationServerPort = 3200;

// The six entries ("zdw-server", "zdc-sync-server", "zdc-storage-server", "zdc-asset-server",
// "zdc-notify-server", "zd-bundle-server") for a build mode; in the test mode the bundle
// server is "http://:5000/" (an empty host, port 5000).
[[nodiscard]] std::map<String, String> buildServerTable(int32_t buildMode);

// The process's table (built for currentAppBuildMode) entry, or the empty string.
[[nodiscard]] String lookupZendriURL(String const& key);

// https, the host and a trailing "/".
[[nodiscard]] String WebappURL();
// The host name alone.
[[nodiscard]] String VanethServerURL();
// http, the host and port 8111, no trailing "/".
[[nodiscard]] String AssetServerURL();
// The host name alone.
[[nodiscard]] String NotificationServerHost();
// https and the host, no trailing "/" (the test URL in the test build mode).
[[nodiscard]] String BundleServerURL();
// WebappURL with the path component "zendri-vaneth" / "vaneth".
[[nodiscard]] String WebappVanethMarketingPageURL();
[[nodiscard]] String WebappVanethHomePageURL();

// 3000, or ZENDRI_VANETH_PORT when it holds a port: decimal digits alone (surrounding spaces
// and tabs allowed) of a value from 1 to 65535. Anything else, "0", "70000", "-1" and "4000x"
// included, falls back to 3000 rather than aiming the connection at a port that cannot be.
[[nodiscard]] int32_t VanethServerPort();
[[nodiscard]] int32_t VanethServerPort(EnvironmentLookup const& environment);
// 3200, whatever the environment holds.
[[nodiscard]] int32_t NotificationServerPort();

// False: the system works against the servers of the table.
[[nodiscard]] bool usingLocalhostServers();

} // namespace hxc
