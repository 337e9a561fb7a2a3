// hxt::coretext::unicodeOfTexGlyphName: the character a glyph name of the TeX fonts stands for
// where the standard glyph list has no entry for it: the Computer Modern and AMS names
// ("visiblespace", "epsilon1") and the size and style forms of cmex ("summationtext",
// "parenleftbig"), which mean the character of their base name.
//
// Pure function over constant tables; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hxt::coretext {

// 0 when the name is not one of these, or stands for more than one character.
[[nodiscard]] char32_t unicodeOfTexGlyphName(std::string_view glyphName);

// The text a glyph name stands for, one character or more (the AMS fonts' negated relations are
// a relation and U+0338); empty when the name is not one of these.
[[nodiscard]] std::u32string textOfTexGlyphName(std::string_view glyphName);

// Whether the name is one of the AMS symbol fonts' names that the standard list lacks: their
// glyphs are whole symbols, never pieces of a larger one.
[[nodiscard]] bool isAmsFontGlyphName(std::string_view glyphName);

// Every name of the tables above (the size and style forms aside), in no particular order.
[[nodiscard]] std::vector<std::string_view> texGlyphNameList();

} // namespace hxt::coretext
