// Tests of hxc::Range: ordering, containment, intersection and union.
#include "common/core/Range.h"

#include <gtest/gtest.h>

namespace {

using hxc::Range;

// Checks the half-open arithmetic of Range, where a range covers location up to but not including
// location plus length. The tests share no state; each compares small literal ranges with results
// worked out by hand.
TEST(Range, IntersectionIsEmptyWhenRangesOnlyTouch) {
  struct Case {
    Range a, b;
    bool intersects;
    Range expected;
  };
  Case const cases[] = {
      {{0, 5}, {5, 5}, false, {0, 0}},
      {{0, 5}, {3, 5}, true, {3, 2}},
      {{3, 5}, {0, 5}, true, {3, 2}},
      {{0, 10}, {2, 3}, true, {2, 3}},
      {{7, 2}, {0, 3}, false, {0, 0}},
      {{-5, 10}, {0, 2}, true, {0, 2}},
  };
  for (Case const& c : cases) {
    // Starts at a value no case expects, so the cases without an intersection prove that out is
    // overwritten with (0, 0).
    Range out(99, 99);
    EXPECT_EQ(c.a.intersection(c.b, out), c.intersects) << c.a.location << "," << c.a.length;
    EXPECT_EQ(out, c.expected) << c.a.location << "," << c.a.length;
  }
}

TEST(Range, ContainsEmptyRangesAtEitherEnd) {
  Range const outer(0, 10);
  // An empty range at 10 ends at 10, which is still within the outer end; the range (5, 6) below
  // ends at 11 and is not.
  EXPECT_TRUE(outer.contains(Range(10, 0)));
  EXPECT_TRUE(outer.contains(Range(0, 0)));
  EXPECT_TRUE(outer.contains(Range(0, 10)));
  EXPECT_FALSE(outer.contains(Range(5, 6)));
  EXPECT_FALSE(outer.contains(Range(-1, 2)));
}

TEST(Range, UnionSpansFromSmallerLocationToLargerEnd) {
  // The gap from 2 to 5 is covered too: smaller location 0, larger end 5 + 1 = 6.
  EXPECT_EQ(Range(5, 1).unionRange(Range(0, 2)), Range(0, 6));
  EXPECT_EQ(Range(0, 2).unionRange(Range(5, 1)), Range(0, 6));
  EXPECT_EQ(Range(2, 10).unionRange(Range(3, 1)), Range(2, 10));
}

TEST(Range, OrdersByLocationThenLength) {
  EXPECT_TRUE(Range(2, 3) < Range(2, 4));
  EXPECT_FALSE(Range(2, 4) < Range(2, 3));
  EXPECT_TRUE(Range(1, 9) < Range(2, 0));
  EXPECT_TRUE(Range::kNotFound < Range(0, 0)); // location compares signed
  EXPECT_EQ(Range(4, 2).rangeEnd(), 6);
}

TEST(Range, NotFoundIsMinusOneAndZero) {
  EXPECT_EQ(Range::kNotFound, Range(-1, 0));
  EXPECT_NE(Range::kNotFound, Range(0, 0));
  EXPECT_EQ(static_cast<uint64_t>(Range::kNotFound.location), ~uint64_t(0));
  EXPECT_EQ(Range(), Range(0, 0));
}

} // namespace
