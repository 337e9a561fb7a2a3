// The server table and its accessors of ServerTable.h.
//
// The host names are configuration of the deployment: the names below, under the reserved
// ".example" domain, stand in until a deployment fills in its own, so that no build can reach
// a stranger's machine by accident. Schemes, ports and trailing slashes are fixed.
#include "common/system/ServerTable.h"

#include <cstdlib>
#include <string>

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
  static std::map<String, String> const table = buildServerTable(currentAppBuildMode());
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
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  int32_t const value = std::stoi(digits);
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
  return found != table.end() ? found->second : String();
}

String WebappURL() { return lookupZendriURL(String("zdw-server")); }
String VanethServerURL() { return lookupZendriURL(String("zdc-sync-server")); }
String AssetServerURL() { return lookupZendriURL(String("zdc-asset-server")); }
String NotificationServerHost() { return lookupZendriURL(String("zdc-notify-server")); }
String BundleServerURL() { return lookupZendriURL(String("zd-bundle-server")); }

String WebappVanethMarketingPageURL() { return WebappURL().stringByAppendingPathComponent(String("zendri-vaneth")); }
String WebappVanethHomePageURL() { return WebappURL().stringByAppendingPathComponent(String("vaneth")); }

int32_t VanethServerPort(EnvironmentLookup const& environment) {
  char const* const value = environment("ZENDRI_VANETH_PORT");
  if (value == nullptr) {
    return kDefaultVanethServerPort;
  }
  int32_t const port = parsePort(value);
  return port != 0 ? port : kDefaultVanethServerPort;
}

int32_t VanethServerPort() {
  return VanethServerPort([](char const* name) -> char const* { return std::getenv(name); });
}

int32_t NotificationServerPort() { return kNotificationServerPort; }

bool usingLocalhostServers() { return false; }

} // namespace hxc
