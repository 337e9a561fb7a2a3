// hxc::ParserBase: the cursor under hand-written recursive-descent parsers: reads code points of
// one range of a text, skips white space, matches characters and identifiers, and keeps a stack
// of saved positions so that a rule can keep (accept) or undo (reject) what it consumed.
//
// A parser holds its own String of the text, at random access (one byte or UTF-32 per code
// point), so later edits of the caller's String do not reach it. One thread at a time; discarded after one parse.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace hxc {

class CharacterSet;

// A grammar rule follows one pattern: eatWhitespace(), save(), try the pieces, then accept()
// (keeping the range consumed) or reject() (going back). Every save() is paired with exactly one
// accept() or reject() on each path, so the stack depth is the nesting of the rules in progress.
class ParserBase {
public:
  // Parses range of text. The range is cut to the text, so reading never leaves it.
  ParserBase(String const& text, Range const& range);
  // Virtual although subclasses are used through their own type: deleting one through a base
  // pointer must not skip its destructor.
  virtual ~ParserBase() = default;
  ParserBase(ParserBase const&) = default;
  ParserBase& operator=(ParserBase const&) = default;

  // The code point at the cursor, or 0 at or past the end of the range.
  [[nodiscard]] char32_t currentChar() const { return _position < _end ? _codepoints[_position] : 0; }
  [[nodiscard]] bool endOfInput() const { return _position >= _end; }
  // Moves on without a bound check; past the end every read gives 0.
  void advance(uint64_t count) { _position += count; }

  [[nodiscard]] uint64_t position() const { return _position; }
  [[nodiscard]] uint64_t end() const { return _end; }
  [[nodiscard]] String const& text() const { return _text; }

  void save() { _savedPositions.push_back(_position); }
  // Pops the saved position s and returns (s, position - s): what was consumed since save().
  // Without a matching save() the pairing is broken: the process stops through hxc::panic.
  Range accept();
  // Pops the saved position and moves the cursor back to it (panics without a matching save()).
  void reject();

  // Skips members of CharacterSet::whitespaceNewlineSet(); returns how many.
  uint32_t eatWhitespace();
  // When the current code point is c, moves past it and returns true.
  bool matchCharacter(char32_t c);
  // Reads the longest run of identifierCharacters() into out (emptied first); true when at
  // least one code point was read.
  bool identifier(String& out);

  // The characters identifier() reads. The default is the shared set of letters, digits and
  // ":-_./"; a subclass returns its own shared set.
  [[nodiscard]] virtual CharacterSet const& identifierCharacters() const;

private:
  String _text; // held at random access; _codepoints reads its storage
  CodepointArray _codepoints;
  uint64_t _position = 0;
  uint64_t _end = 0; // at most the text's length
  std::vector<uint64_t> _savedPositions;
};

} // namespace hxc
