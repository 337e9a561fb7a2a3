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

// Closes the face when the read is over, unless it is handed on.
class FaceHolder {
public:
  explicit FaceHolder(FT_Face face) : _face(face) {}
  ~FaceHolder() { freetype::closeFace(_face); }
  FaceHolder(FaceHolder const&) = delete;
  FaceHolder& operator=(FaceHolder const&) = delete;
  FT_Face get() const { return _face; }
  FT_Face release() { return std::exchange(_face, nullptr); }

private:
  FT_Face _face;
};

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

// The table, read from a face of the bytes; the face is shelved for the font made next of the
// same file when the caller shares the bytes.
std::pair<Type1GlyphTable, std::string> readTable(hxc::Data const& bytes,
                                                  std::shared_ptr<hxc::Data const> const& shared) {
  if (bytes.size() == 0) {
    return {{}, "not a font"};
  }
  FaceHolder face(freetype::openFace(bytes, 0));
  if (face.get() == nullptr) {
    return {{}, "not a font"};
  }
  char const* format = FT_Get_Font_Format(face.get());
  if (format == nullptr || std::strcmp(format, "Type 1") != 0 || !FT_HAS_GLYPH_NAMES(face.get())) {
    return {{}, "not a Type 1 font"};
  }
  FT_CharMap const encoding = adobeCharmap(face.get());
  if (encoding == nullptr) {
    return {{}, "no built-in encoding"};
  }
  FT_CharMap const opened = face.get()->charmap;
  Type1GlyphTable table;
  if (char const* name = FT_Get_Postscript_Name(face.get())) {
    table.postScriptName = hxc::String(name);
  }
  readEncoding(face.get(), encoding, table);
  readUnicodeMap(face.get(), table);
  // Shelved only as it was opened: with the character map FreeType chose.
  if (shared && opened != nullptr && FT_Set_Charmap(face.get(), opened) == 0) {
    freetype::shelveFace({face.release(), shared}, 0);
  }
  return {std::move(table), std::string()};
}

} // namespace

std::pair<Type1GlyphTable, std::string> readType1GlyphTable(hxc::Data const& bytes) {
  return readTable(bytes, nullptr);
}

std::pair<Type1GlyphTable, std::string> readType1GlyphTable(std::shared_ptr<hxc::Data const> const& bytes) {
  if (!bytes) {
    return {{}, "not a font"};
  }
  return readTable(*bytes, bytes);
}

} // namespace hxt::coretext
