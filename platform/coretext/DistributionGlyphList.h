// hxt::coretext::distributionGlyphListHex: the characters the distribution's glyph list
// (glyphtounicode.tex, its "\pdfglyphtounicode{name}{HEX ...}" lines) gives a glyph name, as the
// hexadecimal UTF-16 digits of a ToUnicode map's target ("SS" -> "00530053").
//
// The list is found with kpsewhich and read once, at the first look-up: a process that never
// asks pays nothing. Any thread (the reading is a function-local static's initialisation). A
// tool that has found the list already names it first (useDistributionGlyphListAt), and a
// process that knows the distribution's files gives a finder (useDistributionGlyphListFinder):
// no kpsewhich of its own is started then.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hxt::coretext {

// The list's entry for the glyph in the font (a "tfm:font/name" entry, the font's name taken in
// lower case), else its entry for the glyph name; empty when it has neither, or cannot be found
// or read.
[[nodiscard]] std::string distributionGlyphListHex(std::string_view glyphName, std::string_view fontName = {});

// The list's file, for the first look-up to read instead of asking kpsewhich; an empty path
// changes nothing. No effect once the list has been read.
void useDistributionGlyphListAt(std::string path);

// Where the list's file is, asked at the first look-up (when no file was named) instead of
// kpsewhich: the file's path, "" when the distribution has none, nullopt when the finder cannot
// tell (kpsewhich is asked then). It may be called on any thread; it replaces an earlier one.
using DistributionGlyphListFinder = std::function<std::optional<std::string>()>;
void useDistributionGlyphListFinder(DistributionGlyphListFinder finder);

// The entries of the list's text, each with its digits in lower case, without blanks.
[[nodiscard]] std::map<std::string, std::string, std::less<>> parseGlyphToUnicodeList(std::string_view text);

} // namespace hxt::coretext
