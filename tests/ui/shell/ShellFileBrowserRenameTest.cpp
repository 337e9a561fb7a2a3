// The sidebar's Files tab in a project window the program's own start-up made: Rename from an
// item's context menu asks for the new name with the old one in the field, and a name typed at
// once, then Return, is the item's new name.
//
// Regressions: the field had the keyboard but not the old name selected, so a name typed at once
// was added to its end ("READMENOTES"); then the whole name was selected, so a file renamed by
// typing a name lost its extension ("sources" for "references.bib").
#include <QLineEdit>
#include <QMenu>

#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/ui/shell/ShellFileBrowserCells.h"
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
  struct Case {
    char const* item;
    char const* selected; // what the field selects of the old name
    char const* typed;
    char const* renamed;
  };
  QString const folderPath = QFileInfo(main).path();
  ASSERT_TRUE(choose("projectMetadataShowFileBrowser"));
  auto* browser = window->sidebar()->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  for (Case const& each : {Case{"README", "README", "NOTES", "NOTES"},
                           Case{"references.bib", "references", "sources", "sources.bib"},
                           Case{"chapters", "chapters", "parts", "parts"}}) {
    SCOPED_TRACE(each.item);
    QString const old = folderPath + "/" + each.item;
    ASSERT_TRUE(QFileInfo::exists(old));
    auto* cell = zd::test::fileBrowserCellFor(*browser, old);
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
    EXPECT_EQ(sheet->textField()->text().toStdString(), each.item);
    EXPECT_EQ(sheet->focusWidget(), sheet->textField()) << "the field has the keyboard";
    EXPECT_EQ(sheet->textField()->selectedText().toStdString(), each.selected);
    QTest::keyClicks(sheet->focusWidget(), QString::fromLatin1(each.typed));
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folderPath + "/" + each.renamed); }, 10000))
        << QDir(folderPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(old));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->currentSheet() == nullptr; }, 5000));
  }
}

} // namespace
