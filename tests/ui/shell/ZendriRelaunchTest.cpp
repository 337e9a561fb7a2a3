// Quitting and starting the program again, as a person does, with the project open at the quit:
// it comes back with the caret where the user left it, so the next key goes there.
//
// Regression: a quit closes no project, and the project's record kept the place of the last
// jump made for the user (an outline click): after the relaunch that section came back selected
// and the first key typed replaced it.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"

namespace {

class ZendriRelaunch : public ZendriApplicationFixture {
protected:
  // Clicks the outline's row of that title, once the outline lists it.
  static void clickOutlineRow(ZDOSXProjectWindowController& controller, QString const& title) {
    controller.zdWindow()->setOutlineVisible(true);
    auto* outline = controller.zdWindow()->sidebar()->contentsView()->structureView()->table()->underlyingOutlineView();
    int64_t row = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (size_t i = 0; i < outline->numberOfRows(); ++i) {
            if (outline->itemAtRow(i)->primaryCell()->title() == title) {
              row = static_cast<int64_t>(i);
              return true;
            }
          }
          return false;
        },
        10000))
        << "the outline lists " << title.toStdString();
    outline->scrollRowToVisible(static_cast<size_t>(row));
    QTest::mouseClick(outline, Qt::LeftButton, {},
                      QPoint(80, static_cast<int>(outline->topOfRow(static_cast<size_t>(row)) - outline->scrollOffset() + 8)));
  }

  // Clicks at the end of the line (counted from 1) in the editor.
  static void clickAtEndOfLine(zd::ZDOSXTextView& view, int line) {
    QTextCursor cursor(view.document()->findBlockByNumber(line - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    QRect const rect = view.cursorRect(cursor);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(rect.right() + 40, rect.center().y()));
  }

  static std::string lineOf(zd::ZDOSXTextView& view, int line) {
    return view.document()->findBlockByNumber(line - 1).text().toStdString();
  }
};

TEST_F(ZendriRelaunch, TheCaretComesBackWhereTheUserLeftItAndTheNextKeyGoesThere) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  auto* view = textView(*window);
  ASSERT_EQ(lineOf(*view, 20), "\\section{Conclusion}");

  clickOutlineRow(*window, QStringLiteral("Conclusion"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->textCursor().hasSelection(); }, 5000)) << "the jump selects the section";
  activate(*window);
  clickAtEndOfLine(*view, 6);
  ASSERT_FALSE(view->textCursor().hasSelection());
  QTest::keyClicks(view, "abc");
  ASSERT_EQ(lineOf(*view, 6), "abc");
  // The caret in the editor as the user quits: a record written since says where it is.
  int const caret = view->textCursor().position();

  quitAndLaunchAgain();
  ZDOSXProjectWindowController* again = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (again = projectWindowFor(main)) && again->zdWindow()->isVisible(); }, 20000))
      << "the project open at the quit comes back";
  view = textView(*again);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lineOf(*view, 6) == "abc"; }, 10000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again->zdWindow(), 5000));
  activate(*again);
  // The place comes back once the project has loaded.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->textCursor().position() != 0; }, 10000)) << "the place comes back";
  EXPECT_FALSE(view->textCursor().hasSelection()) << "no section comes back selected";
  EXPECT_EQ(view->textCursor().position(), caret);

  QTest::keyClicks(view, QStringLiteral("Q"));
  EXPECT_EQ(lineOf(*view, 6), "abcQ");
  EXPECT_EQ(lineOf(*view, 20), "\\section{Conclusion}") << "the section is still there";
  EXPECT_EQ(lineOf(*view, 21), "Edit any paragraph and typeset again: the pages follow the source.");
}

} // namespace
