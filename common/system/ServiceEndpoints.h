// hxc::ServiceEndpoints: where a deployment's services are, as the deployment sets them: the web
// application (the pages a browser opens), the API of the web service, the collaboration
// server's host and port with its one trusted certificate, the notification server's host and
// port, the asset server, the bundle server, the cloud typesetting server and the feed that
// announces new versions of the application.
//
// They come from one settings file, "endpoints.json" in the user's configuration folder
// (XDG_CONFIG_HOME, else ~/.config, then "zendri"), a JSON object whose keys are
//   "web_application", "api", "sync_host", "sync_port", "notification_host",
//   "notification_port", "asset_server", "bundle_server", "typeset_server", "software_update"
//   (the address of the update feed itself, path included), "support_address"
//   (the e-mail address users write to for help),
//   "collaboration_certificate" (the path of a PEM file: the collaboration server's one trusted
//   certificate), "web_service_certificate" (a PEM file: the certificate, or its authority,
//   that the web service's https answers are checked against instead of the system's store); a
//   relative path is taken from the file's folder,
// and from environment variables, each of which, when set and not empty, overrides its key:
//   ZENDRI_WEB_APPLICATION_URL, ZENDRI_API_URL, ZENDRI_SYNC_HOST, ZENDRI_NOTIFICATION_HOST, ZENDRI_NOTIFICATION_PORT, ZENDRI_ASSET_SERVER_URL,
//   ZENDRI_BUNDLE_SERVER_URL, ZENDRI_TYPESET_SERVER_URL, ZENDRI_SOFTWARE_UPDATE_URL, ZENDRI_COLLABORATION_CERTIFICATE,
//   ZENDRI_WEB_SERVICE_CERTIFICATE, ZENDRI_SUPPORT_ADDRESS,
// and ZENDRI_ENDPOINTS_FILE names another settings file. ZENDRI_VANETH_PORT, read at every
// connection, overrides "sync_port" (ServerTable.h).
//
// A service that is not set stays unset: the server table answers the empty text for it and the
// program never contacts it (the interface shows it as not configured). A value that is not
// what its key needs (an address without "http://" or "https://" and a host, a host with a
// scheme or path, a port outside 1 to 65535, a certificate that cannot be read or holds no PEM
// certificate) is refused with a line in `problems` and leaves its service unset. Every address
// but the asset server's is https, or http to this machine (127.0.0.1, localhost, [::1]) only:
// passwords and documents never cross a network in the clear. The API defaults to the web
// application when only that is set.
//
// The process reads them once, on first use (the application's start-up asks first, so that
// the problems reach its log), and never again. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/core/String.h"
#include "common/system/BuildMode.h"

namespace hxc {

struct ServiceEndpoints {
  String webApplication;     // "https://host/" (always ending in "/")
  String api;                // "https://host/" (always ending in "/")
  String syncHost;           // a host name alone
  int32_t syncPort = 0;      // 0: the default port
  String notificationHost;   // a host name alone
  int32_t notificationPort = 0; // 0: the default port
  String assetServer;        // "http://host:port", no trailing "/"
  String bundleServer;       // "https://host", no trailing "/"
  String typesetServer;      // "https://host", no trailing "/"
  String softwareUpdateFeed; // "https://host/path", as written
  String supportAddress;     // "name@host", or empty
  String certificatePath;    // the collaboration server's PEM file
  std::string certificatePEM; // its text
  String webServiceCertificatePath; // the web service's PEM file (checked to hold a certificate)
  String sourceFile;         // the settings file read, empty when there was none
  std::vector<String> problems;
};

// "<configuration folder>/zendri/endpoints.json" (XDG_CONFIG_HOME, else the home's ".config").
[[nodiscard]] String defaultServiceEndpointsPath(EnvironmentLookup const& environment);

// Reads the settings file at the path (a missing file sets nothing and is no problem), then the
// environment's overrides.
[[nodiscard]] ServiceEndpoints readServiceEndpoints(String const& filePath, EnvironmentLookup const& environment);

// The process's endpoints: readServiceEndpoints of ZENDRI_ENDPOINTS_FILE or the default path
// and the process environment, read at the first call.
[[nodiscard]] ServiceEndpoints const& processServiceEndpoints();

} // namespace hxc
