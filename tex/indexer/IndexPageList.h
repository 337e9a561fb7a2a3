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
  // Made from a range opening and its closing (on one page too), or joined from a run: as in
  // makeindex, a run of consecutive pages that holds one is written as one range.
  bool explicitRange = false;
  // Made from a range opening or closing, paired or not: makeindex orders such a page by the
  // input among others on the same page, not by encapsulator.
  bool rangeOperator = false;

  [[nodiscard]] bool isSinglePage() const { return start == end; }
};

class IndexPageList {
public:
  // The finished list of the occurrences: build, sort, normalise. With `joinPairs` (the style
  // has a suffix for two pages) two consecutive pages become a range too.
  [[nodiscard]] static std::vector<IndexPageRange>
  fromOccurrences(std::vector<IndexEntryOccurrence> const& occurrences, bool joinPairs = false);

  // The ranges in input order: a range opening and the next occurrence after it that is not a
  // plain page, when that is a closing, become one range (a single page when both pages are
  // equal, the two pages apart when the closing page comes before the opening one); any other
  // range opening is its page alone, and a closing without an opening its page alone too. A
  // range whose start equals the last range's end, with the same encapsulator, extends that
  // range.
  [[nodiscard]] static std::vector<IndexPageRange>
  build(std::vector<IndexEntryOccurrence> const& occurrences);
  // By end page, then start page, then encapsulator in plain code-point order (in input order
  // where one of the two came from a range operator).
  static void sort(std::vector<IndexPageRange>& list);
  // Removes duplicates and ranges covered by a neighbour with the same encapsulator, and joins
  // runs of ranges with the same encapsulator that each start on or right after the previous
  // end: runs of at least three that span at least two pages, and runs of two or more that
  // hold an explicit range and span more than one page (with `joinPairs`, every run of two or
  // more that spans more than one page); until nothing changes.
  static void normalise(std::vector<IndexPageRange>& list, bool joinPairs = false);
};

} // namespace hxt
