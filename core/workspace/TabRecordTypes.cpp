/*
 * Turns a tab's remembered view state and the project's typesetting settings into JSON
 * dictionaries and back. The two view records copy plain fields: writing builds a fresh
 * dictionary, and reading goes member by member and returns at the first failure, so a record that
 * failed to read may hold some new and some old values. The typesetting settings work differently
 * and keep the dictionary itself, so keys unknown here survive a round trip. Changes made through
 * their mutators fire an observable, while loading from JSON is silent.
 */
#include "core/workspace/TabRecordTypes.h"

#include "core/documents/DocumentModelLocation.h"

namespace zd {

// The line is compared exactly, without tolerance: 12.0 and 12.25 differ, and a NaN line is
// unequal even to itself.
bool TabEditorState::operator==(TabEditorState const& other) const {
  if (!(line == other.line)) {
    return false;
  }
  // Once either side is null the answer is settled here, so the dereferences below only meet two
  // present locations.
  if (!location || !other.location) {
    return !location && !other.location;
  }
  // Two tabs sharing one location object match on the pointer alone; the comparison by value runs
  // only for distinct objects.
  return location == other.location || *location == *other.location;
}

std::shared_ptr<hxc::JSONObject> TabEditorState::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["line"] = std::make_shared<hxc::JSONNumber>(line);
  // The key is written even without a location, because the reader treats a missing "location" as
  // an error but accepts a JSON null.
  dictionary->members["location"] =
      location ? location->jsonRepresentation() : std::make_shared<hxc::JSONNull>();
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> TabEditorState::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  double const readLine = doubleForKey(json, "line", error);
  if (error) {
    return hxc::makeError("EditorState::autogenInitWithJSONRepresentation: failed to deserialise line", error);
  }
  // Stored before the location is looked at, so a failure further down leaves the new line beside
  // the old location.
  line = readLine;
  auto const value = objectForKey(json, "location", error);
  if (error) {
    return hxc::makeError("EditorState::autogenInitWithJSONRepresentation: did not find field when deserialising location");
  }
  if (!value || value->type() == hxc::JSONObject::Type::Null) {
    location.reset();
    return nullptr;
  }
  // Read into a new object and assigned only on success: a failed read keeps the previous
  // location, and others who share that old object never see it change.
  auto readLocation = std::make_shared<DocumentModelLocation>();
  if (auto const cause = readLocation->initWithJSONRepresentation(value)) {
    return hxc::makeError("EditorState::autogenInitWithJSONRepresentation: failed to deserialise location", cause);
  }
  location = std::move(readLocation);
  return nullptr;
}

// Point and zoom are compared without rounding, so the smallest scroll or zoom step makes two
// states unequal.
bool TabPDFViewState::operator==(TabPDFViewState const& other) const {
  return pageNumber == other.pageNumber && point == other.point && scaleFactor == other.scaleFactor &&
         gridded == other.gridded && pageMode == other.pageMode;
}

std::shared_ptr<hxc::JSONObject> TabPDFViewState::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["page_number"] = std::make_shared<hxc::JSONNumber>(pageNumber);
  dictionary->members["point"] = point.jsonRepresentation();
  dictionary->members["scale_factor"] = std::make_shared<hxc::JSONNumber>(scaleFactor);
  dictionary->members["gridded"] = std::make_shared<hxc::JSONBoolean>(gridded);
  dictionary->members["page_mode"] = std::make_shared<hxc::JSONNumber>(pageMode);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> TabPDFViewState::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  static char const* const prefix = "PDFViewState::autogenInitWithJSONRepresentation: ";
  // Checked once up front, so the member reads below work on a real dictionary.
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError(hxc::String(prefix) + "required dictionary");
  }
  std::shared_ptr<hxc::BaseError<>> error;
  pageNumber = integerForKey(json, "page_number", error);
  if (error) {
    return hxc::makeError(hxc::String(prefix) + "failed to deserialise pageNumber", error);
  }
  auto const pointObject = objectForKey(json, "point", error);
  if (error) {
    return hxc::makeError(hxc::String(prefix) + "did not find field when deserialising point");
  }
  // The point is read in place, after the page number has already been replaced.
  if (auto const cause = point.initWithJSONRepresentation(pointObject)) {
    return hxc::makeError(hxc::String(prefix) + "failed to deserialise point", cause);
  }
  scaleFactor = doubleForKey(json, "scale_factor", error);
  if (error) {
    return hxc::makeError(hxc::String(prefix) + "failed to deserialise scaleFactor", error);
  }
  gridded = boolForKey(json, "gridded", error);
  if (error) {
    return hxc::makeError(hxc::String(prefix) + "failed to deserialise gridded", error);
  }
  int64_t const mode = integerForKey(json, "page_mode", error);
  if (error) {
    return hxc::makeError(hxc::String(prefix) + "failed to deserialise pageMode", error);
  }
  // The range is tested on the 64-bit value before narrowing. A stored 2 stays 2, while 4 or -1
  // becomes 0 without an error, so an unknown mode does not cost the tab its other values.
  pageMode = (mode >= 0 && mode <= 3) ? static_cast<int32_t>(mode) : 0;
  return nullptr;
}

void WorkspaceTypesetSettings::safeInit() {
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _values = std::make_shared<hxc::JSONDictionary>();
}

std::shared_ptr<hxc::JSONObject> WorkspaceTypesetSettings::jsonRepresentation() {
  // Copies the member table but not the values, which are shared pointers. Adding or replacing a
  // key in the result leaves the settings alone; altering a nested object in place would show in
  // both.
  return std::make_shared<hxc::JSONDictionary>(_values->members);
}

std::shared_ptr<hxc::BaseError<>> WorkspaceTypesetSettings::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("WorkspaceTypesetSettings::initWithJSONRepresentation: required dictionary");
  }
  // The caller's dictionary is copied at its top level, so keys it sets later do not reach the
  // settings. The observable object stays the same, and existing observers remain attached.
  _values = std::make_shared<hxc::JSONDictionary>(static_cast<hxc::JSONDictionary const&>(*json).members);
  return nullptr;
}

void WorkspaceTypesetSettings::replaceValues(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return;
  }
  _values = std::make_shared<hxc::JSONDictionary>(static_cast<hxc::JSONDictionary const&>(*json).members);
  // Fired after the new dictionary is in place, so an observer that reads back sees the new
  // values.
  _observable->notify();
}

void WorkspaceTypesetSettings::setValueForKey(hxc::String const& key,
                                              std::shared_ptr<hxc::JSONObject> const& value) {
  // Changes the held dictionary in place, and the observable fires even when the value equals the
  // old one.
  _values->members[key] = value;
  _observable->notify();
}

// Null means the key is absent or was stored with a null pointer; a stored JSON null comes back as
// an object.
std::shared_ptr<hxc::JSONObject> WorkspaceTypesetSettings::valueForKey(hxc::String const& key) const {
  auto const found = _values->members.find(key);
  return found == _values->members.end() ? nullptr : found->second;
}

} // namespace zd
