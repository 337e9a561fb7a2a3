// Show in File Manager as the windows offer it: a failure is put to the user, with its reason,
// from the path bar's folder menu as from everywhere else; a success says nothing.
#include "ui/kit/utilities/ZDRevealInFileManager.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <filesystem>

#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/workspace/Workspace.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/settings/RecordingAlertPresenter.h"
#include "ui/editor/ZDOSXEditorToolbar.h"

namespace zd {
namespace {

// A regression test: choosing a folder in the path bar's menu with no file manager installed did
// nothing and said nothing.
TEST(RevealInFileManager, AFailureFromThePathBarsFolderMenuIsPutToTheUser) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder.path("chapters"));
  test::writeFile(folder.path("chapters/one.tex"), "text\n");
  auto [document, error] = FileDocumentBackend::open(hxc::String(folder.path("chapters/one.tex").c_str()));
  ASSERT_EQ(error, nullptr);
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(document->fileSystemItem());

  std::vector<QString> asked;
  bool fails = true;
  ui::setFileManagerRevealer([&](QString const& path) -> std::shared_ptr<hxc::BaseError<>> {
    asked.push_back(path);
    return fails ? hxc::makeError("No file manager is installed to show the folder") : nullptr;
  });
  test::InstalledPresenter presenter;
  ZDOSXEditorToolbar bar(workspace); // its own reveal: the application's Show in File Manager
  bar.setCurrentBarDocument(document);
  size_t const last = bar.currentDocumentBreadcrumbs().size() - 1;
  QMenu* menu = bar.menuForComponent(static_cast<int>(last));
  ASSERT_NE(menu, nullptr);
  ASSERT_GE(menu->actions().size(), 2);
  bar.fileSystemItemMenuClicked(menu->actions()[1]); // the folder "chapters"
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].endsWith(QStringLiteral("/chapters"))) << asked[0].toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.presenter->shownCount() >= 1; }, 5000));
  auto const shown = presenter.presenter->shown.front();
  EXPECT_EQ(shown.title.getStdString(), "Could not show the file in the file manager.");
  EXPECT_NE(shown.text.getStdString().find("No file manager"), std::string::npos);

  // Shown: nothing more is said.
  fails = false;
  EXPECT_TRUE(ui::revealInFileManager(QString::fromStdString(folder.path("chapters"))));
  QTest::qWait(50);
  EXPECT_EQ(presenter.presenter->shownCount(), 1u);
  ui::setFileManagerRevealer({});
}

} // namespace
} // namespace zd
