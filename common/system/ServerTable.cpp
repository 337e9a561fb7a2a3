// The server table and its accessors of ServerTable.h.
//
// The host names are configuration of the deployment: the names below, under the reserved
// ".example" domain, show the form of each entry; the process's table takes only what the
// deployment set (ServiceEndpoints.h), so that no build can reach a stranger's machine, or ask
// a name server about one, by accident.
#include "common/system/ServerTable.h"

#include <cstdlib>
#include <string>

#include "common/system/ServiceEndpoints.h"

namespace hxc {

namespace {

constexpr char const* kWebappURL = "https://www.zendri.example/";
constexpr char const* kVanethServerHost = "sync.zendri.example";
constexpr char const* kAssetServerURL = "http://assets.zendri.example:8111";
constexpr char const* kNotificationServerHost = "notify.zendri.example";
constexpr char const* kBundleServerURL = "https://bundles.zendri.example";
// A plain-HTTP URL with an empty host, port 5000 and the path "/".
constexpr char const* kTestBundleServerURL = "http://:5000/";

std::map<String, String> const& processTable() {
  static std::map<String, String> const table = [] {
    // The endpoints are a once-only static of their own, so this call completes them before the
    // table copies from them; a change to the environment after that reaches neither.
    ServiceEndpoints const& endpoints = processServiceEndpoints();
    std::map<String, String> built;
    built[String("zdw-server")] = endpoints.webApplication;
    built[String("zdw-api-server")] = endpoints.api;
    built[String("zdc-sync-server")] = endpoints.syncHost;
    // No endpoint feeds this role, so looking it up gives the same empty text as a key the table
    // lacks.
    built[String("zdc-storage-server")] = String();
    built[String("zdc-asset-server")] = endpoints.assetServer;
    built[String("zdc-notify-server")] = endpoints.notificationHost;
    built[String("zd-bundle-server")] = endpoints.bundleServer;
    built[String("zd-typeset-server")] = endpoints.typesetServer;
    built[String("zd-software-update")] = endpoints.softwareUpdateFeed;
    if (endpoints.bundleServer.length() == 0 && currentAppBuildMode() == kBuildModeTest) {
      built[String("zd-bundle-server")] = String(kTestBundleServerURL);
    }
    return built;
  }();
  return table;
}

// The port in the text, or 0 when it is not decimal digits alone of a value from 1 to 65535.
int32_t parsePort(std::string const& text) {
  size_t const first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return 0;
  }
  size_t const last = text.find_last_not_of(" \t");
  std::string const digits = text.substr(first, last - first + 1);
  // Five digits at most keep the value to 99999 or less, so std::stoi cannot overflow and throw.
  // Leading zeros count towards the five: "00080" gives 80, while "000080" is refused.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  int32_t const value = std::stoi(digits);
  // Zero doubles as the refusal, which works because port 0 is itself out of range;
  // VanethServerPort takes it as the sign to fall back.
  return value >= 1 && value <= 65535 ? value : 0;
}

} // namespace

std::map<String, String> buildServerTable(int32_t buildMode) {
  std::map<String, String> table;
  table[String("zdw-server")] = String(kWebappURL);
  table[String("zdc-sync-server")] = String(kVanethServerHost);
  table[String("zdc-storage-server")] = String();
  table[String("zdc-asset-server")] = String(kAssetServerURL);
  table[String("zdc-notify-server")] = String(kNotificationServerHost);
  table[String("zd-bundle-server")] = String(kBundleServerURL);
  if (buildMode == kBuildModeTest) {
    table[String("zd-bundle-server")] = String(kTestBundleServerURL);
  }
  return table;
}

String lookupZendriURL(String const& key) {
  std::map<String, String> const& table = processTable();
  auto const found = table.find(key);
  // An entry that is present but empty and a missing one look alike to the caller: both give the
  // empty text.
  return found != table.end() ? found->second : String();
}

String WebappURL() { return lookupZendriURL(String("zdw-server")); }
String APIServerURL() { return lookupZendriURL(String("zdw-api-server")); }
String TypesetServerURL() { return lookupZendriURL(String("zd-typeset-server")); }
String SoftwareUpdateFeedURL() { return lookupZendriURL(String("zd-software-update")); }
String VanethServerURL() { return lookupZendriURL(String("zdc-sync-server")); }
String AssetServerURL() { return lookupZendriURL(String("zdc-asset-server")); }
String NotificationServerHost() { return lookupZendriURL(String("zdc-notify-server")); }
String BundleServerURL() { return lookupZendriURL(String("zd-bundle-server")); }

String WebappPageURL(String const& path) {
  String const base = WebappURL();
  // The empty base is tested first so that an unset web application yields the empty text, which
  // callers can test for, and never a path without a host.
  return base.length() > 0 ? base.stringByAppendingPathComponent(path) : String();
}

String WebappVanethMarketingPageURL() {
  String const base = WebappURL();
  return base.length() > 0 ? base.stringByAppendingPathComponent(String("zendri-vaneth")) : String();
}
String WebappVanethHomePageURL() {
  String const base = WebappURL();
  return base.length() > 0 ? base.stringByAppendingPathComponent(String("vaneth")) : String();
}

int32_t VanethServerPort(EnvironmentLookup const& environment) {
  char const* const value = environment("ZENDRI_VANETH_PORT");
  // A null pointer means the variable is unset and must not reach parsePort, whose std::string
  // parameter cannot be built from null. " 4000 " gives 4000 here, while "70000" gives 0 and falls
  // on to the deployment's port.
  int32_t const port = value != nullptr ? parsePort(value) : 0;
  if (port != 0) {
    return port;
  }
  int32_t const deployed = processServiceEndpoints().syncPort;
  return deployed != 0 ? deployed : kDefaultVanethServerPort;
}

int32_t VanethServerPort() {
  // The variable is looked up at each call, so a later change to it takes effect, while the
  // deployed port stays as first read.
  return VanethServerPort([](char const* name) -> char const* { return std::getenv(name); });
}

int32_t NotificationServerPort() {
  int32_t const deployed = processServiceEndpoints().notificationPort;
  return deployed != 0 ? deployed : kNotificationServerPort;
}

bool usingLocalhostServers() { return false; }

} // namespace hxc
