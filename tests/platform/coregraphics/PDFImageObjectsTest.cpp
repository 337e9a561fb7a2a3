// Tests of how a PDF context puts pictures into a page drawn directly, as pdfTeX puts them (the
// engine's tests compare the same kinds with pdflatex's files): each kind of PNG and JPEG,
// read back with libqpdf for its dictionary, its raw data and the samples it decodes to.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"
#include "tests/platform/coregraphics/PictureFixtures.h"
#include "tests/platform/coregraphics/QPDFTestReader.h"

namespace hxt::coregraphics {

namespace {

constexpr uint32_t kWidth = 13; // odd: rows of sub-byte samples end inside a byte
constexpr uint32_t kHeight = 7; // and every interlace pass is short

// The IDAT chunks' data of a PNG, joined: what a PDF takes as it is.
std::vector<uint8_t> imageDataOf(std::vector<uint8_t> const& png) {
  std::vector<uint8_t> data;
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t const length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)) == "IDAT") {
      data.insert(data.end(), png.begin() + std::ptrdiff_t(at + 8), png.begin() + std::ptrdiff_t(at + 8 + length));
    }
    at += 12 + length;
  }
  return data;
}

// What the PDF should hold of a PNG: its samples as the file stores them (rows packed to the
// byte), or, when alpha or transparency is split off, its colour in 8 or 16 bits (a palette's
// entries, grey below 8 bits scaled to 8) and its alpha in 8 (a 16-bit alpha's high byte).
struct ExpectedPicture {
  bool asItIs = false; // the file's own IDAT data behind PNG predictors
  int bits = 8;
  std::string colourSpace; // "/DeviceGray", "/DeviceRGB", or "/Indexed"
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha; // empty: no soft mask
};

ExpectedPicture expectedPicture(test::PNGLayout const& layout) {
  ExpectedPicture expected;
  int const channels = test::pictureChannels(layout);
  bool const hasAlpha = layout.colourType & PNG_COLOR_MASK_ALPHA;
  bool const split = hasAlpha || layout.transparency;
  bool const palette = layout.colourType == PNG_COLOR_TYPE_PALETTE;
  expected.asItIs = !split && !layout.interlaced;
  int const colourChannels = hasAlpha ? channels - 1 : channels;
  std::vector<png_color> const entries = test::picturePalette(layout);
  std::vector<png_uint_16> const transparent = test::pictureTransparentColour(layout);
  if (!split) {
    expected.bits = layout.bitDepth;
    expected.colourSpace = palette ? "/Indexed" : channels == 3 ? "/DeviceRGB" : "/DeviceGray";
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::vector<uint8_t> row((size_t(kWidth) * channels * layout.bitDepth + 7) / 8, 0);
      size_t bit = 0;
      for (uint32_t x = 0; x < kWidth; ++x) {
        for (int c = 0; c < channels; ++c, bit += size_t(layout.bitDepth)) {
          uint32_t const sample = test::pictureSample(layout, x, y, c);
          if (layout.bitDepth == 16) {
            row[bit / 8] = uint8_t(sample >> 8);
            row[bit / 8 + 1] = uint8_t(sample);
          } else {
            row[bit / 8] |= uint8_t(sample << (8 - layout.bitDepth - bit % 8));
          }
        }
      }
      expected.colour.insert(expected.colour.end(), row.begin(), row.end());
    }
    return expected;
  }
  expected.bits = layout.bitDepth == 16 ? 16 : 8;
  expected.colourSpace = palette || colourChannels == 3 ? "/DeviceRGB" : "/DeviceGray";
  uint32_t const top = (1u << layout.bitDepth) - 1;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      std::vector<uint32_t> samples;
      for (int c = 0; c < channels; ++c) {
        samples.push_back(test::pictureSample(layout, x, y, c));
      }
      if (palette) {
        png_color const entry = entries[samples[0]];
        expected.colour.insert(expected.colour.end(), {entry.red, entry.green, entry.blue});
        expected.alpha.push_back(samples[0] == 0 ? 0 : samples[0] == 1 ? 128 : 255);
        continue;
      }
      for (int c = 0; c < colourChannels; ++c) {
        if (layout.bitDepth == 16) {
          expected.colour.insert(expected.colour.end(), {uint8_t(samples[c] >> 8), uint8_t(samples[c])});
        } else {
          expected.colour.push_back(uint8_t(samples[c] * 255 / top));
        }
      }
      if (hasAlpha) {
        expected.alpha.push_back(uint8_t(layout.bitDepth == 16 ? samples.back() >> 8 : samples.back()));
      } else {
        bool const clear = std::equal(transparent.begin(), transparent.end(), samples.begin());
        expected.alpha.push_back(clear ? 0 : 255);
      }
    }
  }
  return expected;
}

std::string pdfOfPicture(hxc::test::TestHomeFolder& home, std::string const& name, std::vector<uint8_t> const& bytes) {
  auto [image, error] = Image::createWithData(test::dataOf(bytes));
  EXPECT_EQ(error, nullptr) << name << ": " << error;
  std::string const path = home.path(name + ".pdf");
  auto [context, made] = PDFContext::create(path, hxc::Size(100, 100), PDFDocumentInfo{});
  EXPECT_EQ(made, nullptr);
  if (!context || !image) {
    return path;
  }
  context->setDrawsPagesDirectly(true);
  context->beginPage();
  context->drawImage(image, hxc::Rect(10, 10, 26, 14));
  EXPECT_FALSE(context->pageNeedsCairo()) << name;
  EXPECT_EQ(context->finish(), nullptr);
  return path;
}

} // namespace

// Before, every picture was decoded whole and written again as 8-bit RGB or grey: a 10,000 x
// 10,000 PNG took seconds and 800 MB, 16-bit and 1-bit samples lost their depth, a palette its
// indexed colour space, and a CMYK JPEG was decoded to RGB.
TEST(PDFImageObjects, PNGsGoInAsPdftexPutsThemWithTheSamplesTheyStore) {
  hxc::test::TestHomeFolder home;
  for (test::PNGLayout const& layout : test::pictureLayouts()) {
    SCOPED_TRACE(layout.name);
    std::vector<uint8_t> const png = test::makePicturePNG(layout, kWidth, kHeight);
    std::vector<test::QPDFImageSeen> const images = test::qpdfImagesOf(pdfOfPicture(home, layout.name, png));
    ASSERT_EQ(images.size(), 1u);
    test::QPDFImageSeen const& seen = images[0];
    ExpectedPicture const expected = expectedPicture(layout);
    EXPECT_EQ(seen.entries.at("Filter"), "/FlateDecode");
    EXPECT_EQ(seen.entries.at("Width"), std::to_string(kWidth));
    EXPECT_EQ(seen.entries.at("BitsPerComponent"), std::to_string(expected.bits));
    std::string const space = seen.entries.at("ColorSpace");
    if (expected.colourSpace == "/Indexed") {
      // Over the palette's entries.
      std::string const top = std::to_string(test::picturePalette(layout).size() - 1);
      EXPECT_EQ(space.rfind("[ /Indexed /DeviceRGB " + top + " <ff0000", 0), 0u) << space;
    } else {
      EXPECT_EQ(space, expected.colourSpace);
    }
    if (expected.asItIs) {
      EXPECT_EQ(seen.raw, imageDataOf(png)) << "the file's image data, not inflated";
      EXPECT_NE(seen.entries.at("DecodeParms").find("/Predictor 10"), std::string::npos);
    } else {
      EXPECT_EQ(seen.entries.count("DecodeParms"), 0u);
    }
    EXPECT_EQ(seen.decoded, expected.colour);
    EXPECT_EQ(seen.entries.count("SMask"), expected.alpha.empty() ? 0u : 1u);
    EXPECT_EQ(seen.maskDecoded, expected.alpha);
    if (!expected.alpha.empty()) {
      EXPECT_EQ(seen.maskEntries.at("BitsPerComponent"), "8");
      EXPECT_EQ(seen.maskEntries.at("ColorSpace"), "/DeviceGray");
    }
  }
}

TEST(PDFImageObjects, JPEGsGoInAsTheirBytesInTheirOwnColourSpace) {
  hxc::test::TestHomeFolder home;
  for (test::JPEGLayout const& layout : test::pictureJPEGLayouts()) {
    SCOPED_TRACE(layout.name);
    std::vector<uint8_t> const jpeg = test::makePictureJPEG(layout, kWidth, kHeight);
    std::vector<test::QPDFImageSeen> const images = test::qpdfImagesOf(pdfOfPicture(home, layout.name, jpeg));
    ASSERT_EQ(images.size(), 1u);
    test::QPDFImageSeen const& seen = images[0];
    EXPECT_EQ(seen.entries.at("Filter"), "/DCTDecode");
    EXPECT_EQ(seen.raw, jpeg);
    EXPECT_EQ(seen.entries.at("ColorSpace"), layout.components == 1   ? "/DeviceGray"
                                             : layout.components == 3 ? "/DeviceRGB"
                                                                      : "/DeviceCMYK");
    // Adobe's CMYK is stored inverted.
    EXPECT_EQ(seen.entries.count("Decode") ? seen.entries.at("Decode") : "", layout.components == 4 ? "[ 1 0 1 0 1 0 1 0 ]" : "");
    EXPECT_EQ(seen.entries.count("SMask"), 0u);
  }
}

// A PNG that decodes only in part (its zlib data damaged behind a good checksum) is embedded
// at its size, the rows it has and the rest empty, and the page is written.
TEST(PDFImageObjects, APNGDamagedInItsDataKeepsItsSize) {
  hxc::test::TestHomeFolder home;
  test::PNGLayout const layout{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8};
  std::vector<uint8_t> png = test::makePicturePNG(layout, kWidth, kHeight);
  // The IDAT chunk's data overwritten past its zlib header, its checksum made good again.
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t const length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)) == "IDAT") {
      for (size_t i = at + 8 + 4; i < at + 8 + length; ++i) {
        png[i] = 0xA5;
      }
      uLong const crc = crc32(0, png.data() + at + 4, uInt(length + 4));
      for (int k = 0; k < 4; ++k) {
        png[at + 8 + length + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
      }
    }
    at += 12 + length;
  }
  std::vector<test::QPDFImageSeen> const images = test::qpdfImagesOf(pdfOfPicture(home, "damaged", png));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].decoded.size(), size_t(kWidth) * kHeight * 3);
  EXPECT_EQ(images[0].maskDecoded.size(), size_t(kWidth) * kHeight);
}

// Pictures are read from files users are given: random damage to their bytes never makes a
// reader, a decoder or the PDF writer read outside them or crash (run under ASan in CI); what
// is made of such a file is either refused or drawn, and its page written.
TEST(PDFImageObjects, DamagedPicturesAreRefusedOrDrawnWithoutReadingOutsideThem) {
  hxc::test::TestHomeFolder home;
  std::vector<std::vector<uint8_t>> const pictures = {
      test::makePicturePNG({"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, kWidth, kHeight),
      test::makePicturePNG({"palette4-trns", PNG_COLOR_TYPE_PALETTE, 4, false, true}, kWidth, kHeight),
      test::makePicturePNG({"grey16", PNG_COLOR_TYPE_GRAY, 16}, kWidth, kHeight),
      test::makePictureJPEG({"jpeg-cmyk", 4}, kWidth, kHeight),
      test::makePictureJPEG({"jpeg-progressive", 3, true}, kWidth, kHeight),
  };
  std::mt19937 random(20261230);
  std::string const path = home.path("damaged.pdf");
  for (std::vector<uint8_t> const& picture : pictures) {
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> damaged = picture;
      int const changes = 1 + int(random() % 4);
      for (int change = 0; change < changes; ++change) {
        damaged[8 + random() % (damaged.size() - 8)] = uint8_t(random());
      }
      damaged.resize(damaged.size() - random() % std::min<size_t>(damaged.size() - 8, 48));
      auto [image, error] = Image::createWithData(test::dataOf(damaged));
      if (!image) {
        EXPECT_TRUE(error);
        continue;
      }
      (void)image->pixelAt(image->width() - 1, image->height() - 1);
      (void)image->reducedForSize(4, 2);
      auto [context, made] = PDFContext::create(path, hxc::Size(100, 100), PDFDocumentInfo{});
      ASSERT_TRUE(context);
      context->setDrawsPagesDirectly(true);
      context->beginPage();
      context->drawImage(image, hxc::Rect(0, 0, 26, 14));
      EXPECT_EQ(context->finish(), nullptr);
    }
  }
}

} // namespace hxt::coregraphics
