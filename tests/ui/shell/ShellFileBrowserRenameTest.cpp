// The sidebar's Files tab in a project window the program's own start-up made: Rename from a
// file's context menu asks for the new name with the old one in the field, and a name typed at
// once, then Return, is the file's new name.
//
// Regression: the field had the keyboard but not the old name selected, so a name typed at once
// was added to its end ("READMENOTES").
#include <QLineEdit>
#include <QMenu>

#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileItemCells.h"

namespace {

class ShellFileBrowserRename : public ShellProjectWindowFixture {};

TEST_F(ShellFileBrowserRename, ANameTypedAtOnceReplacesTheOldOne) {
  QString const folderPath = QFileInfo(main).path();
  ASSERT_TRUE(QFile::exists(folderPath + "/README"));
  ASSERT_TRUE(choose("projectMetadataShowFileBrowser"));
  auto* browser = window->sidebar()->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  auto const item = zd::test::workspaceTestItem((folderPath + "/README").toStdString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser->rowForItemIdentifier(item->identifier()) != nullptr; }, 10000));
  auto* outline = browser->table()->underlyingOutlineView();
  auto const row = outline->rowForItem(browser->rowForItemIdentifier(item->identifier()));
  ASSERT_GE(row, 0);
  auto* rowView = outline->rowViewAtRow(static_cast<size_t>(row));
  ASSERT_NE(rowView, nullptr);
  auto* cell = dynamic_cast<ZDOSXProjectSidebarFileItemCellView*>(rowView->cellViews().front());
  ASSERT_NE(cell, nullptr);
  QAction* rename = nullptr;
  for (QAction* action : cell->contextMenu()->actions()) {
    if (action->text() == QStringLiteral("Rename")) rename = action;
  }
  ASSERT_NE(rename, nullptr);
  rename->trigger();

  auto* sheet = browser->currentSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 5000));
  EXPECT_EQ(sheet->textField()->text().toStdString(), "README");
  EXPECT_EQ(sheet->focusWidget(), sheet->textField()) << "the field has the keyboard";
  EXPECT_EQ(sheet->textField()->selectedText().toStdString(), "README");
  QTest::keyClicks(sheet->focusWidget(), QStringLiteral("NOTES"));
  QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folderPath + "/NOTES"); }, 10000))
      << QDir(folderPath).entryList(QDir::Files).join(' ').toStdString();
  EXPECT_FALSE(QFile::exists(folderPath + "/README"));
}

} // namespace
