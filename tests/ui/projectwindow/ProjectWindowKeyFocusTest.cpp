// Where the keys go in a project window made by the program's own start-up: after a click on a
// typeset issue they go to the line it selected; after Escape out of a menu, back to the text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <cmath>

#include "core/typeset/TypesetLog.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetIssueList.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"

namespace {

class ProjectWindowKeyFocus : public ProjectWindowOpenFixture {
protected:
  // A project whose fourth line holds an undefined macro, typeset; its issue row clicked.
  ZDOSXOutlineView* clickTheIssue(size_t* row) {
    QString const root = writeProjectFile(QStringLiteral("main.tex"), "\\documentclass{article}\n"
                                                                       "\\begin{document}\n"
                                                                       "Fine text.\n"
                                                                       "\\undefinedmacro here.\n"
                                                                       "\\end{document}\n");
    if (!openProject(root, QStringLiteral("Fine text."))) return nullptr;
    chooseRoute(false);
    if (typesetToPDF().isEmpty() || !chooseMenuItem("showTypesetIssuesMenuItem")) return nullptr;
    auto* outline = window->sidebar()->typesetResultView()->issueListView()->table()->underlyingOutlineView();
    if (!QTest::qWaitFor([&] { return outline->isVisible() && outline->numberOfRows() > 0; }, 10000)) return nullptr;
    *row = outline->numberOfRows();
    for (size_t i = 0; i < outline->numberOfRows(); ++i) {
      auto cell = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(outline->itemAtRow(i)->primaryCell());
      if (cell && cell->issue()->text().findSubstring("Undefined control sequence") >= 0) *row = i;
    }
    if (*row >= outline->numberOfRows()) return nullptr;
    QPoint const centre(static_cast<int>(outline->width() / 2),
                        static_cast<int>(outline->topOfRow(*row) - outline->scrollOffset() + 12));
    QTest::mouseClick(outline, Qt::LeftButton, {}, centre);
    return outline;
  }
};

// The contrast of two colours (1 to 21), as readers of text judge it.
double keyFocusContrast(QColor const& a, QColor const& b) {
  auto const luminance = [](QColor const& c) {
    auto const channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  double const x = luminance(a) + 0.05;
  double const y = luminance(b) + 0.05;
  return std::max(x, y) / std::min(x, y);
}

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

// A click on an issue selects its line with the line's break, and left the caret after the break:
// Home then went to the start of the next line, and Shift+End selected that one. The caret stays
// on the issue's line.
TEST_F(ProjectWindowKeyFocus, AfterAClickOnAnIssueTheCaretIsOnItsLine) {
  size_t row = 0;
  ASSERT_NE(clickTheIssue(&row), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }, 5000));
  EXPECT_EQ(text->textCursor().block().text(), QStringLiteral("\\undefinedmacro here."));
  QTest::keyClick(text, Qt::Key_Home);
  QTest::keyClick(text, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("\\undefinedmacro here."));
}

// The selected issue's row kept the look of the list that has the keys once the editor had them:
// white text, which on the light grey of a list without the keys was all but unreadable. It is
// readable both ways: light text on the accent colour with the keys, the normal text on light grey
// without them.
TEST_F(ProjectWindowKeyFocus, TheSelectedIssueRowIsReadableWithTheKeysAndWithout) {
  size_t row = 0;
  ZDOSXOutlineView* outline = clickTheIssue(&row);
  ASSERT_NE(outline, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }, 5000));
  auto const look = [&](bool keys) {
    SCOPED_TRACE(keys ? "the list has the keys" : "the editor has the keys");
    ZDOSXTableRowView* view = outline->visibleRowViews().at(row);
    ASSERT_TRUE(view->isSelected());
    EXPECT_EQ(view->isEmphasised(), keys);
    for (ZDOSXTableCellView* cell : view->cellViews()) {
      // (The kit's views have no meta-objects of their own: findChildren would take every widget.)
      for (QWidget* child : cell->findChildren<QWidget*>()) {
        auto* label = dynamic_cast<ZDOSXLabel*>(child);
        if (label == nullptr || !label->isVisible() || label->text().isEmpty() || !label->textColour()) continue;
        EXPECT_GE(keyFocusContrast(label->textColour()->platformColour(), view->shownSelectionColour()), 3.0)
            << "\"" << label->text().toStdString() << "\"";
      }
    }
  };
  look(false);
  outline->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outline->hasFocus(); }, 5000));
  look(true);
  text->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 5000));
  look(false);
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
