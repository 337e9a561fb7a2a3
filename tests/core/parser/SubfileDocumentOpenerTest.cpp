// Opening included files that no document provides: through the installed opener on the
// application queue, with a fresh copy of the item; the core opener reads through the file system.
#include <gtest/gtest.h>

#include <memory>

#include "../CoreTestSupport.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/parser/SubfileDocumentOpener.h"
#include "core/parser/SubfilePool.h"

namespace zd {
namespace {

// Tests how the subfile pool opens a file through whichever opener is installed. The first half
// uses the default opener on a file that exists and one that does not. The second half installs
// this recorder, which keeps the item it receives and reports failure at once, so the item can be
// compared with the one requested. The opener is shared by the whole pool class, so the test ends
// by putting the default back.
class SubfileOpenerRecordingForTest : public SubfileDocumentOpener {
public:
  void openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) override {
    received = item;
    completion(EZDDocumentOpenCodeFailed, nullptr);
  }
  std::shared_ptr<FileSystemItem> received;
};

TEST(SubfileDocumentOpener, CoreOpenerAndInstalledOpener) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("chapter.tex"), "\\section{Included}\n");
  struct Case {
    std::string name;
    EZDDocumentOpenCode code;
  } const cases[] = {{"chapter.tex", EZDDocumentOpenCodeOpened}, {"missing.tex", EZDDocumentOpenCodeFailed}};
  // The loop variable hides nothing from test::runMainLoopUntil, since a name before :: is looked
  // up among namespaces and types only.
  for (auto const& test : cases) {
    bool called = false;
    // Starts as opened, so the missing file passes only if the completion really delivers the
    // failure.
    EZDDocumentOpenCode code = EZDDocumentOpenCodeOpened;
    std::shared_ptr<DocumentCommon> document;
    SubfilePool::createSubdocumentFromSearchPathForceUneditableCompletion(
        makeFileSystemItem(hxc::String(folder.path(test.name)), hxc::String()),
        [&](EZDDocumentOpenCode result, std::shared_ptr<DocumentCommon> const& opened) {
          called = true;
          code = result;
          document = opened;
        });
    EXPECT_FALSE(called); // never from within the call
    ASSERT_TRUE(test::runMainLoopUntil([&called] { return called; }));
    EXPECT_EQ(code, test.code) << test.name;
    EXPECT_EQ(document != nullptr, test.code == EZDDocumentOpenCodeOpened);
    if (document) {
      EXPECT_EQ(document->model()->contents(), hxc::String("\\section{Included}\n"));
    }
  }

  auto recording = std::make_shared<SubfileOpenerRecordingForTest>();
  SubfilePool::setDocumentOpener(recording);
  auto const item = makeFileSystemItem(hxc::String(folder.path("chapter.tex")), hxc::String("local"));
  bool called = false;
  SubfilePool::createSubdocumentFromSearchPathForceUneditableCompletion(
      item, [&called](EZDDocumentOpenCode, std::shared_ptr<DocumentCommon> const&) { called = true; });
  ASSERT_TRUE(test::runMainLoopUntil([&called] { return called; }));
  ASSERT_TRUE(recording->received);
  // The pointers must differ while path and file system identifier agree, which shows a copy was
  // handed over.
  EXPECT_NE(recording->received, item);
  EXPECT_EQ(recording->received->path, item->path);
  EXPECT_EQ(recording->received->fileSystemIdentifier, item->fileSystemIdentifier);
  // Passing null selects the core opener again, as the cast below confirms.
  SubfilePool::setDocumentOpener(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<CoreSubfileDocumentOpener>(SubfilePool::documentOpener()));
}

} // namespace
} // namespace zd
