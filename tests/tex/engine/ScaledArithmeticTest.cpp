// Tests of the engine's scaled arithmetic: edge tables of each procedure, the rounding
// procedures against exact 64-bit references on pseudo-random operands, and the HXTexCore
// procedures' use of the engine's arith_error, remainder and dig.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "tex/engine/ScaledArithmetic.h"
#include "tex/host/HXTexCore.h"

namespace {

using namespace hxt::scaled;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
// In octal, 2^30 - 1 = 1073741823, the largest dimension TeX accepts; kMaxInt is the bound for
// plain integers.
constexpr int32_t kMaxDimen = 07777777777;

TEST(ScaledArithmetic, HalfRoundsOddValuesUp) {
  struct Case {
    int32_t x, expected;
  };
  // Halves go up, not away from zero: 1.5 gives 2 but -1.5 gives -1. For kMaxInt the result
  // 1073741824 fits, although adding 1 before halving would overflow 32 bits.
  for (Case c : {Case{3, 2}, Case{-3, -1}, Case{-4, -2}, Case{4, 2}, Case{0, 0}, Case{1, 1},
                 Case{-1, 0}, Case{kMaxInt, 1073741824}, Case{kMinInt, -1073741824}}) {
    EXPECT_EQ(half(c.x), c.expected) << c.x;
  }
}

TEST(ScaledArithmetic, RoundDecimalsGivesTheNearestScaledValue) {
  uint8_t const five[] = {5};
  uint8_t const tiny[] = {0, 0, 0, 0, 1};
  uint8_t const nines[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  uint8_t const quarter[] = {2, 5};
  // The digits follow the decimal point and the result counts units of 1/65536: 0.5 is 32768, 0.25
  // is 16384, and 0.00001 is 0.65536 of a unit, which rounds to 1.
  EXPECT_EQ(round_decimals(five, 1), 32768);
  EXPECT_EQ(round_decimals(tiny, 5), 1);
  EXPECT_EQ(round_decimals(quarter, 2), 16384);
  EXPECT_EQ(round_decimals(nines, 17), unity); // 0.99999... rounds up to 1.0
  // A count of zero or less means no digits at all, whatever the array holds.
  EXPECT_EQ(round_decimals(five, 0), 0);
  EXPECT_EQ(round_decimals(five, -3), 0);
}

TEST(ScaledArithmetic, XOverNTruncatesTowardZeroWithRemainderOfTheDividendsSign) {
  struct Case {
    int32_t x, n, quotient, remainder;
    bool error;
  };
  // In the cases without error, x = n * quotient + remainder: 7 / -2 gives -3 and 1, since -2 * -3
  // + 1 = 7. Division by zero reports an error, gives 0 and hands the dividend back as the
  // remainder.
  Case const cases[] = {
      {-7, 2, -3, -1, false}, {7, -2, -3, 1, false},  {7, 2, 3, 1, false},
      {-7, -2, 3, -1, false}, {5, 0, 0, 5, true},     {0, 3, 0, 0, false},
      {kMinInt, 1, kMinInt, 0, false},
      // -2^31 / -1 has no 32-bit quotient: reported instead of overflowing.
      {kMinInt, -1, 0, 0, true},
  };
  for (Case const& c : cases) {
    bool error = false;
    // A value no case expects, so a remainder that was never written shows up as a failure.
    int32_t remainder = 12345;
    EXPECT_EQ(x_over_n(c.x, c.n, error, remainder), c.quotient) << c.x << "/" << c.n;
    EXPECT_EQ(remainder, c.remainder) << c.x << "/" << c.n;
    EXPECT_EQ(error, c.error) << c.x << "/" << c.n;
  }
}

TEST(ScaledArithmetic, XnOverDEdgeCases) {
  struct Case {
    int32_t x, n, d, result, remainder;
    bool error;
  };
  Case const cases[] = {
      {65536, 3, 2, 98304, 0, false},
      {-65536, 1, 3, -21845, -1, false},
      {kMaxDimen, 65536, 65536, kMaxDimen, 0, false},
      {0, 65536, 7, 0, 0, false},
      // d = 0 lies outside the published domain; it must not divide by zero.
      {100, 2, 0, 0, 0, true},
  };
  for (Case const& c : cases) {
    bool error = false;
    int32_t remainder = 0;
    EXPECT_EQ(xn_over_d(c.x, c.n, c.d, error, remainder), c.result) << c.x;
    EXPECT_EQ(remainder, c.remainder) << c.x;
    EXPECT_EQ(error, c.error) << c.x;
  }
  bool error = false;
  int32_t remainder = 0;
  // The quotient would be (2^30 - 1) * 65536. Only the flag is checked, as the value returned on
  // overflow is not part of this expectation.
  static_cast<void>(xn_over_d(kMaxDimen, 65536, 1, error, remainder));
  EXPECT_TRUE(error) << "a quotient of 2^30 or more is an overflow";
}

TEST(ScaledArithmetic, XnOverDMatchesExactProductsBelowTheOverflowBound) {
  // The fixed seed repeats the same operands on each run, so a failure can be reproduced.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int32_t> xs(-kMaxDimen, kMaxDimen);
  std::uniform_int_distribution<int32_t> ns(0, 65536);
  std::uniform_int_distribution<int32_t> ds(1, 1 << 20);
  for (int i = 0; i < 20000; ++i) {
    int32_t const x = xs(random);
    int32_t const n = ns(random);
    int32_t const d = ds(random);
    // Widened before multiplying: the product can come close to 2^46, which 64 bits hold exactly.
    int64_t const product = int64_t{x} * n;
    int64_t const exact = product / d; // C++ division truncates toward zero
    bool error = false;
    int32_t remainder = 0;
    int32_t const result = xn_over_d(x, n, d, error, remainder);
    // The limit is the same on both sides, so a quotient of exactly -2^30 is an overflow too.
    // After an overflow the result and remainder are not compared.
    if (exact >= (int64_t{1} << 30) || exact <= -(int64_t{1} << 30)) {
      EXPECT_TRUE(error) << x << "*" << n << "/" << d;
      continue;
    }
    ASSERT_FALSE(error) << x << "*" << n << "/" << d;
    ASSERT_EQ(result, exact) << x << "*" << n << "/" << d;
    ASSERT_EQ(remainder, product - exact * d) << x << "*" << n << "/" << d;
  }
}

TEST(ScaledArithmetic, MultAndAddStaysWithinTheGivenBound) {
  struct Case {
    int32_t n, x, y, max;
    int32_t result;
    bool error;
  };
  // The bound applies to the whole of n * x + y and on both sides: 2 * -536870911 - 1 is
  // -1073741823, just within kMaxDimen, and one less is refused. A refused case gives 0 and sets
  // the flag.
  Case const cases[] = {
      {2, 536870912, 0, kMaxDimen, 0, true}, // nx_plus_y's bound
      {65536, 32768, 0, kMaxInt, 0, true},   // mult_integers' bound
      {65536, 32767, 0, kMaxInt, 2147418112, false},
      {0, kMaxInt, 17, kMaxDimen, 17, false}, // n = 0 gives y untouched
      {-3, 5, 1, kMaxDimen, -14, false},
      {-1, kMinInt, 0, kMaxInt, 0, true}, // negating -2^31 must not overflow silently
      {2, -536870911, -1, kMaxDimen, -1073741823, false},
      {2, -536870911, -2, kMaxDimen, 0, true},
  };
  for (Case const& c : cases) {
    bool error = false;
    EXPECT_EQ(mult_and_add(c.n, c.x, c.y, c.max, error), c.result) << c.n << "*" << c.x;
    EXPECT_EQ(error, c.error) << c.n << "*" << c.x;
  }
  bool error = false;
  // The two callers differ in their bound: 2 * 536870912 = 2^30 is one too many for nx_plus_y,
  // while mult_integers fails only past 2^31 - 1, here at 65536 * 32768 = 2^31.
  EXPECT_EQ(nx_plus_y(2, 536870912, 0, error), 0);
  EXPECT_TRUE(error);
  error = false;
  EXPECT_EQ(mult_integers(65536, 32768, error), 0);
  EXPECT_TRUE(error);
  error = false;
  EXPECT_EQ(nx_plus_y(3, 100, 7, error), 307);
  EXPECT_FALSE(error);
}

TEST(ScaledArithmetic, BadnessEdgeCases) {
  struct Case {
    int32_t t, s, expected;
  };
  // Badness is about 100(t/s)^3, computed from r, roughly 297t/s. 7230584 is the largest t for
  // which 297t fits in 32 bits; above it s is divided by 297 instead, provided s is at least
  // 1663497. So {7230585, 1663497} gives 1663497 / 297 = 5601, r = 1290 and a badness of 8189. An
  // r above 1290 gives 10000, as does s <= 0 unless t is 0.
  Case const cases[] = {
      {0, 0, 0},       {1, 0, 10000},          {100, 100, 100},         {10, 100, 0},
      {5, -3, 10000},  {200, 100, 800},        {7230584, 7230584, 100}, {7230585, 1663497, 8189},
      {1, 1, 100},     {kMaxInt, kMaxInt, 100}, {kMaxInt, 1663496, 10000},
      // Regression: a page total past 2^31 sp wraps, and the distance to the goal handed to
      // badness is then negative; the cube overflowed 64 bits (undefined). pdftex's page traces
      // give these (products wrapping at 32 bits, the last division rounding down), for the
      // distance of three 16000pt rules from a goal of \maxdimen and stretches of 1pt, 101pt and
      // 10101pt.
      {-2071986177, 65536, 2696}, {-2071986177, 101 * 65536, -23}, {-2071986177, 10101 * 65536, 0},
      {INT32_MIN, 1, 0},          {-1, 1, -100},                  {-7, 3, -1270},
  };
  for (Case const& c : cases) {
    // For {-1, 1}, r is -297 and its cube -26198073; adding 131072 and dividing by 262144 gives
    // about -99.4, which rounding down makes -100. Truncation would give -99.
    EXPECT_EQ(badness(c.t, c.s), c.expected) << c.t << "/" << c.s;
  }
}

TEST(ScaledArithmetic, AddOrSubReportsResultsBeyondTheBound) {
  struct Case {
    int32_t x, y, max;
    bool negative;
    int32_t result;
    bool error;
  };
  // With negative set, y is subtracted. The bound is checked on the result alone, so -kMaxDimen
  // minus -kMaxDimen is a valid 0, while -kMaxDimen - 1 is refused.
  Case const cases[] = {
      {5, 3, kMaxInt, false, 8, false},
      {5, 3, kMaxInt, true, 2, false},
      {kMaxDimen, 1, kMaxDimen, false, 0, true},
      {-kMaxDimen, 1, kMaxDimen, true, 0, true},
      {-kMaxDimen, -kMaxDimen, kMaxDimen, true, 0, false},
      {0, kMinInt, kMaxInt, true, 0, true}, // -(-2^31) is beyond 2^31 - 1
  };
  for (Case const& c : cases) {
    bool error = false;
    EXPECT_EQ(add_or_sub(c.x, c.y, c.max, c.negative, error), c.result) << c.x << "," << c.y;
    EXPECT_EQ(error, c.error) << c.x << "," << c.y;
  }
}

TEST(ScaledArithmetic, QuotientRoundsHalvesAwayFromZero) {
  struct Case {
    int32_t n, d, result;
    bool error;
  };
  // The sign is settled apart from the rounding: 7/2 = 3.5 gives 4 and -7/2 gives -4. This differs
  // from half, which takes -1.5 to -1.
  Case const cases[] = {
      {7, 2, 4, false},  {-7, 2, -4, false}, {7, -2, -4, false}, {-7, -2, 4, false},
      {5, 3, 2, false},  {4, 3, 1, false},   {1, 0, 0, true},    {0, 5, 0, false},
      {kMinInt, -1, 0, true}, // 2^31 has no 32-bit form
      {kMinInt, 2, -1073741824, false},
  };
  for (Case const& c : cases) {
    bool error = false;
    EXPECT_EQ(quotient(c.n, c.d, error), c.result) << c.n << "/" << c.d;
    EXPECT_EQ(error, c.error) << c.n << "/" << c.d;
  }
}

// The exact value of x * n / d rounded to the nearest integer, halves away from zero.
// Taken in 128 bits: twice a product of two 32-bit values can pass 2^63.
int64_t roundedReference(int64_t x, int64_t n, int64_t d) {
  __int128 const product = static_cast<__int128>(x) * n;
  // A zero product with a negative d counts as negative here, which does no harm because -0 is 0.
  bool const negative = (product < 0) != (d < 0);
  __int128 const magnitude = product < 0 ? -product : product;
  __int128 const divisor = d < 0 ? -d : d;
  // Adding half the divisor before a truncating division rounds to nearest; doubling both sides
  // keeps that half whole. For -3 * 1 / 2 this is (6 + 2) / 4 = 2, and the sign makes it -2.
  __int128 const rounded = (2 * magnitude + divisor) / (2 * divisor);
  return static_cast<int64_t>(negative ? -rounded : rounded);
}

TEST(ScaledArithmetic, FractEdgeCases) {
  bool error = false;
  EXPECT_EQ(fract(3, 1, 2, kMaxInt, error), 2);
  EXPECT_EQ(fract(-3, 1, 2, kMaxInt, error), -2);
  EXPECT_EQ(fract(0, 5, 7, kMaxInt, error), 0);
  EXPECT_FALSE(error);
  EXPECT_EQ(fract(1, 1, 0, kMaxInt, error), 0);
  EXPECT_TRUE(error);
  error = false;
  EXPECT_EQ(fract(kMaxInt, kMaxInt, 1, kMaxInt, error), 0);
  EXPECT_TRUE(error);
  error = false;
  // The product needs 62 bits but the quotient fits, so an overflow may be reported only for the
  // final result, not for an intermediate one.
  EXPECT_EQ(fract(kMaxInt, kMaxInt, kMaxInt, kMaxInt, error), kMaxInt);
  EXPECT_FALSE(error);
  EXPECT_EQ(fract(kMinInt, 1, -1, kMaxInt, error), 0) << "2^31 is beyond the bound";
  EXPECT_TRUE(error);
}

TEST(ScaledArithmetic, FractMatchesTheExactRoundedQuotient) {
  std::mt19937 random(314159265);
  std::uniform_int_distribution<int32_t> wide(kMinInt, kMaxInt);
  std::uniform_int_distribution<int32_t> small(-5000, 5000);
  for (int i = 0; i < 50000; ++i) {
    // Mix wide and small operands so that every branch of the doubling loop is reached.
    int32_t const x = (i % 3 == 0) ? small(random) : wide(random);
    int32_t const n = (i % 5 == 0) ? small(random) : wide(random);
    int32_t d = (i % 2 == 0) ? small(random) : wide(random);
    // Zero has its own case in FractEdgeCases; here it would make the reference divide by zero.
    if (d == 0) {
      d = 1;
    }
    int32_t const max = (i % 4 == 0) ? kMaxDimen : kMaxInt;
    int64_t const expected = roundedReference(x, n, d);
    bool error = false;
    int32_t const result = fract(x, n, d, max, error);
    // max is widened before it is negated, and the range is symmetric: a result of -2^31 is an
    // error even though 32 bits could hold it.
    if (expected > max || expected < -int64_t{max}) {
      ASSERT_TRUE(error) << x << "*" << n << "/" << d;
      ASSERT_EQ(result, 0);
    } else {
      ASSERT_FALSE(error) << x << "*" << n << "/" << d;
      ASSERT_EQ(result, expected) << x << "*" << n << "/" << d;
    }
  }
}

TEST(ScaledArithmetic, QuotientMatchesTheExactRoundedQuotient) {
  std::mt19937 random(27182818);
  // kMinInt is left out because kMinInt / -1 is the one quotient with a nonzero divisor that does
  // not fit; without it no step may set the flag.
  std::uniform_int_distribution<int32_t> wide(kMinInt + 1, kMaxInt);
  for (int i = 0; i < 20000; ++i) {
    int32_t const n = wide(random);
    // The remainder by 1000 keeps half of the divisors between -999 and 999, so that large
    // quotients occur as well as those near zero. It can be 0, hence the replacement below.
    int32_t d = (i % 2 == 0) ? wide(random) % 1000 : wide(random);
    if (d == 0) {
      d = -7;
    }
    bool error = false;
    ASSERT_EQ(quotient(n, d, error), roundedReference(n, 1, d)) << n << "/" << d;
    ASSERT_FALSE(error);
  }
}

TEST(ScaledArithmetic, AbsKeepsTheMostNegativeValue) {
  EXPECT_EQ(hxt::scaled::abs(-5), 5);
  EXPECT_EQ(hxt::scaled::abs(5), 5);
  // 2^31 has no 32-bit form, so this one result stays negative; a caller cannot rely on abs being
  // at least 0.
  EXPECT_EQ(hxt::scaled::abs(kMinInt), kMinInt);
}

TEST(ScaledArithmetic, ProundRoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    double v;
    int32_t expected;
  };
  // Converting a double outside the range of int32_t is undefined in C++, so such values must be
  // clamped first and NaN given a value of its own. 2147483646.6 is in range and reaches kMaxInt
  // by rounding alone.
  Case const cases[] = {
      {2.5, 3},   {-2.5, -3},         {2.4999, 2},         {-2.4999, -2},
      {0.0, 0},   {-0.4, 0},          {1e12, kMaxInt},     {-1e12, kMinInt},
      {2147483646.6, kMaxInt}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(pround(c.v), c.expected) << c.v;
  }
}

// The core's procedures must report through the engine's own flag and remainder.
TEST(HXTexCoreArithmetic, ProceduresUseTheEnginesFlagRemainderAndDigits) {
  auto core = std::make_shared<hxt::HXTexCore>();
  // initStateBlocks answers nullptr on success; st() is used only after that, so a failure has to
  // stop the test here.
  ASSERT_EQ(core->initStateBlocks(false), nullptr);
  core->st().arith_error = false;
  EXPECT_EQ(core->x_over_n(7, -2), -3);
  EXPECT_EQ(core->st().remainder, 1);
  EXPECT_FALSE(core->st().arith_error);
  EXPECT_EQ(core->xn_over_d(-65536, 1, 3), -21845);
  EXPECT_EQ(core->st().remainder, -1);
  EXPECT_EQ(core->nx_plus_y(2, 536870912, 0), 0);
  EXPECT_TRUE(core->st().arith_error);
  // Cleared by hand, so that the next check shows quotient raising the flag itself and not the
  // overflow just before it.
  core->st().arith_error = false;
  EXPECT_EQ(core->quotient(1, 0), 0);
  EXPECT_TRUE(core->st().arith_error);
  // dig[0] is the first digit after the point, so one digit of 5 reads as 0.5, or 32768.
  core->st().dig[0] = 5;
  EXPECT_EQ(core->round_decimals(1), 32768);
  // A digit count beyond the array is capped instead of reading past it.
  EXPECT_GE(core->round_decimals(1000), 0);
  EXPECT_EQ(hxt::HXTexCore::abs(-7), 7);
  EXPECT_DOUBLE_EQ(hxt::HXTexCore::abs(-0.25), 0.25) << "glue ratios keep their fraction";
  EXPECT_EQ(hxt::HXTexCore::pround(-2.5), -3);
}

} // namespace
