// zd::pdf fonts: dictionaries to widths, descriptors, maps and string decoding.
#include "core/display/PDFFonts.h"

#include <array>

#include "common/core/String.h"

namespace zd::pdf {

namespace {

using PDFCodePageTables = std::array<std::array<char16_t, 256>, 2>;

// The two code pages' units per byte, decoded once (0 for a byte the code page leaves undefined).
PDFCodePageTables makePDFCodePageTables() {
  // Row 0 is Mac Roman and row 1 Windows Latin 1, the order pdfCodePageTable indexes by. Each byte
  // is decoded as a string of its own, and a result is kept only if it is one character that fits
  // one UTF-16 unit.
  PDFCodePageTables made{};
  hxc::Encoding const encodings[2] = {hxc::Encoding::MacRoman, hxc::Encoding::WindowsLatin1};
  for (size_t t = 0; t < 2; ++t) {
    for (size_t byte = 0; byte < 256; ++byte) {
      uint8_t const value = uint8_t(byte);
      auto [text, decoded] = hxc::String::stringFromBytesWithEncoding(&value, 1, encodings[t]);
      made[t][byte] = decoded && text.length() == 1 && text.at(0) < 0x10000 ? char16_t(text.at(0)) : 0;
    }
  }
  return made;
}

std::array<char16_t, 256> const& pdfCodePageTable(FontEncoding encoding) {
  // Built on the first call and shared by all fonts; C++ makes the initialisation of a local
  // static happen once even with several threads.
  static PDFCodePageTables const tables = makePDFCodePageTables();
  // Any encoding but macRoman selects the Windows row, so callers must rule out none first, as
  // SimpleFont::stringWithPDFString does.
  return tables[encoding == FontEncoding::macRoman ? 0 : 1];
}

} // namespace

std::optional<FontDescriptor> FontDescriptor::withPDFDictionary(PDFObject const& dictionary) {
  // A missing Type gives an empty optional, which differs from the expected name, so it is refused
  // like a wrong one. Missing numbers, in contrast, become 0.
  if (dictionary.valueForKey("Type").nameValue() != std::optional<std::string>("FontDescriptor")) {
    return std::nullopt;
  }
  FontDescriptor descriptor;
  descriptor.ascent = dictionary.valueForKey("Ascent").numberValue().value_or(0.0);
  descriptor.descent = dictionary.valueForKey("Descent").numberValue().value_or(0.0);
  return descriptor;
}

// Doesn't check the dictionary's Type; fontWithDictionary does that before calling, while
// Type0Font calls this directly for its descendants.
std::shared_ptr<Font> Font::makeFontOfSubtype(std::string const& subtype, PDFObject const& dictionary) {
  std::shared_ptr<Font> font;
  if (subtype == "Type0") {
    font = std::make_shared<Type0Font>();
  } else if (subtype == "Type1") {
    font = std::make_shared<Type1Font>();
  } else if (subtype == "MMType1") {
    font = std::make_shared<MMType1Font>();
  } else if (subtype == "Type3") {
    font = std::make_shared<Type3Font>();
  } else if (subtype == "TrueType") {
    font = std::make_shared<TrueTypeFont>();
  } else if (subtype == "CIDFontType0") {
    font = std::make_shared<CIDType0Font>();
  } else if (subtype == "CIDFontType2") {
    font = std::make_shared<CIDType2Font>();
  } else {
    return nullptr;
  }
  // Called after construction, not from a constructor, because it is virtual: inside the base
  // constructor the overrides of the derived fonts wouldn't be reached.
  font->initWithFontDictionary(dictionary);
  return font;
}

std::shared_ptr<Font> Font::fontWithDictionary(PDFObject const& dictionary) {
  if (dictionary.valueForKey("Type").nameValue() != std::optional<std::string>("Font")) {
    return nullptr;
  }
  std::optional<std::string> const subtype = dictionary.valueForKey("Subtype").nameValue();
  return subtype ? makeFontOfSubtype(*subtype, dictionary) : nullptr;
}

void Font::initWithFontDictionary(PDFObject const& dictionary) {
  // Virtual, so each kind reads its own width entries: Widths for simple fonts, W and DW for
  // composite ones.
  setWidthsWithFontDictionary(dictionary);
  PDFObject const descriptor = dictionary.valueForKey("FontDescriptor");
  if (descriptor.isDictionary()) {
    _fontDescriptor = FontDescriptor::withPDFDictionary(descriptor);
  }
  PDFObject const toUnicode = dictionary.valueForKey("ToUnicode");
  // A ToUnicode entry that isn't a stream, such as a name, leaves the map null, as does a stream
  // whose data can't be read. The decoders then take their fallbacks.
  if (toUnicode.isStream()) {
    std::optional<std::string> const text = toUnicode.streamData();
    if (text) {
      _toUnicode = std::make_shared<CMap>(*text);
    }
  }
}

void Font::setWidthsWithFontDictionary(PDFObject const&) { _widths.clear(); }

// A code without a width counts as 0. A width of 500 at size 12 gives 6000, so a caller has to
// divide by 1000 to get 6 units of text space.
double Font::widthOfCharacter(uint32_t code, double fontSize) const {
  auto const found = _widths.find(code);
  return found != _widths.end() ? found->second * fontSize : 0.0;
}

// ---- Simple fonts ----

void SimpleFont::initWithFontDictionary(PDFObject const& dictionary) {
  Font::initWithFontDictionary(dictionary);
  PDFObject const encoding = dictionary.valueForKey("Encoding");
  if (!encoding.isNull()) {
    setEncodingWithEncodingObject(encoding, 0);
  }
}

// Takes a name, or a dictionary whose BaseEncoding is followed in turn. The depth limit ends a
// chain of dictionaries that refers back to itself. A name not listed here leaves the encoding as
// it was.
void SimpleFont::setEncodingWithEncodingObject(PDFObject const& encoding, int depth) {
  if (std::optional<std::string> const name = encoding.nameValue()) {
    if (*name == "MacRomanEncoding" || *name == "MacExpertEncoding") {
      _encoding = FontEncoding::macRoman;
    } else if (*name == "WinAnsiEncoding") {
      _encoding = FontEncoding::windows1252;
    }
  } else if (encoding.isDictionary() && depth < 8) {
    PDFObject const base = encoding.valueForKey("BaseEncoding");
    if (!base.isNull()) {
      setEncodingWithEncodingObject(base, depth + 1);
    }
  }
}

void SimpleFont::setWidthsWithFontDictionary(PDFObject const& dictionary) {
  _widths.clear();
  PDFObject const widths = dictionary.valueForKey("Widths");
  std::optional<int64_t> const firstChar = dictionary.valueForKey("FirstChar").integerValue();
  std::optional<int64_t> const lastChar = dictionary.valueForKey("LastChar").integerValue();
  // The bounds on FirstChar keep the cast and the sum below within 32 bits. LastChar has to be
  // present, but the length of the array decides how many widths are read.
  if (!widths.isArray() || !firstChar || !lastChar || *firstChar < 0 || *firstChar > 0xFFFF) {
    return;
  }
  size_t const count = widths.count();
  for (size_t i = 0; i < count && i <= 0xFFFF; ++i) {
    if (std::optional<double> const width = widths.at(i).numberValue()) {
      // The code comes from the position in the array, so an entry that isn't a number leaves a
      // gap without shifting later ones: with FirstChar 32, index 33 is code 65.
      _widths[uint32_t(*firstChar) + uint32_t(i)] = *width;
    }
  }
}

void Type3Font::setWidthsWithFontDictionary(PDFObject const& dictionary) {
  // Has to run first: it clears and fills the widths that are scaled below.
  SimpleFont::setWidthsWithFontDictionary(dictionary);
  PDFObject const matrix = dictionary.valueForKey("FontMatrix");
  std::optional<double> const scale = matrix.at(0).numberValue();
  if (matrix.count() == 6 && scale) {
    for (auto& [code, width] : _widths) {
      // Only the horizontal scale matters for a width. With 0.001 the widths stay as they are;
      // with 0.01 a width of 50 becomes 500. A matrix without six elements leaves them unscaled.
      width *= *scale * 1000.0;
    }
  }
}

// Gives one code per byte, from the first source available: the ToUnicode map, then the code page,
// then plain ASCII. With a map, a byte it doesn't cover still yields a code, whose text is the
// unit kNoCharacter.
std::optional<std::vector<DecodedCode>> SimpleFont::stringWithPDFString(std::string const& bytes) const {
  std::vector<DecodedCode> codes;
  codes.reserve(bytes.size());
  // The ToUnicode map says what the producer meant the text to be: it comes first.
  if (_toUnicode) {
    for (unsigned char const byte : bytes) {
      codes.push_back({byte, _toUnicode->unicodeCharacters(byte)});
    }
    return codes;
  }
  if (_encoding != FontEncoding::none) {
    std::array<char16_t, 256> const& table = pdfCodePageTable(_encoding);
    for (unsigned char const byte : bytes) {
      // One byte undefined in the code page makes the whole string give no text. Byte 0 is let
      // through because 0 in the table is also its proper value.
      if (table[byte] == 0 && byte != 0) {
        return std::nullopt;
      }
      codes.push_back({byte, std::u16string(1, table[byte])});
    }
    return codes;
  }
  for (unsigned char const byte : bytes) {
    // Bytes outside 0x01 to 0x7F get U+0000 as text but keep their code, so their widths can still
    // be looked up.
    codes.push_back({byte, std::u16string(1, byte >= 0x01 && byte <= 0x7F ? char16_t(byte) : char16_t(0))});
  }
  return codes;
}

// ---- Composite fonts ----

void CompositeFont::setWidthsWithFontDictionary(PDFObject const& dictionary) {
  _widths.clear();
  PDFObject const widths = dictionary.valueForKey("W");
  if (widths.isArray()) {
    setWidthsWithArray(widths);
  }
  if (std::optional<int64_t> const defaultWidth = dictionary.valueForKey("DW").integerValue()) {
    _defaultWidth = double(*defaultWidth);
  }
}

// Reads the two forms a W array mixes: a first code with a list of widths, or first, last and one
// width. In 1 [500 600] 10 12 700, codes 1 and 2 get 500 and 600, and codes 10 to 12 get 700; i
// goes 0, 2, 5. The second item tells the forms apart.
void CompositeFont::setWidthsWithArray(PDFObject const& array) {
  size_t const count = array.count();
  size_t i = 0;
  while (i < count) {
    std::optional<int64_t> const first = array.at(i).integerValue();
    PDFObject const next = array.at(i + 1);
    if (std::optional<int64_t> const last = next.integerValue()) {
      std::optional<double> const width = array.at(i + 2).numberValue();
      // The limit on the span keeps a damaged range from filling the map with a huge number of
      // entries. A refused range is still stepped over by three items, so the next group is read
      // from its start.
      if (first && width && *first >= 0 && *last >= *first && *last - *first <= 0xFFFF) {
        for (int64_t code = *first; code <= *last; ++code) {
          _widths[uint32_t(code)] = *width;
        }
      }
      i += 3;
    } else {
      if (first && *first >= 0 && next.isArray()) {
        size_t const elements = next.count();
        for (size_t k = 0; k < elements; ++k) {
          if (std::optional<int64_t> const width = next.at(k).integerValue()) {
            _widths[uint32_t(*first + int64_t(k))] = double(*width);
          }
        }
      }
      i += 2;
    }
  }
}

// Unlike the base version, a code without an entry takes the default width. A width recorded as 0
// stays 0.
double CompositeFont::widthOfCharacter(uint32_t code, double fontSize) const {
  auto const found = _widths.find(code);
  return (found != _widths.end() ? found->second : _defaultWidth) * fontSize;
}

namespace {

// Each pair of bytes is one code, high byte first: 00 41 is 0x0041. An odd last byte is dropped.
// The text is left empty for the caller to fill in.
std::vector<DecodedCode> pdfTwoByteCodes(std::string const& bytes) {
  std::vector<DecodedCode> codes;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t const code = (uint32_t(uint8_t(bytes[i])) << 8) | uint8_t(bytes[i + 1]);
    codes.push_back({code, {}});
  }
  return codes;
}

} // namespace

std::optional<std::vector<DecodedCode>> CIDFont::stringWithPDFString(std::string const& bytes) const {
  std::vector<DecodedCode> codes = pdfTwoByteCodes(bytes);
  for (DecodedCode& code : codes) {
    // Without a map the text is the code plus 30, kept to 16 bits: code 35 gives 65, the letter A.
    code.text = _toUnicode ? _toUnicode->unicodeCharacters(code.code)
                           : std::u16string(1, char16_t((code.code + 30) & 0xFFFF));
  }
  return codes;
}

std::optional<std::vector<DecodedCode>> CIDType2Font::stringWithPDFString(std::string const& bytes) const {
  std::vector<DecodedCode> codes = pdfTwoByteCodes(bytes);
  for (DecodedCode& code : codes) {
    // Differs from the CIDFont version only in the fallback: the code itself is the UTF-16 unit.
    // Two-byte codes fit in char16_t, so nothing is cut off.
    code.text = _toUnicode ? _toUnicode->unicodeCharacters(code.code) : std::u16string(1, char16_t(code.code));
  }
  return codes;
}

void Type0Font::initWithFontDictionary(PDFObject const& dictionary) {
  CompositeFont::initWithFontDictionary(dictionary);
  PDFObject const descendants = dictionary.valueForKey("DescendantFonts");
  size_t const count = descendants.count();
  for (size_t i = 0; i < count; ++i) {
    PDFObject const descendant = descendants.at(i);
    std::optional<std::string> const subtype = descendant.valueForKey("Subtype").nameValue();
    // Only the two CID subtypes go on to makeFontOfSubtype. Besides keeping the cast below valid,
    // this stops a Type0 font that lists itself as a descendant from being built without end.
    if (!descendant.isDictionary() || !subtype || (*subtype != "CIDFontType0" && *subtype != "CIDFontType2")) {
      continue;
    }
    if (auto font = std::dynamic_pointer_cast<CIDFont>(makeFontOfSubtype(*subtype, descendant))) {
      _descendantFonts.push_back(std::move(font));
    }
  }
}

// The font's own map comes before anything in the descendants. Without it the last descendant
// decodes the string, using its own map or fallback. With no descendants the result is an empty
// list, not an absent one.
std::optional<std::vector<DecodedCode>> Type0Font::stringWithPDFString(std::string const& bytes) const {
  if (_toUnicode) {
    std::vector<DecodedCode> codes = pdfTwoByteCodes(bytes);
    for (DecodedCode& code : codes) {
      code.text = _toUnicode->unicodeCharacters(code.code);
    }
    return codes;
  }
  if (_descendantFonts.empty()) {
    return std::vector<DecodedCode>();
  }
  return _descendantFonts.back()->stringWithPDFString(bytes);
}

double Type0Font::widthOfCharacter(uint32_t code, double fontSize) const {
  for (auto const& descendant : _descendantFonts) {
    double const width = descendant->widthOfCharacter(code, fontSize);
    // A width of 0 counts as no answer, and the next descendant is asked. Each descendant's own
    // default width has already been applied at this point.
    if (width > 0) {
      return width;
    }
  }
  return _defaultWidth;
}

// Takes the same descendant that decodes the strings; a descriptor in the Type0 dictionary itself
// isn't consulted.
std::optional<FontDescriptor> Type0Font::fontDescriptor() const {
  return _descendantFonts.empty() ? std::nullopt : _descendantFonts.back()->fontDescriptor();
}

FontCollection::FontCollection(PDFObject const& fontDictionary, FontCache* cache) {
  for (std::string const& name : fontDictionary.keys()) {
    PDFObject const dictionary = fontDictionary.valueForKey(name);
    if (!dictionary.isDictionary()) {
      continue;
    }
    // Only a dictionary with an object key can be cached; others are built anew for each
    // collection.
    auto const key = dictionary.objectKey();
    if (cache != nullptr && key) {
      auto const cached = cache->find(*key);
      if (cached != cache->end()) {
        // A null entry records a dictionary that gave no font, so it is neither built again nor
        // added under this name.
        if (cached->second) {
          _fonts[name] = cached->second;
        }
        continue;
      }
    }
    std::shared_ptr<Font> font = Font::fontWithDictionary(dictionary);
    // Stored before the move below, which would leave the pointer empty, and stored even when null
    // so that the failure is remembered.
    if (cache != nullptr && key) {
      (*cache)[*key] = font;
    }
    if (font) {
      _fonts[name] = std::move(font);
    }
  }
}

// Null covers both a name the page doesn't define and one whose dictionary gave no font.
std::shared_ptr<Font> FontCollection::fontNamed(std::string const& name) const {
  auto const found = _fonts.find(name);
  return found != _fonts.end() ? found->second : nullptr;
}

} // namespace zd::pdf
