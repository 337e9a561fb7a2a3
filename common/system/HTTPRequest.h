// hxc::HTTPRequest: one HTTP request of an HTTP client (HTTPClient.h): its path below the
// client's base URL, method, typed query and body parameters, header fields, optional explicit
// body, time-out and the callbacks that receive its response; with its parameter set, its
// response value and the JSON body builder.
//
// Threads: the owner fills a request on any one thread and then submits it; from then on it is
// only read, on the client's queue and in the completion handler (a background thread), so the
// owner leaves it unchanged once submitted. handleResponse runs on that background thread.
// Always owned by shared pointers (made by HTTPClient::createRequest, or by a subclass's own
// initialiser that calls safeInit).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"
#include "common/system/HTTPError.h"

namespace hxc {

class Data;

enum EHTTPMethod : int32_t {
  HTTPMethodGET = 0,
  HTTPMethodPOST = 1,
  HTTPMethodDELETE = 2,
  HTTPMethodPUT = 3,
  HTTPMethodPATCH = 4,
  HTTPMethodMOVE = 5,
};

// The Content-Type of every request of the format (whatever its method) and how a POST body is
// built from the body parameters; a value above 2 sends the form type and builds no body.
enum EHTTPPostFormat : int32_t {
  HTTPPostFormatForm = 0, // "application/x-www-form-urlencoded"
  HTTPPostFormatJSON = 1, // "application/json"
  HTTPPostFormatData = 2, // "application/octet-stream"
};

// Kept for the request's owner; sending and receiving do not depend on it.
enum EHTTPResponseFormat : int32_t {
  HTTPResponseFormatData = 0,
  HTTPResponseFormatJSON = 1,
};

// "GET", "POST", "DELETE", "PUT", "PATCH" or "MOVE"; any other value gives "GET".
[[nodiscard]] String HTTPMethodString(EHTTPMethod method);

// A JSON body: jsonRepresentation is a new dictionary of the members (the values are shared,
// as finished JSON trees are never changed); initWithJSONRepresentation does nothing.
class HTTPRequestJSONBody final : public JSONSerialisable {
public:
  std::map<String, std::shared_ptr<JSONObject>> members;

  std::shared_ptr<JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithJSONRepresentation(std::shared_ptr<JSONObject> const& json) override;
};

class HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
public:
  // Four maps keyed by parameter name in hxc::String order (shorter names first). Adding never
  // replaces: a name already present in that map keeps its first value; one name may stand in
  // several maps at once. Not synchronised (see the file head).
  class ParameterSet {
  public:
    // Empties all four maps. Cannot fail.
    void safeInit();

    void add(std::pair<String, String> const& parameter);
    void add(std::pair<String, int64_t> const& parameter);
    void add(std::pair<String, double> const& parameter);
    void add(std::pair<String, bool> const& parameter);

    [[nodiscard]] bool empty() const;
    [[nodiscard]] std::map<String, String> strings() const { return _strings; }
    [[nodiscard]] std::map<String, int64_t> integers() const { return _integers; }
    [[nodiscard]] std::map<String, double> doubles() const { return _doubles; }
    [[nodiscard]] std::map<String, bool> booleans() const { return _booleans; }

    // The URL with the parameters appended: the booleans, integers, doubles and strings, each
    // group in name order, as name "=" value joined by "&", after a "?", or after "&" when the
    // URL already holds a "?" (String::stringByAppendingURLParams: names as they are, string
    // values percent-encoded with a space as '+'). An empty set leaves the URL unchanged.
    [[nodiscard]] String appendedToURL(String const& url) const;
    // The same text on its own: empty, or beginning with "?".
    [[nodiscard]] String query() const { return appendedToURL(String()); }

  private:
    std::map<String, String> _strings;
    std::map<String, int64_t> _integers;
    std::map<String, double> _doubles;
    std::map<String, bool> _booleans;
  };

  // What the callbacks receive. The body is passed also with an error: the page of a bad
  // status arrives with its bytes. A transport failure has no body (null).
  struct Response {
    std::shared_ptr<HTTPError> error; // null on success (status 200 and nothing else)
    std::shared_ptr<Data> data;

    // The body as UTF-8 text; empty when there is none or it is not valid UTF-8 (nothing is
    // logged either way).
    [[nodiscard]] String bodyString() const;
    // The body parsed as JSON text, or a null tree and an error that gives the body's length
    // only: answers may hold credentials and must not reach the log.
    [[nodiscard]] std::pair<std::shared_ptr<JSONObject>, std::shared_ptr<BaseError<>>> rootJSONObject() const;
  };

  using Callback = std::function<void(Response)>;

  HTTPRequest() = default;
  HTTPRequest(HTTPRequest const&) = delete;
  HTTPRequest& operator=(HTTPRequest const&) = delete;
  virtual ~HTTPRequest() = default;

  // Stores the four values, gives the request two new empty parameter sets, removes every
  // callback and sets the time-out to 60 seconds. Cannot fail.
  void safeInit(String const& relativeURL, EHTTPMethod method, EHTTPResponseFormat responseFormat,
                EHTTPPostFormat postFormat);

  [[nodiscard]] EHTTPMethod method() const { return _method; }
  [[nodiscard]] String relativeURL() const { return _relativeURL; }
  [[nodiscard]] EHTTPResponseFormat responseFormat() const { return _responseFormat; }
  [[nodiscard]] EHTTPPostFormat postFormat() const { return _postFormat; }
  // The request's own sets (shared, not copies).
  [[nodiscard]] std::shared_ptr<ParameterSet> queryParameters() const { return _queryParameters; }
  [[nodiscard]] std::shared_ptr<ParameterSet> bodyParameters() const { return _bodyParameters; }
  [[nodiscard]] std::map<String, String> headerFields() const { return _headerFields; }
  [[nodiscard]] double timeoutInterval() const { return _timeoutInterval; }
  // Seconds; a value that is not a positive number counts as 60 on the wire.
  void timeoutInterval(double seconds) { _timeoutInterval = seconds; }

  // A name already present keeps its first value.
  void addHeaderField(String const& name, String const& value);

  // To the body parameters when the method is POST and forceQuery is false; to the query
  // parameters in every other case.
  void addParameterString(std::pair<String, String> const& parameter, bool forceQuery = false);
  void addParameterInteger(std::pair<String, int64_t> const& parameter, bool forceQuery = false);
  void addParameterDouble(std::pair<String, double> const& parameter, bool forceQuery = false);
  void addParameterBoolean(std::pair<String, bool> const& parameter, bool forceQuery = false);

  // Sets the explicit body.
  void body(std::shared_ptr<Data> explicitBody);
  // The body to send:
  //  1. a method other than POST: the explicit body, null when unset (the client sends it for
  //     PUT only);
  //  2. POST with an explicit body: that body; body parameters are then ignored, with one line
  //     on hxc::cerr;
  //  3. POST without: form: the body parameters' query text without its "?" as UTF-8, null
  //     when there are none; JSON: the JSON text of one object of all body parameters (strings,
  //     then integers, doubles, booleans, a later group replacing a member of the same name),
  //     "{}" when there are none, or null (with one line on hxc::cerr) when a parameter cannot
  //     be written as JSON (a NaN or infinite double); data: zero bytes; other formats: null.
  [[nodiscard]] std::shared_ptr<Data> body() const;
  // Whether body() fails to build a body it should have: a JSON body that cannot be printed.
  [[nodiscard]] bool bodyCannotBeBuilt() const;

  // The single field "Content-Type" with the post format's value.
  [[nodiscard]] std::map<String, String> dispatchHeaderFields() const;

  // Appends the callback and answers null; an empty function is refused with an error and not
  // registered (calling it would end the process).
  [[nodiscard]] std::shared_ptr<BaseError<>> registerCallback(Callback callback);

  // Calls every callback in registration order, each with its own copy of the response.
  virtual void handleResponse(Response response);

private:
  [[nodiscard]] bool _parameterGoesToBody(bool forceQuery) const;
  [[nodiscard]] std::shared_ptr<Data> _jsonBody(bool logFailure) const;

  std::map<String, String> _headerFields;
  String _relativeURL;
  EHTTPMethod _method = HTTPMethodGET;
  EHTTPResponseFormat _responseFormat = HTTPResponseFormatData;
  EHTTPPostFormat _postFormat = HTTPPostFormatForm;
  std::shared_ptr<Data> _explicitBody;
  std::shared_ptr<ParameterSet> _queryParameters;
  std::shared_ptr<ParameterSet> _bodyParameters;
  double _timeoutInterval = 60.0;
  std::vector<Callback> _callbacks;
};

} // namespace hxc
