// hxt::coretext::readType1GlyphTable over FreeType: the built-in encoding and the Unicode map
// of a Type 1 font.
#include "platform/coretext/Type1Surrogate.h"

#include <cstring>
#include <limits>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

namespace hxt::coretext {

namespace {

// This file's own FreeType library. FreeType objects are not thread-safe, and the table is read
// once per font, so every use of the library and of the faces it makes sits under one mutex.
struct Type1Library {
  std::mutex mutex;
  FT_Library library = nullptr;
};

Type1Library& type1Library() {
  // Never destroyed: faces may be read by threads that outlive static destruction.
  static Type1Library* const shared = [] {
    auto* created = new Type1Library;
    if (FT_Init_FreeType(&created->library) != 0) {
      created->library = nullptr;
    }
    return created;
  }();
  return *shared;
}

// Closes the face when the read is over; the caller holds the library mutex throughout.
class FaceHolder {
public:
  explicit FaceHolder(FT_Face face) : _face(face) {}
  ~FaceHolder() {
    if (_face != nullptr) {
      FT_Done_Face(_face);
    }
  }
  FaceHolder(FaceHolder const&) = delete;
  FaceHolder& operator=(FaceHolder const&) = delete;
  FT_Face get() const { return _face; }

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

} // namespace

std::pair<Type1GlyphTable, std::string> readType1GlyphTable(hxc::Data const& bytes) {
  Type1Library& library = type1Library();
  std::lock_guard lock(library.mutex);
  if (library.library == nullptr) {
    return {{}, "no font library"};
  }
  if (bytes.size() == 0 || bytes.size() > static_cast<uint64_t>(std::numeric_limits<FT_Long>::max())) {
    return {{}, "not a font"};
  }
  FT_Face rawFace = nullptr;
  if (FT_New_Memory_Face(library.library, bytes.ptr(), static_cast<FT_Long>(bytes.size()), 0, &rawFace) != 0) {
    return {{}, "not a font"};
  }
  FaceHolder face(rawFace);
  char const* format = FT_Get_Font_Format(face.get());
  if (format == nullptr || std::strcmp(format, "Type 1") != 0 || !FT_HAS_GLYPH_NAMES(face.get())) {
    return {{}, "not a Type 1 font"};
  }
  FT_CharMap const encoding = adobeCharmap(face.get());
  if (encoding == nullptr) {
    return {{}, "no built-in encoding"};
  }
  Type1GlyphTable table;
  if (char const* name = FT_Get_Postscript_Name(face.get())) {
    table.postScriptName = hxc::String(name);
  }
  readEncoding(face.get(), encoding, table);
  readUnicodeMap(face.get(), table);
  return {std::move(table), std::string()};
}

} // namespace hxt::coretext
