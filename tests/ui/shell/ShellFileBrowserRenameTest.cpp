// The sidebar's Files tab in a project window the program's own start-up made: Rename from an
// item's context menu asks for the new name with the old one in the field, and a name typed at
// once, then Return, is the item's new name.
//
// Regressions: the field had the keyboard but not the old name selected, so a name typed at once
// was added to its end ("READMENOTES"); then the whole name was selected, so a file renamed by
// typing a name lost its extension ("sources" for "references.bib").
#include <QLineEdit>
#include <QDir>
#include <QMenu>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "platform/appkit/StringBridge.h"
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

class ShellFileBrowserRename : public ShellProjectWindowFixture {
protected:
  // Rename from the item's context menu, as a person chooses it: the name sheet once it shows,
  // or null (with a failure).
  static ZDOSXFileBrowserSheet* renameFromTheMenu(ZDOSXProjectSidebarFileBrowserView& browser, QString const& path) {
    auto* cell = zd::test::fileBrowserCellFor(browser, path);
    QAction* rename = nullptr;
    for (QAction* action : cell ? cell->contextMenu()->actions() : QList<QAction*>{}) {
      if (action->text() == QStringLiteral("Rename")) rename = action;
    }
    if (!rename) {
      ADD_FAILURE() << "no Rename for " << path.toStdString();
      return nullptr;
    }
    rename->trigger();
    auto* sheet = browser.currentSheet();
    if (!sheet || !QTest::qWaitFor([&] { return sheet->isVisible(); }, 5000)) {
      ADD_FAILURE() << "no name sheet for " << path.toStdString();
      return nullptr;
    }
    return sheet;
  }
};

TEST_F(ShellFileBrowserRename, ANameTypedAtOnceReplacesTheOldOne) {
  struct Case {
    char const* item;
    char const* selected; // what the field selects of the old name
    char const* typed;
    char const* renamed;
    char const* answer; // to the offer to update the lines that include what was renamed
  };
  QString const folderPath = QFileInfo(main).path();
  ASSERT_TRUE(choose("projectMetadataShowFileBrowser"));
  auto* browser = window->sidebar()->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  for (Case const& each : {Case{"README", "README", "NOTES", "NOTES", nullptr},
                           Case{"references.bib", "references", "sources", "sources.bib", nullptr},
                           Case{"chapters", "chapters", "parts", "parts", "Don't Update"}}) {
    SCOPED_TRACE(each.item);
    QString const old = folderPath + "/" + each.item;
    ASSERT_TRUE(QFileInfo::exists(old));
    auto* sheet = renameFromTheMenu(*browser, old);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->textField()->text().toStdString(), each.item);
    EXPECT_EQ(sheet->focusWidget(), sheet->textField()) << "the field has the keyboard";
    EXPECT_EQ(sheet->textField()->selectedText().toStdString(), each.selected);
    QTest::keyClicks(sheet->focusWidget(), QString::fromLatin1(each.typed));
    if (each.answer) pressInNextAlert(QString::fromLatin1(each.answer));
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    if (each.answer) {
      EXPECT_TRUE(waitForAnswers());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folderPath + "/" + each.renamed); }, 10000))
        << QDir(folderPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(old));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->currentSheet() == nullptr; }, 5000));
  }
}

// Renaming an included file from its context menu, and moving it with File > Move To, offers to
// update the line that includes it; "Update" renames it, as one step of undo.
//
// Regression: the \input line was left naming the old file, and the next typeset stopped at it.
TEST_F(ShellFileBrowserRename, RenamingOrMovingAnIncludedFileUpdatesTheLineThatIncludesIt) {
  QString const folderPath = QFileInfo(main).path();
  auto const rootText = [&] { return text->toPlainText(); };
  ASSERT_TRUE(rootText().contains("\\input{chapters/typesetting}\n"));
  ASSERT_TRUE(choose("projectMetadataShowFileBrowser"));
  auto* browser = window->sidebar()->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  // The chapters folder opened, as its disclosure triangle does.
  ASSERT_NE(zd::test::fileBrowserCellFor(*browser, folderPath + "/chapters"), nullptr);
  browser->table()->expandRow(
      browser->rowForItemIdentifier(zd::test::workspaceTestItem((folderPath + "/chapters").toStdString())->identifier()), false);
  auto* sheet = renameFromTheMenu(*browser, folderPath + "/chapters/typesetting.tex");
  ASSERT_NE(sheet, nullptr);
  QTest::keyClicks(sheet->focusWidget(), QStringLiteral("setting"));
  pressInNextAlert("Update");
  QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitForAnswers());
  ASSERT_FALSE(shownDialogs.empty());
  EXPECT_TRUE(shownDialogs.back().contains("main.tex, line 18: \u201Cchapters/typesetting\u201D becomes \u201Cchapters/setting\u201D"))
      << shownDialogs.back().toStdString();
  EXPECT_TRUE(QFileInfo::exists(folderPath + "/chapters/setting.tex"));
  EXPECT_TRUE(rootText().contains("\\input{chapters/setting}\n")) << rootText().toStdString();
  // One step of undo brings the old line back, and redoing it the new one.
  focusOn(text);
  press(QKeySequence::Undo);
  EXPECT_TRUE(rootText().contains("\\input{chapters/typesetting}\n")) << rootText().toStdString();
  press(QKeySequence::Redo);
  EXPECT_TRUE(rootText().contains("\\input{chapters/setting}\n")) << rootText().toStdString();

  // File > Move To with the chapter in the editor: main.tex, not shown, follows too.
  ASSERT_NE(workspace, nullptr);
  workspace->jumpToLineOfFile(0, zdui::appkit::toHXString(folderPath + "/chapters/setting.tex"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rootText().startsWith("\\subsection{Paragraphs}"); }, 10000));
  ASSERT_TRUE(QDir(folderPath).mkpath("parts"));
  chooseInNextFilePanel(folderPath + "/parts/setting.tex");
  pressInNextAlert("Update");
  ASSERT_TRUE(choose("moveToMenuItem"));
  ASSERT_TRUE(waitForAnswers());
  EXPECT_TRUE(QFileInfo::exists(folderPath + "/parts/setting.tex"));
  auto const root = workspace->rootDocumentCommon();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return zdui::appkit::toQString(root->model()->contents()).contains("\\input{parts/setting}\n"); }, 5000))
      << root->model()->contents().getStdString();
}

} // namespace
