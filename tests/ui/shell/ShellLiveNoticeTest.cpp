// The notice a live project shows when its document can no longer be typeset live, in a project
// window the program's own start-up made: it opens when the document asks for what our engine
// cannot do, inside the window below its title and menu bar, lets a click elsewhere through to
// what it was aimed at, and moves with its window.
//
// Regressions: the notice stood above the typeset bar, over the menu bar, and took the keys and
// the mouse until a click, which it used up to close itself; after the window moved it stayed
// where the bar had been.
#include <QMenuBar>
#include <QTextBlock>
#include <QWindow>

#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"

namespace {

class ShellLiveNotice : public ShellProjectWindowFixture {
protected:
  [[nodiscard]] ZDOSXTypesetBar* bar() const { return window->projectToolbar()->typesetBar(); }
  [[nodiscard]] QRect noticeFrame() const {
    ZDOSXPopover* notice = bar()->liveModeNotice();
    return notice != nullptr ? notice->frameGeometry() : QRect();
  }
};

TEST_F(ShellLiveNotice, TheNoticeStandsInTheWindowLetsClicksThroughAndFollowsTheWindow) {
  auto settings = workspace->typesetSettings();
  settings->groupChanges([&] {
    settings->setAutosenseRequirementsOn(true);
    settings->params()->setBehaviour(zd::TypesetBehaviourLive);
  });
  // PSTricks draws with PostScript, which our engine cannot do: live typesetting is turned off.
  QTextBlock const second = text->document()->findBlockByNumber(1);
  text->insertText(u"\\usepackage{pstricks}\n", hxc::Range(second.position(), 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->liveModeNotice() != nullptr && bar()->liveModeNotice()->isShown(); },
                              60000))
      << "the notice opened";

  QRect const notice = noticeFrame();
  QRect const inside(window->mapToGlobal(QPoint(0, 0)), window->size());
  QMenuBar const* menuBar = window->menuBar();
  ASSERT_NE(menuBar, nullptr);
  int const menuBottom = menuBar->mapToGlobal(QPoint(0, menuBar->height())).y();
  EXPECT_TRUE(inside.contains(notice)) << "within the window";
  EXPECT_GE(notice.top(), menuBottom) << "below the menu bar";
  QRect const barArea(bar()->mapToGlobal(QPoint(0, 0)), bar()->size());
  EXPECT_GE(notice.top(), barArea.bottom()) << "below the typeset bar, which stays in view";

  // A click on a line of the text puts the caret there and closes the notice.
  QTextBlock const target = text->document()->findBlockByNumber(6);
  QRect const line = text->rectOfCharacterRangeInUtf16(hxc::Range(target.position(), 0));
  ASSERT_FALSE(line.isEmpty());
  ASSERT_FALSE(notice.intersects(QRect(text->viewport()->mapToGlobal(line.topLeft()), line.size())));
  // Through the window, as the window system hands a click over (a popup that grabs the mouse
  // gets it first).
  QPoint const at = text->viewport()->mapToGlobal(line.center() + QPoint(2, 0));
  QWindow* const handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(at));
  EXPECT_FALSE(bar()->liveModeNotice()->isShown()) << "the click closed it";
  EXPECT_EQ(text->textCursor().blockNumber(), 6) << "and reached the text";

  // Shown again, it keeps its place beside the bar when the window moves.
  bar()->notifySwitchingOutOfLiveMode();
  ASSERT_TRUE(bar()->liveModeNotice()->isShown());
  QPoint const barOrigin = bar()->mapToGlobal(QPoint(0, 0));
  QPoint const offset = noticeFrame().topLeft() - barOrigin;
  window->move(window->pos() + QPoint(-40, 30));
  // The window system moves the window when it gets to it (not always exactly where asked); only
  // then can the notice follow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->mapToGlobal(QPoint(0, 0)) != barOrigin; }, 5000)) << "the window moved";
  EXPECT_TRUE(QTest::qWaitFor([&] { return noticeFrame().topLeft() - bar()->mapToGlobal(QPoint(0, 0)) == offset; }, 5000))
      << "it moved with the window";
}

} // namespace
