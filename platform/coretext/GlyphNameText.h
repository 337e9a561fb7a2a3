// hxt::coretext::textOfGlyphName: what copied text reads for a glyph of a Type 1 font (or an
// OpenType glyph its font's character map does not reach), from its glyph name, the same for
// every writer of our PDF files (the pages we write ourselves and the pages cairo draws, whose
// maps are rewritten) so that a page reads alike however drawn.
//
// In order: the symbol fonts' tables (SymbolGlyphTexts.h: math extension sizes and pieces,
// txfonts symbols, Dingbats), the distribution's glyph list (its entry for the font, then for
// the name; a ligature as its letters), the TeX fonts' own names (TexGlyphNames.h), "uniXXXX"
// and "uXXXX" names; then the readers' rules for other names: "one.oldstyle" reads as "one",
// "f_f_i" as its components joined.
//
// Pure functions (the glyph list is read once, on first use); any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hxt::coretext {

// The text of the glyph name in the font of this name (the font program's name, "CMMI10"): an
// empty text for a glyph that reads as nothing (a piece of a delimiter, a segment of a
// picture's line); nullopt when the name names nothing.
[[nodiscard]] std::optional<std::u32string> textOfGlyphName(std::string_view glyphName,
                                                            std::string_view fontName);

// The same as the hexadecimal UTF-16 digits of a ToUnicode map's target, in lower case:
// "fffd" when the name names nothing, empty for a glyph that reads as nothing.
[[nodiscard]] std::string glyphNameTextHex(std::string_view glyphName, std::string_view fontName);

} // namespace hxt::coretext
