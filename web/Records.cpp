// The account records of Records.h.
#include "web/Records.h"

#include "web/RecordJSON.h"

namespace zdw {

namespace {

// Reads the keys of a table in order into their fields; the first failure ends the read.
struct AccountRecordReader {
  // A reference to the caller's pointer, not a copy, so a reader must not outlive the call that
  // was handed the JSON.
  std::shared_ptr<hxc::JSONObject> const& json;
  // Shared by the whole chain: once set, each later read is skipped, so the first failure is the
  // one reported. Null at the end means that every key was read.
  std::shared_ptr<hxc::BaseError<>> error;

  AccountRecordReader& integer(char const* key, int64_t& field) {
    if (!error) {
      // The value goes to a local first and reaches the field only if the getter set no error, so
      // the key that fails leaves its own field as it was.
      int64_t const value = hxc::JSONSerialisable::integerForKey(json, hxc::String(key), error);
      if (!error) {
        field = value;
      }
    }
    // Returning the same reader, not a copy, is what lets one error travel through a chain of
    // calls.
    return *this;
  }
  AccountRecordReader& text(char const* key, hxc::String& field) {
    if (!error) {
      hxc::String const value = hxc::JSONSerialisable::stringForKey(json, hxc::String(key), error);
      if (!error) {
        field = value;
      }
    }
    return *this;
  }
  AccountRecordReader& flag(char const* key, bool& field) {
    if (!error) {
      bool const value = hxc::JSONSerialisable::boolForKey(json, hxc::String(key), error);
      if (!error) {
        field = value;
      }
    }
    return *this;
  }
};

} // namespace

// The keys here must match those in initWithJSONRepresentation by spelling and kind, or a written
// record can't be read back. The order may differ, since members are stored and found by key.
std::shared_ptr<hxc::JSONObject> User::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "id", id);
  recordjson::putInteger(*dictionary, "date_created", dateCreated);
  recordjson::putText(*dictionary, "pub_id", pubId);
  recordjson::putText(*dictionary, "username", username);
  recordjson::putText(*dictionary, "email", email);
  recordjson::putText(*dictionary, "title", title);
  recordjson::putText(*dictionary, "firstname", firstName);
  recordjson::putText(*dictionary, "lastname", lastName);
  recordjson::putText(*dictionary, "institution", institution);
  recordjson::putText(*dictionary, "location", location);
  recordjson::putText(*dictionary, "position", position);
  recordjson::putText(*dictionary, "url", url);
  recordjson::putFlag(*dictionary, "title_is_public", titleIsPublic);
  recordjson::putFlag(*dictionary, "name_is_public", nameIsPublic);
  recordjson::putFlag(*dictionary, "institution_is_public", institutionIsPublic);
  recordjson::putFlag(*dictionary, "location_is_public", locationIsPublic);
  recordjson::putFlag(*dictionary, "position_is_public", positionIsPublic);
  recordjson::putFlag(*dictionary, "url_is_public", urlIsPublic);
  recordjson::putFlag(*dictionary, "receives_osx_betas", receivesOsxBetas);
  recordjson::putFlag(*dictionary, "receives_ios_betas", receivesIosBetas);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
User::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  AccountRecordReader reader{json, nullptr};
  // The order decides which error is seen and how much has changed by then. If "username" and
  // "email" are both missing, the error is for "username", and id, pubId and dateCreated already
  // hold new values. Since each key is required, adding one to this chain makes previously stored
  // records without it fail to read.
  reader.integer("id", id)
      .text("pub_id", pubId)
      .integer("date_created", dateCreated)
      .text("username", username)
      .text("email", email)
      .text("lastname", lastName)
      .text("firstname", firstName)
      .text("title", title)
      .text("institution", institution)
      .text("position", position)
      .text("location", location)
      .text("url", url)
      .flag("name_is_public", nameIsPublic)
      .flag("title_is_public", titleIsPublic)
      .flag("institution_is_public", institutionIsPublic)
      .flag("position_is_public", positionIsPublic)
      .flag("location_is_public", locationIsPublic)
      .flag("url_is_public", urlIsPublic)
      .flag("receives_osx_betas", receivesOsxBetas)
      .flag("receives_ios_betas", receivesIosBetas);
  return reader.error;
}

// Also used by Plan, which nests this dictionary under its own "quota" key.
std::shared_ptr<hxc::JSONObject> Quota::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "private_projects", privateProjects);
  recordjson::putInteger(*dictionary, "collaborators", collaborators);
  recordjson::putInteger(*dictionary, "valid_from", validFrom);
  recordjson::putInteger(*dictionary, "valid_to", validTo);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Quota::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  AccountRecordReader reader{json, nullptr};
  // The numbers are taken as they come: no range is checked, nor that "valid_from" lies before
  // "valid_to".
  reader.integer("private_projects", privateProjects)
      .integer("collaborators", collaborators)
      .integer("valid_from", validFrom)
      .integer("valid_to", validTo);
  return reader.error;
}

std::shared_ptr<hxc::JSONObject> Plan::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putText(*dictionary, "type", type);
  recordjson::putText(*dictionary, "title", title);
  recordjson::putInteger(*dictionary, "cost_in_dollar_cents", costInDollarCents);
  // Both branches give a dictionary, so the "quota" key is present whether or not the plan holds a
  // quota.
  dictionary->members[hxc::String("quota")] =
      quota ? quota->jsonRepresentation() : std::make_shared<hxc::JSONDictionary>();
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Plan::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  AccountRecordReader reader{json, nullptr};
  reader.text("type", type).text("title", title).integer("cost_in_dollar_cents", costInDollarCents);
  // This return must stay ahead of the cast below, which checks nothing at run time: with a null
  // or non-dictionary value, reaching for its members would be undefined behaviour.
  if (reader.error) {
    return reader.error;
  }
  // The other keys read, so the value is a dictionary.
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(json)->members;
  // The reader handles only integers, texts and flags, so the nested record is looked up by hand
  // and a missing key gets its own message here.
  auto const found = members.find(hxc::String("quota"));
  if (found == members.end()) {
    return hxc::makeError("JSON data does not contain key 'quota'.");
  }
  // A fresh object is made rather than the old one refilled, so anyone still holding the previous
  // quota pointer keeps its values unchanged.
  quota = std::make_shared<Quota>();
  // The nested value needs no kind check here, because the quota's own first read refuses anything
  // but a dictionary. If only "valid_to" is missing, the other three fields are already set when
  // the error comes back, and its text is appended to the prefix below.
  if (auto error = quota->initWithJSONRepresentation(found->second)) {
    return hxc::makeError("Failed to read quota from plan json: " + error->message);
  }
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> Subscription::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "id", id);
  recordjson::putInteger(*dictionary, "holder", holder);
  recordjson::putInteger(*dictionary, "card_expiry_month", cardExpiryMonth);
  recordjson::putInteger(*dictionary, "card_expiry_year", cardExpiryYear);
  recordjson::putInteger(*dictionary, "start_date", startDate);
  recordjson::putInteger(*dictionary, "earliest_cancellation_date", earliestCancellationDate);
  recordjson::putInteger(*dictionary, "next_payment_date", nextPaymentDate);
  recordjson::putInteger(*dictionary, "last_payment_failure_date", lastPaymentFailureDate);
  recordjson::putText(*dictionary, "card_brand", cardBrand);
  // Kept as text, so digits such as "0042" don't lose their leading zeros.
  recordjson::putText(*dictionary, "card_last_four_digits", cardLastFourDigits);
  recordjson::putText(*dictionary, "card_owner_name", cardOwnerName);
  recordjson::putText(*dictionary, "plan", plan);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Subscription::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  AccountRecordReader reader{json, nullptr};
  // Eleven of the twelve written keys are required here. "last_payment_failure_date" is not among
  // them, so data without it still reads, and a value given for it is ignored.
  reader.integer("id", id)
      .integer("holder", holder)
      .text("plan", plan)
      .integer("card_expiry_month", cardExpiryMonth)
      .integer("card_expiry_year", cardExpiryYear)
      .integer("start_date", startDate)
      .integer("earliest_cancellation_date", earliestCancellationDate)
      .integer("next_payment_date", nextPaymentDate)
      .text("card_brand", cardBrand)
      .text("card_last_four_digits", cardLastFourDigits)
      .text("card_owner_name", cardOwnerName);
  return reader.error;
}

} // namespace zdw
