// Tests of zdui::appkit image support: bitmaps of our graphics layer as images with a device
// pixel ratio, and resource images picked by the screen's scale.
#include "platform/appkit/ImageSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>

#include "common/system/TemporaryFiles.h"
#include "platform/coregraphics/BitmapContext.h"

namespace {

using namespace zdui::appkit;

TEST(ImageSupport, BitmapKeepsItsPointSizeAndOrientationAtScaleTwo) {
  auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(hxc::Size(30, 20), 2.0);
  ASSERT_EQ(error, nullptr);
  bitmap->setFillColour(hxc::Colour(0, 0, 1));
  // At scale 2 this covers pixels 0 to 19 across and the lowest 10 of the 40 rows. The image
  // counts rows from the top, so those are rows 30 to 39: (1, 38) lies inside the fill and (1, 1)
  // outside.
  bitmap->fillRect(hxc::Rect(0, 0, 10, 5)); // bottom-left, in points with y upwards
  QImage const image = imageFromBitmap(*bitmap);
  EXPECT_EQ(image.size(), QSize(60, 40));
  EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
  // The point size is the pixel size divided by the ratio: 60 / 2 = 30 and 40 / 2 = 20.
  hxc::Size const points = pointSize(image);
  EXPECT_DOUBLE_EQ(points.width, 30);
  EXPECT_DOUBLE_EQ(points.height, 20);
  EXPECT_EQ(image.pixelColor(1, 38), QColor(Qt::blue)); // bottom-left pixel row
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);         // the top stays transparent
}

// Opaque, translucent and transparent pixels, at an odd width so that rows carry padding.
TEST(ImageSupport, ImagesOfABitmapAgreeWithItsPixels) {
  auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(hxc::Size(7, 4), 1.0);
  ASSERT_EQ(error, nullptr);
  bitmap->setFillColour(hxc::Colour(1.0, 0.5, 0.25, 1.0));
  bitmap->fillRect(hxc::Rect(0, 0, 3, 4));
  bitmap->setFillColour(hxc::Colour(0.2, 0.6, 1.0, 0.5));
  // Columns 0 to 2 are now opaque, 3 and 4 half transparent, and 5 and 6 untouched.
  bitmap->fillRect(hxc::Rect(3, 0, 2, 4));
  QImage const image = imageFromBitmap(*bitmap);
  QImage const opaque = opaqueImageFromBitmap(*bitmap);
  ASSERT_EQ(image.size(), QSize(7, 4));
  ASSERT_EQ(opaque.size(), QSize(7, 4));
  EXPECT_EQ(opaque.format(), QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) {
      // Both fills span the full height, so all rows are alike: this loop checks colours and
      // columns, while the orientation is checked by the test above.
      auto const pixel = bitmap->pixelAt(uint32_t(x), uint32_t(y));
      EXPECT_EQ(image.pixelColor(x, y), QColor(pixel.red, pixel.green, pixel.blue, pixel.alpha)) << x << "," << y;
      // Over black: each component times the alpha, the rounding of the unpremultiplied one aside.
      QColor const over = opaque.pixelColor(x, y);
      EXPECT_EQ(over.alpha(), 255);
      // For example, a component of 255 at alpha 128 must come out as 128 in the opaque image,
      // give or take 1.
      EXPECT_NEAR(over.red(), pixel.red * pixel.alpha / 255.0, 1.0) << x << "," << y;
      EXPECT_NEAR(over.green(), pixel.green * pixel.alpha / 255.0, 1.0) << x << "," << y;
      EXPECT_NEAR(over.blue(), pixel.blue * pixel.alpha / 255.0, 1.0) << x << "," << y;
    }
  }
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255);
  EXPECT_EQ(opaque.pixelColor(0, 0), image.pixelColor(0, 0));
  EXPECT_EQ(image.pixelColor(6, 0).alpha(), 0);
  EXPECT_EQ(opaque.pixelColor(6, 0), QColor(Qt::black));
  // Half of 255 is 127.5, so the tolerance of 1 admits rounding either way.
  EXPECT_NEAR(image.pixelColor(3, 0).alpha(), 128, 1);
}

TEST(ImageSupport, ResourceImagesArePickedByTheScreensScale) {
  struct Case {
    double scale;
    char const* name;
  };
  // A scale between two variants takes the larger one, so 1.5 picks @2x; below 1 the plain name
  // serves.
  Case const cases[] = {{0.5, "close.png"}, {1.0, "close.png"}, {2.0, "close@2x.png"}, {3.0, "close@3x.png"}, {1.5, "close@2x.png"}};
  for (auto const& c : cases) {
    EXPECT_EQ(scaledResourceName("close", "png", c.scale).toStdString(), c.name) << c.scale;
  }
  hxc::String const folder = hxc::generateTemporaryPath("");
  // The generated path is only a name so far; mkdir would fail if something already stood there.
  ASSERT_EQ(::mkdir(folder.getStdString().c_str(), 0700), 0);
  hxc::TemporaryFileSystemItem cleanup(folder);
  QString const dir = QString::fromStdString(folder.getStdString());
  QImage one(8, 8, QImage::Format_RGBA8888);
  one.fill(Qt::red);
  ASSERT_TRUE(one.save(dir + "/close.png"));
  // The colour tells which file was loaded. Twice the pixels at a ratio of 2 give the same 8
  // points as the plain image.
  QImage two(16, 16, QImage::Format_RGBA8888);
  two.fill(Qt::green);
  ASSERT_TRUE(two.save(dir + "/close@2x.png"));
  QImage const atTwo = loadResourceImage(dir, "close", "png", 2.0);
  EXPECT_EQ(atTwo.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_DOUBLE_EQ(pointSize(atTwo).width, 8);
  // The fallback skips the @2x file although it exists. The ratio follows the file found, not the
  // scale asked for: at 3.0 the 8 pixels would shrink to under 3 points.
  QImage const atThree = loadResourceImage(dir, "close", "png", 3.0); // no @3x: the plain file
  EXPECT_EQ(atThree.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_DOUBLE_EQ(atThree.devicePixelRatio(), 1.0);
  // With no variant of the name in the folder, the result is a null image, which callers can test
  // for.
  EXPECT_TRUE(loadResourceImage(dir, "missing", "png", 1.0).isNull());
}

} // namespace
