// hxc::JSONSerialisable: key conversion, key rewriting of trees, typed member accessors and
// the JSON text of a record. Stateless; any thread.
#include "common/core/JSONSerialisable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <typeinfo>

#include "common/core/ExactType.h"
#include "common/core/Streams.h"

namespace hxc {

namespace {

bool isASCIICapital(char byte) { return byte >= 'A' && byte <= 'Z'; }

std::shared_ptr<JSONObject> mutateKeysAtLevel(std::shared_ptr<JSONObject> const& tree,
                                              JSONSerialisable::KeyFunction const& function, int level);

std::shared_ptr<JSONObject> mutateDictionary(std::shared_ptr<JSONObject> const& tree,
                                             JSONSerialisable::KeyFunction const& function, int level) {
  auto const& dictionary = static_cast<JSONDictionary const&>(*tree);
  JSONDictionary::Members rewritten;
  bool changed = false;
  for (auto const& [key, value] : dictionary.members) {
    auto [newKey, replaceKey] = function(key);
    std::shared_ptr<JSONObject> newValue = mutateKeysAtLevel(value, function, level + 1);
    changed = changed || replaceKey || newValue != value;
    // Assignment, so that of two keys landing on one the later in map order wins.
    rewritten.insert_or_assign(replaceKey ? newKey : key, std::move(newValue));
  }
  return changed ? std::make_shared<JSONDictionary>(std::move(rewritten)) : tree;
}

std::shared_ptr<JSONObject> mutateArray(std::shared_ptr<JSONObject> const& tree,
                                        JSONSerialisable::KeyFunction const& function, int level) {
  auto const& array = static_cast<JSONArray const&>(*tree);
  JSONArray::Elements rewritten;
  rewritten.reserve(array.elements.size());
  bool changed = false;
  for (auto const& element : array.elements) {
    rewritten.push_back(mutateKeysAtLevel(element, function, level + 1));
    changed = changed || rewritten.back() != element;
  }
  return changed ? std::make_shared<JSONArray>(std::move(rewritten)) : tree;
}

std::shared_ptr<JSONObject> mutateKeysAtLevel(std::shared_ptr<JSONObject> const& tree,
                                              JSONSerialisable::KeyFunction const& function, int level) {
  if (!tree || level >= kMaxJSONNestingDepth) {
    return tree;
  }
  // The tag picks the class; the exact-class test guards the static casts.
  if (tree->type() == JSONObject::Type::Dictionary && isExactly<JSONDictionary>(tree)) {
    return mutateDictionary(tree, function, level);
  }
  if (tree->type() == JSONObject::Type::Array && isExactly<JSONArray>(tree)) {
    return mutateArray(tree, function, level);
  }
  return tree;
}

// Finds the member for the typed accessors; null with the error set when there is none.
JSONDictionary::Members::value_type const* findMember(std::shared_ptr<JSONObject> const& tree, String const& key,
                                                      std::shared_ptr<BaseError<>>& error) {
  auto const* dictionary = dynamic_cast<JSONDictionary const*>(tree.get());
  if (dictionary == nullptr) {
    error = makeError(String("Failed to parse object as a dictionary."));
    return nullptr;
  }
  auto found = dictionary->members.find(key);
  if (found == dictionary->members.end()) {
    error = makeError(String("JSON data does not contain key '" + key.getStdString() + "'."));
    return nullptr;
  }
  return &*found;
}

std::shared_ptr<BaseError<>> wrongKindError(String const& key, char const* ending) {
  return makeError(String("Could not parse value for " + key.getStdString() + ending));
}

double numberAsDouble(JSONNumber const& number) {
  return number.numberType == JSONNumber::NumberType::Integer ? static_cast<double>(number.integerValue)
                                                              : number.doubleValue;
}

// Truncation toward zero; a value the integer cannot hold is clamped (NaN gives 0) instead of
// being the undefined behaviour of a plain cast.
int64_t numberAsInteger(JSONNumber const& number) {
  if (number.numberType == JSONNumber::NumberType::Integer) {
    return number.integerValue;
  }
  double value = number.doubleValue;
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= 9223372036854775808.0) {
    return std::numeric_limits<int64_t>::max();
  }
  if (value < -9223372036854775808.0) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(value);
}

} // namespace

std::pair<String, bool> JSONSerialisable::camelCaseToSnakeCase(String const& key) {
  // ASCII capitals never occur inside a multi-byte UTF-8 sequence, so the bytes can be rewritten
  // directly, and the code-point index 0 is the byte offset 0.
  std::string bytes = key.getStdString();
  std::size_t first = 0;
  while (first < bytes.size() && !isASCIICapital(bytes[first])) {
    ++first;
  }
  if (first == bytes.size()) {
    return {String(), false};
  }
  std::string snake = bytes.substr(0, first);
  for (std::size_t i = first; i < bytes.size(); ++i) {
    if (isASCIICapital(bytes[i])) {
      if (i != 0) {
        snake.push_back('_');
      }
      snake.push_back(static_cast<char>(bytes[i] + 32));
    } else {
      snake.push_back(bytes[i]);
    }
  }
  return {String(snake), true};
}

std::shared_ptr<JSONObject> JSONSerialisable::mutateKeys(std::shared_ptr<JSONObject> const& tree,
                                                         KeyFunction const& function) {
  return mutateKeysAtLevel(tree, function, 0);
}

std::shared_ptr<JSONObject> JSONSerialisable::snakeCaseTheKeys(std::shared_ptr<JSONObject> const& tree) {
  return mutateKeys(tree, [](String const& key) {
    auto [snake, changed] = camelCaseToSnakeCase(key);
    return std::tuple<String, bool>(std::move(snake), changed);
  });
}

bool JSONSerialisable::needsSnakeCasing(std::shared_ptr<JSONDictionary> const& dictionary) {
  if (!dictionary) {
    return false;
  }
  for (auto const& member : dictionary->members) {
    std::string bytes = member.first.getStdString();
    for (char byte : bytes) {
      if (isASCIICapital(byte)) {
        return true;
      }
    }
  }
  return false;
}

bool JSONSerialisable::boolForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                                  std::shared_ptr<BaseError<>>& error) {
  auto const* member = findMember(tree, key, error);
  if (member == nullptr) {
    return false;
  }
  if (auto const* boolean = dynamic_cast<JSONBoolean const*>(member->second.get())) {
    error = nullptr;
    return boolean->value;
  }
  error = wrongKindError(key, " into a bool.");
  return false;
}

int64_t JSONSerialisable::integerForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                                        std::shared_ptr<BaseError<>>& error) {
  auto const* member = findMember(tree, key, error);
  if (member == nullptr) {
    return 0;
  }
  if (auto const* number = dynamic_cast<JSONNumber const*>(member->second.get())) {
    error = nullptr;
    return numberAsInteger(*number);
  }
  error = wrongKindError(key, " into a number.");
  return 0;
}

double JSONSerialisable::doubleForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                                      std::shared_ptr<BaseError<>>& error) {
  auto const* member = findMember(tree, key, error);
  if (member == nullptr) {
    return 0.0;
  }
  if (auto const* number = dynamic_cast<JSONNumber const*>(member->second.get())) {
    error = nullptr;
    return numberAsDouble(*number);
  }
  error = wrongKindError(key, " into a number.");
  return 0.0;
}

String JSONSerialisable::stringForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                                      std::shared_ptr<BaseError<>>& error) {
  auto const* member = findMember(tree, key, error);
  if (member == nullptr) {
    return String();
  }
  if (auto const* string = dynamic_cast<JSONString const*>(member->second.get())) {
    error = nullptr;
    return string->value;
  }
  error = wrongKindError(key, " into a string.");
  return String();
}

std::shared_ptr<JSONObject> JSONSerialisable::objectForKey(std::shared_ptr<JSONObject> const& tree,
                                                           String const& key,
                                                           std::shared_ptr<BaseError<>>& error) {
  auto const* member = findMember(tree, key, error);
  if (member == nullptr) {
    return nullptr;
  }
  error = nullptr;
  return member->second;
}

String JSONSerialisable::jsonString() {
  auto [text, error] = jsonObjectToString(jsonRepresentation());
  return error ? String() : text;
}

String stringFromJSONObject(std::shared_ptr<JSONObject> const& value, std::shared_ptr<BaseError<>>& error) {
  if (auto const* string = dynamic_cast<JSONString const*>(value.get())) {
    error = nullptr;
    return string->value;
  }
  error = makeError(String("Could not parse value into a string."));
  return String();
}

double doubleFromJSONObject(std::shared_ptr<JSONObject> const& value, std::shared_ptr<BaseError<>>& error) {
  if (auto const* number = dynamic_cast<JSONNumber const*>(value.get())) {
    error = nullptr;
    return numberAsDouble(*number);
  }
  error = makeError(String("Could not parse value into a number."));
  return 0.0;
}

std::ostream& operator<<(std::ostream& stream, JSONSerialisable& serialisable) {
  return stream << serialisable.jsonString();
}

} // namespace hxc
