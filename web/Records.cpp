// The records of Records.h.
#include "web/Records.h"

namespace zdw {

namespace {

std::shared_ptr<hxc::JSONString> jsonText(hxc::String const& text) {
  return std::make_shared<hxc::JSONString>(text);
}

std::shared_ptr<hxc::JSONNumber> jsonNumber(int64_t value) { return std::make_shared<hxc::JSONNumber>(value); }

std::shared_ptr<hxc::JSONDictionary> asDictionary(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return nullptr;
  }
  return std::static_pointer_cast<hxc::JSONDictionary>(json);
}

std::shared_ptr<hxc::BaseError<>> notADictionary() { return hxc::makeError("Failed to parse object as a dictionary."); }

} // namespace

std::shared_ptr<hxc::JSONObject> User::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("id")] = jsonNumber(id);
  dictionary->members[hxc::String("pub_id")] = jsonText(pubId);
  dictionary->members[hxc::String("username")] = jsonText(username);
  dictionary->members[hxc::String("email")] = jsonText(email);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> User::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  id = integerForKey(json, hxc::String("id"), error);
  if (error) {
    return error;
  }
  pubId = stringForKey(json, hxc::String("pub_id"), error);
  if (error) {
    return error;
  }
  username = stringForKey(json, hxc::String("username"), error);
  if (error) {
    return error;
  }
  email = stringForKey(json, hxc::String("email"), error);
  return error;
}

std::shared_ptr<hxc::JSONObject> Plan::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("type")] = jsonText(type);
  dictionary->members[hxc::String("title")] = jsonText(title);
  dictionary->members[hxc::String("cost_in_dollar_cents")] = jsonNumber(costInDollarCents);
  dictionary->members[hxc::String("quota")] = jsonNumber(quota);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> Plan::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  type = stringForKey(json, hxc::String("type"), error);
  if (error) {
    return error;
  }
  title = stringForKey(json, hxc::String("title"), error);
  if (error) {
    return error;
  }
  costInDollarCents = integerForKey(json, hxc::String("cost_in_dollar_cents"), error);
  if (error) {
    return error;
  }
  quota = integerForKey(json, hxc::String("quota"), error);
  return error;
}

std::shared_ptr<hxc::JSONObject> Subscription::jsonRepresentation() {
  return members ? std::make_shared<hxc::JSONDictionary>(*members) : std::make_shared<hxc::JSONDictionary>();
}

std::shared_ptr<hxc::BaseError<>> Subscription::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  auto dictionary = asDictionary(json);
  if (!dictionary) {
    return notADictionary();
  }
  members = std::make_shared<hxc::JSONDictionary>(*dictionary);
  return nullptr;
}

} // namespace zdw
