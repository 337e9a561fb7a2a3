// Tests of hxc::HTTPClient against a loopback server on 127.0.0.1: the bytes and header fields
// that reach the server, and the answers and failures that reach the request's callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/platform/URLSession.h"
#include "common/system/HTTPClient.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/HTTPTestSupport.h"
#include "tests/common/system/LoopbackHTTPServer.h"

namespace hxc {
namespace {

using test::CredentialedClient;

using test::runExchange;
using test::HTTPOutcome;
using test::LoopbackHTTPServer;
using test::LoopbackReply;
using test::makeHTTPClient;
using test::RecordedRequest;

std::shared_ptr<HTTPRequest> makeRequest(std::shared_ptr<HTTPClient> const& client, char const* path,
                                         EHTTPMethod method, EHTTPPostFormat format = HTTPPostFormatForm) {
  return client->createRequest(String(path), method, HTTPResponseFormatData, format);
}

// The one request the server received, or an empty record (and a failure) otherwise.
RecordedRequest onlyRequest(LoopbackHTTPServer& server) {
  std::vector<RecordedRequest> const requests = server.requests();
  EXPECT_EQ(requests.size(), 1u);
  return requests.empty() ? RecordedRequest{} : requests.front();
}

// Adds its own parameters the way the web-service client does.
class VersionedClient : public HTTPClient {
public:
  std::shared_ptr<HTTPRequest::ParameterSet> adjustedQueryParametersForRequest(
      std::shared_ptr<HTTPRequest> const& request) override {
    auto parameters = HTTPClient::adjustedQueryParametersForRequest(request);
    parameters->add(std::pair<String, String>(String("q"), String("theirs")));
    parameters->add(std::pair<String, int64_t>(String("v"), 7));
    return parameters;
  }
};

TEST(HTTPClient, InitRefusesOnlyABlankBaseURL) {
  std::shared_ptr<BaseError<>> error;
  EXPECT_EQ(makeShared<HTTPClient>(String(""), error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Base URL may not be blank.");
  EXPECT_NE(makeShared<HTTPClient>(String("x"), error), nullptr);
  EXPECT_EQ(error, nullptr);
}

TEST(HTTPClient, UrlForRequestAppendsTheRelativeURLAsAPathComponent) {
  struct Case {
    char const* base;
    char const* relative;
    char const* expected;
  } const cases[] = {
      {"http://127.0.0.1:8111", "", "http://127.0.0.1:8111"},
      {"https://host/", "api/3/items", "https://host/api/3/items"},
      {"https://host/base", "/items", "https://host/base/items"},
      {"https://host/base/", "/items", "https://host/base/items"},
  };
  for (Case const& c : cases) {
    auto client = makeHTTPClient(c.base);
    auto request = makeRequest(client, c.relative, HTTPMethodGET);
    EXPECT_EQ(client->urlForRequest(request), c.expected) << c.base << " + " << c.relative;
  }
}

TEST(HTTPClient, AdjustedParametersCopyTheRequestsAndAddCredentialsOnlyForHTTPS) {
  for (char const* base : {"https://host", "http://host:8111"}) {
    auto client = makeHTTPClient<CredentialedClient>(base);
    auto request = makeRequest(client, "a", HTTPMethodGET);
    request->addParameterInteger({"n", 5});
    auto adjusted = client->adjustedQueryParametersForRequest(request);
    adjusted->add(std::pair<String, int64_t>(String("extra"), 1));
    EXPECT_EQ(request->queryParameters()->integers().size(), 1u) << "the request's own set must stay unchanged";
    bool const secure = std::string(base).starts_with("https");
    EXPECT_EQ(adjusted->query().getStdString(), secure ? "?n=5&extra=1&session_key=s3cret" : "?n=5&extra=1") << base;
  }
}

TEST(HTTPClient, GetSendsEveryParameterGroupInOrderPercentEncodedWithoutBody) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "items", HTTPMethodGET);
  request->addParameterString({"q", "a b+c/é~&="});
  request->addParameterString({"s", "x"});
  request->addParameterString({"aa", "1"});
  request->addParameterInteger({"page", -2});
  request->addParameterInteger({"n", 5});
  request->addParameterDouble({"y", 2.0});
  request->addParameterDouble({"x", 1.5});
  request->addParameterBoolean({"flag", true});
  request->addParameterBoolean({"b", false});

  HTTPOutcome const outcome = runExchange(client, request);
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.response.error, nullptr) << outcome.message();
  EXPECT_EQ(outcome.body(), "ok");
  RecordedRequest const received = onlyRequest(server);
  EXPECT_EQ(received.method, "GET");
  EXPECT_EQ(received.target, "/items?b=false&flag=true&n=5&page=-2&x=1.5&y=2&q=a+b%2Bc%2F%C3%A9~%26%3D&s=x&aa=1");
  EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(received.header("Content-Length").has_value());
  EXPECT_EQ(received.body, "");
}

TEST(HTTPClient, PostFormSendsBodyParametersAndOnlyForcedOnesInTheQuery) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "submit", HTTPMethodPOST);
  request->addParameterInteger({"n", 5});
  request->addParameterString({"s", "a b"});
  request->addParameterString({"t", "x"}, true);

  HTTPOutcome const outcome = runExchange(client, request);
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.response.error, nullptr) << outcome.message();
  RecordedRequest const received = onlyRequest(server);
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.target, "/submit?t=x");
  EXPECT_EQ(received.body, "n=5&s=a+b");
  EXPECT_EQ(received.header("Content-Length"), "9");
  EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(HTTPClient, PostJSONSendsOneObjectWhereLaterGroupsReplaceEarlierMembers) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "", HTTPMethodPOST, HTTPPostFormatJSON);
  request->addParameterString({"n", "abc"});
  request->addParameterInteger({"n", 5});
  request->addParameterDouble({"ratio", 0.5});
  request->addParameterBoolean({"flag", true});
  request->addParameterString({"name", "Zoë \"quoted\""});

  HTTPOutcome const outcome = runExchange(client, request);
  ASSERT_TRUE(outcome.answered);
  RecordedRequest const received = onlyRequest(server);
  EXPECT_EQ(received.target, "/") << "an empty relative URL goes to the base URL itself";
  EXPECT_EQ(received.header("Content-Type"), "application/json");
  auto const tree = std::dynamic_pointer_cast<JSONDictionary>(parseJSONObjectFromString(String(received.body)));
  ASSERT_NE(tree, nullptr) << received.body;
  ASSERT_EQ(tree->members.size(), 4u);
  auto const n = std::dynamic_pointer_cast<JSONNumber>(tree->members[String("n")]);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->numberType, JSONNumber::NumberType::Integer);
  EXPECT_EQ(n->integerValue, 5);
  auto const ratio = std::dynamic_pointer_cast<JSONNumber>(tree->members[String("ratio")]);
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ratio->doubleValue, 0.5);
  auto const flag = std::dynamic_pointer_cast<JSONBoolean>(tree->members[String("flag")]);
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->value);
  auto const name = std::dynamic_pointer_cast<JSONString>(tree->members[String("name")]);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->value, "Zoë \"quoted\"");
}

TEST(HTTPClient, PostWithoutParametersSendsWhatItsFormatBuilds) {
  struct Case {
    EHTTPPostFormat format;
    char const* contentType;
    std::optional<std::string> contentLength; // nullopt: no body announced at all
  } const cases[] = {
      {HTTPPostFormatForm, "application/x-www-form-urlencoded", std::nullopt},
      {HTTPPostFormatJSON, "application/json", std::string("2")},
      {HTTPPostFormatData, "application/octet-stream", std::string("0")},
      {static_cast<EHTTPPostFormat>(7), "application/x-www-form-urlencoded", std::nullopt},
  };
  for (Case const& c : cases) {
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.started());
    auto client = makeHTTPClient(server.baseURL());
    HTTPOutcome const outcome = runExchange(client, makeRequest(client, "p", HTTPMethodPOST, c.format));
    ASSERT_TRUE(outcome.answered);
    RecordedRequest const received = onlyRequest(server);
    EXPECT_EQ(received.header("Content-Type"), c.contentType) << c.format;
    EXPECT_EQ(received.header("Content-Length"), c.contentLength) << c.format;
    EXPECT_EQ(received.body, c.format == HTTPPostFormatJSON ? "{}" : "") << c.format;
  }
}

TEST(HTTPClient, ExplicitBodyGoesOutByteForByteOnlyForPostAndPut) {
  std::string raw("\x00\x01raw\r\n\xff", 8);
  for (int byte = 0; byte < 256; ++byte) {
    raw.push_back(static_cast<char>(byte));
  }
  struct Case {
    EHTTPMethod method;
    char const* text;
    bool sendsBody;
  } const cases[] = {
      {HTTPMethodPOST, "POST", true},    {HTTPMethodPUT, "PUT", true},     {HTTPMethodGET, "GET", false},
      {HTTPMethodDELETE, "DELETE", false}, {HTTPMethodPATCH, "PATCH", false}, {HTTPMethodMOVE, "MOVE", false},
  };
  for (Case const& c : cases) {
    LoopbackHTTPServer server;
    ASSERT_TRUE(server.started());
    auto client = makeHTTPClient(server.baseURL());
    auto request = makeRequest(client, "thing", c.method, HTTPPostFormatData);
    request->addParameterInteger({"q", 1}, true);
    request->body(test::httpDataOf(raw));
    HTTPOutcome const outcome = runExchange(client, request);
    ASSERT_TRUE(outcome.answered);
    RecordedRequest const received = onlyRequest(server);
    EXPECT_EQ(received.method, c.text);
    EXPECT_EQ(received.target, "/thing?q=1") << c.text;
    EXPECT_EQ(received.body, c.sendsBody ? raw : "") << c.text;
    EXPECT_EQ(received.header("Content-Length").has_value(), c.sendsBody) << c.text;
    EXPECT_EQ(received.header("Content-Type"), "application/octet-stream") << c.text;
  }
}

TEST(HTTPClient, HeaderFieldsFollowTheContentTypeInNameOrderAndJoinRepeatsWithAComma) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "h", HTTPMethodGET, HTTPPostFormatJSON);
  request->addHeaderField("X-Bb", "2");
  request->addHeaderField("X-A", "1");
  request->addHeaderField("content-type", "text/plain");
  request->addHeaderField("X-A", "ignored");

  HTTPOutcome const outcome = runExchange(client, request);
  ASSERT_TRUE(outcome.answered);
  RecordedRequest const received = onlyRequest(server);
  EXPECT_EQ(received.header("Content-Type"), "application/json,text/plain");
  EXPECT_EQ(received.header("X-A"), "1");
  EXPECT_EQ(received.header("X-Bb"), "2");
  std::vector<std::string> ours;
  for (std::string const& name : received.headerNames()) {
    if (name == "Content-Type" || name.starts_with("X-")) {
      ours.push_back(name);
    }
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type", "X-A", "X-Bb"}));
}

TEST(HTTPClient, OnlyStatus200IsSuccessAndEveryOtherStatusArrivesWithItsBody) {
  LoopbackHTTPServer server([](RecordedRequest const& request) {
    LoopbackReply reply;
    reply.status = std::stoi(request.target.substr(1));
    reply.reason = "Whatever";
    reply.body = reply.status == 204 ? "" : "page " + std::to_string(reply.status);
    return reply;
  });
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  struct Case {
    char const* path;
    int32_t status;
    char const* message; // empty: success
  } const cases[] = {
      {"200", 200, ""},
      {"201", 201, "Bad status code 201 returned ('created')."},
      {"204", 204, "Bad status code 204 returned ('no content')."},
      {"404", 404, "Bad status code 404 returned ('not found')."},
      {"500", 500, "Bad status code 500 returned ('internal server error')."},
      {"599", 599, "Bad status code 599 returned ('server error')."},
  };
  for (Case const& c : cases) {
    HTTPOutcome const outcome = runExchange(client, makeRequest(client, c.path, HTTPMethodGET));
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.status(), c.status);
    EXPECT_EQ(outcome.message(), c.message);
    ASSERT_NE(outcome.response.data, nullptr) << "an answered exchange always has a body, if empty";
    EXPECT_EQ(outcome.body(), c.status == 204 ? "" : "page " + std::to_string(c.status));
  }
}

TEST(HTTPClient, ClosedPortIsATransportFailureWithoutBody) {
  uint16_t const port = test::closedLoopbackPort();
  ASSERT_NE(port, 0);
  auto client = makeHTTPClient("http://127.0.0.1:" + std::to_string(port));
  HTTPOutcome const outcome = runExchange(client, makeRequest(client, "x", HTTPMethodGET));
  ASSERT_TRUE(outcome.answered);
  ASSERT_NE(outcome.response.error, nullptr);
  EXPECT_EQ(outcome.status(), 0);
  EXPECT_TRUE(outcome.message().starts_with("HTTP response failure: ")) << outcome.message();
  EXPECT_EQ(outcome.response.data, nullptr);
}

TEST(HTTPClient, SilentServerRunsIntoTheRequestsTimeout) {
  LoopbackHTTPServer server([](RecordedRequest const&) {
    LoopbackReply reply;
    reply.stall = true;
    return reply;
  });
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "slow", HTTPMethodGET);
  request->timeoutInterval(1.0);
  HTTPOutcome const outcome = runExchange(client, request);
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.status(), 0);
  EXPECT_TRUE(outcome.message().starts_with("HTTP response failure: The request timed out.")) << outcome.message();
  EXPECT_EQ(outcome.response.data, nullptr);
}

// Guards against a redirect downgrading an exchange (and what it carries) to plain HTTP.
TEST(HTTPClient, RedirectToPlainHTTPIsNotFollowed) {
  LoopbackHTTPServer server([](RecordedRequest const& request) {
    LoopbackReply reply;
    if (request.target == "/start") {
      reply.status = 302;
      reply.reason = "Found";
      reply.headers.emplace_back("Location", "/landing");
    }
    return reply;
  });
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  HTTPOutcome const outcome = runExchange(client, makeRequest(client, "start", HTTPMethodGET));
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.status(), 0) << outcome.message();
  EXPECT_EQ(onlyRequest(server).target, "/start");
}

TEST(HTTPClient, OverrideAddsParametersButTheRequestsOwnValueWins) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient<VersionedClient>(server.baseURL());
  auto request = makeRequest(client, "a?x=1", HTTPMethodGET);
  request->addParameterString({"q", "mine"});
  ASSERT_TRUE(runExchange(client, request).answered);
  // A relative URL that brings its own "?" gets the parameters after "&": one query, not two.
  EXPECT_EQ(onlyRequest(server).target, "/a?x=1&v=7&q=mine");
}

// Guards against session keys, passwords or cookies travelling in the clear to the plain-HTTP
// asset server.
TEST(HTTPClient, PlainHTTPGetsNoCredentials) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient<CredentialedClient>(server.baseURL());
  ASSERT_TRUE(runExchange(client, makeRequest(client, "asset", HTTPMethodGET)).answered);
  EXPECT_EQ(onlyRequest(server).target, "/asset") << "the session key must not travel in the clear";

  auto withAuthorisation = makeRequest(client, "asset", HTTPMethodGET);
  withAuthorisation->addHeaderField("Authorization", "Bearer s3cret");
  auto withCookie = makeRequest(client, "asset", HTTPMethodGET);
  withCookie->addHeaderField("cookie", "session=s3cret");
  std::string const userURL = "http://user:s3cret@127.0.0.1:" + std::to_string(server.port());
  auto userClient = makeHTTPClient(userURL);
  for (auto const& [sender, request] : {std::pair{std::static_pointer_cast<HTTPClient>(client), withAuthorisation},
                                        std::pair{std::static_pointer_cast<HTTPClient>(client), withCookie},
                                        std::pair{userClient, makeRequest(userClient, "asset", HTTPMethodGET)}}) {
    HTTPOutcome const outcome = runExchange(sender, request);
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.status(), 0);
    EXPECT_EQ(outcome.message(), "HTTP response failure: Credentials may not be sent over plain HTTP.");
  }
  EXPECT_EQ(server.requests().size(), 1u) << "a refused request must not reach the server";
}

// Guards against header injection: a CR LF in a field would start a field (or a request) of
// the caller's choosing.
TEST(HTTPClient, HeaderFieldThatCouldSplitTheRequestIsRefusedBeforeSending) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  for (auto const& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-Note", "a\r\nInjected: 1"}, {"X-Note", std::string("a\0b", 3)}, {"X Note", "a"}, {"X:Note", "a"}}) {
    auto request = makeRequest(client, "h", HTTPMethodGET);
    request->addHeaderField(String(name), String(value.data(), value.size()));
    HTTPOutcome const outcome = runExchange(client, request);
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.status(), 0) << name;
    EXPECT_TRUE(outcome.message().starts_with("HTTP response failure: ")) << outcome.message();
  }
  EXPECT_TRUE(server.requests().empty());
}

// Guards against a failure reported as success: an unprintable JSON body going out empty.
TEST(HTTPClient, JSONBodyThatCannotBePrintedFailsTheExchangeInsteadOfSendingNothing) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "p", HTTPMethodPOST, HTTPPostFormatJSON);
  request->addParameterDouble({"x", std::numeric_limits<double>::quiet_NaN()});
  test::CerrCapture capture;
  HTTPOutcome const outcome = runExchange(client, request);
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.message(), "HTTP response failure: The body parameters cannot be written as JSON.");
  EXPECT_TRUE(server.requests().empty());
}

TEST(HTTPClient, EveryCallbackRunsOnceInRegistrationOrder) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "c", HTTPMethodGET);
  auto mutex = std::make_shared<std::mutex>();
  auto calls = std::make_shared<std::vector<int>>();
  for (int index : {1, 2}) {
    ASSERT_EQ(request->registerCallback([mutex, calls, index](HTTPRequest::Response) {
      std::lock_guard<std::mutex> lock(*mutex);
      calls->push_back(index);
    }),
              nullptr);
  }
  ASSERT_TRUE(runExchange(client, request).answered);
  std::lock_guard<std::mutex> lock(*mutex);
  EXPECT_EQ(*calls, (std::vector<int>{1, 2}));
}

TEST(HTTPClient, OwnerMayDropTheClientRightAfterSubmitting) {
  LoopbackHTTPServer server;
  ASSERT_TRUE(server.started());
  auto client = makeHTTPClient(server.baseURL());
  auto request = makeRequest(client, "c", HTTPMethodGET);
  auto answer = std::make_shared<std::promise<int32_t>>();
  ASSERT_EQ(request->registerCallback([answer](HTTPRequest::Response response) {
    answer->set_value(response.error ? response.error->statusCode : 200);
  }),
            nullptr);
  ASSERT_EQ(client->submitRequest(request), nullptr);
  client.reset();
  std::future<int32_t> future = answer->get_future();
  ASSERT_EQ(future.wait_for(test::kHTTPPatience), std::future_status::ready);
  EXPECT_EQ(future.get(), 200);
}

// Guards against a crash (bad_weak_ptr, null dereference) on misuse instead of an error.
TEST(HTTPClient, MisuseOfSubmitIsAnsweredWithAnError) {
  auto client = makeHTTPClient("http://127.0.0.1:1");
  EXPECT_NE(client->submitRequest(nullptr), nullptr);

  HTTPClient unowned;
  ASSERT_EQ(unowned.init(String("http://127.0.0.1:1")), nullptr);
  EXPECT_NE(unowned.submitRequest(makeRequest(client, "", HTTPMethodGET)), nullptr);

  auto uninitialised = std::make_shared<HTTPClient>();
  EXPECT_NE(uninitialised->submitRequest(makeRequest(client, "", HTTPMethodGET)), nullptr);
}

TEST(HTTPClient, ErrorForExchangeDecidesInItsOrder) {
  auto http = [](int32_t status, bool isHTTP = true) {
    auto response = std::make_shared<URLResponse>();
    response->statusCode = status;
    response->isHTTP = isHTTP;
    return response;
  };
  auto const transport = makeError("The request timed out.");
  struct Case {
    std::shared_ptr<URLResponse> response;
    std::shared_ptr<BaseError<>> transportError;
    int32_t status;
    char const* message; // null: success
  } const cases[] = {
      {http(200), transport, 0, "HTTP response failure: The request timed out."},
      {nullptr, nullptr, 0, "No HTTP response received."},
      {http(200, false), nullptr, 0, "Bad HTTP response received."},
      {http(200), nullptr, 200, nullptr},
      {http(304), nullptr, 304, "Bad status code 304 returned ('not modified')."},
      {http(42), nullptr, 42, "Bad status code 42 returned ('unknown')."},
  };
  for (Case const& c : cases) {
    auto const error = HTTPClient::errorForExchange(c.response, c.transportError);
    if (c.message == nullptr) {
      EXPECT_EQ(error, nullptr);
      continue;
    }
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->statusCode, c.status);
    EXPECT_EQ(error->message, c.message);
  }
}

} // namespace
} // namespace hxc
