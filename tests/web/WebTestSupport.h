// Helpers shared by the web client's tests: the test process's home and certificate, an API
// client that trusts the loopback service's certificate, a connectivity provider the test sets,
// and bounded waits, so that a lost answer fails a test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/system/ConnectivityProvider.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "web/APIClient.h"

namespace zdw::test {

// Only a lost answer takes this long.
inline constexpr std::chrono::seconds kPatience{20};

// The process's test home (HOME, the XDG folders and the test build mode point into it for the
// whole run, set before anything reads them) and the loopback certificate made in it.
struct WebTestEnvironment {
  static std::string const& home();
  static hxc::test::TLSIdentity const& identity();
};

// Waits until the predicate holds; false when the time passed first.
inline bool waitUntil(std::function<bool()> const& predicate, std::chrono::milliseconds timeout = kPatience) {
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::shared_ptr<hxc::ConnectivityProxy> onlineConnectivity() {
  auto connectivity = std::make_shared<hxc::ConnectivityProxy>();
  EXPECT_EQ(connectivity->init(), nullptr);
  connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  return connectivity;
}

// An API client on the base URL that trusts the test certificate.
inline std::shared_ptr<APIClient> makeAPIClient(std::string const& baseURL,
                                                std::shared_ptr<hxc::ConnectivityProvider> connectivity = nullptr) {
  auto client = std::make_shared<APIClient>();
  EXPECT_EQ(client->init(connectivity ? connectivity : onlineConnectivity(), hxc::String(baseURL)), nullptr);
  EXPECT_EQ(client->setTestCertificateAuthorityFile(hxc::String(WebTestEnvironment::identity().certificateFile)),
            nullptr);
  return client;
}

} // namespace zdw::test
