// The table of the web service's servers, keyed by role, and the accessors through which the
// rest of the system reaches each role's address and port.
//
// buildServerTable gives the placeholder hosts (under the reserved ".example" domain) that a
// deployment replaces. The process's table holds only what the deployment set
// (ServiceEndpoints.h): a service it did not set answers the empty text, so nothing can contact
// it. The table is built once per process, on first use, under a once-only initialiser, and
// never changes afterwards; lookups come from any thread without a lock. The collaboration
// port accessor reads the environment at every call.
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

// The process's table entry (what the deployment set; in the test build mode the bundle server
// is the test URL unless set), or the empty string. Besides the six roles the table holds
// "zdw-api-server" (the web service's API), "zd-typeset-server" (cloud typesetting) and
// "zd-software-update" (the update feed).
[[nodiscard]] String lookupZendriURL(String const& key);

// Each the empty text while the deployment has not set the service.
// https, the host and a trailing "/": the web application's pages.
[[nodiscard]] String WebappURL();
// The same form: the web service's API (the web application's address unless set apart).
[[nodiscard]] String APIServerURL();
// The host name alone.
[[nodiscard]] String VanethServerURL();
// http, the host and port, no trailing "/".
[[nodiscard]] String AssetServerURL();
// The host name alone.
[[nodiscard]] String NotificationServerHost();
// https and the host, no trailing "/" (the test URL in the test build mode).
[[nodiscard]] String BundleServerURL();
// The cloud typesetting server, no trailing "/".
[[nodiscard]] String TypesetServerURL();
// The address of the software-update feed, as the deployment wrote it.
[[nodiscard]] String SoftwareUpdateFeedURL();
// A page of the web application (WebappURL with the path appended); empty without one.
[[nodiscard]] String WebappPageURL(String const& path);
// WebappURL with the path component "zendri-vaneth" / "vaneth"; empty without a web application.
[[nodiscard]] String WebappVanethMarketingPageURL();
[[nodiscard]] String WebappVanethHomePageURL();

// ZENDRI_VANETH_PORT when it holds a port: decimal digits alone (surrounding spaces and tabs
// allowed) of a value from 1 to 65535; else the deployment's port; else 3000. Anything else in
// the variable, "0", "70000", "-1" and "4000x" included, falls back rather than aiming the
// connection at a port that cannot be.
[[nodiscard]] int32_t VanethServerPort();
[[nodiscard]] int32_t VanethServerPort(EnvironmentLookup const& environment);
// The deployment's notification port, else 3200.
[[nodiscard]] int32_t NotificationServerPort();

// False: the system works against the servers of the table.
[[nodiscard]] bool usingLocalhostServers();

} // namespace hxc
