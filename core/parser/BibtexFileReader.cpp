// zdb::Parser: the entry, field and value rules over the ParserBase cursor.
#include "core/parser/BibtexFileReader.h"

namespace zdb {

// The rules below share one discipline over the base's marks: a save() is closed by exactly one
// accept(), which yields the range since the mark, or one reject(), which puts the cursor back to
// it. A new early return must close the marks still open at that point.
Parser::Parser(hxc::String const& text, hxc::Range const& range, Mode mode)
    : hxc::ParserBase(text, range), _mode(mode) {}

// The set is built once and shared by all parsers. The characters that structure an entry (comma,
// equals sign, braces, quote, "#") must stay out of it, or names would swallow them.
hxc::CharacterSet const& Parser::identifierCharacters() const {
  static hxc::CharacterSet const characters =
      hxc::CharacterSet::letterCharacterSet().setMergingSet(hxc::CharacterSet(hxc::String("0123456789:-_./?+")));
  return characters;
}

bool Parser::bibtexEntries(std::vector<ParserReturn<ParserEntry>>& entries) {
  entries.clear();
  return bibtexEntries([&](ParserReturn<ParserEntry>&& entry) { entries.push_back(std::move(entry)); });
}

bool Parser::bibtexEntries(std::function<void(ParserReturn<ParserEntry>&& entry)> const& visit) {
  for (;;) {
    eatWhitespace();
    ParserReturn<ParserEntry> entry;
    if (bibtexEntry(entry)) {
      visit(std::move(entry));
      continue;
    }
    // Relies on eatWhitespace() to take the line end that eatLine() leaves; with that, nothing
    // left to skip means the end of the text. For "@comment{x}" the entry fails for want of a
    // comma, its line is skipped, and reading resumes on the next line.
    if (!eatLine()) {
      break;
    }
  }
  eatWhitespace();
  return endOfInput();
}

bool Parser::bibtexEntry(ParserReturn<ParserEntry>& entry) {
  eatWhitespace();
  save(); // the entry's start
  ParserEntry read;
  // A second mark for the type alone; the first stays open until the closing brace or a failure.
  save();
  if (!matchCharacter(U'@') || !identifier(read.type.value)) {
    reject();
    reject();
    return false;
  }
  read.type.range = accept();
  eatWhitespace();
  if (!matchCharacter(U'{')) {
    reject();
    return false;
  }
  eatWhitespace();
  save();
  if (!identifier(read.key.value)) {
    // The cursor stays after the "{": the rest of the line is skipped from there.
    reject();
    (void)accept();
    return false;
  }
  read.key.range = accept();
  eatWhitespace();
  // The comma is required: "@misc{key}" is no entry, and a definition such as "@string{jan = ...}"
  // is turned away here at its "=".
  if (!matchCharacter(U',')) {
    reject();
    return false;
  }
  for (;;) {
    eatWhitespace();
    if (endOfInput()) {
      reject();
      return false;
    }
    ParserKeyValue field;
    if (keyValuePair(field)) {
      read.fields.push_back(std::move(field));
      continue;
    }
    // Commas are passed over singly wherever they stand, so a trailing or doubled one does no
    // harm, and two fields with no comma between them are both read.
    if (matchCharacter(U',')) {
      continue;
    }
    eatWhitespace();
    if (matchCharacter(U'}')) {
      entry.range = accept();
      entry.value = std::move(read);
      return true;
    }
    reject();
    return false;
  }
}

// On failure the cursor is back where it was and the pair is untouched, so the caller can try a
// comma or a closing brace at the same place.
bool Parser::keyValuePair(ParserKeyValue& pair) {
  save();
  eatWhitespace();
  ParserKeyValue read;
  if (!leftHandSide(read.key)) {
    reject();
    return false;
  }
  eatWhitespace();
  if (!matchCharacter(U'=')) {
    reject();
    return false;
  }
  eatWhitespace();
  if (!rightHandSide(read.value)) {
    reject();
    return false;
  }
  eatWhitespace();
  (void)accept();
  pair = std::move(read);
  return true;
}

bool Parser::leftHandSide(ParserReturn<hxc::String>& name) {
  eatWhitespace();
  save();
  hxc::String read;
  if (!identifier(read)) {
    reject();
    return false;
  }
  name.range = accept();
  name.value = read;
  return true;
}

// Joins the parts: "A" # jan # {B} gives the text AjanB, the bare name standing for itself. The
// range is taken from the parts, so white space around the value stays outside it.
bool Parser::rightHandSide(ParserReturn<hxc::String>& value) {
  save();
  ParserReturn<hxc::String> part;
  if (!unconcatenatedRightHandSide(part)) {
    reject();
    return false;
  }
  hxc::String text = part.value;
  int64_t const start = part.range.location;
  int64_t end = part.range.rangeEnd();
  for (;;) {
    // Marked before the white space, so a "#" with no part after it is given back and the value
    // ends before it. The entry then fails on that "#".
    save();
    eatWhitespace();
    if (!matchCharacter(U'#')) {
      reject();
      break;
    }
    eatWhitespace();
    ParserReturn<hxc::String> next;
    if (!unconcatenatedRightHandSide(next)) {
      reject();
      break;
    }
    (void)accept();
    text.appendString(next.value);
    end = next.range.rangeEnd();
  }
  (void)accept();
  value.value = text;
  value.range = hxc::Range(start, static_cast<uint64_t>(end - start));
  return true;
}

bool Parser::unconcatenatedRightHandSide(ParserReturn<hxc::String>& part) {
  // The quoted and braced readers skip white space before their opening character; the part's
  // range starts at that character.
  eatWhitespace();
  save();
  hxc::String text;
  // Each reader puts the cursor back and leaves the text alone when it fails, which is what lets
  // the next one start from the same character.
  if (bibtexQuotedString(text) || bibtexBracedString(text) || identifier(text)) {
    part.range = accept();
    part.value = text;
    return true;
  }
  reject();
  return false;
}

bool Parser::bibtexQuotedString(hxc::String& text) {
  save();
  eatWhitespace();
  if (!matchCharacter(U'"')) {
    reject();
    return false;
  }
  hxc::String read;
  int depth = 0;
  // Braces are counted but not kept, and a quote inside them is text: "The {"}TeX{"} book" reads
  // as The "TeX" book. The end of the text also enters the loop, where an unclosed string is
  // rejected.
  while (depth != 0 || currentChar() != U'"' || endOfInput()) {
    if (endOfInput()) {
      reject();
      return false;
    }
    char32_t const c = currentChar();
    if (c == U'}') {
      --depth;
    } else if (c == U'{') {
      ++depth;
    } else {
      read.appendCharacter(c);
    }
    advance(1);
  }
  advance(1); // the closing quote
  (void)accept();
  text.appendString(read);
  return true;
}

bool Parser::bibtexBracedString(hxc::String& text) {
  save();
  eatWhitespace();
  if (!matchCharacter(U'{')) {
    reject();
    return false;
  }
  hxc::String read;
  int depth = 0;
  while (depth != 0 || currentChar() != U'}' || endOfInput()) {
    if (endOfInput()) {
      reject();
      return false;
    }
    char32_t const c = currentChar();
    if (c == U'}') {
      --depth;
    } else if (c == U'{') {
      ++depth;
    } else if (c == U'\\') {
      // The backslash is dropped and the character after it taken as text, so an escaped brace
      // does not change the depth: {a\}b} reads as a}b. The quoted reader has no such case and
      // keeps its backslashes.
      advance(1);
      if (endOfInput()) {
        reject();
        return false;
      }
      read.appendCharacter(currentChar());
    } else {
      read.appendCharacter(c);
    }
    advance(1);
  }
  advance(1); // the closing brace
  (void)accept();
  text.appendString(read);
  return true;
}

bool Parser::eatLine() {
  auto const& newlines = hxc::CharacterSet::newlineSet();
  uint64_t const start = position();
  while (!endOfInput() && !newlines.isMember(currentChar())) {
    advance(1);
  }
  return position() > start;
}

} // namespace zdb
