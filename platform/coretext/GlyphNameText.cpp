// hxt::coretext::textOfGlyphName: the order in which a glyph name's text is looked for.
#include "platform/coretext/GlyphNameText.h"

#include <algorithm>
#include <cstdint>

#include "common/core/HexDigit.h"
#include "platform/coretext/DistributionGlyphList.h"
#include "platform/coretext/SymbolGlyphTexts.h"
#include "platform/coretext/TexGlyphNames.h"

namespace hxt::coretext {

namespace {

// Components nested deeper than this ("a_b.c_d.e...") are not followed: no real name needs it.
constexpr int kMaximumDepth = 4;

bool isScalarValue(char32_t character) {
  return character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
}

// The characters of the glyph list's UTF-16 digits ("00530053": "SS"); nullopt if they are not
// well-formed UTF-16.
std::optional<std::u32string> textOfUtf16Hex(std::string_view digits) {
  std::u32string text;
  char16_t high = 0;
  for (size_t at = 0; at + 4 <= digits.size(); at += 4) {
    char32_t unit = 0;
    for (char const c : digits.substr(at, 4)) {
      int const value = hxc::hexDigitValue(c);
      if (value < 0) {
        return std::nullopt;
      }
      unit = unit * 16 + char32_t(value);
    }
    if (high != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) {
        return std::nullopt;
      }
      text += char32_t(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = char16_t(unit);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      text += unit;
    }
  }
  if (high != 0 || digits.size() % 4 != 0) {
    return std::nullopt;
  }
  return text;
}

// "uni" and groups of four digits ("uni00660069": "fi"), or "u" and four to six ("u1D538").
std::optional<std::u32string> textOfCodeName(std::string_view name) {
  auto const characterOf = [](std::string_view digits) -> std::optional<char32_t> {
    char32_t character = 0;
    for (char const c : digits) {
      if (hxc::hexDigitValue(c) < 0 || (c >= 'a' && c <= 'f')) { // the names' digits are upper case
        return std::nullopt;
      }
      character = character * 16 + char32_t(hxc::hexDigitValue(c));
    }
    return isScalarValue(character) ? std::optional<char32_t>(character) : std::nullopt;
  };
  if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
    std::u32string text;
    for (size_t at = 3; at < name.size(); at += 4) {
      std::optional<char32_t> const character = characterOf(name.substr(at, 4));
      if (!character) {
        return std::nullopt;
      }
      text += *character;
    }
    return text;
  }
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    if (std::optional<char32_t> const character = characterOf(name.substr(1))) {
      return std::u32string(1, *character);
    }
  }
  return std::nullopt;
}

// A ligature's presentation form reads as its letters: "ffi", never U+FB03.
std::u32string withLigatureLetters(std::u32string const& text) {
  static std::u32string_view const kLigatures[] = {U"ff",  U"fi",      U"fl", U"ffi",
                                                   U"ffl", U"\u017Ft", U"st"};
  std::u32string letters;
  for (char32_t const character : text) {
    if (character >= 0xFB00 && character <= 0xFB06) {
      letters += kLigatures[character - 0xFB00];
    } else {
      letters += character;
    }
  }
  return letters;
}

// The text of a whole name, without the rules for suffixes and components.
std::optional<std::u32string> textOfWholeName(std::string_view name, std::string_view fontName,
                                              bool dingbatFont) {
  if (std::optional<std::u32string> symbol = symbolGlyphText(name, dingbatFont)) {
    return symbol;
  }
  // LaTeX's picture fonts (line10, lcircle10) name their segments "a1" and so on, the names of
  // dingbats: outside a dingbat font they are no text at all.
  bool const numbered =
      name.size() > 1 && name[0] == 'a' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (numbered && !dingbatFont) {
    return std::u32string();
  }
  if (std::string const listed = distributionGlyphListHex(name, fontName); !listed.empty()) {
    if (std::optional<std::u32string> const text = textOfUtf16Hex(listed)) {
      return withLigatureLetters(*text);
    }
  }
  if (std::u32string text = textOfTexGlyphName(name); !text.empty()) {
    return text;
  }
  return textOfCodeName(name);
}

std::optional<std::u32string> textOf(std::string_view name, std::string_view fontName,
                                     bool dingbatFont, int depth) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (std::optional<std::u32string> whole = textOfWholeName(name, fontName, dingbatFont)) {
    return whole;
  }
  if (depth >= kMaximumDepth) {
    return std::nullopt;
  }
  // A variant of a glyph ("a.sc", "one.oldstyle", "f_i.alt") reads as the glyph.
  if (size_t const dot = name.find('.'); dot != std::string_view::npos) {
    return dot == 0 ? std::nullopt : textOf(name.substr(0, dot), fontName, dingbatFont, depth + 1);
  }
  // A ligature named by its components ("f_f_i") reads as their texts joined; one component
  // that names nothing leaves the whole unnamed.
  if (name.find('_') == std::string_view::npos) {
    return std::nullopt;
  }
  std::u32string joined;
  size_t start = 0;
  while (start <= name.size()) {
    size_t const end = std::min(name.find('_', start), name.size());
    std::optional<std::u32string> const part =
        textOf(name.substr(start, end - start), fontName, dingbatFont, depth + 1);
    if (!part) {
      return std::nullopt;
    }
    joined += *part;
    start = end + 1;
  }
  return joined;
}

void appendUtf16Hex(std::string& hex, char32_t character) {
  static char const kDigits[] = "0123456789abcdef";
  auto const unit = [&hex](uint32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
      hex += kDigits[(value >> shift) & 0xF];
    }
  };
  if (character >= 0x10000) {
    uint32_t const offset = uint32_t(character) - 0x10000;
    unit(0xD800 + (offset >> 10));
    unit(0xDC00 + (offset & 0x3FF));
  } else {
    unit(uint32_t(character));
  }
}

} // namespace

std::optional<std::u32string> textOfGlyphName(std::string_view glyphName,
                                              std::string_view fontName) {
  return textOf(glyphName, fontName, isDingbatFontName(fontName), 0);
}

std::string glyphNameTextHex(std::string_view glyphName, std::string_view fontName) {
  std::optional<std::u32string> const text = textOfGlyphName(glyphName, fontName);
  if (!text) {
    return "fffd";
  }
  std::string hex;
  for (char32_t const character : *text) {
    appendUtf16Hex(hex, character);
  }
  return hex;
}

} // namespace hxt::coretext
