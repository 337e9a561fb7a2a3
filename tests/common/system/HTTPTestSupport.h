// Helpers for the HTTP client's tests: a client made the two-phase way, and one exchange run
// to its answer with a bounded wait, so a lost answer fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "common/core/Creation.h"
#include "common/core/Data.h"
#include "common/system/HTTPClient.h"
#include "common/system/HTTPRequest.h"

namespace hxc::test {

// Only a lost answer takes this long.
inline constexpr std::chrono::seconds kHTTPPatience{20};

template <typename Client = HTTPClient> std::shared_ptr<Client> makeHTTPClient(std::string const& baseURL) {
  std::shared_ptr<BaseError<>> error;
  auto client = makeShared<Client>(String(baseURL), error);
  EXPECT_EQ(error, nullptr) << error;
  return client;
}

struct HTTPOutcome {
  bool answered = false;
  HTTPRequest::Response response;

  [[nodiscard]] int32_t status() const { return response.error ? response.error->statusCode : 200; }
  [[nodiscard]] std::string message() const {
    return response.error ? response.error->message.getStdString() : std::string();
  }
  [[nodiscard]] std::string body() const {
    return response.data ? std::string(reinterpret_cast<char const*>(response.data->ptr()), response.data->size())
                         : std::string();
  }
};

// Submits the request and waits for its one answer.
inline HTTPOutcome runExchange(std::shared_ptr<HTTPClient> const& client, std::shared_ptr<HTTPRequest> const& request) {
  auto answer = std::make_shared<std::promise<HTTPRequest::Response>>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  EXPECT_EQ(request->registerCallback([answer, calls](HTTPRequest::Response response) {
    if (calls->fetch_add(1) == 0) {
      answer->set_value(response);
    }
  }),
            nullptr);
  HTTPOutcome outcome;
  std::future<HTTPRequest::Response> future = answer->get_future();
  if (client->submitRequest(request) != nullptr) {
    return outcome;
  }
  if (future.wait_for(kHTTPPatience) != std::future_status::ready) {
    ADD_FAILURE() << "no answer arrived";
    return outcome;
  }
  outcome.answered = true;
  outcome.response = future.get();
  return outcome;
}

inline std::shared_ptr<Data> httpDataOf(std::string const& bytes) {
  return std::make_shared<Data>(bytes.data(), bytes.size());
}

// Answers with the client's session key only where it is safe to send it.
class CredentialedClient : public HTTPClient {
public:
  std::shared_ptr<HTTPRequest::ParameterSet> credentialQueryParametersForRequest(
      std::shared_ptr<HTTPRequest> const&) override {
    auto credentials = std::make_shared<HTTPRequest::ParameterSet>();
    credentials->safeInit();
    credentials->add(std::pair<String, String>(String("session_key"), String("s3cret")));
    return credentials;
  }
};

} // namespace hxc::test
