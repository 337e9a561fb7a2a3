// hxc::JSONObject and its six value classes: the JSON value tree of the whole system, and the
// conversions between a tree and JSON text in the stored-file style.
//
// Ownership: a tree is held by std::shared_ptr<JSONObject>; a null pointer means "no value" and
// differs from the JSON null (a JSONNull). Values are always made with std::make_shared of the
// concrete class, which is why the root has no virtual destructor. A tree is built bottom-up
// and never changed once handed on, so a finished tree may be read and printed from several
// threads at once. The text functions keep no state and run on any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class Reader;

// Deepest nesting of arrays and dictionaries that the text functions accept. Parsing refuses
// deeper text and printing refuses deeper trees, so hostile input cannot exhaust the stack;
// 512 is far beyond any document the system writes.
inline constexpr int kMaxJSONNestingDepth = 512;

class JSONObject {
public:
  // The numbers are fixed: other subsystems print them in their error messages.
  enum class Type : int32_t { Number = 0, String = 1, Null = 2, Boolean = 3, Dictionary = 4, Array = 5 };

  virtual Type type() const = 0;

protected:
  JSONObject() = default;
  JSONObject(JSONObject const&) = default;
  JSONObject& operator=(JSONObject const&) = default;
  // Not virtual: the shared pointer made by std::make_shared destroys the concrete class.
  ~JSONObject() = default;
};

// A number in one of two representations; only the field that numberType names is meaningful
// (the other one is zero). Integral quantities are Integer, unsigned 64-bit ones keeping their
// 64 bits in integerValue; fractional quantities are Double.
class JSONNumber final : public JSONObject {
public:
  enum class NumberType : int32_t { Integer = 0, Double = 1 };

  template <std::integral T>
    requires(!std::same_as<T, bool>)
  explicit JSONNumber(T value) : integerValue(static_cast<int64_t>(value)), numberType(NumberType::Integer) {}
  explicit JSONNumber(double value) : doubleValue(value), numberType(NumberType::Double) {}

  Type type() const override { return Type::Number; }

  double doubleValue = 0.0;
  int64_t integerValue = 0;
  NumberType numberType;
};

class JSONString final : public JSONObject {
public:
  explicit JSONString(String text) : value(std::move(text)) {}
  // UTF-8 text.
  explicit JSONString(char const* utf8) : value(utf8) {}
  explicit JSONString(std::string const& utf8) : value(utf8) {}

  Type type() const override { return Type::String; }

  String value;
};

class JSONNull final : public JSONObject {
public:
  JSONNull() = default;

  Type type() const override { return Type::Null; }
};

class JSONBoolean final : public JSONObject {
public:
  explicit JSONBoolean(bool flag) : value(flag) {}

  Type type() const override { return Type::Boolean; }

  bool value;
};

// One value per key; the map is ordered by hxc::operator< on Strings (shorter keys first),
// while the printed text orders members by the bytes of their keys.
class JSONDictionary final : public JSONObject {
public:
  using Members = std::map<String, std::shared_ptr<JSONObject>>;

  JSONDictionary() = default;
  explicit JSONDictionary(Members map) : members(std::move(map)) {}
  JSONDictionary(JSONDictionary const&) = default;
  JSONDictionary& operator=(JSONDictionary const&) = default;
  // Releases nested containers level by level, so a deep tree cannot overflow the stack.
  ~JSONDictionary();

  Type type() const override { return Type::Dictionary; }

  Members members;
};

class JSONArray final : public JSONObject {
public:
  using Elements = std::vector<std::shared_ptr<JSONObject>>;

  JSONArray() = default;
  explicit JSONArray(Elements list) : elements(std::move(list)) {}
  JSONArray(JSONArray const&) = default;
  JSONArray& operator=(JSONArray const&) = default;
  // Releases nested containers level by level, so a deep tree cannot overflow the stack.
  ~JSONArray();

  Type type() const override { return Type::Array; }

  Elements elements;
};

// The JSON text of a tree in the stored-file style: two-space indentation, members in byte
// order of their keys, minimal escapes, doubles with 15 significant digits (".0" appended to
// integral ones), no newline at the end. On failure the text is empty and the error says why:
// "Failed to create a serialiseable object for the JSON object." for a null pointer, an unknown
// class or numberType (also logged to hxc::cerr) or a NaN or infinite double; "Error serialising
// JSON object: " and the reason for a string that is not valid UTF-8 or nesting deeper than
// kMaxJSONNestingDepth.
[[nodiscard]] std::pair<String, std::shared_ptr<BaseError<>>> jsonObjectToString(
    std::shared_ptr<JSONObject> const& tree);

// The tree of a strict RFC 8259 text (one leading UTF-8 byte-order mark allowed; the first of
// duplicate keys wins), or null when the text is not JSON or nests deeper than
// kMaxJSONNestingDepth. A failure writes one line to hxc::cerr naming the reason, the text's
// byte length and the byte offset of the error; the text itself is never logged, as it may hold
// credentials.
[[nodiscard]] std::shared_ptr<JSONObject> parseJSONObjectFromString(String const& text);

// Reads every remaining byte of the reader and parses it as UTF-8 JSON text. Null without a
// message when there are no bytes; otherwise as parseJSONObjectFromString.
[[nodiscard]] std::shared_ptr<JSONObject> parseJSONObjectFromReader(Reader& reader);

} // namespace hxc
