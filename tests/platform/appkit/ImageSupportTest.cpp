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
  bitmap->fillRect(hxc::Rect(0, 0, 10, 5)); // bottom-left, in points with y upwards
  QImage const image = imageFromBitmap(*bitmap);
  EXPECT_EQ(image.size(), QSize(60, 40));
  EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
  hxc::Size const points = pointSize(image);
  EXPECT_DOUBLE_EQ(points.width, 30);
  EXPECT_DOUBLE_EQ(points.height, 20);
  EXPECT_EQ(image.pixelColor(1, 38), QColor(Qt::blue)); // bottom-left pixel row
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);         // the top stays transparent
}

TEST(ImageSupport, ResourceImagesArePickedByTheScreensScale) {
  struct Case {
    double scale;
    char const* name;
  };
  Case const cases[] = {{0.5, "close.png"}, {1.0, "close.png"}, {2.0, "close@2x.png"}, {3.0, "close@3x.png"}, {1.5, "close@2x.png"}};
  for (auto const& c : cases) {
    EXPECT_EQ(scaledResourceName("close", "png", c.scale).toStdString(), c.name) << c.scale;
  }
  hxc::String const folder = hxc::generateTemporaryPath("");
  ASSERT_EQ(::mkdir(folder.getStdString().c_str(), 0700), 0);
  hxc::TemporaryFileSystemItem cleanup(folder);
  QString const dir = QString::fromStdString(folder.getStdString());
  QImage one(8, 8, QImage::Format_RGBA8888);
  one.fill(Qt::red);
  ASSERT_TRUE(one.save(dir + "/close.png"));
  QImage two(16, 16, QImage::Format_RGBA8888);
  two.fill(Qt::green);
  ASSERT_TRUE(two.save(dir + "/close@2x.png"));
  QImage const atTwo = loadResourceImage(dir, "close", "png", 2.0);
  EXPECT_EQ(atTwo.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_DOUBLE_EQ(pointSize(atTwo).width, 8);
  QImage const atThree = loadResourceImage(dir, "close", "png", 3.0); // no @3x: the plain file
  EXPECT_EQ(atThree.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_DOUBLE_EQ(atThree.devicePixelRatio(), 1.0);
  EXPECT_TRUE(loadResourceImage(dir, "missing", "png", 1.0).isNull());
}

} // namespace
