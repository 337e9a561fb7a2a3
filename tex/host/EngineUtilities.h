// The engine's shared helper functions: packing TeX tokens into 32-bit words, key=value lists of
// \special texts, quoting of file paths with blanks, and the pixel size and resolution of bitmap
// images. (The unit conversions are in tex/host/TexUnits.h.)
//
// Free functions without state; safe on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/core/String.h"

namespace hxc {
class Data;
}

namespace hxt {

// ---- Tokens ----
// A character or command token is cmd * 2^21 + chr (chr in the low 21 bits); a control-sequence
// token is 0x1FFFFFF (TeX's cs_token_flag) plus the control sequence's equivalents-table
// position. With command codes up to 15 for character tokens the two ranges never meet.

[[nodiscard]] constexpr int32_t packCmdChrFromToken(int32_t cmd, int32_t chr) {
  // Through unsigned arithmetic: the shift must not be undefined for any command code.
  return static_cast<int32_t>((static_cast<uint32_t>(cmd) << 21) + static_cast<uint32_t>(chr));
}

[[nodiscard]] constexpr int32_t unpackCmdFromToken(int32_t token) {
  return static_cast<int32_t>(static_cast<uint32_t>(token) >> 21);
}

[[nodiscard]] constexpr int32_t unpackChrFromToken(int32_t token) {
  return token & 0x1FFFFF;
}

[[nodiscard]] constexpr bool tokenIsCommandSequence(int32_t token) {
  return token > 0x1FFFFFE;
}

[[nodiscard]] constexpr int32_t getCommandSequenceFromToken(int32_t token) {
  return token - 0x1FFFFFF;
}

// ---- \special texts ----

// The key=value pairs and bare words of a UTF-8 text, as the regular expression
//   ([\w\.\-\,]+)"?(\s?=\s?(?:([^"=\s]+)|"([^"]+)"))?
// (ECMAScript, "C" locale) finds them, match after match: a key is a run of ASCII letters,
// digits and "_.-,"; at most one whitespace character may stand on each side of '='; a value
// runs to the next whitespace, '"' or '=', or lies between double quotes (blanks and '='
// allowed, at least one character). A bare word made of letters only is stored with the empty
// value; other bare words are ignored. A later pair replaces an earlier one of the same key.
// The matcher is hand-written: a backtracking regex engine recurses once per character and
// would run out of stack on the long texts documents put into specials.
[[nodiscard]] std::map<std::string, std::string> extractKeyValueDictionary(std::string const& text);

// ---- File paths with blanks ----

// Wraps every path component that contains a space in double quotes; repeated and trailing
// slashes disappear, a leading one stays.
[[nodiscard]] hxc::String quotePath(hxc::String const& path);
// Undoes quotePath: drops enclosing double quotes of each component, also of the part before a
// component's extension ("a b".tex gives a b.tex).
[[nodiscard]] hxc::String unquotePath(hxc::String const& path);

// ---- Bitmap images ----

// The pixel size and resolution (dots per inch; 72 where the image states none) of the first
// image in the bytes (PNG, JPEG, TIFF, GIF, BMP). False, with the outputs untouched, when the
// bytes are no image known here or its size cannot be read (reported on hxc::cerr).
[[nodiscard]] bool calculateSizeOfBitmappedImage(hxc::Data const& data, double& verticalResolution,
                                                 double& horizontalResolution, double& pixelWidth,
                                                 double& pixelHeight);

} // namespace hxt
