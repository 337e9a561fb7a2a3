// The meeting point of hxc values and the platform's Foundation objects, as far as it exists
// without Foundation: how texts are laid out and counted in UTF-16, how platform objects map to
// JSON kinds, and the constants of the error bridge. The platform layer that wraps Foundation
// keeps these rules; everything here is pure computation, safe on any thread.
//
// Rules the Foundation layer keeps (it alone can express the rest):
//  1. Strings cross without copying their text whenever the source is immutable. A platform
//     string becomes a String over a storage that wraps it; a String becomes a platform string
//     that wraps the String's (shared) storage; a String sent out and back is the very same
//     storage. Only a mutable platform string is copied (into UTF-32) on the way in, so later
//     changes to it do not show. A nil platform string is the empty String.
//  2. Texts are counted in code points on this side and in UTF-16 units on the platform side:
//     a code point at or above U+10000 is two units (utf16LengthOfString, utf16UnitsOfString).
//     Coming in, a surrogate pair is one code point and conversion stops at an unpaired
//     surrogate (stringFromUTF16Units). The platform's hash of a string is
//     fnvHashOfUTF16Units, equal to String::fnvHash for text without unpaired surrogates.
//  3. Byte data and collections are copied in both directions, element by element.
//  4. JSON trees map by kind (platformKindOfJSONObject and platformNumberKindForObjCType):
//     numbers leave as doubles (integers too, losing precision above 2^53) and come back as
//     Boolean for the platform types "B" and "c", Double for "d" and "f", Integer otherwise; a
//     platform object of any other class becomes a null tree pointer.
//  5. Errors leave with kPlatformErrorDomain, code kPlatformErrorCode and the message under
//     kPlatformErrorDescriptionKey; they come back as an hxc error holding the platform's full
//     description.
//  6. A range whose location is the platform's "not found" becomes Range::kNotFound, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hxc {

class JSONObject;
class String;

// ---- Texts in UTF-16 ----

// Number of UTF-16 units of the text: 2 for each code point at or above U+10000, 1 for others.
[[nodiscard]] uint64_t utf16LengthOfString(String const& text);

// The text as UTF-16 units in host order: a code point above U+FFFF as a surrogate pair, any
// other as one unit of its value. A value above U+10FFFF (which UTF-16 cannot carry) still
// takes two units, so the length always agrees with utf16LengthOfString; callers that need
// well-formed UTF-16 refuse such text first.
[[nodiscard]] std::u16string utf16UnitsOfString(String const& text);

// The code points of UTF-16 units: a high surrogate followed by a low one is one code point;
// conversion stops at an unpaired surrogate and keeps what came before it.
[[nodiscard]] String stringFromUTF16Units(char16_t const* units, std::size_t count);

// The string hash over UTF-16 units: surrogate pairs combine into one code point, any other
// unit is a code point of its own value; then per code point multiply by 0x811C9DC5 (mod 2^32)
// and exclusive-or the code point, starting from 0.
[[nodiscard]] uint32_t fnvHashOfUTF16Units(char16_t const* units, std::size_t count);

// ---- JSON kinds of platform objects ----

enum class PlatformObjectKind : int32_t {
  Unsupported = 0, // becomes a null tree pointer, or nil
  Null = 1,
  String = 2,
  Boolean = 3,
  Double = 4,
  Integer = 5,
  Array = 6,
  Dictionary = 7,
};

// The kind of a platform number by its type encoding: "B" and "c" (8-bit character numbers,
// which is how the platform may report a boolean) are Boolean, "d" and "f" Double, any other
// Integer (signed 64-bit).
[[nodiscard]] PlatformObjectKind platformNumberKindForObjCType(std::string_view objCType);

// The kind of platform object a tree node becomes. Every number leaves as a Double (integers
// are converted); a null pointer is Unsupported.
[[nodiscard]] PlatformObjectKind platformKindOfJSONObject(JSONObject const* node);

// ---- Errors ----

inline constexpr std::string_view kPlatformErrorDomain = "com.zendri.hxc";
inline constexpr int64_t kPlatformErrorCode = -1;
inline constexpr std::string_view kPlatformErrorDescriptionKey = "description";

} // namespace hxc
