// Threads over the drawing layer: two threads drawing bitmaps while a third writes a PDF, all
// sharing one image, one font face and one included PDF page, and faces asked for from
// several threads at once. Run under ThreadSanitizer in CI.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"

namespace hxt::coregraphics {

namespace {

// Holds the inputs that the three drawing threads use at once. The test fills it before it starts
// them and joins them before it goes out of scope, so the struct needs no lock of its own. The
// face stays null and the glyphs empty when no test font is found, while a missing image or page
// ends the test.
struct SharedInputs {
  std::shared_ptr<Image const> image;
  std::shared_ptr<FontFace> face;
  std::vector<GlyphId> glyphs;
  std::shared_ptr<PDFPage const> page;
};

// Draws every kind of shared input once.
void drawEverything(GraphicsContext& context, SharedInputs const& inputs, int round) {
  // Paired with restoreGState() at the end, so that the alpha, clip and font set here do not carry
  // over to the next round. The PDF worker draws all its rounds into one context.
  context.saveGState();
  context.setAlpha(0.9);
  context.drawImage(inputs.image, hxc::Rect(0, 0, 40, 20));
  context.drawPDFPage(*inputs.page);
  // Limits the gradient to the band from y 40 to 60. It runs on past its end point at x 50, and
  // the band keeps it off the pixel that the bitmap worker reads.
  context.clipToRect(hxc::Rect(0, 40, 100, 20));
  context.beginTransparencyLayer();
  context.drawLinearGradient(Gradient::evenlySpaced({hxc::Colour(1, 0, 0, 1), hxc::Colour(0, 0, 1, 1)}),
                             hxc::Point(0, 50), hxc::Point(50, 50), kGradientDrawsAfterEndLocation);
  context.endTransparencyLayer();
  if (inputs.face) {
    context.setFont(inputs.face);
    // The size goes 10, 11, 12, 10 and so on with the round. The threads do not wait for each
    // other between rounds, so the shared face can be in use at different sizes at the same
    // moment.
    context.setFontSize(10.0 + round % 3);
    std::vector<hxc::Point> positions;
    for (size_t i = 0; i < inputs.glyphs.size(); ++i) {
      positions.push_back(hxc::Point(10.0 + 7.0 * double(i), 70));
    }
    context.showGlyphsAtPositions(inputs.glyphs, positions);
  }
  context.restoreGState();
}

} // namespace

TEST(CoreGraphicsThreads, TwoBitmapThreadsAndAPDFThreadShareImagesFontsAndPages) {
  hxc::test::TestHomeFolder home;
  SharedInputs inputs;
  inputs.image = Image::createWithData(test::dataOf(test::makeJPEG(16, 8))).first;
  ASSERT_TRUE(inputs.image);
  auto pdfBytes = test::makePDF(home.root(), hxc::Size(30, 30), [](PDFContext& pdf) {
    pdf.setFillColour(hxc::Colour(0, 1, 0, 1));
    pdf.fillRect(hxc::Rect(0, 0, 30, 30));
  });
  inputs.page = PDFDocument::createWithData(test::dataOf(pdfBytes)).first->page(1);
  ASSERT_TRUE(inputs.page);
  std::string const font = test::testFontPath();
  if (!font.empty()) {
    inputs.face = FontFace::createWithFile(font).first;
    inputs.glyphs = test::glyphsOf(font, "Threads");
  }

  // Two workers count into this, hence the atomic. They count failures instead of asserting, and
  // the main thread checks the total after the joins.
  std::atomic<int> failures{0};
  auto bitmapWorker = [&inputs, &failures]() {
    for (int round = 0; round < 8; ++round) {
      auto [context, error] = BitmapContext::create(hxc::Size(100, 100));
      if (error) {
        ++failures;
        return;
      }
      // Rows count from the top, so row 85 lies 15 points above the bottom, inside the 30 x 30
      // page, which is drawn after the image. At alpha 0.9 full green still gives about 229, above
      // the limit of 200.
      drawEverything(*context, inputs, round);
      // The included page's green square sits at the bottom-left, under the image's top.
      if (context->pixelAt(25, 85).green < 200 || context->status()) {
        ++failures;
      }
    }
  };
  // Needs no atomic: only the PDF worker writes it, and the main thread reads it after join().
  std::shared_ptr<hxc::BaseError<>> pdfError;
  std::string const path = home.path("threads.pdf");
  auto pdfWorker = [&inputs, &pdfError, &path]() {
    auto [context, error] = PDFContext::create(path, hxc::Size(100, 100), {});
    if (error) {
      pdfError = error;
      return;
    }
    for (int round = 0; round < 8; ++round) {
      context->beginPage();
      drawEverything(*context, inputs, round);
      context->addDestination(hxc::String("page") + hxc::String(std::to_string(round)),
                              hxc::Point(0, 100));
      // Each page links to page0, a name already added in the first round before any link to it.
      context->setDestinationLink(hxc::String("page0"), hxc::Rect(0, 0, 10, 10));
    }
    // The file is read back after the joins, so it has to be completed here, on the worker's own
    // thread.
    pdfError = context->finish();
  };
  std::thread first(bitmapWorker);
  std::thread second(bitmapWorker);
  std::thread third(pdfWorker);
  first.join();
  second.join();
  third.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(pdfError, nullptr) << pdfError;
  auto [document, error] = PDFDocument::createWithData(test::dataOf(test::bytesOfFile(path)));
  ASSERT_TRUE(document) << error;
  EXPECT_EQ(document->pageCount(), 8);
}

TEST(CoreGraphicsThreads, FacesAskedForAtOnceAreOneFace) {
  std::string const font = test::testFontPath();
  if (font.empty()) {
    GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  }
  auto bytes = test::dataOf(test::bytesOfFile(font));
  // Sized before the threads start, so that each thread writes only its own element and the vector
  // never reallocates under them.
  std::vector<std::shared_ptr<FontFace>> byPath(4);
  std::vector<std::shared_ptr<FontFace>> byBytes(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 4; ++i) {
    // The index is captured by value because the loop goes on changing it. What is captured by
    // reference outlives the threads, which are joined below.
    threads.emplace_back([&, i]() {
      byPath[i] = FontFace::createWithFile(font).first;
      byBytes[i] = FontFace::createWithData(bytes).first;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(byPath[i]);
    // Compares pointers, not contents: requests for the same path must yield one shared object,
    // and so must requests for the same bytes. A face by path is not compared with one by bytes.
    EXPECT_EQ(byPath[i], byPath[0]);
    EXPECT_EQ(byBytes[i], byBytes[0]);
  }
  EXPECT_GT(byBytes[0]->glyphCount(), 100u);
  EXPECT_EQ(byBytes[0]->postScriptName(), "DejaVuSans");
}

} // namespace hxt::coregraphics
