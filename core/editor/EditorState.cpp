// zd::EditorState: the saved editor position of a tab and its JSON form.
#include "core/editor/EditorState.h"

#include "common/core/JSONObject.h"
#include "core/documents/DocumentModelLocation.h"

namespace zd {

// Both keys are written every time, because initWithJSONRepresentation treats an absent key as an
// error; a state without location therefore writes an explicit null.
std::shared_ptr<hxc::JSONObject> EditorState::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  std::shared_ptr<hxc::JSONObject> locationJSON;
  if (location) {
    locationJSON = location->jsonRepresentation();
  }
  dictionary->members[hxc::String("location")] = locationJSON ? locationJSON : std::make_shared<hxc::JSONNull>();
  dictionary->members[hxc::String("line")] = std::make_shared<hxc::JSONNumber>(line);
  return dictionary;
}

// Reads location first, then line, and returns null on success. Fields are assigned as they are
// read: when the line turns out missing or of the wrong type, location has already been replaced,
// so after an error the object no longer holds its former state.
std::shared_ptr<hxc::BaseError<>> EditorState::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("EditorState::initWithJSONRepresentation: was not passed a json");
  }
  // The cast is unchecked and relies on the type test above.
  auto const& members = static_cast<hxc::JSONDictionary const&>(*json).members;
  auto const foundLocation = members.find(hxc::String("location"));
  if (foundLocation == members.end() || !foundLocation->second) {
    return hxc::makeError("EditorState::initWithJSONRepresentation: no location found in dictionary");
  }
  if (foundLocation->second->type() == hxc::JSONObject::Type::Null) {
    // What a state without location writes: read back the same, so the history keeps it.
    location = nullptr;
  } else if (foundLocation->second->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("EditorState::initWithJSONRepresentation: location was not a dictionary");
  } else {
    // A new object is filled instead of the current one: the pointer is shared, and reading into
    // the old object would change it for every other holder.
    location = std::make_shared<DocumentModelLocation>();
    if (auto error = location->initWithJSONRepresentation(foundLocation->second)) {
      // The inner error is passed along, so the caller can still see why the location failed.
      return hxc::makeError("EditorState::initWithJSONRepresentation: location did not deserialise", error);
    }
  }
  auto const foundLine = members.find(hxc::String("line"));
  if (foundLine == members.end() || !foundLine->second) {
    return hxc::makeError("EditorState::initWithJSONRepresentation: no line object found in the dictionary");
  }
  if (foundLine->second->type() != hxc::JSONObject::Type::Number) {
    return hxc::makeError("EditorState::initWithJSONRepresentation: line number object not a number object");
  }
  auto const& number = static_cast<hxc::JSONNumber const&>(*foundLine->second);
  // A JSON number holds either a double or an integer. A line stored as the integer 12 is read
  // from integerValue and becomes 12.0.
  line = number.numberType == hxc::JSONNumber::NumberType::Double ? number.doubleValue
                                                                 : static_cast<double>(number.integerValue);
  return nullptr;
}

bool EditorState::operator==(EditorState const& other) const {
  if (!(line == other.line)) {
    return false;
  }
  // From here on the lines are equal. If either location is missing, the states match only when
  // both are, and the dereferences below are not reached with a null pointer.
  if (!location || !other.location) {
    return !location && !other.location;
  }
  // Compares the locations themselves, not the pointers, so two separately created objects can be
  // equal.
  return *location == *other.location;
}

} // namespace zd
