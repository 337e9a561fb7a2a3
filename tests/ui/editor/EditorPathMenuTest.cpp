// The path bar's component menus: the clicked item and its folders, innermost first, with
// icons; one menu per item, kept up to ten; an entry shows its item in the file manager.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/workspace/Workspace.h"
#include "tests/core/CoreTestSupport.h"
#include "ui/editor/ZDOSXEditorToolbar.h"

namespace zd {
namespace {

std::shared_ptr<DocumentCommon> epmOpen(std::string const& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test::writeFile(path, "text\n");
  auto [document, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
  EXPECT_EQ(error, nullptr);
  return document;
}

TEST(EditorPathMenus, EntriesRunFromTheItemUpAndAreKept) {
  test::ScratchFolder folder;
  auto root = epmOpen(folder.path("main.tex"));
  std::string deep = folder.path("");
  for (int i = 0; i < 11; ++i) {
    deep += "/f" + std::to_string(i);
  }
  auto document = epmOpen(deep + "/deep.tex");
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(root->fileSystemItem());
  ZDOSXEditorToolbar bar(workspace);
  std::vector<QString> revealed;
  bar.setRevealHandler([&](QString const& path) { revealed.push_back(path); });
  bar.setCurrentBarDocument(document);
  ASSERT_EQ(bar.currentDocumentBreadcrumbs().size(), 13u) << "the root, eleven folders, the document";

  // The last component: the document, then each folder above it up to the file system's top.
  QMenu* menu = bar.menuForComponent(12);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->title().startsWith(QStringLiteral("ZDOSXEditorToolbar-ItemMenu-")));
  std::vector<QString> titles;
  for (QAction* action : menu->actions()) {
    titles.push_back(action->text());
  }
  std::string const itemPath = document->fileSystemItem()->path.getStdString();
  std::vector<QString> expected;
  for (std::filesystem::path walk(itemPath); !walk.empty() && walk != walk.root_path(); walk = walk.parent_path()) {
    expected.push_back(QString::fromStdString(walk.filename().string()));
  }
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(titles.front(), QStringLiteral("deep.tex"));
  EXPECT_EQ(titles[1], QStringLiteral("f10"));
  EXPECT_EQ(bar.menuForComponent(12), menu) << "the second click finds the kept menu";
  EXPECT_EQ(bar.itemMenus().size(), 1u);

  // Choosing an entry shows that item in the file manager.
  bar.fileSystemItemMenuClicked(menu->actions()[1]);
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_TRUE(revealed[0].endsWith(QStringLiteral("/f9/f10"))) << revealed[0].toStdString();

  // Ten menus are kept; the eleventh item's menu is made anew each time.
  for (int tag = 0; tag < 10; ++tag) {
    (void)bar.menuForComponent(tag);
  }
  EXPECT_EQ(bar.itemMenus().size(), 10u);
  QMenu* eleventh = bar.menuForComponent(11);
  EXPECT_EQ(bar.itemMenus().size(), 10u);
  EXPECT_EQ(std::count(bar.itemMenus().begin(), bar.itemMenus().end(), eleventh), 0);

  // A click on a component pops its menu up.
  bar.show();
  bar.currentEditorItemPathControlSingleClicked(0);
  ASSERT_NE(bar.lastShownMenu(), nullptr);
  EXPECT_TRUE(bar.lastShownMenu()->isVisible());
  bar.lastShownMenu()->close();
}

} // namespace
} // namespace zd
