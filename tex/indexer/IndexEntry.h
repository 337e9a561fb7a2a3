// hxt::IndexEntry and its parts: one parsed raw entry line (its levels, each a sort key with an
// optional display text, and its occurrence: kind, page and encapsulator), and the split of a
// raw entry's title into those levels (splitEscaped).
//
// Plain values. A component keeps the UTF-8 bytes of its texts beside the texts, since every
// comparison of the entry tree works on those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/String.h"
#include "tex/indexer/IndexEntryPage.h"

namespace hxt {

struct IndexerStyle;

class IndexEntryComponent {
public:
  IndexEntryComponent() = default;
  IndexEntryComponent(hxc::String sortKey, hxc::String displayText);
  IndexEntryComponent(std::u32string_view sortKey, std::u32string_view displayText);

  [[nodiscard]] hxc::String const& sortKey() const { return _sortKey; }
  // Empty when the raw entry gave none.
  [[nodiscard]] hxc::String const& displayText() const { return _displayText; }
  [[nodiscard]] std::string const& sortKeyBytes() const { return _sortKeyBytes; }
  [[nodiscard]] std::string const& displayTextBytes() const { return _displayTextBytes; }

private:
  hxc::String _sortKey;
  hxc::String _displayText;
  std::string _sortKeyBytes;     // UTF-8 of _sortKey
  std::string _displayTextBytes; // UTF-8 of _displayText
};

struct IndexEntryOccurrence {
  enum Kind : int32_t { Plain = 0, RangeOpen = 1, RangeClose = 2 };

  int32_t kind = Plain;
  IndexEntryPage page;
  hxc::String encapsulator; // empty for none; a closing's is written only when no range is open
};

struct IndexEntry {
  std::vector<IndexEntryComponent> components; // the top level first
  std::vector<IndexEntryOccurrence> occurrences;
};

// A raw entry's title split into levels and its encapsulator text (what follows the
// encapsulator character, its quotes taken out).
struct IndexTitleSplit {
  std::vector<IndexEntryComponent> components; // at least one when there is no error
  hxc::String encapsulator;
  // Empty, or why the title is no entry, in makeindex's words: a fourth level, a second actual
  // or encapsulator character, a level, actual or encapsulator character in the encapsulator
  // ("Extra `!' at position 6 of first argument."), or an empty sort key before another level,
  // or before a display text or an encapsulator ("Illegal null field.").
  hxc::String error;
};

// Splits a title (the first argument of an entry, without its braces) as makeindex does: at the
// style's level character into at most three levels, each at its actual character into sort key
// and display text, and at its encapsulator character. The quote character is dropped and makes
// the next character literal; the escape character stays and makes a quote character after it
// literal. Trailing empty levels and empty display texts count as none; nothing is trimmed.
[[nodiscard]] IndexTitleSplit splitEscaped(hxc::String const& title, IndexerStyle const& style);
[[nodiscard]] IndexTitleSplit splitEscaped(std::u32string_view title, IndexerStyle const& style);

} // namespace hxt
