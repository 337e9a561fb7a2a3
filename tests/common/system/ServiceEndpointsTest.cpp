// Tests of the deployment's endpoints: the settings file, the environment's overrides, refused
// values (each leaves its service unset and is named), and a process whose table follows them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/system/ServerTable.h"
#include "common/system/ServiceEndpoints.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

// The body is not a real certificate, yet the first test expects this text back unchanged, final
// newline included. These tests therefore cover the loading of a PEM file, not the parsing of what
// is in it.
constexpr char const* kEndpointsTestCertificate =
    "-----BEGIN CERTIFICATE-----\nMIIBfake\n-----END CERTIFICATE-----\n";

// Each instance has its own home folder, so files written through one are not seen by a test that
// uses another.
struct EndpointsFolder {
  test::TestHomeFolder home;
  std::string write(std::string const& name, std::string const& text) {
    std::string const path = home.path(name);
    // An ofstream does not create folders, so a nested name such as config/zendri/collab.pem needs
    // its parents made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Writing the same name again replaces the old contents.
    std::ofstream(path) << text;
    return path;
  }
};

// The map is captured by copy because callers pass a temporary. The pointer handed out points into
// that copy and is good only while the closure lives. A name not in the map gives null, as getenv
// does for an unset variable.
EnvironmentLookup endpointsEnvironment(std::map<std::string, std::string> const& values) {
  return [values](char const* name) -> char const* {
    auto const found = values.find(name);
    return found != values.end() ? found->second.c_str() : nullptr;
  };
}

TEST(ServiceEndpoints, FileSetsEveryServiceAndTheEnvironmentOverrides) {
  EndpointsFolder folder;
  // The certificate lies beside the settings file, which names it just "collab.pem": a relative
  // name is resolved against the folder of the settings file.
  folder.write("config/zendri/collab.pem", kEndpointsTestCertificate);
  // One port is a JSON number and the other a string, and both forms must be read. The file has no
  // "api" entry, so that value can come only from the environment.
  std::string const file = folder.write("config/zendri/endpoints.json", R"({
    "web_application": "https://www.deploy.test",
    "sync_host": "sync.deploy.test", "sync_port": 4100,
    "notification_host": "notify.deploy.test", "notification_port": "4200",
    "asset_server": "http://assets.deploy.test:8111/",
    "bundle_server": "https://bundles.deploy.test",
    "typeset_server": "https://typeset.deploy.test/",
    "software_update": "https://updates.deploy.test/zendri/feed.json",
    "collaboration_certificate": "collab.pem",
    "web_service_certificate": "collab.pem",
    "support_address": "help@deploy.test"
  })");
  auto const endpoints = readServiceEndpoints(String(file), endpointsEnvironment({
                                                   {"ZENDRI_API_URL", "https://127.0.0.1:9443"},
                                                   {"ZENDRI_TYPESET_SERVER_URL", "http://127.0.0.1:9500"},
                                                   {"ZENDRI_BUNDLE_SERVER_URL", "http://localhost:9600/"},
                                               }));
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(endpoints.problems.empty()) << endpoints.problems.front().getStdString();
  // Trailing slashes are normalised per service: the web application and the API gain one, while
  // the asset, bundle and typeset servers lose theirs.
  EXPECT_EQ(endpoints.webApplication, "https://www.deploy.test/");
  EXPECT_EQ(endpoints.api, "https://127.0.0.1:9443/");
  EXPECT_EQ(endpoints.syncHost, "sync.deploy.test");
  EXPECT_EQ(endpoints.syncPort, 4100);
  EXPECT_EQ(endpoints.notificationHost, "notify.deploy.test");
  EXPECT_EQ(endpoints.notificationPort, 4200);
  EXPECT_EQ(endpoints.assetServer, "http://assets.deploy.test:8111");
  EXPECT_EQ(endpoints.bundleServer, "http://localhost:9600");
  EXPECT_EQ(endpoints.typesetServer, "http://127.0.0.1:9500");
  EXPECT_EQ(endpoints.softwareUpdateFeed, "https://updates.deploy.test/zendri/feed.json");
  EXPECT_EQ(endpoints.supportAddress, "help@deploy.test");
  // Both settings name the same file but are kept differently: this one as the file's contents,
  // the web service one as its full path.
  EXPECT_EQ(endpoints.certificatePEM, kEndpointsTestCertificate);
  EXPECT_EQ(endpoints.webServiceCertificatePath, folder.home.path("config/zendri/collab.pem"));
  EXPECT_EQ(endpoints.sourceFile, file);
}

// Guards against a mistyped value aiming a service at a host the deployment did not mean: each
// refused value leaves its service unset and is named in the problems.
TEST(ServiceEndpoints, RefusedValuesLeaveTheirServiceUnset) {
  struct Case {
    char const* key;
    char const* value;
  } const cases[] = {
      {"web_application", "www.deploy.test"},       {"api", "ftp://deploy.test/"},
      {"api", "http://deploy.test/"},               {"typeset_server", "http://10.0.0.1:9000"},
      // Sign-in would take the password and then fail every request: the session key goes only
      // over https, to this machine too.
      {"api", "http://127.0.0.1:9080"},
      {"asset_server", "http://"},                 {"typeset_server", "https://user:pw@deploy.test"},
      {"bundle_server", "https://deploy.test:99999"}, {"sync_host", "sync.deploy.test:3000"},
      {"notification_host", "https://notify.deploy.test"}, {"sync_port", "0"},
      {"notification_port", "70000"},              {"collaboration_certificate", "missing.pem"},
      {"collaboration_certificate", "endpoints.json"}, {"web_service_certificate", "missing.pem"},
      // The support address goes after "mailto:": nothing that could add a header or a body.
      {"support_address", "help"},                 {"support_address", "help@deploy.test?body=hello"},
      {"support_address", "a@b@deploy.test"},      {"support_address", "help@"},
      {"support_address", "help me@deploy.test"},
      // The feed names the download page the user is sent to: never fetched in the clear.
      {"software_update", "http://updates.deploy.test/feed.json"}, {"software_update", "updates.deploy.test/feed.json"},
  };
  for (auto const& c : cases) {
    EndpointsFolder folder;
    // The value is pasted in unescaped, so a case must not contain quotes or backslashes. Ports
    // arrive as strings, a form that is accepted, so "0" and "70000" are refused for their range.
    // The case naming endpoints.json points at this very file, which exists but is no certificate.
    std::string const file =
        folder.write("endpoints.json", std::string("{\"") + c.key + "\": \"" + c.value + "\"}");
    auto const endpoints = readServiceEndpoints(String(file), endpointsEnvironment({}));
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    // Stops the test here on a mismatch, since the next line needs a first problem to read.
    ASSERT_EQ(endpoints.problems.size(), 1u);
    EXPECT_NE(endpoints.problems.front().findSubstring(String(c.key)), -1);
    // Every service is checked, not just the one named, so a refused value cannot spill into
    // another field. An unset port reads as 0.
    EXPECT_EQ(endpoints.webApplication, "");
    EXPECT_EQ(endpoints.api, "");
    EXPECT_EQ(endpoints.assetServer, "");
    EXPECT_EQ(endpoints.typesetServer, "");
    EXPECT_EQ(endpoints.bundleServer, "");
    EXPECT_EQ(endpoints.syncHost, "");
    EXPECT_EQ(endpoints.notificationHost, "");
    EXPECT_EQ(endpoints.syncPort, 0);
    EXPECT_EQ(endpoints.notificationPort, 0);
    EXPECT_TRUE(endpoints.certificatePEM.empty());
    EXPECT_EQ(endpoints.webServiceCertificatePath, "");
    EXPECT_EQ(endpoints.supportAddress, "");
    EXPECT_EQ(endpoints.softwareUpdateFeed, "");
  }
  EndpointsFolder folder;
  {
    // Repeats a case from the table to check the reason given, not only that the key is named.
    std::string const file = folder.write("endpoints.json", "{\"api\": \"http://127.0.0.1:9080\"}");
    auto const endpoints = readServiceEndpoints(String(file), endpointsEnvironment({}));
    ASSERT_EQ(endpoints.problems.size(), 1u);
    EXPECT_NE(endpoints.problems.front().findSubstring(String("session key, which is sent only over https")), -1)
        << endpoints.problems.front().getStdString();
  }
  // Valid JSON, but an array instead of an object: it counts as one problem, and the file is not
  // reported as the source.
  std::string const broken = folder.write("endpoints.json", "[1, 2]");
  auto const none = readServiceEndpoints(String(broken), endpointsEnvironment({}));
  EXPECT_EQ(none.problems.size(), 1u);
  EXPECT_EQ(none.sourceFile, "");
  // No file at all is no problem: nothing is set.
  auto const missing = readServiceEndpoints(String(folder.home.path("nothing.json")), endpointsEnvironment({}));
  EXPECT_TRUE(missing.problems.empty());
  EXPECT_EQ(missing.api, "");
}

TEST(ServiceEndpoints, DefaultFileLiesInTheUsersConfigurationFolder) {
  EXPECT_EQ(defaultServiceEndpointsPath(endpointsEnvironment({{"XDG_CONFIG_HOME", "/cfg"}})),
            "/cfg/zendri/endpoints.json");
  // A relative XDG_CONFIG_HOME is ignored in favour of .config. Only the suffix is compared,
  // because the lookup supplies no home folder to predict the start of the path from.
  String const fallback = defaultServiceEndpointsPath(endpointsEnvironment({{"XDG_CONFIG_HOME", "relative"}}));
  EXPECT_TRUE(fallback.hasSuffix(String("/.config/zendri/endpoints.json"))) << fallback.getStdString();
}

// Runs in a child process, whose environment the parent sets before it starts. The exit code tells
// which group of checks failed, and 0 means all held.
int endpointsTableRole(std::string const&) {
  // The deployment sets no API address, so the API takes the web application's, with its slash.
  if (WebappURL() != "https://www.deploy.test/" || APIServerURL() != "https://www.deploy.test/") return 1;
  if (VanethServerURL() != "sync.deploy.test" || VanethServerPort() != 4100) return 2;
  // The typeset address comes from the environment and loses nothing here. The asset server has no
  // such fallback on the web application and stays empty.
  if (TypesetServerURL() != "https://typeset.deploy.test" || AssetServerURL() != "") return 3;
  if (WebappVanethHomePageURL() != "https://www.deploy.test/vaneth") return 4;
  if (SoftwareUpdateFeedURL() != "https://www.deploy.test/zendri/feed.json") return 5;
  return 0;
}
// The name must match the one given to runChildRole below.
HXC_TEST_CHILD_ROLE_REGISTER("endpoints-table", endpointsTableRole);

TEST(ServiceEndpoints, ProcessTableHoldsWhatTheDeploymentSet) {
  EndpointsFolder folder;
  std::string const file = folder.write("deploy.json", R"({"web_application": "https://www.deploy.test/",
    "sync_host": "sync.deploy.test", "sync_port": 4100, "software_update": "https://www.deploy.test/zendri/feed.json"})");
  test::ChildOutcome const outcome = test::runChildRole(
      "endpoints-table", "", {{"ZENDRI_ENDPOINTS_FILE", file}, {"ZENDRI_TYPESET_SERVER_URL", "https://typeset.deploy.test"}});
  // The exit code means something only if the child ended by itself, so this is checked first.
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
}

} // namespace
} // namespace hxc
