// zdw::AssetServerRequest and zdw::AssetServerResponse of AssetServerRequest.h.
#include "web/AssetServerRequest.h"

#include "common/core/Data.h"

namespace zdw {

// Called by handleResponse with a body that has already parsed. A tree without a readable "status"
// is an error in itself, and the status then stays kStatusError.
std::shared_ptr<hxc::BaseError<>> AssetServerResponse::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& tree) {
  // Kept before the status is read, because error() and hash() look up their own texts in this
  // tree later.
  json = tree;
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::String const text = stringForKey(tree, hxc::String("status"), error);
  if (error) {
    return error;
  }
  // An unknown status text counts as an error, so a word such as "pending" is not taken for
  // success.
  status = text == "ok" ? kStatusOK : text == "notfound" ? kStatusNotFound : kStatusError;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> AssetServerResponse::error() const {
  if (status == kStatusOK) {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>> readError;
  hxc::String text = stringForKey(json, hxc::String("error"), readError);
  if (readError) {
    text = hxc::String("Response has an error status, but error message could not be retrieved.");
  }
  return hxc::makeError(text + "'" + (status == kStatusNotFound ? "notfound" : "error") + "'");
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> AssetServerResponse::hash() const {
  if (!json) {
    return {hxc::String(), hxc::makeError("Response does not have a JSON object.")};
  }
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::String const text = stringForKey(json, hxc::String("hash"), error);
  if (error) {
    return {hxc::String(), error};
  }
  return {text, nullptr};
}

std::shared_ptr<hxc::BaseError<>> AssetServerRequest::safeInit(hxc::EHTTPMethod method, EType type,
                                                               hxc::String const& hash) {
  // Checked before any member is set, so a refused call leaves the request as it was.
  if (method == hxc::HTTPMethodGET && hash.length() == 0) {
    return hxc::makeError("A GET request must have a valid hash.");
  }
  _type = type;
  _hash = hash;
  hxc::String path = type == kTypeMetadata ? hxc::String("metadata") : type == kTypeFile ? hxc::String("file")
                                                                                          : hxc::String("status");
  // A GET of type metadata for hash h asks for metadata/h. A POST sends the bare word, since the
  // hash of an upload comes back in the reply.
  if (method == hxc::HTTPMethodGET) {
    path = path.stringByAppendingPathComponent(hash);
  }
  // An upload shares the word "file" with a download but is answered in JSON, so method and type
  // decide the format together.
  hxc::EHTTPResponseFormat const format =
      method == hxc::HTTPMethodGET && type == kTypeFile ? hxc::HTTPResponseFormatData : hxc::HTTPResponseFormatJSON;
  hxc::HTTPRequest::safeInit(path, method, format, hxc::HTTPPostFormatData);
  // Handlers must be added after this call, as those added earlier are dropped here.
  _responseHandlers.clear();
  return nullptr;
}

void AssetServerRequest::addResponseHandler(Handler handler) {
  if (handler) {
    _responseHandlers.push_back(std::move(handler));
  }
}

void AssetServerRequest::handleResponse(hxc::HTTPRequest::Response response) {
  auto reply = std::make_shared<AssetServerResponse>();
  std::shared_ptr<hxc::HTTPError> error;
  // A download that failed takes the JSON branch too, because the server's own error text stands
  // in the body.
  if (!response.error && method() == hxc::HTTPMethodGET && _type == kTypeFile) {
    reply->data = response.data;
  } else {
    // A missing or empty body ends like unparsable text, reported with a size of 0 bytes.
    auto const root = response.data && response.data->size() > 0
                          ? hxc::parseJSONObjectFromString(hxc::String(*response.data))
                          : nullptr;
    if (!root) {
      // The body is not carried into the message: a reply that is not JSON may still hold a key.
      uint64_t const size = response.data ? response.data->size() : 0;
      error = hxc::makeHTTPError(0, "Failed to parse response into a json object: " +
                                        hxc::String(static_cast<unsigned long long>(size)) + " bytes of text that is not JSON.");
    } else if (auto initError = reply->initWithJSONRepresentation(root)) {
      error = hxc::makeHTTPError(0, "Failed to parse json object into an asset server response: " + initError->message);
    } else if (auto replyError = reply->error()) {
      error = hxc::makeHTTPError(0, replyError->message);
    }
  }
  // Handlers can test either argument: a reply comes without an error, and an error without a
  // reply.
  if (error) {
    reply = nullptr;
  }
  for (auto const& handler : _responseHandlers) {
    handler(reply, error);
  }
}

} // namespace zdw
