// SORT: entries in the byte order of their sort keys, equal keys in cite order, on both sides of
// the insertion-sort cut-off; and the trace of the ranges the sort visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

// Each entry's key field becomes its sort key; the sorted keys are written one per line.
Files sortingFiles(std::vector<std::string> const& keys) {
  std::string bib;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    bib += "@misc{e" + std::to_string(k) + ", key = {" + keys[k] + "}}\n";
  }
  return {
      {"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
      {"d.bib", bib},
      {"s.bst", "ENTRY { key } {} {}\nFUNCTION {presort} { key missing$ { \"\" } { key } if$ 'sort.key$ := }\n"
                "FUNCTION {out} { cite$ \":\" * sort.key$ * write$ newline$ }\n\n"
                "READ\nITERATE {presort}\nSORT\nITERATE {out}\n"},
  };
}

// The expected output: stable order of the keys' bytes.
std::string expectedOrder(std::vector<std::string> const& keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::lexicographical_compare(keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
                                        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  std::string text;
  for (std::size_t k : order) {
    text += "e" + std::to_string(k) + ":" + keys[k] + "\n";
  }
  return text;
}

TEST(BibtexSorting, KeysSortByBytesAndEqualKeysKeepCiteOrder) {
  std::vector<std::vector<std::string>> const tables = {
      // Short: insertion sort only. A prefix first, the empty key first of all, equal keys
      // stable, bytes above 127 after ASCII.
      {"b", "ab", "a", "", "b", "caf\xc3\xa9", "cafe", "Z", "a"},
      // Long enough for the median-of-three partitioning, with runs of equal keys.
      {"m", "c", "x", "c", "a", "q", "b", "z", "c", "y", "d", "k", "a", "\xe9", "n", "o", "c", "p", "e", "f",
       "a", "w", "g", "h", "c", "i", "j", "l", "r", "s", "t", "u", "v", "c"},
  };
  for (auto const& keys : tables) {
    Comparison const run = compareWithReference(sortingFiles(keys));
    EXPECT_EQ(run.ours.bbl, expectedOrder(keys));
    if (run.hasReference) {
      EXPECT_EQ(run.ours.bbl, run.reference.bbl);
    }
  }
}

TEST(BibtexSorting, TraceNamesEveryRangeTheSortVisits) {
  std::vector<std::string> keys;
  for (int k = 0; k < 25; ++k) {
    keys.push_back(std::string(1, static_cast<char>('a' + (k * 7) % 25)));
  }
  TemporaryFolder folder;
  materialise(sortingFiles(keys), folder.path());
  RunOutput const run = runOurs(folder.path(), "j", {.stats = false, .trace = true});
  EXPECT_EQ(run.bbl, expectedOrder(keys));
  std::size_t const first = run.blg.find("Sorting the entries\nSorting 0 through 24\n");
  ASSERT_NE(first, std::string::npos);
  std::size_t const done = run.blg.find("Done sorting\n", first);
  ASSERT_NE(done, std::string::npos);
  // Every range after the first is a part of it.
  std::size_t ranges = 0;
  for (std::size_t at = run.blg.find("Sorting ", first + 20); at < done; at = run.blg.find("Sorting ", at + 1)) {
    ++ranges;
  }
  EXPECT_GE(ranges, 2u);
}

} // namespace
} // namespace hxt::bibtest
