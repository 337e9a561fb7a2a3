// The raw entries of an index-entry file, read as makeindex reads them.
#include "tex/indexer/IndexInputScanner.h"

#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

bool isEntryBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\r' || c == U'\f' || c == U'\v';
}

hxc::String character(char32_t c) {
  return stringOf(std::u32string_view(&c, 1));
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
      return _readEntry(entry, error, _line);
    }
    _endLine();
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
