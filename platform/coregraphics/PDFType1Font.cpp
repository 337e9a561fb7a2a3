// hxt::coregraphics::PDFType1Font: see PDFType1Font.h.
#include "platform/coregraphics/PDFType1Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H

#include "platform/coregraphics/PDFFontFreeTypeFace.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coregraphics/Type1FontProgram.h"
#include "platform/coretext/GlyphNameText.h"

namespace hxt::coregraphics {

// Spreads the glyphs of one Type 1 face over simple PDF fonts and writes each font out. Creation
// opens the face and notes which code its own encoding gives a glyph; codeFor then fills the code
// table of the last font as glyphs turn up, and write turns one table into PDF objects. The tables
// are all that passes between the two, so a font should be written only after its last new glyph
// has its code: a later one would be missing from the widths, names and embedded subset. Work on
// the FreeType face is done under its FaceLock, taken afresh by each method that needs it.
struct PDFType1Font::Face : PDFFontFreeTypeFace {};

// Defined here, where Face is complete, because the unique_ptr to it cannot be destroyed through
// the header's forward declaration.
PDFType1Font::~PDFType1Font() = default;

std::pair<std::unique_ptr<PDFType1Font>, std::shared_ptr<hxc::BaseError<>>> PDFType1Font::create(
    std::string_view file) {
  std::unique_ptr<PDFType1Font> font(new PDFType1Font);
  // Parsing comes before FreeType sees the file, so a damaged program is reported with its own
  // error.
  auto [program, error] = Type1FontProgram::parse(file);
  if (error) {
    return {nullptr, error};
  }
  font->_fontName = program->fontName();
  font->_face = std::make_unique<Face>();
  if (!font->_face->open(file, 0)) {
    return {nullptr, hxc::makeError("PDFType1Font: FreeType cannot load the font")};
  }
  // The lock puts back the character map the face was read with.
  coretext::freetype::FaceLock const lock(*font->_face->shared);
  FT_Face const opened = lock.face();
  // Glyph names are required because write identifies glyphs by name, both in /Differences and
  // when it picks the subset.
  if (!FT_HAS_GLYPH_NAMES(opened)) {
    return {nullptr, hxc::makeError("PDFType1Font: FreeType cannot load the font")};
  }
  // The font's own encoding: the codes TeX's font metrics use with it.
  for (int charmap = 0; charmap < opened->num_charmaps; ++charmap) {
    FT_Encoding const encoding = opened->charmaps[charmap]->encoding;
    if (encoding == FT_ENCODING_ADOBE_CUSTOM || encoding == FT_ENCODING_ADOBE_STANDARD ||
        encoding == FT_ENCODING_ADOBE_EXPERT || encoding == FT_ENCODING_ADOBE_LATIN_1) {
      // FT_Get_First_Char and FT_Get_Next_Char walk the active character map, so it has to be
      // selected first. They give glyph 0 at the end, or at once for an empty map.
      FT_Set_Charmap(opened, opened->charmaps[charmap]);
      FT_UInt glyph = 0;
      for (FT_ULong code = FT_Get_First_Char(opened, &glyph); glyph != 0;
           code = FT_Get_Next_Char(opened, code, &glyph)) {
        if (code < 256) {
          // Codes come in ascending order and emplace keeps the first entry, so a glyph encoded at
          // both 32 and 160 prefers 32.
          font->_preferredCodes.emplace(glyph, uint8_t(code));
        }
      }
      // Only the first matching map counts. With none, no glyph has a preferred code and codes are
      // handed out from 0 up.
      break;
    }
  }
  return {std::move(font), nullptr};
}

// A glyph keeps its first code and advance for good; a different width on a later call is ignored.
PDFType1Font::Code PDFType1Font::codeFor(uint32_t glyph, double width) {
  uint32_t const glyphCount = _face->shared->glyphCount();
  if (glyph >= glyphCount) {
    glyph = 0;
  }
  // Sized once for the whole face, so the pointers knownCode gives out stay valid as more glyphs
  // are added.
  if (_codes.empty()) {
    _codes.resize(glyphCount);
    _hasCode.resize(glyphCount);
  }
  if (_hasCode[glyph]) {
    return _codes[glyph];
  }
  auto const isFree = [](SimpleFont const& font, int code) { return font.glyphs[size_t(code)] < 0; };
  auto const preferred = _preferredCodes.find(glyph);
  int code = -1;
  // Only the last font can have room: a new one is opened only after this search finds all 256
  // codes taken, so the 257th distinct glyph starts font 1.
  if (!_fonts.empty()) {
    SimpleFont const& last = _fonts.back();
    if (preferred != _preferredCodes.end() && isFree(last, preferred->second)) {
      code = preferred->second;
    } else {
      // The lowest free code may be the preferred code of a glyph not yet seen, which then has to
      // take another one in its turn.
      for (int candidate = 0; candidate < 256 && code < 0; ++candidate) {
        code = isFree(last, candidate) ? candidate : -1;
      }
    }
  }
  if (code < 0) {
    SimpleFont fresh;
    fresh.glyphs.fill(-1);
    fresh.advances.fill(0.0);
    _fonts.push_back(fresh);
    code = preferred != _preferredCodes.end() ? preferred->second : 0;
  }
  double advance = 0.0;
  if (std::isfinite(width)) {
    advance = width;
  } else {
    coretext::freetype::FaceLock const lock(*_face->shared);
    FT_Face const face = lock.face();
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      advance = pdfFontThousandths(face, face->glyph->metrics.horiAdvance);
    }
  }
  // Widths in tenths of a thousandth, as pdftex writes them: a text's pen then advances as in
  // pdflatex's file, and a reader that joins glyphs into words by their gaps joins ours alike.
  advance = std::round(advance * 10.0) / 10.0;
  SimpleFont& font = _fonts.back();
  font.glyphs[size_t(code)] = int32_t(glyph);
  font.advances[size_t(code)] = advance;
  Code const result{uint32_t(_fonts.size() - 1), uint8_t(code), advance};
  _codes[glyph] = result;
  _hasCode[glyph] = true;
  return result;
}

// The order of the glyphs matters to the hash; write passes them sorted from a set, so the order
// of first use does not change the tag.
std::string PDFType1Font::subsetTag(std::string_view fontName, std::vector<std::string> const& glyphs) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](std::string_view text) {
    for (char const character : text) {
      hash = (hash ^ static_cast<unsigned char>(character)) * 1099511628211ull;
    }
    // Closes each text with a separator, so that "ab", "c" and "a", "bc" feed different bytes to
    // the hash.
    hash = (hash ^ 0xFF) * 1099511628211ull;
  };
  mix(fontName);
  for (std::string const& glyph : glyphs) {
    mix(glyph);
  }
  std::string tag;
  for (int letter = 0; letter < 6; ++letter) {
    // Base 26 digits, lowest first: a hash of 27 would give BBAAAA.
    tag += char('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

std::shared_ptr<hxc::BaseError<>> PDFType1Font::write(PDFObjectWriter& writer, uint32_t index,
                                                      int32_t object) const {
  if (index >= _fonts.size()) {
    return hxc::makeError("PDFType1Font::write: no such font");
  }
  SimpleFont const& font = _fonts[index];
  std::vector<std::string> names(256);
  std::set<std::string> kept;
  // codeFor fills a code in every font it adds, so first and last always end up as real codes with
  // first <= last.
  int first = 256;
  int last = -1;
  {
    coretext::freetype::FaceLock const lock(*_face->shared);
    char name[256];
    for (int code = 0; code < 256; ++code) {
      int32_t const glyph = font.glyphs[size_t(code)];
      if (glyph < 0) {
        continue;
      }
      if (FT_Get_Glyph_Name(lock.face(), FT_UInt(glyph), name, sizeof name) != 0 || name[0] == '\0') {
        // An empty name marks a free code further down, so a glyph without a usable name still
        // needs one here.
        std::snprintf(name, sizeof name, ".notdef");
      }
      names[size_t(code)] = name;
      kept.insert(name);
      first = std::min(first, code);
      last = std::max(last, code);
    }
  }
  // The bytes parsed when the font was made: they parse again.
  auto const [parsed, damage] = Type1FontProgram::parse(_face->bytes());
  if (damage) {
    return damage;
  }
  std::string const tag = subsetTag(_fontName, std::vector<std::string>(kept.begin(), kept.end()));
  Type1FontProgram::Subset const subset = parsed->subset(kept, tag);
  std::string const baseName = tag + "+" + _fontName;

  std::string dictionary = "<< /Type /Font /Subtype /Type1 /BaseFont ";
  appendPDFName(dictionary, baseName);
  dictionary += " /FirstChar ";
  appendPDFInteger(dictionary, first);
  dictionary += " /LastChar ";
  appendPDFInteger(dictionary, last);
  dictionary += " /Widths [";
  // Free codes between first and last are written too, with width 0, since /Widths is indexed by
  // code minus /FirstChar.
  for (int code = first; code <= last; ++code) {
    appendPDFNumber(dictionary, font.advances[size_t(code)], 1);
    dictionary += code == last ? "]" : " ";
  }
  dictionary += " /Encoding << /Type /Encoding /Differences [";
  // A code number is written only where a run starts: glyphs a, b and c at codes 3, 4 and 7 give "
  // 3/a/b 7/c".
  bool inRun = false;
  for (int code = first; code <= last; ++code) {
    if (names[size_t(code)].empty()) {
      inRun = false;
      continue;
    }
    if (!inRun) {
      dictionary += ' ';
      appendPDFInteger(dictionary, code);
      inRun = true;
    }
    appendPDFName(dictionary, names[size_t(code)]);
  }
  // The numbers are reserved now because the font dictionary refers to these objects before they
  // are written.
  int32_t const descriptor = writer.reserveObject();
  int32_t const program = writer.reserveObject();
  int32_t const map = writer.reserveObject();
  dictionary += "] >> /FontDescriptor ";
  appendPDFInteger(dictionary, descriptor);
  dictionary += " 0 R /ToUnicode ";
  appendPDFInteger(dictionary, map);
  dictionary += " 0 R >>";
  writer.writeObject(object, dictionary);

  // The text of each code, for readers that take it from the map rather than from the names.
  // A piece of a delimiter or a line segment maps to nothing, so that readers neither repeat a
  // character nor guess from its code; a glyph nothing names maps to U+FFFD.
  std::vector<std::pair<uint32_t, std::string>> texts;
  for (int code = first; code <= last; ++code) {
    if (!names[size_t(code)].empty()) {
      texts.emplace_back(uint32_t(code),
                         coretext::glyphNameTextHex(names[size_t(code)], _fontName));
    }
  }
  std::string const cmap = pdfToUnicodeCMap(1, texts);
  writer.writeStream(map, "", cmap);

  // The descriptor, in thousandths of the font size.
  std::string text;
  {
    coretext::freetype::FaceLock const lock(*_face->shared);
    FT_Face const face = lock.face();
    auto units = [face](long value) { return pdfFontThousandths(face, value); };
    PS_FontInfoRec info{};
    bool const hasInfo = FT_Get_PS_Font_Info(face, &info) == 0;
    PS_PrivateRec privateDictionary{};
    bool const hasPrivate = FT_Get_PS_Font_Private(face, &privateDictionary) == 0;
    double const italicAngle = hasInfo ? double(info.italic_angle) : 0.0;
    // The ascender stands in for the cap height when the face has no glyph named H or cannot load
    // it.
    double capHeight = units(face->ascender);
    FT_UInt const capital = FT_Get_Name_Index(face, const_cast<char*>("H"));
    if (capital != 0 && FT_Load_Glyph(face, capital, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      capHeight = units(face->glyph->metrics.horiBearingY);
    }
    double const stemV = hasPrivate && privateDictionary.standard_width[0] > 0
                             ? units(privateDictionary.standard_width[0])
                             : 80.0;
    appendPDFFontDescriptorHead(text, face, baseName,
                                {italicAngle, units(face->bbox.yMax), units(face->bbox.yMin), capHeight, stemV});
  }
  // Lists the same names the subset was made from, run together as "/A/B".
  std::string charSet;
  for (std::string const& glyph : kept) {
    charSet += '/';
    charSet += glyph;
  }
  text += " /CharSet ";
  appendPDFLiteralString(text, charSet);
  text += " /FontFile ";
  appendPDFInteger(text, program);
  text += " 0 R >>";
  writer.writeObject(descriptor, text);

  // The three lengths tell a reader where the clear text, the encrypted part and the trailer of
  // the font program end, so they must come from the same subset as the bytes.
  std::string entries = "/Length1 ";
  appendPDFInteger(entries, int64_t(subset.length1));
  entries += " /Length2 ";
  appendPDFInteger(entries, int64_t(subset.length2));
  entries += " /Length3 ";
  appendPDFInteger(entries, int64_t(subset.length3));
  writer.writeStream(program, entries, subset.bytes);
  return nullptr;
}

} // namespace hxt::coregraphics
