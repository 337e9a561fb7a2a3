// The page comparisons' report of two documents' word boxes (wordBoxDifferences): words are
// paired page by page in their order, whatever order the pages' words come in, words before a
// first page are left out, and a page with more words on one side says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/PageComparison.h"

namespace hxt::test {
namespace {

TEST(WordBoxDifferences, PairsEachPagesWordsInOrderAndNamesWhatDiffers) {
  std::vector<TextWord> const ours = {
      {0, 9, 9, 9, 9, "before"}, // no page yet: not compared
      {1, 10, 10, 20, 20, "one"},
      {2, 10, 10, 20, 20, "two"},
      {1, 30, 10, 40, 20, "more"}, // page 1 again, after a word of page 2
      {2, 30, 10, 41.5, 20, "moved"},
      {3, 0, 0, 1, 1, "extra"},
  };
  std::vector<TextWord> const theirs = {
      {1, 10, 10, 20, 20, "one"},
      {1, 30.5, 10, 40, 20, "more"},
      {2, 10, 10, 20, 20, "two"},
      {2, 30, 10, 40, 20, "moved"},
      {2, 50, 10, 60, 20, "other"},
  };
  EXPECT_EQ(wordBoxDifferences(ours, theirs, 1.0),
            "page 2: 2 words against 3\n"
            "page 2, word 2: \"moved\" (30, 10, 41.5, 20) against \"moved\" (30, 10, 40, 20)\n"
            "page 3: 1 words against 0\n");
  EXPECT_EQ(wordBoxDifferences(ours, theirs, 1.0, 1), "page 2: 2 words against 3\n... and 2 more\n");
  EXPECT_EQ(wordBoxDifferences(theirs, theirs, 0.0), "");
  EXPECT_EQ(wordBoxDifferences({}, {}, 1.0), "");
}

} // namespace
} // namespace hxt::test
