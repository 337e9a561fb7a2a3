// hxt::IndexPageList: one entry's pages as the index writes them: single pages and ranges, each
// with its encapsulator, built from the entry's occurrences in input order, sorted, with
// duplicates and covered ranges removed and runs of three or more consecutive pages joined.
//
// Plain values, local to the writing of one entry.
#pragma once

#include <vector>

#include "common/core/String.h"
#include "tex/indexer/IndexEntry.h"
#include "tex/indexer/IndexEntryPage.h"

namespace hxt {

struct IndexPageRange {
  IndexEntryPage start;
  IndexEntryPage end; // equal to start for a single page
  hxc::String encapsulator;

  [[nodiscard]] bool isSinglePage() const { return start == end; }
};

class IndexPageList {
public:
  // The finished list of the occurrences: build, sort, normalise.
  [[nodiscard]] static std::vector<IndexPageRange>
  fromOccurrences(std::vector<IndexEntryOccurrence> const& occurrences);

  // The ranges in input order: a range opening followed directly by its closing becomes one
  // range (a single page when both pages are equal, the two pages apart when the closing page
  // comes before the opening one); any other range opening is its page alone and any other
  // closing adds nothing. A range whose start equals the last range's end, with the same
  // encapsulator, extends that range.
  [[nodiscard]] static std::vector<IndexPageRange>
  build(std::vector<IndexEntryOccurrence> const& occurrences);
  // By end page, then start page, then encapsulator in plain code-point order.
  static void sort(std::vector<IndexPageRange>& list);
  // Removes duplicates and ranges covered by a neighbour with the same encapsulator, and joins
  // runs of at least three ranges with the same encapsulator that each start on or right after
  // the previous end and span at least two pages, until nothing changes.
  static void normalise(std::vector<IndexPageRange>& list);
};

} // namespace hxt
