// Tests of what a page written directly by hxt::coregraphics::PDFContext takes from elsewhere as
// it is: pages of other PDFs, each a form copied object by object from its document (its fonts
// and shadings as they are) once however often it is drawn, a page that cannot be copied leaving
// the page to cairo; and calculator functions, written as the shadings' own functions.
// The fixture (tests/data/included-pdf) was made by pdfTeX, as \includegraphics meets them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"

namespace hxt::coregraphics {

namespace {

using test::runCommand;

bool includedPagePeers() {
  return test::toolExists("qpdf") && test::toolExists("pdftotext") && test::toolExists("pdftoppm");
}

std::string quoted(std::string const& path) { return "'" + path + "'"; }

std::vector<uint8_t> figureBytes() {
  return test::bytesOfFile((hxc::test::testDataFolder() / "included-pdf" / "included-figure.pdf").string());
}

std::string textOfFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t occurrences(std::string const& text, std::string const& what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++found;
  }
  return found;
}

// The page of the document, opened from its bytes anew as the engine opens a graphic per use.
std::shared_ptr<PDFPage const> pageOf(std::vector<uint8_t> const& bytes, int32_t number) {
  auto [document, error] = PDFDocument::createWithData(test::dataOf(bytes));
  if (error || !document) {
    return nullptr;
  }
  return document->page(number);
}

// The first page rendered in grey at a low resolution: its rows of bytes; empty on failure.
std::vector<uint8_t> greyPixels(std::string const& pdf, std::string const& stem) {
  if (runCommand("pdftoppm -r 36 -gray -singlefile " + quoted(pdf) + " " + quoted(stem) + " 2>/dev/null").exitCode != 0) {
    return {};
  }
  std::string const pgm = textOfFile(stem + ".pgm");
  // "P5 <width> <height> 255" and one whitespace byte before the pixels.
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = pgm.find_first_of(" \t\r\n", at);
    if (at == std::string::npos) {
      return {};
    }
    at = field < 3 ? pgm.find_first_not_of(" \t\r\n", at) : at + 1;
  }
  return std::vector<uint8_t>(pgm.begin() + std::ptrdiff_t(at), pgm.end());
}

// Draws the figure's pages as the engine places an \includegraphics: scaled, turned and under
// an opacity (only on a page written directly), into a page of either kind.
void drawFigures(PDFContext& context, std::vector<uint8_t> const& bytes, bool direct) {
  context.beginPage(hxc::Size(300, 300));
  struct Use {
    int32_t page;
    double x, y, scale, angle, alpha;
  };
  for (Use const& use : {Use{1, 20, 20, 1.0, 0.0, 1.0}, Use{1, 20, 80, 1.5, 0.0, 1.0}, Use{2, 40, 200, 1.0, 0.3, 1.0},
                         Use{1, 160, 20, 1.0, 0.0, 0.5}}) {
    if (use.alpha != 1.0 && !direct) {
      continue; // cairo's form of the page sets its own opacity, and shows opaque
    }
    std::shared_ptr<PDFPage const> const page = pageOf(bytes, use.page);
    ASSERT_NE(page, nullptr);
    context.saveGState();
    context.translateCTM(use.x, use.y);
    context.rotateCTM(use.angle);
    context.scaleCTM(use.scale, use.scale);
    context.setAlpha(use.alpha);
    context.drawPDFPage(*page);
    context.restoreGState();
  }
}

} // namespace

// Three uses of the first page and one of the second make two forms; the font both pages show is
// embedded once, the second page's shading is written as a shading (nothing rasterised), the text
// reads as often as it is drawn, and the file passes qpdf's check.
TEST(PDFContextIncludedPage, APageIsCopiedOnceWithItsFontAndShadingAsTheyAre) {
  if (!includedPagePeers()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::vector<uint8_t> const bytes = figureBytes();
  ASSERT_FALSE(bytes.empty());
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("included.pdf");
  auto [context, error] = PDFContext::create(path, hxc::Size(300, 300), PDFDocumentInfo{});
  ASSERT_EQ(error, nullptr);
  context->setDrawsPagesDirectly(true);
  context->beginPage(hxc::Size(300, 300));
  for (int use = 0; use < 3; ++use) {
    std::shared_ptr<PDFPage const> const page = pageOf(bytes, 1);
    ASSERT_NE(page, nullptr);
    context->saveGState();
    context->translateCTM(10, 10 + 50.0 * use);
    context->drawPDFPage(*page);
    context->restoreGState();
  }
  context->saveGState();
  context->translateCTM(150, 10);
  context->drawPDFPage(*pageOf(bytes, 2));
  context->restoreGState();
  EXPECT_FALSE(context->pageNeedsCairo());
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);

  EXPECT_EQ(runCommand("qpdf --check " + quoted(path) + " >/dev/null 2>&1").exitCode, 0);
  std::string const unpacked = test::unpackedPDF(textOfFile(path));
  ASSERT_FALSE(unpacked.empty());
  EXPECT_EQ(occurrences(unpacked, "/Subtype /Form"), 2u);
  EXPECT_EQ(occurrences(unpacked, "/FontFile "), 1u);
  EXPECT_EQ(occurrences(unpacked, "/Type /Font\n"), 1u);
  EXPECT_EQ(occurrences(unpacked, "/ShadingType 2"), 1u);
  EXPECT_EQ(occurrences(unpacked, "/Subtype /Image"), 0u);
  EXPECT_EQ(occurrences(unpacked, "/Producer (cairo"), 0u);
  std::string const text = runCommand("pdftotext " + quoted(path) + " -").output;
  EXPECT_EQ(occurrences(text, "Figure text one"), 3u) << text;
  EXPECT_EQ(occurrences(text, "Figure text two"), 1u) << text;
}

// The copied forms show what cairo's drawing of the same pages shows: placed, scaled, turned and
// clipped to the page alike; a page drawn under an opacity shows in grey.
TEST(PDFContextIncludedPage, ACopiedPageLooksAsCairoDrawsIt) {
  if (!includedPagePeers()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::vector<uint8_t> const bytes = figureBytes();
  ASSERT_FALSE(bytes.empty());
  hxc::test::TestHomeFolder home;
  std::vector<uint8_t> pixels[2];
  for (int direct = 0; direct < 2; ++direct) {
    std::string const path = home.path(direct ? "direct.pdf" : "cairo.pdf");
    auto [context, error] = PDFContext::create(path, hxc::Size(300, 300), PDFDocumentInfo{});
    ASSERT_EQ(error, nullptr);
    context->setDrawsPagesDirectly(direct != 0);
    drawFigures(*context, bytes, direct != 0);
    EXPECT_FALSE(context->pageNeedsCairo());
    ASSERT_EQ(context->finish(), nullptr);
    if (direct) {
      EXPECT_EQ(occurrences(test::unpackedPDF(textOfFile(path)), "/Producer (cairo"), 0u);
    }
    pixels[direct] = greyPixels(path, home.path(direct ? "direct" : "cairo"));
  }
  ASSERT_FALSE(pixels[0].empty());
  ASSERT_EQ(pixels[0].size(), pixels[1].size());
  // The translucent use, at the bottom right: grey, never black.
  size_t const width = size_t(std::lround(300 * 36 / 72.0));
  uint8_t darkest = 255;
  for (size_t at = 0; at < pixels[1].size(); ++at) {
    if (at % width >= width / 2 && at / width >= width / 2) {
      darkest = std::min(darkest, pixels[1][at]);
      pixels[1][at] = pixels[0][at];
    }
  }
  EXPECT_GT(darkest, 60);
  EXPECT_LT(darkest, 200);
  // Compared in blocks of 4 × 4 pixels (8 points): two renderers' glyph edges differ pixel by
  // pixel, a misplaced, flipped or unclipped figure block by block.
  size_t const height = pixels[0].size() / width;
  size_t differing = 0;
  size_t inked = 0;
  for (size_t top = 0; top + 4 <= height; top += 4) {
    for (size_t left = 0; left + 4 <= width; left += 4) {
      int sums[2] = {0, 0};
      for (size_t y = top; y < top + 4; ++y) {
        for (size_t x = left; x < left + 4; ++x) {
          sums[0] += pixels[0][y * width + x];
          sums[1] += pixels[1][y * width + x];
        }
      }
      inked += sums[0] < 16 * 230 ? 1 : 0;
      differing += std::abs(sums[0] - sums[1]) > 16 * 24 ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 20u);
  EXPECT_LE(differing, inked / 8) << differing << " of " << inked;
}

// A page whose content cannot be decoded is not copied: the page asks for cairo, which draws it
// again, and the file is written whole.
TEST(PDFContextIncludedPage, APageThatCannotBeCopiedIsLeftToCairo) {
  if (!includedPagePeers()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::string const damaged = "%PDF-1.4\n"
                              "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                              "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 50 40] /Contents 4 0 R >> endobj\n"
                              "4 0 obj << /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream\nendobj\n"
                              "trailer << /Root 1 0 R >>\n%%EOF\n";
  std::vector<uint8_t> const bytes(damaged.begin(), damaged.end());
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("damaged.pdf");
  auto [context, error] = PDFContext::create(path, hxc::Size(200, 200), PDFDocumentInfo{});
  ASSERT_EQ(error, nullptr);
  context->setDrawsPagesDirectly(true);
  context->beginPage(hxc::Size(200, 200));
  std::shared_ptr<PDFPage const> const page = pageOf(bytes, 1);
  ASSERT_NE(page, nullptr);
  context->drawPDFPage(*page);
  EXPECT_TRUE(context->pageNeedsCairo());
  context->restartPageWithCairo();
  context->drawPDFPage(*page);
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quoted(path) + " >/dev/null 2>&1").exitCode, 0);
  EXPECT_EQ(occurrences(test::unpackedPDF(textOfFile(path)), "not deflated"), 0u);
}

// A page whose resources lead back to themselves and to the page tree (a form naming itself, a
// form's entry pointing at its page) is copied whole and only once: the cycle ends where it began,
// and a page or page tree of the other document is written as null, never as a second page.
TEST(PDFContextIncludedPage, ResourcesThatLeadBackToThemselvesOrToThePagesAreCopiedOnce) {
  if (!includedPagePeers()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::string const looping =
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 50 40] /Contents 4 0 R\n"
      "  /Resources << /XObject << /Square 5 0 R >> >> >> endobj\n"
      "4 0 obj << /Length 9 >>\nstream\n/Square Do\nendstream\nendobj\n"
      "5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 50 40] /Length 14\n"
      "  /Resources << /XObject << /Again 5 0 R >> >> /PieceInfo << /Origin 3 0 R /Tree 2 0 R >> >>\n"
      "stream\n0 0 20 20 re f\nendstream\nendobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  std::vector<uint8_t> const bytes(looping.begin(), looping.end());
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("looping.pdf");
  auto [context, error] = PDFContext::create(path, hxc::Size(100, 100), PDFDocumentInfo{});
  ASSERT_EQ(error, nullptr);
  context->setDrawsPagesDirectly(true);
  context->beginPage(hxc::Size(100, 100));
  std::shared_ptr<PDFPage const> const page = pageOf(bytes, 1);
  ASSERT_NE(page, nullptr);
  context->drawPDFPage(*page);
  EXPECT_FALSE(context->pageNeedsCairo());
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quoted(path) + " >/dev/null 2>&1").exitCode, 0);
  std::string const unpacked = test::unpackedPDF(textOfFile(path));
  EXPECT_EQ(occurrences(unpacked, "/Subtype /Form"), 2u); // the page's form and the square's
  EXPECT_EQ(occurrences(unpacked, "/Type /Page\n"), 1u);
  EXPECT_EQ(occurrences(unpacked, "/Type /Pages\n"), 1u);
  // Kept, its entries null (which qpdf leaves out as it unpacks).
  EXPECT_EQ(occurrences(unpacked, "/PieceInfo"), 1u);
  EXPECT_EQ(occurrences(unpacked, "/Origin"), 0u);
  EXPECT_EQ(occurrences(unpacked, "/Tree"), 0u);
  std::vector<uint8_t> const pixels = greyPixels(path, home.path("looping"));
  ASSERT_EQ(pixels.size(), size_t(50 * 50));
  EXPECT_LT(pixels[size_t(45 * 50 + 3)], 60);  // inside the square, near the bottom left
  EXPECT_EQ(pixels[size_t(10 * 50 + 40)], 255); // outside it
}

// A calculator function's shading is written as the function itself (a shading of type 1, as
// pdflatex writes PGF's functional shadings), not as an image, and paints its domain alone; a
// context that is not a directly written PDF page leaves it to the caller.
TEST(PDFContextIncludedPage, AFunctionShadingIsWrittenAsItsFunction) {
  if (!includedPagePeers()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  hxc::test::TestHomeFolder home;
  std::string const function = "{pop 100 div}"; // grey from black at x = 0 to white at x = 100
  auto const placed = AffineTransform::make(1, 0, 0, 1, 50, 50);
  std::string const path = home.path("function.pdf");
  auto [context, error] = PDFContext::create(path, hxc::Size(200, 200), PDFDocumentInfo{});
  ASSERT_EQ(error, nullptr);
  context->beginPage(hxc::Size(200, 200));
  EXPECT_FALSE(context->drawFunctionShading(hxc::Rect(0, 0, 100, 100), 1, function, placed));
  context->endPage();
  context->setDrawsPagesDirectly(true);
  context->beginPage(hxc::Size(200, 200));
  EXPECT_TRUE(context->drawFunctionShading(hxc::Rect(0, 0, 100, 100), 1, function, placed));
  EXPECT_FALSE(context->pageNeedsCairo());
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quoted(path) + " >/dev/null 2>&1").exitCode, 0);
  std::string const unpacked = test::unpackedPDF(textOfFile(path));
  EXPECT_EQ(occurrences(unpacked, "/FunctionType 4"), 1u);
  EXPECT_EQ(occurrences(unpacked, "/ShadingType 1"), 1u);
  EXPECT_EQ(occurrences(unpacked, "/Subtype /Image"), 0u);
  ASSERT_EQ(runCommand("pdftoppm -f 2 -l 2 -r 72 -gray -singlefile " + quoted(path) + " " +
                       quoted(home.path("function")) + " 2>/dev/null")
                .exitCode,
            0);
  std::string const pgm = textOfFile(home.path("function.pgm"));
  ASSERT_GT(pgm.size(), size_t(200 * 200));
  auto grey = [&pgm](size_t x, size_t yFromBottom) {
    return int(uint8_t(pgm[pgm.size() - size_t(200 * 200) + (199 - yFromBottom) * 200 + x]));
  };
  EXPECT_LT(grey(55, 100), 40);
  EXPECT_GT(grey(145, 100), 215);
  EXPECT_NEAR(grey(100, 100), 128, 20);
  EXPECT_EQ(grey(20, 100), 255); // outside the domain
  EXPECT_EQ(grey(100, 170), 255);
}

} // namespace hxt::coregraphics
