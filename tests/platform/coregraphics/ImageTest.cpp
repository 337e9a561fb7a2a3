// Tests of hxt::coregraphics::Image: decoding each format to its pixels, as stored and at a
// reduced size, refusing damaged bytes and oversized images with an error, and writing PNG
// files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"
#include "tests/platform/coregraphics/PictureFixtures.h"

namespace hxt::coregraphics {

namespace {

::testing::AssertionResult imagePixelNear(RGBA8 actual, RGBA8 expected, int tolerance) {
  auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  if (close(actual.red, expected.red) && close(actual.green, expected.green) &&
      close(actual.blue, expected.blue) && close(actual.alpha, expected.alpha)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << int(actual.red) << ", " << int(actual.green) << ", " << int(actual.blue)
         << ", " << int(actual.alpha) << ") is not near (" << int(expected.red) << ", "
         << int(expected.green) << ", " << int(expected.blue) << ", " << int(expected.alpha) << ")";
}

// A PNG of the left half opaque red and the right half blue at half alpha, drawn and written
// by a bitmap context.
std::vector<uint8_t> makePNG(std::string const& folder) {
  auto [context, error] = BitmapContext::create(hxc::Size(16, 8));
  context->setFillColour(hxc::Colour(1, 0, 0, 1));
  context->fillRect(hxc::Rect(0, 0, 8, 8));
  context->setFillColour(hxc::Colour(0, 0, 1, 0.5));
  context->fillRect(hxc::Rect(8, 0, 8, 8));
  std::string const path = folder + "/made.png";
  if (context->writePNG(path)) {
    return {};
  }
  return test::bytesOfFile(path);
}

// A PNG signature and header chunk declaring the size, and nothing more.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      chunk.push_back(uint8_t(value >> shift));
    }
  }
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  uLong const crc = crc32(0, chunk.data(), uInt(chunk.size()));
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(uint8_t(crc >> shift));
  }
  return bytes;
}

// The JPEG with the size in its frame header replaced.
std::vector<uint8_t> jpegClaiming(uint16_t width, uint16_t height) {
  std::vector<uint8_t> bytes = test::makeJPEG(16, 8);
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = uint8_t(height >> 8);
      bytes[i + 6] = uint8_t(height);
      bytes[i + 7] = uint8_t(width >> 8);
      bytes[i + 8] = uint8_t(width);
      break;
    }
  }
  return bytes;
}

std::vector<uint8_t> prefix(std::vector<uint8_t> bytes, size_t count) {
  bytes.resize(std::min(count, bytes.size()));
  return bytes;
}

// The PNG with the last byte of its first IDAT chunk's checksum changed.
std::vector<uint8_t> withBadImageDataChecksum(std::vector<uint8_t> bytes) {
  for (size_t at = 8; at + 12 <= bytes.size();) {
    size_t const length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) {
      bytes[at + 11 + length] ^= 0x5A;
      break;
    }
    at += 12 + length;
  }
  return bytes;
}

} // namespace

TEST(Image, DecodesEachFormatToItsPixels) {
  hxc::test::TestHomeFolder home;
  RGBA8 const red{255, 0, 0, 255};
  RGBA8 const blue{0, 0, 255, 255};
  RGBA8 const halfBlue{0, 0, 255, 128};
  struct Case {
    char const* name;
    std::vector<uint8_t> bytes;
    Image::SourceFormat format;
    RGBA8 left;
    RGBA8 right;
    int tolerance;
  };
  Case const cases[] = {
      {"png", makePNG(home.root()), Image::SourceFormat::png, red, halfBlue, 2},
      {"jpeg", test::makeJPEG(16, 8), Image::SourceFormat::jpeg, red, blue, 16},
      {"tiff", test::makeTIFF(home.root(), 16, 8), Image::SourceFormat::tiff, red, halfBlue, 2},
      {"gif", test::makeGIF(16, 8, false), Image::SourceFormat::gif, red, blue, 0},
      {"interlaced gif", test::makeGIF(16, 8, true), Image::SourceFormat::gif, red, blue, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto [image, error] = Image::createWithData(test::dataOf(c.bytes));
    ASSERT_EQ(error, nullptr) << error;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 16u);
    EXPECT_EQ(image->height(), 8u);
    EXPECT_EQ(image->sourceFormat(), c.format);
    EXPECT_TRUE(imagePixelNear(image->pixelAt(2, 2), c.left, c.tolerance));
    EXPECT_TRUE(imagePixelNear(image->pixelAt(13, 2), c.right, c.tolerance));
    EXPECT_EQ(image->pixelAt(16, 0), RGBA8{});
  }
  // The GIF's transparent colour.
  auto [gif, gifError] = Image::createWithData(test::dataOf(test::makeGIF(16, 8, true)));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->pixelAt(2, 7), RGBA8{});
  EXPECT_EQ(gif->pixelAt(2, 6), red);
}

TEST(Image, RefusesBadBytesWithAnError) {
  hxc::test::TestHomeFolder home;
  struct Case {
    char const* name;
    std::vector<uint8_t> bytes;
    char const* message;
  };
  Case const cases[] = {
      {"empty", {}, "Image::createWithData: no bytes"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "Image::createWithData: unknown image format"},
      {"png header only", prefix(makePNG(home.root()), 40), "Image::createWithData: cannot decode PNG"},
      {"jpeg start only", prefix(test::makeJPEG(16, 8), 20), "Image::createWithData: cannot decode JPEG"},
      {"tiff start only", prefix(test::makeTIFF(home.root(), 16, 8), 16),
       "Image::createWithData: cannot decode TIFF"},
      {"gif start only", prefix(test::makeGIF(16, 8, false), 13), "Image::createWithData: cannot decode GIF"},
      // A PNG is read chunk by chunk when it is made, its pixels later: what is wrong with its
      // structure is found at once.
      {"png image data with a bad checksum", withBadImageDataChecksum(makePNG(home.root())),
       "Image::createWithData: cannot decode PNG: PNG chunk IDAT: bad checksum"},
      {"png without its end", prefix(makePNG(home.root()), makePNG(home.root()).size() - 12),
       "Image::createWithData: cannot decode PNG: the PNG data is cut short (no IEND)"},
      {"jpeg cut before its scan", prefix(test::makeJPEG(16, 8), 200),
       "Image::createWithData: cannot decode JPEG: the JPEG data is cut short"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto [image, error] = Image::createWithData(test::dataOf(c.bytes));
    EXPECT_FALSE(image);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.hasPrefix(c.message)) << error->message;
  }
}

// A header may claim any size; memory for it must not be asked for before the claim is checked.
TEST(Image, RefusesOversizedImagesBeforeDecodingThem) {
  std::vector<uint8_t> hugeGIF = test::makeGIF(16, 8, false);
  hugeGIF[6] = hugeGIF[7] = hugeGIF[8] = hugeGIF[9] = 0xFF;
  std::vector<std::vector<uint8_t>> const inputs = {pngHeader(100000, 100000),
                                                     jpegClaiming(60000, 60000), hugeGIF};
  for (auto const& bytes : inputs) {
    auto [image, error] = Image::createWithData(test::dataOf(bytes));
    EXPECT_FALSE(image);
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.getStdString().find("unacceptable image size"), std::string::npos)
        << error->message;
  }
}

// A drawing that shows a picture small asks for a reduced decode: each of its pixels is the
// mean of the block of the picture it stands for (premultiplied), whatever the layout, and an
// interlaced PNG's passes land where they belong. The picture itself is never decoded whole.
TEST(Image, ReducedDecodesAreTheMeansOfTheBlocksTheyStandFor) {
  struct Case {
    char const* name;
    std::vector<uint8_t> bytes;
    uint32_t wantedWidth;
    uint32_t wantedHeight;
    uint32_t width; // what is decoded
    uint32_t height;
    int tolerance;
  };
  auto png = [](char const* name) {
    for (test::PNGLayout const& layout : test::pictureLayouts()) {
      if (std::string(layout.name) == name) {
        return test::makePicturePNG(layout, 37, 25);
      }
    }
    return std::vector<uint8_t>();
  };
  Case const cases[] = {
      // 37 x 25 in blocks of 3 (the last column and row of blocks cut short), and of 5.
      {"rgb8", png("rgb8"), 12, 8, 13, 9, 1},
      {"rgba16", png("rgba16"), 7, 5, 8, 5, 1},
      {"palette4-trns-interlaced", png("palette4-trns-interlaced"), 12, 8, 13, 9, 1},
      {"grey1-interlaced", png("grey1-interlaced"), 18, 12, 19, 13, 1},
      {"rgba8-interlaced", png("rgba8-interlaced"), 7, 5, 8, 5, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto [image, error] = Image::createWithData(test::dataOf(c.bytes));
    ASSERT_TRUE(image) << error;
    std::shared_ptr<Image const> const reduced = image->reducedForSize(c.wantedWidth, c.wantedHeight);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width(), c.width);
    EXPECT_EQ(reduced->height(), c.height);
    EXPECT_EQ(image->reducedForSize(c.wantedWidth, c.wantedHeight), reduced) << "kept for the same size";
    uint32_t const block = (image->width() + c.width - 1) / c.width;
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        double sums[4] = {0, 0, 0, 0};
        int count = 0;
        for (uint32_t v = y * block; v < std::min(image->height(), (y + 1) * block); ++v) {
          for (uint32_t u = x * block; u < std::min(image->width(), (x + 1) * block); ++u) {
            RGBA8 const p = image->pixelAt(u, v);
            sums[0] += p.red * p.alpha / 255.0;
            sums[1] += p.green * p.alpha / 255.0;
            sums[2] += p.blue * p.alpha / 255.0;
            sums[3] += p.alpha;
            ++count;
          }
        }
        RGBA8 const got = reduced->pixelAt(x, y);
        double const gotPremultiplied[4] = {got.red * got.alpha / 255.0, got.green * got.alpha / 255.0,
                                            got.blue * got.alpha / 255.0, double(got.alpha)};
        for (int k = 0; k < 4; ++k) {
          ASSERT_NEAR(gotPremultiplied[k], sums[k] / count, c.tolerance + 1.0) << x << ", " << y << " component " << k;
        }
      }
    }
  }
  // libjpeg scales by eighths while it decodes: 3/8 of 64 x 40 is 24 x 15, red on the left,
  // blue on the right.
  auto [jpeg, jpegError] = Image::createWithData(test::dataOf(test::makeJPEG(64, 40)));
  ASSERT_TRUE(jpeg);
  std::shared_ptr<Image const> const scaled = jpeg->reducedForSize(20, 12);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width(), 24u);
  EXPECT_EQ(scaled->height(), 15u);
  EXPECT_TRUE(imagePixelNear(scaled->pixelAt(3, 7), RGBA8{255, 0, 0, 255}, 16));
  EXPECT_TRUE(imagePixelNear(scaled->pixelAt(20, 7), RGBA8{0, 0, 255, 255}, 16));
  // Nothing smaller to decode: half the size or more, and formats without a reduced decoder.
  EXPECT_FALSE(jpeg->reducedForSize(33, 10));
  auto [gif, gifError] = Image::createWithData(test::dataOf(test::makeGIF(64, 40, false)));
  ASSERT_TRUE(gif);
  EXPECT_FALSE(gif->reducedForSize(8, 5));
}

// A PNG's samples are what it draws, whatever gamma it declares: pdfTeX applies none and PDF
// readers show the samples as they are, so the viewer must too. (Before, a linear-gamma PNG was
// drawn brighter on screen than in the PDF.)
TEST(Image, PNGSamplesAreDrawnAsStoredWhateverTheirGamma) {
  test::PNGLayout const plain{"rgb8", PNG_COLOR_TYPE_RGB, 8};
  test::PNGLayout gamma = plain;
  gamma.gamma = true;
  auto [stored, storedError] = Image::createWithData(test::dataOf(test::makePicturePNG(plain, 9, 5)));
  auto [linear, linearError] = Image::createWithData(test::dataOf(test::makePicturePNG(gamma, 9, 5)));
  ASSERT_TRUE(stored && linear);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 9; ++x) {
      EXPECT_EQ(linear->pixelAt(x, y), stored->pixelAt(x, y)) << x << ", " << y;
      EXPECT_EQ(stored->pixelAt(x, y).red, test::pictureSample(plain, x, y, 0));
    }
  }
}

TEST(Image, MadeFromPixelsKeepsRowsFromTheTop) {
  std::vector<uint8_t> const pixels = {255, 0, 0, 255, 0, 0, 0, 0, // padding after the row
                                       0, 0, 255, 128, 9, 9, 9, 9};
  auto const image = Image::createWithRGBA(1, 2, 8, pixels, false);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelAt(0, 0), (RGBA8{255, 0, 0, 255}));
  EXPECT_TRUE(imagePixelNear(image->pixelAt(0, 1), RGBA8{0, 0, 255, 128}, 1));
  EXPECT_FALSE(Image::createWithRGBA(1, 2, 8, std::span(pixels).first(11), false)) << "too short";
  EXPECT_FALSE(Image::createWithRGBA(0, 2, 8, pixels, false));
  EXPECT_FALSE(Image::createWithRGBA(2, 2, 4, pixels, false)) << "rows overlap";
}

TEST(Image, WritesPNGThatDecodesToTheSamePixels) {
  hxc::test::TestHomeFolder home;
  auto [image, error] = Image::createWithData(test::dataOf(test::makeGIF(16, 8, false)));
  ASSERT_TRUE(image);
  std::string const path = home.path("copy.png");
  ASSERT_EQ(image->writePNG(path), nullptr);
  auto [copy, copyError] = Image::createWithData(test::dataOf(test::bytesOfFile(path)));
  ASSERT_TRUE(copy);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(copy->pixelAt(x, y), image->pixelAt(x, y));
    }
  }
  auto failure = image->writePNG(home.path("missing/folder/x.png"));
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->message.hasPrefix("Image::writePNG: cannot write")) << failure->message;
}

} // namespace hxt::coregraphics
