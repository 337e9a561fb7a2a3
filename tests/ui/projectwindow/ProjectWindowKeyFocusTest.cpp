// Where the keys go in a project window made by the program's own start-up: after a click on a
// typeset issue they go to the line it selected; after Escape out of a menu, back to the text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "core/typeset/TypesetLog.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetIssueList.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"

namespace {

class ProjectWindowKeyFocus : public ProjectWindowOpenFixture {};

// A click on an issue selected its line in the editor but kept the keys in the list: what the
// user then typed to mend the line went nowhere. The arrow keys still walk the list.
TEST_F(ProjectWindowKeyFocus, TypingAfterAClickOnAnIssueReplacesItsLine) {
  QString const root = writeProjectFile(QStringLiteral("main.tex"), "\\documentclass{article}\n"
                                                                     "\\begin{document}\n"
                                                                     "Fine text.\n"
                                                                     "\\undefinedmacro here.\n"
                                                                     "\\end{document}\n");
  ASSERT_TRUE(openProject(root, QStringLiteral("Fine text.")));
  chooseRoute(false);
  ASSERT_FALSE(typesetToPDF().isEmpty());
  ASSERT_TRUE(chooseMenuItem("showTypesetIssuesMenuItem"));
  auto* list = window->sidebar()->typesetResultView()->issueListView();
  auto* outline = list->table()->underlyingOutlineView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outline->isVisible() && outline->numberOfRows() > 0; }, 10000));
  size_t row = outline->numberOfRows();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    auto cell = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(outline->itemAtRow(i)->primaryCell());
    if (cell && cell->issue()->text().findSubstring("Undefined control sequence") >= 0) {
      row = i;
    }
  }
  ASSERT_LT(row, outline->numberOfRows());

  QPoint const centre(static_cast<int>(outline->width() / 2),
                      static_cast<int>(outline->topOfRow(row) - outline->scrollOffset() + 12));
  QTest::mouseClick(outline, Qt::LeftButton, {}, centre);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->textCursor().selectedText().startsWith("\\undefinedmacro"); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }, 5000))
      << "the keys went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Mended"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("Fine text.\nMended")); }, 5000))
      << text->toPlainText().toStdString();

  // The keys of the list stay with the list.
  outline->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outline->hasFocus(); }, 5000));
  QTest::keyClick(outline, Qt::Key_Up);
  EXPECT_TRUE(outline->hasFocus());
}

// Escape out of a menu opened with the mouse left the menu bar holding the keys, and what was typed
// next went nowhere: one Escape closes the menu and gives the keys back to the text.
TEST_F(ProjectWindowKeyFocus, EscapeOutOfAMenuGivesTheKeysBackToTheText) {
  QString const root = writeProjectFile(QStringLiteral("main.tex"), "\\documentclass{article}\n"
                                                                     "\\begin{document}\n"
                                                                     "Text.\n"
                                                                     "\\end{document}\n");
  ASSERT_TRUE(openProject(root, QStringLiteral("Text.")));
  typeAtEnd(*controller, QStringLiteral("%"));
  ASSERT_EQ(QApplication::focusWidget(), text);
  QMenuBar* bar = window->menuBar();
  ASSERT_NE(bar, nullptr);
  for (int round = 0; round < 2; ++round) {
    QAction* file = bar->actions().value(round);
    ASSERT_TRUE(file && file->menu());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->menu()->isVisible(); }, 5000));
    QTest::keyClick(file->menu(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !file->menu()->isVisible(); }, 5000));
    // The window stays the active one, as the window manager leaves it once its menu closes.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }, 5000))
        << "the keys went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
  }
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("%typedtyped"))) << text->toPlainText().toStdString();
}

} // namespace
