// The editor's continuous spell checking: misspelt words underlined over the syntax colours,
// command names left alone by the pane, the setting stored once when the view turns it off,
// re-checking after an edit, and no dictionary.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <memory>

#include "common/core/Deferred.h"
#include "core/settings/Settings.h"
#include "platform/appkit/SpellChecker.h"
#include "tests/core/CoreTestSupport.h"
#include "ui/editor/ZDOSXEditor.h"

namespace zd {
namespace {

// A non-null result from init means the dictionary could not be loaded. The helper turns that into
// a null pointer, which its callers answer with a skip, so a machine without the dictionary does
// not report a failure.
std::shared_ptr<SpellChecker> spellingTestChecker() {
  auto checker = std::make_shared<SpellChecker>();
  if (checker->init("/usr/share/hunspell", "en_US") != nullptr) {
    return nullptr;
  }
  return checker;
}

// The marked words, as text.
std::vector<std::string> spellingTestMarkedWords(ZDOSXTextView* view) {
  std::vector<std::string> words;
  std::u16string const& text = view->textStorage().string();
  for (auto const& mark : view->spellingMarks()) {
    // A mark counts UTF-16 units, so the word is cut from the storage's UTF-16 text before it is
    // converted. In "A wrod.\n" a mark at 2 of length 4 gives "wrod"; cutting from the UTF-8 form
    // would go wrong after a character beyond ASCII.
    words.push_back(QString::fromStdU16String(text.substr(static_cast<size_t>(mark.location), mark.length)).toStdString());
  }
  return words;
}

// Keeps the user's setting as the test found it.
struct SpellingSettingRestorer {
  SpellingSettingRestorer() : was(Settings::sharedSettings()->continuousSpellCheck()) {}
  // The settings object is shared between tests, so a value left behind would change later ones.
  // The tests that use this declare it ahead of their editor: destructors run in reverse, so the
  // editor is gone before the old value is written, and a failed ASSERT restores it too.
  ~SpellingSettingRestorer() { Settings::sharedSettings()->setContinuousSpellCheck(was); }
  bool was;
};

std::u16string spellingTestU16(char const* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

TEST(EditorSpelling, MarksMisspeltWordsButNotCommandNames) {
  auto checker = spellingTestChecker();
  if (!checker) {
    GTEST_SKIP() << "hunspell-en-us is not installed";
  }
  SpellingSettingRestorer restorer;
  Settings::sharedSettings()->setContinuousSpellCheck(true);
  // The CR LF counts as two units in the offsets. The first line is 23 units long, so "This"
  // starts at 25 and "sentense" at 30; a mark that took the break for one unit would cut out the
  // wrong letters.
  char const* source = "\\documentclass{article}\r\nThis sentense has a wrod.\n";

  // The pane keeps marks off command names.
  ZDOSXEditor editor;
  editor.resize(600, 400);
  editor.show();
  ZDOSXTextView* view = editor.textView();
  EXPECT_TRUE(view->isContinuousSpellCheckingEnabled()); // follows the setting
  view->setSpellChecker(checker);
  view->setSyntaxColours({QColor(Qt::black), QColor(0, 0, 200)});
  editor.setDisplayedText(spellingTestU16(source));
  // Units 0 to 13 are the backslash and the thirteen letters of the name, so index 3, probed
  // below, lies inside the highlighted stretch.
  view->highlightRange(hxc::Range(0, 14), 1);
  view->flushHighlight();
  // Read after the flush and before the check, so that a difference in the later comparison can
  // come only from the marks.
  QColor const commandColour = view->displayedColourAt(3);
  view->checkSpellingOfVisibleText();
  EXPECT_EQ(spellingTestMarkedWords(view), (std::vector<std::string>{"sentense", "wrod"}));
  EXPECT_EQ(view->displayedColourAt(3), commandColour); // the marks leave the colours alone

  // An edit is checked again (here the next paragraph gains a misspelling).
  editor.setDisplayedText(spellingTestU16("\\documentclass{article}\r\nThis sentence has a wrod. Anothr\n"));
  view->checkSpellingOfVisibleText();
  // "sentense" was corrected in the new text and has to leave the list: a check replaces the old
  // marks instead of adding to them.
  EXPECT_EQ(spellingTestMarkedWords(view), (std::vector<std::string>{"wrod", "Anothr"}));
  // Without being asked: the view checks once the event loop runs after the change.
  editor.setDisplayedText(spellingTestU16("Nothing wrong here.\n\nBut here thre is.\n"));
  QCoreApplication::processEvents();
  EXPECT_EQ(spellingTestMarkedWords(view), (std::vector<std::string>{"thre"}));

  // A text view on its own marks every misspelt word, command names too.
  ZDOSXTextView bare;
  bare.resize(600, 400);
  bare.show();
  bare.setSpellChecker(checker);
  bare.setContinuousSpellCheckingEnabled(true);
  bare.setDisplayedText(spellingTestU16(source));
  bare.checkSpellingOfVisibleText();
  // With no pane to filter the words, the command name is marked as well, without its backslash.
  // The words are compared in text order.
  EXPECT_EQ(spellingTestMarkedWords(&bare), (std::vector<std::string>{"documentclass", "sentense", "wrod"}));
}

// Regression: the names a document gives its commands (packages, environments, labels, keys,
// files, fonts) were underlined as misspelt words; prose in arguments still is.
TEST(EditorSpelling, NamesInArgumentsAreNotMarkedProseIs) {
  auto checker = spellingTestChecker();
  if (!checker) {
    GTEST_SKIP() << "hunspell-en-us is not installed";
  }
  SpellingSettingRestorer restorer;
  Settings::sharedSettings()->setContinuousSpellCheck(true);
  ZDOSXEditor editor;
  editor.resize(900, 600);
  editor.show();
  ZDOSXTextView* view = editor.textView();
  view->setSpellChecker(checker);
  struct Case {
    char const* source;
    std::vector<std::string> marked;
  } const cases[] = {
      {"\\usepackage{graphicx}\n", {}},
      {"\\usepackage[utf8]{inputenc}\n", {}},
      {"\\usepackage{amsmath, amssymb,\n  hyperref}\n", {}},
      {"\\documentclass[a4paper]{scrartcl}\n", {}},
      // A package's and a class's options are names too.
      {"\\usepackage[backend=biber,style=authoryear,maxnames=2]{biblatex}\n", {}},
      {"\\documentclass[twocolumn, draftt]{article}\n", {}},
      {"\\section[Shrt titel]{Long}\n", {"Shrt", "titel"}},
      {"\\usetikzlibrary{arrows.meta}\n", {}},
      {"\\begin{itemize}\n\\end{itemize}\n", {}},
      {"\\label{sec:intro} \\ref{sec:intro} \\cite[p.~3]{knuthb} \\cite*{lamportx}\n", {}},
      {"\\input{chapters/typesettng} \\includegraphics[width=3cm]{figures/plott}\n", {}},
      {"\\setmainfont{Libertinus Serif}\n", {}},
      {"\\section{Teh wrod}\n", {"Teh", "wrod"}},
      {"\\textbf{anothr} \\emph{wrod}\n", {"anothr", "wrod"}},
      {"\\href{https://example.org}{a wrod}\n", {"wrod"}},
      {"{graphicx} and wrod\n", {"graphicx", "wrod"}},
      {"\\usepackage{graphicx} Anothr wrod\n", {"Anothr", "wrod"}},
  };
  for (auto const& c : cases) {
    editor.setDisplayedText(spellingTestU16(c.source));
    view->checkSpellingOfVisibleText();
    EXPECT_EQ(spellingTestMarkedWords(view), c.marked) << c.source;
  }
}

TEST(EditorSpelling, TurningItOffClearsMarksAndStoresTheSettingOnce) {
  auto checker = spellingTestChecker();
  if (!checker) {
    GTEST_SKIP() << "hunspell-en-us is not installed";
  }
  SpellingSettingRestorer restorer;
  auto settings = Settings::sharedSettings();
  settings->setContinuousSpellCheck(true);
  ZDOSXEditor editor;
  editor.resize(600, 400);
  editor.show();
  ZDOSXTextView* view = editor.textView();
  view->setSpellChecker(checker);
  editor.setDisplayedText(spellingTestU16("A wrod.\n"));
  view->checkSpellingOfVisibleText();
  // Without a mark to begin with, the empty lists expected below would prove nothing.
  ASSERT_EQ(view->spellingMarks().size(), 1u);

  int writes = 0;
  // Registered after the setting was switched on, so the count starts with the view's own change.
  auto token = settings->observable()->addObserverBlock([&writes] { ++writes; });
  view->setContinuousSpellCheckingEnabled(false);
  // The pane follows the setting, so the stored change comes back to the view; that round trip
  // must not store it a second time.
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(settings->continuousSpellCheck());
  EXPECT_TRUE(view->spellingMarks().empty());
  view->setContinuousSpellCheckingEnabled(false);
  // Asking for the state the view already has writes nothing.
  EXPECT_EQ(writes, 1);
  view->checkSpellingOfVisibleText();
  EXPECT_TRUE(view->spellingMarks().empty());

  // Turning the setting on again turns the pane's view on.
  settings->setContinuousSpellCheck(true);
  // This write is the test's own; the view follows it without storing the value again.
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(view->isContinuousSpellCheckingEnabled());
  view->checkSpellingOfVisibleText();
  EXPECT_EQ(view->spellingMarks().size(), 1u);
}

TEST(EditorSpelling, WithoutADictionaryNothingIsMarked) {
  SpellingSettingRestorer restorer;
  Settings::sharedSettings()->setContinuousSpellCheck(true);
  test::ScratchFolder folder;
  auto empty = std::make_shared<SpellChecker>();
  // Nothing is written under "none", so loading fails and leaves a checker object that has no
  // dictionary.
  EXPECT_NE(empty->init(folder.path("none"), "en_US"), nullptr);
  ZDOSXEditor editor;
  editor.resize(600, 400);
  editor.show();
  ZDOSXTextView* view = editor.textView();
  // Both a checker that failed to load and no checker at all must yield no marks, rather than
  // treating each word as unknown.
  for (auto const& checker : {empty, std::shared_ptr<SpellChecker>()}) {
    view->setSpellChecker(checker);
    editor.setDisplayedText(spellingTestU16("A wrod and anothr.\n"));
    view->checkSpellingOfVisibleText();
    EXPECT_TRUE(view->spellingMarks().empty());
  }
}

TEST(EditorSpelling, CommandNamesAndTheSpellingState) {
  std::u16string const text = u"\\section{Intro} x\\y";
  struct Case {
    int64_t index;
    bool ignored;
  };
  // A word is ignored when the unit just before it is a backslash: index 1 follows the one at 0,
  // and 18 the one at 17. Index 0 has nothing before it, and 17 is itself a backslash after "x".
  for (auto const& c : {Case{0, false}, Case{1, true}, Case{9, false}, Case{18, true}, Case{17, false}}) {
    EXPECT_EQ(ignoreMisspeltWord(text, c.index, 1), c.ignored) << c.index;
  }
  ZDOSXEditor editor;
  editor.setDisplayedText(text);
  struct StateCase {
    int64_t state;
    hxc::Range range;
    int64_t expected;
  };
  // Over a command name the spelling bit is cleared and the grammar bit kept, so both flags on
  // "section" (1, length 7) leave grammar alone. "Intro" (9, length 5) and the lone backslash at 0
  // keep their spelling bit.
  StateCase const states[] = {
      {kSpellingStateSpellingFlag, hxc::Range(1, 7), 0},
      {kSpellingStateSpellingFlag | kSpellingStateGrammarFlag, hxc::Range(1, 7), kSpellingStateGrammarFlag},
      {kSpellingStateGrammarFlag, hxc::Range(1, 7), kSpellingStateGrammarFlag},
      {kSpellingStateSpellingFlag, hxc::Range(9, 5), kSpellingStateSpellingFlag},
      {kSpellingStateSpellingFlag, hxc::Range(0, 1), kSpellingStateSpellingFlag},
  };
  for (auto const& c : states) {
    EXPECT_EQ(editor.textViewShouldSetSpellingState(c.state, c.range), c.expected) << c.state << " at " << c.range.location;
  }
}

} // namespace
} // namespace zd
