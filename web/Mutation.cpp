// zdw::Mutation of Mutation.h: the record, its JSON form and request, and offline identifiers.
#include "web/Mutation.h"

#include <cstdio>
#include <random>

#include "web/APIRequest.h"
#include "web/RecordJSON.h"

namespace zdw {

hxc::String const Mutation::kOfflineIdSeparator("::");
hxc::String const Mutation::kParameterNamePubId("pub_id");
hxc::String const Mutation::kParameterNameProjectPubId("project_pub_id");
hxc::String const Mutation::kParameterNameParentPubId("parent_pub_id");
hxc::String const Mutation::kParameterNameNewParentFolderPubId("new_parent_folder_pub_id");
hxc::String const Mutation::kParameterNameName("name");
hxc::String const Mutation::kParameterNameNewName("new_name");
hxc::String const Mutation::kParameterNameAbsolutePath("abs_path");
hxc::String const Mutation::kParameterNameAssetHash("asset_hash");
hxc::String const Mutation::kParameterNameClientMutationId("client_mutation_id");

std::shared_ptr<hxc::JSONObject> Mutation::jsonRepresentation() {
  return static_cast<Mutation const*>(this)->jsonRepresentation();
}

std::shared_ptr<hxc::JSONObject> Mutation::jsonRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putText(*dictionary, "verb", APIVerbString(apiVerb));
  recordjson::putText(*dictionary, "type", TypeString(type));
  recordjson::putText(*dictionary, "object_type", objectType);
  recordjson::putText(*dictionary, "object_pub_id", objectPubId);
  recordjson::putText(*dictionary, "parent_type", parentType);
  recordjson::putText(*dictionary, "parent_pub_id", parentPubId);
  auto parameters = std::make_shared<hxc::JSONDictionary>();
  for (auto const& [name, value] : requestParameters) {
    parameters->members[name] = value;
  }
  dictionary->members[hxc::String("request_parameters")] = parameters;
  auto fields = std::make_shared<hxc::JSONArray>();
  for (auto const& field : updatedFields) {
    fields->elements.push_back(std::make_shared<hxc::JSONString>(field));
  }
  dictionary->members[hxc::String("updated_fields")] = fields;
  recordjson::putText(*dictionary, "client_mutation_id", clientMutationId);
  recordjson::putInteger(*dictionary, "failed_attempts", failedAttempts);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Mutation::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::String const verbText = stringForKey(json, hxc::String("verb"), error);
  if (error) {
    return error;
  }
  apiVerb = APIVerbFromString(verbText);
  hxc::String const typeText = stringForKey(json, hxc::String("type"), error);
  if (error) {
    return error;
  }
  type = TypeFromString(typeText);
  objectType = stringForKey(json, hxc::String("object_type"), error);
  if (error) {
    return error;
  }
  objectPubId = stringForKey(json, hxc::String("object_pub_id"), error);
  if (error) {
    return error;
  }
  initialObjectPubId = type == kCreate ? objectPubId : hxc::String();
  parentType = stringForKey(json, hxc::String("parent_type"), error);
  if (error) {
    return error;
  }
  parentPubId = stringForKey(json, hxc::String("parent_pub_id"), error);
  if (error) {
    return error;
  }
  if (!recordjson::isDictionary(json)) {
    return hxc::makeError("Failed to parse object as a dictionary.");
  }
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(json)->members;
  requestParameters.clear();
  if (auto found = members.find(hxc::String("request_parameters"));
      found != members.end() && recordjson::isDictionary(found->second)) {
    for (auto const& [name, value] :
         std::static_pointer_cast<hxc::JSONDictionary>(found->second)->members) {
      requestParameters[name] = value;
    }
  }
  updatedFields.clear();
  if (auto found = members.find(hxc::String("updated_fields"));
      found != members.end() && recordjson::isArray(found->second)) {
    for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(found->second)->elements) {
      if (element && element->type() == hxc::JSONObject::Type::String) {
        updatedFields.push_back(std::static_pointer_cast<hxc::JSONString>(element)->value);
      }
    }
  }
  std::shared_ptr<hxc::BaseError<>> optional;
  clientMutationId = stringForKey(json, hxc::String("client_mutation_id"), optional);
  if (optional) {
    clientMutationId = hxc::String();
  }
  failedAttempts = integerForKey(json, hxc::String("failed_attempts"), optional);
  if (optional) {
    failedAttempts = 0;
  }
  return nullptr;
}

Mutation::Result Mutation::copy() const {
  auto made = std::make_shared<Mutation>();
  if (auto error = made->initWithJSONRepresentation(jsonRepresentation())) {
    return {nullptr, hxc::makeError("Error '" + error->message +
                                    "' when copying mutation: " + made->jsonString())};
  }
  return {made, nullptr};
}

std::shared_ptr<hxc::BaseError<>> Mutation::addParameter(hxc::String const& name,
                                                         std::shared_ptr<hxc::JSONObject> value) {
  requestParameters.emplace(name, std::move(value));
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Mutation::removeParameter(hxc::String const& name) {
  if (requestParameters.erase(name) == 0) {
    return hxc::makeError("Parameter '" + name + "' does not exist");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>>
Mutation::updateParameter(hxc::String const& name, std::shared_ptr<hxc::JSONObject> value) {
  requestParameters[name] = std::move(value);
  return nullptr;
}

bool Mutation::stringParameter(hxc::String const& name, hxc::String& text) const {
  auto const found = requestParameters.find(name);
  if (found == requestParameters.end() || !found->second ||
      found->second->type() != hxc::JSONObject::Type::String) {
    return false;
  }
  text = std::static_pointer_cast<hxc::JSONString>(found->second)->value;
  return true;
}

hxc::String Mutation::identifier() const {
  hxc::String const parent =
      parentPubId.length() > 0 ? parentPubId : hxc::String("<blank parent_pub_id>");
  hxc::String const object =
      objectPubId.length() > 0 ? objectPubId : hxc::String("<blank object_pub_id>");
  return "[" + APIVerbString(apiVerb) + "|" + TypeString(type) + "](" + parent + "//" + object +
         ")";
}

std::pair<std::shared_ptr<APIRequest>, std::shared_ptr<hxc::BaseError<>>>
Mutation::request() const {
  auto made = std::make_shared<APIRequest>();
  made->safeInit(MethodForType(type), apiVerb);
  for (auto const& [name, value] : requestParameters) {
    if (!value) {
      return {nullptr, hxc::makeError("Failed to add parameter value for: " + name)};
    }
    switch (value->type()) {
    case hxc::JSONObject::Type::String:
      made->addParameterString({name, std::static_pointer_cast<hxc::JSONString>(value)->value},
                               false);
      break;
    case hxc::JSONObject::Type::Number: {
      auto const number = std::static_pointer_cast<hxc::JSONNumber>(value);
      if (number->numberType == hxc::JSONNumber::NumberType::Integer) {
        made->addParameterInteger({name, number->integerValue}, false);
      } else {
        made->addParameterDouble({name, number->doubleValue}, false);
      }
      break;
    }
    case hxc::JSONObject::Type::Boolean:
      made->addParameterBoolean({name, std::static_pointer_cast<hxc::JSONBoolean>(value)->value},
                                false);
      break;
    default:
      return {nullptr, hxc::makeError("Failed to add parameter value for: " + name)};
    }
  }
  if (clientMutationId.length() > 0 &&
      requestParameters.find(kParameterNameClientMutationId) == requestParameters.end()) {
    made->addParameterString({kParameterNameClientMutationId, clientMutationId}, false);
  }
  return {made, nullptr};
}

hxc::String Mutation::TypeString(EType value) {
  switch (value) {
  case kDelete:
    return hxc::String("delete");
  case kUpdate:
    return hxc::String("update");
  case kMove:
    return hxc::String("move");
  default:
    return hxc::String("create");
  }
}

Mutation::EType Mutation::TypeFromString(hxc::String const& text) {
  if (text == "delete") {
    return kDelete;
  }
  if (text == "update") {
    return kUpdate;
  }
  if (text == "move") {
    return kMove;
  }
  return kCreate;
}

hxc::EHTTPMethod Mutation::MethodForType(EType value) {
  switch (value) {
  case kCreate:
    return hxc::HTTPMethodPOST;
  case kDelete:
    return hxc::HTTPMethodDELETE;
  case kUpdate:
    return hxc::HTTPMethodPUT;
  case kMove:
    return hxc::HTTPMethodMOVE;
  default:
    return hxc::HTTPMethodGET;
  }
}

hxc::String Mutation::newClientMutationId() {
  thread_local std::mt19937_64 generator([] {
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device(),
                        device(), device(), device(), device()};
    return std::mt19937_64(seeds);
  }());
  uint64_t high = generator();
  uint64_t low = generator();
  high = (high & 0xffffffffffff0fffULL) | 0x0000000000004000ULL; // version 4
  low = (low & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;   // RFC 4122 variant
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xffff), static_cast<unsigned>(high & 0xffff),
                static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xffffffffffffULL));
  return hxc::String(text);
}

// ------------------------------------------------------------------------- offline identifiers

Mutation::TextResult Mutation::generateOfflineId(hxc::String const& projectId,
                                                 hxc::String const& parentId,
                                                 hxc::String const& path) {
  if (projectId.length() == 0 || parentId.length() == 0 || path.length() == 0) {
    return {hxc::String(), hxc::makeError("Bad create mutation parameters.")};
  }
  return {projectId + kOfflineIdSeparator + parentId + kOfflineIdSeparator +
              path.lastPathComponent(),
          nullptr};
}

Mutation::TextResult Mutation::generateTaggedOfflineId(hxc::String const& projectId,
                                                       hxc::String const& parentId,
                                                       hxc::String const& path) {
  auto [identifier, error] = generateOfflineId(projectId, parentId, path);
  if (error) {
    return {hxc::String(), error};
  }
  return {identifier + hxc::String("/") + newClientMutationId(), nullptr};
}

bool Mutation::isTaggedOfflineId(hxc::String const& offlineId) {
  return isStringOfflineId(offlineId) &&
         objectNameFromOfflineId(offlineId).first.findSubstring(hxc::String("/")) >= 0;
}

bool Mutation::isStringOfflineId(hxc::String const& text) {
  return text.findSubstring(kOfflineIdSeparator) >= 0 &&
         text.splitOnSeparator(kOfflineIdSeparator).size() >= 3;
}

Mutation::TextResult Mutation::projectIdFromOfflineId(hxc::String const& offlineId) {
  auto const pieces = offlineId.splitOnSeparator(kOfflineIdSeparator);
  if (pieces.size() < 3) {
    return {hxc::String(), hxc::makeError("Bad offline id for mutation.")};
  }
  return {pieces.front(), nullptr};
}

Mutation::TextResult Mutation::parentFolderIdFromOfflineId(hxc::String const& offlineId) {
  auto const pieces = offlineId.splitOnSeparator(kOfflineIdSeparator);
  if (pieces.size() < 3) {
    return {hxc::String(), hxc::makeError("Bad offline id for mutation.")};
  }
  std::vector<hxc::String> const middle(pieces.begin() + 1, pieces.end() - 1);
  return {hxc::stringByJoiningStrings(middle, kOfflineIdSeparator), nullptr};
}

Mutation::TextResult Mutation::objectNameFromOfflineId(hxc::String const& offlineId) {
  auto const pieces = offlineId.splitOnSeparator(kOfflineIdSeparator);
  if (pieces.size() < 3) {
    return {hxc::String(), hxc::makeError("Bad offline id for mutation.")};
  }
  return {pieces.back(), nullptr};
}

hxc::String Mutation::computeReplacementFullId(hxc::String const& identifier,
                                               hxc::String const& oldId, hxc::String const& newId) {
  if (identifier == oldId) {
    return newId;
  }
  hxc::String parent = parentFolderIdFromOfflineId(identifier).first;
  hxc::String project = projectIdFromOfflineId(identifier).first;
  hxc::String name = objectNameFromOfflineId(identifier).first;
  // Every climb shortens the parent, so this ends; the bound only guards against surprises.
  for (uint64_t climbs = 0; climbs <= identifier.length(); ++climbs) {
    if (parent.length() == 0) {
      return identifier;
    }
    if (parent == oldId) {
      return project + kOfflineIdSeparator + newId + kOfflineIdSeparator + name;
    }
    project = project + kOfflineIdSeparator + projectIdFromOfflineId(parent).first;
    name = objectNameFromOfflineId(parent).first + kOfflineIdSeparator + name;
    parent = parentFolderIdFromOfflineId(parent).first;
  }
  return identifier;
}

std::vector<hxc::String> const& Mutation::parameterNamesAffectedByOfflineIdUpdates() {
  static std::vector<hxc::String> const names{kParameterNamePubId, kParameterNameProjectPubId,
                                              kParameterNameParentPubId,
                                              kParameterNameNewParentFolderPubId};
  return names;
}

void Mutation::recursivelyUpdateOfflineIds(hxc::String const& oldId, hxc::String const& newId) {
  if (hxc::String const replaced = computeReplacementFullId(objectPubId, oldId, newId);
      replaced != objectPubId) {
    objectPubId = replaced;
  }
  if (hxc::String const replaced = computeReplacementFullId(parentPubId, oldId, newId);
      replaced != parentPubId) {
    parentPubId = replaced;
  }
  for (auto const& name : parameterNamesAffectedByOfflineIdUpdates()) {
    hxc::String text;
    if (!stringParameter(name, text)) {
      continue;
    }
    if (hxc::String const replaced = computeReplacementFullId(text, oldId, newId);
        replaced != text) {
      updateParameter(name, std::make_shared<hxc::JSONString>(replaced));
    }
  }
}

hxc::String Mutation::nextOfflineIdAfterThis(hxc::String const& offlineId) const {
  if ((type != kUpdate && type != kMove) || isTaggedOfflineId(offlineId)) {
    return offlineId;
  }
  hxc::String const project = projectIdFromOfflineId(offlineId).first;
  hxc::String const name = objectNameFromOfflineId(offlineId).first;
  hxc::String const stem = offlineId.stringByDeletingSuffix(kOfflineIdSeparator + name);
  hxc::String newName = name;
  stringParameter(kParameterNameNewName, newName);
  hxc::String newParent = parentFolderIdFromOfflineId(offlineId).first;
  stringParameter(kParameterNameNewParentFolderPubId, newParent);
  if (type == kMove) {
    auto [moved, error] = generateOfflineId(project, newParent, newName);
    return error ? offlineId : moved;
  }
  return stem + kOfflineIdSeparator + newName;
}

} // namespace zdw
