// Two threads drawing pages of the same PDF at once work on separate document instances.
#include <gtest/gtest.h>

#include <thread>

#include "core/display/DisplayablePDF.h"
#include "platform/coregraphics/BitmapContext.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"

namespace zd {
namespace {

// Each thread first borrows a document instance from the shared proxy, waits until the other has
// one too, and returns it. Both then draw their own page three times into private bitmaps. The
// pool must grow from one instance to two and no further.
TEST(DisplayPDFThreads, ConcurrentDrawingUsesSeparateInstances) {
  test::ScratchFolder folder;
  // List position gives the object number, so "5 0 R" is the last entry, a blue rectangle that
  // both pages share.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>",
                                      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
                                      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
                                      displaytest::pdfStream("", "0 0 1 rg 10 10 180 80 re f")};
  test::writeFile(folder.path("two.pdf"), displaytest::makePDF(objects));
  auto document = std::make_shared<DisplayablePDF>();
  ASSERT_EQ(document->init(hxc::String(folder.path("two.pdf"))), nullptr);
  EXPECT_EQ(document->proxy()->pooledCount(), 1u);
  std::shared_ptr<DisplayablePage> pages[2] = {document->pageAtIndex(1), document->pageAtIndex(2)};
  ASSERT_TRUE(pages[0] && pages[1]);
  EXPECT_TRUE(pages[0]->pageDrawCanRunSlowly());
  // Both threads hold an instance at the same time before either draws.
  std::atomic<int> holding{0};
  // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
  // needed.
  std::vector<PdfDocumentWrapper*> used(2, nullptr);
  auto work = [&](int k) {
    auto proxy = document->proxy();
    auto wrapper = proxy->getDocument(uint64_t(k + 1));
    used[size_t(k)] = wrapper.get();
    holding.fetch_add(1);
    // Without this wait, one thread could return its instance before the other asks, and both
    // might get the same one.
    while (holding.load() < 2) {
      std::this_thread::yield();
    }
    proxy->returnDocument(wrapper);
    for (int round = 0; round < 3; ++round) {
      auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(hxc::Size(200, 100), 1.0);
      ASSERT_EQ(error, nullptr);
      pages[k]->drawInContext(*bitmap, hxc::Rect(0, 0, 200, 100));
      // At scale 1 the rectangle spans x 10 to 190 and y 10 to 90, so (100, 50) is inside and (2,
      // 2) is in the margin.
      EXPECT_EQ(bitmap->pixelAt(100, 50).blue, 255);
      EXPECT_EQ(bitmap->pixelAt(2, 2).red, 255); // the white page around the rectangle
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  EXPECT_NE(used[0], used[1]);
  EXPECT_EQ(document->proxy()->pooledCount(), 2u);
}

} // namespace
} // namespace zd
