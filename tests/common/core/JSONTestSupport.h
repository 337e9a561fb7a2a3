// Helpers shared by the JSON tests: short builders of trees, structural comparison of trees,
// the message of an error and a capture of hxc::cerr.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/Streams.h"
#include "common/core/String.h"
#include "tests/common/TestSupport.h"
#include "tests/common/core/ByteTestSupport.h" // messageOf

namespace hxc::test {

using Tree = std::shared_ptr<JSONObject>;

inline Tree integer(int64_t value) { return std::make_shared<JSONNumber>(value); }
inline Tree real(double value) { return std::make_shared<JSONNumber>(value); }
inline Tree text(char const* utf8) { return std::make_shared<JSONString>(utf8); }
inline Tree text(String const& value) { return std::make_shared<JSONString>(value); }
inline Tree boolean(bool value) { return std::make_shared<JSONBoolean>(value); }
inline Tree null() { return std::make_shared<JSONNull>(); }
// Each child pointer is copied out of the initializer list, whose elements are const, so the new
// dictionary shares its children with any Tree the caller still holds.
inline Tree dictionary(std::initializer_list<std::pair<char const*, Tree>> members) {
  JSONDictionary::Members map;
  for (auto const& [key, value] : members) {
    map.emplace(String(key), value);
  }
  return std::make_shared<JSONDictionary>(std::move(map));
}
inline Tree array(std::initializer_list<Tree> elements) { return std::make_shared<JSONArray>(JSONArray::Elements(elements)); }

// The printed text of a tree, or the error message in angle brackets.
inline std::string printed(Tree const& tree) {
  // A failure is folded into the returned text: an error whose message is "bad" prints as "<bad>",
  // so a test can compare success and failure with one string check.
  auto [printedText, error] = jsonObjectToString(tree);
  return error ? "<" + messageOf(error) + ">" : printedText.getStdString();
}

// Structural equality; doubles compare bit for bit, so -0.0 differs from 0.0.
inline bool sameTree(JSONObject const* a, JSONObject const* b) {
  // Two null pointers are equal, and a null never equals a real tree. When the types differ, both
  // pointers are set and point to different objects, so a == b gives false there too.
  if (a == nullptr || b == nullptr || a->type() != b->type()) {
    return a == b;
  }
  switch (a->type()) {
  case JSONObject::Type::Number: {
    auto const& x = static_cast<JSONNumber const&>(*a);
    auto const& y = static_cast<JSONNumber const&>(*b);
    // The kind of number counts as well as its value: integer(1) and real(1.0) are different
    // trees.
    if (x.numberType != y.numberType) {
      return false;
    }
    // Comparing bytes also makes a NaN equal to a NaN with the same bits, which == on doubles
    // would deny.
    return x.numberType == JSONNumber::NumberType::Integer
               ? x.integerValue == y.integerValue
               : std::memcmp(&x.doubleValue, &y.doubleValue, sizeof(double)) == 0;
  }
  case JSONObject::Type::String:
    return static_cast<JSONString const&>(*a).value == static_cast<JSONString const&>(*b).value;
  case JSONObject::Type::Null:
    return true;
  case JSONObject::Type::Boolean:
    return static_cast<JSONBoolean const&>(*a).value == static_cast<JSONBoolean const&>(*b).value;
  case JSONObject::Type::Dictionary: {
    auto const& x = static_cast<JSONDictionary const&>(*a).members;
    auto const& y = static_cast<JSONDictionary const&>(*b).members;
    // With equal sizes the loop below needs to test only i against its end, since j cannot run out
    // first.
    if (x.size() != y.size()) {
      return false;
    }
    // Both member maps are walked in step, so equal dictionaries must list their keys in the same
    // order.
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      if (!(i->first == j->first) || !sameTree(i->second.get(), j->second.get())) {
        return false;
      }
    }
    return true;
  }
  case JSONObject::Type::Array: {
    auto const& x = static_cast<JSONArray const&>(*a).elements;
    auto const& y = static_cast<JSONArray const&>(*b).elements;
    // Must come before the loop, which indexes y with positions checked only against x.
    if (x.size() != y.size()) {
      return false;
    }
    for (size_t i = 0; i < x.size(); ++i) {
      if (!sameTree(x[i].get(), y[i].get())) {
        return false;
      }
    }
    return true;
  }
  }
  // Reached only when type() gives a value that none of the cases handles.
  return false;
}

} // namespace hxc::test
