// Tests of hxt::ImageSizeCache: sizes of bitmaps at their resolution and of rotated PDF pages,
// the fallback sizes, remembering, provider order, and agreement with extractbb.
#include "tex/files/ImageSizeProvider.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/core/Creation.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/imageio/TestImages.h"
#include "tests/tex/files/ImageTestProvider.h"

namespace hxt {
namespace {

using imagetest::Bytes;
using imagetest::ImageTestProvider;

std::shared_ptr<ImageSizeCache> cacheOver(std::vector<std::shared_ptr<FileSystemProxyProvider>> const& providers) {
  return hxc::make<ImageSizeCache>(providers);
}

struct SizeCase {
  char const* path;
  Bytes bytes;
  hxc::Size size;
};

// One case per format and unit; the PDFs include a page turned by qpdf when qpdf is there.
std::vector<SizeCase> sizeCases(std::string const& folder) {
  using namespace imagetest;
  std::vector<SizeCase> cases = {
      {"/img/300dpi.png", makePNG(600, 300, PNGResolution{11811, 11811, PNG_RESOLUTION_METER}), {144, 72}},
      {"/img/plain.png", makePNG(600, 300, std::nullopt), {600, 300}},
      {"/img/dpi.jpg", makeJPEG(600, 300, {true, 1, 300, 150}), {144, 144}},
      {"/img/dpcm.jpg", makeJPEG(600, 300, {true, 2, 100, 100}), {600 * 72 / 254.0, 300 * 72 / 254.0}},
      {"/img/aspect.jpg", makeJPEG(600, 300, {true, 0, 1, 1}), {600, 300}},
      {"/img/exif.jpg", makeJPEG(600, 300, {false, 0, 1, 1}, makeExifResolution(300, 2)), {144, 72}},
      {"/img/inch.tif", makeTIFF(folder, 600, 300, TIFFResolution{300, 300, RESUNIT_INCH}), {144, 72}},
      {"/img/cm.tif", makeTIFF(folder, 600, 300, TIFFResolution{118.11f, 118.11f, RESUNIT_CENTIMETER}), {144, 72}},
      {"/img/none.tif", makeTIFF(folder, 600, 300, TIFFResolution{300, 300, RESUNIT_NONE}), {600, 300}},
      {"/img/anim.gif", makeGIF(600, 300), {600, 300}},
      {"/img/300dpi.bmp", makeBMP(600, 300, 11811, 11811), {144, 72}},
      {"/img/letter.pdf", makePDF(612, 792), {612, 792}},
      {"/img/turned.pdf", makePDF(612, 792, 90), {792, 612}},
      {"/img/turned-upper.PDF", makePDF(612, 792, 270), {792, 612}},
      {"/img/cropped.pdf", makePDF(612, 792, 180, "10 20 110 320"), {100, 300}},
  };
  Bytes const rotated = rotateWithQpdf(folder, makePDF(612, 792));
  if (!rotated.empty()) {
    cases.push_back({"/img/qpdf-rotated.pdf", rotated, {792, 612}});
  }
  return cases;
}

TEST(ImageSizeCache, MeasuresBitmapsAtTheirResolutionAndPDFPagesAsShown) {
  hxc::test::TestHomeFolder home;
  auto provider = std::make_shared<ImageTestProvider>();
  auto const cases = sizeCases(home.root());
  for (auto const& item : cases) {
    provider->add(item.path, item.bytes);
  }
  auto cache = cacheOver({provider});
  for (auto const& item : cases) {
    SCOPED_TRACE(item.path);
    hxc::Size size;
    ASSERT_TRUE(cache->sizeOfImage(item.path, size));
    EXPECT_DOUBLE_EQ(size.width, item.size.width);
    EXPECT_DOUBLE_EQ(size.height, item.size.height);
  }
}

// The sizes that the fallbacks give, without a word on the error stream: the image special reports
// what is wrong with such an image as the run's error. Regression: "ImageSizeCache::
// implementSizeOfImage has nil dataRef." reached the terminal for every damaged image.
TEST(ImageSizeCache, UnreadableImagesMeasureTheFallbackSizes) {
  Bytes const pdf = imagetest::makePDF(612, 792);
  Bytes const png = imagetest::makePNG(600, 300, std::nullopt);
  struct Case {
    char const* name;
    char const* path;
    Bytes bytes;
    hxc::Size size;
  } const cases[] = {
      {"no known format", "a.png", Bytes{'h', 'e', 'l', 'l', 'o'}, {100, 100}},
      {"empty file", "a.png", Bytes(), {100, 100}},
      {"PDF under another extension", "a.png", pdf, {100, 100}},
      // Only a path longer than 4 characters is taken for a PDF.
      {"bare .pdf", ".pdf", pdf, {100, 100}},
      {"damaged PDF", "a.pdf", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4'}, {100, 100}},
      // A bitmap under a PDF name is measured as a bitmap once the PDF parser refuses it.
      {"bitmap named .pdf", "a.pdf", png, {600, 300}},
      {"PNG cut inside its header", "a.png", Bytes(png.begin(), png.begin() + 20), {0, 0}},
  };
  for (auto const& item : cases) {
    SCOPED_TRACE(item.name);
    hxc::test::CerrCapture capture;
    hxc::Size const size = ImageSizeCache::implementSizeOfImage(item.path, hxc::Data(item.bytes.data(), item.bytes.size()));
    EXPECT_EQ(size, item.size);
    EXPECT_EQ(capture.text(), "");
  }
}

// A truncated image of each kind is a clean (0, 0) with nothing logged: the file announces its
// format but its header cannot be read.
TEST(ImageSizeCache, TruncatedBitmapsOfEachKindMeasureZero) {
  hxc::test::TestHomeFolder home;
  Bytes const images[] = {
      imagetest::makePNG(600, 300, std::nullopt),
      imagetest::makeJPEG(600, 300, {true, 1, 300, 300}),
      imagetest::makeTIFF(home.root(), 600, 300, imagetest::TIFFResolution{300, 300, RESUNIT_INCH}),
      imagetest::makeGIF(600, 300),
      imagetest::makeBMP(600, 300, 11811, 11811),
  };
  for (auto const& image : images) {
    Bytes const cut(image.begin(), image.begin() + 12);
    hxc::test::CerrCapture capture;
    EXPECT_EQ(ImageSizeCache::implementSizeOfImage("cut.img", hxc::Data(cut.data(), cut.size())), hxc::Size(0, 0));
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(ImageSizeCache, RemembersEachSizeAndReadsTheImageOnce) {
  auto provider = std::make_shared<ImageTestProvider>();
  provider->add("a.png", imagetest::makePNG(600, 300, std::nullopt));
  auto cache = cacheOver({provider});
  hxc::Size first;
  ASSERT_TRUE(cache->sizeOfImage("a.png", first));
  // A changed file keeps its first size for the cache's life.
  provider->add("a.png", imagetest::makePNG(10, 10, std::nullopt));
  hxc::Size second;
  ASSERT_TRUE(cache->sizeOfImage("a.png", second));
  EXPECT_EQ(first, hxc::Size(600, 300));
  EXPECT_EQ(second, first);
  EXPECT_EQ(provider->readsOf("a.png"), 1);
}

TEST(ImageSizeCache, FallbackSizesAreRememberedToo) {
  auto provider = std::make_shared<ImageTestProvider>();
  provider->add("junk.png", Bytes{1, 2, 3});
  auto cache = cacheOver({provider});
  hxc::test::CerrCapture capture;
  hxc::Size size;
  ASSERT_TRUE(cache->sizeOfImage("junk.png", size));
  ASSERT_TRUE(cache->sizeOfImage("junk.png", size));
  EXPECT_EQ(size, hxc::Size(100, 100));
  EXPECT_EQ(provider->readsOf("junk.png"), 1);
  EXPECT_EQ(capture.text(), "");
}

TEST(ImageSizeCache, PathNoProviderServesIsUnknownAndNotRemembered) {
  auto provider = std::make_shared<ImageTestProvider>();
  auto cache = cacheOver({provider});
  hxc::Size size(7, 7);
  EXPECT_FALSE(cache->sizeOfImage("later.png", size));
  EXPECT_EQ(size, hxc::Size(7, 7));
  provider->add("later.png", imagetest::makePNG(600, 300, std::nullopt));
  EXPECT_TRUE(cache->sizeOfImage("later.png", size));
  EXPECT_EQ(size, hxc::Size(600, 300));
}

TEST(ImageSizeCache, TheFirstProviderServingThePathWins) {
  auto empty = std::make_shared<ImageTestProvider>();
  auto first = std::make_shared<ImageTestProvider>();
  auto second = std::make_shared<ImageTestProvider>();
  first->add("a.png", imagetest::makePNG(600, 300, std::nullopt));
  second->add("a.png", imagetest::makePNG(10, 10, std::nullopt));
  auto cache = cacheOver({empty, nullptr, first, second});
  hxc::Size size;
  ASSERT_TRUE(cache->sizeOfImage("a.png", size));
  EXPECT_EQ(size, hxc::Size(600, 300));
  EXPECT_EQ(empty->readsOf("a.png"), 1);
  EXPECT_EQ(second->readsOf("a.png"), 0);
}

// extractbb (dvipdfmx) measures PNG, JPEG, BMP and PDF files for LaTeX's own bounding boxes;
// sizes must agree to a thousandth of a point (it does not round metric resolutions to whole
// dpi, which makes 300 dpi stored per metre 144.000288 there and 144 here).
TEST(ImageSizeCache, AgreesWithExtractbb) {
  if (!imagetest::commandExists("extractbb")) {
    GTEST_SKIP() << "extractbb is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::regex const boxPattern(R"(%%HiResBoundingBox: ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+))");
  for (auto const& item : sizeCases(home.root())) {
    std::string const extension = hxc::String(item.path).pathExtension().lowercase().getStdString();
    if (extension == "tif" || extension == "gif") {
      continue; // formats extractbb does not read
    }
    SCOPED_TRACE(item.path);
    std::string const path = home.path("image." + extension);
    ASSERT_TRUE(imagetest::writeFile(path, item.bytes));
    std::string const line = hxc::test::commandLine(("extractbb -O '" + path + "' 2>/dev/null | grep HiRes").c_str());
    std::smatch box;
    ASSERT_TRUE(std::regex_search(line, box, boxPattern)) << line;
    hxc::Size const measured = ImageSizeCache::implementSizeOfImage(item.path, hxc::Data(item.bytes.data(), item.bytes.size()));
    EXPECT_NEAR(measured.width, std::stod(box[3].str()) - std::stod(box[1].str()), 1e-3) << line;
    EXPECT_NEAR(measured.height, std::stod(box[4].str()) - std::stod(box[2].str()), 1e-3) << line;
  }
}

} // namespace
} // namespace hxt
