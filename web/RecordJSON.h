// Small helpers shared by the web records to build and read their JSON dictionaries: integers
// are written as integer numbers, texts as strings, flags as booleans. Stateless; any thread.
#pragma once

#include <cstdint>
#include <memory>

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

} // namespace zdw::recordjson
