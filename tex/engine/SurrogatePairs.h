// Characters beyond the Basic Multilingual Plane as the Unicode-mode engine holds them: each is a
// pair of UTF-16 code units (a high surrogate, then a low one), so that every character the
// engine's tables, strings and nodes hold stays below 0x10000. The input reader splits such a
// character into its pair, \char and \chardef codes above 0xFFFF are set as their pair, and
// native fonts, the transcript and written files take a pair as the one character again.
//
// Plain functions; no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hxt {

constexpr int32_t kFirstSupplementaryCharacter = 0x10000;
constexpr int32_t kLargestUnicodeCharacter = 0x10FFFF;

constexpr bool isHighSurrogate(int32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isLowSurrogate(int32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
// For kFirstSupplementaryCharacter <= c <= kLargestUnicodeCharacter.
constexpr int32_t highSurrogateOf(int32_t c) {
  return 0xD800 + ((c - kFirstSupplementaryCharacter) >> 10);
}
constexpr int32_t lowSurrogateOf(int32_t c) {
  return 0xDC00 + ((c - kFirstSupplementaryCharacter) & 0x3FF);
}
// The character of a high and a low surrogate.
constexpr int32_t characterOfSurrogates(int32_t high, int32_t low) {
  return kFirstSupplementaryCharacter + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The characters of code units: each surrogate pair joined into its character; a surrogate
// without its partner stays as it is.
template <typename Unit>
std::u32string charactersOfCodeUnits(Unit const* units, std::size_t count) {
  std::u32string characters;
  characters.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto const c = static_cast<int32_t>(units[i]);
    if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(static_cast<int32_t>(units[i + 1]))) {
      characters.push_back(
          static_cast<char32_t>(characterOfSurrogates(c, static_cast<int32_t>(units[i + 1]))));
      ++i;
    } else {
      characters.push_back(static_cast<char32_t>(c));
    }
  }
  return characters;
}

} // namespace hxt
