// zd::pdf::Font and its kinds, FontDescriptor and FontCollection: the fonts of a PDF page as
// text extraction needs them: how a shown string's bytes become character codes and Unicode
// text, how wide each code is, and the ascent and descent of its boxes.
//
// Class tree: Font; SimpleFont (Type1Font, MMType1Font, Type3Font, TrueTypeFont); CompositeFont
// (Type0Font; CIDFont with CIDType0Font and CIDType2Font).
//
// Built from the font dictionaries when a page is scanned, immutable afterwards, used on the
// scanning thread; the fonts keep no reference into the PDF document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/display/PDFCharacterMap.h"
#include "platform/coregraphics/PDFParsedDocument.h"

namespace zd::pdf {

using hxt::coregraphics::PDFObject;

// One character code of a shown string and its text (one or more UTF-16 units).
struct DecodedCode {
  uint32_t code = 0;
  std::u16string text;
};

struct FontDescriptor {
  // Thousandths of text space; descent normally negative.
  double ascent = 0;
  double descent = 0;

  // Absent when the dictionary's Type is not FontDescriptor.
  [[nodiscard]] static std::optional<FontDescriptor> withPDFDictionary(PDFObject const& dictionary);
};

enum class FontEncoding : int32_t { none = 0, macRoman = 1, windows1252 = 2 };

class Font {
public:
  virtual ~Font() = default;

  // The font of a dictionary whose Type is Font, chosen by its Subtype; null otherwise.
  [[nodiscard]] static std::shared_ptr<Font> fontWithDictionary(PDFObject const& dictionary);

  // The codes of a string and their text; absent when the string gives no text.
  [[nodiscard]] virtual std::optional<std::vector<DecodedCode>> stringWithPDFString(std::string const& bytes) const = 0;
  // The code's width in thousandths of text space times the font size.
  [[nodiscard]] virtual double widthOfCharacter(uint32_t code, double fontSize) const;
  [[nodiscard]] virtual std::optional<FontDescriptor> fontDescriptor() const { return _fontDescriptor; }

  [[nodiscard]] std::shared_ptr<CMap> const& toUnicode() const { return _toUnicode; }
  [[nodiscard]] FontEncoding encoding() const { return _encoding; }
  [[nodiscard]] std::map<uint32_t, double> const& widths() const { return _widths; }

protected:
  Font() = default;
  // A font of the subtype, initialised from the dictionary; null for an unknown subtype.
  [[nodiscard]] static std::shared_ptr<Font> makeFontOfSubtype(std::string const& subtype, PDFObject const& dictionary);
  // Widths, descriptor and ToUnicode map, in this order.
  virtual void initWithFontDictionary(PDFObject const& dictionary);
  virtual void setWidthsWithFontDictionary(PDFObject const& dictionary);

  std::shared_ptr<CMap> _toUnicode;
  std::optional<FontDescriptor> _fontDescriptor;
  FontEncoding _encoding = FontEncoding::none;
  std::map<uint32_t, double> _widths;
};

class SimpleFont : public Font {
public:
  std::optional<std::vector<DecodedCode>> stringWithPDFString(std::string const& bytes) const override;

protected:
  void initWithFontDictionary(PDFObject const& dictionary) override;
  void setWidthsWithFontDictionary(PDFObject const& dictionary) override;
  void setEncodingWithEncodingObject(PDFObject const& encoding, int depth);
};

class Type1Font final : public SimpleFont {};
class MMType1Font final : public SimpleFont {};
class TrueTypeFont final : public SimpleFont {};
// Glyph widths are in glyph space: the font matrix turns them into thousandths of text space.
class Type3Font final : public SimpleFont {
protected:
  void setWidthsWithFontDictionary(PDFObject const& dictionary) override;
};

class CompositeFont : public Font {
public:
  double widthOfCharacter(uint32_t code, double fontSize) const override;
  [[nodiscard]] double defaultWidth() const { return _defaultWidth; }

protected:
  void setWidthsWithFontDictionary(PDFObject const& dictionary) override;
  void setWidthsWithArray(PDFObject const& array);
  double _defaultWidth = 0;
};

class CIDFont : public CompositeFont {
public:
  std::optional<std::vector<DecodedCode>> stringWithPDFString(std::string const& bytes) const override;
};

class CIDType0Font final : public CIDFont {};

class CIDType2Font final : public CIDFont {
public:
  std::optional<std::vector<DecodedCode>> stringWithPDFString(std::string const& bytes) const override;
};

class Type0Font final : public CompositeFont {
public:
  std::optional<std::vector<DecodedCode>> stringWithPDFString(std::string const& bytes) const override;
  double widthOfCharacter(uint32_t code, double fontSize) const override;
  // The descriptor of the last descendant font.
  std::optional<FontDescriptor> fontDescriptor() const override;

protected:
  void initWithFontDictionary(PDFObject const& dictionary) override;

private:
  std::vector<std::shared_ptr<CIDFont>> _descendantFonts;
};

// Fonts already built from indirect font dictionaries of one document (pages share their fonts).
using FontCache = std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Font>>;

class FontCollection {
public:
  // The fonts of a page's font resource dictionary, by resource name; fonts of indirect
  // dictionaries are taken from and added to the cache when one is given.
  explicit FontCollection(PDFObject const& fontDictionary, FontCache* cache = nullptr);
  [[nodiscard]] std::shared_ptr<Font> fontNamed(std::string const& name) const;

private:
  std::map<std::string, std::shared_ptr<Font>> _fonts;
};

} // namespace zd::pdf
