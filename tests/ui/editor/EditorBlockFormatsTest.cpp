// The editor's per-block formats on a long document opened by the program's own start-up:
// hanging indent and syntax colours are set for the blocks a change makes and those near the
// view, each change in one edit of the mirror, and blocks scrolled near get theirs without
// moving what shows.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <cstring>
#include <string>

#include "core/settings/Settings.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace {

constexpr int kBfLines = 2500;

// Lines indented by 0, 2, 4 and 6 spaces, each long enough to wrap, each with a command.
QByteArray bfLongDocument() {
  std::string text;
  for (int i = 0; i < kBfLines; ++i) {
    text += std::string(static_cast<size_t>(i % 4) * 2, ' ') + "\\textbf{Line " + std::to_string(i) + "}";
    for (int word = 0; word < 30; ++word) {
      text += " prose";
    }
    text += "\n";
  }
  return QByteArray::fromStdString(text);
}

class EditorBlockFormats : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    auto settings = zd::Settings::sharedSettings();
    wrap = settings->editorWrapMode();
    indentSize = settings->hangingIndentSize();
    settings->setEditorWrapMode(zd::EditorWrapModeHangingIndentSoftWrap);
    settings->setHangingIndentSize(zd::HangingIndentTabWidth);
    controller = openProject(writeFile(QStringLiteral("long/long.tex"), bfLongDocument()));
    ASSERT_NE(controller, nullptr);
    held = controller->shared_from_this();
    auto typeset = controller->workspaceController()->typesetSettings();
    typeset->groupChanges([&] { typeset->params()->setBehaviour(zd::TypesetBehaviourManual); });
    view = textView(*controller);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->document()->blockCount() >= kBfLines; }, 20000));
    QApplication::processEvents();
    space = QFontMetricsF(view->document()->defaultFont()).horizontalAdvance(QLatin1Char(' '));
    extra = space * static_cast<double>(settings->tabDisplayWidthInSpaces());
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    held.reset();
    auto settings = zd::Settings::sharedSettings();
    settings->setEditorWrapMode(wrap);
    settings->setHangingIndentSize(indentSize);
  }

  [[nodiscard]] QTextBlock line(int number) const { return view->document()->findBlockByNumber(number); }
  // The margin hanging indent gives the line (its continuation lines start there).
  [[nodiscard]] double expectedMargin(int number) const { return static_cast<double>(number % 4) * 2 * space + extra; }
  [[nodiscard]] bool hasHangingIndent(int number) const {
    QTextBlockFormat const format = line(number).blockFormat();
    return format.leftMargin() == expectedMargin(number) && format.textIndent() == -expectedMargin(number);
  }
  // Whether the line's command is drawn in its syntax colour (the text colour otherwise).
  [[nodiscard]] bool coloured(int number) const {
    int64_t const at = line(number).position() + number % 4 * 2;
    EXPECT_NE(view->syntaxClassAt(at), 0) << "line " << number << " is highlighted";
    return view->displayedColourAt(at) != view->palette().color(QPalette::Text);
  }
  [[nodiscard]] int topLine() const { return view->cursorForPosition(QPoint(0, 0)).block().blockNumber(); }

  zd::EZDEditorWrapMode wrap{};
  zd::EZDHangingIndentSize indentSize{};
  ZDOSXProjectWindowController* controller = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> held;
  zd::ZDOSXTextView* view = nullptr;
  double space = 0;
  double extra = 0;
};

// Opening a 1 MB document took minutes: every block's margins were set in an edit of their own,
// and Qt laid the whole document out after each. The blocks near the view are formatted; those
// far from it wait until they come near.
TEST_F(EditorBlockFormats, OnlyTheBlocksNearTheViewAreFormattedAndTheRestAsTheyComeNear) {
  ASSERT_LT(topLine(), 10);
  for (int number : {0, 1, 2, 3, 10}) {
    EXPECT_TRUE(hasHangingIndent(number)) << "line " << number;
    EXPECT_TRUE(coloured(number)) << "line " << number;
  }
  for (int number : {kBfLines / 2, kBfLines - 3}) {
    EXPECT_EQ(line(number).blockFormat().leftMargin(), 0) << "line " << number << " is not formatted yet";
    EXPECT_FALSE(coloured(number)) << "line " << number << " is not coloured yet";
  }

  // The end scrolled into view: formatted; the middle, never shown, still waits.
  view->moveCursor(QTextCursor::End);
  view->ensureCursorVisible();
  QApplication::processEvents();
  ASSERT_GT(topLine(), kBfLines - 100);
  EXPECT_TRUE(hasHangingIndent(kBfLines - 3));
  EXPECT_TRUE(coloured(kBfLines - 3));
  EXPECT_EQ(line(kBfLines / 2).blockFormat().leftMargin(), 0);
  EXPECT_FALSE(coloured(kBfLines / 2));

  // Wrapping without hanging indent: the lines in view lose their margins.
  zd::Settings::sharedSettings()->setEditorWrapMode(zd::EditorWrapModeStandardSoftWrap);
  QApplication::processEvents();
  int const top = topLine();
  for (int number = top; number < top + 5; ++number) {
    EXPECT_EQ(line(number).blockFormat().leftMargin(), 0) << "line " << number;
    EXPECT_EQ(line(number).blockFormat().textIndent(), 0) << "line " << number;
  }
}

TEST_F(EditorBlockFormats, EachEditIsOneChangeOfTheMirrorWithItsOwnBlocksFormatted) {
  struct Case {
    char const* what;
    int line;
    int column;
    Qt::Key key;
    char const* text;
    int changedLine; // the line whose margin the edit changes
    double margin;   // in spaces, beyond the extra indent
  };
  std::vector<Case> const cases = {
      {"a letter mid-line", 9, 12, Qt::Key_A, "a", 9, 2},
      {"two spaces at a line's start", 12, 0, Qt::Key_Space, "  ", 12, 2},
      {"a space before an indented line's text", 14, 4, Qt::Key_Space, " ", 14, 5},
      {"Backspace joining two lines", 21, 0, Qt::Key_Backspace, nullptr, 20, 0},
  };
  view->setFocus();
  QSignalSpy changes(view->document(), &QTextDocument::contentsChange);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    view->setSelectedRangeInUtf16(hxc::Range(line(c.line).position() + c.column, 0));
    QApplication::processEvents();
    changes.clear();
    if (c.text != nullptr && c.key == Qt::Key_Space) {
      QTest::keyClicks(view, QString::fromLatin1(c.text));
      EXPECT_EQ(changes.count(), static_cast<int>(std::strlen(c.text))) << "one change for each key";
    } else {
      QTest::keyClick(view, c.key);
      EXPECT_EQ(changes.count(), 1);
    }
    QTextBlockFormat const format = line(c.changedLine).blockFormat();
    EXPECT_EQ(format.leftMargin(), c.margin * space + extra);
    EXPECT_EQ(format.textIndent(), -(c.margin * space + extra));
  }
}

// Blocks above the view grow when their hanging indent is set (their continuation lines are
// narrower), which moved the text in view down as it was scrolled up; the view now follows.
TEST_F(EditorBlockFormats, ScrollingUpToUnformattedBlocksLeavesWhatShowsInPlace) {
  QScrollBar* bar = view->verticalScrollBar();
  view->setSelectedRangeInUtf16(hxc::Range(line(kBfLines / 2).position(), 0));
  view->ensureCursorVisible();
  QApplication::processEvents();
  int const top = topLine();
  ASSERT_GT(top, kBfLines / 4);
  QTextBlock const shown = line(top + 3);
  auto const yInView = [&](QTextBlock const& block) {
    return view->document()->documentLayout()->blockBoundingRect(block).top() - bar->value();
  };
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    double const before = yInView(shown);
    int const page = bar->pageStep();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QApplication::processEvents();
    EXPECT_NEAR(yInView(shown), before + page, 1.0);
  }
  EXPECT_TRUE(hasHangingIndent(topLine()));
}

} // namespace

namespace {

// Qt lays a long text out in steps after each resize, and a key typed before the last step
// ended them: the rest of the text had no layout, the view took the document for shorter than
// it is, and the end could no longer be scrolled to.
TEST_F(EditorBlockFormats, TypingWhileTheTextIsStillBeingLaidOutKeepsItWholeAndTheViewInPlace) {
  view->setFocus();
  view->setSelectedRangeInUtf16(hxc::Range(line(kBfLines / 2).position() + 20, 0));
  view->ensureCursorVisible();
  QApplication::processEvents();
  QWidget* window = view->window();
  window->resize(window->width() - 60, window->height());
  QApplication::sendPostedEvents();
  view->ensureCursorVisible();
  int const top = topLine();
  QTest::keyClicks(view, "x");
  EXPECT_EQ(topLine(), top) << "the view stays where it was";
  view->moveCursor(QTextCursor::End);
  view->ensureCursorVisible();
  QApplication::processEvents();
  EXPECT_GT(topLine(), kBfLines - 100) << "the end can be scrolled to";
}

} // namespace
