// Included files that the parsers find open through the document controller once the
// application has started: the pool's open answers the platform document's core document (the
// same one that a later open of that file shows), failures pass on their codes, and with the
// controller gone the core's own opener still answers.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "common/platform/UserDefaults.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/parser/SubfilePool.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

struct ShellSubfileOpenResult {
  bool answered = false;
  zd::EZDDocumentOpenCode code = zd::EZDDocumentOpenCodeFailed;
  std::shared_ptr<zd::DocumentCommon> document;
};

// Asks the pool, as a parse on another thread would, and waits for the answer on the main loop.
ShellSubfileOpenResult shellSubfileOpen(std::shared_ptr<zd::FileSystemItem> const& item) {
  auto result = std::make_shared<ShellSubfileOpenResult>();
  zd::SubfilePool::createSubdocumentFromSearchPathForceUneditableCompletion(
      item, [result](zd::EZDDocumentOpenCode code, std::shared_ptr<zd::DocumentCommon> const& document) {
        result->answered = true;
        result->code = code;
        result->document = document;
      });
  EXPECT_FALSE(result->answered); // the pool answers later, on the application queue
  EXPECT_TRUE(QTest::qWaitFor([&] { return result->answered; }, 10000));
  return *result;
}

} // namespace

struct ShellSubfileFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    ZDOSXAppDelegate::Options options = shellTestDelegateOptions(folder, defaults.get());
    delegate = std::make_shared<ZDOSXAppDelegate>(options);
    delegate->init();
  }
  void TearDown() override {
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::SubfilePool::setDocumentOpener(nullptr);
  }
  QString write(char const* name, QByteArray const& bytes) {
    QString const path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

TEST_F(ShellSubfileFixture, IncludedFilesOpenAsPlatformDocumentsOfTheDocumentController) {
  ASSERT_NE(std::dynamic_pointer_cast<ZDOSXSubfileDocumentOpener>(zd::SubfilePool::documentOpener()), nullptr);
  auto controller = delegate->documentController();
  QString const path = write("chapter.tex", "\\section{Included}\n");
  auto item = ZDOSXDocumentController::localItemForPath(path);
  ASSERT_NE(item, nullptr);

  auto const first = shellSubfileOpen(item);
  EXPECT_EQ(first.code, zd::EZDDocumentOpenCodeOpened);
  ASSERT_NE(first.document, nullptr);
  EXPECT_EQ(first.document->model()->contents().getStdString(), "\\section{Included}\n");
  auto platform = controller->documentForDocCommon(first.document);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(controller->documentForPath(path), platform);

  // The pool's second open, and the document controller's own, show the same document.
  EXPECT_EQ(shellSubfileOpen(item).document, first.document);
  std::shared_ptr<ZDOSXDocument> opened;
  controller->openDocument(item, std::nullopt, [&](auto, auto document) { opened = document; });
  EXPECT_EQ(opened, platform);

  // A missing file answers failure and no document.
  auto const missing = shellSubfileOpen(ZDOSXDocumentController::localItemForPath(folder.filePath("absent.tex")));
  EXPECT_EQ(missing.code, zd::EZDDocumentOpenCodeFailed);
  EXPECT_EQ(missing.document, nullptr);

  // The application ends: the core's opener answers in its place, nothing waits for ever.
  ZDOSXDocumentController::setSharedDocumentController(nullptr);
  delegate.reset();
  controller.reset();
  platform.reset();
  opened.reset();
  auto const late = shellSubfileOpen(ZDOSXDocumentController::localItemForPath(write("late.tex", "late\n")));
  EXPECT_EQ(late.code, zd::EZDDocumentOpenCodeOpened);
  ASSERT_NE(late.document, nullptr);
  EXPECT_EQ(late.document->model()->contents().getStdString(), "late\n");
}
