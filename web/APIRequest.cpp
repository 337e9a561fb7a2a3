// zdw::APIRequest of APIRequest.h.
#include "web/APIRequest.h"

#include "common/core/Data.h"
#include "web/APIResponse.h"

namespace zdw {

// Builds a request whose relative URL is the verb's path text, and later turns the finished
// exchange into either one reply or one error, handing that same pair to the registered callbacks.
// safeInit must come first, because it empties the callback list and would drop a callback
// registered before it. handleResponse leaves the whole decision to parseResponse, which is static
// and uses nothing but the response it is given.
void APIRequest::safeInit(hxc::EHTTPMethod method, EAPIVerb verb) {
  hxc::HTTPRequest::safeInit(APIVerbString(verb), method, hxc::HTTPResponseFormatJSON, hxc::HTTPPostFormatJSON);
  _verb = verb;
  _callbacks.clear();
}

std::shared_ptr<hxc::BaseError<>> APIRequest::registerVanethCallback(Callback callback) {
  if (!callback) {
    return hxc::makeError("APIRequest::registerVanethCallback: the callback may not be empty.");
  }
  _callbacks.push_back(std::move(callback));
  return nullptr;
}

std::pair<std::shared_ptr<APIResponse>, std::shared_ptr<hxc::HTTPError>> APIRequest::parseResponse(
    hxc::HTTPRequest::Response const& response) {
  if (response.error) {
    return {nullptr, response.error};
  }
  auto [root, jsonError] = response.rootJSONObject();
  if (!root) {
    // A response without a data object is counted as 0 bytes rather than dereferenced.
    uint64_t const size = response.data ? response.data->size() : 0;
    return {nullptr, hxc::makeHTTPError(0, "Failed to parse response into a json object: " +
                                               hxc::String(static_cast<unsigned long long>(size)) +
                                               " bytes of text that is not JSON.")};
  }
  auto reply = std::make_shared<APIResponse>();
  if (auto error = reply->initWithJSONRepresentation(root)) {
    return {nullptr, hxc::makeHTTPError(0, "Failed to parse json object into a vaneth response: " + error->message)};
  }
  return {reply, nullptr};
}

void APIRequest::handleResponse(hxc::HTTPRequest::Response response) {
  auto [reply, error] = parseResponse(response);
  for (auto const& callback : _callbacks) {
    callback(reply, error);
  }
}

} // namespace zdw
