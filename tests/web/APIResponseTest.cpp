// Tests of the web API's values: verbs and error codes with their texts, the parsing of replies
// and their data part, and the decision of APIRequest::handleResponse. Replies are parsed from
// JSON text as the service sends it.
#include <gtest/gtest.h>

#include <string>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "tests/web/WebTestSupport.h"
#include "web/APIError.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/Mutation.h"
#include "web/Records.h"

namespace zdw {
namespace {

// Feeds JSON text to the reply types and compares the outcome with tables of expected results.
// Texts go through json() into a tree and the tree into initWithJSONRepresentation; messageOf()
// then turns the returned error into a string, so one table column covers success and failure
// alike. APIResponseData is also asked for its records, which can fail after the data itself was
// accepted. The request tests call handleResponse directly with a made-up response, so they need
// no server. A text that does not parse is reported by json(), which still returns the null tree
// to the test.
std::shared_ptr<hxc::JSONObject> json(std::string const& text) {
  auto tree = hxc::parseJSONObjectFromString(hxc::String(text));
  EXPECT_NE(tree, nullptr) << text;
  return tree;
}

// A null error gives an empty string, so an empty expected message in the tables means that the
// call succeeded.
std::string messageOf(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string();
}

TEST(APIVerb, PathTextsRoundTripAndAnythingElseIsNone) {
  char const* texts[] = {"",      "heartbeat", "account", "signin",  "signout",       "index",
                         "sub",   "projects",  "folders", "files",   "collaborations"};
  // The loop index is both the numeric value of the verb and the row of its text, so the order of
  // texts must match the enumeration: 3 must give "signin", and "signin" must give 3.
  for (int verb = 0; verb <= 10; ++verb) {
    EXPECT_EQ(APIVerbString(static_cast<EAPIVerb>(verb)).getStdString(), texts[verb]);
    EXPECT_EQ(APIVerbFromString(hxc::String(texts[verb])), verb);
  }
  // 11 and -1 lie just outside the range 0 to 10 and test both bounds of the lookup.
  EXPECT_EQ(APIVerbString(static_cast<EAPIVerb>(11)).getStdString(), "");
  EXPECT_EQ(APIVerbString(static_cast<EAPIVerb>(-1)).getStdString(), "");
  // The lookup is exact: a difference in case or a trailing slash is enough to give kAPIVerbNone
  // instead of the similar verb.
  EXPECT_EQ(APIVerbFromString(hxc::String("SignIn")), kAPIVerbNone);
  EXPECT_EQ(APIVerbFromString(hxc::String("projects/")), kAPIVerbNone);
}

TEST(APIError, CodeTextsRoundTripAndUnknownOnesFallBack) {
  char const* texts[] = {"unknown_error",        "not_implemented",       "bad_client_version",
                         "bad_authentication",   "no_access",             "bad_request",
                         "bad_request_data",     "project_quota_exceeded", "collaborator_quota_exceeded",
                         "user_update_failed",   "project_update_failed", "collaborator_update_failed",
                         "file_update_failed",   "database_operation_failed", "response_synthesis_failed"};
  // As with the verbs, the row is the value of the code: 3 pairs with bad_authentication both
  // ways. A code inserted in the middle of the enumeration would shift the rows after it.
  for (int code = 0; code <= 14; ++code) {
    EXPECT_EQ(APIErrorCodeString(static_cast<EAPIErrorCode>(code)).getStdString(), texts[code]);
    EXPECT_EQ(APIErrorCodeFromString(hxc::String(texts[code])), code);
  }
  // Both directions fall back to the unknown error. 15 is one past the last code, and
  // Bad_Authentication differs from a known text in case alone.
  EXPECT_EQ(APIErrorCodeString(static_cast<EAPIErrorCode>(15)).getStdString(), "unknown_error");
  EXPECT_EQ(APIErrorCodeFromString(hxc::String("Bad_Authentication")), kAPIErrorUnknown);

  APIError error;
  // An unknown code text does not make init fail. The code becomes the unknown error while the
  // message is kept, and the displayed string is built from these two, so no_such_code no longer
  // appears in it.
  EXPECT_EQ(error.init(hxc::String("no_such_code"), hxc::String("Nope.")), nullptr);
  EXPECT_EQ(error.displayableString().getStdString(), "Nope. (Code unknown_error)");
}

// Each reply text and what parsing it gives: the error of the parse, or the reply's success and
// error code.
TEST(APIResponse, RepliesParseIntoSuccessErrorOrFailure) {
  struct Case {
    std::string text;
    std::string parseError; // empty: parses
    bool success;
    bool hasData;
    // Compared for replies that parse but report an error; in the other rows it is a filler.
    EAPIErrorCode code;
  };
  // Shared by the rows that reach the error checks below, which is why those can compare the
  // displayed text with one fixed string.
  std::string const head = R"("type": "bad_authentication", "description": "d", "message": "Wrong.")";
  // A successful reply must carry data with an objects dictionary, or the parse fails. An error
  // reply may lack data, and data without objects is dropped without failing the parse. The status
  // is compared exactly: "OK" is not "ok", so that reply counts as an error although its data is
  // read and kept. A missing type or a status that is not a string fails the parse.
  Case const cases[] = {
      {R"({"status": "ok", "type": "", "description": "", "message": "", "data": {"objects": {}}})", "", true, true,
       kAPIErrorUnknown},
      {R"({"status": "ok", "type": "", "description": "", "message": ""})",
       "Successful response does not contain a data object: 'JSON data does not contain key 'data'.'.", false, false,
       kAPIErrorUnknown},
      {R"({"status": "ok", "type": "", "description": "", "message": "", "data": {"objects": []}})",
       "Successful response does not contain valid data object: 'Objects data is not a dictionary: 5'.", false, false,
       kAPIErrorUnknown},
      {"{\"status\": \"error\", " + head + "}", "", false, false, kAPIErrorBadAuthentication},
      {"{\"status\": \"error\", " + head + ", \"data\": {}}", "", false, false, kAPIErrorBadAuthentication},
      {"{\"status\": \"OK\", " + head + ", \"data\": {\"objects\": {}}}", "", false, true, kAPIErrorBadAuthentication},
      {R"({"status": "ok", "description": "", "message": "", "data": {"objects": {}}})",
       "JSON data does not contain key 'type'.", false, false, kAPIErrorUnknown},
      {R"({"status": 1, "type": "", "description": "", "message": ""})",
       "Could not parse value for status into a string.", false, false, kAPIErrorUnknown},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    APIResponse reply;
    auto const error = reply.initWithJSONRepresentation(json(c.text));
    EXPECT_EQ(messageOf(error), c.parseError);
    // The fields of a reply that failed to parse are not examined, so the remaining columns of
    // such a row have no effect.
    if (error) {
      continue;
    }
    EXPECT_EQ(reply.success, c.success);
    EXPECT_EQ(reply.data != nullptr, c.hasData);
    auto const apiError = reply.error();
    // The reply's error is null exactly when the reply is a success, so callers can test either
    // one.
    EXPECT_EQ(apiError == nullptr, c.success);
    if (apiError) {
      EXPECT_EQ(apiError->code, c.code);
      EXPECT_EQ(apiError->displayableString().getStdString(), "Wrong. (Code bad_authentication)");
    }
  }
}

// The smallest whole project record of the service.
std::string apiTestProjectJSON(std::string const& pubId) {
  // The public id is spliced in unescaped, so it must not contain quotes or backslashes. The
  // numeric ids are fixed, so two projects made here differ in pub_id alone.
  return R"({"id": 1, "pub_id": ")" + pubId +
         R"(", "owner": 2, "date_created": 3, "title": "T", "description": "", "project_type": "typesettable",
      "project_status": "draft", "is_public": false, "archived": 0, "collaborations": [],
      "contents": {"id": 10, "pub_id": "r", "project": 1, "parent": 0, "date_created": 3, "archived": 0, "name": "",
                   "files": [], "folders": []}})";
}

TEST(APIResponseData, SessionMutationAndRecordsAreRead) {
  struct Case {
    std::string data;
    std::string error;
    std::string sessionKey;
    int64_t sessionId;
    bool mutation;
  };
  // A session id with a fraction is truncated, 7.9 giving 7. The session key can also come under
  // the name session, and a session_key that is a number is passed over without an error. A null
  // mutation counts as none, while one that is present but malformed fails the whole parse, with
  // the inner error appended to the message. The objects dictionary is required.
  Case const cases[] = {
      {R"({"session_id": 7.9, "session_key": "k", "objects": {}})", "", "k", 7, false},
      {R"({"session": "s", "objects": {}})", "", "s", 0, false},
      {R"({"session_key": 5, "objects": {}})", "", "", 0, false},
      {R"({"mutation": null, "objects": {}})", "", "", 0, false},
      {R"({"mutation": {"verb": "projects", "type": "create", "object_type": "project", "object_pub_id": "t",
           "parent_type": "user", "parent_pub_id": "u"}, "objects": {}})",
       "", "", 0, true},
      {R"({"mutation": {"verb": 3}, "objects": {}})",
       "Failed to retrieve a valid mutation object from response data: Could not parse value for verb into a string.",
       "", 0, false},
      {R"({"session_key": "k"})", "JSON data does not contain key 'objects'.", "", 0, false},
      {R"({"objects": "x"})", "Objects data is not a dictionary: 1", "", 0, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.data);
    APIResponseData data;
    EXPECT_EQ(messageOf(data.initWithJSONRepresentation(json(c.data))), c.error);
    if (!c.error.empty()) {
      continue;
    }
    EXPECT_EQ(data.sessionKey.getStdString(), c.sessionKey);
    EXPECT_EQ(data.sessionId, c.sessionId);
    EXPECT_EQ(data.mutation != nullptr, c.mutation);
  }

  APIResponseData data;
  // The data is accepted although its plan has no title: the records are judged when their
  // accessors are called. A bad record therefore spoils its own accessor and not the whole reply,
  // as the valid user beside it shows.
  ASSERT_EQ(data.initWithJSONRepresentation(json(R"({"objects": {
      "user": )" + test::accountUserJSON(3, "p", "u", "e") + R"(,
      "plan": {"type": "t"},
      "projects": [)" + apiTestProjectJSON("a") + ", " + apiTestProjectJSON("b") + "]}}")),
            nullptr);
  auto [user, userError] = data.user();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->id, 3);
  EXPECT_EQ(user->pubId.getStdString(), "p");
  EXPECT_EQ(messageOf(data.plan().second),
            "Failed to retrieve a valid plan object from its data: JSON data does not contain key 'title'.");
  // A missing record is an error too, with a text that differs from that of a record which is
  // present but invalid.
  EXPECT_EQ(messageOf(data.subscription().second), "No subscription found in response data.");
  auto [projects, projectsError] = data.projects();
  EXPECT_EQ(projectsError, nullptr);
  // Fatal on purpose, because projects[1] below would be out of range in a shorter list.
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[1]->pub_id.getStdString(), "b");
}

// The first project is valid and the second lacks pub_id. The accessor gives no partial list, just
// the error.
TEST(APIResponseData, OneInvalidProjectSpoilsTheList) {
  APIResponseData data;
  ASSERT_EQ(data.initWithJSONRepresentation(json(R"({"objects": {"projects": [)" + apiTestProjectJSON("a") + R"(, {"id": 2}]}})")),
            nullptr);
  auto [projects, error] = data.projects();
  EXPECT_TRUE(projects.empty());
  EXPECT_EQ(messageOf(error),
            "Failed to retrieve a valid project object from its data: JSON data does not contain key 'pub_id'.");
  // An empty list is a valid answer with a null error, so callers must look at the error and not
  // at the emptiness of the list to tell it from the failure above.
  APIResponseData empty;
  ASSERT_EQ(empty.initWithJSONRepresentation(json(R"({"objects": {"projects": []}})")), nullptr);
  EXPECT_TRUE(empty.projects().first.empty());
  EXPECT_EQ(empty.projects().second, nullptr);
}

// A reply body must never reach an error text: a truncated sign-in reply holds the session key.
TEST(APIRequest, ResponsesBecomeRepliesOrErrorsWithoutEchoingTheBody) {
  struct Case {
    std::shared_ptr<hxc::HTTPError> httpError;
    std::string body;
    bool reply;
    // Zero for the errors that come from parsing, where the HTTP exchange itself did not fail.
    int32_t status;
    std::string message;
  };
  // An HTTP error reaches the callbacks with its own status and text, although the body beside it
  // is JSON. A body that does not parse is described by its length alone: the truncated text has
  // 52 characters, hence 52 bytes in the message. A well-formed reply with status error is still a
  // reply, so the caller learns of the service's refusal from the reply and not from the HTTP
  // error.
  Case const cases[] = {
      {hxc::makeHTTPError(404, hxc::String("Bad status code 404 returned ('not found').")),
       R"({"status": "error"})", false, 404, "Bad status code 404 returned ('not found')."},
      {nullptr, R"({"status": "ok", "data": {"session_key": "sk-secret")", false, 0,
       "Failed to parse response into a json object: 52 bytes of text that is not JSON."},
      {nullptr, R"({"status": "ok", "type": "", "description": "", "message": ""})", false, 0,
       "Failed to parse json object into a vaneth response: Successful response does not contain a data object: 'JSON "
       "data does not contain key 'data'.'."},
      {nullptr, R"({"status": "error", "type": "no_access", "description": "", "message": "No."})", true, 0, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.body);
    auto request = std::make_shared<APIRequest>();
    request->safeInit(hxc::HTTPMethodGET, kAPIVerbAccount);
    int calls = 0;
    std::shared_ptr<APIResponse> reply;
    std::shared_ptr<hxc::HTTPError> error;
    // Two callbacks on one request: registering adds to the earlier ones, and the count of 2 below
    // would fail if the second replaced the first.
    for (int index = 0; index < 2; ++index) {
      // The lambda refers to locals of this round. It can, because handleResponse runs the
      // callbacks before it returns, as the check of calls right after it requires.
      ASSERT_EQ(request->registerVanethCallback([&](std::shared_ptr<APIResponse> r, std::shared_ptr<hxc::HTTPError> e) {
        ++calls;
        reply = r;
        error = e;
      }),
                nullptr);
    }
    hxc::HTTPRequest::Response response;
    response.error = c.httpError;
    response.data = std::make_shared<hxc::Data>(c.body.data(), c.body.size());
    request->handleResponse(response);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(reply != nullptr, c.reply);
    // Exactly one of reply and error is set.
    EXPECT_EQ(error == nullptr, c.reply);
    if (error) {
      EXPECT_EQ(error->statusCode, c.status);
      EXPECT_EQ(error->message.getStdString(), c.message);
      // Independent of the expected texts: should a message in the table be reworded, an echo of
      // the key would still fail here.
      EXPECT_EQ(error->message.getStdString().find("sk-secret"), std::string::npos);
    }
  }
}

TEST(APIRequest, SafeInitNamesTheVerbAndSendsJSON) {
  APIRequest request;
  request.safeInit(hxc::HTTPMethodPOST, kAPIVerbProjects);
  EXPECT_EQ(request.relativeURL().getStdString(), "projects");
  EXPECT_EQ(request.verb(), kAPIVerbProjects);
  // A missing header fails the test as well as a wrong one, since at() throws when the key is
  // absent.
  EXPECT_EQ(request.dispatchHeaderFields().at(hxc::String("Content-Type")).getStdString(), "application/json");
  EXPECT_EQ(request.timeoutInterval(), 60.0);
  // An empty function is refused with an error at registration.
  EXPECT_NE(request.registerVanethCallback({}), nullptr);
}

} // namespace
} // namespace zdw
