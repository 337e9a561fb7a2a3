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
#include <climits>

#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDEditorDocumentLayout.h"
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
                       public ::testing::WithParamInterface<char const*> {
protected:
  // A comment line of a megabyte made of the case's unit, and the project whose third line it is.
  QByteArray megabyteLine() const {
    QByteArray const unit(GetParam());
    QByteArray line("% ");
    while (line.size() < (1 << 20)) {
      line += unit;
    }
    return line;
  }
  QString writeProjectAround(QByteArray const& line) {
    return writeFile(QStringLiteral("long/main.tex"),
                     "\\documentclass{article}\n\\begin{document}\n" + line + "\n\\end{document}\n");
  }
};

// Laying the line out wrapped to the window took minutes when it held no place to break (Qt
// looked for the end of the word again for every row), and spell-checking the whole line held
// the window for over half a minute when it held words: the window hung from the opening on.
// The bound is far above what a window that answers takes (a few seconds here, the line laid
// out again for each key) and far below the hang.
TEST_P(ZendriLongLine, TheWindowAnswersWhileAMegabyteLineIsShownAndTypedInto) {
  constexpr qint64 kPatienceMs = 30000;
  QByteArray const line = megabyteLine();
  QString const path = writeProjectAround(line);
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

// Each key typed into the line lays out only the rows around it, a few thousand characters of
// the megabyte: the line's runs of rows before and after the key keep theirs (Qt laid the whole
// line out again for every key, a quarter of a second), the view's width stays (its vertical
// scroll bar came and went again on every key, the line laid out at each of the two widths), and
// nothing after the key (the caret, the paint, the colours and spelling marks that follow the
// edit) lays the line out again. The work is counted in characters laid out.
TEST_P(ZendriLongLine, AKeyTypedIntoAMegabyteLineLaysOutOnlyTheRowsAroundIt) {
  QByteArray const line = megabyteLine();
  QString const path = writeProjectAround(line);
  auto* controller = openProject(path);
  ASSERT_NE(controller, nullptr);
  zd::ZDOSXTextView* view = textView(*controller);
  ASSERT_NE(view, nullptr);
  auto* layout = dynamic_cast<zd::ZDEditorDocumentLayout*>(view->document()->documentLayout());
  ASSERT_NE(layout, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->document()->blockCount() >= 4 && layout->layoutFinished(); }, 20000));
  activate(*controller);
  // Everything that follows a key has run once the loop gets to a timer of its own.
  auto const settle = [] {
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    return QTest::qWaitFor([&] { return answered; }, 20000);
  };
  auto const place = [&](int offset) {
    QTextBlock const block = view->document()->findBlockByNumber(2);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::min(offset, block.length() - 1));
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    view->viewport()->repaint();
    ASSERT_TRUE(settle());
  };
  struct Key {
    int offset; // in the line
    char typed;
  };
  int const middle = static_cast<int>(line.size()) / 2;
  for (Key const key : {Key{middle, 'x'}, Key{middle + 1, 'y'}, Key{INT_MAX, 'z'}, Key{INT_MAX, ' '}}) {
    place(key.offset);
    int const blockLength = view->document()->findBlockByNumber(2).length();
    int64_t const before = layout->charactersLaidOut();
    QTest::keyClick(view, key.typed);
    view->viewport()->repaint();
    ASSERT_TRUE(settle());
    view->viewport()->repaint();
    int64_t const laid = layout->charactersLaidOut() - before;
    // The runs around the key and those the view shows below it (each with what follows it,
    // which ends its last row), and the short lines around the line.
    EXPECT_GT(laid, 0) << "the key '" << key.typed << "' laid nothing out";
    EXPECT_LT(laid, 16 * zd::ZDEditorLongLine::kRunLength) << "the key '" << key.typed << "' laid out " << laid
                                                            << " characters of a line of " << blockLength;
  }
  EXPECT_EQ(view->document()->findBlockByNumber(2).text().size(), line.size() + 4);
  // The caret typed at stays in view (not scrolled to the line's top, where Qt's text control,
  // which does not see the line's rows, takes it to be), and the keys move by the line's rows.
  place(middle);
  QTest::keyClick(view, 'w');
  ASSERT_TRUE(settle());
  QRect const caret = view->caretRectOf(view->textCursor());
  EXPECT_TRUE(view->viewport()->rect().intersects(caret)) << caret.y() << " in a view " << view->viewport()->height() << " high";
  int const at = view->textCursor().position();
  QTest::keyClick(view, Qt::Key_Down);
  int const below = view->textCursor().position();
  EXPECT_GT(below, at);
  EXPECT_LT(below - at, 1000) << "more than a row down";
  EXPECT_GT(view->caretRectOf(view->textCursor()).top(), caret.top());
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->textCursor().position(), at);
  QTest::keyClick(view, Qt::Key_Home);
  int const rowStart = view->textCursor().position();
  QTest::keyClick(view, Qt::Key_End);
  int const rowEnd = view->textCursor().position();
  EXPECT_LE(rowStart, at);
  EXPECT_GE(rowEnd, at);
  EXPECT_LT(rowEnd - rowStart, 1000);
  EXPECT_EQ(view->caretRectOf(view->textCursor()).top(), caret.top()) << "End left the row";
}

INSTANTIATE_TEST_SUITE_P(Lines, ZendriLongLine,
                         ::testing::Values("0123456789abcdefABCDEFxy", "lorem ipsum \\dolor{sit} amet, "),
                         [](::testing::TestParamInfo<char const*> const& info) {
                           return std::string(info.index == 0 ? "OneWord" : "Words");
                         });

} // namespace
