// zdw::APIResponse and zdw::APIResponseData of APIResponse.h.
#include "web/APIResponse.h"

#include "web/APIError.h"
#include "web/Mutation.h"
#include "web/Project.h"
#include "web/Records.h"

namespace zdw {

namespace {

// The record stored under the member, read afresh; the texts name the kind of record.
template <typename Record>
std::pair<std::shared_ptr<Record>, std::shared_ptr<hxc::BaseError<>>> recordFor(
    std::map<hxc::String, std::shared_ptr<hxc::JSONObject>> const& objects, char const* member, char const* kind) {
  // The map is searched by member, while kind only words the errors, so the two may differ:
  // subscription() looks up "sub" but reports "No subscription found in response data."
  auto const found = objects.find(hxc::String(member));
  if (found == objects.end()) {
    return {nullptr, hxc::makeError(hxc::String("No ") + kind + " found in response data.")};
  }
  auto record = std::make_shared<Record>();
  if (auto error = record->initWithJSONRepresentation(found->second)) {
    return {nullptr,
            hxc::makeError(hxc::String("Failed to retrieve a valid ") + kind + " object from its data: " + error->message)};
  }
  return {record, nullptr};
}

} // namespace

std::shared_ptr<hxc::JSONObject> APIResponseData::jsonRepresentation() { return nullptr; }

// The session members and the mutation are optional, but "objects" is not. An error reply whose
// data lacks "objects" therefore fails here, and APIResponse then drops the whole data part,
// session id included.
std::shared_ptr<hxc::BaseError<>> APIResponseData::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  // One variable serves the three optional lookups and is tested after each. This counts on a
  // successful lookup leaving it null: an error kept from "session_id" would make a readable
  // "session_key" look missing.
  std::shared_ptr<hxc::BaseError<>> ignored;
  sessionId = integerForKey(json, hxc::String("session_id"), ignored);
  if (ignored) {
    sessionId = 0;
  }
  sessionKey = stringForKey(json, hxc::String("session_key"), ignored);
  if (ignored) {
    // The older value is replaced only when "session_key" did not read: with both members present
    // "session_key" wins, and {"session": "k"} alone gives the key "k".
    sessionKey = stringForKey(json, hxc::String("session"), ignored);
    if (ignored) {
      sessionKey = hxc::String();
    }
  }
  std::shared_ptr<hxc::BaseError<>> lookup;
  auto const mutationValue = objectForKey(json, hxc::String("mutation"), lookup);
  mutation = nullptr;
  // A failed lookup, a null pointer and a JSON null all mean that there is no mutation. Any other
  // value must parse, or the whole data part is refused.
  if (!lookup && mutationValue && mutationValue->type() != hxc::JSONObject::Type::Null) {
    auto record = std::make_shared<Mutation>();
    if (auto error = record->initWithJSONRepresentation(mutationValue)) {
      return hxc::makeError("Failed to retrieve a valid mutation object from response data: " + error->message);
    }
    mutation = record;
  }
  std::shared_ptr<hxc::BaseError<>> objectsError;
  auto const objectsValue = objectForKey(json, hxc::String("objects"), objectsError);
  if (objectsError) {
    return objectsError;
  }
  if (!objectsValue || objectsValue->type() != hxc::JSONObject::Type::Dictionary) {
    // A null pointer has no type to report, so it is given the tag of JSON null.
    int const tag = objectsValue ? static_cast<int>(objectsValue->type()) : static_cast<int>(hxc::JSONObject::Type::Null);
    return hxc::makeError("Objects data is not a dictionary: " + hxc::String(tag));
  }
  // The static cast checks nothing itself; it is valid only because the type test above has
  // already passed.
  objects = std::static_pointer_cast<hxc::JSONDictionary>(objectsValue)->members;
  return nullptr;
}

std::pair<std::shared_ptr<User>, std::shared_ptr<hxc::BaseError<>>> APIResponseData::user() const {
  return recordFor<User>(objects, "user", "user");
}

std::pair<std::shared_ptr<Plan>, std::shared_ptr<hxc::BaseError<>>> APIResponseData::plan() const {
  return recordFor<Plan>(objects, "plan", "plan");
}

std::pair<std::shared_ptr<Subscription>, std::shared_ptr<hxc::BaseError<>>> APIResponseData::subscription() const {
  return recordFor<Subscription>(objects, "sub", "subscription");
}

std::pair<std::vector<std::shared_ptr<Project>>, std::shared_ptr<hxc::BaseError<>>> APIResponseData::projects() const {
  auto const found = objects.find(hxc::String("projects"));
  if (found == objects.end()) {
    return {{}, hxc::makeError("No projects found in response data.")};
  }
  // This test also covers a null pointer stored under the key. It has to precede the loop, whose
  // static cast to an array is unchecked.
  if (!found->second || found->second->type() != hxc::JSONObject::Type::Array) {
    return {{}, hxc::makeError("Failed to parse projects data as an array.")};
  }
  std::vector<std::shared_ptr<Project>> projects;
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(found->second)->elements) {
    auto project = std::make_shared<Project>();
    if (auto error = project->initWithJSONRepresentation(element)) {
      // One bad element rejects the list: if the second of three is invalid, the first, already
      // parsed, is not returned either.
      return {{}, hxc::makeError("Failed to retrieve a valid project object from its data: " + error->message)};
    }
    projects.push_back(project);
  }
  return {projects, nullptr};
}

std::shared_ptr<hxc::JSONObject> APIResponse::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  // The data goes in as a JSON string that holds JSON text, not as a nested object, so a reader
  // has to parse it a second time. Without data the member is the string "null", not a JSON null.
  hxc::String const text = data ? data->jsonString() : hxc::String("null");
  dictionary->members[hxc::String("data")] = std::make_shared<hxc::JSONString>(text);
  return dictionary;
}

// The fields are filled in reading order and the first failure returns at once, so after an error
// the object is only partly filled. root is set before anything is checked.
std::shared_ptr<hxc::BaseError<>> APIResponse::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  root = json;
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::String const status = stringForKey(json, hxc::String("status"), error);
  if (error) {
    return error;
  }
  // Only the exact text "ok" counts as success. Any other status makes this an error reply, for
  // which the rules on the data below are looser.
  success = status == "ok";
  type = stringForKey(json, hxc::String("type"), error);
  if (error) {
    return error;
  }
  description = stringForKey(json, hxc::String("description"), error);
  if (error) {
    return error;
  }
  message = stringForKey(json, hxc::String("message"), error);
  if (error) {
    return error;
  }
  std::shared_ptr<hxc::BaseError<>> lookup;
  auto const dataValue = objectForKey(json, hxc::String("data"), lookup);
  if (lookup && success) {
    return hxc::makeError("Successful response does not contain a data object: '" + lookup->message + "'.");
  }
  data = std::make_shared<APIResponseData>();
  // An error reply without "data" takes the same path with a null value, so one check of the
  // result covers both missing and malformed data.
  auto const dataError = data->initWithJSONRepresentation(lookup ? nullptr : dataValue);
  if (dataError) {
    if (success) {
      return hxc::makeError("Successful response does not contain valid data object: '" + dataError->message + "'.");
    }
    // After an error reply data may be null and has to be tested before use; after a successful
    // reply that was read without error it is set.
    data = nullptr;
  }
  return nullptr;
}

// The error is made afresh from type and message on each call; description is not passed on. An
// object that was never filled also yields an error, since success starts as false.
std::shared_ptr<APIError> APIResponse::error() const {
  if (success) {
    return nullptr;
  }
  auto apiError = std::make_shared<APIError>();
  (void)apiError->init(type, message);
  return apiError;
}

} // namespace zdw
