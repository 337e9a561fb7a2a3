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
  hxc::String encapsulator; // empty for none
};

struct IndexEntry {
  std::vector<IndexEntryComponent> components; // the top level first
  std::vector<IndexEntryOccurrence> occurrences;
};

// A raw entry's title split into levels and its encapsulator text (what follows the
// encapsulator character, unparsed).
struct IndexTitleSplit {
  std::vector<IndexEntryComponent> components; // at least one
  hxc::String encapsulator;
};

// Splits a title at the level character into components, each at its first actual character
// into sort key and display text, and at the first encapsulator character; the quote character
// makes the next character literal unless a backslash stands right before it. Nothing is
// trimmed.
[[nodiscard]] IndexTitleSplit splitEscaped(hxc::String const& title, IndexerStyle const& style);
[[nodiscard]] IndexTitleSplit splitEscaped(std::u32string_view title, IndexerStyle const& style);

} // namespace hxt
