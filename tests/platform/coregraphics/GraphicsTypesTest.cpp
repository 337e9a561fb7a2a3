// Tests of hxt::coregraphics::AffineTransform: the order of concatenation and inversion with
// the platform's behaviour for singular transforms.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/coregraphics/GraphicsTypes.h"

namespace hxt::coregraphics {

TEST(AffineTransform, ConcatenationAppliesTheReceiverFirst) {
  AffineTransform const scale = AffineTransform::scale(2, 2);
  AffineTransform const move = AffineTransform::translation(10, 0);
  EXPECT_EQ(scale.concatenated(move).apply(hxc::Point(1, 1)), hxc::Point(12, 2));
  EXPECT_EQ(move.concatenated(scale).apply(hxc::Point(1, 1)), hxc::Point(22, 2));
  // translatedBy puts the translation before the transform, as the context's translate does.
  EXPECT_EQ(scale.translatedBy(10, 0).apply(hxc::Point(0, 0)), hxc::Point(20, 0));
}

TEST(AffineTransform, InverseUndoesAndSingularTransformsHaveNone) {
  AffineTransform const transform =
      AffineTransform::rotation(0.3).concatenated(AffineTransform::make(2, 0, 0.5, 3, 7, -4));
  auto const inverse = transform.inverse();
  ASSERT_TRUE(inverse);
  hxc::Point const back = inverse->apply(transform.apply(hxc::Point(3, 5)));
  EXPECT_NEAR(back.x, 3, 1e-12);
  EXPECT_NEAR(back.y, 5, 1e-12);
  AffineTransform const singular = AffineTransform::scale(0, 1);
  AffineTransform const unusable = AffineTransform::translation(std::nan(""), 0);
  for (AffineTransform const& bad : {singular, unusable}) {
    EXPECT_FALSE(bad.isInvertible());
    EXPECT_FALSE(bad.inverse());
  }
  EXPECT_EQ(singular.invertedOrSelf(), singular);
}

} // namespace hxt::coregraphics
