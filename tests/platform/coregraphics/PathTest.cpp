// Tests of hxt::coregraphics::Path: the platform's rules for building paths.
#include <gtest/gtest.h>

#include "platform/coregraphics/Path.h"

namespace hxt::coregraphics {

// Each test builds a small path through the public calls, then compares its elements, current
// point or bounding box exactly with values worked out by hand.
TEST(Path, LinesNeedACurrentPointAndClosingReturnsToTheStart) {
  Path path;
  path.lineTo(1, 1);
  path.curveTo(1, 1, 2, 2, 3, 3);
  path.closeSubpath();
  EXPECT_TRUE(path.isEmpty());
  path.moveTo(1, 2);
  path.lineTo(5, 2);
  path.closeSubpath();
  path.closeSubpath(); // a second close adds nothing
  // ASSERT stops the test here on a wrong count, before the current point is dereferenced.
  ASSERT_EQ(path.elements().size(), 3u);
  EXPECT_EQ(path.currentPoint()->x, 1.0);
  EXPECT_EQ(path.currentPoint()->y, 2.0);
}

TEST(Path, EllipseStartsAtTheRightAndStaysInItsRectangle) {
  Path path;
  path.addEllipseInRect(hxc::Rect(10, 20, 40, 20));
  ASSERT_EQ(path.elements().size(), 6u);
  // Right edge 10 + 40 = 50, mid-height 20 + 20 / 2 = 30.
  EXPECT_EQ(path.elements()[0].points[0], hxc::Point(50, 30));
  EXPECT_EQ(path.elements()[1].points[2], hxc::Point(30, 40)) << "counter-clockwise, y up";
  EXPECT_EQ(path.boundingBox(), hxc::Rect(10, 20, 40, 20));
}

TEST(Path, TransformedMapsEveryPoint) {
  Path path;
  path.addRect(hxc::Rect(0, 0, 1, 2));
  Path const moved = path.transformed(AffineTransform::make(2, 0, 0, 3, 10, 20));
  // x becomes 2x + 10 and y becomes 3y + 20, so corner (1, 2) lands on (12, 26).
  EXPECT_EQ(moved.boundingBox(), hxc::Rect(10, 20, 2, 6));
}

} // namespace hxt::coregraphics
