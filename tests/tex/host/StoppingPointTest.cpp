/*
 * Checks how StoppingPoint compares and how its action answers the two run queries. The first test
 * compares pairs directly, and the second shows what that order makes std::set and std::map keep.
 * Since a page point's path takes no part in the comparison, two points with different paths can
 * be one key. The last test feeds in raw action values, named or not.
 */
#include "tex/host/StoppingPoint.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace hxt {
namespace {

using P = StoppingPoint;

TEST(StoppingPoint, OrdersByLineThenTypeThenLinePathThenAction) {
  struct Case {
    char const* what;
    P a, b;
    bool aBeforeB, bBeforeA;
  } const cases[] = {
      {"lines first, unsigned", {9, "B", P::kPage, P::kSnapshotAndEnd}, {10, "A", P::kLine, P::kEnd}, true, false},
      {"huge line after small", {UINT64_MAX, "A", P::kLine, P::kEnd}, {0, "A", P::kLine, P::kEnd}, false, true},
      {"line type before page type", {10, "Z", P::kLine, P::kSnapshotAndEnd}, {10, "A", P::kPage, P::kEnd}, true, false},
      {"paths before actions", {10, "A", P::kLine, P::kSnapshotAndEnd}, {10, "B", P::kLine, P::kSnapshot}, true, false},
      // The library's string order puts shorter texts first, whatever their code points.
      {"paths in string order", {10, "zz.tex", P::kLine, P::kEnd}, {10, "aaa.tex", P::kLine, P::kEnd}, true, false},
      {"actions last", {10, "A", P::kLine, P::kEnd}, {10, "A", P::kLine, P::kSnapshot}, true, false},
      {"page paths ignored", {3, "A", P::kPage, P::kEnd}, {3, "B", P::kPage, P::kEnd}, false, false},
      {"page actions count", {3, "A", P::kPage, P::kSnapshot}, {3, "B", P::kPage, P::kEnd}, false, true},
      {"signed types", {3, "A", static_cast<P::Type>(-1), P::kEnd}, {3, "A", P::kLine, P::kEnd}, true, false},
      {"signed actions", {3, "A", P::kLine, static_cast<P::Action>(-5)}, {3, "A", P::kLine, P::kEnd}, true, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.a < c.b, c.aBeforeB) << c.what;
    EXPECT_EQ(c.b < c.a, c.bBeforeA) << c.what;
    // Equality has to agree with the order: a pair is equal exactly when neither side sorts first.
    // Page points 3/"A" and 3/"B" with kEnd are such a pair, so == must ignore the path there too.
    EXPECT_EQ(c.a == c.b, !c.aBeforeB && !c.bBeforeA) << c.what;
  }
}

TEST(StoppingPoint, SetsAndMapsKeepOnePagePointPerIndexButOnePointPerAction) {
  std::set<P> points{{3, "A", P::kPage, P::kEnd}, {3, "B", P::kPage, P::kEnd},
                     {7, "c.tex", P::kLine, P::kSnapshot}, {7, "c.tex", P::kLine, P::kEnd}};
  // Four points go in and three stay: the page points differ in path alone and merge, while the
  // line points at 7 differ in action.
  EXPECT_EQ(points.size(), 3u);
  std::map<P, int> keyed;
  keyed[{3, "A", P::kPage, P::kEnd}] = 1;
  // An equivalent key is already there, so operator[] inserts nothing and overwrites the value 1
  // with 2.
  keyed[{3, "B", P::kPage, P::kEnd}] = 2;
  ASSERT_EQ(keyed.size(), 1u);
  EXPECT_EQ(keyed.begin()->second, 2);
  EXPECT_EQ(keyed.begin()->first.path, "A"); // the key first inserted stays
}

TEST(StoppingPoint, ActionsOutsideTheEnumerationSnapshotWithoutEnding) {
  struct Case {
    int32_t action;
    bool ends, snapshots;
  } const cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, true}, {-1, false, true}};
  for (auto const& c : cases) {
    // Action 3 is not read as the bits 1 | 2, which would end the run: only 0 and 2 end it, and
    // only 0 takes no snapshot.
    P point{0, "a.tex", P::kLine, static_cast<P::Action>(c.action)};
    EXPECT_EQ(point.endsRun(), c.ends) << c.action;
    EXPECT_EQ(point.takesSnapshot(), c.snapshots) << c.action;
  }
}

} // namespace
} // namespace hxt
