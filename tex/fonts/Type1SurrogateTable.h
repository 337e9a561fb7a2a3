// hxt::Type1SurrogateTable: the character-code map of a TeX font drawn with the outlines of its
// Type 1 font, built from the font's encoding and glyph names (in place of a "k2u" mapping file,
// which TeX distributions do not ship).
//
// Pure functions over plain values; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hxt {

namespace coretext {
struct Type1GlyphTable;
}

// The first private-use code point of rule 2 below (Supplementary Private Use Area-A).
inline constexpr char32_t kType1SurrogatePrivateBase = 0xF0000;

// Whether a surrogate's code point is a private-use one (rule 3 below, or the Private Use Area
// code points the standard glyph list gives delimiter pieces): its text is its glyph name's.
constexpr bool isPrivateSurrogateCodePoint(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || c >= kType1SurrogatePrivateBase;
}

struct Type1SurrogateTable {
  // Code point per character code; 0 where the code has no glyph.
  std::array<uint32_t, 256> codePoints{};
  // The glyph each code selects ("" for none).
  std::array<std::string, 256> glyphNames;
};

// Code c selects glyph g = the font's encoding at c. Its code point is, in order of preference:
//  1. the smallest code point that the font's own Unicode map takes to g, so drawing that code
//     point with the font draws g;
//  2. the code point that a glyph name known to TeX fonts but missing from the standard list
//     stands for (e.g. "visiblespace" -> U+2423, "epsilon1" -> U+03F5), or that a size or style
//     suffix of cmex-style names ("parenleftbig", "summationdisplay") leaves behind, provided the
//     font's map does not take it to another glyph (which would draw the wrong shape) and no
//     lower code already has that code point (cmex's "summationtext" and "summationdisplay" both
//     mean U+2211);
//  3. otherwise the private-use code point kType1SurrogatePrivateBase + c, so that each code
//     point leads back to one code (msam's glyphs and cmex's brace pieces have names that mean
//     nothing known).
// The font's map reaches no code point of rules 2 and 3: a drawing back end draws such a code by
// its glyph name, found through the one code that has the code point.
[[nodiscard]] Type1SurrogateTable makeType1SurrogateTable(coretext::Type1GlyphTable const& font);

// The code point a glyph name stands for without the font's help (rule 2 above, plus the
// standard names the table has); 0 when unknown. Exposed for tests.
[[nodiscard]] char32_t texGlyphNameCodePoint(std::string const& glyphName);

} // namespace hxt
