// hxc::ParserBase: construction over a random-access text, the saved-position stack, and the readers.
#include "common/core/ParserBase.h"

#include <algorithm>

#include "common/core/BaseError.h"
#include "common/core/CharacterSet.h"

namespace hxc {

ParserBase::ParserBase(String const& text, Range const& range) : _text(text) {
  // Parsers index in loops: one conversion now makes every later read an array read.
  _codepoints = _text.randomAccessArray();
  uint64_t const length = _codepoints.length();
  _position = range.location < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(range.location), length);
  _end = _position + std::min<uint64_t>(range.length, length - _position);
}

Range ParserBase::accept() {
  if (_savedPositions.empty()) {
    panic(makeError("ParserBase::accept: no saved position"));
  }
  uint64_t const saved = _savedPositions.back();
  _savedPositions.pop_back();
  // advance() has no bound, so the cursor may sit past the range; the consumed length is still
  // position - saved.
  return Range(static_cast<int64_t>(saved), _position - saved);
}

void ParserBase::reject() {
  if (_savedPositions.empty()) {
    panic(makeError("ParserBase::reject: no saved position"));
  }
  _position = _savedPositions.back();
  _savedPositions.pop_back();
}

uint32_t ParserBase::eatWhitespace() {
  CharacterSet const& whitespace = CharacterSet::whitespaceNewlineSet();
  uint32_t skipped = 0;
  while (!endOfInput() && whitespace.isMember(currentChar())) {
    advance(1);
    ++skipped;
  }
  return skipped;
}

bool ParserBase::matchCharacter(char32_t c) {
  // At the end currentChar() is 0, which must not match a 0 asked for.
  if (endOfInput() || currentChar() != c) {
    return false;
  }
  advance(1);
  return true;
}

bool ParserBase::identifier(String& out) {
  out = String();
  CharacterSet const& characters = identifierCharacters();
  uint64_t const start = _position;
  while (!endOfInput() && characters.isMember(currentChar())) {
    advance(1);
  }
  if (_position == start) {
    return false;
  }
  // A copy of its own (a window would keep the whole text alive and shared).
  out = _text.substring(start, _position - start);
  out.hint(String::RandomAccess);
  return true;
}

CharacterSet const& ParserBase::identifierCharacters() const {
  static CharacterSet const characters(
      String("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890:-_./"));
  return characters;
}

} // namespace hxc
