// PGF paths: how components group into sub-paths, bounding boxes, the path text that keys the
// frozen record, and reading damaged path bytes.
#include "tex/pgf/PGFPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/pgf/PGFFormLayout.h"

namespace hxt {
namespace {

using T = PGFPathComponentType;

// Reduces a path to its component types, one inner list per sub-path, so a test can compare the
// grouping without the coordinates. An empty path gives an empty outer list.
std::vector<std::vector<T>> shape(PGFPath const& path) {
  std::vector<std::vector<T>> result;
  for (auto const& subPath : path.subPaths()) {
    result.emplace_back();
    for (auto const& component : subPath.components()) {
      result.back().push_back(component.type);
    }
  }
  return result;
}

// The pending flag tells whether the next component must open a sub-path. It is set on a new path
// and again after a close, and the first component added clears it. A line may open a sub-path by
// itself: no move is inserted before it, so the second group is just the line.
TEST(PGFPath, ACloseEndsItsSubPathAndTheNextComponentOpensAnother) {
  PGFPath path;
  EXPECT_TRUE(path.pendingBeginPath());
  path.moveTo({0, 0});
  path.lineTo({10, 0});
  path.closeSubpath();
  EXPECT_TRUE(path.pendingBeginPath());
  path.lineTo({5, 5});
  EXPECT_FALSE(path.pendingBeginPath());
  EXPECT_EQ(shape(path), (std::vector<std::vector<T>>{{T::MoveTo, T::LineTo, T::Close}, {T::LineTo}}));
  // Fatal on purpose: index 1 below exists only when the close really split the path.
  ASSERT_EQ(path.numberOfSubPaths(), 2u);
  EXPECT_EQ(path.subpathAtIndex(1).components()[0].pos, hxc::Point(5, 5));
}

TEST(PGFPath, AMoveInsideAnOpenSubPathStaysInIt) {
  PGFPath path;
  path.moveTo({0, 0});
  path.lineTo({1, 0});
  path.moveTo({2, 2});
  // The end point comes first, then the two control points. The three checks below use different
  // points, so a swapped argument shows up.
  path.curveTo({3, 0}, {2, 3}, {3, 3});
  EXPECT_EQ(shape(path), (std::vector<std::vector<T>>{{T::MoveTo, T::LineTo, T::MoveTo, T::CurveTo}}));
  PGFPathComponent const& curve = path.subpathAtIndex(0).components()[3];
  EXPECT_EQ(curve.pos, hxc::Point(3, 0));
  EXPECT_EQ(curve.cp1, hxc::Point(2, 3));
  EXPECT_EQ(curve.cp2, hxc::Point(3, 3));
}

// A close also counts as a component that opens a sub-path when one is pending, so it is kept even
// with nothing to close. It ends that sub-path at once, which leaves the flag set.
TEST(PGFPath, CloseOnAFreshPathMakesASubPathOfOnlyTheClose) {
  PGFPath path;
  path.closeSubpath();
  EXPECT_EQ(shape(path), (std::vector<std::vector<T>>{{T::Close}}));
  EXPECT_TRUE(path.pendingBeginPath());
  path.discard();
  EXPECT_EQ(path, PGFPath());
}

// Boxes are given as x, y, width, height. Control points count in full even where the drawn curve
// stays inside them: with ends at x 0 and 4 and a control point at (-2, -6), x runs from -2 to 4
// and y from -6 to 0, giving {-2, -6, 6, 6}. A single point gives a box of no size at that point,
// not one stretched to the origin.
TEST(PGFPath, BoundingBoxCoversEndAndControlPoints) {
  struct Case {
    char const* name;
    std::function<void(PGFPath&)> build;
    hxc::Rect box;
  };
  std::vector<Case> const cases = {
      {"empty", [](PGFPath&) {}, {0, 0, 0, 0}},
      {"closes only", [](PGFPath& p) { p.closeSubpath(); p.closeSubpath(); }, {0, 0, 0, 0}},
      {"one point", [](PGFPath& p) { p.moveTo({3, 4}); }, {3, 4, 0, 0}},
      {"curve with its control points",
       [](PGFPath& p) { p.moveTo({0, 0}); p.curveTo({10, 0}, {0, 10}, {10, 10}); }, {0, 0, 10, 10}},
      {"control point beyond the ends",
       [](PGFPath& p) { p.moveTo({0, 0}); p.curveTo({4, 0}, {-2, -6}, {4, 0}); }, {-2, -6, 6, 6}},
      {"negative and across sub-paths",
       [](PGFPath& p) { p.moveTo({-5, 3}); p.closeSubpath(); p.lineTo({2, -1}); }, {-5, -1, 7, 4}},
  };
  for (auto const& each : cases) {
    PGFPath path;
    each.build(path);
    EXPECT_EQ(path.boundingBox(), each.box) << each.name;
  }
}

// The text is part of a key, so a change in number format or order would change the key of the
// same path. A curve is written as first control point, second control point, end point, which is
// not the argument order of curveTo. Numbers keep six significant digits, so 1234567 becomes
// 1.23457e+06, and 0.00001 switches to exponent form while 0.0001 does not.
TEST(PGFPath, SaveStringNamesEveryComponentWithDefaultStreamNumbers) {
  struct Case {
    std::function<void(PGFPath&)> build;
    std::string text;
  };
  std::vector<Case> const cases = {
      {[](PGFPath&) {}, ""},
      // A negative number follows the separator directly.
      {[](PGFPath& p) { p.moveTo({1, 2}); p.lineTo({-3, 0.5}); p.closeSubpath(); },
       "moveto-1-2-line--3-0.5-close-"},
      {[](PGFPath& p) { p.moveTo({0, 0}); p.curveTo({10, 0}, {0, 10}, {10, 10}); },
       "moveto-0-0-curve-0-10-10-10-10-0-"},
      {[](PGFPath& p) { p.lineTo({1234567, 1.0 / 3}); p.lineTo({0.0001, 0.00001}); },
       "line-1.23457e+06-0.333333-line-0.0001-1e-05-"},
  };
  for (auto const& each : cases) {
    PGFPath path;
    each.build(path);
    EXPECT_EQ(path.saveString().getStdString(), each.text);
  }
}

std::vector<uint8_t> bytes(test::FormLayout const& form) { return test::bytesOf(form); }

// Reads into a path the caller supplies, so a test can fill it first and see what becomes of the
// old contents. A null result means success.
std::shared_ptr<hxc::BaseError<>> pathReadInto(PGFPath& path, std::vector<uint8_t> const& data) {
  hxc::BytesReader reader;
  (void)reader.safeInit(data.data(), data.size());
  return path.initWithReader(reader);
}

TEST(PGFPath, WritesItsStoredFormAndReadingReplacesTheSubPaths) {
  PGFPath path;
  path.moveTo({1, 2});
  path.closeSubpath();
  path.curveTo({5, 6}, {1, 2}, {3, 4});
  // The expected layout is built apart from the writer, so a mistake made alike in writing and
  // reading can't cancel out. A close is stored with a position of (0, 0), and the final false is
  // the pending flag, clear because the curve left its sub-path open.
  test::FormLayout const form = test::pathForm(
      {test::subPathForm({test::componentForm(0, {1, 2}), test::componentForm(3, {0, 0})}),
       test::subPathForm({test::componentForm(2, {5, 6}, {1, 2}, {3, 4})})},
      false);
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(path.serialiseTo(writer), nullptr);
  ASSERT_EQ(writer.bytes, bytes(form));

  // Filled beforehand so that a read which appended to the old sub-paths would compare unequal.
  PGFPath back;
  back.lineTo({9, 9});
  back.lineTo({8, 8});
  ASSERT_EQ(pathReadInto(back, writer.bytes), nullptr);
  EXPECT_EQ(back, path);
}

TEST(PGFPath, AnyNonZeroPendingByteReadsAsTrue) {
  std::vector<uint8_t> data = bytes(test::pathForm({}, true));
  // The pending flag is the last byte of the form. The line added below clears the flag and makes
  // a sub-path, so both checks fail unless the read replaces the old state.
  data.back() = 7;
  PGFPath path;
  path.lineTo({1, 1});
  ASSERT_EQ(pathReadInto(path, data), nullptr);
  EXPECT_TRUE(path.pendingBeginPath());
  EXPECT_EQ(path.numberOfSubPaths(), 0u);
}

// Regression: damaged bytes saying "no sub-path pending" for a path without sub-paths left the
// next component to be appended to the last of no sub-paths.
TEST(PGFPath, APathReadWithNoSubPathsStillTakesComponents) {
  PGFPath path;
  ASSERT_EQ(pathReadInto(path, bytes(test::pathForm({}, false))), nullptr);
  // The stored flag was false, yet it must read back as true, since there is no sub-path to
  // extend. The line that follows then opens the first one.
  EXPECT_TRUE(path.pendingBeginPath());
  path.lineTo({1, 1});
  EXPECT_EQ(shape(path), (std::vector<std::vector<T>>{{T::LineTo}}));
}

// The input is only the eight bytes of the count. Reading has to fail at the first missing
// sub-path and not act on the count beforehand, such as by reserving room for it. The message
// nests the inner reader's error after the outer one, and the path is left ready to open a new
// sub-path.
TEST(PGFPath, HugeSubPathCountFailsWhenTheInputEnds) {
  PGFPath path;
  auto error = pathReadInto(path, test::littleEndian(std::numeric_limits<uint64_t>::max()));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(),
            "PGFPath::initWithReader: failed to deserialise subpath: PGFSubPath::initWithReader: Failed to read type");
  EXPECT_TRUE(path.pendingBeginPath());
}

} // namespace
} // namespace hxt
