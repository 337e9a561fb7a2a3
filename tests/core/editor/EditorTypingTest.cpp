// The typing rules: Return (indentation, closing environments, continuing item lists), Tab to
// the next indentation stop, backward delete by indentation steps and of a continued "\item ",
// each with its undo step; and the hard wrap of the line being typed.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/editor/EditorController.h"
#include "tests/core/editor/EditorTestDisplay.h"

namespace zd {
namespace {

using test::EditorTestRig;

// One row of a typing table. The text before and the text after the key each carry their own caret
// mark, so a row fixes the caret's move as well as the edit.
struct TypingCase {
  char const* name;
  char const* kind;      // the extension hint of the document
  std::string text;      // "|" marks the caret (and is removed)
  int64_t indent;        // editor_indent_size
  bool autoIndent;
  bool matchBeginEnd;
  std::string expected;  // "|" marks the caret afterwards
};

// Takes out the first "|" and returns its offset as the caret, so "ab|cd" becomes "abcd" with
// caret 2. The text must contain a mark: without one, find gives npos and erase throws. A literal
// "|" ahead of the mark would be taken for it.
std::pair<std::string, int64_t> typingSplitCaret(std::string text) {
  size_t const at = text.find('|');
  text.erase(at, 1);
  return {text, static_cast<int64_t>(at)};
}

// Runs one row on a rig of its own: places the caret, sends the key once as a command, then
// compares text and caret with the row. The display's text and the model's are checked separately,
// because an edit that reached just one of them would leave the two out of step.
void typingRunCase(TypingCase const& c, std::function<void(EditorController&)> const& key) {
  SCOPED_TRACE(c.name);
  auto [text, caret] = typingSplitCaret(c.text);
  EditorTestRig rig(text, c.kind);
  auto settings = Settings::sharedSettings();
  // The settings object is shared by all tests in the process, so all three typing settings are
  // written for every row and none leaks in from the row before. The cast relies on the enum's
  // values being widths: rows with 2 and 4 expect that many spaces, rows with 0 a tab.
  settings->setEditorIndentSize(static_cast<EZDEditorIndentSize>(c.indent));
  settings->setAutoIndent(c.autoIndent);
  settings->setAutoMatchBeginWithEnd(c.matchBeginEnd);
  rig.display->select(caret);
  rig.display->command(key);
  auto [expected, expectedCaret] = typingSplitCaret(c.expected);
  EXPECT_EQ(rig.display->str(), expected);
  EXPECT_EQ(rig.model(), expected);
  EXPECT_EQ(rig.display->selection, hxc::Range(expectedCaret, 0));
  // The key is one undo step.
  ASSERT_TRUE(rig.display->undo());
  // One undo must bring back the whole starting text, even where Return inserted several pieces at
  // once, such as a line break, an indentation and a closing "\end" line.
  EXPECT_EQ(rig.model(), text);
}

// Return copies the line's indentation and, after an unclosed "\begin", adds one step and writes
// the "\end" at the begin's own indentation. With two spaces and tab steps the caret line is "
// \t" and the closing line "  \end{itemize}". An "\end" further down counts as the closer unless
// another "\begin" of that name comes first, as that one then claims it.
TEST(EditorTypingTest, NewLine) {
  std::vector<TypingCase> const cases{
      // The caret lands after the new line's indent step, not before it (typed text used to end
      // in a stray tab).
      {"closes itemize with a tab step", "tex", "x\n  \\begin{itemize}|", 0, true, true,
       "x\n  \\begin{itemize}\n  \t|\n  \\end{itemize}\n"},
      {"keeps the white space before the brace", "tex", "\\begin {proof}|", 2, true, true,
       "\\begin {proof}\n  |\n\\end {proof}\n"},
      {"an end below closes it already", "tex", "  \\begin{itemize}|\n\\end{itemize}", 0, true, true,
       "  \\begin{itemize}\n  |\n\\end{itemize}"},
      {"another begin before the end below", "tex", "\\begin{a}|\n\\begin{a}\n\\end{a}", 4, true, true,
       "\\begin{a}\n    |\n\\end{a}\n\n\\begin{a}\n\\end{a}"},
      {"begin and end on one line", "tex", "\\begin{x}\\end{x}|", 4, true, true, "\\begin{x}\\end{x}\n|"},
      {"not in Markdown", "md", "\\begin{itemize}|", 4, true, true, "\\begin{itemize}\n|"},
      {"not when matching is off", "tex", "\\begin{itemize}|", 4, true, false, "\\begin{itemize}\n|"},
      {"copies the indentation", "tex", "\t  word|", 4, true, true, "\t  word\n\t  |"},
      {"no indentation when auto-indent is off", "tex", "    word|", 4, false, true, "    word\n|"},
      {"splits a line at the caret", "tex", "  ab|cd", 4, true, true, "  ab\n  |cd"},
      {"continues an item", "tex", "    \\item word|", 4, true, true, "    \\item word\n    \\item |"},
      {"continues an item in plain text", "txt", "\\item a|", 4, true, true, "\\item a\n\\item |"},
      {"a bare item does not continue", "tex", "\\item|", 4, true, true, "\\item\n|"},
      {"an item and spaces do not continue", "tex", "  \\item   |", 4, true, true, "  \\item   \n  |"},
  };
  for (TypingCase const& c : cases) {
    typingRunCase(c, [](EditorController& controller) { controller.insertNewLine(); });
  }
}

// Return and the delete after it are separate undo steps: undoing the delete brings back "\item "
// but leaves the new line in place.
TEST(EditorTypingTest, ContinuedItemIsDeletedWhole) {
  EditorTestRig rig("    \\item word");
  Settings::sharedSettings()->setAutoIndent(true);
  Settings::sharedSettings()->setAutoMatchBeginWithEnd(true);
  Settings::sharedSettings()->setEditorIndentSize(EditorIndentSizeFourSpaces);
  rig.display->select(14);
  rig.display->command([](EditorController& controller) { controller.insertNewLine(); });
  EXPECT_EQ(rig.model(), "    \\item word\n    \\item ");
  // The first line is 14 characters, the line break makes 15 and the copied indentation 19, so the
  // continued "\item " is the 6 characters from 19. Asking for the range before deleting shows
  // what the next backward delete will take.
  EXPECT_EQ(rig.controller->preferentialDeleteRange(), hxc::Range(19, 6));
  rig.display->command([](EditorController& controller) { controller.deleteBackward(); });
  EXPECT_EQ(rig.model(), "    \\item word\n    ");
  EXPECT_EQ(rig.display->selection, hxc::Range(19, 0));
  ASSERT_TRUE(rig.display->undo());
  EXPECT_EQ(rig.model(), "    \\item word\n    \\item ");
}

// Tab fills up to the next multiple of the indent size, counted from the start of the line: column
// 6 with size 4 gets two spaces, while column 8 is already on a stop and gets a full four. In
// "\tab" the caret is at column 3, since the tab counts as one, so size 2 adds one space.
TEST(EditorTypingTest, Tab) {
  std::vector<TypingCase> const cases{
      {"column 6 to 8", "tex", "abcdef|", 4, true, true, "abcdef  |"},
      {"column 8 to 12", "tex", "x\nabcdefgh|", 4, true, true, "x\nabcdefgh    |"},
      {"a tab counts one column", "tex", "\tab|", 2, true, true, "\tab |"},
      {"indent by tabs", "tex", "ab|", 0, true, true, "ab\t|"},
      {"replaces the selection", "tex", "a|", 2, true, true, "a |"},
  };
  for (TypingCase const& c : cases) {
    typingRunCase(c, [](EditorController& controller) { controller.insertTab(); });
  }
}

// Backward delete goes back to the previous stop when nothing but spaces stands before the caret
// on its line: six spaces with size 4 drop to four, eight also to four. A tab or a letter among
// them, or tab indentation, reduces it to a single character.
TEST(EditorTypingTest, DeleteBackward) {
  std::vector<TypingCase> const cases{
      {"six spaces lose two", "tex", "x\n      |y", 4, true, true, "x\n    |y"},
      {"eight spaces lose four", "tex", "        |", 4, true, true, "    |"},
      {"a letter after spaces goes alone", "tex", "  a|", 4, true, true, "  |"},
      {"a tab among the white space", "tex", "\t  |", 4, true, true, "\t |"},
      {"at the start of a line the line break", "tex", "ab\n|cd", 4, true, true, "ab|cd"},
      {"tab indentation deletes one", "tex", "    |", 0, true, true, "   |"},
  };
  for (TypingCase const& c : cases) {
    typingRunCase(c, [](EditorController& controller) { controller.deleteBackward(); });
  }

  // At the start of the text nothing goes; a selection goes whole.
  EditorTestRig rig("abc");
  rig.display->select(0);
  rig.display->command([](EditorController& controller) { controller.deleteBackward(); });
  EXPECT_EQ(rig.model(), "abc");
  rig.display->select(1, 2);
  rig.display->command([](EditorController& controller) { controller.deleteBackward(); });
  EXPECT_EQ(rig.model(), "a");
}

// ---- Hard wrap ----

std::string const kWrapWords = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp";

// The base constructor runs first, so the wrap mode is switched on with the rig already built. A
// test that needs the mode on while the document is first shown has to set it before constructing
// the rig.
struct WrapRig : EditorTestRig {
  explicit WrapRig(std::string const& text, char const* kind = "tex") : EditorTestRig(text, kind) {
    Settings::sharedSettings()->setEditorWrapMode(EditorWrapModeHard80CharacterWrap);
  }
  // Sends one character per call, so the wrap runs between keystrokes and sees the line grow. The
  // caret is placed just once; later characters go wherever a break has moved it. The text must be
  // ASCII, as a multi-byte character would be split into its bytes.
  void typeAt(int64_t at, std::string const& text) {
    display->select(at);
    for (char c : text) {
      display->type(std::string(1, c));
    }
  }
};

TEST(EditorTypingTest, HardWrapBreaksTheTypedLineAsItsOwnUndoStep) {
  WrapRig rig("start\n" + kWrapWords + "\nend");
  // The 16 words make a line of 79 characters after the 6 of "start\n", so typing starts at 85.
  // The space brings the line to 80, which still fits; the first "q" makes 81 and triggers the
  // break, and the second "q" lands on the new line.
  int64_t const lineEnd = 6 + static_cast<int64_t>(kWrapWords.size());
  rig.typeAt(lineEnd, " qq");
  EXPECT_EQ(rig.model(), "start\n" + kWrapWords + "\nqq\nend");
  // The break replaces the space instead of adding a character, so the offset is the same as
  // without a wrap: 85 + 3 = 88.
  EXPECT_EQ(rig.display->selection, hxc::Range(lineEnd + 3, 0)); // still after what was typed

  // Undo takes back the typing after the break, the break alone, then the typing before it;
  // none of them wraps again.
  ASSERT_TRUE(rig.display->undo());
  EXPECT_EQ(rig.model(), "start\n" + kWrapWords + "\nq\nend");
  ASSERT_TRUE(rig.display->undo());
  // The line is 81 characters again here, over the limit, and stays so: if an undo wrapped, the
  // user could never get back past the break.
  EXPECT_EQ(rig.model(), "start\n" + kWrapWords + " q\nend");
  ASSERT_TRUE(rig.display->undo());
  EXPECT_EQ(rig.model(), "start\n" + kWrapWords + "\nend");
}

// The wrapping rows start from a line of 79 characters, apart from the 85-letter word, so the
// first "q" is what crosses the column. They differ in what the new line must repeat: the comment
// marker, the indentation or nothing.
TEST(EditorTypingTest, HardWrapCases) {
  struct WrapCase {
    char const* name;
    std::string text;
    int64_t at; // where " qq" is typed; -1 the end of the text
    std::string expected;
  };
  // The marker takes the place of the first two letters, which keeps the line at 79 characters.
  std::string const comment = "% " + kWrapWords.substr(2);
  std::string const verbatimLine = kWrapWords;
  std::vector<WrapCase> const cases{
      {"a comment line continues its marker", comment, -1, "% " + kWrapWords.substr(2) + "\n% qq"},
      {"a double marker continues", "%%" + kWrapWords.substr(2), -1, "%%" + kWrapWords.substr(2) + "\n%%qq"},
      {"a comment after text", kWrapWords.substr(0, 70) + "% remarks", -1,
       kWrapWords.substr(0, 70) + "% remarks\n% qq"},
      {"an escaped percent is not a comment", "50\\% " + kWrapWords.substr(0, 74), -1,
       "50\\% " + kWrapWords.substr(0, 74) + "\nqq"},
      {"the indentation is kept", "    " + kWrapWords.substr(0, 75), -1, "    " + kWrapWords.substr(0, 75) + "\n    qq"},
      {"a verbatim body is left alone", "\\begin{verbatim}\n" + verbatimLine + "\n\\end{verbatim}",
       17 + static_cast<int64_t>(verbatimLine.size()),
       "\\begin{verbatim}\n" + verbatimLine + " qq\n\\end{verbatim}"},
      {"a word longer than the column stays long", std::string(85, 'w'), -1, std::string(85, 'w') + "\nqq"},
      {"a short line is not touched", "short", -1, "short qq"},
  };
  for (WrapCase const& c : cases) {
    SCOPED_TRACE(c.name);
    WrapRig rig(c.text);
    rig.typeAt(c.at < 0 ? static_cast<int64_t>(c.text.size()) : c.at, " qq");
    EXPECT_EQ(rig.model(), c.expected);
    EXPECT_EQ(rig.display->str(), c.expected);
  }
}

// The typed run is 410 characters and a line has room for 76 after its "  % " prefix, so the text
// has to break several times, each break starting from a line that an earlier one made.
TEST(EditorTypingTest, HardWrapOfALongTypedRunKeepsEveryPieceWithinTheColumn) {
  WrapRig rig("  % ");
  std::string typed;
  for (int i = 0; i < 60; ++i) {
    typed += "word" + std::to_string(i) + " ";
  }
  rig.typeAt(4, typed);
  std::string const text = rig.model();
  size_t start = 0;
  int lines = 0;
  // The bound includes the text's size so that an empty last line after a final line break would
  // be checked too; the loop leaves through the break once no further line break is found.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string const line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.rfind("  % ", 0), 0u) << line; // every piece stays an indented comment
    ++lines;
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  EXPECT_GT(lines, 3);
}

TEST(EditorTypingTest, HardWrapLeavesBlockEditsAlone) {
  // Lines that fit the column: showing them in hard-wrap mode changes nothing.
  WrapRig rig(kWrapWords + "\n" + kWrapWords);
  ASSERT_EQ(rig.model(), kWrapWords + "\n" + kWrapWords);
  // The length of 81 covers the first line, its line break and one character of the second, which
  // is enough for a block command to act on both lines.
  rig.display->select(0, static_cast<uint64_t>(kWrapWords.size()) + 2);
  rig.display->command([](EditorController& controller) { controller.toggleBlockComment(); });
  // With the marker both lines are exactly 80 characters, so the indentation that follows pushes
  // them past the column and would break them if block edits wrapped.
  EXPECT_EQ(rig.model(), "%" + kWrapWords + "\n%" + kWrapWords);
  rig.display->command([](EditorController& controller) { controller.blockIndent(); });
  rig.display->command([](EditorController& controller) { controller.blockUncomment(); });
  std::string const text = rig.model();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1); // no line was broken
  EXPECT_EQ(text.find('%'), std::string::npos);
}

TEST(EditorTypingTest, HardWrapRewrapsShownDocumentsButNotDeletionsOrCompositions) {
  std::string const longLine = "    " + kWrapWords + " " + kWrapWords;
  // Showing a document in hard-wrap mode breaks its long lines, keeping their indentation.
  Settings::sharedSettings()->setEditorWrapMode(EditorWrapModeHard80CharacterWrap);
  WrapRig rig(longLine);
  // The 163 characters become lines of 78, 78 and 13: a sixteenth word would take the first line
  // to 83. Each break replaces a space and adds the four of indentation.
  EXPECT_EQ(rig.model(), "    aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo\n"
                         "    pppp aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn\n"
                         "    oooo pppp");
  EXPECT_EQ(rig.display->str(), rig.model());

  // A long line typed while re-breaks are held back: a deletion in it re-breaks nothing; nor
  // does a composition, until the next edit after it.
  rig.display->select(static_cast<uint64_t>(rig.model().size()));
  rig.controller->suppressRebreaksDuringBlock([&] { rig.display->type(" " + kWrapWords); });
  std::string const before = rig.model();
  // The last line is now 13 + 80 = 93 characters. Without an overlong line in place, the checks
  // below would pass even if nothing were held back.
  ASSERT_GT(before.size() - before.rfind('\n') - 1, 80u);
  rig.display->select(10, 1);
  // Typing an empty string over the selected character is how the deletion is made. Comparing the
  // whole text afterwards shows that no line break was added anywhere.
  rig.display->type("");
  EXPECT_EQ(rig.model(), before.substr(0, 10) + before.substr(11));
  auto const lineBreaks = [&rig] {
    std::string const text = rig.model();
    return std::count(text.begin(), text.end(), '\n');
  };
  auto const lines = lineBreaks();
  // While the flag is set the typed "x" counts as part of a composition, so the overlong line must
  // keep its breaks; the "y" typed after it is cleared is an ordinary edit and breaks the line.
  rig.display->provisional = true;
  rig.typeAt(static_cast<int64_t>(rig.model().size()), "x");
  EXPECT_EQ(lineBreaks(), lines);
  rig.display->provisional = false;
  rig.display->type("y");
  EXPECT_GT(lineBreaks(), lines);
}

} // namespace
} // namespace zd
