/*
 * Checks conversion between DVI and PDF lengths, integer scaling by a fraction, and the printing
 * of scaled points. A point is 65536 scaled points, and an inch is 72.27 TeX points or 72 PDF
 * points.
 */
#include "tex/host/TexUnits.h"

#include <gtest/gtest.h>

namespace hxt {
namespace {

TEST(TexUnits, PointConversionsAreInverse) {
  EXPECT_NEAR(pdfFromDvi(65536.0 * 72.27), 72.0, 1e-9); // one inch
  EXPECT_NEAR(pdfToDvi(72.0), 65536.0 * 72.27, 1e-6);
  EXPECT_NEAR(pdfToDvi(pdfFromDvi(123456789.0)), 123456789.0, 1e-3);
}

TEST(TexUnits, XnOverDScalesLikeTexAndKeepsTheSign) {
  struct Case {
    int64_t x, n, d, expected;
  } const cases[] = {
      {65536, 1000, 1000, 65536},         // identity
      {655360, 1200, 1000, 786432},       // 10pt scaled to 12pt
      {-655360, 1200, 1000, -786432},     // sign of x
      {1, 1, 3, 0},                       // truncates
      {7, 2, 3, 4},                       // 14/3
      {0x7fffffff, 0x7fffffff, 1, 0x7fffffff / 32768 * int64_t(0x7fffffff) +
                                      (0x7fffffff % 32768) * int64_t(0x7fffffff) / 32768},
  };
  // The last case does not expect x * n / d: its value is x * n / 32768 rounded down, worked out
  // in two parts from x split at 32768.
  for (auto const& c : cases) {
    EXPECT_EQ(xnoverdIgnoreRemainder(c.x, c.n, c.d), c.expected) << c.x << "*" << c.n << "/" << c.d;
  }
}

// The texts TeX's \showthe gives for these lengths.
TEST(TexUnits, ScaledPointsPrintAsTexPrintsThem) {
  struct Case {
    int64_t scaled;
    char const* text;
  } const cases[] = {
      {655360, "10.0"}, {0, "0.0"}, {1, "0.00002"}, {-32768, "-0.5"}, {652937, "9.96303"},
      {1073741823, "16383.99998"}, {-2147483648LL, "-32768.0"},
  };
  // Only as many decimals appear as identify the value, and at least one: 1/65536 is 0.0000153 and
  // prints as 0.00002.
  for (auto const& c : cases) {
    EXPECT_EQ(scaledPointsText(c.scaled), c.text) << c.scaled;
  }
}

} // namespace
} // namespace hxt
