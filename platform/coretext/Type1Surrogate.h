// hxt::coretext::Type1GlyphTable: what a Type 1 font (PFB or PFA) tells about its glyphs when a
// TeX font is drawn with its outlines: the glyph each 8-bit code selects in the font's own
// encoding, and the Unicode character map the platform's font loader builds from the glyph
// names, so that a code can be turned into a code point that draws that very glyph.
//
// A stand-in for what the platform text library answers about a font, written over FreeType;
// no FreeType type appears here. The table is a plain value read once.
// Threads: readType1GlyphTable may be called from any thread: it reads a face of its own, or the
// shared face of the file under that face's lock (FreeTypeFaces.h).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/core/Data.h"
#include "common/core/String.h"

namespace hxt::coretext {

struct Type1GlyphTable {
  hxc::String postScriptName;
  // The glyph name the font's built-in encoding gives each code; empty where the code has no
  // glyph (or only ".notdef").
  std::array<std::string, 256> encoding;
  // The Unicode character map that FreeType derives from the glyph names (Adobe's glyph list,
  // "uniXXXX" and "uXXXX" names): code point -> glyph name. Drawing the font by code point goes
  // through this map.
  std::map<char32_t, std::string> glyphByCodePoint;
};

// The table of a Type 1 font given as its file's bytes; (table, "") on success, or (empty table,
// reason) when the bytes are not a Type 1 font FreeType can read ("not a font", "not a Type 1
// font", "no built-in encoding").
[[nodiscard]] std::pair<Type1GlyphTable, std::string> readType1GlyphTable(hxc::Data const& bytes);
// The same, read from the file's shared face (FreeTypeFaces.h), which the fonts made of the same
// file then use without parsing it again.
[[nodiscard]] std::pair<Type1GlyphTable, std::string> readType1GlyphTable(
    std::shared_ptr<hxc::Data const> const& bytes);

} // namespace hxt::coretext
