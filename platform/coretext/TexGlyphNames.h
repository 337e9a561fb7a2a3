// hxt::coretext::unicodeOfTexGlyphName: the character a glyph name of the TeX fonts stands for
// where the standard glyph list has no entry for it: the Computer Modern and AMS names
// ("visiblespace", "epsilon1") and the size and style forms of cmex ("summationtext",
// "parenleftbig"), which mean the character of their base name.
//
// Pure function over constant tables; any thread.
#pragma once

#include <string_view>

namespace hxt::coretext {

// 0 when the name is not one of these.
[[nodiscard]] char32_t unicodeOfTexGlyphName(std::string_view glyphName);

} // namespace hxt::coretext
