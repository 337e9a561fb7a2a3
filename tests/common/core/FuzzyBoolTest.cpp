// Tests of zd::FuzzyBool and its merge zd::FuzzyOr.
#include "common/core/FuzzyBool.h"

#include <gtest/gtest.h>

TEST(FuzzyBool, OrFollowsItsTableAndIsSymmetric) {
  using zd::FuzzyBool;
  // expected[a][b]: a definite answer beats an undecided one, and yes beats no.
  int const expected[3][3] = {{0, 0, 2}, {0, 1, 2}, {2, 2, 2}};
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(zd::FuzzyOr(FuzzyBool(a), FuzzyBool(b)), expected[a][b]) << a << " " << b;
    }
  }
  static_assert(zd::FuzzyOr(zd::FuzzyNo, zd::FuzzyUndecided) == zd::FuzzyNo);
}

TEST(FuzzyBool, OrReadsValuesOutsideTheStatesAsYes) {
  using zd::FuzzyBool;
  for (int const odd : {-1, 3, 42}) {
    for (int other = 0; other < 3; ++other) {
      EXPECT_EQ(zd::FuzzyOr(FuzzyBool(odd), FuzzyBool(other)), zd::FuzzyYes);
      EXPECT_EQ(zd::FuzzyOr(FuzzyBool(other), FuzzyBool(odd)), zd::FuzzyYes);
    }
  }
}
