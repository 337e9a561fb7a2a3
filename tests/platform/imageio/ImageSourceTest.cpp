// Tests of hxt::imageio::ImageSource: sizes and resolutions of each format, compared with the
// `file` tool where it is installed, and truncated or corrupted headers failing cleanly.
#include "platform/imageio/ImageSource.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/imageio/TestImages.h"

namespace hxt::imageio {
namespace {

using imagetest::Bytes;

std::optional<ImageProperties> propertiesOf(Bytes const& bytes) {
  ImageSource source;
  if (source.safeInit(bytes) != nullptr) {
    return std::nullopt;
  }
  return source.copyPropertiesAtIndex(0);
}

// The JPEG with its second marker segment (an Exif block after the JFIF header) moved before
// its first.
Bytes exifFirst(Bytes const& jpeg) {
  size_t const first = 2;
  size_t const second = first + 2 + (size_t(jpeg[first + 2]) << 8 | jpeg[first + 3]);
  size_t const third = second + 2 + (size_t(jpeg[second + 2]) << 8 | jpeg[second + 3]);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(second), jpeg.begin() + std::ptrdiff_t(third));
  out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(first), jpeg.begin() + std::ptrdiff_t(second));
  out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(third), jpeg.end());
  return out;
}

struct ResolutionCase {
  char const* name;
  Bytes bytes;
  uint64_t width;
  uint64_t height;
  std::optional<double> dpiX; // absent: no resolution expected
  std::optional<double> dpiY;
};

// One image of each format, with and without resolution, in every unit the format has.
std::vector<ResolutionCase> resolutionCases(std::string const& folder) {
  using namespace imagetest;
  return {
      {"PNG 300 dpi", makePNG(600, 300, PNGResolution{11811, 11811, PNG_RESOLUTION_METER}), 600, 300, 300, 300},
      {"PNG with a text chunk", makePNG(600, 300, PNGResolution{11811, 11811, PNG_RESOLUTION_METER}, true), 600, 300, 300, 300},
      {"PNG 72 dpi", makePNG(60, 30, PNGResolution{2835, 2835, PNG_RESOLUTION_METER}), 60, 30, 72, 72},
      {"PNG 299.7 dpi, rounded", makePNG(60, 30, PNGResolution{11800, 11830, PNG_RESOLUTION_METER}), 60, 30, 300, 300},
      {"PNG unequal resolutions", makePNG(60, 30, PNGResolution{10000, 5000, PNG_RESOLUTION_METER}), 60, 30, 254, 127},
      {"PNG aspect only", makePNG(60, 30, PNGResolution{2, 1, PNG_RESOLUTION_UNKNOWN}), 60, 30, {}, {}},
      {"PNG without pHYs", makePNG(600, 300, std::nullopt), 600, 300, {}, {}},
      {"JPEG JFIF dpi", makeJPEG(600, 300, {true, 1, 300, 150}), 600, 300, 300, 150},
      {"JPEG JFIF dots/cm, cut", makeJPEG(600, 300, {true, 2, 118, 118}), 600, 300, 299, 299},
      {"JPEG JFIF 100 dots/cm", makeJPEG(600, 300, {true, 2, 100, 100}), 600, 300, 254, 254},
      {"JPEG JFIF no unit", makeJPEG(600, 300, {true, 0, 1, 1}), 600, 300, {}, {}},
      {"JPEG without JFIF", makeJPEG(600, 300, {false, 0, 1, 1}), 600, 300, {}, {}},
      {"JPEG Exif inch", makeJPEG(600, 300, {false, 0, 1, 1}, makeExifResolution(300, 2)), 600, 300, 300, 300},
      {"JPEG Exif cm", makeJPEG(600, 300, {false, 0, 1, 1}, makeExifResolution(100, 3)), 600, 300, 254, 254},
      {"JPEG Exif cm, cut", makeJPEG(600, 300, {false, 0, 1, 1}, makeExifResolution(59, 3)), 600, 300, 149, 149},
      {"JPEG Exif no unit, as inches", makeJPEG(600, 300, {false, 0, 1, 1}, makeExifResolution(300, 1)), 600, 300, 300, 300},
      // Of a JFIF header and an Exif block, the first decides.
      {"JPEG JFIF before Exif", makeJPEG(600, 300, {true, 1, 150, 150}, makeExifResolution(300, 2)), 600, 300, 150, 150},
      {"JPEG JFIF of no unit before Exif", makeJPEG(600, 300, {true, 0, 1, 1}, makeExifResolution(300, 2)), 600, 300, {}, {}},
      {"JPEG Exif before JFIF", exifFirst(makeJPEG(600, 300, {true, 1, 150, 150}, makeExifResolution(300, 2))), 600, 300, 300, 300},
      {"JPEG Exif of 0 before JFIF", exifFirst(makeJPEG(600, 300, {true, 1, 150, 150}, makeExifResolution(0, 2))), 600, 300, {}, {}},
      {"TIFF inch", makeTIFF(folder, 600, 300, TIFFResolution{300, 200, RESUNIT_INCH}), 600, 300, 300, 200},
      {"TIFF unit defaults to inch", makeTIFF(folder, 600, 300, TIFFResolution{300, 300, std::nullopt}), 600, 300, 300, 300},
      {"TIFF cm", makeTIFF(folder, 600, 300, TIFFResolution{118.11f, 118.11f, RESUNIT_CENTIMETER}), 600, 300, 300, 300},
      {"TIFF no unit", makeTIFF(folder, 600, 300, TIFFResolution{300, 300, RESUNIT_NONE}), 600, 300, {}, {}},
      {"TIFF without resolution", makeTIFF(folder, 600, 300, std::nullopt), 600, 300, {}, {}},
      {"GIF", makeGIF(600, 300), 600, 300, {}, {}},
      {"GIF with empty logical screen", makeGIF(600, 300, true), 600, 300, {}, {}},
      {"BMP 300 dpi", makeBMP(600, 300, 11811, 11811), 600, 300, 300, 300},
      {"BMP top-down", makeBMP(600, -300, 0, 0), 600, 300, {}, {}},
  };
}

TEST(ImageSource, ReportsPixelSizeAndResolutionOfEachFormat) {
  hxc::test::TestHomeFolder home;
  for (auto const& item : resolutionCases(home.root())) {
    SCOPED_TRACE(item.name);
    auto const properties = propertiesOf(item.bytes);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->pixelWidth, item.width);
    EXPECT_EQ(properties->pixelHeight, item.height);
    EXPECT_EQ(properties->dpiWidth, item.dpiX);
    EXPECT_EQ(properties->dpiHeight, item.dpiY);
  }
}

TEST(ImageSource, RecognisesFormatsByTheirLeadingBytes) {
  hxc::test::TestHomeFolder home;
  struct Case {
    Bytes bytes;
    EImageFormat format;
  } const cases[] = {
      {imagetest::makePNG(1, 1, std::nullopt), EImageFormat::PNG},
      {imagetest::makeJPEG(1, 1, {}), EImageFormat::JPEG},
      {imagetest::makeTIFF(home.root(), 1, 1, std::nullopt), EImageFormat::TIFF},
      {imagetest::makeGIF(1, 1), EImageFormat::GIF},
      {imagetest::makeBMP(1, 1, 0, 0), EImageFormat::BMP},
      {imagetest::makePDF(10, 10), EImageFormat::Unknown},
      {Bytes(), EImageFormat::Unknown},
      {Bytes{0x89, 'P', 'N'}, EImageFormat::Unknown},
  };
  for (auto const& item : cases) {
    EXPECT_EQ(ImageSource::sniffFormat(item.bytes), item.format);
    ImageSource source;
    EXPECT_EQ(source.safeInit(item.bytes) == nullptr, item.format != EImageFormat::Unknown);
  }
}

// The pixel size that `file` prints: "W x H" (PNG, GIF, BMP, where a top-down BMP shows a
// negative height), "WxH" (JPEG) or "height=H, ... width=W" (TIFF); empty when it prints none.
std::string fileToolSize(std::string const& description) {
  std::smatch width;
  std::smatch height;
  if (std::regex_search(description, width, std::regex(R"(width=(\d+))")) &&
      std::regex_search(description, height, std::regex(R"(height=(\d+))"))) {
    return width[1].str() + "x" + height[1].str();
  }
  // Densities and resolutions are printed the same way: drop them first.
  std::string const sizesOnly =
      std::regex_replace(description, std::regex(R"((density|resolution) \d+ ?x ?\d+)"), "");
  std::smatch size;
  if (std::regex_search(sizesOnly, size, std::regex(R"((\d+) ?x ?-?(\d+))"))) {
    return size[1].str() + "x" + size[2].str();
  }
  return {};
}

// The `file` tool reads the same headers: its pixel size must agree with ours.
TEST(ImageSource, PixelSizesAgreeWithTheFileTool) {
  if (!imagetest::commandExists("file")) {
    GTEST_SKIP() << "the file tool is not installed";
  }
  hxc::test::TestHomeFolder home;
  for (auto const& item : resolutionCases(home.root())) {
    SCOPED_TRACE(item.name);
    std::string const path = home.path("image");
    ASSERT_TRUE(imagetest::writeFile(path, item.bytes));
    std::string const description = hxc::test::commandLine(("file -b '" + path + "'").c_str());
    std::string const peerSize = fileToolSize(description);
    if (peerSize.empty()) {
      continue; // `file` prints no size for a GIF whose logical screen is empty
    }
    EXPECT_EQ(peerSize, std::to_string(item.width) + "x" + std::to_string(item.height)) << description;
  }
}

// Guards against reads past the end of a file cut anywhere: every prefix of every image either
// gives no properties or the same ones as the whole file, and a prefix that ends inside the
// header always gives none.
TEST(ImageSource, TruncatedImagesGiveNoPropertiesOrTheWholeFilesOnes) {
  hxc::test::TestHomeFolder home;
  struct Case {
    char const* name;
    Bytes bytes;
    size_t headerLength; // prefixes shorter than this cannot be read
  } const cases[] = {
      {"PNG", imagetest::makePNG(600, 300, imagetest::PNGResolution{11811, 11811, PNG_RESOLUTION_METER}), 8 + 25 + 21},
      {"JPEG", imagetest::makeJPEG(600, 300, {true, 1, 300, 300}), 160},
      {"TIFF", imagetest::makeTIFF(home.root(), 60, 30, imagetest::TIFFResolution{300, 300, RESUNIT_INCH}), 8},
      {"GIF", imagetest::makeGIF(600, 300), 13 + 6 + 8 + 10},
      {"BMP", imagetest::makeBMP(600, 300, 11811, 11811), 14 + 40 + 8 + 1},
  };
  for (auto const& item : cases) {
    SCOPED_TRACE(item.name);
    auto const whole = propertiesOf(item.bytes);
    ASSERT_TRUE(whole.has_value());
    for (size_t length = 0; length < item.bytes.size(); ++length) {
      // A copy of exactly the prefix, so that ASan sees any read beyond it.
      Bytes const prefix(item.bytes.begin(), item.bytes.begin() + std::ptrdiff_t(length));
      auto const properties = propertiesOf(prefix);
      if (length < item.headerLength) {
        EXPECT_FALSE(properties.has_value()) << "prefix of " << length << " bytes";
      }
      if (properties) {
        EXPECT_EQ(properties->pixelWidth, whole->pixelWidth) << "prefix of " << length << " bytes";
        EXPECT_EQ(properties->pixelHeight, whole->pixelHeight) << "prefix of " << length << " bytes";
      }
    }
  }
}

// Guards against trusting sizes, counts and offsets inside the headers: random corruption of
// the leading bytes must never crash or read outside the file (run under ASan in CI).
TEST(ImageSource, CorruptedHeadersNeverReadOutsideTheBytes) {
  hxc::test::TestHomeFolder home;
  Bytes const images[] = {
      imagetest::makePNG(60, 30, imagetest::PNGResolution{11811, 11811, PNG_RESOLUTION_METER}),
      imagetest::makeJPEG(60, 30, {true, 1, 300, 300}, imagetest::makeExifResolution(300, 2)),
      imagetest::makeTIFF(home.root(), 60, 30, imagetest::TIFFResolution{300, 300, RESUNIT_INCH}),
      imagetest::makeGIF(60, 30),
      imagetest::makeBMP(60, 30, 11811, 11811),
  };
  std::mt19937 random(20240611);
  for (auto const& image : images) {
    size_t const span = std::min<size_t>(image.size(), 200);
    for (int round = 0; round < 400; ++round) {
      Bytes corrupted = image;
      int const changes = 1 + int(random() % 4);
      for (int change = 0; change < changes; ++change) {
        // Keep the signature so that the format's reader, not the sniffer, meets the damage.
        size_t const at = 4 + random() % (span - 4);
        corrupted[at] = uint8_t(random());
      }
      corrupted.resize(corrupted.size() - random() % std::min<size_t>(corrupted.size(), 64));
      auto const properties = propertiesOf(corrupted);
      if (properties && properties->dpiWidth) {
        EXPECT_GT(*properties->dpiWidth, 0.0);
      }
    }
  }
}

TEST(ImageSource, OnlyTheFirstImageIsRead) {
  auto const png = imagetest::makePNG(4, 2, std::nullopt);
  ImageSource source;
  ASSERT_EQ(source.safeInit(png), nullptr);
  EXPECT_TRUE(source.copyPropertiesAtIndex(0).has_value());
  EXPECT_FALSE(source.copyPropertiesAtIndex(1).has_value());
}

} // namespace
} // namespace hxt::imageio
