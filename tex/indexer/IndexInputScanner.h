// hxt::IndexInputScanner: the reading of an index-entry file's text into raw entries, as
// makeindex reads it: the keyword (blanks inside it passed over), the first argument up to its
// matching closing brace (braces after the quote or escape character do not count), blanks, the
// page argument (blanks around the page passed over), and nothing but blanks up to the end of the
// line. A line that breaks a rule is passed over to its end and rejected, in the words of the
// processor's own line rules (keyword, title braces, page in the last braces) when those refuse
// it too, else in makeindex's words; blank lines are passed over; lines are counted from 1,
// every line.
//
// A cursor over text it does not own (the text must outlive it); one pass, on the caller's
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tex/indexer/IndexEntry.h"
#include "tex/indexer/IndexError.h"
#include "tex/indexer/IndexerStyle.h"

namespace hxt {

class IndexInputScanner {
public:
  IndexInputScanner(std::u32string_view text, IndexerStyle const& style);

  // The next entry (with one occurrence, and an ok error) or the next rejection (an empty entry
  // and a code-2 error with the line's number); false at the end of the text.
  [[nodiscard]] bool next(IndexEntry& entry, IndexError& error);

private:
  [[nodiscard]] bool _atEnd() const { return _position >= _text.size(); }
  [[nodiscard]] char32_t _peek() const { return _text[_position]; }
  void _skipBlanks();
  // Passes over the rest of the line and its line feed.
  void _skipLine();
  // Past a line feed, when one is next.
  void _endLine();
  // The rejection of the entry that began on `line`; the rest of the line is passed over when
  // `skip` says so (the scan has not reached its end yet).
  [[nodiscard]] bool _reject(IndexError& error, uint64_t line, hxc::String const& message,
                             bool skip);
  // The rejection of the line holding `position` in the words of the processor's own line rules,
  // when those refuse the line too.
  void _stateRejection(std::size_t position, IndexError& error) const;
  [[nodiscard]] bool _readEntry(IndexEntry& entry, IndexError& error, uint64_t line);

  std::u32string_view _text;
  IndexerStyle const& _style;
  std::u32string _keyword;
  std::u32string _compositor;
  std::u32string _precedence;
  std::size_t _position = 0;
  uint64_t _line = 1;
  // The keyword and page text of the entry being read, kept so that their room is reused.
  std::u32string _keywordRead;
  std::u32string _pageRead;
};

} // namespace hxt
