// A file with one line of a megabyte (data pasted into a comment, a minified table), opened in
// windows made by the program's own start-up: the window keeps answering while the line is
// shown and typed into.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace {

// The longest the event loop went without running a 20 ms timer, from its start.
class LoopHeartbeat {
public:
  LoopHeartbeat() {
    _timer.setInterval(20);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      _longest = std::max(_longest, _sinceLast.restart());
    });
    _sinceLast.start();
    _timer.start();
  }
  [[nodiscard]] qint64 longestStallMs() const { return std::max(_longest, _sinceLast.elapsed()); }

private:
  QTimer _timer;
  QElapsedTimer _sinceLast;
  qint64 _longest = 0;
};

class ZendriLongLine : public ZendriApplicationFixture,
                       public ::testing::WithParamInterface<char const*> {};

// Laying the line out wrapped to the window took minutes when it held no place to break (Qt
// looked for the end of the word again for every row), and spell-checking the whole line held
// the window for over half a minute when it held words: the window hung from the opening on.
// The bound is far above what a window that answers takes (a few seconds here, the line laid
// out again for each key) and far below the hang.
TEST_P(ZendriLongLine, TheWindowAnswersWhileAMegabyteLineIsShownAndTypedInto) {
  constexpr qint64 kPatienceMs = 30000;
  QByteArray const unit(GetParam());
  QByteArray line("% ");
  while (line.size() < (1 << 20)) {
    line += unit;
  }
  QString const path = writeFile(QStringLiteral("long/main.tex"),
                                 "\\documentclass{article}\n\\begin{document}\n" + line + "\n\\end{document}\n");
  LoopHeartbeat heartbeat;
  auto* controller = openProject(path);
  ASSERT_NE(controller, nullptr);
  zd::ZDOSXTextView* view = textView(*controller);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->document()->blockCount() >= 4; }, 20000));
  QTextBlock const block = view->document()->findBlockByNumber(2);
  ASSERT_EQ(block.length() - 1, line.size());

  // Typed into the middle of the line, then at its end (the rows there shown and painted).
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + block.length() / 2);
  view->setTextCursor(cursor);
  view->ensureCursorVisible();
  view->setFocus();
  QTest::keyClicks(view, QStringLiteral("xy"));
  cursor.setPosition(block.position() + block.length() - 1);
  view->setTextCursor(cursor);
  view->ensureCursorVisible();
  QTest::keyClicks(view, QStringLiteral("z"));
  view->viewport()->repaint();
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
  QString const shown = view->document()->findBlockByNumber(2).text();
  EXPECT_EQ(shown.size(), line.size() + 3);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("z")));
  EXPECT_LT(heartbeat.longestStallMs(), kPatienceMs) << "the window stopped answering";
}

INSTANTIATE_TEST_SUITE_P(Lines, ZendriLongLine,
                         ::testing::Values("0123456789abcdefABCDEFxy", "lorem ipsum \\dolor{sit} amet, "),
                         [](::testing::TestParamInfo<char const*> const& info) {
                           return std::string(info.index == 0 ? "OneWord" : "Words");
                         });

} // namespace
