// zd::pdf::CMap: a small PostScript tokeniser and the three blocks of a ToUnicode map.
#include "core/display/PDFCharacterMap.h"

#include <cctype>
#include <optional>

namespace zd::pdf {

namespace {

// Hex strings have their own kind because only they can be codes or destinations. Array brackets
// mark the list form of a range, and everything else is other, which CMap::parse matches by its
// text to find where blocks begin and end.
enum class CMapTokenKind { hex, arrayStart, arrayEnd, other };

struct CMapToken {
  CMapTokenKind kind = CMapTokenKind::other;
  std::string text; // the hexadecimal digits of a hex string, else the word
};

bool cmapIsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Splits the whole text in one pass, and each branch moves i forward, so the loop ends on any
// input. Unterminated strings or comments run to the end of the text; i may then pass n, which the
// loop condition tolerates.
std::vector<CMapToken> cmapTokens(std::string_view text) {
  std::vector<CMapToken> tokens;
  size_t i = 0;
  size_t const n = text.size();
  while (i < n) {
    char const c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
      ++i;
    } else if (c == '%') {
      while (i < n && text[i] != '\n' && text[i] != '\r') {
        ++i;
      }
    } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
      // Must be tested before the single '<' below, or a dictionary opening would be read as the
      // start of a hex string and swallow the text up to the next '>'.
      tokens.push_back({CMapTokenKind::other, "<<"});
      i += 2;
    } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
      tokens.push_back({CMapTokenKind::other, ">>"});
      i += 2;
    } else if (c == '<') {
      CMapToken token{CMapTokenKind::hex, {}};
      ++i;
      bool valid = true;
      while (i < n && text[i] != '>') {
        char const digit = text[i++];
        if (std::isxdigit(static_cast<unsigned char>(digit))) {
          token.text.push_back(digit);
        } else if (!std::isspace(static_cast<unsigned char>(digit))) {
          // A bad character doesn't stop the scan: the string is still read to its '>' and yields
          // one token, of kind other. The entry is then refused by its value but still takes up
          // the right number of tokens.
          valid = false;
        }
      }
      ++i; // the closing '>'
      if (!valid) {
        token.kind = CMapTokenKind::other;
      }
      tokens.push_back(std::move(token));
    } else if (c == '[') {
      tokens.push_back({CMapTokenKind::arrayStart, "["});
      ++i;
    } else if (c == ']') {
      tokens.push_back({CMapTokenKind::arrayEnd, "]"});
      ++i;
    } else if (c == '(') {
      // A literal string: skipped as one token (nested parentheses and escapes honoured).
      int depth = 0;
      while (i < n) {
        // The opening parenthesis is read here too and raises depth to 1, so the loop ends at its
        // own partner: "(a(b)c)" goes 1, 2, 1, 0. An escaped character is stepped over and never
        // counted.
        char const d = text[i++];
        if (d == '\\') {
          ++i;
        } else if (d == '(') {
          ++depth;
        } else if (d == ')' && --depth == 0) {
          break;
        }
      }
      tokens.push_back({CMapTokenKind::other, "()"});
    } else {
      size_t const start = i;
      // The first character is taken unchecked, so a name keeps its slash ("/CMapName" is one
      // token) and a stray delimiter still moves the scan on.
      ++i;
      while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && !cmapIsDelimiter(text[i])) {
        ++i;
      }
      tokens.push_back({CMapTokenKind::other, std::string(text.substr(start, i - start))});
    }
  }
  return tokens;
}

// A code: one to eight hexadecimal digits; longer ones are refused.
std::optional<uint32_t> cmapCodeValue(CMapToken const& token) {
  // Eight digits are the most that fit in 32 bits, so the conversion below can't overflow the
  // result. The digit count itself isn't kept: <41> and <0041> give the same code.
  if (token.kind != CMapTokenKind::hex || token.text.empty() || token.text.size() > 8) {
    return std::nullopt;
  }
  return uint32_t(std::stoul(token.text, nullptr, 16));
}

// A destination: UTF-16BE text, four digits a unit (two digits read as one unit); at most 256
// units.
std::optional<std::u16string> cmapDestinationValue(CMapToken const& token) {
  if (token.kind != CMapTokenKind::hex || token.text.empty()) {
    return std::nullopt;
  }
  // One to four digits make a single unit: <41> and <0041> both give U+0041. Longer strings must
  // split evenly into fours, as <00660069> does into "fi". A value returned here is never empty,
  // which the lookups rely on when they take back() or front().
  if (token.text.size() <= 4) {
    return std::u16string(1, char16_t(std::stoul(token.text, nullptr, 16)));
  }
  if (token.text.size() % 4 != 0 || token.text.size() > 4 * 256) {
    return std::nullopt;
  }
  std::u16string units;
  for (size_t k = 0; k < token.text.size(); k += 4) {
    units.push_back(char16_t(std::stoul(token.text.substr(k, 4), nullptr, 16)));
  }
  return units;
}

} // namespace

CMap::CMap(std::string_view text) { parse(text); }

// A state machine over the tokens: outside a block it looks only for a begin word, inside one it
// reads entries of two or three tokens. Any of the three end words closes whichever block is open.
void CMap::parse(std::string_view text) {
  std::vector<CMapToken> const tokens = cmapTokens(text);
  enum class Block { none, codeSpace, character, range } block = Block::none;
  size_t i = 0;
  auto endsBlock = [&](CMapToken const& token) {
    return token.kind == CMapTokenKind::other &&
           (token.text == "endcodespacerange" || token.text == "endbfchar" || token.text == "endbfrange");
  };
  while (i < tokens.size()) {
    CMapToken const& token = tokens[i];
    if (block == Block::none) {
      if (token.text == "begincodespacerange") {
        block = Block::codeSpace;
      } else if (token.text == "beginbfchar") {
        block = Block::character;
      } else if (token.text == "beginbfrange") {
        block = Block::range;
      }
      ++i;
      continue;
    }
    if (endsBlock(token)) {
      block = Block::none;
      ++i;
      continue;
    }
    // One entry: read its parts; a part that does not fit drops the entry from there.
    if (block == Block::codeSpace) {
      // An end word in second place means the entry is cut short. Only the first token is then
      // skipped, so the end word is seen on the next turn and closes the block instead of being
      // eaten as a value.
      if (i + 1 < tokens.size() && !endsBlock(tokens[i + 1])) {
        auto const first = cmapCodeValue(tokens[i]);
        auto const last = cmapCodeValue(tokens[i + 1]);
        if (first && last && *first <= *last) {
          _codeSpaceRanges.emplace_back(*first, *last);
        }
        i += 2;
      } else {
        ++i;
      }
    } else if (block == Block::character) {
      if (i + 1 < tokens.size() && !endsBlock(tokens[i + 1])) {
        auto const code = cmapCodeValue(tokens[i]);
        auto const destination = cmapDestinationValue(tokens[i + 1]);
        if (code && destination) {
          // A code listed twice keeps its later destination.
          _characterMappings[*code] = *destination;
        }
        i += 2;
      } else {
        ++i;
      }
    } else {
      if (i + 2 < tokens.size() && !endsBlock(tokens[i + 1]) && !endsBlock(tokens[i + 2])) {
        auto const first = cmapCodeValue(tokens[i]);
        auto const last = cmapCodeValue(tokens[i + 1]);
        RangeMapping mapping;
        // first <= last is an invariant of stored ranges; cidCharacter subtracts the two as
        // unsigned numbers.
        bool valid = first && last && *first <= *last;
        size_t next = i + 2;
        if (tokens[next].kind == CMapTokenKind::arrayStart) {
          ++next;
          // Stops at an end word as well, so an array without its bracket can't swallow the blocks
          // that follow. A bad element spoils the range, but reading goes on to the bracket so
          // that the next entry starts at the right token.
          while (next < tokens.size() && tokens[next].kind != CMapTokenKind::arrayEnd && !endsBlock(tokens[next])) {
            auto const destination = cmapDestinationValue(tokens[next]);
            if (destination) {
              mapping.destinations.push_back(*destination);
            } else {
              valid = false;
            }
            ++next;
          }
          if (next < tokens.size() && tokens[next].kind == CMapTokenKind::arrayEnd) {
            ++next;
          }
          // An empty array is refused because an empty destinations list marks the
          // single-destination form, whose destination must hold at least one unit.
          valid = valid && !mapping.destinations.empty();
        } else {
          auto const destination = cmapDestinationValue(tokens[next]);
          if (destination) {
            mapping.destination = *destination;
          } else {
            valid = false;
          }
          ++next;
        }
        if (valid) {
          mapping.first = *first;
          mapping.last = *last;
          _characterRangeMappings.push_back(std::move(mapping));
        }
        i = next;
      } else {
        ++i;
      }
    }
  }
}

// Both ends are inclusive. With no ranges read, each code is outside, and unicodeCharacters
// answers kNoCharacter whatever mappings exist.
bool CMap::isInCodeSpaceRange(uint32_t code) const {
  for (auto const& [first, last] : _codeSpaceRanges) {
    if (first <= code && code <= last) {
      return true;
    }
  }
  return false;
}

std::u16string CMap::unicodeCharacters(uint32_t code) const {
  std::u16string const none(1, kNoCharacter);
  if (!isInCodeSpaceRange(code)) {
    return none;
  }
  // The first range holding the code decides, in the order read. If its array is too short for the
  // code, the answer is none; later ranges and single mappings aren't tried.
  for (RangeMapping const& mapping : _characterRangeMappings) {
    if (mapping.first <= code && code <= mapping.last) {
      uint32_t const offset = code - mapping.first;
      if (!mapping.destinations.empty()) {
        return offset < mapping.destinations.size() ? mapping.destinations[offset] : none;
      }
      std::u16string text = mapping.destination;
      // For the range <0003> <0005> <0041>, code 4 has offset 1 and gives U+0042. Only the last
      // unit is raised, and it wraps within 16 bits.
      text.back() = char16_t(uint32_t(text.back()) + offset);
      return text;
    }
  }
  auto const found = _characterMappings.find(code);
  return found != _characterMappings.end() ? found->second : none;
}

char16_t CMap::unicodeCharacter(uint32_t code) const { return unicodeCharacters(code).front(); }

// Searches in the same order as the forward lookup, ranges before single codes, but without the
// code space check. Texts of several units are passed over, so a ligature's letters don't lead to
// its code.
uint32_t CMap::cidCharacter(char16_t unit) const {
  for (RangeMapping const& mapping : _characterRangeMappings) {
    if (!mapping.destinations.empty()) {
      // Elements beyond the range's last code are ignored, since the forward lookup can't reach
      // them either.
      for (size_t k = 0; k < mapping.destinations.size() && mapping.first + k <= mapping.last; ++k) {
        if (mapping.destinations[k].size() == 1 && mapping.destinations[k][0] == unit) {
          return mapping.first + uint32_t(k);
        }
      }
    } else if (mapping.destination.size() == 1) {
      uint32_t const start = mapping.destination[0];
      // With first 3, last 5 and start U+0041, the unit U+0043 lies two above start and gives code
      // 5.
      if (start <= unit && unit <= start + (mapping.last - mapping.first)) {
        return mapping.first + (unit - start);
      }
    }
  }
  // The map is ordered by code, so the lowest code wins when several have the same text.
  for (auto const& [code, text] : _characterMappings) {
    if (text.size() == 1 && text[0] == unit) {
      return code;
    }
  }
  return kNoCharacter;
}

} // namespace zd::pdf
