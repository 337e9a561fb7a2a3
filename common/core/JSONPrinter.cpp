// jsonObjectToString: prints a JSON tree in the fixed stored-file text style.
//
// The style is part of every JSON file format of the system, so it is produced here byte by
// byte rather than by a library whose number and escape formats may change between versions.
// One pass both checks that the tree can be written and prints it: a tree that cannot be
// written yields no text at all. No state outlives a call; any thread.
#include "common/core/JSONObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>
#include <ostream>
#include <string_view>
#include <typeinfo>

#include "common/core/Streams.h"

namespace hxc {

namespace {

constexpr char kUnrecognisedMessage[] =
    "createSerialiseableObject: Unrecognised json object type passed to serialisation conversion code";

enum class Kind { Null, String, Boolean, Number, Array, Dictionary, Other };

// Exact class tests, equivalent to the dynamic casts of the six final classes. The tag picks the
// one class to compare with, so the type_info comparison matches by pointer and never falls
// back to comparing names; a foreign class is Other whatever tag it claims.
Kind kindOf(JSONObject const* object) {
  if (object == nullptr) {
    return Kind::Other;
  }
  auto const& kind = typeid(*object);
  switch (object->type()) {
  case JSONObject::Type::Number:
    return kind == typeid(JSONNumber) ? Kind::Number : Kind::Other;
  case JSONObject::Type::String:
    return kind == typeid(JSONString) ? Kind::String : Kind::Other;
  case JSONObject::Type::Null:
    return kind == typeid(JSONNull) ? Kind::Null : Kind::Other;
  case JSONObject::Type::Boolean:
    return kind == typeid(JSONBoolean) ? Kind::Boolean : Kind::Other;
  case JSONObject::Type::Dictionary:
    return kind == typeid(JSONDictionary) ? Kind::Dictionary : Kind::Other;
  case JSONObject::Type::Array:
    return kind == typeid(JSONArray) ? Kind::Array : Kind::Other;
  }
  return Kind::Other;
}

// Why a value cannot be converted for printing. Only Unrecognised is logged.
enum class Refusal { None, Unrecognised, NotFinite };

Refusal numberRefusal(JSONNumber const& number) {
  switch (number.numberType) {
  case JSONNumber::NumberType::Integer:
    return Refusal::None;
  case JSONNumber::NumberType::Double:
    return std::isfinite(number.doubleValue) ? Refusal::None : Refusal::NotFinite;
  }
  return Refusal::Unrecognised;
}

// The first refusal in the tree's own member order (dictionary map order, element order),
// which decides whether the failure is logged. Runs only after printing met a refusal, so the
// successful path walks the tree once. Containers beyond the depth limit were skipped by the
// printer and are skipped here too.
Refusal firstRefusal(JSONObject const* value, int level) {
  switch (kindOf(value)) {
  case Kind::Other:
    return Refusal::Unrecognised;
  case Kind::Number:
    return numberRefusal(static_cast<JSONNumber const&>(*value));
  case Kind::Array:
    if (level < kMaxJSONNestingDepth) {
      for (auto const& element : static_cast<JSONArray const&>(*value).elements) {
        if (Refusal refusal = firstRefusal(element.get(), level + 1); refusal != Refusal::None) {
          return refusal;
        }
      }
    }
    return Refusal::None;
  case Kind::Dictionary:
    if (level < kMaxJSONNestingDepth) {
      for (auto const& member : static_cast<JSONDictionary const&>(*value).members) {
        if (Refusal refusal = firstRefusal(member.second.get(), level + 1); refusal != Refusal::None) {
          return refusal;
        }
      }
    }
    return Refusal::None;
  default:
    return Refusal::None;
  }
}

// Length of the well-formed UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF) that starts with the non-ASCII byte at index; 0 when it is ill-formed.
size_t utf8SequenceLength(std::string_view bytes, size_t index) {
  auto byteAt = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  auto isTail = [&](unsigned b) { return b >= 0x80 && b <= 0xBF; };
  unsigned lead = byteAt(index);
  unsigned second = byteAt(index + 1);
  if (lead >= 0xC2 && lead <= 0xDF) {
    return isTail(second) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return second >= low && second <= high && isTail(byteAt(index + 2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high && isTail(byteAt(index + 2)) && isTail(byteAt(index + 3)) ? 4 : 0;
  }
  return 0;
}

// The String's own storage when it holds UTF-8, which the String keeps alive; null otherwise.
UTF8StringStorage const* utf8StorageOf(String const& string) {
  StringStorage const* storage = string.getStorage().get();
  if (storage != nullptr && typeid(*storage) == typeid(UTF8StringStorage)) {
    return static_cast<UTF8StringStorage const*>(storage);
  }
  return nullptr;
}

class Printer {
public:
  // False when the tree holds a value that cannot be converted; printing stops there.
  bool print(JSONObject const* value, int level);

  std::string text;
  // The first reason the finished text cannot be used although every value converted.
  std::string deferredError;

private:
  struct Member {
    std::shared_ptr<UTF8StringStorage> keyStorage; // keeps converted key bytes alive
    std::string_view key;                          // UTF-8
    JSONObject const* value;
  };

  void indent(int level) { text.append(static_cast<size_t>(level) * 2, ' '); }
  void noteError(std::string reason);
  void printString(std::string_view bytes);
  void printString(String const& string);
  void printInteger(int64_t value);
  void printDouble(double value);
  bool printArray(JSONArray const& array, int level);
  bool printDictionary(JSONDictionary const& dictionary, int level);
  bool enterContainer(int level);

  // Sorting buffers, one per nesting level, kept across dictionaries to spare allocations. A
  // deque, because a deeper level growing it must not move the buffer of the level being printed.
  std::deque<std::vector<Member>> _members;
};

void Printer::noteError(std::string reason) {
  if (deferredError.empty()) {
    deferredError = std::move(reason);
  }
}

bool Printer::print(JSONObject const* value, int level) {
  switch (kindOf(value)) {
  case Kind::Null:
    text += "null";
    return true;
  case Kind::Boolean:
    text += static_cast<JSONBoolean const&>(*value).value ? "true" : "false";
    return true;
  case Kind::String:
    printString(static_cast<JSONString const&>(*value).value);
    return true;
  case Kind::Number: {
    auto const& number = static_cast<JSONNumber const&>(*value);
    if (numberRefusal(number) != Refusal::None) {
      return false;
    }
    if (number.numberType == JSONNumber::NumberType::Integer) {
      printInteger(number.integerValue);
    } else {
      printDouble(number.doubleValue);
    }
    return true;
  }
  case Kind::Array:
    return printArray(static_cast<JSONArray const&>(*value), level);
  case Kind::Dictionary:
    return printDictionary(static_cast<JSONDictionary const&>(*value), level);
  case Kind::Other:
    break;
  }
  return false;
}

// Reads the bytes in place when the text is already UTF-8, as parsed text is.
void Printer::printString(String const& string) {
  if (UTF8StringStorage const* utf8 = utf8StorageOf(string)) {
    printString(std::string_view(utf8->ptr(), utf8->storageSize()));
    return;
  }
  if (string.length() == 0) {
    text += "\"\"";
    return;
  }
  std::shared_ptr<UTF8StringStorage> storage = string.getU8Storage();
  printString(std::string_view(storage->ptr(), storage->storageSize()));
}

void Printer::printString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  text.push_back('"');
  size_t runStart = 0;
  size_t index = 0;
  while (index < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[index]);
    if (byte >= 0x80) {
      size_t length = utf8SequenceLength(bytes, index);
      if (length == 0) {
        static constexpr char kUpperHex[] = "0123456789ABCDEF";
        noteError(std::string("invalid UTF-8 byte at index ") + std::to_string(index) + ": 0x" +
                  kUpperHex[byte >> 4] + kUpperHex[byte & 0xF]);
        length = 1;
      }
      index += length;
      continue;
    }
    if (byte >= 0x20 && byte != '"' && byte != '\\') {
      ++index;
      continue;
    }
    text.append(bytes.substr(runStart, index - runStart));
    switch (byte) {
    case '"': text += "\\\""; break;
    case '\\': text += "\\\\"; break;
    case '\b': text += "\\b"; break;
    case '\t': text += "\\t"; break;
    case '\n': text += "\\n"; break;
    case '\f': text += "\\f"; break;
    case '\r': text += "\\r"; break;
    default:
      text += "\\u00";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0xF]);
      break;
    }
    runStart = ++index;
  }
  text.append(bytes.substr(runStart));
  text.push_back('"');
}

void Printer::printInteger(int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

// printf "%.15g" in the C locale (std::to_chars never looks at the process locale), then ".0"
// when the result would otherwise read back as an integer.
void Printer::printDouble(double value) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string_view digits(buffer, static_cast<size_t>(result.ptr - buffer));
  text.append(digits);
  if (digits.find_first_of(".e") == std::string_view::npos) {
    text += ".0";
  }
}

bool Printer::enterContainer(int level) {
  if (level < kMaxJSONNestingDepth) {
    return true;
  }
  noteError("nesting depth exceeds " + std::to_string(kMaxJSONNestingDepth));
  return false;
}

bool Printer::printArray(JSONArray const& array, int level) {
  if (array.elements.empty()) {
    text += "[]";
    return true;
  }
  if (!enterContainer(level)) {
    return true;
  }
  text += "[\n";
  bool first = true;
  for (auto const& element : array.elements) {
    if (!first) {
      text += ",\n";
    }
    first = false;
    indent(level + 1);
    if (!print(element.get(), level + 1)) {
      return false;
    }
  }
  text.push_back('\n');
  indent(level);
  text.push_back(']');
  return true;
}

bool Printer::printDictionary(JSONDictionary const& dictionary, int level) {
  if (dictionary.members.empty()) {
    text += "{}";
    return true;
  }
  if (!enterContainer(level)) {
    return true;
  }
  if (_members.size() <= static_cast<size_t>(level)) {
    _members.resize(static_cast<size_t>(level) + 1);
  }
  // The map is ordered shorter keys first; the text wants byte order of the UTF-8 keys.
  std::vector<Member>& sorted = _members[static_cast<size_t>(level)];
  sorted.clear();
  for (auto const& [key, value] : dictionary.members) {
    Member member{nullptr, std::string_view(), value.get()};
    if (UTF8StringStorage const* utf8 = utf8StorageOf(key)) {
      member.key = std::string_view(utf8->ptr(), utf8->storageSize());
    } else if (key.length() != 0) {
      member.keyStorage = key.getU8Storage();
      member.key = std::string_view(member.keyStorage->ptr(), member.keyStorage->storageSize());
    }
    sorted.push_back(std::move(member));
  }
  std::sort(sorted.begin(), sorted.end(), [](Member const& a, Member const& b) { return a.key < b.key; });

  text += "{\n";
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i != 0) {
      text += ",\n";
    }
    indent(level + 1);
    printString(sorted[i].key);
    text += ": ";
    if (!print(sorted[i].value, level + 1)) {
      return false;
    }
  }
  text.push_back('\n');
  indent(level);
  text.push_back('}');
  return true;
}

} // namespace

std::pair<String, std::shared_ptr<BaseError<>>> jsonObjectToString(std::shared_ptr<JSONObject> const& tree) {
  try {
    Printer printer;
    if (!printer.print(tree.get(), 0)) {
      if (firstRefusal(tree.get(), 0) == Refusal::Unrecognised) {
        cerr << kUnrecognisedMessage << '\n' << std::flush;
      }
      return {String(), makeError(String("Failed to create a serialiseable object for the JSON object."))};
    }
    if (!printer.deferredError.empty()) {
      return {String(), makeError(String("Error serialising JSON object: " + printer.deferredError))};
    }
    return {String(printer.text), nullptr};
  } catch (std::exception const& exception) {
    return {String(), makeError(String(std::string("Error serialising JSON object: ") + exception.what()))};
  }
}

} // namespace hxc
