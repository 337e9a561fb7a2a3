// Tests of hxt::coregraphics::PDFPageBoxes: crop boxes and rotations of hand-written PDFs and of
// a page turned by qpdf, compared with pdfinfo, and damaged documents failing cleanly.
#include "platform/coregraphics/PDFPageBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/imageio/TestImages.h"

namespace hxt::coregraphics {
namespace {

using imagetest::Bytes;

// Pages count from 1. An empty result means either that the document did not open or that it has
// no geometry for its first page; the callers assert on a value and do not tell the two apart.
std::optional<PDFPageGeometry> firstPage(Bytes const& pdf) {
  PDFPageBoxes boxes;
  if (boxes.safeInit(pdf) != nullptr) {
    return std::nullopt;
  }
  return boxes.geometryOfPage(1);
}

struct PageCase {
  char const* name;
  Bytes pdf;
  // Origin and size in the page's own space, before any rotation.
  hxc::Rect cropBox;
  // Only 0 or 90: /Rotate is reduced modulo a half turn, so 180 gives 0, while 270, -90 and 450
  // all give 90.
  int32_t rotationAngle;
  // The crop box's size, with width and height exchanged when the angle is 90.
  hxc::Size displayed;
};

std::vector<PageCase> pageCases() {
  using imagetest::makePDF;
  // makePDF takes the crop box as two corners, while the expected rectangle is origin and size:
  // "10 20 110 320" becomes 10, 20, 100 x 300. Swapped corners give the same rectangle, and a box
  // reaching past the media box is cut to it, so -50 to 400 on a 200 x 100 page leaves the whole
  // page.
  return {
      {"upright", makePDF(612, 792), {0, 0, 612, 792}, 0, {612, 792}},
      {"rotated 90", makePDF(612, 792, 90), {0, 0, 612, 792}, 90, {792, 612}},
      {"rotated 180", makePDF(612, 792, 180), {0, 0, 612, 792}, 0, {612, 792}},
      {"rotated 270", makePDF(612, 792, 270), {0, 0, 612, 792}, 90, {792, 612}},
      {"rotated -90", makePDF(612, 792, -90), {0, 0, 612, 792}, 90, {792, 612}},
      {"rotated 450", makePDF(612, 792, 450), {0, 0, 612, 792}, 90, {792, 612}},
      {"crop box", makePDF(612, 792, std::nullopt, "10 20 110 320"), {10, 20, 100, 300}, 0, {100, 300}},
      {"crop box corners swapped", makePDF(612, 792, 90, "110 320 10 20"), {10, 20, 100, 300}, 90, {300, 100}},
      {"crop box beyond the media box", makePDF(200, 100, std::nullopt, "-50 -50 400 400"), {0, 0, 200, 100}, 0, {200, 100}},
  };
}

TEST(PDFPageBoxes, ReadsTheCropBoxAndWhetherThePageIsQuarterTurned) {
  for (auto const& item : pageCases()) {
    SCOPED_TRACE(item.name);
    auto const page = firstPage(item.pdf);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->cropBox, item.cropBox);
    EXPECT_EQ(page->rotationAngle, item.rotationAngle);
    EXPECT_EQ(page->displayedSize(), item.displayed);
  }
}

// pdfinfo prints the crop box's size before rotation and the /Rotate value: ours must agree,
// the rotation modulo a half turn.
TEST(PDFPageBoxes, AgreesWithPdfinfo) {
  if (!imagetest::commandExists("pdfinfo")) {
    GTEST_SKIP() << "pdfinfo is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::regex const sizePattern(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
  std::regex const rotationPattern(R"(Page rot:\s+(-?\d+))");
  for (auto const& item : pageCases()) {
    SCOPED_TRACE(item.name);
    std::string const path = home.path("page.pdf");
    ASSERT_TRUE(imagetest::writeFile(path, item.pdf));
    // grep keeps the size and rotation lines, and tr joins them into one line that both patterns
    // search.
    std::string const info = hxc::test::commandLine(
        ("pdfinfo '" + path + "' | grep -E 'Page (size|rot)' | tr '\\n' ' '").c_str());
    std::smatch size;
    std::smatch rotation;
    ASSERT_TRUE(std::regex_search(info, size, sizePattern)) << info;
    ASSERT_TRUE(std::regex_search(info, rotation, rotationPattern)) << info;
    auto const page = firstPage(item.pdf);
    ASSERT_TRUE(page.has_value());
    EXPECT_NEAR(page->cropBox.size.width, std::stod(size[1].str()), 0.01);
    EXPECT_NEAR(page->cropBox.size.height, std::stod(size[2].str()), 0.01);
    // The remainder in C++ keeps the sign of the dividend, so -90 % 180 is -90; adding 180 and
    // reducing again gives 90. For 270 the steps are 90, 270, 90.
    int const peerQuarterTurn = ((std::stoi(rotation[1].str()) % 180) + 180) % 180;
    EXPECT_EQ(page->rotationAngle, peerQuarterTurn);
  }
}

TEST(PDFPageBoxes, PageTurnedByQpdfShowsWidthAndHeightExchanged) {
  if (!imagetest::commandExists("qpdf")) {
    GTEST_SKIP() << "qpdf is not installed";
  }
  hxc::test::TestHomeFolder home;
  Bytes const rotated = imagetest::rotateWithQpdf(home.root(), imagetest::makePDF(612, 792));
  // An empty result means the rotation produced no document, which would otherwise look like a
  // parsing failure below.
  ASSERT_FALSE(rotated.empty());
  auto const page = firstPage(rotated);
  ASSERT_TRUE(page.has_value());
  // Turning the page leaves its crop box as it was; only the displayed size is exchanged.
  EXPECT_EQ(page->cropBox, hxc::Rect(0, 0, 612, 792));
  EXPECT_EQ(page->rotationAngle, 90);
  EXPECT_EQ(page->displayedSize(), hxc::Size(792, 612));
}

TEST(PDFPageBoxes, PagesOutsideTheDocumentAreAbsent) {
  PDFPageBoxes boxes;
  ASSERT_EQ(boxes.safeInit(imagetest::makePDF(100, 100)), nullptr);
  EXPECT_EQ(boxes.pageCount(), 1);
  EXPECT_FALSE(boxes.geometryOfPage(0).has_value());
  EXPECT_FALSE(boxes.geometryOfPage(2).has_value());
  EXPECT_FALSE(boxes.geometryOfPage(-1).has_value());
  EXPECT_TRUE(boxes.geometryOfPage(1).has_value());
}

TEST(PDFPageBoxes, BytesThatAreNoPDFFail) {
  // Nothing at all, a file of another format, and a PDF's first four bytes with no document after
  // them.
  Bytes const noPDF[] = {Bytes(), imagetest::makePNG(4, 4, std::nullopt), Bytes{'%', 'P', 'D', 'F'}};
  for (auto const& bytes : noPDF) {
    PDFPageBoxes boxes;
    EXPECT_NE(boxes.safeInit(bytes), nullptr);
    // After a failed safeInit the object can still be asked: it has no pages and no geometry.
    EXPECT_EQ(boxes.pageCount(), 0);
    EXPECT_FALSE(boxes.geometryOfPage(1).has_value());
  }
}

// Guards against trusting a damaged file: every prefix of a PDF either fails to open or yields
// pages with a finite, non-negative size (the parser may rebuild a cut cross-reference table).
TEST(PDFPageBoxes, TruncatedDocumentsFailCleanly) {
  // The page has both a rotation and a crop box, so cuts can fall inside either entry.
  Bytes const pdf = imagetest::makePDF(612, 792, 90, "10 20 110 320");
  // Lengths run from 0 to one byte short of the whole, so the complete document is not among them.
  for (size_t length = 0; length < pdf.size(); ++length) {
    Bytes const prefix(pdf.begin(), pdf.begin() + std::ptrdiff_t(length));
    PDFPageBoxes boxes;
    if (boxes.safeInit(prefix) != nullptr) {
      EXPECT_EQ(boxes.pageCount(), 0);
      continue;
    }
    ASSERT_GE(boxes.pageCount(), 1);
    // A prefix may open and still give no geometry for page 1, which is accepted; a size that is
    // given has to be finite, so NaN fails as well as infinity.
    if (auto const page = boxes.geometryOfPage(1)) {
      hxc::Size const size = page->displayedSize();
      EXPECT_TRUE(std::isfinite(size.width) && size.width >= 0) << "prefix of " << length << " bytes";
      EXPECT_TRUE(std::isfinite(size.height) && size.height >= 0) << "prefix of " << length << " bytes";
    }
  }
}

} // namespace
} // namespace hxt::coregraphics
