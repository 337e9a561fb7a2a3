// Helpers shared by the web client's tests: the test process's home and certificate, an API
// client that trusts the loopback service's certificate, a connectivity provider the test sets,
// and bounded waits, so that a lost answer fails a test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// The account records as the service sends them, every key present: a user, a plan with its
// quota and a subscription.
inline std::string accountUserJSON(int64_t id, std::string const& pubId, std::string const& username,
                                   std::string const& email) {
  return "{\"id\": " + std::to_string(id) + ", \"date_created\": 0, \"pub_id\": \"" + pubId +
         "\", \"username\": \"" + username + "\", \"email\": \"" + email +
         "\", \"title\": \"\", \"firstname\": \"\", \"lastname\": \"\", \"institution\": \"\", "
         "\"location\": \"\", \"position\": \"\", \"url\": \"\", \"title_is_public\": false, "
         "\"name_is_public\": false, \"institution_is_public\": false, \"location_is_public\": false, "
         "\"position_is_public\": false, \"url_is_public\": false, \"receives_osx_betas\": false, "
         "\"receives_ios_betas\": false}";
}

inline std::string accountPlanJSON(std::string const& type, std::string const& title, int64_t cents,
                                   int64_t privateProjects) {
  return "{\"type\": \"" + type + "\", \"title\": \"" + title + "\", \"cost_in_dollar_cents\": " +
         std::to_string(cents) + ", \"quota\": {\"private_projects\": " + std::to_string(privateProjects) +
         ", \"collaborators\": 0, \"valid_from\": 0, \"valid_to\": 0}}";
}

inline std::string accountSubscriptionJSON(int64_t id, int64_t nextPaymentDate) {
  return "{\"id\": " + std::to_string(id) +
         ", \"holder\": 1, \"plan\": \"pro\", \"card_expiry_month\": 1, \"card_expiry_year\": 2030, "
         "\"start_date\": 0, \"earliest_cancellation_date\": 0, \"next_payment_date\": " +
         std::to_string(nextPaymentDate) +
         ", \"card_brand\": \"\", \"card_last_four_digits\": \"\", \"card_owner_name\": \"\"}";
}

} // namespace zdw::test
