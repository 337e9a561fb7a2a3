// Tests of hxt::coregraphics::PopplerLibrary: the installed poppler-glib loads with every
// function, a library that is absent or lacks the functions fails with a clear error, and the
// first use from several threads at once loads it once (run under ThreadSanitizer in CI).
#include "platform/coregraphics/PopplerLibrary.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/core/Data.h"
#include "platform/coregraphics/PDFDocument.h"
#include "tests/platform/imageio/TestImages.h"

namespace hxt::coregraphics {
namespace {

// Exercises the loader in three ways: shared() must give one table of function pointers that
// loaded() also refers to, load() must turn a library name it cannot use into a null library with
// an error, and several threads calling shared() at once must get the same table. The threaded
// test also opens a small PDF in each thread, and it meets a first load only in a process where
// nothing has used the shared library before.
TEST(PopplerLibrary, TheInstalledLibraryLoadsWithEveryFunction) {
  auto [library, error] = PopplerLibrary::shared();
  ASSERT_EQ(error, nullptr) << error->message.getStdString();
  ASSERT_NE(library, nullptr);
  void const* const functions[] = {
      reinterpret_cast<void const*>(library->bytesNew),
      reinterpret_cast<void const*>(library->bytesNewWithFreeFunc),
      reinterpret_cast<void const*>(library->bytesUnref),
      reinterpret_cast<void const*>(library->errorFree),
      reinterpret_cast<void const*>(library->objectUnref),
      reinterpret_cast<void const*>(library->documentNewFromBytes),
      reinterpret_cast<void const*>(library->documentGetNPages),
      reinterpret_cast<void const*>(library->documentGetPage),
      reinterpret_cast<void const*>(library->pageGetCropBox),
      reinterpret_cast<void const*>(library->pageGetSize),
      reinterpret_cast<void const*>(library->pageRenderForPrintingWithOptions),
  };
  for (void const* function : functions) {
    EXPECT_NE(function, nullptr);
  }
  EXPECT_EQ(PopplerLibrary::shared().first, library);
  EXPECT_EQ(&PopplerLibrary::loaded(), library);
}

TEST(PopplerLibrary, ALibraryThatCannotBeUsedFailsClearly) {
  struct Case {
    char const* library;
    char const* message;
  };
  // libz has none of the functions: the first one looked for is named.
  for (Case const& c : {Case{"libhxt-no-such-library.so.0", "PopplerLibrary: cannot load libhxt-no-such-library.so.0: "},
                        Case{"libz.so.1", "PopplerLibrary: libz.so.1 lacks g_bytes_new"}}) {
    SCOPED_TRACE(c.library);
    auto [library, error] = PopplerLibrary::load(c.library);
    EXPECT_EQ(library, nullptr);
    ASSERT_NE(error, nullptr);
    // rfind from position 0 can match only at the start, so this is a prefix test; whatever
    // follows "cannot load ...: " is left open.
    EXPECT_EQ(error->message.getStdString().rfind(c.message, 0), 0u) << error->message.getStdString();
  }
}

TEST(PopplerLibraryThreads, FirstUseFromSeveralThreadsLoadsOnceAndOpensEveryDocument) {
  imagetest::Bytes const pdf = imagetest::makePDF(200, 100);
  constexpr int kThreads = 6;
  // Sized before the threads start, so each thread writes only its own element and no growth can
  // move the storage; no lock is needed.
  std::vector<PopplerLibrary const*> libraries(kThreads, nullptr);
  std::vector<int32_t> pageCounts(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      auto [document, error] = PDFDocument::createWithData(std::make_shared<hxc::Data const>(pdf.data(), pdf.size()));
      libraries[size_t(i)] = PopplerLibrary::shared().first;
      // -1 stands for a failed open, which the comparison with 1 after the joins reports from the
      // main thread.
      pageCounts[size_t(i)] = error == nullptr ? document->pageCount() : -1;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(libraries[size_t(i)], nullptr);
    EXPECT_EQ(libraries[size_t(i)], libraries[0]);
    EXPECT_EQ(pageCounts[size_t(i)], 1);
  }
}

} // namespace
} // namespace hxt::coregraphics
