// hxc::HTTPClient of HTTPClient.h: URLs, adjusted parameters, and the preparation of each
// exchange on the client's queue.
#include "common/system/HTTPClient.h"

#include <string>

#include "common/core/Data.h"
#include "common/platform/URLSession.h"
#include "common/system/BuildMode.h"
#include "common/system/Queue.h"
#include "common/system/ServiceEndpoints.h"
#include "common/system/QueueManager.h"

namespace hxc {

namespace {

bool isHTTPS(String const& url) { return url.lowercase().hasPrefix(String("https://")); }

// User information ("name:password@") in the authority part of the URL.
bool hasUserInformation(String const& url) {
  std::string const text = url.getStdString();
  size_t const schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) {
    return false;
  }
  size_t const authorityStart = schemeEnd + 3;
  size_t const authorityEnd = text.find_first_of("/?#", authorityStart);
  std::string const authority = text.substr(authorityStart, authorityEnd - authorityStart);
  return authority.find('@') != std::string::npos;
}

bool isCredentialField(String const& name) {
  String const lower = name.lowercase();
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie";
}

bool carriesCredentials(URLRequest const& request) {
  if (hasUserInformation(request.url)) {
    return true;
  }
  for (auto const& field : request.headerFields) {
    if (isCredentialField(field.first)) {
      return true;
    }
  }
  return false;
}

template <typename Value>
void addEach(HTTPRequest::ParameterSet& target, std::map<String, Value> const& parameters) {
  for (auto const& [name, value] : parameters) {
    target.add(std::pair<String, Value>(name, value));
  }
}

// Adds every parameter of the source that the target lacks (adding never replaces).
void addAll(HTTPRequest::ParameterSet& target, HTTPRequest::ParameterSet const& source) {
  addEach(target, source.strings());
  addEach(target, source.integers());
  addEach(target, source.doubles());
  addEach(target, source.booleans());
}

std::shared_ptr<HTTPRequest::ParameterSet> emptySet() {
  auto set = std::make_shared<HTTPRequest::ParameterSet>();
  set->safeInit();
  return set;
}

} // namespace

std::shared_ptr<BaseError<>> HTTPClient::init(String const& baseURL) {
  if (baseURL.length() == 0) {
    return makeError("Base URL may not be blank.");
  }
  _baseURL = baseURL;
  _queue = QueueManager::createQueue();
  return nullptr;
}

String HTTPClient::urlForRequest(std::shared_ptr<HTTPRequest> const& request) const {
  String const relative = request ? request->relativeURL() : String();
  if (relative.length() == 0) {
    return _baseURL;
  }
  return _baseURL.stringByAppendingPathComponent(relative);
}

std::shared_ptr<HTTPRequest::ParameterSet> HTTPClient::adjustedQueryParametersForRequest(
    std::shared_ptr<HTTPRequest> const& request) {
  auto parameters = emptySet();
  if (!request) {
    return parameters;
  }
  addAll(*parameters, *request->queryParameters());
  if (isHTTPS(urlForRequest(request))) {
    if (auto credentials = credentialQueryParametersForRequest(request)) {
      addAll(*parameters, *credentials);
    }
  }
  return parameters;
}

std::shared_ptr<HTTPRequest::ParameterSet> HTTPClient::credentialQueryParametersForRequest(
    std::shared_ptr<HTTPRequest> const&) {
  return nullptr;
}

std::shared_ptr<HTTPRequest> HTTPClient::createRequest(String const& relativeURL, EHTTPMethod method,
                                                       EHTTPResponseFormat responseFormat,
                                                       EHTTPPostFormat postFormat) const {
  auto request = std::make_shared<HTTPRequest>();
  request->safeInit(relativeURL, method, responseFormat, postFormat);
  return request;
}

std::shared_ptr<BaseError<>> HTTPClient::submitRequest(std::shared_ptr<HTTPRequest> const& request) {
  if (!request) {
    return makeError("HTTPClient::submitRequest: the request may not be null.");
  }
  std::shared_ptr<HTTPClient> self = weak_from_this().lock();
  if (!self) {
    return makeError("HTTPClient::submitRequest: the client must be owned by a shared pointer.");
  }
  if (!_queue) {
    return makeError("HTTPClient::submitRequest: the client has not been initialised.");
  }
  _queue->dispatch([self, request] { self->_performSubmission(request); });
  return nullptr;
}

std::shared_ptr<BaseError<>> HTTPClient::setTestCertificateAuthorityFile(String const& path) {
  if (currentAppBuildMode() != kBuildModeTest) {
    return makeError("HTTPClient::setTestCertificateAuthorityFile: only the test build mode may trust another "
                     "certificate authority.");
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _testCertificateAuthorityFile = path;
  return nullptr;
}

void HTTPClient::trustDeploymentCertificateAuthority() {
  std::lock_guard<std::mutex> lock(_mutex);
  _trustsDeploymentAuthority = true;
}

String HTTPClient::_certificateAuthorityFile() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (currentAppBuildMode() == kBuildModeTest && _testCertificateAuthorityFile.length() > 0) {
    return _testCertificateAuthorityFile;
  }
  return _trustsDeploymentAuthority ? processServiceEndpoints().webServiceCertificatePath : String();
}

std::shared_ptr<HTTPError> HTTPClient::errorForExchange(std::shared_ptr<URLResponse> const& response,
                                                        std::shared_ptr<BaseError<>> const& transportError) {
  if (transportError) {
    return makeHTTPError(0, "HTTP response failure: " + transportError->message);
  }
  if (!response) {
    return makeHTTPError(0, String("No HTTP response received."));
  }
  if (!response->isHTTP) {
    return makeHTTPError(0, String("Bad HTTP response received."));
  }
  int32_t const status = response->statusCode;
  if (status == 200) {
    return nullptr;
  }
  return makeHTTPError(status, "Bad status code " + String(static_cast<int>(status)) + " returned ('" +
                                   URLSession::localizedStringForStatusCode(status) + "').");
}

void HTTPClient::_performSubmission(std::shared_ptr<HTTPRequest> const& request) {
  URLRequest platformRequest;
  platformRequest.url = urlForRequest(request);
  if (auto const parameters = adjustedQueryParametersForRequest(request)) {
    // After "&" when the relative URL brought a "?" of its own: one well-formed query.
    platformRequest.url = parameters->appendedToURL(platformRequest.url);
  }
  EHTTPMethod const method = request->method();
  platformRequest.httpMethod = HTTPMethodString(method);
  platformRequest.timeoutInterval = request->timeoutInterval();
  for (auto const& [name, value] : request->dispatchHeaderFields()) {
    platformRequest.addValue(value, name);
  }
  for (auto const& [name, value] : request->headerFields()) {
    platformRequest.addValue(value, name);
  }

  auto session = std::make_shared<URLSession>();
  session->safeInit(URLSessionConfiguration{_certificateAuthorityFile()});
  auto self = shared_from_this();
  URLSession::CompletionHandler handler = [self, request, session](std::shared_ptr<Data> body,
                                                                   std::shared_ptr<URLResponse> response,
                                                                   std::shared_ptr<BaseError<>> transportError) {
    HTTPRequest::Response answer;
    answer.error = errorForExchange(response, transportError);
    answer.data = transportError ? nullptr : std::move(body);
    request->handleResponse(std::move(answer));
    session->invalidateAndCancel();
  };

  if (!isHTTPS(platformRequest.url) && carriesCredentials(platformRequest)) {
    session->failTask(makeError("Credentials may not be sent over plain HTTP."), std::move(handler));
    return;
  }
  if (method == HTTPMethodPOST || method == HTTPMethodPUT) {
    platformRequest.httpBody = request->body();
    if (!platformRequest.httpBody && request->bodyCannotBeBuilt()) {
      session->failTask(makeError("The body parameters cannot be written as JSON."), std::move(handler));
      return;
    }
  }
  session->dataTask(std::move(platformRequest), std::move(handler));
}

} // namespace hxc
