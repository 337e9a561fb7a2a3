// hxt::coregraphics::PDFOpenTypeFont: see PDFOpenTypeFont.h.
#include "platform/coregraphics/PDFOpenTypeFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include "platform/coregraphics/PDFFontFreeTypeFace.h"
#include "platform/coregraphics/CFFCIDFont.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coregraphics/PDFType1Font.h"
#include "platform/coretext/GlyphNameText.h"

namespace hxt::coregraphics {

// Turns a TrueType or CFF font into a composite PDF font whose two-byte codes are the font's own
// glyph ids. create opens the face and inverts its Unicode character map; codeFor then records the
// glyphs shown with their widths; write comes last, since it embeds and describes just the glyphs
// recorded by then. Because ids serve as codes, both subsetting paths must preserve their meaning:
// subset keeps the ids in place, while cidKeyedSubset renumbers the glyphs and records each old id
// as a CID. FreeType works on a shared face under a FaceLock, HarfBuzz on the font's bytes.
struct PDFOpenTypeFont::Face : PDFFontFreeTypeFace {};

namespace {

// Surrogates are refused because they are halves of a UTF-16 pair, not characters: "uniD800"
// yields no text.
bool openTypeValidCharacter(unsigned long code) {
  return code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// The characters of "uniXXXX[XXXX...]" or "uXXXX[X[X]]"; empty for any other name.
std::u32string openTypeCharactersOfName(std::string_view name) {
  // Upper-case digits only, so "uni00e9" is not taken as a character. The callers pass at most six
  // digits, which cannot overflow the value.
  auto hexValue = [](std::string_view digits, unsigned long& value) {
    value = 0;
    for (char const digit : digits) {
      int const nibble = digit >= '0' && digit <= '9' ? digit - '0' : digit >= 'A' && digit <= 'F' ? digit - 'A' + 10 : -1;
      if (nibble < 0) {
        return false;
      }
      value = value * 16 + unsigned(nibble);
    }
    return true;
  };
  std::u32string characters;
  unsigned long value = 0;
  // "uni00660069" has eight digits, two groups of four, and gives U+0066 U+0069. One bad group
  // rejects the whole name. A malformed "uni" name cannot slip into the "u" form below, as "n" is
  // no hex digit.
  if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
    for (size_t at = 3; at < name.size(); at += 4) {
      if (!hexValue(name.substr(at, 4), value) || !openTypeValidCharacter(value)) {
        return {};
      }
      characters += char32_t(value);
    }
  } else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && hexValue(name.substr(1), value) &&
             openTypeValidCharacter(value)) {
    characters += char32_t(value);
  }
  return characters;
}

// HarfBuzz's face of a font's bytes (the bytes stay the caller's and must outlive the face).
hb_face_t* subsetSourceFace(std::string_view bytes, unsigned index) {
  hb_blob_t* blob = hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, index);
  // Drops this function's reference only; the face holds its own. The caller destroys the face.
  hb_blob_destroy(blob);
  return face;
}

// A subset input keeping .notdef and the glyphs (null when HarfBuzz cannot make one).
hb_subset_input_t* subsetInputKeeping(std::set<uint32_t> const& glyphs) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input != nullptr) {
    // The set belongs to the input, so it is filled here and not destroyed.
    hb_set_t* const kept = hb_subset_input_glyph_set(input);
    hb_set_add(kept, 0);
    for (uint32_t const glyph : glyphs) {
      hb_set_add(kept, glyph);
    }
  }
  return input;
}

} // namespace

PDFOpenTypeFont::~PDFOpenTypeFont() = default;

// Answers either a font and no error, or no font and an error. A font without a Unicode character
// map is still accepted: its glyphs then get their text from their names alone.
std::pair<std::unique_ptr<PDFOpenTypeFont>, std::shared_ptr<hxc::BaseError<>>> PDFOpenTypeFont::create(
    std::string_view file, uint32_t faceIndex) {
  std::unique_ptr<PDFOpenTypeFont> font(new PDFOpenTypeFont);
  font->_face = std::make_unique<Face>();
  auto failure = [] { return hxc::makeError("PDFOpenTypeFont: FreeType cannot load the font"); };
  if (!font->_face->open(file, faceIndex)) {
    return {nullptr, failure()};
  }
  // The lock puts back the character map the face was read with.
  coretext::freetype::FaceLock const lock(*font->_face->shared);
  FT_Face const face = lock.face();
  FT_ULong length = 0;
  // With no buffer and a length of 0, FreeType only reports the table's size, so success means the
  // table exists.
  bool const glyf = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &length) == 0;
  // The call above stored the glyf table's size here; left non-zero, it would ask the next call to
  // read that many bytes.
  length = 0;
  bool const cff = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, nullptr, &length) == 0;
  if (!FT_IS_SFNT(face) || (!glyf && !cff)) {
    return {nullptr, failure()};
  }
  font->_cff = cff;
  char const* name = FT_Get_Postscript_Name(face);
  font->_postScriptName = name != nullptr && name[0] != '\0' ? name : "Unnamed";
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    FT_UInt glyph = 0;
    // Codes come in ascending order and emplace keeps the first, so a glyph that serves both
    // U+0020 and U+00A0 reads as U+0020. Glyph 0 marks the end of the map.
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
         code = FT_Get_Next_Char(face, code, &glyph)) {
      font->_characters.emplace(glyph, char32_t(code));
    }
  }
  return {std::move(font), nullptr};
}

// An id outside the font, or too large for two bytes, is shown as .notdef, code 0. The first width
// recorded for a glyph stands: a later call with another width gets the first one back, since the
// PDF font holds one width per code.
PDFOpenTypeFont::Code PDFOpenTypeFont::codeFor(uint32_t glyph, double width) {
  if (glyph >= _face->shared->glyphCount() || glyph > 0xFFFF) {
    glyph = 0;
  }
  auto const known = _used.find(glyph);
  if (known != _used.end()) {
    return Code{uint16_t(glyph), known->second};
  }
  double advance = 0.0;
  // A NaN or infinite width means that the caller gives none, and the font's own advance is used;
  // it stays 0 if the glyph cannot be loaded.
  if (std::isfinite(width)) {
    advance = width;
  } else {
    coretext::freetype::FaceLock const lock(*_face->shared);
    FT_Face const face = lock.face();
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      advance = pdfFontThousandths(face, face->glyph->metrics.horiAdvance);
    }
  }
  _used.emplace(glyph, advance);
  if (glyph >= _advances.size()) {
    // Ids skipped over get NaN, which tells "never used" from a real width of 0. Recording glyph 7
    // first makes eight entries, with 0 to 6 NaN.
    _advances.resize(size_t(glyph) + 1, std::numeric_limits<double>::quiet_NaN());
  }
  _advances[glyph] = advance;
  return Code{uint16_t(glyph), advance};
}

std::pair<std::string, std::shared_ptr<hxc::BaseError<>>> PDFOpenTypeFont::subset(
    std::set<uint32_t> const& glyphs) const {
  hb_face_t* face = subsetSourceFace(_face->bytes(), _face->index());
  hb_subset_input_t* input = subsetInputKeeping(glyphs);
  std::string bytes;
  if (input != nullptr) {
    // Glyph 500 stays glyph 500, with the dropped ones left as empty places. Without this flag the
    // survivors would be renumbered and the codes already in the page content would show other
    // glyphs.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    // A PDF shows glyphs by id: the layout tables serve nothing there.
    hb_set_t* const dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (char const* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "mort"}) {
      hb_set_add(dropped, hb_tag_from_string(tag, 4));
    }
    if (hb_face_t* result = hb_subset_or_fail(face, input)) {
      hb_blob_t* out = hb_face_reference_blob(result);
      unsigned length = 0;
      char const* data = hb_blob_get_data(out, &length);
      // The data belongs to the blob, so it is copied before the blob goes.
      bytes.assign(data != nullptr ? data : "", length);
      hb_blob_destroy(out);
      hb_face_destroy(result);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  // Catches each failure above at once: no input, no subset, or a subset without bytes.
  if (bytes.empty()) {
    return {std::string(), hxc::makeError("PDFOpenTypeFont: HarfBuzz cannot subset the font")};
  }
  return {std::move(bytes), nullptr};
}

// Answers an empty string on failure rather than an error, and write then falls back to subset.
// The subset is made through a plan because the plan gives the mapping from new glyph ids to old
// ones, and owns it: it must outlive the reading of that mapping.
std::string PDFOpenTypeFont::cidKeyedSubset(std::set<uint32_t> const& glyphs) const {
  hb_face_t* face = subsetSourceFace(_face->bytes(), _face->index());
  hb_subset_input_t* input = subsetInputKeeping(glyphs);
  std::string bytes;
  if (input != nullptr) {
    if (hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face, input)) {
      if (hb_face_t* result = hb_subset_plan_execute_or_fail(plan)) {
        // The glyphs in their new order, each with its id in the whole font: its CID.
        hb_map_t const* const oldIds = hb_subset_plan_new_to_old_glyph_mapping(plan);
        // If glyphs 0, 5 and 9 are kept, their new ids are 0, 1 and 2 and this becomes {0, 5, 9},
        // so code 9 still finds its outline at place 2.
        std::vector<uint32_t> cids(hb_map_get_population(oldIds));
        bool complete = true;
        for (uint32_t glyph = 0; glyph < cids.size(); ++glyph) {
          // The new ids must run from 0 without a gap, since the CIDs are listed by position. One
          // gap leaves `complete` false for good and the result empty.
          complete = complete && hb_map_has(oldIds, glyph);
          cids[glyph] = complete ? hb_map_get(oldIds, glyph) : 0;
        }
        hb_blob_t* table = hb_face_reference_table(result, HB_TAG('C', 'F', 'F', ' '));
        unsigned length = 0;
        char const* data = hb_blob_get_data(table, &length);
        if (complete && data != nullptr) {
          bytes = cidKeyedCFF(std::string_view(data, length), cids);
        }
        hb_blob_destroy(table);
        hb_face_destroy(result);
      }
      hb_subset_plan_destroy(plan);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return bytes;
}

// Answers UTF-16 text, from the character map first and from the glyph's name otherwise; empty
// when neither tells.
std::string PDFOpenTypeFont::textOfGlyph(uint32_t glyph) const {
  std::string text;
  auto const mapped = _characters.find(glyph);
  if (mapped != _characters.end()) {
    // A ligature reads as its letters, not as its presentation form.
    static std::u32string_view const kLigatures[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"\u017Ft", U"st"};
    char32_t const character = mapped->second;
    // The table follows the order of the code points: U+FB03 is entry 3, "ffi".
    if (character >= 0xFB00 && character <= 0xFB06) {
      for (char32_t const letter : kLigatures[character - 0xFB00]) {
        appendPDFUTF16(text, letter);
      }
    } else {
      appendPDFUTF16(text, character);
    }
    return text;
  }
  coretext::freetype::FaceLock const lock(*_face->shared);
  FT_Face const face = lock.face();
  char buffer[128];
  if (!FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, glyph, buffer, sizeof buffer) != 0) {
    return text;
  }
  std::string_view name(buffer);
  name = name.substr(0, name.find('.')); // "a.sc", "f_i.alt": the variant of the same text
  size_t start = 0;
  // "f_i" is read as "f", then "i"; at the last component `end` is the name's size, so `start`
  // passes it and the loop ends. ".notdef" was cut to an empty name above and gives no text.
  while (start <= name.size() && !name.empty()) {
    size_t const end = std::min(name.find('_', start), name.size());
    std::string const component(name.substr(start, end - start));
    std::u32string characters = openTypeCharactersOfName(component);
    if (characters.empty()) {
      // The component may name another glyph of this font, whose mapped character then serves.
      FT_UInt const index = FT_Get_Name_Index(face, component.c_str());
      auto const through = index != 0 ? _characters.find(index) : _characters.end();
      if (through != _characters.end()) {
        characters += through->second;
      } else if (std::optional<std::u32string> const named =
                     coretext::textOfGlyphName(component, "");
                 named && !named->empty()) {
        // A name the font's map does not reach ("fi" of an older font) reads as the glyph lists
        // and our tables name it, as a Type 1 font's glyph of that name does.
        characters += *named;
      } else {
        // One unknown component discards the text gathered so far: no text is preferred to part of
        // it.
        return std::string();
      }
    }
    for (char32_t const character : characters) {
      appendPDFUTF16(text, character);
    }
    start = end + 1;
  }
  return text;
}

std::shared_ptr<hxc::BaseError<>> PDFOpenTypeFont::write(PDFObjectWriter& writer, int32_t object) const {
  std::set<uint32_t> glyphs;
  std::vector<std::string> ids;
  for (auto const& entry : _used) {
    glyphs.insert(entry.first);
    ids.push_back(std::to_string(entry.first));
  }
  // CFF outlines as a CID-keyed program of the kept glyphs alone (their names and the empty
  // places of the others left out); the OpenType subset keeping every glyph id otherwise.
  std::string bytes = _cff ? cidKeyedSubset(glyphs) : std::string();
  bool const bareCFF = !bytes.empty();
  if (!bareCFF) {
    auto [whole, error] = subset(glyphs);
    if (error) {
      return error;
    }
    bytes = std::move(whole);
  }
  std::string const baseName = PDFType1Font::subsetTag(_postScriptName, ids) + "+" + _postScriptName;
  // Reserved only after the subset has succeeded: an error returned later would leave these
  // numbers unwritten, and the writer's finish refuses such a document.
  int32_t const descendant = writer.reserveObject();
  int32_t const descriptor = writer.reserveObject();
  int32_t const program = writer.reserveObject();
  int32_t const map = writer.reserveObject();

  std::string text = "<< /Type /Font /Subtype /Type0 /BaseFont ";
  appendPDFName(text, baseName);
  text += " /Encoding /Identity-H /DescendantFonts [";
  appendPDFInteger(text, descendant);
  text += " 0 R] /ToUnicode ";
  appendPDFInteger(text, map);
  text += " 0 R >>";
  writer.writeObject(object, text);

  text = _cff ? "<< /Type /Font /Subtype /CIDFontType0 /BaseFont " : "<< /Type /Font /Subtype /CIDFontType2 /BaseFont ";
  appendPDFName(text, baseName);
  text += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
  appendPDFInteger(text, descriptor);
  text += " 0 R /W ";
  text += pdfCIDWidths(_used);
  // Identity holds because TrueType outlines always come from subset, which keeps the glyph ids.
  if (!_cff) {
    text += " /CIDToGIDMap /Identity";
  }
  text += " >>";
  writer.writeObject(descendant, text);

  text.clear();
  {
    coretext::freetype::FaceLock const lock(*_face->shared);
    FT_Face const face = lock.face();
    auto units = [face](long value) { return pdfFontThousandths(face, value); };
    double italicAngle = 0.0;
    if (auto const* post = static_cast<TT_Postscript const*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
      // The angle is 16.16 fixed point: -786432 becomes -12 degrees.
      italicAngle = double(post->italicAngle) / 65536.0;
    }
    // The ascender stands in for the capital height where the OS/2 table is absent, older than
    // version 2 (which introduced the field) or holds no positive value.
    double capHeight = units(face->ascender);
    if (auto const* os2 = static_cast<TT_OS2 const*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0) {
      capHeight = units(os2->sCapHeight);
    }
    appendPDFFontDescriptorHead(text, face, baseName,
                                {italicAngle, units(face->ascender), units(face->descender), capHeight, 80.0});
  }
  text += ' ';
  text += _cff ? "/FontFile3 " : "/FontFile2 ";
  appendPDFInteger(text, program);
  text += " 0 R >>";
  writer.writeObject(descriptor, text);
  if (_cff && !bareCFF) {
    writer.requireVersion("1.6"); // CFF outlines in their OpenType wrapper
  }
  // /Length1 is the size before compression; the writer adds /Length for the bytes as stored.
  writer.writeStream(program,
                     bareCFF ? "/Subtype /CIDFontType0C"
                     : _cff  ? "/Subtype /OpenType"
                             : "/Length1 " + std::to_string(bytes.size()),
                     bytes);

  // The map from codes (glyph ids) to text, in blocks of at most a hundred entries.
  std::vector<std::pair<uint32_t, std::string>> entries;
  for (uint32_t const glyph : glyphs) {
    std::string const textOf = textOfGlyph(glyph);
    // A glyph without known text is left out of the map; it still shows, but has no entry to
    // extract text by.
    if (!textOf.empty()) {
      std::string hex;
      appendPDFHexString(hex, textOf);
      // Strips the angle brackets: "<0041>" becomes "0041".
      entries.emplace_back(glyph, hex.substr(1, hex.size() - 2));
    }
  }
  std::string const cmap = pdfToUnicodeCMap(2, entries);
  writer.writeStream(map, "", cmap);
  return nullptr;
}

} // namespace hxt::coregraphics
