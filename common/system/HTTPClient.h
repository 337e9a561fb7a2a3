// hxc::HTTPClient: the common library's HTTP client. It owns one base URL and a private serial
// queue, makes requests (HTTPRequest.h) for paths below that URL and sends each through a URL
// session of its own (common/platform/URLSession.h).
//
// Threads: init, createRequest and submitRequest may be called from any thread. Each
// submission is prepared on the client's queue, in submission order; the exchanges themselves
// run at the same time, each on its session's queue, where the request's handleResponse is
// called: a background thread, never the client's queue nor the main thread.
// Ownership: always owned by shared pointers. A queued submission and its completion handler
// hold the client, so the owner may drop it right after submitting. Once the queue manager has
// been killed (the application is quitting) a submission is dropped without an answer.
//
// The outcome of an exchange, in this order of precedence:
//  1. a transport failure: HTTPError status 0, "HTTP response failure: " and its description;
//  2. no response: status 0, "No HTTP response received.";
//  3. an answer that is not HTTP: status 0, "Bad HTTP response received.";
//  4. status 200: success, and the only one (201 and 204 are errors too);
//  5. any other status N: status N, "Bad status code N returned ('<reason phrase>').", with the
//     body that came with it.
//
// Credentials: parameters that authenticate the caller belong in
// credentialQueryParametersForRequest, which is consulted only for https URLs; a request to a
// plain-HTTP URL that carries credentials of its own (user information in the URL, or an
// Authorization, Proxy-Authorization or Cookie header field) is refused before anything is
// sent, so nothing secret ever crosses the network unencrypted.
#pragma once

#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "common/system/HTTPRequest.h"

namespace hxc {

class Queue;
struct URLResponse;

class HTTPClient : public std::enable_shared_from_this<HTTPClient> {
public:
  HTTPClient() = default;
  HTTPClient(HTTPClient const&) = delete;
  HTTPClient& operator=(HTTPClient const&) = delete;
  virtual ~HTTPClient() = default;

  // "Base URL may not be blank." for an empty URL (nothing else changes); otherwise stores the
  // URL, makes the client's queue (QueueManager::createQueue) and answers null.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(String const& baseURL);

  [[nodiscard]] String baseURL() const { return _baseURL; }

  // The base URL, or the base URL with the request's relative URL appended as a path
  // component when there is one; without the query.
  [[nodiscard]] String urlForRequest(std::shared_ptr<HTTPRequest> const& request) const;

  // A new set holding copies of the request's query parameters, plus the credential
  // parameters when the request's URL is https; the request's own set is unchanged. An
  // override calls this version and adds to the copy; as adding never replaces, a parameter
  // the request carries itself wins over one of the same name and type.
  [[nodiscard]] virtual std::shared_ptr<HTTPRequest::ParameterSet> adjustedQueryParametersForRequest(
      std::shared_ptr<HTTPRequest> const& request);

  // Parameters that authenticate the caller (session keys, passwords); none by default. Only
  // asked for requests whose URL is https.
  [[nodiscard]] virtual std::shared_ptr<HTTPRequest::ParameterSet> credentialQueryParametersForRequest(
      std::shared_ptr<HTTPRequest> const& request);

  // A new request on which safeInit has run with these values; reads nothing of the client.
  [[nodiscard]] std::shared_ptr<HTTPRequest> createRequest(String const& relativeURL, EHTTPMethod method,
                                                           EHTTPResponseFormat responseFormat,
                                                           EHTTPPostFormat postFormat) const;

  // Dispatches the exchange to the client's queue and answers null; every outcome reaches the
  // request's handleResponse, exactly once. Misuse is answered with an error instead, and
  // nothing is sent: a null request, or a client that is not owned by a shared pointer or
  // whose init has not succeeded.
  [[nodiscard]] virtual std::shared_ptr<BaseError<>> submitRequest(std::shared_ptr<HTTPRequest> const& request);

  // Trusts only the certificate authorities of this PEM file for this client's https
  // exchanges, instead of the system's. Refused with an error outside the test build mode
  // (BuildMode.h), so no release build can be talked into trusting another authority. An
  // empty path goes back to the system's trust store.
  [[nodiscard]] std::shared_ptr<BaseError<>> setTestCertificateAuthorityFile(String const& path);
  // Trusts, for this client's https exchanges, the certificate the deployment set for its web
  // service ("web_service_certificate", ServiceEndpoints.h) instead of the system's store; with
  // none set the system's store stays. Only the deployment's own file can be trusted this way.
  void trustDeploymentCertificateAuthority();

  // The decision of steps 1 to 5 above, from what the session handed over.
  [[nodiscard]] static std::shared_ptr<HTTPError> errorForExchange(std::shared_ptr<URLResponse> const& response,
                                                                   std::shared_ptr<BaseError<>> const& transportError);

private:
  void _performSubmission(std::shared_ptr<HTTPRequest> const& request);
  [[nodiscard]] String _certificateAuthorityFile();

  String _baseURL;
  std::shared_ptr<Queue> _queue;
  std::mutex _mutex;
  String _testCertificateAuthorityFile; // guarded by _mutex
  bool _trustsDeploymentAuthority = false; // guarded by _mutex
};

} // namespace hxc
