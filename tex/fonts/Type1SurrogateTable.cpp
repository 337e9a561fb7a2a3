// hxt::makeType1SurrogateTable: character codes of a Type 1 TeX font to the code points that
// draw (or at least mean) their glyphs.
#include "tex/fonts/Type1SurrogateTable.h"

#include <algorithm>
#include <map>

#include "platform/coretext/TexGlyphNames.h"
#include "platform/coretext/Type1Surrogate.h"

namespace hxt {

char32_t texGlyphNameCodePoint(std::string const& glyphName) {
  return coretext::unicodeOfTexGlyphName(glyphName);
}

Type1SurrogateTable makeType1SurrogateTable(coretext::Type1GlyphTable const& font) {
  // The font's map read backwards once: glyph -> its smallest code point.
  std::map<std::string, char32_t> codePointOfGlyph;
  for (auto const& [codePoint, glyph] : font.glyphByCodePoint) {
    codePointOfGlyph.emplace(glyph, codePoint);
  }
  Type1SurrogateTable table;
  for (std::size_t code = 0; code < 256; ++code) {
    std::string const& glyph = font.encoding[code];
    table.glyphNames[code] = glyph;
    if (glyph.empty()) {
      continue;
    }
    if (auto const own = codePointOfGlyph.find(glyph); own != codePointOfGlyph.end()) {
      table.codePoints[code] = own->second;
      continue;
    }
    char32_t const meant = texGlyphNameCodePoint(glyph);
    // A code point that the font draws with another glyph would show the wrong shape. The sizes
    // of a cmex symbol all mean one character: the first code keeps it. The others, and glyphs
    // whose names mean nothing known (msam's "lessorsimilar", cmex's "bracehtipdownleft"), take
    // code points of their own, which lead back to them alone: with none, every such glyph
    // would be drawn as one and the same missing glyph.
    bool const usable = meant != 0 && font.glyphByCodePoint.count(meant) == 0 &&
                        std::find(table.codePoints.begin(), table.codePoints.begin() + code, meant) ==
                            table.codePoints.begin() + code;
    table.codePoints[code] = usable ? meant : kType1SurrogatePrivateBase + char32_t(code);
  }
  return table;
}

} // namespace hxt
