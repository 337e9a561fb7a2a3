// hxt::OutputFont kinds: reading surrogate mapping files, Type 1 surrogates and GF fonts.
#include "tex/fonts/OutputFont.h"

#include <algorithm>
#include <optional>

#include "common/core/LineReader.h"
#include "platform/coretext/GlyphNameText.h"
#include "platform/coretext/Type1Surrogate.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/GfFile.h"
#include "tex/fonts/Type1SurrogateTable.h"

namespace hxt {

// ---- Surrogate fonts ----

void Type1SurrogateOutputFont::_setIdentifier(hxc::String const& fileName, hxc::String const& fontPath,
                                              double pointSize) {
  _identifier = BackendFontIdentifier(fileName.stringByDeletingPathExtension(), fontPath, pointSize,
                                      kFontVariantRegular);
}

std::shared_ptr<hxc::BaseError<>> Type1SurrogateOutputFont::init(hxc::Reader& reader, double pointSize,
                                                                 std::shared_ptr<SearchPaths> const& searchPaths) {
  // The size is stored before anything can fail, so a font whose init returns an error still
  // carries it, with name and path as they were.
  _identifier.pointSize = pointSize;
  hxc::LineReader lines(reader);
  auto const [fontFileName, haveName] = lines.readLine();
  if (!haveName) {
    return hxc::makeError("Could not read ttf name from the k2u file");
  }
  // Without search paths the value-initialised pair has found false, so that case ends in the same
  // "Could not find ttf file" error as a name that does not resolve.
  auto const [fontPath, found] =
      searchPaths ? searchPaths->resolvePath(fontFileName, ESearchPathSet::Fonts) : std::pair<hxc::String, bool>();
  if (!found) {
    return hxc::makeError("Could not find ttf file");
  }
  _setIdentifier(fontFileName, fontPath, pointSize);
  // A line that is missing (or not UTF-8) reads as no line: its code maps to 0.
  for (uint32_t& codePoint : _table) {
    auto const [line, haveLine] = lines.readLine();
    codePoint = haveLine ? static_cast<uint32_t>(line.integerValue()) : 0;
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Type1SurrogateOutputFont::initWithType1Font(
    hxc::String const& fontPath, std::shared_ptr<hxc::Data const> bytes, double pointSize,
    GlyphNames const* encoding) {
  _identifier.pointSize = pointSize;
  if (!bytes) {
    return hxc::makeError("Type1SurrogateOutputFont::initWithType1Font: no font bytes");
  }
  // An empty reason is the sign of success, so glyphs may be used only after this test. Up to here
  // only the point size of this font has changed.
  auto [glyphs, reason] = coretext::readType1GlyphTable(bytes);
  if (!reason.empty()) {
    return hxc::makeError("Type1SurrogateOutputFont::initWithType1Font",
                          hxc::makeError(hxc::String(reason)));
  }
  // The replacement must come before the table is made, since the encoding decides which glyph,
  // and so which code point and name, each code gets.
  if (encoding) {
    glyphs.encoding = *encoding;
  }
  Type1SurrogateTable table = makeType1SurrogateTable(glyphs);
  _table = table.codePoints;
  _glyphNames = std::move(table.glyphNames);
  _setIdentifier(fontPath.lastPathComponent(), fontPath, pointSize);
  _fontFileBytes = std::move(bytes);
  return nullptr;
}

std::shared_ptr<Type1SurrogateOutputFont>
Type1SurrogateOutputFont::atPointSize(double pointSize) const {
  // The copy duplicates both tables but shares the font file bytes through their pointer. This
  // font is left untouched, so other holders can go on reading it.
  auto font = std::make_shared<Type1SurrogateOutputFont>(*this);
  font->_identifier.pointSize = pointSize;
  return font;
}

char32_t Type1SurrogateOutputFont::unicodePointForCharacter(char32_t character) const {
  return character < _table.size() ? static_cast<char32_t>(_table[character]) : 0;
}

std::string const& Type1SurrogateOutputFont::glyphNameForCharacter(char32_t character) const {
  // The result is a reference, so the empty name needs static storage to outlive the call.
  static std::string const none;
  return character < _glyphNames.size() ? _glyphNames[character] : none;
}

std::u32string Type1SurrogateOutputFont::textOfCodePoint(char32_t codePoint) const {
  // Our own private code points, and the private-use ones the standard glyph list gives the
  // pieces of big delimiters ("parenleftex" is U+F8EC).
  bool const isPrivate = isPrivateSurrogateCodePoint(codePoint);
  // When several codes draw the same code point, the lowest one is found and its glyph name
  // decides the text.
  auto const code = std::find(_table.begin(), _table.end(), uint32_t(codePoint));
  // A private code point that is not in the table has no glyph name to look up, so it too reads as
  // itself.
  if (!isPrivate || code == _table.end()) {
    return std::u32string(1, codePoint);
  }
  std::string const& name = _glyphNames[size_t(code - _table.begin())];
  std::optional<std::u32string> text = coretext::textOfGlyphName(name, _identifier.fontName.getStdString());
  // An empty text is still a text and is returned as it is; U+FFFD stands in only when the
  // optional holds nothing.
  return text ? *text : std::u32string(1, U'\uFFFD');
}

// ---- GF fonts ----

std::shared_ptr<hxc::BaseError<>> GfOutputFont::init(hxc::Reader& reader, double pointSize) {
  _identifier = BackendFontIdentifier("unknowngffont", "", pointSize, kFontVariantRegular);
  // The file is read into a local object and stored only on success, so a failed read leaves
  // _gfFile as it was.
  auto file = std::make_shared<GfFile>();
  if (auto error = file->init(reader)) {
    return error;
  }
  _gfFile = std::move(file);
  return nullptr;
}

} // namespace hxt
