/*
 * Checks the sheet that settles two versions of a text, and the merger that presents such sheets
 * over a window. A merge carries both texts and a completion callback; the sheet opens on a
 * combined diff, can be switched to either side, and ends by passing the completion a yes or no
 * with the text. Presenting a newer merge ends the sheet before it. The tests watch the answers
 * vector, whose growth shows how often merges were answered.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include "core/settings/Settings.h"
#include "ui/sidebar/ZDOSXVanethMergeSheet.h"

namespace {

// The completion keeps the bare answers pointer, so the vector must still exist whenever the merge
// is answered. Each call appends, so a merge answered twice would show up as an extra entry.
std::shared_ptr<zdc::DocumentMerger::Merge> vanethMerge(std::string const& ours, std::string const& theirs, bool cancellable,
                                                        std::vector<std::pair<bool, std::string>>* answers) {
  auto merge = std::make_shared<zdc::DocumentMerger::Merge>();
  merge->ours = hxc::String(ours);
  merge->theirs = hxc::String(theirs);
  merge->cancellable = cancellable;
  merge->completion = [answers](bool accepted, hxc::String const& text) {
    answers->emplace_back(accepted, text.getStdString());
  };
  return merge;
}

} // namespace

TEST(VanethMergeSheet, DiffOursTheirsResetGiveTheExactTextBack) {
  std::vector<std::pair<bool, std::string>> answers;
  ZDOSXVanethMergeSheet sheet(vanethMerge("a b c", "a x c", false, &answers));
  std::vector<std::pair<int32_t, std::string>> segments;
  for (auto const& [kind, text] : sheet.diffSegments()) segments.emplace_back(kind, text.getStdString());
  // Kind 1 is text common to both sides, 3 is in theirs alone and 2 in ours alone. Where the sides
  // differ, theirs comes before ours: x, then b.
  EXPECT_EQ(segments, (std::vector<std::pair<int32_t, std::string>>{{1, "a "}, {3, "x"}, {2, "b"}, {1, " c"}}));
  // Until a side is chosen the final string is all segments joined: "a " + "x" + "b" + " c". It
  // holds both versions of the differing part, so it equals neither input.
  EXPECT_EQ(sheet.finalString().getStdString(), "a xb c");
  // The sheet is not on screen here, so plain isVisible would be false for every button.
  // isVisibleTo asks whether the button would show along with the sheet.
  EXPECT_FALSE(sheet.cancelButton()->isVisibleTo(&sheet));
  sheet.selectOursButtonPressed();
  EXPECT_EQ(sheet.finalString().getStdString(), "a b c");
  sheet.selectTheirsButtonPressed();
  EXPECT_EQ(sheet.finalString().getStdString(), "a x c");
  // Reset returns to the joined diff, not to the side chosen before.
  sheet.resetButtonPressed();
  EXPECT_EQ(sheet.finalString().getStdString(), "a xb c");
  EXPECT_EQ(sheet.textView()->toPlainText(), QStringLiteral("a xb c"));
}

TEST(VanethMergeSheet, NoBreakSpacesAndLineEndsSurviveEditing) {
  struct Case {
    std::string ours, theirs;
  };
  // The literals are split after \xA0 because a hex escape takes all hex digits that follow, and
  // the b would become part of it. The cases cover \r\n and \n, since each must come back as it
  // went in.
  for (auto const& c : std::vector<Case>{{"one\xC2\xA0two\r\nthree\r\n", "one\xC2\xA0two\r\nfour\r\n"},
                                         {"a\xC2\xA0" "b\nc\n", "a\xC2\xA0" "b\nd\n"},
                                         {"", ""}}) {
    std::vector<std::pair<bool, std::string>> answers;
    ZDOSXVanethMergeSheet sheet(vanethMerge(c.ours, c.theirs, false, &answers));
    sheet.selectOursButtonPressed();
    EXPECT_EQ(sheet.finalString().getStdString(), c.ours);
    // An edit: the text read back keeps the no-break space and the line ends.
    QTextCursor cursor(sheet.textView()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("!"));
    // After the edit the text has to be rebuilt from the document, so the second case must give
    // its two \n line ends, the no-break space, and then "!".
    EXPECT_EQ(sheet.finalString().getStdString(), c.ours + "!") << c.ours;
  }
}

TEST(VanethMergeSheet, EscapeCancelsOnlyACancellableMergeAndEachMergeIsAnsweredOnce) {
  QWidget window;
  window.resize(700, 400);
  window.show();
  std::vector<std::pair<bool, std::string>> answers;
  auto merger = std::make_shared<ZDOSXVanethDocumentMerger>(&window);
  merger->presentMerge(vanethMerge("a b c", "a x c", false, &answers));
  auto* first = merger->currentSheet();
  ASSERT_NE(first, nullptr);
  // The key goes to the text view, which would hold the focus while editing, so Escape has to be
  // handled from there too.
  QTest::keyClick(first->textView(), Qt::Key_Escape);
  EXPECT_TRUE(answers.empty()) << "Escape does not end a merge that may not be cancelled";
  EXPECT_TRUE(first->currentlyShowing());
  // A newer merge ends the first sheet, which answers its own merge once.
  merger->presentMerge(vanethMerge("new", "newer", true, &answers));
  ASSERT_EQ(answers.size(), 1U);
  // Being replaced counts as a refusal even though this merge was not cancellable. That flag bars
  // the user from cancelling; the completion still gets its answer.
  EXPECT_FALSE(answers[0].first);
  auto* second = merger->currentSheet();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->cancelButton()->isVisibleTo(second));
  QTest::keyClick(second->textView(), Qt::Key_Escape);
  // Two answers in total also shows that the first merge was not answered again when the second
  // sheet ended.
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_FALSE(answers[1].first);
  // Theirs, then Merge: the theirs text exactly.
  merger->presentMerge(vanethMerge("x\r\ny", "x\r\nz", false, &answers));
  auto* third = merger->currentSheet();
  ASSERT_NE(third, nullptr);
  third->selectTheirsButtonPressed();
  QTest::mouseClick(third->mergeButton(), Qt::LeftButton);
  ASSERT_EQ(answers.size(), 3U);
  EXPECT_EQ(answers[2], (std::pair<bool, std::string>{true, "x\r\nz"}));
  // Without its window a merge is answered at once, as cancelled.
  auto orphan = std::make_shared<ZDOSXVanethDocumentMerger>(nullptr);
  // With no window to show a sheet on, the completion runs inside presentMerge, so whoever waits
  // for the merge is not left hanging.
  orphan->presentMerge(vanethMerge("a", "b", false, &answers));
  ASSERT_EQ(answers.size(), 4U);
  EXPECT_FALSE(answers[3].first);
}

// The merge text is set in the editor's font, at 11 points, whatever font the desktop gives
// fixed-width text (regression: it was always the desktop's fixed-width font).
TEST(VanethMergeSheet, TheTextIsInTheEditorsFont) {
  auto const settings = zd::Settings::sharedSettings();
  hxc::String const kept = settings->fontName();
  // The font need not be installed: QFont::family returns the name that was asked for, not the
  // font Qt falls back to.
  settings->setFontName(hxc::String("Zendri Test Mono"));
  std::vector<std::pair<bool, std::string>> answers;
  ZDOSXVanethMergeSheet sheet(vanethMerge("a b c", "a x c", true, &answers));
  // The settings object is shared, so the old name is put back. The sheet must keep the font it
  // took when built, as the checks come after this.
  settings->setFontName(kept);
  EXPECT_EQ(sheet.textView()->font().family(), QStringLiteral("Zendri Test Mono"));
  EXPECT_DOUBLE_EQ(sheet.textView()->font().pointSizeF(), 11.0);
}
