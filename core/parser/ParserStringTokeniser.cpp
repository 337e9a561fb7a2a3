// zd::ParserStringTokeniser: cutting tokens, R code chunks, and the traits noticed per character.
#include "core/parser/ParserStringTokeniser.h"

#include <algorithm>

#include "common/core/Encoding.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

hxc::CharacterSet const& ParserStringTokeniser::singleCharacterCommandset() {
  // Never destroyed: a background reparse may still read it while the process exits.
  static hxc::CharacterSet const& set = *new hxc::CharacterSet(hxc::String("\\${}%[]()^_&#~*+-,:;\"'!.<=?|"));
  return set;
}

std::shared_ptr<hxc::BaseError<>> ParserStringTokeniser::init(hxc::String const& text, hxc::Range const& range,
                                                           uint32_t offset, ELanguageType language) {
  _text = text;
  // One byte or one UTF-32 unit per code point, read in place (the model's text is not copied).
  _codepoints = _text.randomAccessArray();
  _language = language;
  _scopeTraits = std::make_shared<ScopeTraits>();
  _scopeTraits->safeInit();
  _whitespaceRunSet = hxc::CharacterSet::whitespaceNewlineSet().similarSetIncludingCharacters({0});
  _commandLetters = hxc::CharacterSet(hxc::String("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  _digits = hxc::CharacterSet(hxc::String("0123456789"));
  _offset = offset;
  // The range is cut to the text, so reading never leaves it.
  uint64_t const length = _codepoints.length();
  uint64_t const location = range.location < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(range.location), length);
  _position = static_cast<uint32_t>(location);
  _end = static_cast<uint32_t>(location + std::min<uint64_t>(range.length, length - location));
  _tokenStart = _position;
  _rangeStart = _position;
  return nullptr;
}

std::optional<char32_t> ParserStringTokeniser::getNextCharacter() {
  if (_position >= _end) {
    return std::nullopt;
  }
  char32_t const c = _codepoints[_position++];
  // Neither trait has a member below the combining marks (U+0300).
  if (c >= 0x300) {
    if (hxc::isJapaneseCharacter(c)) {
      _scopeTraits->forceScopeToRequire(ZDScopeTraitJapaneseText);
    }
    if (hxc::CharacterSet::combiningCharacterSet().isMember(c)) {
      _scopeTraits->forceScopeToRequire(ZDScopeTraitCombiningCharacters);
    }
  }
  return c;
}

std::optional<char32_t> ParserStringTokeniser::peekCharacter() {
  auto const c = getNextCharacter();
  if (c) {
    --_position;
  }
  return c;
}

bool ParserStringTokeniser::getNext(ParserToken& token) {
  _tokenStart = _position;
  auto const first = getNextCharacter();
  if (!first) {
    return false;
  }
  char32_t const c = *first;
  ZDParserTokenType type = ZDParserTokenTypeText;
  // Reads while the predicate holds and stops before the first character that fails it.
  auto readWhile = [this](auto const& predicate) {
    while (auto const next = getNextCharacter()) {
      if (!predicate(*next)) {
        --_position;
        break;
      }
    }
  };
  if (c == U'$') {
    type = ZDParserTokenTypeDollar;
  } else if (c == U'%') {
    auto const& newlines = hxc::CharacterSet::newlineSet();
    readWhile([&newlines](char32_t x) { return !newlines.isMember(x); });
    (void)getNextCharacter(); // the one line end that closes the comment, if any
    type = ZDParserTokenTypeComment;
  } else if (c == U'[') {
    type = ZDParserTokenTypeOpenSquare;
  } else if (c == U']') {
    type = ZDParserTokenTypeCloseSquare;
  } else if (c == U'{') {
    type = ZDParserTokenTypeOpenCurly;
  } else if (c == U'}') {
    type = ZDParserTokenTypeCloseCurly;
  } else if (c == U'\\') {
    auto const next = peekCharacter();
    if (next && singleCharacterCommandset().isMember(*next)) {
      (void)getNextCharacter();
    } else {
      readWhile([this](char32_t x) { return _commandLetters.isMember(x); });
    }
    type = ZDParserTokenTypeCommand;
  } else if (_whitespaceRunSet.isMember(c)) {
    readWhile([this](char32_t x) { return _whitespaceRunSet.isMember(x); });
    type = ZDParserTokenTypeWhitespace;
  } else if (hxc::CharacterSet::letterCharacterSet().isMember(c)) {
    auto const& letters = hxc::CharacterSet::letterCharacterSet();
    readWhile([&letters](char32_t x) { return letters.isMember(x); });
  } else if (_digits.isMember(c)) {
    readWhile([this](char32_t x) { return _digits.isMember(x); });
  } else if (c == U'<' && _language == LanguageRWovenLatex && startsLine(_tokenStart)) {
    auto const next = peekCharacter();
    if (next && *next == U'<') {
      eatRnwDelimiter();
    }
  }
  token = ParserToken(type, _tokenStart + _offset, _position - _tokenStart);
  return true;
}

bool ParserStringTokeniser::startsLine(uint32_t position) const {
  return position == _rangeStart || hxc::CharacterSet::newlineSet().isMember(_codepoints[position - 1]);
}

void ParserStringTokeniser::eatRnwDelimiter() {
  (void)getNextCharacter(); // the second "<"
  // The header runs up to and including the first ">>=".
  int closingSeen = 0; // how many characters of ">>=" were matched last
  bool headerClosed = false;
  while (auto const c = getNextCharacter()) {
    if (*c == U'=' && closingSeen >= 2) {
      headerClosed = true;
      break;
    }
    closingSeen = *c == U'>' ? closingSeen + 1 : 0;
  }
  if (!headerClosed) {
    return;
  }
  // The body ends with an at sign right after the header's "=" or after white space.
  bool previousAllowsEnd = true;
  while (auto const c = getNextCharacter()) {
    if (*c == U'@' && previousAllowsEnd) {
      return;
    }
    previousAllowsEnd = _whitespaceRunSet.isMember(*c);
  }
}

} // namespace zd
