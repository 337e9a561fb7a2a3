// An entry's page list: the normalisation, which starts its scan again only from the first pair
// a change can reach, against a plain reference that starts again from the first pair after
// every change, over many random lists.
#include "tex/indexer/IndexPageList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hxt {
namespace {

// Builds the page directly, without the parser, and gives each field the same kind. An empty list
// yields a page that is marked valid yet has no fields, so callers of last() must check first.
IndexEntryPage pageOf(std::vector<int64_t> const& values,
                      int32_t kind = IndexEntryPageComponent::Arabic) {
  IndexEntryPage page;
  page.valid = true;
  for (int64_t value : values) {
    page.components.push_back({kind, value});
  }
  return page;
}

// The rules written out once more, the simplest way.
bool referenceCovers(IndexPageRange const& x, IndexPageRange const& y) {
  // All four ends must have as many fields as x.start. Zero fields cover nothing, which also keeps
  // last() below from being called on an empty page.
  std::size_t const n = x.start.components.size();
  if (n == 0 || x.end.components.size() != n || y.start.components.size() != n ||
      y.end.components.size() != n) {
    return false;
  }
  // Ranges compare only within the same leading fields: 3-1..3-9 covers 3-4 but not 2-4.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    auto const& field = x.start.components[i];
    if (!(x.end.components[i] == field && y.start.components[i] == field &&
          y.end.components[i] == field)) {
      return false;
    }
  }
  // Values of different kinds don't compare: ii and 2 both hold the value 2.
  int32_t const kind = x.start.last().kind;
  return x.end.last().kind == kind && y.start.last().kind == kind && y.end.last().kind == kind &&
         x.start.last().value <= y.start.last().value && y.end.last().value <= x.end.last().value;
}

// Makes at most one change per pass, then starts over from the first pair. Each change erases at
// least one range, so the loop ends.
void referenceNormalise(std::vector<IndexPageRange>& list) {
  bool changed = true;
  while (changed && list.size() >= 2) {
    changed = false;
    for (std::size_t i = 0; i + 1 < list.size() && !changed; ++i) {
      IndexPageRange const& a = list[i];
      IndexPageRange const& b = list[i + 1];
      bool const same = a.encapsulator == b.encapsulator;
      // Tested before covering, because equal ranges cover each other and pages without fields are
      // never covered. The later duplicate stays, with its own explicitRange.
      if (same && a.start == b.start && a.end == b.end) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      } else if (same && referenceCovers(a, b)) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i + 1));
        changed = true;
      } else if (same && referenceCovers(b, a)) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      } else {
        // j ends one past the chain of ranges that share an encapsulator and each start on, or
        // right after, the previous end.
        std::size_t j = i + 1;
        bool explicitRange = list[i].explicitRange;
        while (j < list.size() && list[j].encapsulator == list[j - 1].encapsulator &&
               (list[j].start == list[j - 1].end || list[j].start.follows(list[j - 1].end))) {
          explicitRange = explicitRange || list[j].explicitRange;
          ++j;
        }
        IndexEntryPage const& from = list[i].start;
        IndexEntryPage const& to = list[j - 1].end;
        // A page without fields gives -1, which fails both tests below.
        int64_t const span = from.hasComponents() && to.hasComponents() ? to.last().value - from.last().value : -1;
        // Plain pages 3, 4, 5 merge (three entries, span 2), while 3, 4 merge only if one is
        // explicit. Pages 3, 4, 4 have span 1 and stay; the next pair then drops the duplicate.
        if ((j - i >= 3 && span >= 2) || (j - i >= 2 && explicitRange && span >= 1)) {
          // Copied before the erase, since to refers to an element that the erase removes.
          list[i].end = to;
          list[i].explicitRange = true;
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i + 1),
                     list.begin() + static_cast<std::ptrdiff_t>(j));
          changed = true;
        }
      }
    }
  }
}

std::string indexPageListDescribe(std::vector<IndexPageRange> const& list) {
  std::string text;
  for (IndexPageRange const& range : list) {
    text += "[" + range.start.stringVersion().getStdString() + ".." +
            range.end.stringVersion().getStdString() + " " + range.encapsulator.getStdString() +
            "]";
  }
  return text;
}

TEST(IndexPageList, NormalisesLikeTheRestartFromTheFirstPair) {
  // A fixed nonzero seed repeats the same lists on every run, so a reported round can be
  // reproduced; zero would stay zero under these shifts.
  uint32_t state = 12345;
  auto next = [&state](uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % bound;
  };
  // The empty string stands twice so that neighbours often share an encapsulator and can merge.
  char const* const encapsulators[] = {"", "", "b", "i"};
  for (int round = 0; round < 3000; ++round) {
    std::vector<IndexEntryOccurrence> occurrences;
    uint32_t const count = 1 + next(14);
    for (uint32_t k = 0; k < count; ++k) {
      IndexEntryOccurrence occurrence;
      uint32_t const shape = next(20);
      if (shape == 0) {
        occurrence.page = pageOf({}); // a page of dashes only
      } else if (shape == 1) {
        occurrence.page = pageOf({1 + next(3), 1 + next(8)});
      } else if (shape == 2) {
        occurrence.page = pageOf({1 + next(8)}, IndexEntryPageComponent::LowerRoman);
      } else {
        occurrence.page = pageOf({1 + next(12)});
      }
      // Opens and closes are drawn independently, so build also meets unpaired ones.
      occurrence.kind = next(6) == 0 ? IndexEntryOccurrence::RangeOpen
                                     : (next(6) == 0 ? IndexEntryOccurrence::RangeClose
                                                     : IndexEntryOccurrence::Plain);
      occurrence.encapsulator = encapsulators[next(4)];
      occurrences.push_back(occurrence);
    }
    std::vector<IndexPageRange> list = IndexPageList::build(occurrences);
    IndexPageList::sort(list);
    // Copied after sorting, so both normalisations start from the same list.
    std::vector<IndexPageRange> expected = list;
    referenceNormalise(expected);
    IndexPageList::normalise(list);
    ASSERT_EQ(indexPageListDescribe(list), indexPageListDescribe(expected)) << "round " << round;
    for (IndexPageRange const& range : list) {
      // No range ever runs backwards.
      EXPECT_FALSE(range.end < range.start) << indexPageListDescribe(list);
    }
  }
}

} // namespace
} // namespace hxt
