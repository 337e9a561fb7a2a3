// zdw::User, zdw::Plan and zdw::Subscription: the web service's JSON records of an account, as
// far as the account and its replies use them (the project record is in Project.h).
//
// Each is created empty and shared, then filled once by initWithJSONRepresentation, which
// refuses a value that is not a dictionary (JSON null included) or lacks a required key.
// Plain values after that; not synchronised.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"
#include "web/Project.h"

namespace zdw {

// "id" (integer), "pub_id", "username", "email" (strings); all required.
class User final : public hxc::JSONSerialisable {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  int64_t id = 0;
  hxc::String pubId;
  hxc::String username;
  hxc::String email;
};

// "type", "title" (strings), "cost_in_dollar_cents" and "quota" (integers); all required.
class Plan final : public hxc::JSONSerialisable {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  hxc::String type;
  hxc::String title;
  int64_t costInDollarCents = 0;
  int64_t quota = 0;
};

// Any dictionary; kept whole, as no member of it is read by the client.
class Subscription final : public hxc::JSONSerialisable {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  std::shared_ptr<hxc::JSONDictionary> members;
};

} // namespace zdw
