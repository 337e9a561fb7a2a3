// An index style file read token by token, as makeindex reads it.
#include "tex/indexer/IndexStyleReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

using Code = IndexError::Code;

// Decides which quoting an attribute must have and which reader takes it; a specifier without its
// attribute is reported in words chosen by it.
enum class Kind { String, Character, Number };

// For a String entry only `string` is set, for a Character entry only `character`. A Number entry
// leaves both null, so the kind must be checked before either is dereferenced.
struct Specifier {
  char const* name;
  Kind kind;
  hxc::String IndexerStyle::*string = nullptr;
  char32_t IndexerStyle::*character = nullptr;
};

// Every specifier makeindex knows, so that each is read with the attribute it takes; the three
// numbers are set by hand (applyNumber).
constexpr std::array<Specifier, 46> kSpecifiers{{
    {"actual", Kind::Character, nullptr, &IndexerStyle::actualCharacter},
    {"arg_close", Kind::Character, nullptr, &IndexerStyle::argumentClose},
    {"arg_open", Kind::Character, nullptr, &IndexerStyle::argumentOpen},
    {"encap", Kind::Character, nullptr, &IndexerStyle::encapCharacter},
    {"escape", Kind::Character, nullptr, &IndexerStyle::escapeCharacter},
    {"level", Kind::Character, nullptr, &IndexerStyle::levelCharacter},
    {"quote", Kind::Character, nullptr, &IndexerStyle::quoteCharacter},
    {"range_close", Kind::Character, nullptr, &IndexerStyle::rangeClose},
    {"range_open", Kind::Character, nullptr, &IndexerStyle::rangeOpen},
    {"keyword", Kind::String, &IndexerStyle::keyword},
    {"page_compositor", Kind::String, &IndexerStyle::pageCompositor},
    {"preamble", Kind::String, &IndexerStyle::preamble},
    {"postamble", Kind::String, &IndexerStyle::postamble},
    {"setpage_prefix", Kind::String, &IndexerStyle::setpagePrefix},
    {"setpage_suffix", Kind::String, &IndexerStyle::setpageSuffix},
    {"group_skip", Kind::String, &IndexerStyle::groupSkip},
    {"heading_prefix", Kind::String, &IndexerStyle::headingPrefix},
    {"heading_suffix", Kind::String, &IndexerStyle::headingSuffix},
    {"symhead_positive", Kind::String, &IndexerStyle::symheadPositive},
    {"symhead_negative", Kind::String, &IndexerStyle::symheadNegative},
    {"numhead_positive", Kind::String, &IndexerStyle::numheadPositive},
    {"numhead_negative", Kind::String, &IndexerStyle::numheadNegative},
    {"item_0", Kind::String, &IndexerStyle::item0},
    {"item_1", Kind::String, &IndexerStyle::item1},
    {"item_2", Kind::String, &IndexerStyle::item2},
    {"item_01", Kind::String, &IndexerStyle::item01},
    {"item_x1", Kind::String, &IndexerStyle::itemX1},
    {"item_12", Kind::String, &IndexerStyle::item12},
    {"item_x2", Kind::String, &IndexerStyle::itemX2},
    {"delim_0", Kind::String, &IndexerStyle::delim0},
    {"delim_1", Kind::String, &IndexerStyle::delim1},
    {"delim_2", Kind::String, &IndexerStyle::delim2},
    {"delim_n", Kind::String, &IndexerStyle::delimN},
    {"delim_r", Kind::String, &IndexerStyle::delimR},
    {"delim_t", Kind::String, &IndexerStyle::delimT},
    {"encap_prefix", Kind::String, &IndexerStyle::encapPrefix},
    {"encap_infix", Kind::String, &IndexerStyle::encapInfix},
    {"encap_suffix", Kind::String, &IndexerStyle::encapSuffix},
    {"page_precedence", Kind::String, &IndexerStyle::pagePrecedence},
    {"indent_space", Kind::String, &IndexerStyle::indentSpace},
    {"suffix_2p", Kind::String, &IndexerStyle::suffix2p},
    {"suffix_3p", Kind::String, &IndexerStyle::suffix3p},
    {"suffix_mp", Kind::String, &IndexerStyle::suffixMp},
    {"headings_flag", Kind::Number},
    {"line_max", Kind::Number},
    {"indent_length", Kind::Number},
}};

// Expects the word already in lower case. The sizes are compared first because std::equal takes
// its length from the name alone and would run past a shorter word. Null means an unknown
// specifier.
Specifier const* findSpecifier(std::u32string const& word) {
  for (Specifier const& specifier : kSpecifiers) {
    std::string_view const name(specifier.name);
    if (name.size() == word.size() && std::equal(name.begin(), name.end(), word.begin())) {
      return &specifier;
    }
  }
  return nullptr;
}

// Line feeds count as blanks, which is what lets an attribute stand on a later line than its
// specifier.
bool isStyleBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v';
}

// A backslash escape of a string or character attribute: n and t name a line feed and a tab,
// any other character stands for itself.
char32_t escaped(char32_t c) {
  return c == U'n' ? U'\n' : c == U't' ? U'\t' : c;
}

// One pass over the text: read() takes a word, finds its specifier and hands the cursor to the
// reader for its kind, which stores the attribute in the caller's style or records an error.
// Errors do not undo fields already stored, and a specifier given twice keeps its last good value.
class StyleScanner {
public:
  StyleScanner(std::u32string_view text, IndexerStyle& style) : _text(text), _style(style) {}

  std::vector<IndexError> read() {
    while (true) {
      _skipBlanks();
      if (_atEnd()) {
        break;
      }
      if (_peek() == U'%') {
        _skipLine();
        continue;
      }
      // Taken before the word is read, since skipping blanks or a long string may move _line on
      // before an error is recorded.
      uint64_t const line = _line;
      std::u32string word;
      // Only a blank ends the word: `item_0"x"` without a space is one unknown word, and a `%`
      // inside a word starts no comment. ASCII capitals are folded, so `Item_0` finds `item_0`.
      while (!_atEnd() && !isStyleBlank(_peek())) {
        char32_t const c = _next();
        word.push_back(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
      }
      Specifier const* specifier = findSpecifier(word);
      // makeindex looks for the attribute before it judges the specifier, so the rest of the
      // line skipped after an unknown one is the line where its attribute would begin.
      _skipBlanks();
      if (specifier == nullptr) {
        _skipLine();
        continue;
      }
      // The three readers peek at once without testing for the end, so this check has to come
      // before the switch.
      if (_atEnd()) {
        _requiresArgument(*specifier, line);
        break;
      }
      if (_peek() == U'%') {
        // A comment where the attribute should be: makeindex passes over its line and leaves
        // the field alone, without a word.
        _skipLine();
        continue;
      }
      switch (specifier->kind) {
      case Kind::String:
        _readString(*specifier, line);
        break;
      case Kind::Character:
        _readCharacter(*specifier, line);
        break;
      case Kind::Number:
        _readNumber(*specifier, line);
        break;
      }
    }
    if (_style.quoteCharacter == _style.escapeCharacter) {
      std::u32string const both(1, _style.quoteCharacter);
      _record("Quote and escape symbols must be distinct (both `" + stringOf(both) +
                  hxc::String("' now)"),
              0);
      IndexerStyle const defaults = IndexerStyle::defaultStyle();
      _style.quoteCharacter = defaults.quoteCharacter;
      _style.escapeCharacter = defaults.escapeCharacter;
    }
    // Moves the records out of the member, so a scanner serves one read() only.
    return std::move(_errors);
  }

private:
  bool _atEnd() const { return _position >= _text.size(); }
  char32_t _peek() const { return _text[_position]; }
  // The one place where the cursor advances; consuming text any other way would lose line feeds
  // from the count. A carriage return alone does not count as a line.
  char32_t _next() {
    char32_t const c = _text[_position++];
    if (c == U'\n') {
      ++_line;
    }
    return c;
  }
  void _skipBlanks() {
    while (!_atEnd() && isStyleBlank(_peek())) {
      (void)_next();
    }
  }
  void _skipLine() {
    while (!_atEnd() && _next() != U'\n') {
    }
  }
  void _record(hxc::String const& message, uint64_t line) {
    _errors.push_back(IndexError::create(message, Code::StyleLine, line));
  }
  // Only records; the cursor stays where it is, and each caller decides how much text to pass
  // over.
  void _requiresArgument(Specifier const& specifier, uint64_t line) {
    char const* const what = specifier.kind == Kind::String      ? "' requires an string argument"
                             : specifier.kind == Kind::Character ? "' requires a char argument"
                                                                 : "' requires a number argument";
    _record("Command '" + hxc::String(specifier.name) + hxc::String(what), line);
  }

  // "..." with backslash escapes; it may run over several lines.
  void _readString(Specifier const& specifier, uint64_t line) {
    if (_peek() != U'"') {
      _requiresArgument(specifier, line);
      _skipLine();
      return;
    }
    (void)_next();
    std::u32string value;
    while (true) {
      // No closing quote was found: the rest of the text has been consumed, the error names the
      // specifier's line, and the field keeps its former value.
      if (_atEnd()) {
        _requiresArgument(specifier, line);
        return;
      }
      char32_t const c = _next();
      if (c == U'"') {
        break;
      }
      // The character after the backslash is consumed here, so an escaped double quote never
      // reaches the test that closes the string. A backslash ending the text goes back to the
      // loop's end check, which reports it.
      if (c == U'\\') {
        if (_atEnd()) {
          continue;
        }
        value.push_back(escaped(_next()));
      } else {
        value.push_back(c);
      }
    }
    _style.*specifier.string = stringOf(value);
  }

  // 'c', or a backslash escape between the single quotes.
  void _readCharacter(Specifier const& specifier, uint64_t line) {
    if (_peek() != U'\'') {
      _requiresArgument(specifier, line);
      _skipLine();
      return;
    }
    (void)_next();
    // An empty pair of quotes is refused here; a quote as the value has to be written with a
    // backslash, as '\''.
    if (_atEnd() || _peek() == U'\'') {
      _requiresArgument(specifier, line);
      _skipLine();
      return;
    }
    char32_t c = _next();
    if (c == U'\\' && !_atEnd()) {
      c = escaped(_next());
    }
    // For 'ab' the a is dropped, b is consumed in place of the closing quote, and scanning resumes
    // at the last quote, which then begins the next word. The field is unchanged.
    if (_atEnd() || _peek() != U'\'') {
      // makeindex takes the character it found instead of the closing quote and reads on.
      _requiresArgument(specifier, line);
      if (!_atEnd()) {
        (void)_next();
      }
      return;
    }
    (void)_next();
    _style.*specifier.character = c;
  }

  // An optional sign and decimal digits, as scanf reads an int: a number past the int range
  // comes out as -1, as makeindex reads it. Without digits the field keeps its value and what
  // follows is read as the next specifier.
  void _readNumber(Specifier const& specifier, uint64_t line) {
    bool negative = false;
    if (_peek() == U'-' || _peek() == U'+') {
      negative = _next() == U'-';
    }
    // A std::string, so that the comparisons below compare text and not pointers.
    std::string const name(specifier.name);
    // The cursor stays on the offending character, though a sign before it is already consumed.
    // With `line_max abc`, the error is recorded and abc becomes the next specifier.
    if (_atEnd() || _peek() < U'0' || _peek() > U'9') {
      if (name == "headings_flag") {
        _record("Bad character found in headings_flag", line);
      } else if (name == "line_max") {
        _record("line_max must be positive (got 0)", line);
      } else {
        _requiresArgument(specifier, line);
      }
      return;
    }
    constexpr int64_t kMaximum = std::numeric_limits<int64_t>::max();
    int64_t magnitude = 0;
    while (!_atEnd() && _peek() >= U'0' && _peek() <= U'9') {
      int64_t const digit = static_cast<int64_t>(_next() - U'0');
      // Saturates instead of overflowing: the test holds exactly when magnitude * 10 + digit would
      // pass the maximum, and later digits keep it there. Negating the result is therefore always
      // representable.
      magnitude = magnitude > (kMaximum - digit) / 10 ? kMaximum : magnitude * 10 + digit;
    }
    int64_t const wide = negative ? -magnitude : magnitude;
    // Outside the int32 range a positive number becomes -1 and a negative one 0: 99999999999 for
    // line_max is reported as "got -1", -99999999999 as "got 0".
    int32_t const value = wide > std::numeric_limits<int32_t>::max() ||
                                  wide < std::numeric_limits<int32_t>::min()
                              ? static_cast<int32_t>(negative ? 0 : -1)
                              : static_cast<int32_t>(wide);
    if (name == "headings_flag") {
      // Stored as 0, 1 for any positive number or 2 for any negative one, so -5 gives 2.
      _style.headingsFlag = value == 0 ? 0 : (value > 0 ? 1 : 2);
    } else if (name == "line_max") {
      if (value <= 0) {
        _record(hxc::String("line_max must be positive (got " + std::to_string(value) + ")"), line);
      } else {
        _style.lineMax = value;
      }
    } else {
      // Reached by indent_length alone; another Number specifier in the table would land here too
      // unless given its own branch.
      _style.indentLength = value;
    }
  }

  std::u32string_view _text;
  // The caller's object, written while scanning; fields the text does not set keep the values they
  // came with.
  IndexerStyle& _style;
  std::size_t _position = 0;
  uint64_t _line = 1;
  std::vector<IndexError> _errors;
};

} // namespace

std::vector<IndexError> readIndexStyle(std::u32string_view text, IndexerStyle& style) {
  return StyleScanner(text, style).read();
}

} // namespace hxt
