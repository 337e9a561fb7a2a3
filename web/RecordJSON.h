// Small helpers shared by the web records to build and read their JSON dictionaries: integers
// are written as integer numbers, texts as strings, flags as booleans. Stateless; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/String.h"

namespace zdw::recordjson {

inline void putInteger(hxc::JSONDictionary& dictionary, char const* key, int64_t value) {
  dictionary.members[hxc::String(key)] = std::make_shared<hxc::JSONNumber>(value);
}

inline void putText(hxc::JSONDictionary& dictionary, char const* key, hxc::String const& value) {
  dictionary.members[hxc::String(key)] = std::make_shared<hxc::JSONString>(value);
}

inline void putFlag(hxc::JSONDictionary& dictionary, char const* key, bool value) {
  dictionary.members[hxc::String(key)] = std::make_shared<hxc::JSONBoolean>(value);
}

// The JSON kind number of a value: 0 number, 1 string, 2 null (also for a missing value),
// 3 boolean, 4 dictionary, 5 array.
inline int kindNumber(std::shared_ptr<hxc::JSONObject> const& value) {
  return value ? static_cast<int>(value->type()) : static_cast<int>(hxc::JSONObject::Type::Null);
}

inline bool isArray(std::shared_ptr<hxc::JSONObject> const& value) {
  return value && value->type() == hxc::JSONObject::Type::Array;
}

inline bool isDictionary(std::shared_ptr<hxc::JSONObject> const& value) {
  return value && value->type() == hxc::JSONObject::Type::Dictionary;
}

// Reads an array of records, each through its own initWithJSONRepresentation, into records, which
// change only when every element reads. what names the array in the error for a value of another
// kind ("Files data is of bad type: 1"), noun the record in the error for an unreadable element.
template <class Record>
std::shared_ptr<hxc::BaseError<>> readRecordArray(std::shared_ptr<hxc::JSONObject> const& value,
                                                  char const* what, char const* noun,
                                                  std::vector<std::shared_ptr<Record>>& records) {
  if (!isArray(value)) {
    return hxc::makeError(hxc::String(what) + " data is of bad type: " + hxc::String(kindNumber(value)));
  }
  std::vector<std::shared_ptr<Record>> read;
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(value)->elements) {
    auto record = std::make_shared<Record>();
    if (auto error = record->initWithJSONRepresentation(element)) {
      return hxc::makeError("Failed to retrieve a valid " + hxc::String(noun) +
                            " object from its data: " + error->message);
    }
    read.push_back(std::move(record));
  }
  records = std::move(read);
  return nullptr;
}

} // namespace zdw::recordjson
