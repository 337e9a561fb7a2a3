// hxt::coretext::symbolGlyphText: what copied text reads for the glyphs of TeX's symbol fonts
// that the distribution's glyph list leaves unnamed or names as private-use codes: the math
// extension fonts' sized delimiters, big operators, wide accents, radicals and the pieces of
// built-up delimiters (cmex, txex, pxex, and the Symbol font's pieces), the txfonts and pxfonts
// symbol names, the text companion fonts' and wasysym's names, and Zapf Dingbats' numbered names.
//
// A delimiter built of pieces reads once: its top piece (or its only end piece, as a big
// down-arrow's) carries the character, the extension, middle and bottom pieces read as nothing,
// as do the pieces plain TeX joins to arrows (the bar of \mapsto, the hook of \hookrightarrow)
// and the stroke OT1 fonts lay over a letter ("suppress", of \L). A piece that is only ever
// repeated (a tall | or ‖) and the tips of over- and underbraces, which no piece tells apart,
// read as nothing too.
//
// Pure functions over constant tables; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hxt::coretext {

// The text of the glyph name, from the tables above; an empty text for a piece that reads as
// nothing; nullopt when the tables do not hold the name. The numbered names ("a12") are
// Dingbats only in a dingbat font (`dingbatFont`): elsewhere the tables do not hold them.
[[nodiscard]] std::optional<std::u32string> symbolGlyphText(std::string_view glyphName,
                                                            bool dingbatFont);

// Every name of the tables with its text (an empty text: a piece), the Dingbats' numbered
// names not among them; in no particular order.
[[nodiscard]] std::vector<std::pair<std::string_view, std::u32string_view>> symbolGlyphTexts();

// Whether a font of this name (the font program's name, "Dingbats", "ZapfDingbats", or TeX's
// "pzdr") holds Zapf Dingbats, whose numbered glyph names are dingbats.
[[nodiscard]] bool isDingbatFontName(std::string_view fontName);

} // namespace hxt::coretext
