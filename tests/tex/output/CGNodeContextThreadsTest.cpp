// Threads suite of hxt::CGNodeContext: two threads paint pages into bitmaps while a third writes
// them to PDF, all over one cold file-access set, so that drawing fonts are made, glyph runs
// shaped, GF glyph images rendered and shared bitmap images decoded and evicted (more images
// than the shared cache holds) by several threads at once. Every painted page must equal the
// page painted alone beforehand; the PDF must be complete.
#include "tex/output/CGNodeContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/output/CGTestSupport.h"
#include "tex/nodes/VBox.h"
#include "tex/output/CGPDFNodeOutput.h"

namespace {

using hxt::CGNodeContext;
using hxt::OutputFontNamespace;
using hxt::coregraphics::RGBA8;

struct Document {
  std::vector<std::shared_ptr<hxt::PageNode>> pages;
  std::shared_ptr<hxt::CGNodeContextGfFont> gfFont;
};

// A line of text: TeX characters (through the Type 1 surrogate) and native words, in colour.
std::shared_ptr<hxt::Node> textLine(hxt::OutputFontId const& tex, hxt::OutputFontId const& native, int line) {
  auto box = std::make_shared<hxt::HBox>();
  hxc::Colour const colour(line % 3 == 0 ? 0.8 : 0.0, 0.0, line % 2 == 0 ? 0.6 : 0.0);
  for (char32_t c : std::u32string(U"Threads")) {
    box->addNode(hxt::test::character(c, tex, colour));
    box->addNode(hxt::test::skip(6, 0));
  }
  for (std::u32string const& text : {std::u32string(U"office"), std::u32string(U"drawing"), std::u32string(U"fine")}) {
    box->addNode(hxt::test::word(text, 28, native, colour));
    box->addNode(hxt::test::skip(3, 0));
  }
  return box;
}

Document makeDocument(hxt::test::CGFixture const& fixture) {
  Document document;
  hxt::OutputFontId const tex = fixture.fontId("cmr10", 10, OutputFontNamespace::TeX);
  hxt::OutputFontId const native = fixture.fontId("LMRoman10-Regular", 10, OutputFontNamespace::Native);

  auto text = hxt::test::makePage(200, 260);
  for (int line = 0; line < 14; ++line) {
    text->addNode(hxt::test::skip(0, 12));
    text->addNode(textLine(tex, native, line));
  }
  document.pages.push_back(text);

  // More distinct images than the shared cache keeps, so threads evict what others draw.
  auto images = hxt::test::makePage(200, 260);
  images->addNode(hxt::test::skip(-60, 0));
  for (uint8_t i = 0; i < 9; ++i) {
    images->addNode(hxt::test::image(hxt::test::solidPNG(3, 3, hxt::test::rgba(uint8_t(i * 28), 200, uint8_t(255 - i * 28))),
                                     "png", hxc::Size(12, 12)));
    images->addNode(hxt::test::skip(14, 0));
  }
  images->addNode(hxt::test::skip(-126, 40));
  images->addNode(hxt::test::image(hxt::test::fileBytes(hxt::test::halvesPDF(1)), "pdf", hxc::Size(40, 40)));
  images->addNode(hxt::test::skip(50, 60));
  images->addNode(hxt::test::picture(hxt::test::word(U"drawing", 28, native, hxc::Colour(0.0))));
  images->addNode(hxt::test::skip(0, 20));
  images->addNode(hxt::test::rule(100, 0.4, hxc::Colour(0.0)));
  document.pages.push_back(images);

  std::vector<std::string> glyph(20, std::string(12, '*'));
  glyph[5] = "*....**....*";
  document.gfFont = hxt::test::drawingFont(hxt::test::gfFont(65, glyph, 1, -4, hxt::test::resolutionFor(4.0)));
  return document;
}

// The page painted into a bitmap, with GF glyphs in three colours along its top; its pixels.
std::vector<RGBA8> paint(hxt::test::CGFixture const& fixture, Document const& document, size_t pageIndex) {
  hxt::PageNode const& page = *document.pages[pageIndex];
  auto const bitmap = hxt::test::makeBitmap(page.pageSize().width, page.pageSize().height, 1.5);
  EXPECT_EQ(CGNodeContext::drawPage(page, fixture.set, bitmap), nullptr);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  char32_t const code = 65;
  for (int i = 0; i < 3; ++i) {
    bitmap->saveGState();
    bitmap->translateCTM(20 + 10 * i, page.pageSize().height - 20);
    document.gfFont->setCharacters(&code, 1, context->wrapper(), *context, hxc::Colour(i == 0, i == 1, i == 2));
    bitmap->restoreGState();
  }
  std::vector<RGBA8> pixels;
  pixels.reserve(size_t(bitmap->pixelWidth()) * bitmap->pixelHeight());
  for (uint32_t y = 0; y < bitmap->pixelHeight(); ++y) {
    for (uint32_t x = 0; x < bitmap->pixelWidth(); ++x) {
      pixels.push_back(bitmap->pixelAt(x, y));
    }
  }
  return pixels;
}

TEST(CGNodeContextThreads, PagesPaintedOnTwoThreadsWhileAThirdWritesThePDFEqualPagesPaintedAlone) {
  hxt::test::CGFixture reference;
  if (!reference.tree.copyFromDistribution("cmr10.pfb", "fonts/cmr10.pfb")) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
  }
  Document const alone = makeDocument(reference);
  std::vector<std::vector<RGBA8>> expected;
  for (size_t page = 0; page < alone.pages.size(); ++page) {
    expected.push_back(paint(reference, alone, page));
  }

  // A second, cold set: its drawing fonts do not exist until the threads ask for them.
  hxt::test::CGFixture shared;
  ASSERT_TRUE(shared.tree.copyFromDistribution("cmr10.pfb", "fonts/cmr10.pfb"));
  Document const document = makeDocument(shared);
  std::atomic<int> mismatches{0};
  auto painter = [&](size_t first) {
    for (int round = 0; round < 4; ++round) {
      for (size_t k = 0; k < document.pages.size(); ++k) {
        size_t const page = (first + k + size_t(round)) % document.pages.size();
        if (paint(shared, document, page) != expected[page]) {
          ++mismatches;
        }
      }
    }
  };
  std::filesystem::path const pdf = std::filesystem::temp_directory_path() / "threads.pdf";
  std::vector<std::shared_ptr<hxc::BaseError<>>> pdfResults;
  auto writer = [&] {
    for (int round = 0; round < 3; ++round) {
      hxt::CGPDFNodeOutput output;
      if (auto error = output.init(shared.set, pdf.string(), hxt::Metadata{})) {
        pdfResults.push_back(error);
        continue;
      }
      for (auto const& page : document.pages) {
        output.addPage(page);
      }
      pdfResults.push_back(output.writeToDiskAndCleanup());
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(painter, 0);
  threads.emplace_back(painter, 1);
  threads.emplace_back(writer);
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
  ASSERT_EQ(pdfResults.size(), 3u);
  for (auto const& result : pdfResults) {
    EXPECT_EQ(result, nullptr) << (result ? result->message.getStdString() : "");
  }
  std::string const pages =
      hxc::test::commandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null | sed -n 's/^Pages: *//p'", true);
  if (!pages.empty()) {
    EXPECT_EQ(pages, "2");
  }
}

} // namespace
