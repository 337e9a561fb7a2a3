// hxt::coretext::GraphicsFont and hxt::coretext::Font over FreeType (faces, metrics, names) and
// HarfBuzz (shaping). Installed-font lookups are in CoreTextFontLookup.cpp.
#include "platform/coretext/CoreText.h"

#include "platform/coretext/FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

namespace hxt::coretext {

namespace {

using freetype::FaceLock;
using freetype::SharedFace;

// ---- Name table ----

hxc::String stringFromUTF16BE(FT_Byte const* bytes, FT_UInt length) {
  std::u32string text;
  // The test i + 1 < length leaves out an odd last byte and, being an addition, also holds for
  // length 0, where length - 1 would wrap round.
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    char32_t unit = (char32_t(bytes[i]) << 8) | bytes[i + 1];
    // Characters beyond 16 bits come as two units. The bytes D8 35 DC 00 give 0x10000 + (0x35 <<
    // 10) + 0 = 0x1D400, and the extra step of 2 skips the second unit. A high surrogate without
    // its partner is pushed as it is.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
      char32_t const low = (char32_t(bytes[i + 2]) << 8) | bytes[i + 3];
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    text.push_back(unit);
  }
  hxc::String result;
  result.loadStorageFromUTF32(text.data(), text.size());
  return result;
}

// Macintosh-platform names: the ASCII range is all a font name needs; other bytes are taken as
// Latin-1 rather than dropped, so a comparison simply fails for them.
hxc::String stringFromSingleBytes(FT_Byte const* bytes, FT_UInt length) {
  // FT_Byte is unsigned, so each byte widens without a sign: 0xE9 becomes U+00E9.
  std::u32string text(bytes, bytes + length);
  hxc::String result;
  result.loadStorageFromUTF32(text.data(), text.size());
  return result;
}

// Lower is better: English entries of the Windows, Unicode, then Macintosh platforms, then any
// other decodable entry.
int namePreference(FT_SfntName const& name) {
  bool const unicode = name.platform_id == TT_PLATFORM_APPLE_UNICODE;
  // Windows entries in other encodings, the symbol one among them, fall through to -1, as do
  // Macintosh entries that are not Roman.
  bool const windows = name.platform_id == TT_PLATFORM_MICROSOFT &&
                       (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4);
  bool const mac = name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN;
  if (windows) {
    // Only United States English ranks first. Any other Windows language gets 3, behind a Unicode
    // entry (1) and an English Macintosh one (2), but ahead of the other Macintosh languages (4).
    return name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 0 : 3;
  }
  if (unicode) {
    return 1;
  }
  if (mac) {
    return name.language_id == TT_MAC_LANGID_ENGLISH ? 2 : 4;
  }
  return -1; // not decodable here
}

// The preferred entry of one name id, or empty.
hxc::String sfntName(FT_Face face, FT_UShort nameId) {
  // Above every rank namePreference gives (0 to 4), so the first decodable entry is taken whatever
  // its language.
  int best = 100;
  hxc::String result;
  FT_UInt const count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) {
      continue;
    }
    int const preference = namePreference(name);
    // With >= the earliest of equally ranked entries stays. Ranks met in the order 3, 2, 2, 0
    // select the first, the second and the fourth entry.
    if (preference < 0 || preference >= best) {
      continue;
    }
    best = preference;
    result = name.platform_id == TT_PLATFORM_MACINTOSH
                 ? stringFromSingleBytes(name.string, name.string_len)
                 : stringFromUTF16BE(name.string, name.string_len);
  }
  return result;
}

void addIfNew(std::vector<hxc::String>& list, hxc::String const& name) {
  // Empty names are refused here, so an empty families list in namesOfFace really means that no
  // family name was found.
  if (name.length() > 0 && std::find(list.begin(), list.end(), name) == list.end()) {
    list.push_back(name);
  }
}

void collectAlternates(FT_Face face, FontNames& names) {
  // A snapshot of the names already chosen, so full, postScript, unique and families must be
  // filled in before this is called.
  std::vector<hxc::String> primary{names.full, names.postScript, names.unique};
  primary.insert(primary.end(), names.families.begin(), names.families.end());
  FT_UInt const count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || namePreference(name) < 0) {
      continue;
    }
    switch (name.name_id) {
    case TT_NAME_ID_FONT_FAMILY:
    case TT_NAME_ID_UNIQUE_ID:
    case TT_NAME_ID_FULL_NAME:
    case TT_NAME_ID_PS_NAME:
    case TT_NAME_ID_TYPOGRAPHIC_FAMILY: {
      hxc::String const text = name.platform_id == TT_PLATFORM_MACINTOSH
                                   ? stringFromSingleBytes(name.string, name.string_len)
                                   : stringFromUTF16BE(name.string, name.string_len);
      // The comparison is by text, not by entry: the entry sfntName chose drops out here, and so
      // does the same name repeated for another platform or language.
      if (std::find(primary.begin(), primary.end(), text) == primary.end()) {
        addIfNew(names.alternates, text);
      }
      break;
    }
    default:
      break;
    }
  }
}

// Reads the FreeType face directly, so the caller must hold its FaceLock, as Font::names does.
FontNames namesOfFace(FT_Face face) {
  FontNames names;
  names.full = sfntName(face, TT_NAME_ID_FULL_NAME);
  names.unique = sfntName(face, TT_NAME_ID_UNIQUE_ID);
  char const* postScript = FT_Get_Postscript_Name(face);
  names.postScript = postScript != nullptr ? hxc::String(postScript) : sfntName(face, TT_NAME_ID_PS_NAME);
  // The order decides what FontNames::family returns. With a typographic family "Foo" and a legacy
  // family "Foo Light" the list is "Foo", "Foo Light"; when both are the same, addIfNew keeps one.
  for (FT_UShort id : {FT_UShort(TT_NAME_ID_TYPOGRAPHIC_FAMILY), FT_UShort(TT_NAME_ID_FONT_FAMILY)}) {
    addIfNew(names.families, sfntName(face, id));
  }
  collectAlternates(face, names);
  // Fonts without a name table (Type 1) still have FreeType's family and style.
  if (names.families.empty() && face->family_name != nullptr) {
    names.families.emplace_back(face->family_name);
  }
  // Family "Foo" with style "Bold" gives "Foo Bold"; with style "Regular", or no style, it gives
  // plain "Foo".
  if (names.full.length() == 0 && face->family_name != nullptr) {
    names.full = hxc::String(face->family_name);
    if (face->style_name != nullptr && std::string(face->style_name) != "Regular") {
      names.full = names.full + hxc::String(" ") + hxc::String(face->style_name);
    }
  }
  return names;
}

// HarfBuzz calls this when the last reference to the blob goes. The user data is a shared pointer
// on the heap, made in ensureShaper, and deleting it gives up the blob's share of the font bytes.
void releaseSharedBytes(void* userData) { delete static_cast<std::shared_ptr<hxc::Data const>*>(userData); }

} // namespace

bool FontNames::includes(hxc::String const& name) const {
  return full == name || postScript == name || unique == name ||
         std::find(families.begin(), families.end(), name) != families.end() ||
         std::find(alternates.begin(), alternates.end(), name) != alternates.end();
}

// ---- GraphicsFont ----

struct GraphicsFont::Impl {
  // The file's one parsed face, which the Fonts made of it (at any size) share.
  std::shared_ptr<SharedFace> face;
  // Kept from creation, so reading the name later needs no FaceLock.
  hxc::String postScriptName;
};

GraphicsFont::GraphicsFont(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

// Defined here, where Impl is a complete type, because destroying the unique_ptr needs its size
// and destructor; the same holds for Font's destructor.
GraphicsFont::~GraphicsFont() = default;

std::shared_ptr<GraphicsFont> GraphicsFont::createWithData(std::shared_ptr<hxc::Data const> bytes,
                                                           uint32_t faceIndex) {
  // The face of the same file already read (a Type 1 font's glyph table, another size, the last
  // live run) is shared, with the bytes it reads.
  std::shared_ptr<SharedFace> face = SharedFace::of(bytes, faceIndex);
  if (!face) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Must be read before the next line moves the face away.
  impl->postScriptName = hxc::String(face->postScriptName());
  impl->face = std::move(face);
  return std::make_shared<GraphicsFont>(std::move(impl));
}

std::shared_ptr<GraphicsFont> GraphicsFont::createWithFile(std::string const& path,
                                                           uint32_t faceIndex) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    return nullptr;
  }
  // The file was opened at its end, so the position is its size. An empty file gives 0 and a
  // failed query -1; both are refused below.
  std::streamoff const size = file.tellg();
  if (size <= 0) {
    return nullptr;
  }
  auto bytes = std::make_shared<hxc::Data>(nullptr, uint64_t(size));
  file.seekg(0);
  // A read that comes up short sets the stream's fail state, so a partly filled buffer never
  // reaches the parser.
  if (!file.read(reinterpret_cast<char*>(bytes->ptr()), size)) {
    return nullptr;
  }
  return createWithData(std::move(bytes), faceIndex);
}

std::shared_ptr<hxc::Data const> const& GraphicsFont::bytes() const { return _impl->face->bytes(); }
uint32_t GraphicsFont::faceIndex() const { return _impl->face->faceIndex(); }
uint32_t GraphicsFont::unitsPerEm() const {
  // The fallback keeps the division in createWithGraphicsFont away from zero for a face that
  // reports no units; 1000 is the usual em of Type 1 fonts.
  return _impl->face->unitsPerEm() > 0 ? _impl->face->unitsPerEm() : 1000;
}
hxc::String GraphicsFont::postScriptName() const { return _impl->postScriptName; }

void GraphicsFont::withDrawingFace(std::function<void(void* face)> const& visitor) const {
  // Held until the visitor returns. The visitor must not call a Font that shares this face: Font's
  // methods take their own mutex first and the FaceLock second, and coming in from here would
  // reverse that order.
  FaceLock const lock(*_impl->face);
  visitor(lock.face());
}

// ---- Font ----

// Everything here is used only under Font::_mutex (the caches included); the face, shared with
// every other reader of the file, only under its FaceLock too, taken after Font::_mutex.
struct Font::Impl {
  std::shared_ptr<SharedFace> face;
  // Null for fonts HarfBuzz cannot read (no sfnt tables, e.g. Type 1): those are laid out one
  // glyph per code point with FreeType's advances. Made by the first shaping (ensureShaper):
  // most fonts are only measured and drawn, and a process that never shapes never loads
  // HarfBuzz.
  hb_font_t* shaper = nullptr;
  // Tells "not tried yet" from "tried, and HarfBuzz cannot read it", since shaper is null in both
  // cases.
  bool shaperTried = false;
  std::shared_ptr<hxc::Data const> bytes; // the font file's, for the shaper
  uint32_t faceIndex = 0;
  uint32_t unitsPerEm = 0;
  // Point size over units per em: 12 points on a 1000-unit em gives 0.012, so an advance of 500
  // units is 6 points.
  double pointsPerUnit = 0.0;

  // The shaper, made the first time it is asked for.
  hb_font_t* ensureShaper() {
    if (shaperTried) {
      return shaper;
    }
    // Set before the attempt, so that a failure is remembered too and not repeated at every call.
    shaperTried = true;
    // HarfBuzz reads only sfnt fonts (OpenType, TrueType and their collections): it would find
    // no glyph in a Type 1 or bare CFF font, and is not even loaded for one.
    if (!face->isSfnt()) {
      return nullptr;
    }
    // The blob points at the font bytes without copying them. Its own shared pointer keeps them
    // alive for as long as HarfBuzz holds the blob, whatever order the members of Impl are
    // destroyed in.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<char const*>(bytes->ptr()), static_cast<unsigned>(bytes->size()),
                                     HB_MEMORY_MODE_READONLY, new std::shared_ptr<hxc::Data const>(bytes),
                                     releaseSharedBytes);
    hb_face_t* hbFace = hb_face_create(blob, faceIndex);
    // The face holds its own reference to the blob, so ours is dropped at once. From here the font
    // keeps the face, and the face the blob.
    hb_blob_destroy(blob);
    // For data it cannot read HarfBuzz returns an empty face rather than null. The glyph count of
    // 0 shows it, shaper stays null, and shape falls back to layOutGlyphByGlyph.
    if (hb_face_get_glyph_count(hbFace) > 0) {
      shaper = hb_font_create(hbFace);
      // With the scale equal to the em, HarfBuzz answers in font units, the same units loadMetrics
      // reads, and pointsPerUnit converts both.
      hb_font_set_scale(shaper, int(unitsPerEm), int(unitsPerEm));
      hb_font_make_immutable(shaper);
    }
    hb_face_destroy(hbFace);
    return shaper;
  }

  ~Impl() {
    if (shaper != nullptr) {
      hb_font_destroy(shaper);
    }
  }

  // A glyph's advance and ink box in points, loaded once: loading a CFF glyph interprets its
  // charstring, which costs more than shaping the word it sits in.
  struct GlyphMetrics {
    double advance = 0.0;
    hxc::Rect box;
  };
  std::vector<GlyphMetrics> glyphMetrics;
  std::vector<bool> glyphMetricsKnown;

  // The reference points into glyphMetrics, which is sized only once, but it may be used only
  // under Font::_mutex; advance and inkBox hand out copies.
  GlyphMetrics const& metrics(Glyph glyph) {
    static GlyphMetrics const none;
    uint32_t const glyphCount = face->glyphCount();
    // A glyph number outside the font gets zero advance and an empty box instead of an index past
    // the vector.
    if (glyph >= glyphCount) {
      return none;
    }
    // The count is at least 1 here, since glyph is below it, so this runs once. Both vectors must
    // have the same size.
    if (glyphMetrics.empty()) {
      glyphMetrics.resize(glyphCount);
      glyphMetricsKnown.resize(glyphCount, false);
    }
    if (!glyphMetricsKnown[glyph]) {
      // Taken only when the glyph is not cached yet. Callers therefore let go of their own
      // FaceLock first, as xHeight and layOutGlyphByGlyph do by closing a block.
      FaceLock const lock(*face);
      glyphMetrics[glyph] = loadMetrics(lock.face(), glyph);
      // A glyph that failed to load is marked as well: its zeros are cached and the load is not
      // tried again.
      glyphMetricsKnown[glyph] = true;
    }
    return glyphMetrics[glyph];
  }

  // With FT_LOAD_NO_SCALE the glyph is in font units, unhinted, as the shaper sees it.
  GlyphMetrics loadMetrics(FT_Face face, Glyph glyph) const {
    GlyphMetrics loaded;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      return loaded;
    }
    loaded.advance = double(face->glyph->metrics.horiAdvance) * pointsPerUnit;
    FT_BBox box;
    // A blank glyph such as a space, or one that is not an outline, keeps the zero box but has its
    // advance. FT_Outline_Get_BBox measures the curves themselves, not their control points, so
    // the box is the true extent of the ink.
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0 &&
        FT_Outline_Get_BBox(&face->glyph->outline, &box) == 0) {
      loaded.box = hxc::Rect(double(box.xMin) * pointsPerUnit, double(box.yMin) * pointsPerUnit,
                             double(box.xMax - box.xMin) * pointsPerUnit,
                             double(box.yMax - box.yMin) * pointsPerUnit);
    }
    return loaded;
  }

  double advance(Glyph glyph) { return metrics(glyph).advance; }
  hxc::Rect inkBox(Glyph glyph) { return metrics(glyph).box; }

  // One glyph per code point at FreeType's advances, for fonts HarfBuzz cannot read.
  std::vector<PlacedGlyph> layOutGlyphByGlyph(std::u32string const& text) {
    std::vector<Glyph> glyphs;
    glyphs.reserve(text.size());
    {
      // One lock serves all the lookups. It must end with this block, because advance below takes
      // the FaceLock itself for glyphs not yet cached.
      FaceLock const lock(*face);
      for (char32_t codepoint : text) {
        FT_UInt const index = FT_Get_Char_Index(lock.face(), FT_ULong(codepoint));
        // An unmapped code point gives index 0 and stays in the list as the missing glyph, so
        // there is one glyph for each code point.
        glyphs.push_back(index <= 0xFFFF ? static_cast<Glyph>(index) : 0);
      }
    }
    std::vector<PlacedGlyph> placed;
    double x = 0.0;
    for (Glyph const glyph : glyphs) {
      double const glyphAdvance = advance(glyph);
      placed.push_back({glyph, hxc::Point(x, 0.0), glyphAdvance});
      x += glyphAdvance;
    }
    return placed;
  }

  // Needs a shaper that is not null; shape makes sure of it by calling ensureShaper first.
  std::vector<PlacedGlyph> shapeWithHarfBuzz(std::u32string const& text, int ligatureLevel) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<uint32_t const*>(text.data()), int(text.size()), 0,
                        int(text.size()));
    // Sets direction, script and language from the text, so it must come after the text is added
    // and before hb_shape.
    hb_buffer_guess_segment_properties(buffer);
    std::vector<hb_feature_t> const features = ligatureFeatures(ligatureLevel);
    hb_shape(shaper, buffer, features.data(), unsigned(features.size()));
    unsigned count = 0;
    // The count can differ from the number of code points: a ligature joins several into one, and
    // a decomposition does the reverse.
    hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t const* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<PlacedGlyph> placed;
    placed.reserve(count);
    // The pen adds up whole font units and is converted only for each position, so rounding does
    // not build up along the line. Offsets shift one glyph without moving the pen: with the pen at
    // 500 and an x_offset of -200, a mark lands at 300 and the pen stays at 500 if its advance is
    // 0.
    int64_t penX = 0, penY = 0;
    for (unsigned i = 0; i < count; ++i) {
      // After shaping, the codepoint field holds a glyph number, no longer a character.
      Glyph const glyph = infos[i].codepoint <= 0xFFFF ? static_cast<Glyph>(infos[i].codepoint) : 0;
      placed.push_back({glyph,
                        hxc::Point(double(penX + positions[i].x_offset) * pointsPerUnit,
                                   double(penY + positions[i].y_offset) * pointsPerUnit),
                        double(positions[i].x_advance) * pointsPerUnit});
      penX += positions[i].x_advance;
      penY += positions[i].y_advance;
    }
    // infos and positions belong to the buffer, so it can go only after the loop has read them.
    hb_buffer_destroy(buffer);
    return placed;
  }

  // HarfBuzz applies the standard ligatures by default.
  static std::vector<hb_feature_t> ligatureFeatures(int ligatureLevel) {
    std::vector<hb_feature_t> features;
    auto add = [&features](char const* text) {
      hb_feature_t feature;
      if (hb_feature_from_string(text, -1, &feature)) {
        features.push_back(feature);
      }
    };
    // Levels below 0 act as 0 and levels above 2 as 2. Level 1 adds nothing, and the empty list
    // leaves HarfBuzz's defaults in force. Contextual ligatures (clig) are also on by default, so
    // both features have to be switched off.
    if (ligatureLevel <= 0) {
      add("-liga");
      add("-clig");
    } else if (ligatureLevel >= 2) {
      add("+dlig");
    }
    return features;
  }
};

Font::Font(std::shared_ptr<GraphicsFont> graphicsFont, double pointSize, std::unique_ptr<Impl> impl)
    : _graphicsFont(std::move(graphicsFont)), _pointSize(pointSize), _impl(std::move(impl)) {}

Font::~Font() = default;

std::shared_ptr<Font> Font::createWithGraphicsFont(std::shared_ptr<GraphicsFont> graphicsFont,
                                                   double pointSize) {
  // NaN and the infinities are refused because the size is multiplied into every metric.
  if (!graphicsFont || !std::isfinite(pointSize)) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // The same SharedFace object, not a copy, so one FaceLock keeps apart all Fonts made of this
  // file, at whatever size.
  impl->face = graphicsFont->_impl->face;
  uint32_t const unitsPerEm = graphicsFont->unitsPerEm();
  impl->pointsPerUnit = pointSize / double(unitsPerEm);

  impl->bytes = graphicsFont->bytes();
  impl->faceIndex = graphicsFont->faceIndex();
  impl->unitsPerEm = unitsPerEm;
  // The graphics font is moved away here, so everything taken from it has to be read above.
  return std::make_shared<Font>(std::move(graphicsFont), pointSize, std::move(impl));
}

FontNames Font::names() const {
  std::lock_guard lock(_mutex);
  // This variable is the lock, and its face() gives the FreeType face. The Font's mutex comes
  // first here as in every other method; two threads taking them in opposite orders could block
  // each other.
  FaceLock const face(*_impl->face);
  return namesOfFace(face.face());
}

uint32_t Font::symbolicTraits() const {
  std::lock_guard lock(_mutex);
  FaceLock const face(*_impl->face);
  uint32_t traits = 0;
  if ((face.face()->style_flags & FT_STYLE_FLAG_ITALIC) != 0) {
    traits |= kItalicTrait;
  }
  if ((face.face()->style_flags & FT_STYLE_FLAG_BOLD) != 0) {
    traits |= kBoldTrait;
  }
  return traits;
}

double Font::slantAngle() const {
  std::lock_guard lock(_mutex);
  FaceLock const face(*_impl->face);
  auto const* post = static_cast<TT_Postscript const*>(FT_Get_Sfnt_Table(face.face(), FT_SFNT_POST));
  // The table stores the angle as 16.16 fixed point: -786432 / 65536 is -12 degrees.
  return post != nullptr ? double(post->italicAngle) / 65536.0 : 0.0;
}

double Font::xHeight() const {
  std::lock_guard lock(_mutex);
  FT_UInt glyph = 0;
  {
    FaceLock const face(*_impl->face);
    auto const* os2 = static_cast<TT_OS2 const*>(FT_Get_Sfnt_Table(face.face(), FT_SFNT_OS2));
    // sxHeight exists only from version 2 of the table on, and FreeType marks a missing table with
    // version 0xFFFF. A stored height of 0 counts as not given and leads to the glyph of "x".
    if (os2 != nullptr && os2->version >= 2 && os2->version != 0xFFFF && os2->sxHeight > 0) {
      return double(os2->sxHeight) * _impl->pointsPerUnit;
    }
    glyph = FT_Get_Char_Index(face.face(), 'x');
  }
  if (glyph == 0 || glyph > 0xFFFF) {
    return 0.0;
  }
  // The FaceLock of the block above is released by now, as inkBox may take it to load the glyph.
  hxc::Rect const box = _impl->inkBox(static_cast<Glyph>(glyph));
  return box.maxy();
}

std::optional<Glyph> Font::glyphForCharacter(char32_t codepoint) const {
  std::lock_guard lock(_mutex);
  FaceLock const face(*_impl->face);
  FT_UInt const glyph = FT_Get_Char_Index(face.face(), FT_ULong(codepoint));
  // FreeType answers 0 for a character the font does not map, so the missing glyph is never
  // returned as a match. Numbers above 0xFFFF do not fit Glyph.
  if (glyph == 0 || glyph > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<Glyph>(glyph);
}

std::optional<Glyph> Font::glyphForName(std::string const& name) const {
  std::lock_guard lock(_mutex);
  FaceLock const face(*_impl->face);
  if (name.empty() || !FT_HAS_GLYPH_NAMES(face.face())) {
    return std::nullopt;
  }
  FT_UInt const glyph = FT_Get_Name_Index(face.face(), name.c_str());
  // FT_Get_Name_Index answers 0 for an unknown name, which is also the index of a font's first
  // glyph: a name is found only when that glyph really bears it.
  if (glyph > 0xFFFF) {
    return std::nullopt;
  }
  // When glyph 0 is called ".notdef", asking for ".notdef" returns 0, while an unknown name also
  // gets 0 from FreeType but differs from the name found and gives nullopt.
  if (glyph == 0) {
    char found[64] = {};
    if (FT_Get_Glyph_Name(face.face(), 0, found, sizeof found) != 0 || name != found) {
      return std::nullopt;
    }
  }
  return static_cast<Glyph>(glyph);
}

double Font::advanceForGlyph(Glyph glyph) const {
  // Needed although the method is const: a first request writes to the metrics cache.
  std::lock_guard lock(_mutex);
  return _impl->advance(glyph);
}

hxc::Rect Font::boundingRectForGlyph(Glyph glyph) const {
  std::lock_guard lock(_mutex);
  return _impl->inkBox(glyph);
}

hxc::Rect Font::boundingRectForGlyphs(std::vector<Glyph> const& glyphs) const {
  std::lock_guard lock(_mutex);
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (Glyph glyph : glyphs) {
    hxc::Rect const box = _impl->inkBox(glyph);
    // Skipping glyphs without ink keeps a space from pulling the union to the origin. A box that
    // is flat in one direction only still counts.
    if (box.size.width == 0.0 && box.size.height == 0.0) {
      continue;
    }
    // The first box replaces the starting zeros instead of being compared with them: boxes from 2
    // to 5 and from 3 to 9 give 2 to 9, not 0 to 9.
    minX = any ? std::min(minX, box.minx()) : box.minx();
    minY = any ? std::min(minY, box.miny()) : box.miny();
    maxX = any ? std::max(maxX, box.maxx()) : box.maxx();
    maxY = any ? std::max(maxY, box.maxy()) : box.maxy();
    any = true;
  }
  return any ? hxc::Rect(minX, minY, maxX - minX, maxY - minY) : hxc::Rect();
}

namespace {

// The tags of one layout list, read through HarfBuzz's paged getters.
template <typename Getter> std::vector<hb_tag_t> coreTextLayoutTags(Getter const& get) {
  std::vector<hb_tag_t> tags;
  hb_tag_t page[32];
  for (unsigned start = 0;; start += 32) {
    // Going in, count is the room in the page; coming out, the number of tags written. With 40
    // tags the first call gives 32 and goes on, the second gives 8 and ends, as 32 + 8 reaches the
    // total.
    unsigned count = 32;
    unsigned const total = get(start, &count, page);
    tags.insert(tags.end(), page, page + count);
    // The test for 0 ends the loop even if a getter reports a total it does not deliver.
    if (count == 0 || start + count >= total) {
      return tags;
    }
  }
}

template <typename Getter> std::optional<unsigned> coreTextLayoutIndex(Getter const& get, hb_tag_t tag) {
  std::vector<hb_tag_t> const tags = coreTextLayoutTags(get);
  auto const found = std::find(tags.begin(), tags.end(), tag);
  // The position in the whole list, across pages, is the index HarfBuzz expects for that script or
  // language in its next call.
  return found == tags.end() ? std::nullopt : std::optional<unsigned>(unsigned(found - tags.begin()));
}

} // namespace

bool Font::hasOpenTypeLayout(uint32_t script, uint32_t language, uint32_t feature) const {
  std::lock_guard lock(_mutex);
  hb_font_t* const shaper = _impl->ensureShaper();
  if (shaper == nullptr) {
    return false;
  }
  hb_face_t* const face = hb_font_get_face(shaper);
  // Script, language and feature must all be found in the same table: a script in GSUB and a
  // feature only in GPOS do not add up to a match.
  for (hb_tag_t const table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    std::optional<unsigned> const scriptIndex = coreTextLayoutIndex(
        [&](unsigned start, unsigned* count, hb_tag_t* tags) {
          return hb_ot_layout_table_get_script_tags(face, table, start, count, tags);
        },
        script);
    if (!scriptIndex) {
      continue;
    }
    unsigned languageIndex = HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX;
    if (language != 0) {
      std::optional<unsigned> const found = coreTextLayoutIndex(
          [&](unsigned start, unsigned* count, hb_tag_t* tags) {
            return hb_ot_layout_script_get_language_tags(face, table, *scriptIndex, start, count, tags);
          },
          language);
      // A language the script does not list fails for this table; the script's default language
      // system is not tried in its place.
      if (!found) {
        continue;
      }
      languageIndex = *found;
    }
    if (feature == 0 || coreTextLayoutIndex(
                            [&](unsigned start, unsigned* count, hb_tag_t* tags) {
                              return hb_ot_layout_language_get_feature_tags(face, table, *scriptIndex,
                                                                            languageIndex, start, count, tags);
                            },
                            feature)) {
      return true;
    }
  }
  return false;
}

std::vector<PlacedGlyph> Font::shape(std::u32string const& text, int ligatureLevel) const {
  std::lock_guard lock(_mutex);
  // ensureShaper has to run first, as shapeWithHarfBuzz uses the shaper it leaves behind. Without
  // one, ligatureLevel has no effect.
  return _impl->ensureShaper() != nullptr ? _impl->shapeWithHarfBuzz(text, ligatureLevel)
                                          : _impl->layOutGlyphByGlyph(text);
}

} // namespace hxt::coretext
