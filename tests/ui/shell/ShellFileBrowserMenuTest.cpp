// The sidebar's Files tab in a project window the program's own start-up made, with a file's
// context menu open while the project folder changes (a typeset writing its files, another
// program): the list keeps its rows until the menu has closed, the command reaches the file the
// menu was opened on, and the list then shows the change.
//
// Regression: the list reloaded under the open menu, and the command went to the file that the
// reload had put in that row.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/ui/shell/ShellFileBrowserCells.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileItemCells.h"

namespace {

class ShellFileBrowserMenu : public ShellProjectWindowFixture {};

TEST_F(ShellFileBrowserMenu, TheListKeepsItsRowsUnderAnOpenMenuWhoseCommandReachesItsFile) {
  QString const folderPath = QFileInfo(main).path();
  ASSERT_TRUE(choose("projectMetadataShowFileBrowser"));
  auto* browser = window->sidebar()->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  QString const target = folderPath + "/references.bib";
  auto* cell = zd::test::fileBrowserCellFor(*browser, target);
  ASSERT_NE(cell, nullptr);

  // The right click on the file's row, as the window system hands it over.
  QPoint const at = cell->rect().center();
  QContextMenuEvent press(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
  QApplication::sendEvent(cell, &press);
  QPointer<QMenu> menu = cell->contextMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));

  // Files that come before it in the list appear meanwhile.
  uint64_t const reloads = browser->reloadCount();
  for (char const* name : {"aa-first.tex", "ab-second.tex"}) {
    QFile file(folderPath + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("% new\n");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->reloadWaitsForMenu(); }, 20000)) << "the change was noticed";
  EXPECT_EQ(browser->reloadCount(), reloads) << "the rows stay under the menu";
  ASSERT_TRUE(menu) << "the menu went with its row";
  EXPECT_TRUE(menu->isVisible());

  QAction* copy = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("Copy Full Path")) copy = action;
  }
  ASSERT_NE(copy, nullptr);
  QApplication::clipboard()->clear();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), target.toStdString()) << "the file the menu was opened on";

  EXPECT_TRUE(QTest::qWaitFor([&] { return browser->reloadCount() > reloads; }, 10000)) << "and then the list reloads";
  auto const added = zd::test::workspaceTestItem((folderPath + "/aa-first.tex").toStdString());
  EXPECT_NE(browser->rowForItemIdentifier(added->identifier()), nullptr);
}

} // namespace
