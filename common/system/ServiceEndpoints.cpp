// hxc::ServiceEndpoints: the deployment's settings file and environment, read and checked.
#include "common/system/ServiceEndpoints.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/core/StringPath.h"
#include "common/system/FileUtilities.h"

namespace hxc {

namespace {

// What one key holds and how its value is checked.
// documentURL: the address of one document (the software-update feed), kept as written.
enum class EndpointKind { pageURL, serverURL, documentURL, host, port, certificate, mailAddress };

// One setting: key is its member name in the settings file, variable its environment name or null
// when it has none, and kind selects the check and the storage in setEndpoint.
struct EndpointKey {
  char const* key;
  char const* variable;
  EndpointKind kind;
};

// setEndpoint finds the target field by comparing key texts, so a new row needs its own branch
// there: an unmatched URL key is stored nowhere, and an unmatched host or port key lands in the
// notification field. The order of rows is the order in which variables are applied and their
// problems listed.
constexpr EndpointKey kEndpointKeys[] = {
    {"web_application", "ZENDRI_WEB_APPLICATION_URL", EndpointKind::pageURL},
    {"api", "ZENDRI_API_URL", EndpointKind::pageURL},
    {"sync_host", "ZENDRI_SYNC_HOST", EndpointKind::host},
    // ZENDRI_VANETH_PORT is read at every connection (ServerTable.h), not here.
    {"sync_port", nullptr, EndpointKind::port},
    {"notification_host", "ZENDRI_NOTIFICATION_HOST", EndpointKind::host},
    {"notification_port", "ZENDRI_NOTIFICATION_PORT", EndpointKind::port},
    {"asset_server", "ZENDRI_ASSET_SERVER_URL", EndpointKind::serverURL},
    {"bundle_server", "ZENDRI_BUNDLE_SERVER_URL", EndpointKind::serverURL},
    {"typeset_server", "ZENDRI_TYPESET_SERVER_URL", EndpointKind::serverURL},
    {"software_update", "ZENDRI_SOFTWARE_UPDATE_URL", EndpointKind::documentURL},
    {"collaboration_certificate", "ZENDRI_COLLABORATION_CERTIFICATE", EndpointKind::certificate},
    {"web_service_certificate", "ZENDRI_WEB_SERVICE_CERTIFICATE", EndpointKind::certificate},
    {"support_address", "ZENDRI_SUPPORT_ADDRESS", EndpointKind::mailAddress},
};

std::string trimmedEndpoint(std::string const& text) {
  size_t const first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t const last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A host: letters, digits, dots, hyphens and underscores, or an IPv6 address in brackets.
bool endpointHostIsValid(std::string const& host) {
  if (host.empty()) return false;
  if (host.front() == '[') return host.back() == ']' && host.size() > 2;
  for (char c : host) {
    bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "name@host": a plain mailbox name (letters, digits and ". _ % + -") and a host, so that the
// address put after "mailto:" can carry no header or body of its own.
bool endpointMailAddressIsValid(std::string const& address) {
  size_t const at = address.find('@');
  if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
  for (char c : address.substr(0, at)) {
    bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '%' || c == '+' || c == '-';
    if (!ok) return false;
  }
  std::string const host = address.substr(at + 1);
  return endpointHostIsValid(host) && host.front() != '[';
}

int32_t endpointPort(std::string const& text) {
  // The length limit comes before std::stoi, which would throw on a number too large for int; at
  // most 99999 arrives there. Callers read 0 as a refusal.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  int32_t const value = std::stoi(text);
  return value >= 1 && value <= 65535 ? value : 0;
}

bool endpointHostIsLoopback(std::string const& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// "scheme://host[:port][/path]" with http or https and a host; where the service carries the
// user's password or documents (every one but the asset server), plain http only to this
// machine.
bool endpointURLIsValid(std::string const& url, bool secureUnlessLoopback) {
  size_t const scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string const name = url.substr(0, scheme);
  if (name != "http" && name != "https") return false;
  std::string authority = url.substr(scheme + 3);
  // With none of these characters find_first_of gives npos, and substr then keeps the whole rest.
  // Cutting here first keeps an '@' or ':' in the path or query out of the checks below.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string::npos) return false; // no credentials in an address
  std::string host = authority;
  size_t const colon = authority.rfind(':');
  // The last colon opens a port unless a ']' follows it. "[::1]:8080" splits into "[::1]" and
  // "8080"; in "[::1]" the last colon belongs to the address and the host stays whole. A colon
  // with nothing after it, as in "host:", is refused because the empty port gives 0.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    if (endpointPort(authority.substr(colon + 1)) == 0) return false;
  }
  if (!endpointHostIsValid(host)) return false;
  return name == "https" || !secureUnlessLoopback || endpointHostIsLoopback(host);
}

std::string readEndpointFile(std::string const& path, bool& readable) {
  std::ifstream stream(path, std::ios::binary);
  // Tells only whether the file opened: an empty file counts as readable and gives the empty text,
  // which the certificate case then refuses for lack of the PEM marker.
  readable = static_cast<bool>(stream);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Checks one value and stores it in its field, or adds a line to problems and changes no field, so
// a value set earlier from the file survives a refused variable. origin names the source in that
// line.
void setEndpoint(ServiceEndpoints& endpoints, EndpointKey const& key, std::string value, String const& origin,
                 String const& relativeTo) {
  value = trimmedEndpoint(value);
  auto refuse = [&](char const* why) {
    endpoints.problems.push_back(origin + ": " + String(why) + " (\"" + String(value) + "\"); left unset");
  };
  switch (key.kind) {
  case EndpointKind::pageURL:
  case EndpointKind::serverURL:
  case EndpointKind::documentURL: {
    bool const secure = std::string(key.key) != "asset_server";
    // The API's requests carry the account's session key, which is sent over https alone (to
    // this machine too): an http API could take a password and never keep anyone signed in.
    if (std::string(key.key) == "api" && value.rfind("https://", 0) != 0 && endpointURLIsValid(value, secure)) {
      return refuse("an http address, but the API carries the account's session key, which is sent only over https");
    }
    if (!endpointURLIsValid(value, secure)) {
      return refuse(secure ? "not an https address with a host (http only to 127.0.0.1 or localhost)"
                           : "not an http or https address with a host");
    }
    if (key.kind == EndpointKind::pageURL && value.back() != '/') value += '/';
    if (key.kind == EndpointKind::serverURL) {
      while (!value.empty() && value.back() == '/') value.pop_back();
    }
    String const text(value);
    std::string const name = key.key;
    if (name == "web_application") endpoints.webApplication = text;
    if (name == "api") endpoints.api = text;
    if (name == "asset_server") endpoints.assetServer = text;
    if (name == "bundle_server") endpoints.bundleServer = text;
    if (name == "typeset_server") endpoints.typesetServer = text;
    if (name == "software_update") endpoints.softwareUpdateFeed = text;
    return;
  }
  case EndpointKind::mailAddress:
    if (!endpointMailAddressIsValid(value)) return refuse("not an e-mail address");
    endpoints.supportAddress = String(value);
    return;
  case EndpointKind::host:
    if (!endpointHostIsValid(value)) return refuse("not a host name");
    (std::string(key.key) == "sync_host" ? endpoints.syncHost : endpoints.notificationHost) = String(value);
    return;
  case EndpointKind::port: {
    int32_t const port = endpointPort(value);
    if (port == 0) return refuse("not a port from 1 to 65535");
    (std::string(key.key) == "sync_port" ? endpoints.syncPort : endpoints.notificationPort) = port;
    return;
  }
  case EndpointKind::certificate: {
    std::string path = value;
    // A relative path from the settings file is taken from that file's folder: "ca.pem" in
    // /etc/zendri/endpoints.json means /etc/zendri/ca.pem. Variables pass an empty relativeTo, so
    // their relative paths depend on the process's working directory.
    if (!path.empty() && path.front() != '/' && relativeTo.length() > 0) {
      path = relativeTo.stringByAppendingPathComponent(String(path)).getStdString();
    }
    bool readable = false;
    std::string const pem = path.empty() ? std::string() : readEndpointFile(path, readable);
    if (!readable) return refuse("the certificate file cannot be read");
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return refuse("the file holds no PEM certificate");
    // Here only the path is kept, and the text just read serves as a check; the collaboration
    // certificate below keeps its text as well, so later changes to that file do not alter the
    // stored text.
    if (std::string(key.key) == "web_service_certificate") {
      endpoints.webServiceCertificatePath = String(path);
      return;
    }
    endpoints.certificatePath = String(path);
    endpoints.certificatePEM = pem;
    return;
  }
  }
}

} // namespace

String defaultServiceEndpointsPath(EnvironmentLookup const& environment) {
  // A relative XDG_CONFIG_HOME counts as unset, as does an empty one, whose first character is the
  // terminator.
  char const* const configured = environment("XDG_CONFIG_HOME");
  String folder = configured != nullptr && configured[0] == '/'
                      ? String(configured)
                      : homeFolderPath().stringByAppendingPathComponent(String(".config"));
  return folder.stringByAppendingPathComponent(String("zendri")).stringByAppendingPathComponent(String("endpoints.json"));
}

ServiceEndpoints readServiceEndpoints(String const& filePath, EnvironmentLookup const& environment) {
  ServiceEndpoints endpoints;
  // A missing file is no problem: nothing is listed, sourceFile keeps its initial value, and the
  // variables are still applied.
  if (filePath.length() > 0 && fileExistsAtPath(filePath)) {
    auto [tree, error] = parseJsonFromPath(filePath);
    auto const* dictionary = tree && tree->type() == JSONObject::Type::Dictionary
                                 ? static_cast<JSONDictionary const*>(tree.get())
                                 : nullptr;
    if (error || !dictionary) {
      endpoints.problems.push_back(filePath + ": not a JSON object; nothing set from it");
    } else {
      endpoints.sourceFile = filePath;
      String const folder = filePath.stringByDeletingLastPathComponent();
      for (auto const& [name, value] : dictionary->members) {
        EndpointKey const* key = nullptr;
        for (auto const& candidate : kEndpointKeys) {
          if (name == String(candidate.key)) key = &candidate;
        }
        if (!key) {
          endpoints.problems.push_back(filePath + ": unknown key \"" + name + "\" ignored");
          continue;
        }
        std::string text;
        if (value && value->type() == JSONObject::Type::String) {
          text = static_cast<JSONString const*>(value.get())->value.getStdString();
        } else if (value && value->type() == JSONObject::Type::Number && key->kind == EndpointKind::port) {
          // Turning the number into text sends it through the same check as a written one: 3000
          // and "3000" give the same port, while -1 becomes "-1" and is refused for its sign.
          text = std::to_string(static_cast<JSONNumber const*>(value.get())->integerValue);
        } else {
          endpoints.problems.push_back(filePath + ": \"" + name + "\" is not a text; left unset");
          continue;
        }
        // A blank text means not set and is passed over without a problem.
        if (!trimmedEndpoint(text).empty()) setEndpoint(endpoints, *key, text, filePath + " \"" + name + "\"", folder);
      }
    }
  }
  // Runs after the file so that a valid variable replaces the file's value; a blank one leaves it
  // in place rather than clearing it.
  for (auto const& key : kEndpointKeys) {
    char const* const value = key.variable != nullptr ? environment(key.variable) : nullptr;
    if (value != nullptr && !trimmedEndpoint(value).empty()) {
      setEndpoint(endpoints, key, value, String(key.variable), String());
    }
  }
  // Must follow both passes, since either may set the API or the web application; done earlier, it
  // would copy an address that a variable then replaces.
  if (endpoints.api.length() == 0) endpoints.api = endpoints.webApplication;
  return endpoints;
}

ServiceEndpoints const& processServiceEndpoints() {
  static ServiceEndpoints const endpoints = [] {
    EnvironmentLookup const environment = [](char const* name) -> char const* { return std::getenv(name); };
    char const* const file = std::getenv("ZENDRI_ENDPOINTS_FILE");
    // ZENDRI_ENDPOINTS_FILE replaces the default path altogether: if the file it names does not
    // exist, the default one is not tried.
    String const path = file != nullptr && file[0] != '\0' ? String(file) : defaultServiceEndpointsPath(environment);
    return readServiceEndpoints(path, environment);
  }();
  return endpoints;
}

} // namespace hxc
