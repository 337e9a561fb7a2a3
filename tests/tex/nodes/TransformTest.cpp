/*
 * Checks the arithmetic, the text form and the binary form of 3x3 transforms. Elements are listed
 * row by row and vectors are columns, so a translation sits in the third column and a product
 * applies its right factor first. Rotated or multiplied vectors are compared with a tolerance,
 * while the shortcut for translations is compared bit by bit against the full product. The binary
 * tests write to a byte sink and read the same bytes back, whole or cut short. One test swaps the
 * global locale and has to put it back before it checks anything.
 */
#include "tex/nodes/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <locale>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"

namespace hxt {
namespace {

// An absolute tolerance, meant for coordinates of small size. Sines and cosines are rounded, so a
// quarter turn of (1, 0) need not give an x of exactly 0.
void expectNear(Vector2D actual, Vector2D expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

TEST(Transform, ConstructorsGiveTheirMatrices) {
  EXPECT_EQ(Transform(), Transform(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(Transform::createTranslation(3, 4), Transform(1, 0, 3, 0, 1, 4, 0, 0, 1));
  EXPECT_EQ(Transform::createScale(2, 0.5), Transform(2, 0, 0, 0, 0.5, 0, 0, 0, 1));
  EXPECT_EQ(Transform::createRotation(0), Transform());
  Transform const quarter = Transform::createRotation(std::numbers::pi / 2);
  expectNear(quarter.transformVector({1, 0}), {0, 1});
  // The element xy holds minus the sine of the angle, so a positive angle turns the x axis towards
  // the y axis.
  EXPECT_DOUBLE_EQ(quarter.xy(), -1.0);
}

// Only the accessor dy() flips the sign; the stored element stays 4 and transformVector adds it as
// it is, (1 + 3, 1 + 4) = (4, 5). Code that mixes dy() with transformed points has to allow for
// the difference.
TEST(Transform, TranslationAppliesAndDyIsNegated) {
  Transform const t = Transform::createTranslation(3, 4);
  EXPECT_EQ(t.dx(), 3.0);
  EXPECT_EQ(t.dy(), -4.0);
  EXPECT_EQ(t.transformVector({1, 1}), (Vector2D{4, 5}));
}

TEST(Transform, ProductAppliesTheRightFactorFirst) {
  std::vector<Transform> const samples = {
      Transform::createTranslation(3, -7), Transform::createRotation(0.7),
      Transform::createScale(2, -0.25), Transform(1.5, 0.25, 4, -0.5, 2, -3, 0, 0, 1)};
  Vector2D const point{1.25, -2.5};
  // Runs through all 16 ordered pairs, each sample with itself included. Most of these pairs do
  // not commute, so a product with its factors swapped would fail.
  for (auto const& a : samples) {
    for (auto const& b : samples) {
      expectNear((a * b).transformVector(point), a.transformVector(b.transformVector(point)));
    }
  }
}

TEST(Transform, ProductComputesTheBottomRow) {
  // All nine elements take part, a bottom row other than (0, 0, 1) included.
  Transform const a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  Transform const b(9, 8, 7, 6, 5, 4, 3, 2, 1);
  // The first element is 1*9 + 2*6 + 3*3 = 30, and the bottom row starts with 7*9 + 8*6 + 9*3 =
  // 138.
  EXPECT_EQ(a * b, Transform(30, 24, 18, 84, 69, 54, 138, 114, 90));
}

// The shortcut every box takes after each child must give the product's very bits: signed
// zeros and non-finite elements show in the string form, which keys frozen-document records.
TEST(Transform, TranslatedIsTheProductWithATranslationBitForBit) {
  double const inf = std::numeric_limits<double>::infinity();
  double const nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Transform> const samples = {
      Transform(), Transform::createRotation(0.7), Transform(-0.0, 0.0, -0.0, 0.0, -0.0, -0.0, 0, 0, 1),
      Transform(1, 2, 3, 4, 5, 6, 7, 8, 9), Transform(inf, 1, -2, nan, 0.5, 3, 0, -inf, 1)};
  // Even a move by zero may not just return the matrix. In the full product -0.0 + 0.0 becomes 0.0
  // and infinity times 0 becomes NaN, so elements that the translation seems to leave alone can
  // still change.
  std::vector<std::pair<double, double>> const moves = {{0.0, 0.0}, {-0.0, -0.0}, {3.5, -7.25}, {1e300, -1e-300}, {inf, 0.0}};
  for (Transform const& sample : samples) {
    for (auto const& [tx, ty] : moves) {
      Transform const expected = sample * Transform::createTranslation(tx, ty);
      Transform const actual = sample.translated(tx, ty);
      double const wanted[9] = {expected.xx(), expected.xy(), expected.xw(), expected.yx(), expected.yy(),
                                expected.yw(), expected.wx(), expected.wy(), expected.ww()};
      double const got[9] = {actual.xx(), actual.xy(), actual.xw(), actual.yx(), actual.yy(),
                             actual.yw(), actual.wx(), actual.wy(), actual.ww()};
      // Comparing with == would miss a wrong sign on a zero and would reject two equal NaNs;
      // memcmp does neither.
      EXPECT_EQ(std::memcmp(wanted, got, sizeof wanted), 0)
          << sample.stringRepresentation() << " moved by " << tx << ", " << ty << ": "
          << actual.stringRepresentation() << " instead of " << expected.stringRepresentation();
    }
  }
}

// Six significant digits, as a default stream prints them: 1234567 becomes 1.23457e+06 and
// 65536.25 becomes 65536.2. The exponent form starts between 0.0001 and 0.00001, and a negative
// zero keeps its sign.
TEST(Transform, StringRepresentationUsesTheDefaultDoubleForm) {
  struct Case {
    Transform transform;
    char const* text;
  } const cases[] = {
      {Transform(), "(1,0,0,0,1,0,0,0,1)"},
      {Transform::createScale(2, 0.5), "(2,0,0,0,0.5,0,0,0,1)"},
      {Transform(1.0 / 3, -2.5, 1234567, 0.0001, 0.00001, 100000, -0.0, 1e-300, 65536.25),
       "(0.333333,-2.5,1.23457e+06,0.0001,1e-05,100000,-0,1e-300,65536.2)"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.transform.stringRepresentation().getStdString(), c.text);
  }
}

// A decimal comma, as in German or French locales (none may be installed on the machine).
struct DecimalComma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

// The locale takes ownership of the facet made with new and deletes it with the last locale that
// uses it, so nothing here frees it.
TEST(Transform, StringRepresentationIgnoresTheGlobalLocale) {
  // The text keys frozen records: a global locale with a decimal comma must not change it.
  std::locale const previous =
      std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
  std::string const text = Transform::createScale(2, 0.5).stringRepresentation().getStdString();
  // Restored before the check, so neither a failure message nor a later test runs with the decimal
  // comma.
  std::locale::global(previous);
  EXPECT_EQ(text, "(2,0,0,0,0.5,0,0,0,1)");
}

TEST(Transform, BinaryFormIsNineDoublesInStorageOrder) {
  Transform const t(1, 2, 3, 4, 5, 6, 7, 8, 9);
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(t.serialiseTo(writer), nullptr);
  ASSERT_EQ(writer.bytes.size(), 72u);
  // Element i holds i + 1, so two elements stored in the wrong order would show.
  for (int i = 0; i < 9; ++i) {
    double value = 0;
    std::memcpy(&value, writer.bytes.data() + 8 * i, 8);
    EXPECT_EQ(value, i + 1.0);
  }
  // Starts as the identity, so it can only equal t if the read filled it.
  Transform back;
  hxc::BytesReader reader;
  (void)reader.safeInit(writer.bytes.data(), writer.bytes.size());
  ASSERT_EQ(back.initWithReader(reader), nullptr);
  EXPECT_EQ(back, t);
}

TEST(Transform, EachMissingElementNamesItself) {
  char const* const names[9] = {"xx", "xy", "xw", "yx", "yy", "yw", "wx", "wy", "ww"};
  hxc::test::LimitedWriter full;
  ASSERT_EQ(Transform().serialiseTo(full), nullptr);
  // The cut falls three bytes into the element. For element 4, yy, that is 8 * 4 + 3 = 35 bytes:
  // four whole doubles pass and the fifth is incomplete. A partial element has to count as
  // missing, both in writing and in reading.
  for (int element = 0; element < 9; ++element) {
    // Writing: a sink that takes the elements before this one and three bytes of it.
    hxc::test::LimitedWriter limited(8 * element + 3);
    auto writeError = Transform().serialiseTo(limited);
    ASSERT_NE(writeError, nullptr);
    EXPECT_EQ(writeError->message.getStdString(),
              std::string("Transform::serialiseTo: could not write ") + names[element]);
    // Reading: the same cut.
    hxc::BytesReader reader;
    (void)reader.safeInit(full.bytes.data(), 8 * element + 3);
    Transform partial;
    auto readError = partial.initWithReader(reader);
    ASSERT_NE(readError, nullptr);
    EXPECT_EQ(readError->message.getStdString(),
              std::string("Transform::initWithReader: could not read ") + names[element]);
  }
}

} // namespace
} // namespace hxt
