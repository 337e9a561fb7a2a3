// Pixel checks on grab() of drawn kit views: the rounded outline's radius, the one-device-pixel
// border (half a point at device pixel ratio 2, the run of these tests with QT_SCALE_FACTOR=2),
// and straight edge segments.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <memory>

#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/labels/ZDOSXLabel.h"

namespace {

using hxc::Rect;

// One grabbed picture with two ways to address it: at() takes points counted from the bottom left,
// while pixel() takes device pixels counted from the top left, as QImage does.
struct KitShot {
  QImage image;
  double ratio;
  double heightInPoints;
  // The pixel at a point, y from the bottom.
  [[nodiscard]] QColor at(double x, double yFromBottom) const {
    // For a view 20 points high at ratio 2, at(50, 10) reads column 100, row 20, and at(50, 0.25)
    // reads row 39, the last one. A y of 0 would give row 40, outside the image, so callers stay
    // slightly above it.
    return image.pixelColor(int(x * ratio), int((heightInPoints - yFromBottom) * ratio));
  }
  [[nodiscard]] QColor pixel(int column, int row) const { return image.pixelColor(column, row); }
};

KitShot kitShoot(ZDOSXView& view) {
  // Lets show() run its usual course without a window appearing on the screen.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.show();
  // With the variable set, a run meant for a certain ratio fails if the platform did not apply it.
  // Without it the check is skipped. EXPECT is used because ASSERT cannot stand in a function that
  // returns a value.
  if (char const* const expected = std::getenv("ZENDRI_EXPECTED_DEVICE_PIXEL_RATIO")) {
    EXPECT_DOUBLE_EQ(view.devicePixelRatio(), std::atof(expected));
  }
  double const ratio = view.devicePixelRatio();
  return KitShot{view.grab().toImage(), ratio, view.bounds().size.height};
}

// The limits leave room for smoothing and colour rounding. Alpha is tested for red and dark
// because a fully transparent pixel reads as 0, 0, 0 and would otherwise pass as dark.
bool isRed(QColor const& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200; }
bool isDark(QColor const& c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200; }
bool isWhite(QColor const& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

} // namespace

TEST(KitPixels, RoundedOutlineUsesTheLimitedCornerRadius) {
  ZDOSXView view(Rect(0, 0, 100, 20));
  view.setBackgroundColour(zd::ZDColour::colourWithComponents(1, 0, 0, 1));
  view.setOutlineShape(ZDOSXView::kOutlineShapeRoundedRectangle);
  view.setCornerRadius(15); // more than half of 20: drawn with 0.49 × 20 = 9.8
  KitShot const shot = kitShoot(view);
  EXPECT_TRUE(isRed(shot.at(50, 10))) << "the middle is filled";
  EXPECT_FALSE(isRed(shot.at(0.25, 0.25))) << "the corner is cut";
  // The corner's centre lies at (9.8, 9.8). The point (2.2, 2.2) is 7.6 × √2 ≈ 10.7 away and so
  // outside, while (5, 5) is about 6.8 away and inside.
  EXPECT_FALSE(isRed(shot.at(2.2, 2.2))) << "outside a 9.8 radius";
  EXPECT_TRUE(isRed(shot.at(5, 5))) << "inside a 9.8 radius";
  EXPECT_TRUE(isRed(shot.at(50, 0.25))) << "the straight edge is filled to the border";

  view.setCornerRadius(3);
  KitShot const small = kitShoot(view);
  // The same point as before now lies inside: the centre has moved to (3, 3), about 1.1 away.
  EXPECT_TRUE(isRed(small.at(2.2, 2.2))) << "inside a 3-point corner";
  EXPECT_FALSE(isRed(small.at(0.2, 0.2)));
}

TEST(KitPixels, TheDefaultBorderIsOneDevicePixel) {
  ZDOSXView view(Rect(0, 0, 40, 30));
  view.setBackgroundColour(zd::ZDColour::whiteColour());
  view.setBorderColour(zd::ZDColour::blackColour());
  KitShot const shot = kitShoot(view);
  EXPECT_DOUBLE_EQ(view.effectiveBorderWidth(), 1.0 / shot.ratio) << "half a point at ratio 2";
  int const w = shot.image.width(), h = shot.image.height();
  int const midRow = h / 2, midColumn = w / 2;
  // Each edge is checked in pairs: the outermost pixel is dark and its neighbour white, which
  // fixes the width at exactly one. The middle of the edge keeps the corners out of it.
  EXPECT_TRUE(isDark(shot.pixel(0, midRow))) << "left edge pixel";
  EXPECT_TRUE(isWhite(shot.pixel(1, midRow))) << "one device pixel wide";
  EXPECT_TRUE(isDark(shot.pixel(w - 1, midRow)));
  EXPECT_TRUE(isWhite(shot.pixel(w - 2, midRow)));
  EXPECT_TRUE(isDark(shot.pixel(midColumn, 0)));
  EXPECT_TRUE(isWhite(shot.pixel(midColumn, 1)));
  EXPECT_TRUE(isDark(shot.pixel(midColumn, h - 1)));
  EXPECT_TRUE(isWhite(shot.pixel(midColumn, h - 2)));

  view.setBorderWidth(2); // an explicit width is in points
  KitShot const wide = kitShoot(view);
  // At ratio 2 this is 4 pixels: column 3 is still border and column 4 is background. midRow can
  // be reused, since the view's size has not changed.
  int const twoPoints = int(2 * wide.ratio);
  EXPECT_TRUE(isDark(wide.pixel(twoPoints - 1, midRow)));
  EXPECT_TRUE(isWhite(wide.pixel(twoPoints, midRow)));
}

TEST(KitPixels, EdgeSegmentsDrawOnlyTheNamedEdges) {
  ZDOSXView view(Rect(0, 0, 40, 30));
  view.setBackgroundColour(zd::ZDColour::whiteColour());
  view.setBorderColour(zd::ZDColour::blackColour());
  view.setBorderWidth(1);
  view.setOutlineShape(ZDOSXView::kOutlineShapeRoundedRectangle);
  view.setBorderComponents(hxc::EBorderComponents::MinYEdge | hxc::EBorderComponents::MinXEdge);
  KitShot const shot = kitShoot(view);
  int const w = shot.image.width(), h = shot.image.height();
  // Image rows count from the top while the view's y runs upwards, so the smallest y is the last
  // row, h − 1.
  EXPECT_TRUE(isDark(shot.pixel(w / 2, h - 1))) << "bottom edge (the smallest y)";
  EXPECT_FALSE(isDark(shot.pixel(w / 2, 0))) << "no top edge";
  EXPECT_TRUE(isDark(shot.pixel(0, h / 2))) << "left edge";
  EXPECT_FALSE(isDark(shot.pixel(w - 1, h / 2))) << "no right edge";
  EXPECT_TRUE(isDark(shot.pixel(0, h - 1))) << "segments meet in a square corner";

  view.setBorderComponents(hxc::EBorderComponents::None);
  KitShot const none = kitShoot(view);
  EXPECT_FALSE(isDark(none.pixel(none.image.width() / 2, none.image.height() - 1))) << "no border at all";
}

TEST(KitPixels, LabelTextIsDrawnUprightAndCentred) {
  ZDOSXLabel label(Rect(0, 0, 80, 40));
  label.setBackgroundColour(zd::ZDColour::whiteColour());
  label.setTextColour(zd::ZDColour::blackColour());
  label.setText(QStringLiteral("HHHH"));
  KitShot const shot = kitShoot(label);
  int firstInk = -1, lastInk = -1;
  for (int row = 0; row < shot.image.height(); ++row) {
    for (int column = 0; column < shot.image.width(); ++column) {
      // The first dark pixel settles the row, so the scan moves on to the next one. firstInk is
      // set once, while lastInk moves down with each inked row.
      if (shot.pixel(column, row).red() < 128) {
        if (firstInk < 0) {
          firstInk = row;
        }
        lastInk = row;
        break;
      }
    }
  }
  ASSERT_GE(firstInk, 0) << "text drawn";
  // Dividing by 2.0 keeps the half row, and dividing by the ratio turns pixels into points: rows
  // 30 to 49 at ratio 2 give 19.75, close to the middle of the 40-point label.
  double const middle = (firstInk + lastInk) / 2.0 / shot.ratio;
  EXPECT_NEAR(middle, 20, 4) << "centred vertically";
}
