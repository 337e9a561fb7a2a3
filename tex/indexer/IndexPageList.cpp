// An entry's page list: building, sorting and normalising single pages and ranges.
#include "tex/indexer/IndexPageList.h"

#include <algorithm>
#include <cstddef>

namespace hxt {
namespace {

// The four pages have the same, non-zero number of components, the same components before the
// last ("1.2" does not cover "2.2") and last components of one kind, and the outer range's last
// values enclose the inner's.
bool covers(IndexPageRange const& outer, IndexPageRange const& inner) {
  std::size_t const count = outer.start.components.size();
  if (count == 0 || outer.end.components.size() != count ||
      inner.start.components.size() != count || inner.end.components.size() != count) {
    return false;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    IndexEntryPageComponent const& field = outer.start.components[i];
    if (!(outer.end.components[i] == field) || !(inner.start.components[i] == field) ||
        !(inner.end.components[i] == field)) {
      return false;
    }
  }
  int32_t const kind = outer.start.last().kind;
  if (outer.end.last().kind != kind || inner.start.last().kind != kind ||
      inner.end.last().kind != kind) {
    return false;
  }
  return outer.start.last().value <= inner.start.last().value &&
         inner.end.last().value <= outer.end.last().value;
}

// Whether list[k] continues the run of list[k - 1]: the same encapsulator, and its start on or
// right after the previous end.
bool continuesRun(std::vector<IndexPageRange> const& list, std::size_t k) {
  IndexPageRange const& previous = list[k - 1];
  IndexPageRange const& current = list[k];
  return current.encapsulator == previous.encapsulator &&
         (current.start == previous.end || current.start.follows(previous.end));
}

// Whether the run's end lies at least `pages` pages after its start. Pages without components
// have no value to measure, and an end before the start spans nothing.
bool spansAtLeast(IndexEntryPage const& start, IndexEntryPage const& end, uint64_t pages) {
  if (!start.hasComponents() || !end.hasComponents()) {
    return false;
  }
  int64_t const from = start.last().value;
  int64_t const to = end.last().value;
  return to >= from && static_cast<uint64_t>(to) - static_cast<uint64_t>(from) >= pages;
}

// Applies the first rule that changes the pair at i (and the run beginning there); true when
// the list changed.
bool applyRulesAt(std::vector<IndexPageRange>& list, std::size_t i, bool joinPairs) {
  IndexPageRange const& a = list[i];
  IndexPageRange const& b = list[i + 1];
  bool const sameEncapsulator = a.encapsulator == b.encapsulator;
  if (sameEncapsulator && a.start == b.start && a.end == b.end) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  if (sameEncapsulator && covers(a, b)) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i + 1));
    return true;
  }
  if (sameEncapsulator && covers(b, a)) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  std::size_t j = i + 1;
  bool explicitRange = list[i].explicitRange;
  while (j < list.size() && continuesRun(list, j)) {
    explicitRange = explicitRange || list[j].explicitRange;
    ++j;
  }
  IndexEntryPage const& from = list[i].start;
  IndexEntryPage const& to = list[j - 1].end;
  bool const pair = explicitRange || joinPairs;
  if ((j - i >= 3 && spansAtLeast(from, to, 2)) || (j - i >= 2 && pair && spansAtLeast(from, to, 1))) {
    list[i].end = list[j - 1].end;
    list[i].explicitRange = true;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i + 1),
               list.begin() + static_cast<std::ptrdiff_t>(j));
    return true;
  }
  return false;
}

} // namespace

std::vector<IndexPageRange>
IndexPageList::build(std::vector<IndexEntryOccurrence> const& occurrences) {
  std::vector<IndexPageRange> list;
  auto add = [&list](IndexPageRange range) {
    if (!list.empty() && list.back().encapsulator == range.encapsulator &&
        list.back().end == range.start) {
      list.back().end = std::move(range.end);
      list.back().explicitRange = list.back().explicitRange || range.explicitRange;
      list.back().rangeOperator = list.back().rangeOperator || range.rangeOperator;
    } else {
      list.push_back(std::move(range));
    }
  };
  // The closings already taken by an opening before them.
  std::vector<bool> taken(occurrences.size(), false);
  for (std::size_t k = 0; k < occurrences.size(); ++k) {
    IndexEntryOccurrence const& occurrence = occurrences[k];
    switch (occurrence.kind) {
    case IndexEntryOccurrence::RangeOpen: {
      // Pages indexed plainly inside the range do not part it from its closing.
      std::size_t closing = k + 1;
      while (closing < occurrences.size() && occurrences[closing].kind == IndexEntryOccurrence::Plain) {
        ++closing;
      }
      if (closing >= occurrences.size() || occurrences[closing].kind != IndexEntryOccurrence::RangeClose) {
        add({occurrence.page, occurrence.page, occurrence.encapsulator, false, true});
        break;
      }
      taken[closing] = true;
      IndexEntryPage const& end = occurrences[closing].page;
      if (end < occurrence.page) {
        // Closed before it was opened: no range, both pages on their own.
        add({occurrence.page, occurrence.page, occurrence.encapsulator, false, true});
        add({end, end, occurrence.encapsulator, false, true});
      } else {
        add({occurrence.page, end, occurrence.encapsulator, true, true});
      }
      break;
    }
    case IndexEntryOccurrence::RangeClose:
      if (!taken[k]) {
        // A closing without its opening: its page is not lost.
        add({occurrence.page, occurrence.page, occurrence.encapsulator, false, true});
      }
      break;
    default:
      add({occurrence.page, occurrence.page, occurrence.encapsulator});
      break;
    }
  }
  return list;
}

void IndexPageList::sort(std::vector<IndexPageRange>& list) {
  std::stable_sort(list.begin(), list.end(), [](IndexPageRange const& a, IndexPageRange const& b) {
    if (a.end < b.end) {
      return true;
    }
    if (b.end < a.end) {
      return false;
    }
    return a.start < b.start;
  });
  // Among the ranges of the same pages, those not made by a range operator go by encapsulator,
  // in the places they hold; the others keep their places in input order.
  for (std::size_t first = 0; first < list.size();) {
    std::size_t last = first + 1;
    while (last < list.size() && list[last].start == list[first].start &&
           list[last].end == list[first].end) {
      ++last;
    }
    if (last - first < 2) {
      first = last;
      continue;
    }
    std::vector<std::size_t> places;
    std::vector<IndexPageRange> ordered;
    for (std::size_t k = first; k < last; ++k) {
      if (!list[k].rangeOperator) {
        places.push_back(k);
        ordered.push_back(list[k]);
      }
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](IndexPageRange const& a, IndexPageRange const& b) {
      return hxc::String::orderedAlphabetically(a.encapsulator, b.encapsulator);
    });
    for (std::size_t k = 0; k < places.size(); ++k) {
      list[places[k]] = std::move(ordered[k]);
    }
    first = last;
  }
}

void IndexPageList::normalise(std::vector<IndexPageRange>& list, bool joinPairs) {
  // Every change starts the scan again from the first pair whose outcome it can touch: the
  // pairs before the run that reaches the changed position saw nothing change.
  std::size_t i = 0;
  while (list.size() >= 2 && i + 1 < list.size()) {
    if (!applyRulesAt(list, i, joinPairs)) {
      ++i;
      continue;
    }
    std::size_t restart = i == 0 ? 0 : i - 1;
    while (restart > 0 && restart < list.size() && continuesRun(list, restart)) {
      --restart;
    }
    i = restart;
  }
}

std::vector<IndexPageRange>
IndexPageList::fromOccurrences(std::vector<IndexEntryOccurrence> const& occurrences,
                               bool joinPairs) {
  std::vector<IndexPageRange> list = build(occurrences);
  sort(list);
  normalise(list, joinPairs);
  return list;
}

} // namespace hxt
