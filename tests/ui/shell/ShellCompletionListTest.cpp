// The completion list of a project window the program's own start-up made, while the text under
// it scrolls and the window moves: the list goes with the word it completes, and closes once that
// word has scrolled out of view.
//
// Regression: the list stayed where it had opened after the text scrolled under it, and a user
// met it hundreds of pixels from the caret.
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

#include "tests/ui/shell/ShellProjectWindowFixture.h"

namespace {

class ShellCompletionList : public ShellProjectWindowFixture {
protected:
  // Paragraphs enough for the text to scroll under the list.
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray source("\\documentclass{article}\n\\begin{document}\n\\section{Conclusion}\n");
    for (int i = 0; i < 150; ++i) {
      source += "Paragraph " + QByteArray::number(i) + " with a few words.\n\n";
    }
    source += "\\end{document}\n";
    file.write(source);
  }

  [[nodiscard]] QRect listFrame() const { return text->autocompletePopover().window()->geometry(); }
  // The word being completed, on the screen.
  [[nodiscard]] QRect wordOnScreen(int start, int length) const {
    QRect const word = text->rectOfCharacterRangeInUtf16(hxc::Range(start, static_cast<uint64_t>(length)));
    return QRect(text->viewport()->mapToGlobal(word.topLeft()), word.size());
  }
  // The list stands at the word: its left edge at the word's, its near edge against the word.
  [[nodiscard]] static bool beside(QRect const& list, QRect const& word) {
    return list.left() == word.left() && (list.top() == word.bottom() + 1 || list.bottom() + 1 == word.top());
  }
  void wheel(int notches) {
    QPoint const at = text->viewport()->rect().center();
    QWheelEvent event(at, text->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(text->viewport(), &event);
  }
};

TEST_F(ShellCompletionList, TheListGoesWithItsWordAsTheTextScrollsAndTheWindowMovesAndClosesOutOfView) {
  focusOn(text);
  QTextCursor cursor(text->document()->findBlockByNumber(20));
  cursor.movePosition(QTextCursor::EndOfBlock);
  text->setTextCursor(cursor);
  QTest::keyClicks(text, QStringLiteral(" \\sec"));
  int const start = text->textCursor().position() - 4;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!text->autocompleteWindowShowing()) text->showCompletesAtStage(0);
        return text->autocompleteWindowShowing();
      },
      30000))
      << "commands are offered";
  QString const typed = text->document()->findBlockByNumber(20).text();
  ASSERT_TRUE(typed.contains(QStringLiteral("\\sec")));
  EXPECT_TRUE(beside(listFrame(), wordOnScreen(start, 4))) << "it opens at the word";

  int const top = text->verticalScrollBar()->value();
  wheel(1);
  ASSERT_GT(text->verticalScrollBar()->value(), top) << "the text scrolled";
  ASSERT_TRUE(text->viewport()->rect().intersects(text->rectOfCharacterRangeInUtf16(hxc::Range(start, 4))));
  EXPECT_TRUE(text->autocompleteWindowShowing());
  EXPECT_TRUE(beside(listFrame(), wordOnScreen(start, 4))) << "it went with the word";

  window->move(window->pos() + QPoint(30, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return beside(listFrame(), wordOnScreen(start, 4)); }, 5000))
      << "and with the window";

  wheel(30);
  ASSERT_FALSE(text->viewport()->rect().intersects(text->rectOfCharacterRangeInUtf16(hxc::Range(start, 4))));
  EXPECT_FALSE(text->autocompleteWindowShowing()) << "its word is out of view";
  EXPECT_EQ(text->document()->findBlockByNumber(20).text(), typed.left(typed.indexOf(QStringLiteral("\\sec")) + 4))
      << "what was typed stays, without the previewed rest";
}

} // namespace
