// hxt::coretext::readType1GlyphTable over FreeType: the built-in encoding and the Unicode map
// of a Type 1 font.
#include "platform/coretext/Type1Surrogate.h"

#include <cstring>
#include <utility>

#include "platform/coretext/FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

namespace hxt::coretext {

namespace {

std::string glyphName(FT_Face face, FT_UInt glyph) {
  char name[128] = {};
  if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) {
    return {};
  }
  return name;
}

// The charmap holding the font's own encoding: the Adobe platform's custom, standard, expert or
// Latin-1 one, whichever FreeType made.
FT_CharMap adobeCharmap(FT_Face face) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap const charmap = face->charmaps[i];
    if (charmap->encoding == FT_ENCODING_ADOBE_CUSTOM || charmap->encoding == FT_ENCODING_ADOBE_STANDARD ||
        charmap->encoding == FT_ENCODING_ADOBE_EXPERT || charmap->encoding == FT_ENCODING_ADOBE_LATIN_1) {
      return charmap;
    }
  }
  return nullptr;
}

void readEncoding(FT_Face face, FT_CharMap charmap, Type1GlyphTable& table) {
  if (FT_Set_Charmap(face, charmap) != 0) {
    return;
  }
  for (FT_ULong code = 0; code < 256; ++code) {
    FT_UInt const glyph = FT_Get_Char_Index(face, code);
    std::string name = glyph != 0 ? glyphName(face, glyph) : std::string();
    table.encoding[code] = name == ".notdef" ? std::string() : std::move(name);
  }
}

void readUnicodeMap(FT_Face face, Type1GlyphTable& table) {
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    return;
  }
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
    if (code <= 0x10FFFF) {
      table.glyphByCodePoint.emplace(static_cast<char32_t>(code), glyphName(face, glyph));
    }
  }
}

// The table, read from the face.
std::pair<Type1GlyphTable, std::string> readTable(FT_Face face) {
  char const* format = FT_Get_Font_Format(face);
  if (format == nullptr || std::strcmp(format, "Type 1") != 0 || !FT_HAS_GLYPH_NAMES(face)) {
    return {{}, "not a Type 1 font"};
  }
  FT_CharMap const encoding = adobeCharmap(face);
  if (encoding == nullptr) {
    return {{}, "no built-in encoding"};
  }
  Type1GlyphTable table;
  if (char const* name = FT_Get_Postscript_Name(face)) {
    table.postScriptName = hxc::String(name);
  }
  readEncoding(face, encoding, table);
  readUnicodeMap(face, table);
  return {std::move(table), std::string()};
}

} // namespace

std::pair<Type1GlyphTable, std::string> readType1GlyphTable(hxc::Data const& bytes) {
  freetype::Face const face = bytes.size() > 0 ? freetype::openFace(bytes, 0) : nullptr;
  if (face == nullptr) {
    return {{}, "not a font"};
  }
  auto read = readTable(face);
  freetype::closeFace(face);
  return read;
}

std::pair<Type1GlyphTable, std::string> readType1GlyphTable(std::shared_ptr<hxc::Data const> const& bytes) {
  std::shared_ptr<freetype::SharedFace> const shared = freetype::SharedFace::of(bytes, 0);
  if (!shared) {
    return {{}, "not a font"};
  }
  // The lock puts back the character map FreeType chose, for the fonts that read the face next.
  freetype::FaceLock const lock(*shared);
  return readTable(lock.face());
}

} // namespace hxt::coretext
