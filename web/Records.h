// zdw::User, zdw::Quota, zdw::Plan and zdw::Subscription: the web service's JSON records of the
// signed-in account (the "user", "plan" and "sub" members of a reply's data, and of the account
// cache file). The project tree's records are in Folder.h and Project.h.
//
// Each is created empty and shared (zero integers, empty texts, false flags, no quota), then
// filled by initWithJSONRepresentation, which reads its keys in a fixed order, every one
// required, and stops at the first failure with the typed getter's error (a value that is not a
// dictionary, JSON null included, is refused the same way); the fields read before a failure stay
// changed. jsonRepresentation writes every key. Plain values after that; not synchronised.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"
#include "web/Folder.h"

namespace zdw {

// "id" (integer), "pub_id", "date_created" (integer), "username", "email", "lastname",
// "firstname", "title", "institution", "position", "location", "url" (texts), then the flags
// "name_is_public", "title_is_public", "institution_is_public", "position_is_public",
// "location_is_public", "url_is_public", "receives_osx_betas", "receives_ios_betas".
class User final : public Model {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  int64_t id = 0;
  int64_t dateCreated = 0;
  hxc::String pubId;
  hxc::String username;
  hxc::String email;
  hxc::String title;
  hxc::String firstName;
  hxc::String lastName;
  hxc::String institution;
  hxc::String location;
  hxc::String position;
  hxc::String url;
  bool titleIsPublic = false;
  bool nameIsPublic = false;
  bool institutionIsPublic = false;
  bool locationIsPublic = false;
  bool positionIsPublic = false;
  bool urlIsPublic = false;
  bool receivesOsxBetas = false;
  bool receivesIosBetas = false;
};

// A plan's allowances: "private_projects", "collaborators", "valid_from", "valid_to" (integers).
class Quota final : public Model {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  int64_t privateProjects = 0;
  int64_t collaborators = 0;
  int64_t validFrom = 0;
  int64_t validTo = 0;
};

// "type", "title" (texts), "cost_in_dollar_cents" (integer), then "quota", a dictionary read into
// a new quota that replaces the plan's: "JSON data does not contain key 'quota'." without it,
// "Failed to read quota from plan json: " + the quota's error (the partly read quota is kept).
// A plan without a quota (never read) writes an empty quota dictionary.
class Plan final : public Model {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  hxc::String type;
  hxc::String title;
  int64_t costInDollarCents = 0;
  std::shared_ptr<Quota> quota;
};

// "id", "holder" (integers), "plan" (text), "card_expiry_month", "card_expiry_year",
// "start_date", "earliest_cancellation_date", "next_payment_date" (integers), "card_brand",
// "card_last_four_digits", "card_owner_name" (texts). "last_payment_failure_date" is written but
// never read, so it stays 0. The card fields are stored and written back, nothing more.
class Subscription final : public Model {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  int64_t id = 0;
  int64_t holder = 0;
  int64_t cardExpiryMonth = 0;
  int64_t cardExpiryYear = 0;
  int64_t startDate = 0;
  int64_t earliestCancellationDate = 0;
  // Seconds since 1970-01-01 UTC; below 1 when no date is known.
  int64_t nextPaymentDate = 0;
  int64_t lastPaymentFailureDate = 0;
  hxc::String cardBrand;
  hxc::String cardLastFourDigits;
  hxc::String cardOwnerName;
  hxc::String plan;
};

} // namespace zdw
