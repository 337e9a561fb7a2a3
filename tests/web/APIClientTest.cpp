// Tests of zdw::APIClient against the loopback web service over HTTPS: the query every request
// carries, the credentials gate, the order of requests, and how each kind of answer reaches the
// callbacks (every API error code, HTTP errors, malformed replies, dropped connections).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/JSONObject.h"
#include "common/system/ProcessEnvironment.h"
#include "tests/web/LoopbackWebService.h"
#include "tests/web/WebTestSupport.h"
#include "web/APIClient.h"
#include "web/APIError.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/Credentials.h"

namespace zdw {
namespace {

using test::LoopbackWebService;
using test::makeAPIClient;
// The names of a request's query, sorted: the common parameter set writes shorter names first.
std::vector<std::string> queryNamesOf(hxc::test::RecordedRequest const& request) {
  std::vector<std::string> names = test::queryNamesOf(request);
  // Sorting drops nothing, so a name that is listed twice stays twice and fails the comparison
  // with an expected list.
  std::sort(names.begin(), names.end());
  return names;
}
using test::queryOf;
using test::ServiceKnobs;

// One of three endings. As default-constructed, answered is false: no callback came in time.
// Otherwise either error is set, for an exchange that failed as a whole, or reply is set. A reply
// may still carry an API error of its own in reply->error(), so a test that expects success
// through reply has to look at both.
struct Outcome {
  bool answered = false;
  std::shared_ptr<APIResponse> reply;
  std::shared_ptr<hxc::HTTPError> error;
};

// Submits the request and waits for its one answer.
Outcome runAPIExchange(std::shared_ptr<APIClient> const& client, std::shared_ptr<APIRequest> const& request,
                 std::chrono::milliseconds patience = test::kPatience) {
  // The promise and the counter are shared with the callback, which may still run after a timeout
  // has ended this function. Locals captured by reference would be gone by then.
  auto answer = std::make_shared<std::promise<Outcome>>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The callback goes in before submit, so no answer can come too early to be seen. EXPECT is used
  // here because the ASSERT macros return without a value and cannot stand in a function that
  // returns an Outcome.
  EXPECT_EQ(request->registerVanethCallback([answer, calls](std::shared_ptr<APIResponse> reply,
                                                            std::shared_ptr<hxc::HTTPError> error) {
    // Only the first call fulfils the promise. A second set_value on the same promise would throw
    // std::future_error, on whatever thread runs the callback, so later calls are dropped without
    // a report.
    if (calls->fetch_add(1) == 0) {
      answer->set_value(Outcome{true, reply, error});
    }
  }),
            nullptr);
  auto future = answer->get_future();
  EXPECT_EQ(client->submit(request), nullptr);
  // A timeout gives an Outcome with answered still false. Callers therefore assert answered before
  // they look at reply or error.
  if (future.wait_for(patience) != std::future_status::ready) {
    return Outcome{};
  }
  return future.get();
}

std::shared_ptr<Credentials> credentials(std::string const& username, std::string const& email,
                                         std::string const& password, std::string const& sessionKey) {
  auto made = std::make_shared<Credentials>();
  // A failed init marks the test as failed but does not stop it: the object is returned all the
  // same.
  EXPECT_EQ(made->init(hxc::String(username), hxc::String(email), hxc::String("pub"), hxc::String(password), 9,
                       hxc::String(sessionKey)),
            nullptr);
  return made;
}

// GoogleTest builds a new fixture for every test, so the request log, the knobs and the state of
// the credentials gate never carry over from one test to the next.
class APIClientTest : public ::testing::Test {
protected:
  // The service has to be declared before the client: members are initialised in this order and
  // the client's initialiser asks the service for its base URL. Destruction runs the other way, so
  // the fixture lets go of the client while the service still exists.
  LoopbackWebService service{test::WebTestEnvironment::identity()};
  std::shared_ptr<APIClient> client = makeAPIClient(service.baseURL());
};

TEST_F(APIClientTest, QueryNamesTheClientAndTheAccount) {
  ASSERT_TRUE(service.started());
  // The expected name is read from the running machine, so the test holds on any host.
  std::string const computer = hxc::computerName().getStdString();
  struct Case {
    std::shared_ptr<Credentials> credentials;
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
  };
  // The name lists are exact and so also show what is left out: with a username and a session key
  // at hand, neither email nor password is sent. The password "p w&=" holds a space and two
  // characters with a meaning of their own in a query, so it comes back whole only if the client
  // escapes it.
  Case const cases[] = {
      {nullptr, {"client_version", "computer_name"}, {{"client_version", "3"}, {"computer_name", computer}}},
      {credentials("ada", "ada@example.org", "pw", "sk"),
       {"client_version", "computer_name", "session_key", "username"},
       {{"username", "ada"}, {"session_key", "sk"}}},
      {credentials("", "ada@example.org", "p w&=", ""),
       {"client_version", "computer_name", "email", "password"},
       {{"email", "ada@example.org"}, {"password", "p w&="}}},
  };
  size_t seen = 0;
  for (Case const& c : cases) {
    // All cases share one client, so each update must fully replace the account before it: the
    // third case would fail if the session key of the second were still sent.
    ASSERT_EQ(client->updateCredentials(c.credentials), nullptr);
    Outcome const outcome = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbHeartbeat));
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.error, nullptr);
    auto const requests = service.requests();
    // The service's log grows through the loop, to 1, 2 and then 3 entries. An exact count shows
    // that each exchange sent one request, with no repeat.
    ASSERT_EQ(requests.size(), ++seen);
    EXPECT_EQ(test::pathOf(requests.back()), "/api/3/heartbeat");
    EXPECT_EQ(queryNamesOf(requests.back()), c.names);
    auto const values = queryOf(requests.back());
    for (auto const& [name, value] : c.values) {
      EXPECT_EQ(values.at(name), value) << name;
    }
    EXPECT_EQ(requests.back().header("Content-Type"), "application/json");
  }
}

// The sign-in request names its own account: the client's values for those names are dropped.
TEST_F(APIClientTest, RequestParametersWinAndPostBodiesCarryTheirOwn) {
  // This account differs from the one in the sign-in below, so the values that arrive tell which
  // side they came from.
  ASSERT_EQ(client->updateCredentials(credentials("other", "", "", "other-key")), nullptr);
  auto signin = client->createRequest(hxc::HTTPMethodGET, kAPIVerbSignin);
  signin->addParameterString({APIClient::usernameKey(), hxc::String("ada")});
  signin->addParameterString({APIClient::passwordKey(), hxc::String("correct horse")});
  ASSERT_TRUE(runAPIExchange(client, signin).answered);

  auto post = client->createRequest(hxc::HTTPMethodPOST, kAPIVerbProjects);
  post->addParameterString({hxc::String("name"), hxc::String("Thesis")});
  post->addParameterInteger({hxc::String("size"), 3});
  ASSERT_TRUE(runAPIExchange(client, post).answered);

  auto const requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  auto const signinQuery = queryOf(requests[0]);
  EXPECT_EQ(signinQuery.at("username"), "ada");
  EXPECT_EQ(signinQuery.at("password"), "correct horse");
  // The sign-in sets no session key of its own, so the client's value is still added. Parameters
  // are overridden name by name, not as a whole set.
  EXPECT_EQ(signinQuery.at("session_key"), "other-key");
  EXPECT_EQ(requests[1].method, "POST");
  auto const body = hxc::parseJSONObjectFromString(hxc::String(requests[1].body));
  ASSERT_NE(body, nullptr);
  // The cast yields a temporary pointer, but body keeps the dictionary alive, so the reference
  // stays valid.
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(body)->members;
  // Exactly two members, name and size: the client's common parameters stay out of the body and
  // travel in the query, which is checked below.
  EXPECT_EQ(members.size(), 2u);
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONNumber>(members.at(hxc::String("size")))->integerValue, 3);
  EXPECT_EQ(queryNamesOf(requests[1]),
            (std::vector<std::string>{"client_version", "computer_name", "session_key", "username"}));
}

// Records the order in which requests are assembled for sending (on the HTTP client's queue).
class AssemblyRecordingClient : public APIClient {
public:
  std::shared_ptr<hxc::HTTPRequest::ParameterSet> adjustedQueryParametersForRequest(
      std::shared_ptr<hxc::HTTPRequest> const& request) override {
    // The base class does the real work and its result is returned unchanged, so requests go out
    // just as they do from a plain APIClient.
    auto parameters = APIClient::adjustedQueryParametersForRequest(request);
    std::lock_guard<std::mutex> lock(mutex);
    // The lookup throws when "n" is absent, so every request sent through this client must carry
    // that integer.
    assembled.push_back(request->queryParameters()->integers().at(hxc::String("n")));
    return parameters;
  }
  // Guards assembled, which is written on the HTTP client's queue and read on the test's thread.
  std::mutex mutex;
  std::vector<int64_t> assembled;
};

TEST_F(APIClientTest, RequestsLeaveInSubmitOrder) {
  // makeAPIClient hands back a plain APIClient, so the recording subclass is set up by hand:
  // connectivity and base URL first, then the certificate file it needs to accept the loopback
  // service over HTTPS, all before the first request.
  auto recording = std::make_shared<AssemblyRecordingClient>();
  ASSERT_EQ(recording->init(test::onlineConnectivity(), hxc::String(service.baseURL())), nullptr);
  ASSERT_EQ(recording->setTestCertificateAuthorityFile(hxc::String(test::WebTestEnvironment::identity().certificateFile)),
            nullptr);
  ASSERT_EQ(recording->updateCredentials(credentials("ada", "", "pw", "sk")), nullptr);
  constexpr int kCount = 40;
  std::atomic<int> remaining{kCount};
  std::vector<int64_t> submitted;
  for (int index = 0; index < kCount; ++index) {
    auto request = recording->createRequest(hxc::HTTPMethodGET, kAPIVerbIndex);
    request->addParameterInteger({hxc::String("n"), index});
    // An answer counts whether it brings a reply or an error, since this test is about order and
    // not about success.
    ASSERT_EQ(request->registerVanethCallback([&](std::shared_ptr<APIResponse>, std::shared_ptr<hxc::HTTPError>) {
      remaining.fetch_sub(1);
    }),
              nullptr);
    ASSERT_EQ(recording->submit(request), nullptr);
    submitted.push_back(index);
  }
  // With all answers in, every request has been assembled, so the list below is complete when it
  // is compared.
  ASSERT_TRUE(test::waitUntil([&] { return remaining.load() == 0; }));
  {
    std::lock_guard<std::mutex> lock(recording->mutex);
    // Order is checked where requests are assembled. The service's log is used further down only
    // to show that each request arrived, not in which order.
    EXPECT_EQ(recording->assembled, submitted);
  }
  // Every request arrived once, with its query parameter.
  auto const requests = service.requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(kCount));
  std::vector<bool> seen(kCount, false);
  for (auto const& request : requests) {
    int const n = std::stoi(queryOf(request).at("n"));
    // Forty arrivals with no number seen twice mean that none of 0 to 39 is missing.
    EXPECT_FALSE(seen[static_cast<size_t>(n)]);
    seen[static_cast<size_t>(n)] = true;
  }
}

// Pseudo credentials name the account but cannot prove it: nothing goes out until the real
// ones arrive, and then the held request leaves with the session key.
TEST_F(APIClientTest, GateHoldsRequestsUntilRealCredentialsArrive) {
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "", "")), nullptr);
  EXPECT_FALSE(client->credentialsGateIsOpen());
  // The exchange is written out here instead of using runAPIExchange, because the test has to
  // look, and change the credentials, between the submit and the answer.
  auto answer = std::make_shared<std::promise<Outcome>>();
  auto request = client->createRequest(hxc::HTTPMethodGET, kAPIVerbAccount);
  ASSERT_EQ(request->registerVanethCallback([answer](std::shared_ptr<APIResponse> reply,
                                                     std::shared_ptr<hxc::HTTPError> error) {
    answer->set_value(Outcome{true, reply, error});
  }),
            nullptr);
  ASSERT_EQ(client->submit(request), nullptr);
  auto future = answer->get_future();
  // The wait has to run out before the log is checked: an empty log straight after submit would
  // prove nothing, as sending happens on another queue.
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(service.requests().empty());

  // The service's own session key is used so that the service accepts the request and the reply
  // carries no error.
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "pw", service.account().sessionKey)), nullptr);
  ASSERT_EQ(future.wait_for(test::kPatience), std::future_status::ready);
  Outcome const outcome = future.get();
  ASSERT_NE(outcome.reply, nullptr);
  EXPECT_EQ(outcome.reply->error(), nullptr);
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(queryOf(service.requests()[0]).at("session_key"), service.account().sessionKey);

  // Once open the gate stays open: later pseudo credentials send no secret but do not wait.
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "", "")), nullptr);
  EXPECT_TRUE(client->credentialsGateIsOpen());
  Outcome const later = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbHeartbeat));
  ASSERT_TRUE(later.answered);
  EXPECT_EQ(queryOf(service.requests().back()).at("password"), "");
}

// Fault: a keychain that never answers left every later request waiting for ever.
TEST_F(APIClientTest, WaitAtTheGateEndsAfterItsLimit) {
  // A short limit, set before the request is submitted, lets the wait run out well within the
  // patience of runAPIExchange.
  client->setCredentialsWaitLimit(std::chrono::milliseconds(100));
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "", "")), nullptr);
  Outcome const first = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbAccount));
  ASSERT_TRUE(first.answered);
  ASSERT_NE(first.error, nullptr);
  // No HTTP answer was received, so there is no status to report and the code is 0.
  EXPECT_EQ(first.error->statusCode, 0);
  EXPECT_EQ(first.error->message.getStdString(),
            "Timed out waiting for the account's credentials; the request was not sent.");
  EXPECT_TRUE(service.requests().empty());

  // A request that names no account is not held back by an earlier one's wait.
  ASSERT_EQ(client->updateCredentials(nullptr), nullptr);
  Outcome const second = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbHeartbeat));
  ASSERT_TRUE(second.answered);
  EXPECT_EQ(second.error, nullptr);
}

// Fault: pseudo credentials restored at start-up whose secret could not be read (no Secret
// Service) left every request, the sign-in too, waiting out the limit in turn on the one queue.
// Once no account is named the held requests go at once, without a secret.
TEST_F(APIClientTest, RequestsHeldForAnAccountGoWhenItsCredentialsComeToNothing) {
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "", "")), nullptr);
  auto answer = std::make_shared<std::promise<Outcome>>();
  auto request = client->createRequest(hxc::HTTPMethodGET, kAPIVerbAccount);
  ASSERT_EQ(request->registerVanethCallback([answer](std::shared_ptr<APIResponse> reply,
                                                     std::shared_ptr<hxc::HTTPError> error) {
    answer->set_value(Outcome{true, reply, error});
  }),
            nullptr);
  ASSERT_EQ(client->submit(request), nullptr);
  auto future = answer->get_future();
  // Shows that the request is really being held; otherwise the update below could not be what
  // releases it.
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  ASSERT_EQ(client->updateCredentials(nullptr), nullptr);
  ASSERT_EQ(future.wait_for(test::kPatience), std::future_status::ready);
  // The gate is still closed although the request has gone: it was released because no account is
  // named any more, not because the gate opened.
  EXPECT_FALSE(client->credentialsGateIsOpen());
  ASSERT_EQ(service.requests().size(), 1u);
  // count is used because at would throw for a name that is absent, and absence is what is wanted
  // here.
  EXPECT_EQ(queryOf(service.requests()[0]).count("session_key"), 0u);
  EXPECT_EQ(queryOf(service.requests()[0]).count("password"), 0u);
}

// Fault guarded: a secret may only travel encrypted. Against a plain-HTTP base URL the client
// names the account but never adds the session key or password.
TEST(APIClientPlainHTTP, SecretsAreNotSentOverPlainHTTP) {
  hxc::test::LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeAPIClient(server.baseURL() + "/");
  // Both a password and a session key are given, so their absence from the query below is the
  // client's decision and not a lack of something to send.
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "pw", "sk")), nullptr);
  // Any answer will do, a reply or an error: only the query that was sent is under test.
  ASSERT_TRUE(runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbHeartbeat)).answered);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(queryNamesOf(server.requests()[0]),
            (std::vector<std::string>{"client_version", "computer_name", "username"}));
}

TEST_F(APIClientTest, EveryErrorCodeOfTheServiceReachesTheCallbacks) {
  for (int code = 0; code <= 14; ++code) {
    ServiceKnobs knobs;
    // Each code makes a round trip: it is turned into its string, served as the error type, and
    // must come back from the reply as the same number.
    knobs.errorType = APIErrorCodeString(static_cast<EAPIErrorCode>(code)).getStdString();
    knobs.errorMessage = "Failure " + std::to_string(code) + ".";
    service.setKnobs(knobs);
    Outcome const outcome = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbAccount));
    ASSERT_TRUE(outcome.answered);
    // An error reported by the API arrives inside a reply, while the HTTP error stays null.
    // Failures of the exchange itself, tested next, come the other way round.
    EXPECT_EQ(outcome.error, nullptr);
    ASSERT_NE(outcome.reply, nullptr);
    auto const error = outcome.reply->error();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, code);
    // For code 3 the text starts with "Failure 3." and ends with the code's string in brackets
    // after the word Code.
    EXPECT_EQ(error->displayableString().getStdString(), knobs.errorMessage + " (Code " + knobs.errorType + ")");
  }
}

TEST_F(APIClientTest, FailedExchangesArriveAsHTTPErrors) {
  struct Case {
    char const* name;
    ServiceKnobs knobs;
    int32_t status;
    // Only the start of the message is compared; what follows it is left open.
    std::string messageStart;
  };
  ServiceKnobs notFound;
  notFound.httpStatus = 404;
  ServiceKnobs malformed;
  malformed.malformedReplies = true;
  ServiceKnobs dropped;
  dropped.dropConnections = true;
  // The status is that of the HTTP answer only when the status itself is the failure. A reply that
  // cannot be parsed gives 0, just like a dropped connection, so 0 does not mean that nothing
  // arrived.
  Case const cases[] = {
      {"status", notFound, 404, "Bad status code 404 returned ("},
      {"malformed", malformed, 0, "Failed to parse response into a json object: "},
      {"dropped", dropped, 0, "HTTP response failure: "},
  };
  // The session key travels in the request's query, so an error message that quoted the full
  // address would reveal it. A distinctive value lets the search at the end of the loop find it
  // anywhere in the text.
  ASSERT_EQ(client->updateCredentials(credentials("ada", "", "pw", "sk-never-logged")), nullptr);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    service.setKnobs(c.knobs);
    Outcome const outcome = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbAccount));
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.reply, nullptr);
    ASSERT_NE(outcome.error, nullptr);
    EXPECT_EQ(outcome.error->statusCode, c.status);
    std::string const message = outcome.error->message.getStdString();
    EXPECT_TRUE(message.starts_with(c.messageStart)) << message;
    EXPECT_EQ(message.find("sk-never-logged"), std::string::npos);
  }
}

TEST_F(APIClientTest, SlowAnswersStillArriveInTime) {
  ServiceKnobs slow;
  slow.delay = std::chrono::milliseconds(200);
  service.setKnobs(slow);
  // Taken before the request is submitted, so the measured time includes the whole delay. The
  // steady clock is not moved by changes to the system time.
  auto const start = std::chrono::steady_clock::now();
  Outcome const outcome = runAPIExchange(client, client->createRequest(hxc::HTTPMethodGET, kAPIVerbHeartbeat));
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.error, nullptr);
  // Only the lower bound is checked here, to show that the delay took effect. The upper bound is
  // the patience of runAPIExchange, which would have left answered false.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(APIClientInit, RefusesMissingPartsAndJoinsTheAPIPath) {
  auto connectivity = test::onlineConnectivity();
  struct Case {
    std::shared_ptr<hxc::ConnectivityProvider> connectivity;
    std::string baseURL;
    std::string error;
    std::string joined;
  };
  Case const cases[] = {
      {nullptr, "https://h/", "Connectivity provider is nil.", ""},
      {connectivity, "", "Base URL for Vaneth API requests is empty.", ""},
      {connectivity, "https://h/", "", "https://h/api/3"},
      {connectivity, "https://h", "", "https://h/api/3"},
  };
  for (Case const& c : cases) {
    // A new client for each case, so that no init runs on an object that an earlier case has
    // already set up or failed to set up.
    auto client = std::make_shared<APIClient>();
    auto const error = client->init(c.connectivity, hxc::String(c.baseURL));
    EXPECT_EQ(error ? error->message.getStdString() : std::string(), c.error);
    if (!error) {
      EXPECT_EQ(client->baseURL().getStdString(), c.joined);
      // kAPIVerbNone adds nothing to the path, so the request's address equals the base URL,
      // whereas the heartbeat verb gives /api/3/heartbeat.
      EXPECT_EQ(client->urlForRequest(client->createRequest(hxc::HTTPMethodGET, kAPIVerbNone)).getStdString(),
                c.joined);
    }
  }
}

} // namespace
} // namespace zdw
