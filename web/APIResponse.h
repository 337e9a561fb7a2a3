// zdw::APIResponse and zdw::APIResponseData: the web service's JSON reply to one API request and
// its data part, with the records it carries (Records.h) and the error of an error reply.
//
// Built once per parsed reply and not changed afterwards; the records handed out are new
// objects on every call. Not synchronised; read from the thread that received the reply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zdw {

class APIError;
class Mutation;
class Plan;
class Project;
class Subscription;
class User;

class APIResponseData final : public hxc::JSONSerialisable {
public:
  // Null: the data part has no JSON form of its own.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // "session_id" (0 when unreadable), "session_key" or else "session" ("" when neither reads),
  // "mutation" (absent or null: none), and the required dictionary "objects". Errors: "Failed to
  // retrieve a valid mutation object from response data: " + cause; the lookup's error for a
  // missing "objects"; "Objects data is not a dictionary: " + its type tag.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // The record, or "No <kind> found in response data." / "Failed to retrieve a valid <kind>
  // object from its data: " + cause; exactly one of the pair is null.
  [[nodiscard]] std::pair<std::shared_ptr<User>, std::shared_ptr<hxc::BaseError<>>> user() const;
  [[nodiscard]] std::pair<std::shared_ptr<Plan>, std::shared_ptr<hxc::BaseError<>>> plan() const;
  [[nodiscard]] std::pair<std::shared_ptr<Subscription>, std::shared_ptr<hxc::BaseError<>>> subscription() const;
  // The projects in array order; an empty list and the error at the first invalid one.
  [[nodiscard]] std::pair<std::vector<std::shared_ptr<Project>>, std::shared_ptr<hxc::BaseError<>>> projects() const;

  int64_t sessionId = 0;
  hxc::String sessionKey;
  std::shared_ptr<Mutation> mutation;
  std::map<hxc::String, std::shared_ptr<hxc::JSONObject>> objects;
};

class APIResponse final : public hxc::JSONSerialisable {
public:
  // Diagnostics only: {"data": <the data's JSON text, or "null">}. Status, type, description
  // and message are left out.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Reads "status", "type", "description" and "message" (strings, required), then "data":
  // required and valid in a successful reply, optional in an error reply.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // Null for a successful reply; else the reply's type and message as an API error.
  [[nodiscard]] std::shared_ptr<APIError> error() const;

  std::shared_ptr<hxc::JSONObject> root;
  bool success = false;
  hxc::String type;
  hxc::String description;
  hxc::String message;
  std::shared_ptr<APIResponseData> data;
};

} // namespace zdw
