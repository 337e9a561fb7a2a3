// UTF-16 layout, hashing and JSON kinds of the platform bridge.
#include "common/platform/PlatformBridge.h"

#include <memory>

#include "common/core/JSONObject.h"
#include "common/core/String.h"
#include "common/core/UTF32StringStorage.h"

namespace hxc {

namespace {

// Translates between code points and UTF-16 units and sorts JSON nodes and platform numbers into
// kinds. The two surrogate tests and combine serve both readers of units, stringFromUTF16Units and
// fnvHashOfUTF16Units, which pair halves alike but part ways at an unpaired one: the first stops
// there, the second hashes it and goes on. Nothing here keeps state between calls.
bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t combine(char32_t high, char32_t low) {
  // Callers test both halves first, since the unsigned subtractions would wrap otherwise. For
  // 0xD83D and 0xDE00: 0x10000 + 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

} // namespace

uint64_t utf16LengthOfString(String const& text) {
  uint64_t units = 0;
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
    units += c >= 0x10000 ? 2 : 1;
    return true;
  });
  return units;
}

std::u16string utf16UnitsOfString(String const& text) {
  std::u16string units;
  // Counts code points, so it is only a lower bound; each surrogate pair needs one unit more.
  units.reserve(text.length());
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      char32_t const offset = c - 0x10000;
      // The mask keeps the unit a high surrogate even for values past U+10FFFF: 0x110000 gives
      // offset 0x100000, whose upper part 0x400 is masked to 0, so 0xD800 comes out.
      units.push_back(static_cast<char16_t>(0xD800 + ((offset >> 10) & 0x3FF)));
      units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    return true;
  });
  return units;
}

String stringFromUTF16Units(char16_t const* units, std::size_t count) {
  if (units == nullptr || count == 0) {
    return String();
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  for (std::size_t i = 0; i < count; ++i) {
    char32_t const unit = units[i];
    if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      // The increment consumes the low half, so the loop does not meet it again as an unpaired
      // one.
      storage->appendCodepoint(combine(unit, units[++i]));
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      // Leaves the loop, not just this unit: 0x41, 0xD800, 0x42 yields only the code point 0x41.
      break;
    } else {
      storage->appendCodepoint(unit);
    }
  }
  return String(std::shared_ptr<StringStorage>(std::move(storage)));
}

uint32_t fnvHashOfUTF16Units(char16_t const* units, std::size_t count) {
  uint32_t hash = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = units[i];
    if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      c = combine(c, units[++i]);
    }
    // With the hash starting at 0, the first code point enters unchanged, and leading zero units
    // leave it at 0, the same as for empty input.
    hash = (hash * 0x811C9DC5u) ^ static_cast<uint32_t>(c);
  }
  return hash;
}

PlatformObjectKind platformNumberKindForObjCType(std::string_view objCType) {
  if (objCType == "B" || objCType == "c") {
    return PlatformObjectKind::Boolean;
  }
  if (objCType == "d" || objCType == "f") {
    return PlatformObjectKind::Double;
  }
  return PlatformObjectKind::Integer;
}

PlatformObjectKind platformKindOfJSONObject(JSONObject const* node) {
  if (node == nullptr) {
    return PlatformObjectKind::Unsupported;
  }
  switch (node->type()) {
  case JSONObject::Type::Number:
    return PlatformObjectKind::Double;
  case JSONObject::Type::String:
    return PlatformObjectKind::String;
  case JSONObject::Type::Null:
    return PlatformObjectKind::Null;
  case JSONObject::Type::Boolean:
    return PlatformObjectKind::Boolean;
  case JSONObject::Type::Dictionary:
    return PlatformObjectKind::Dictionary;
  case JSONObject::Type::Array:
    return PlatformObjectKind::Array;
  }
  return PlatformObjectKind::Unsupported;
}

} // namespace hxc
