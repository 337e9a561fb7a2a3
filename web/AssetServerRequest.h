// zdw::AssetServerRequest and zdw::AssetServerResponse: one exchange with the asset server, which
// stores assets under the SHA-512 of their bytes. Wire protocol below "<server>/api/v1", every
// request with "Content-Type: application/octet-stream" and no query:
//   download  GET  file/<hash>      -> the asset's bytes
//   upload    POST file (raw bytes) -> {"status": "ok", "hash": "<hash>"}
//   status    GET  status/<hash>    -> JSON;  metadata GET metadata/<hash> -> JSON
// An error reply: {"status": "notfound" or another text, "error": "<text>"}.
//
// Threads: as any HTTP request: filled on one thread, then handleResponse and the handlers run
// on the URL session's thread. Always owned by shared pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"
#include "common/system/HTTPError.h"
#include "common/system/HTTPRequest.h"

namespace hxc {
class Data;
} // namespace hxc

namespace zdw {

class AssetServerResponse final : public hxc::JSONSerialisable {
public:
  enum EStatus : int32_t { kStatusError = 0, kStatusOK = 1, kStatusNotFound = 2 };

  // Null: a reply is never written back.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override { return nullptr; }
  // Keeps the tree and reads "status" ("ok", "notfound", anything else an error).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // Null for "ok"; else the server's "error" text (or "Response has an error status, but error
  // message could not be retrieved.") followed by 'error' or 'notfound' in apostrophes.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> error() const;
  // The "hash" of an upload reply; "Response does not have a JSON object." without a tree.
  [[nodiscard]] std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> hash() const;

  std::shared_ptr<hxc::JSONObject> json;
  std::shared_ptr<hxc::Data> data;
  EStatus status = kStatusError;
};

class AssetServerRequest : public hxc::HTTPRequest {
public:
  enum EType : int32_t { kTypeStatus = 0, kTypeMetadata = 1, kTypeFile = 2 };
  using Handler = std::function<void(std::shared_ptr<AssetServerResponse>, std::shared_ptr<hxc::HTTPError>)>;

  // "A GET request must have a valid hash." for a GET without a hash; the path is the type's
  // word, joined with the hash for GET.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(hxc::EHTTPMethod method, EType type,
                                                          hxc::String const& hash);
  void addResponseHandler(Handler handler);

  // A successful GET of a file hands over the bytes; everything else is read as JSON, and any
  // failure (the HTTP layer's error replaced by what the body says) reaches the handlers with
  // status 0 and no response.
  void handleResponse(hxc::HTTPRequest::Response response) override;

  [[nodiscard]] EType type() const { return _type; }
  [[nodiscard]] hxc::String hash() const { return _hash; }

private:
  EType _type = kTypeStatus;
  hxc::String _hash;
  std::vector<Handler> _responseHandlers;
};

} // namespace zdw
