// The raw entries of an index-entry file, read as makeindex reads them.
#include "tex/indexer/IndexInputScanner.h"

#include <optional>

#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

bool isEntryBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\r' || c == U'\f' || c == U'\v';
}

hxc::String character(char32_t c) {
  return stringOf(std::u32string_view(&c, 1));
}

hxc::String quotedText(std::u32string_view text) {
  return hxc::String("\"") + stringOf(text) + hxc::String("\"");
}

// Whether a page text reads as a page by the processor's own first rule: its pieces between
// "-" (empty ones left out) each digits, or letters all of lower-case or all of upper-case
// roman numerals.
bool readsAsStatedPage(std::u32string_view page) {
  auto const among = [](std::u32string_view piece, char const* letters) {
    for (char32_t const c : piece) {
      if (c >= 128 || std::char_traits<char>::find(letters, 7, static_cast<char>(c)) == nullptr) {
        return false;
      }
    }
    return true;
  };
  std::size_t start = 0;
  while (start <= page.size()) {
    std::size_t end = page.find(U'-', start);
    if (end == std::u32string_view::npos) {
      end = page.size();
    }
    std::u32string_view const piece = page.substr(start, end - start);
    if (!piece.empty() && !among(piece, "ivxlcdm") && !among(piece, "IVXLCDM")) {
      for (char32_t const c : piece) {
        if (c < U'0' || c > U'9') {
          return false;
        }
      }
    }
    start = end + 1;
  }
  return true;
}

// The reason a whole line is no entry by the rules the processor has always stated for a line
// (keyword, then the title in braces, then the page in the last braces), in their words; none
// when those rules take the line. A line both those rules and makeindex's refuse is refused in
// these words; makeindex's words serve only the refusals its rules alone make.
std::optional<hxc::String> statedRejection(std::u32string_view line, std::u32string_view keyword,
                                           IndexerStyle const& style) {
  if (line.substr(0, keyword.size()) != keyword) {
    return "Line not an index entry: " + quotedText(line) + hxc::String(", expecting prefix '") +
           stringOf(keyword) + hxc::String("'");
  }
  std::u32string_view const rest = line.substr(keyword.size());
  if (rest.size() <= 5) {
    return "Line does not appear to be an index entry: " + quotedText(line);
  }
  if (rest.back() != style.argumentClose) {
    return "Line must end with a '}' to be an index entry: " + quotedText(line);
  }
  std::size_t const open = rest.rfind(style.argumentOpen);
  if (open == std::u32string_view::npos || open == 0) {
    return "Line must contain a page number in the form of '{n}' to be an index entry: " + quotedText(line);
  }
  std::u32string_view const page = rest.substr(open + 1, rest.size() - open - 2);
  if (page.empty()) {
    return "Line does not contain a page number: " + quotedText(rest);
  }
  std::u32string_view const titleArgument = rest.substr(0, open);
  if (titleArgument.size() < 3 || titleArgument.front() != style.argumentOpen ||
      titleArgument.back() != style.argumentClose) {
    return "Line does not contain a valid index entry keyword: " + quotedText(rest);
  }
  // The first level's sort key is empty when the title begins with a level, actual or
  // encapsulator character, or is only a quote character (which takes nothing literal).
  std::u32string_view const title = titleArgument.substr(1, titleArgument.size() - 2);
  char32_t const first = title.front();
  if (first == style.levelCharacter || first == style.actualCharacter || first == style.encapCharacter ||
      (first == style.quoteCharacter && title.size() == 1)) {
    return hxc::String("Line contained no title components ");
  }
  if (!readsAsStatedPage(page)) {
    return "Did not understand page number '" + stringOf(page) + hxc::String("'");
  }
  return std::nullopt;
}

} // namespace

IndexInputScanner::IndexInputScanner(std::u32string_view text, IndexerStyle const& style)
    : _text(text), _style(style), _keyword(codepointsOf(style.keyword)),
      _compositor(codepointsOf(style.pageCompositor)),
      _precedence(codepointsOf(style.pagePrecedence)) {}

void IndexInputScanner::_skipBlanks() {
  while (!_atEnd() && isEntryBlank(_peek())) {
    ++_position;
  }
}

void IndexInputScanner::_skipLine() {
  while (!_atEnd() && _peek() != U'\n') {
    ++_position;
  }
  _endLine();
}

void IndexInputScanner::_endLine() {
  if (!_atEnd() && _peek() == U'\n') {
    ++_position;
    ++_line;
  }
}

bool IndexInputScanner::_reject(IndexError& error, uint64_t line, hxc::String const& message,
                                bool skip) {
  if (skip) {
    _skipLine();
  } else {
    _endLine();
  }
  error = IndexError::create(message, IndexError::Code::InputLine, line);
  return true;
}

bool IndexInputScanner::next(IndexEntry& entry, IndexError& error) {
  entry = IndexEntry{};
  error = IndexError::ok();
  while (true) {
    _skipBlanks();
    if (_atEnd()) {
      return false;
    }
    if (_peek() != U'\n') {
      std::size_t const start = _position;
      bool const more = _readEntry(entry, error, _line);
      if (!error.isOk()) {
        _stateRejection(start, error);
      }
      return more;
    }
    _endLine();
  }
}

void IndexInputScanner::_stateRejection(std::size_t position, IndexError& error) const {
  std::size_t const lineStart = position == 0 ? 0 : _text.rfind(U'\n', position - 1) + 1;
  std::size_t lineEnd = _text.find(U'\n', lineStart);
  if (lineEnd == std::u32string_view::npos) {
    lineEnd = _text.size();
  }
  if (lineEnd > lineStart && _text[lineEnd - 1] == U'\r') {
    --lineEnd; // a carriage return before the line feed ends the line too
  }
  if (auto const message = statedRejection(_text.substr(lineStart, lineEnd - lineStart), _keyword, _style)) {
    error.message = *message;
  }
}

bool IndexInputScanner::_readEntry(IndexEntry& entry, IndexError& error, uint64_t line) {
  static hxc::String const missing("Missing arguments -- need two (premature LFD).");
  // The keyword: the first character whatever it is, then up to the argument's opening brace;
  // blanks in between do not count.
  std::u32string& keyword = _keywordRead;
  keyword.assign(1, _text[_position++]);
  while (true) {
    if (_atEnd() || _peek() == U'\n') {
      return _reject(error, line, missing, false);
    }
    char32_t const c = _peek();
    if (c == _style.argumentOpen) {
      break;
    }
    ++_position;
    if (!isEntryBlank(c)) {
      keyword.push_back(c);
    }
  }
  if (keyword != _keyword) {
    return _reject(error, line, "Unknown index keyword " + stringOf(keyword) + hxc::String("."),
                   true);
  }

  // The first argument, up to the closing brace that matches its opening one.
  ++_position;
  std::size_t const titleStart = _position;
  int64_t depth = 0;
  bool quotePending = false;
  bool escapePending = false;
  while (true) {
    if (_atEnd() || _peek() == U'\n') {
      return _reject(error, line, "Incomplete first argument (premature LFD).", false);
    }
    char32_t const c = _text[_position++];
    bool const escaped = escapePending;
    escapePending = false;
    if (quotePending) {
      quotePending = false;
    } else if (escaped) {
      // Kept as it stands: neither a quote nor a brace.
    } else if (c == _style.quoteCharacter) {
      quotePending = true;
    } else if (c == _style.escapeCharacter) {
      escapePending = true;
    } else if (c == _style.argumentOpen) {
      ++depth;
    } else if (c == _style.argumentClose) {
      if (depth == 0) {
        break;
      }
      --depth;
    }
  }
  std::u32string_view const title = _text.substr(titleStart, _position - 1 - titleStart);

  // The page argument, after blanks.
  _skipBlanks();
  if (_atEnd() || _peek() == U'\n') {
    return _reject(error, line, missing, false);
  }
  if (_peek() != _style.argumentOpen) {
    return _reject(error, line,
                   "No opening delimiter for second argument (illegal character `" +
                       character(_peek()) + hxc::String("')."),
                   true);
  }
  ++_position;
  std::u32string& pageText = _pageRead;
  pageText.clear();
  bool blankAfterText = false;
  while (true) {
    if (_atEnd() || _peek() == U'\n') {
      return _reject(error, line, "Incomplete second argument (premature LFD).", false);
    }
    char32_t const c = _text[_position++];
    if (c == _style.argumentClose) {
      break;
    }
    if (isEntryBlank(c)) {
      blankAfterText = !pageText.empty();
      continue;
    }
    if (blankAfterText) {
      return _reject(error, line, "Illegal space within numerals in second argument.", true);
    }
    pageText.push_back(c);
  }
  _skipBlanks();
  if (!_atEnd() && _peek() != U'\n') {
    return _reject(error, line,
                   "No closing delimiter for second argument (illegal character `" +
                       character(_peek()) + hxc::String("')."),
                   true);
  }
  _endLine();

  // Both arguments are whole: now what they say, the title first.
  IndexTitleSplit split = splitEscaped(title, _style);
  if (split.error.length() > 0) {
    error = IndexError::create(split.error, IndexError::Code::InputLine, line);
    return true;
  }
  hxc::String problem;
  IndexEntryPage page = IndexEntryPage::parsePage(pageText, _compositor, _precedence, &problem);
  if (!page.valid) {
    error = IndexError::create(problem, IndexError::Code::InputLine, line);
    return true;
  }
  IndexEntryOccurrence occurrence;
  occurrence.page = std::move(page);
  hxc::String const& encapsulator = split.encapsulator;
  char32_t const opening = encapsulator.length() > 0 ? encapsulator.at(0) : 0;
  if (opening == _style.rangeOpen || opening == _style.rangeClose) {
    // A closing keeps its encapsulator too: makeindex writes it when no range is open.
    occurrence.kind = opening == _style.rangeOpen ? IndexEntryOccurrence::RangeOpen
                                                  : IndexEntryOccurrence::RangeClose;
    occurrence.encapsulator = encapsulator.substringFromIndex(1);
  } else {
    occurrence.kind = IndexEntryOccurrence::Plain;
    occurrence.encapsulator = encapsulator;
  }
  entry.components = std::move(split.components);
  entry.occurrences.push_back(std::move(occurrence));
  return true;
}

} // namespace hxt
