// hxc::HTTPRequest of HTTPRequest.h: parameters, query text, the body to send and the
// delivery of a response to the callbacks.
#include "common/system/HTTPRequest.h"

#include <cmath>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/core/Streams.h"

namespace hxc {

namespace {

String contentTypeForPostFormat(EHTTPPostFormat format) {
  switch (format) {
  case HTTPPostFormatJSON:
    return String("application/json");
  case HTTPPostFormatData:
    return String("application/octet-stream");
  default:
    return String("application/x-www-form-urlencoded");
  }
}

template <typename Value> void addFirst(std::map<String, Value>& map, std::pair<String, Value> const& parameter) {
  map.emplace(parameter.first, parameter.second); // keeps a value already there
}

} // namespace

String HTTPMethodString(EHTTPMethod method) {
  switch (method) {
  case HTTPMethodPOST:
    return String("POST");
  case HTTPMethodDELETE:
    return String("DELETE");
  case HTTPMethodPUT:
    return String("PUT");
  case HTTPMethodPATCH:
    return String("PATCH");
  case HTTPMethodMOVE:
    return String("MOVE");
  default:
    return String("GET");
  }
}

// ---- JSON body ----

std::shared_ptr<JSONObject> HTTPRequestJSONBody::jsonRepresentation() {
  return std::make_shared<JSONDictionary>(JSONDictionary::Members(members.begin(), members.end()));
}

std::shared_ptr<BaseError<>> HTTPRequestJSONBody::initWithJSONRepresentation(std::shared_ptr<JSONObject> const&) {
  return nullptr;
}

// ---- Parameter set ----

void HTTPRequest::ParameterSet::safeInit() {
  _strings.clear();
  _integers.clear();
  _doubles.clear();
  _booleans.clear();
}

void HTTPRequest::ParameterSet::add(std::pair<String, String> const& parameter) { addFirst(_strings, parameter); }
void HTTPRequest::ParameterSet::add(std::pair<String, int64_t> const& parameter) { addFirst(_integers, parameter); }
void HTTPRequest::ParameterSet::add(std::pair<String, double> const& parameter) { addFirst(_doubles, parameter); }
void HTTPRequest::ParameterSet::add(std::pair<String, bool> const& parameter) { addFirst(_booleans, parameter); }

bool HTTPRequest::ParameterSet::empty() const {
  return _strings.empty() && _integers.empty() && _doubles.empty() && _booleans.empty();
}

String HTTPRequest::ParameterSet::appendedToURL(String const& url) const {
  return url.stringByAppendingURLParams(_booleans)
      .stringByAppendingURLParams(_integers)
      .stringByAppendingURLParams(_doubles)
      .stringByAppendingURLParams(_strings);
}

// ---- Response ----

String HTTPRequest::Response::bodyString() const {
  if (!data) {
    return String();
  }
  // Not String(Data): that logs invalid bytes, and a body may hold credentials.
  return String::stringFromDataWithEncoding(data, Encoding::UTF8).first;
}

std::pair<std::shared_ptr<JSONObject>, std::shared_ptr<BaseError<>>> HTTPRequest::Response::rootJSONObject() const {
  std::shared_ptr<JSONObject> root;
  if (data) {
    DataReader reader;
    reader.initWithData(data);
    root = parseJSONObjectFromReader(reader);
  }
  if (!root) {
    uint64_t const length = data ? data->size() : 0;
    return {nullptr, makeError("Failed to convert the body into a JSON object: body of " +
                               String(static_cast<unsigned long long>(length)) + " bytes (text not logged)")};
  }
  return {root, nullptr};
}

// ---- Request ----

void HTTPRequest::safeInit(String const& relativeURL, EHTTPMethod method, EHTTPResponseFormat responseFormat,
                           EHTTPPostFormat postFormat) {
  _relativeURL = relativeURL;
  _method = method;
  _responseFormat = responseFormat;
  _postFormat = postFormat;
  _queryParameters = std::make_shared<ParameterSet>();
  _queryParameters->safeInit();
  _bodyParameters = std::make_shared<ParameterSet>();
  _bodyParameters->safeInit();
  _callbacks.clear();
  _timeoutInterval = 60.0;
}

void HTTPRequest::addHeaderField(String const& name, String const& value) { _headerFields.emplace(name, value); }

bool HTTPRequest::_parameterGoesToBody(bool forceQuery) const { return _method == HTTPMethodPOST && !forceQuery; }

void HTTPRequest::addParameterString(std::pair<String, String> const& parameter, bool forceQuery) {
  (_parameterGoesToBody(forceQuery) ? _bodyParameters : _queryParameters)->add(parameter);
}

void HTTPRequest::addParameterInteger(std::pair<String, int64_t> const& parameter, bool forceQuery) {
  (_parameterGoesToBody(forceQuery) ? _bodyParameters : _queryParameters)->add(parameter);
}

void HTTPRequest::addParameterDouble(std::pair<String, double> const& parameter, bool forceQuery) {
  (_parameterGoesToBody(forceQuery) ? _bodyParameters : _queryParameters)->add(parameter);
}

void HTTPRequest::addParameterBoolean(std::pair<String, bool> const& parameter, bool forceQuery) {
  (_parameterGoesToBody(forceQuery) ? _bodyParameters : _queryParameters)->add(parameter);
}

void HTTPRequest::body(std::shared_ptr<Data> explicitBody) { _explicitBody = std::move(explicitBody); }

std::shared_ptr<Data> HTTPRequest::_jsonBody(bool logFailure) const {
  HTTPRequestJSONBody json;
  // Later groups replace earlier members of the same name: a boolean beats a double, a double
  // an integer, an integer a string.
  for (auto const& [name, value] : _bodyParameters->strings()) {
    json.members[name] = std::make_shared<JSONString>(value);
  }
  for (auto const& [name, value] : _bodyParameters->integers()) {
    json.members[name] = std::make_shared<JSONNumber>(value);
  }
  for (auto const& [name, value] : _bodyParameters->doubles()) {
    json.members[name] = std::make_shared<JSONNumber>(value);
  }
  for (auto const& [name, value] : _bodyParameters->booleans()) {
    json.members[name] = std::make_shared<JSONBoolean>(value);
  }
  String const text = json.jsonString();
  if (text.length() == 0) {
    // Even "{}" has characters: an empty text means the tree could not be printed.
    if (logFailure) {
      cerr << "HTTPRequest::body: the body parameters cannot be written as JSON.\n";
      cerr.flush();
    }
    return nullptr;
  }
  return text.utf8Data();
}

bool HTTPRequest::bodyCannotBeBuilt() const {
  return _method == HTTPMethodPOST && !_explicitBody && _postFormat == HTTPPostFormatJSON && !_jsonBody(false);
}

std::shared_ptr<Data> HTTPRequest::body() const {
  if (_method != HTTPMethodPOST) {
    return _explicitBody;
  }
  if (_explicitBody) {
    if (!_bodyParameters->empty()) {
      cerr << "Post parameters will not be set on the body of the request as body already contains explicitly set data.\n";
      cerr.flush();
    }
    return _explicitBody;
  }
  switch (_postFormat) {
  case HTTPPostFormatForm: {
    if (_bodyParameters->empty()) {
      return nullptr;
    }
    String text = _bodyParameters->query();
    while (text.length() > 0 && text.at(0) == U'?') {
      text = text.substringFromIndex(1);
    }
    return text.utf8Data();
  }
  case HTTPPostFormatJSON:
    return _jsonBody(true);
  case HTTPPostFormatData:
    return std::make_shared<Data>();
  default:
    return nullptr;
  }
}

std::map<String, String> HTTPRequest::dispatchHeaderFields() const {
  return {{String("Content-Type"), contentTypeForPostFormat(_postFormat)}};
}

std::shared_ptr<BaseError<>> HTTPRequest::registerCallback(Callback callback) {
  if (!callback) {
    return makeError("HTTPRequest::registerCallback: the callback may not be empty.");
  }
  _callbacks.push_back(std::move(callback));
  return nullptr;
}

void HTTPRequest::handleResponse(Response response) {
  for (Callback const& callback : _callbacks) {
    callback(response);
  }
}

} // namespace hxc
