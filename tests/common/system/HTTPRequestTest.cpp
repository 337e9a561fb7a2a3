// Tests of hxc::HTTPRequest without a network: parameter routing and order, the body each
// format builds, header fields, callbacks and the reading of a response.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/system/HTTPRequest.h"
#include "tests/common/TestSupport.h"

namespace hxc {
namespace {

// Each case builds a request in memory and reads back what it would send. httpRequestMakeRequest
// runs both phases of creation, construction and then safeInit, with a fixed relative URL and JSON
// as the response format, leaving the method and post format to the case. Byte strings enter
// through requestDataOf and come back through requestTextOf, so bodies compare as text. Responses
// are handed in directly, through handleResponse or a Response filled on the spot.
std::shared_ptr<HTTPRequest> httpRequestMakeRequest(EHTTPMethod method, EHTTPPostFormat format = HTTPPostFormatForm) {
  auto request = std::make_shared<HTTPRequest>();
  request->safeInit(String("path"), method, HTTPResponseFormatJSON, format);
  return request;
}

// A missing body reads as "(null)" and a body of zero bytes as "", so the table of bodies can tell
// the two apart.
std::string requestTextOf(std::shared_ptr<Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : std::string("(null)");
}

std::shared_ptr<Data> requestDataOf(std::string const& bytes) { return std::make_shared<Data>(bytes.data(), bytes.size()); }

TEST(HTTPRequest, MethodStringCoversTheSixMethodsAndFallsBackToGet) {
  std::vector<std::pair<int32_t, char const*>> const cases = {{0, "GET"},   {1, "POST"}, {2, "DELETE"}, {3, "PUT"},
                                                              {4, "PATCH"}, {5, "MOVE"}, {6, "GET"},    {-1, "GET"}};
  for (auto const& [value, text] : cases) {
    EXPECT_EQ(HTTPMethodString(static_cast<EHTTPMethod>(value)), text) << value;
  }
}

TEST(HTTPRequest, QueryPutsBooleansIntegersDoublesThenStringsEachInNameOrder) {
  auto set = std::make_shared<HTTPRequest::ParameterSet>();
  set->safeInit();
  EXPECT_TRUE(set->empty());
  EXPECT_EQ(set->query(), "");
  // Added in the reverse of the expected order, so a query written in order of insertion would
  // fail.
  set->add(std::pair<String, String>(String("q"), String("abc")));
  set->add(std::pair<String, int64_t>(String("page"), 2));
  set->add(std::pair<String, bool>(String("flag"), true));
  EXPECT_FALSE(set->empty());
  EXPECT_EQ(set->query(), "?flag=true&page=2&q=abc");

  // One name in two groups appears twice; a second value in one group is ignored.
  auto twice = std::make_shared<HTTPRequest::ParameterSet>();
  twice->safeInit();
  twice->add(std::pair<String, String>(String("n"), String("abc")));
  twice->add(std::pair<String, int64_t>(String("n"), 5));
  twice->add(std::pair<String, int64_t>(String("n"), 6));
  EXPECT_EQ(twice->query(), "?n=5&n=abc");
  // The URL already has a query, so the set's leading ? becomes &; without one, as below, it
  // stays.
  EXPECT_EQ(twice->appendedToURL(String("https://h/a?x=1")), "https://h/a?x=1&n=5&n=abc");
  EXPECT_EQ(twice->appendedToURL(String("https://h/a")), "https://h/a?n=5&n=abc");
}

TEST(HTTPRequest, ParametersGoToTheBodyOnlyForUnforcedPost) {
  for (EHTTPMethod method : {HTTPMethodGET, HTTPMethodPOST, HTTPMethodDELETE, HTTPMethodPUT, HTTPMethodPATCH,
                             HTTPMethodMOVE}) {
    for (bool force : {false, true}) {
      auto request = httpRequestMakeRequest(method);
      request->addParameterString({"s", "v"}, force);
      request->addParameterInteger({"i", 1}, force);
      request->addParameterDouble({"d", 0.25}, force);
      request->addParameterBoolean({"b", true}, force);
      // Of the twelve combinations just one, POST without force, fills the body; the other set
      // must stay empty each time.
      bool const toBody = method == HTTPMethodPOST && !force;
      // i comes before d although d sorts first by name: the order of the types decides before the
      // names do.
      EXPECT_EQ(request->bodyParameters()->query(), toBody ? "?b=true&i=1&d=0.25&s=v" : "") << method << force;
      EXPECT_EQ(request->queryParameters()->query(), toBody ? "" : "?b=true&i=1&d=0.25&s=v") << method << force;
    }
  }
}

TEST(HTTPRequest, BodyByMethodAndFormat) {
  struct Case {
    EHTTPMethod method;
    // An integer rather than the enum, so that a row can carry 3, which matches none of the
    // formats.
    int32_t format;
    bool explicitBody;
    bool parameters;
    char const* expected; // "(null)" for no body
  } const cases[] = {
      {HTTPMethodPOST, HTTPPostFormatForm, false, true, "i=5&s=a+b"},
      {HTTPMethodPOST, HTTPPostFormatForm, false, false, "(null)"},
      {HTTPMethodPOST, HTTPPostFormatJSON, false, false, "{}"},
      {HTTPMethodPOST, HTTPPostFormatData, false, true, ""},
      {HTTPMethodPOST, 3, false, true, "(null)"},
      {HTTPMethodPOST, HTTPPostFormatJSON, true, false, "raw"},
      {HTTPMethodPUT, HTTPPostFormatForm, true, true, "raw"},
      {HTTPMethodPUT, HTTPPostFormatForm, false, true, "(null)"},
      {HTTPMethodGET, HTTPPostFormatJSON, false, true, "(null)"},
      {HTTPMethodDELETE, HTTPPostFormatData, true, false, "raw"}, // kept; the client never sends it
  };
  // A form POST without parameters has no body, yet the JSON format then yields an empty object,
  // and the data format yields zero bytes even with parameters. PUT parameters go to the query, so
  // they neither form a body nor touch an explicit one.
  for (Case const& c : cases) {
    auto request = httpRequestMakeRequest(c.method, static_cast<EHTTPPostFormat>(c.format));
    if (c.parameters) {
      request->addParameterString({"s", "a b"});
      request->addParameterInteger({"i", 5});
    }
    if (c.explicitBody) {
      request->body(requestDataOf("raw"));
    }
    EXPECT_EQ(requestTextOf(request->body()), c.expected) << c.method << "/" << c.format;
  }
}

// Each contested name meets two neighbouring types: a is text and 1, b is 2 and 2.5, c is 3.5 and
// false. The winners are 1, 2.5 and false in turn, and d, without a rival, stays a string.
TEST(HTTPRequest, JSONBodyLetsBooleansBeatDoublesBeatIntegersBeatStrings) {
  auto request = httpRequestMakeRequest(HTTPMethodPOST, HTTPPostFormatJSON);
  request->addParameterString({"a", "text"});
  request->addParameterInteger({"a", 1});
  request->addParameterInteger({"b", 2});
  request->addParameterDouble({"b", 2.5});
  request->addParameterDouble({"c", 3.5});
  request->addParameterBoolean({"c", false});
  request->addParameterString({"d", "only"});
  auto const tree = std::dynamic_pointer_cast<JSONDictionary>(parseJSONObjectFromString(String(requestTextOf(request->body()))));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->members.size(), 4u);
  EXPECT_EQ(std::dynamic_pointer_cast<JSONNumber>(tree->members[String("a")])->integerValue, 1);
  EXPECT_EQ(std::dynamic_pointer_cast<JSONNumber>(tree->members[String("b")])->doubleValue, 2.5);
  EXPECT_FALSE(std::dynamic_pointer_cast<JSONBoolean>(tree->members[String("c")])->value);
  EXPECT_EQ(std::dynamic_pointer_cast<JSONString>(tree->members[String("d")])->value, "only");
}

TEST(HTTPRequest, ExplicitBodyWinsOverBodyParametersWithOneWarningLine) {
  test::CerrCapture capture;
  auto request = httpRequestMakeRequest(HTTPMethodPOST);
  request->addParameterInteger({"i", 5});
  request->body(requestDataOf("raw"));
  EXPECT_EQ(requestTextOf(request->body()), "raw");
  // Equality on the whole captured text also fails on a second warning or any other output.
  EXPECT_EQ(capture.text(), "Post parameters will not be set on the body of the request as body already contains "
                            "explicitly set data.\n");
}

// Guards against a JSON body that cannot be printed going out as an empty body.
TEST(HTTPRequest, JSONBodyWithANonFiniteDoubleIsNoBodyAndSaysSo) {
  test::CerrCapture capture;
  auto request = httpRequestMakeRequest(HTTPMethodPOST, HTTPPostFormatJSON);
  // JSON has no notation for infinity, so this one parameter makes the whole body unprintable.
  request->addParameterDouble({"x", std::numeric_limits<double>::infinity()});
  // A null body is also the normal result when there is nothing to send, so this query is what
  // tells failure from absence.
  EXPECT_TRUE(request->bodyCannotBeBuilt());
  EXPECT_EQ(request->body(), nullptr);
  EXPECT_NE(capture.text().find("HTTPRequest::body: the body parameters cannot be written as JSON."),
            std::string::npos);
  EXPECT_FALSE(httpRequestMakeRequest(HTTPMethodPOST, HTTPPostFormatJSON)->bodyCannotBeBuilt());
}

TEST(HTTPRequest, DispatchHeaderFieldsCarryTheFormatsContentType) {
  // 9 is a format outside the enum and gets the form's content type.
  std::vector<std::pair<int32_t, char const*>> const cases = {{0, "application/x-www-form-urlencoded"},
                                                              {1, "application/json"},
                                                              {2, "application/octet-stream"},
                                                              {9, "application/x-www-form-urlencoded"}};
  for (auto const& [format, type] : cases) {
    // Held by value, because the temporary request is gone once this statement ends. The method is
    // GET, so the content type is reported even where the parameters make no body.
    auto const fields = httpRequestMakeRequest(HTTPMethodGET, static_cast<EHTTPPostFormat>(format))->dispatchHeaderFields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields.begin()->first, "Content-Type");
    EXPECT_EQ(fields.begin()->second, type) << format;
  }
}

TEST(HTTPRequest, SafeInitResetsParametersCallbacksAndTimeoutAndHeadersKeepTheirFirstValue) {
  auto request = httpRequestMakeRequest(HTTPMethodGET);
  EXPECT_EQ(request->timeoutInterval(), 60.0);
  request->timeoutInterval(5.0);
  request->addParameterInteger({"i", 1});
  request->addHeaderField("X", "1");
  request->addHeaderField("X", "2");
  EXPECT_EQ(request->headerFields().at(String("X")), "1");
  int calls = 0;
  ASSERT_EQ(request->registerCallback([&calls](HTTPRequest::Response) { ++calls; }), nullptr);
  // All four arguments differ from those the helper passed, so a value left over from the first
  // safeInit would show below.
  request->safeInit(String("other"), HTTPMethodPUT, HTTPResponseFormatData, HTTPPostFormatData);
  request->handleResponse({});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(request->timeoutInterval(), 60.0);
  // i had gone to the query because the method was GET, so this is the set that must be cleared.
  EXPECT_TRUE(request->queryParameters()->empty());
  EXPECT_EQ(request->relativeURL(), "other");
  EXPECT_EQ(request->method(), HTTPMethodPUT);
  EXPECT_EQ(request->responseFormat(), HTTPResponseFormatData);
  EXPECT_EQ(request->postFormat(), HTTPPostFormatData);
}

// Guards against an empty callback being stored and ending the process when a response comes.
TEST(HTTPRequest, EmptyCallbackIsRefusedAndOthersRunInOrderWithTheirOwnCopy) {
  auto request = httpRequestMakeRequest(HTTPMethodGET);
  EXPECT_NE(request->registerCallback(HTTPRequest::Callback()), nullptr);
  std::vector<std::string> seen;
  for (char const* name : {"first", "second"}) {
    // name is copied into the lambda because the loop variable is gone by the time handleResponse
    // runs, while seen is still alive then and can be captured by reference.
    ASSERT_EQ(request->registerCallback([&seen, name](HTTPRequest::Response response) {
      seen.push_back(std::string(name) + ":" + requestTextOf(response.data));
      response.data = nullptr; // a callback's own copy: the next one still sees the body
    }),
              nullptr);
  }
  HTTPRequest::Response response;
  response.data = requestDataOf("body");
  request->handleResponse(response);
  EXPECT_EQ(seen, (std::vector<std::string>{"first:body", "second:body"}));
}

TEST(HTTPRequest, ResponseBodyStringIsEmptyWithoutBodyOrValidUTF8AndLogsNothing) {
  test::CerrCapture capture;
  HTTPRequest::Response response;
  EXPECT_EQ(response.bodyString(), "");
  response.data = requestDataOf("Zoë");
  EXPECT_EQ(response.bodyString(), "Zoë");
  // The byte 0xff never occurs in UTF-8. The result is empty as a whole; the readable part before
  // that byte is not returned.
  response.data = requestDataOf("secret \xff");
  EXPECT_EQ(response.bodyString(), "");
  EXPECT_EQ(capture.text(), "");
}

// Guards against a JSON answer's text (which may hold credentials) reaching the log.
TEST(HTTPRequest, RootJSONObjectErrorGivesTheBodysLengthNotItsText) {
  test::CerrCapture capture;
  HTTPRequest::Response response;
  response.data = requestDataOf("password=hunter2");
  auto const [tree, error] = response.rootJSONObject();
  EXPECT_EQ(tree, nullptr);
  ASSERT_NE(error, nullptr);
  // password= has 9 bytes and hunter2 has 7, which makes the 16.
  EXPECT_EQ(error->message, "Failed to convert the body into a JSON object: body of 16 bytes (text not logged)");
  EXPECT_EQ(capture.text().find("hunter2"), std::string::npos);

  // A response without any data gives the same message, counted as 0 bytes.
  auto const [none, missing] = HTTPRequest::Response{}.rootJSONObject();
  EXPECT_EQ(none, nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->message, "Failed to convert the body into a JSON object: body of 0 bytes (text not logged)");

  response.data = requestDataOf("{\"a\": [1, 2]}");
  auto const [parsed, noError] = response.rootJSONObject();
  EXPECT_EQ(noError, nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<JSONDictionary>(parsed), nullptr);
}

TEST(HTTPRequest, JSONBodyRepresentsItsMembersAndIgnoresInput) {
  HTTPRequestJSONBody body;
  body.members[String("k")] = std::make_shared<JSONBoolean>(true);
  auto const tree = std::dynamic_pointer_cast<JSONDictionary>(body.jsonRepresentation());
  ASSERT_NE(tree, nullptr);
  // Emptying the source after the conversion would empty the tree too if the two shared their
  // members.
  body.members.clear();
  EXPECT_EQ(tree->members.size(), 1u) << "the representation is a dictionary of its own";
  // The input is accepted without an error yet not read: tree still holds k, but members stays
  // empty.
  EXPECT_EQ(body.initWithJSONRepresentation(tree), nullptr);
  EXPECT_TRUE(body.members.empty());
}

} // namespace
} // namespace hxc
