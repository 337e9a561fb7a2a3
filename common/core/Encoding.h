// hxc::Encoding: the 25 text encodings the library converts itself, their names, and the
// platform text-encoding numbers that stand for them.
//
// All tables here are constant data: safe to read from any thread, never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace hxc {

// The values are stored in settings, engine parameters and snapshots: never renumber them.
// A value outside 0 to 24 can reach the library through a cast; the decoders refuse it and
// the encoders treat it as ISOLatin1.
enum class Encoding : int32_t {
  UTF8 = 0,
  UTF16LE = 1,
  UTF16BE = 2,
  UTF32LE = 3,
  UTF32BE = 4,
  ASCII = 5,
  MacRoman = 6,
  MacCentralEurRoman = 7,
  NextStepLatin = 8,
  ISOLatin1 = 9,           // ISO 8859-1
  ISOLatin2 = 10,          // ISO 8859-2
  ISOLatin3 = 11,          // ISO 8859-3
  ISOLatin4 = 12,          // ISO 8859-4
  ISOLatin5 = 13,          // ISO 8859-9
  ISOLatin9 = 14,          // ISO 8859-15
  ISOLatin10 = 15,         // ISO 8859-16
  WindowsLatin2 = 16,      // Windows-1250
  WindowsLatin1 = 17,      // Windows-1252
  WindowsBalticRim = 18,   // Windows-1257
  DOSLatinUS = 19,         // code page 437
  DOSGreek = 20,           // code page 737
  DOSLatin1 = 21,          // code page 850
  DOSLatin2 = 22,          // code page 852
  DOSLatin1Euro = 23,      // code page 858: 850 with the euro sign at D5
  DOSNordic = 24,          // code page 865
};

inline constexpr int32_t kEncodingCount = 25;

// True for the 25 values of the enumeration.
[[nodiscard]] constexpr bool isKnownEncoding(Encoding encoding) {
  return static_cast<uint32_t>(encoding) < static_cast<uint32_t>(kEncodingCount);
}

// True for the single-byte encodings (ASCII and the 19 code pages), which go through tables.
[[nodiscard]] constexpr bool isSingleByteEncoding(Encoding encoding) {
  return isKnownEncoding(encoding) && static_cast<int32_t>(encoding) >= 5;
}

// The enumerator's name ("UTF8", "MacRoman", ...), for diagnostics; empty for an unknown value.
[[nodiscard]] std::string_view encodingName(Encoding encoding);

// A platform text-encoding number: CoreFoundation's CFStringEncoding value. The numbers keep
// the platform's meanings everywhere, so that settings written on one platform read the same
// on another.
using PlatformEncoding = uint32_t;

inline constexpr PlatformEncoding kPlatformEncodingUTF8 = 0x08000100;

// The platform number of an encoding, with true; for a value outside the enumeration, UTF-8's
// number with false (callers that ignore the flag therefore get UTF-8).
[[nodiscard]] std::pair<PlatformEncoding, bool> platformEncodingFromHXCEncoding(Encoding encoding);

// The first encoding whose platform number is the given one. DOSLatin1 and DOSLatin1Euro share
// 0x0410, so that number always gives DOSLatin1.
[[nodiscard]] std::optional<Encoding> hxcEncodingFromPlatformEncoding(PlatformEncoding number);

// True for kana: Hiragana and Katakana (U+3040 to U+30FF) and the Katakana phonetic extensions
// (U+31F0 to U+31FF). The parsers call it on every character they scan.
[[nodiscard]] constexpr bool isJapaneseCharacter(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF);
}

} // namespace hxc
