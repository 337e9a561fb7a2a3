// The engine's shared helper functions: key=value lists, quoted paths and bitmap image sizes.
#include "tex/host/EngineUtilities.h"

#include <span>
#include <vector>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/StringPath.h"
#include "platform/imageio/ImageSource.h"

namespace hxt {

namespace {

// ---- key=value lists ----
// The character classes of the expression, for char in the "C" locale.

[[nodiscard]] bool isKeyByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || c == ',';
}

// \s: blank, tab, line feed, vertical tab, form feed, carriage return.
[[nodiscard]] bool isSpaceByte(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

[[nodiscard]] bool isUnquotedValueByte(char c) {
  return c != '"' && c != '=' && !isSpaceByte(c);
}

// One match of the expression from a key's first byte on.
struct KeyValueMatch {
  size_t keyEnd = 0; // one past the key
  bool hasValue = false;
  size_t valueBegin = 0;
  size_t valueEnd = 0;
  size_t end = 0; // one past the whole match
};

// The value part \s?=\s?(?:([^"=\s]+)|"([^"]+)") at position at; false when it does not match.
[[nodiscard]] bool matchValuePart(std::string const& text, size_t at, KeyValueMatch& match) {
  size_t const size = text.size();
  size_t equals = at;
  if (equals < size && isSpaceByte(text[equals]) && equals + 1 < size && text[equals + 1] == '=') {
    ++equals;
  }
  if (equals >= size || text[equals] != '=') {
    return false;
  }
  size_t value = equals + 1;
  // Backing off the optional blank cannot help: a blank starts neither kind of value.
  if (value < size && isSpaceByte(text[value])) {
    ++value;
  }
  if (value < size && isUnquotedValueByte(text[value])) {
    size_t end = value;
    while (end < size && isUnquotedValueByte(text[end])) {
      ++end;
    }
    match.valueBegin = value;
    match.valueEnd = end;
    match.end = end;
    return true;
  }
  if (value < size && text[value] == '"') {
    size_t const closing = text.find('"', value + 1);
    if (closing == std::string::npos || closing == value + 1) {
      return false;
    }
    match.valueBegin = value + 1;
    match.valueEnd = closing;
    match.end = closing + 1;
    return true;
  }
  return false;
}

// The leftmost match at or after from; false when there is none.
[[nodiscard]] bool nextKeyValueMatch(std::string const& text, size_t from, size_t& keyBegin,
                                     KeyValueMatch& match) {
  size_t const size = text.size();
  keyBegin = from;
  while (keyBegin < size && !isKeyByte(text[keyBegin])) {
    ++keyBegin;
  }
  if (keyBegin >= size) {
    return false;
  }
  // The greedy key always leads to a match (everything after it is optional), so the regex
  // engine never backs off into a shorter key.
  size_t keyEnd = keyBegin;
  while (keyEnd < size && isKeyByte(text[keyEnd])) {
    ++keyEnd;
  }
  match = KeyValueMatch();
  match.keyEnd = keyEnd;
  size_t const afterQuote = keyEnd < size && text[keyEnd] == '"' ? keyEnd + 1 : keyEnd;
  match.hasValue = matchValuePart(text, afterQuote, match);
  if (!match.hasValue) {
    match.end = afterQuote;
  }
  return true;
}

[[nodiscard]] bool consistsOfLetters(std::string const& word) {
  // The set is built once; only the check runs per word.
  static hxc::CharacterSet const& letters = hxc::CharacterSet::letterCharacterSet();
  for (char c : word) {
    if (!letters.isMember(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// ---- quoted paths ----

[[nodiscard]] bool isQuote(char32_t c) {
  return c == U'"';
}

[[nodiscard]] hxc::String withoutEnclosingQuotes(hxc::String text) {
  while (text.length() >= 2 && isQuote(text[0]) && isQuote(text[text.length() - 1])) {
    text = text.substring(1, text.length() - 2);
  }
  return text;
}

[[nodiscard]] bool containsSpace(hxc::String const& text) {
  for (uint64_t k = 0; k < text.length(); ++k) {
    if (text[k] == U' ') {
      return true;
    }
  }
  return false;
}

[[nodiscard]] hxc::String joinKeepingLeadingSlash(hxc::String const& original,
                                                  std::vector<hxc::String> const& components) {
  hxc::String joined = hxc::stringByJoiningPathComponents(components);
  if (original.hasPrefix("/") && !joined.hasPrefix("/")) {
    joined = hxc::String("/") + joined;
  }
  return joined;
}

constexpr double kDefaultResolution = 72.0;

} // namespace

std::map<std::string, std::string> extractKeyValueDictionary(std::string const& text) {
  std::map<std::string, std::string> dictionary;
  size_t position = 0;
  size_t keyBegin = 0;
  KeyValueMatch match;
  while (nextKeyValueMatch(text, position, keyBegin, match)) {
    std::string key = text.substr(keyBegin, match.keyEnd - keyBegin);
    if (match.hasValue) {
      dictionary[std::move(key)] = text.substr(match.valueBegin, match.valueEnd - match.valueBegin);
    } else if (consistsOfLetters(key)) {
      dictionary[std::move(key)] = std::string();
    }
    position = match.end;
  }
  return dictionary;
}

hxc::String quotePath(hxc::String const& path) {
  std::vector<hxc::String> components = path.pathComponents();
  for (hxc::String& component : components) {
    if (containsSpace(component)) {
      component = hxc::String("\"") + component + hxc::String("\"");
    }
  }
  return joinKeepingLeadingSlash(path, components);
}

hxc::String unquotePath(hxc::String const& path) {
  std::vector<hxc::String> components = path.pathComponents();
  for (hxc::String& component : components) {
    component = withoutEnclosingQuotes(component);
    // The extension follows the last full stop; one at the very start begins no extension (a
    // file such as ".tex" has no base name to unquote).
    int64_t dot = -1;
    for (uint64_t k = component.length(); k > 0; --k) {
      if (component[k - 1] == U'.') {
        dot = static_cast<int64_t>(k - 1);
        break;
      }
    }
    if (dot > 0 && static_cast<uint64_t>(dot) + 1 < component.length()) {
      hxc::String const base =
          withoutEnclosingQuotes(component.substring(0, static_cast<unsigned long>(dot)));
      component = base + component.substringFromIndex(static_cast<unsigned long>(dot));
    }
  }
  return joinKeepingLeadingSlash(path, components);
}

bool calculateSizeOfBitmappedImage(hxc::Data const& data, double& verticalResolution,
                                   double& horizontalResolution, double& pixelWidth,
                                   double& pixelHeight) {
  imageio::ImageSource source;
  if (source.safeInit(std::span<uint8_t const>(data.ptr(), data.size())) != nullptr) {
    hxc::cerr << "calculateSizeOfBitmappedImage has nil dataRef." << std::endl;
    return false;
  }
  auto const properties = source.copyPropertiesAtIndex(0);
  if (!properties) {
    return false;
  }
  if (!properties->pixelWidth || !properties->pixelHeight) {
    hxc::cerr << "Could not read the image parameters" << std::endl;
    return false;
  }
  pixelHeight = static_cast<double>(*properties->pixelHeight);
  pixelWidth = static_cast<double>(*properties->pixelWidth);
  verticalResolution = properties->dpiHeight.value_or(kDefaultResolution);
  horizontalResolution = properties->dpiWidth.value_or(kDefaultResolution);
  return true;
}

} // namespace hxt
