// Core images: sizes by scale, undecodable and missing files, named resources sized for the
// screen, template copies.
#include "core/settings/Image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <png.h>

#include "common/core/Data.h"
#include "common/system/AppFolders.h"
#include "platform/images/PlatformImage.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// Encodes a uniform picture with libpng's simplified interface, so the tests need no image files
// of their own.
std::string pngBytes(int width, int height) {
  png_image image{};
  // libpng refuses the structure unless the version is set; the other fields may stay zero.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0x80);
  png_alloc_size_t size = 0;
  // With no buffer, the first call just reports the size needed. The second writes into a string
  // of that size and stores the length really used, to which the string is then cut.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string bytes(size, '\0');
  png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

std::shared_ptr<hxc::Data> data(std::string const& bytes) {
  return std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size());
}

// The pixel size stays 64 by 32 whatever the scale; the size in points is pixels divided by scale,
// so scale 2 gives 32 by 16.
TEST(Image, PNGFilesAreSizedInPointsByTheirScale) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("icon.png"), pngBytes(64, 32));
  struct Case {
    int64_t scale;
    double width;
    double height;
  } const cases[] = {{2, 32, 16}, {1, 64, 32}};
  for (auto const& c : cases) {
    Image image;
    ASSERT_TRUE(image.initFromPath(hxc::String(folder.path("icon.png")), c.scale));
    auto platform = image.platformImage();
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->pixelWidth(), 64);
    EXPECT_DOUBLE_EQ(platform->width(), c.width);
    EXPECT_DOUBLE_EQ(platform->height(), c.height);
    EXPECT_FALSE(image.pngData());
  }
}

// Loading from a path fails for an absent file but succeeds for one that does not decode, which
// then has no platform image. Loading from data gives null at once for empty, corrupt or null
// input.
TEST(Image, UnreadableAndUndecodableFiles) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("not.png"), "GIF89a but not really");
  Image notPNG;
  hxc::test::CerrCapture capture;
  EXPECT_TRUE(notPNG.initFromPath(hxc::String(folder.path("not.png")), 1));
  EXPECT_FALSE(notPNG.platformImage());
  Image missing;
  EXPECT_FALSE(missing.initFromPath(hxc::String(folder.path("missing.png")), 1));
  // The whole text is compared, so the absent file must have printed nothing.
  EXPECT_EQ(capture.text(), "Image missing for: " + folder.path("not.png") + "\n");

  EXPECT_FALSE(Image::imageFromData(data("")));
  // Begins with a genuine PNG signature, so a check of the first bytes alone would not reject it.
  EXPECT_FALSE(Image::imageFromData(data("\x89PNG\r\n\x1a\n corrupt")));
  EXPECT_FALSE(Image::imageFromData(nullptr));
  auto decoded = Image::imageFromData(data(pngBytes(3, 5)));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->platformImage()->pixelHeight(), 5);
}

TEST(Image, NamedImagesAreSizedForTheScreenAndTemplatedOnce) {
  std::string const resources = hxc::primaryResourceFolderPath().getStdString();
  std::string const file = resources + "/zd-test-artwork.png";
  // Noted before the first write, so the cleanup removes the folder only if this test brought it
  // into being.
  bool const hadFolder = std::filesystem::exists(resources);
  test::writeFile(file, pngBytes(40, 20));
  // Set before the image is requested: at factor 2 the 40 by 20 pixels measure 20 by 10 points.
  images::PlatformScreen::setMainScreenBackingScaleFactor(2.0);

  auto named = Image::imageNamed("zd-test-artwork");
  auto platform = named->platformImage();
  ASSERT_TRUE(platform);
  EXPECT_DOUBLE_EQ(platform->width(), 20);
  EXPECT_DOUBLE_EQ(platform->height(), 10);
  auto templated = named->platformTemplateImage();
  ASSERT_TRUE(templated);
  EXPECT_TRUE(templated->isTemplate());
  EXPECT_FALSE(platform->isTemplate());
  // Compares pointers: a second request returns the same template, and the plain image is not
  // turned into one.
  EXPECT_EQ(named->platformTemplateImage(), templated);

  // Without an image at the first request, the template stays missing for good.
  auto absent = Image::imageNamed("zd-test-absent");
  EXPECT_FALSE(absent->platformTemplateImage());
  // The file appears after the first request. The plain image is looked up again and found, unlike
  // the template.
  test::writeFile(resources + "/zd-test-absent.png", pngBytes(4, 4));
  EXPECT_TRUE(absent->platformImage());
  EXPECT_FALSE(absent->platformTemplateImage());

  // The factor is shared by the whole process, so it goes back to 1 for the tests that follow.
  images::PlatformScreen::setMainScreenBackingScaleFactor(1.0);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::filesystem::remove(resources + "/zd-test-absent.png", ignored);
  if (!hadFolder) {
    std::filesystem::remove(resources, ignored); // only when empty
  }
}

} // namespace
} // namespace zd
