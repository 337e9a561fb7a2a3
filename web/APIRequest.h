// zdw::APIRequest: one request to the web service's API, named by its verb, with the callbacks
// that receive the parsed reply (APIResponse.h) or the failure of the exchange.
//
// Threads: filled and given its callbacks on one thread, then submitted through the API client
// (APIClient.h); from then on only read. handleResponse, and so every callback, runs on the
// thread that ends the exchange (the URL session's), never the application queue: callbacks
// that touch shared state move the work to their own queue. Always owned by shared pointers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/system/HTTPError.h"
#include "common/system/HTTPRequest.h"
#include "web/APIVerb.h"

namespace zdw {

class APIResponse;

class APIRequest : public hxc::HTTPRequest {
public:
  // Exactly one of the two is null.
  using Callback = std::function<void(std::shared_ptr<APIResponse>, std::shared_ptr<hxc::HTTPError>)>;

  // The base request with the verb's path text as relative URL, the method, JSON answers and
  // JSON bodies ("Content-Type: application/json"), a time-out of 60 seconds. Cannot fail.
  void safeInit(hxc::EHTTPMethod method, EAPIVerb verb);

  [[nodiscard]] EAPIVerb verb() const { return _verb; }

  // Appends the callback; each is called once per exchange, in registration order. An empty
  // function is refused with an error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> registerVanethCallback(Callback callback);

  // Calls the callbacks with the reply or the error:
  //  1. an HTTP error (transport or a status other than 200): that error, the body unread;
  //  2. a body that is not JSON: status 0, "Failed to parse response into a json object: " and
  //     the body's length (never its text: a reply may carry a session key);
  //  3. JSON that is no reply: status 0, "Failed to parse json object into a vaneth response: "
  //     and the cause;
  //  4. otherwise the reply and no error; an error reply of the service is such a reply.
  void handleResponse(hxc::HTTPRequest::Response response) override;

  // The same decision without calling anything (handleResponse's steps 1 to 4).
  [[nodiscard]] static std::pair<std::shared_ptr<APIResponse>, std::shared_ptr<hxc::HTTPError>> parseResponse(
      hxc::HTTPRequest::Response const& response);

private:
  EAPIVerb _verb = kAPIVerbNone;
  std::vector<Callback> _callbacks;
};

} // namespace zdw
