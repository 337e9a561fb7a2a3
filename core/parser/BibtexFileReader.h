// zdb::Parser: reads the text of a BibTeX database into its entries (type, citation key,
// fields), each with the ranges of text it came from. Whatever it cannot read (comments, string
// definitions, preambles, broken entries) it skips a line at a time, so the entries around it
// are still read. It expands no string macros and knows nothing of styles.
//
// Made on the stack over one text, used once, on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/core/CharacterSet.h"
#include "common/core/ParserBase.h"
#include "common/core/Range.h"
#include "common/core/String.h"

namespace zdb {

// A value read and where it stood in the text.
template <typename Value>
struct ParserReturn {
  Value value{};
  hxc::Range range;
};

// One field: its name, and its text after unquoting and "#" concatenation, with the range of
// everything from the first value part to the end of the last.
struct ParserKeyValue {
  ParserReturn<hxc::String> key;
  ParserReturn<hxc::String> value;
};

// One entry: the type as written (its range runs from the "@"), the citation key, the fields in
// source order. The entry's own range (in ParserReturn) runs from "@" to the closing "}".
struct ParserEntry {
  ParserReturn<hxc::String> type;
  ParserReturn<hxc::String> key;
  std::vector<ParserKeyValue> fields;
};

class Parser : public hxc::ParserBase {
public:
  // 0 for a tolerant caller, 1 otherwise; both read the same way.
  enum Mode : int32_t { ModeTolerant = 0, ModeStrict = 1 };

  Parser(hxc::String const& text, hxc::Range const& range, Mode mode);

  // Empties entries and reads the whole text. True when it was read to its end; the end of the
  // text ends a line, so an unfinished last line is skipped like any other unreadable line and
  // the entries before it stay.
  bool bibtexEntries(std::vector<ParserReturn<ParserEntry>>& entries);
  // The same reading, each entry handed to the visitor as it is read instead of kept: a
  // database of a hundred thousand entries is never held whole as read.
  bool bibtexEntries(std::function<void(ParserReturn<ParserEntry>&& entry)> const& visit);
  bool bibtexEntry(ParserReturn<ParserEntry>& entry);
  bool keyValuePair(ParserKeyValue& pair);
  bool leftHandSide(ParserReturn<hxc::String>& name);
  bool rightHandSide(ParserReturn<hxc::String>& value);
  bool unconcatenatedRightHandSide(ParserReturn<hxc::String>& part);
  bool bibtexQuotedString(hxc::String& text);
  bool bibtexBracedString(hxc::String& text);
  // Skips to the next line end (left unread) or the end of the text; false when nothing was left
  // to skip.
  bool eatLine();

  [[nodiscard]] Mode mode() const { return _mode; }
  // Letters of every script, the ASCII digits and ":-_./?+" (so keys like baez/article and
  // westfahl:space read whole).
  [[nodiscard]] hxc::CharacterSet const& identifierCharacters() const override;

private:
  Mode _mode;
};

} // namespace zdb
