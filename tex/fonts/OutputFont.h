// hxt::OutputFont and its kinds: the drawable font behind an output font id (a native font, a
// TeX font drawn through an outline surrogate with its character-code map, or a TeX font drawn
// from GF bitmaps), and which Unicode code point each character code draws.
//
// Ownership: made by the output font manager in a shared block of its own class, cached there
// and shared with every node context that draws it.
// Threads: complete after its init, then only read, so any number of threads may use one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/String.h"
#include "tex/fonts/BackendFontIdentifier.h"

namespace hxc {
class Reader;
} // namespace hxc

namespace hxt {

class GfFile;
class SearchPaths;

class OutputFont {
public:
  virtual ~OutputFont() = default;

  // Identifies this font object among the live ones (its address); drawing contexts key their
  // per-font caches by it.
  [[nodiscard]] virtual uintptr_t uniqueId() const { return reinterpret_cast<uintptr_t>(this); }
  [[nodiscard]] virtual BackendFontIdentifier const& fontIdentifier() const = 0;
  // The code point to draw for a character code.
  [[nodiscard]] virtual char32_t unicodePointForCharacter(char32_t character) const = 0;
  // True when metrics come from the drawn font itself (native fonts), false when they come from
  // TeX font files (surrogates and GF fonts).
  [[nodiscard]] virtual bool nativeMetricsUsed() const = 0;
};

// A font drawn with an OpenType, TrueType or Type 1 font through the platform native-font back
// end, named by the identifier it holds.
class UnicodeOutputFont : public OutputFont {
public:
  [[nodiscard]] BackendFontIdentifier const& fontIdentifier() const override { return _identifier; }
  // The bytes of the file at the identifier's font path when the font was made of them (a
  // surrogate made of a Type 1 font), so that whoever draws it need not find and read the file
  // again; null otherwise.
  [[nodiscard]] std::shared_ptr<hxc::Data const> const& fontFileBytes() const { return _fontFileBytes; }

protected:
  BackendFontIdentifier _identifier;
  std::shared_ptr<hxc::Data const> _fontFileBytes;
};

class NativeOutputFont final : public UnicodeOutputFont {
public:
  // Copies the identifier; nothing is loaded until a context draws with the font.
  void safeInit(BackendFontIdentifier const& identifier) { _identifier = identifier; }

  [[nodiscard]] char32_t unicodePointForCharacter(char32_t character) const override { return character; }
  [[nodiscard]] bool nativeMetricsUsed() const override { return true; }
};

// A TeX font drawn with the outlines of another font file (its surrogate): a table of 256 code
// points says which character of the surrogate draws each 8-bit character code.
class Type1SurrogateOutputFont final : public UnicodeOutputFont {
public:
  using CodeTable = std::array<uint32_t, 256>;

  // From a surrogate mapping ("k2u") file: line 1 names the outline font (resolved in the font
  // search paths), lines 2 to 257 give the code points of codes 0 to 255 as decimal numbers
  // (leading blanks, optional sign, digits; 0 for a line without digits or a missing line);
  // later lines are ignored. Errors (plain): "Could not read ttf name from the k2u file",
  // "Could not find ttf file".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::Reader& reader, double pointSize,
                                                      std::shared_ptr<SearchPaths> const& searchPaths);
  // From a Type 1 font file (PFB or PFA bytes, found at fontPath): each code draws the glyph the
  // encoding puts there (the font's own, or the re-encoding a font map gives), as the code point
  // that the font's glyph names give it (see Type1SurrogateTable). The font name is the file name
  // without its extension; the bytes are kept (fontFileBytes). Errors: "Type1SurrogateOutputFont::initWithType1Font: " over the
  // reason the font cannot be read.
  using GlyphNames = std::array<std::string, 256>;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithType1Font(hxc::String const& fontPath,
                                                                   std::shared_ptr<hxc::Data const> bytes,
                                                                   double pointSize,
                                                                   GlyphNames const* encoding = nullptr);
  // The same font at another size: a copy of the tables, the identifier's point size changed.
  // What the font file gave is the same at every size, so it is read once per font.
  [[nodiscard]] std::shared_ptr<Type1SurrogateOutputFont> atPointSize(double pointSize) const;

  // table[c] for c below 256; 0 (nothing to draw) above: TeX fonts have 8-bit codes.
  [[nodiscard]] char32_t unicodePointForCharacter(char32_t character) const override;
  [[nodiscard]] bool nativeMetricsUsed() const override { return false; }
  [[nodiscard]] CodeTable const& codeTable() const { return _table; }
  // For a font made from a Type 1 font: the name of the glyph the code selects, so that a
  // drawing back end can reach glyphs whose names give no code point (a Type 1 font's Unicode
  // map only knows standard names). Empty for codes without a glyph, above 255, and for fonts
  // made from a mapping file.
  [[nodiscard]] std::string const& glyphNameForCharacter(char32_t character) const;
  // What a code point this font draws reads as in copied text and search. A private-use code
  // point (ours, given to a glyph whose name has no code point of its own: cmex's larger sizes,
  // the AMS and txfonts symbols, Dingbats; or the standard list's, for delimiter pieces) reads as
  // its glyph name's text, as the PDF's text map gives it: nothing for a piece of a delimiter,
  // U+FFFD for a name that names nothing. Any other code point reads as itself.
  [[nodiscard]] std::u32string textOfCodePoint(char32_t codePoint) const;

private:
  // Font name = fileName without its last extension; font path and point size as given.
  void _setIdentifier(hxc::String const& fileName, hxc::String const& fontPath, double pointSize);

  CodeTable _table{};
  GlyphNames _glyphNames;
};

class GfOutputFont final : public OutputFont {
public:
  // Keeps the point size, names the font "unknowngffont" and reads the GF file; an error of the
  // GF reader is returned unchanged.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::Reader& reader, double pointSize);

  [[nodiscard]] BackendFontIdentifier const& fontIdentifier() const override { return _identifier; }
  [[nodiscard]] char32_t unicodePointForCharacter(char32_t character) const override { return character; }
  [[nodiscard]] bool nativeMetricsUsed() const override { return false; }
  // The glyph bitmaps the GF drawing reads.
  [[nodiscard]] std::shared_ptr<GfFile> const& gfFile() const { return _gfFile; }

private:
  BackendFontIdentifier _identifier;
  std::shared_ptr<GfFile> _gfFile;
};

} // namespace hxt
