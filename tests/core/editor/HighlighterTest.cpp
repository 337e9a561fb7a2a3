// The highlighter's steps: state layout, dispatch, comparison, the LaTeX mode with its switches,
// the code-language, BibTeX and Markdown modes, and the tables.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/editor/HighlighterTestSupport.h"

namespace zd {
namespace {

using test::highlightLettersOf;
using test::highlightStatesOf;

struct HighlightClassCase {
  uint8_t engine;
  char const* text;
  char const* classes;
};

TEST(HighlighterStep, StateLayoutAfterBackslashAndInVerbatimBody) {
  auto states = highlightStatesOf("\\", ZDHighlighterEngineLatex);
  ASSERT_EQ(states.size(), 1u);
  // Bytes from the least significant: 1, 0, 0, 0, 1, 2, 2, 0.
  EXPECT_EQ(states[0], 0x0002020100000001ull);

  states = highlightStatesOf("\\begin{verbatim}x", ZDHighlighterEngineLatex);
  // Bytes 0, 0, 0, 0, 7, 0, 1, 0: word 0, mode 7, class plain, continuation only.
  EXPECT_EQ(states.back(), 0x0001000700000000ull);
}

TEST(HighlighterStep, ComparisonIgnoresFlagsOnly) {
  ZDHighlightState const a = makeHighlightState(6, 1, 2, 2);
  EXPECT_TRUE(ZDHighlightStatesAreEqual(a, makeHighlightState(6, 1, 2, 1)));
  EXPECT_FALSE(ZDHighlightStatesAreEqual(a, makeHighlightState(6, 1, 0, 2)));
  EXPECT_FALSE(ZDHighlightStatesAreEqual(a, makeHighlightState(6, 7, 2, 2)));
  EXPECT_FALSE(ZDHighlightStatesAreEqual(a, makeHighlightState(7, 1, 2, 2)));
}

TEST(HighlighterStep, ModesAboveTheLastAndPlainText) {
  ZDHighlightLookaround window{};
  window.characters[0] = U'\\';
  ZDHighlightState out = 123;
  performHighlight(&window, makeHighlightState(5, 25, 2, 3), &out, nullptr);
  EXPECT_EQ(out, kZDHighlightStateReset);
  // Plain text passes the incoming state through with the class made plain.
  ZDHighlightState const incoming = makeHighlightState(0x1234, 0, 3, 0);
  performHighlight(&window, incoming, &out, nullptr);
  EXPECT_EQ(out, makeHighlightState(0x1234, 0, 0, 0));
  EXPECT_EQ(highlightLettersOf("\\x%$", ZDHighlighterEnginePlainText), "....");
}

TEST(HighlighterStep, WindowSlidesByOne) {
  ZDHighlightLookaround window{};
  for (int i = 0; i < kZDHighlightLookaroundSize; ++i) {
    window.characters[i] = static_cast<char32_t>(i + 1);
  }
  ZDHighlightLookaroundAppendAndSlide(&window, U'z');
  EXPECT_EQ(window.characters[0], 2u);
  EXPECT_EQ(window.characters[98], 100u);
  EXPECT_EQ(window.characters[99], U'z');
}

// Past the end of the window's store and back to its start, every slot holds what it should.
TEST(HighlighterStep, WindowSlidesAlongItsWholeStore) {
  ZDHighlightLookaround window{};
  for (int i = 0; i < kZDHighlightLookaroundSize; ++i) {
    window.characters[i] = static_cast<char32_t>(i);
  }
  int64_t const slides = 3 * ZDHighlightLookaround::kStoreSize + 7;
  for (int64_t step = 1; step <= slides; ++step) {
    ZDHighlightLookaroundAppendAndSlide(&window, static_cast<char32_t>(step + kZDHighlightLookaroundSize - 1));
    for (int64_t slot : {int64_t{0}, int64_t{1}, kZDHighlightLookaroundSize / 2, kZDHighlightLookaroundSize - 1}) {
      ASSERT_EQ(window.characters[slot], static_cast<char32_t>(step + slot)) << step << " " << slot;
    }
  }
}

// Characters are whole code points: U+2005C and U+20025 share their low 16 bits with "\" and "%".
TEST(HighlighterStep, CharactersBeyondTheBasicPlaneAreNotAsciiPunctuation) {
  hxc::String text("a");
  text.appendCharacter(0x2005C);
  text.appendCharacter(U'b');
  text.appendCharacter(0x20025);
  text.appendCharacter(U'c');
  EXPECT_EQ(highlightLettersOf(text, ZDHighlighterEngineLatex), ".....");
}

TEST(HighlighterLatex, ClassesOfLatexConstructs) {
  HighlightClassCase const cases[] = {
      // One-character commands open neither comments nor maths.
      {1, "\\%x\\$y", "CC.CC."},
      // The second dollar closes what the first opened.
      {1, "$$x$$", "mm.mm"},
      {1, "\\[x\\]", "CC.CC"},
      {1, "\\(a\\)", "CCmCC"},
      {1, "\\(\\alpha\\)", "CCmmmmmmCC"},
      // A comment in maths runs to the end of the line, the maths resumes after it.
      {1, "$a%b\nc$d", "mmcccmm."},
      {1, "%ab\nx", "cccc."},
      {1, "\\section{A}%c", "CCCCCCCC...cc"},
      {1, "\\begin{verbatim}x%y\\end{verbatim}z", "CCCCCC.........." "..." "CCCC.........." "."},
      {1, "\\begin{comment}x%y\\end{comment}z", "CCCCCC........." "ccc" "CCCC........." "."},
      {1, "\\verbatiminput{f}", "CCCCCCCCCCCCCC..."},
      {1, "\\verb|a%b|c", "CCCCC....." "."},
      {1, "\\lstinline[language=C]{x}y", "CCCCCCCCCC" "................"},
      {1, "\\mintinline{c}{x}y", "CCCCCCCCCCC." "......"},
      {1, "\\path|a%b|c", "CCCCC....." "."},
      {1, "\\detokenize{a%b}c", "CCCCCCCCCCC....." "."},
      // Half a switch text is ordinary LaTeX.
      {1, "\\begin{verba", "CCCCCC......"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(highlightLettersOf(c.text, c.engine), c.classes) << c.text;
  }
}

TEST(HighlighterLatex, SwitchesEnterTheirModesAfterTheirLastCharacter) {
  struct ModeCase {
    char const* text;
    uint8_t modeAfter;
  };
  ModeCase const cases[] = {
      {"\\begin{verbatim}", ZDHighlighterEngineVerbatim},
      {"\\begin{Verbatim}", ZDHighlighterEngineVerbatimCapital},
      {"\\begin{lstlisting}", ZDHighlighterEngineLstlisting},
      {"\\begin{minted}{python}", ZDHighlighterEngineMintedPython},
      {"\\begin{minted}{c}", ZDHighlighterEngineMinted},
      {"\\begin{knitrout}", ZDHighlighterEngineKnitrout},
      {"\\begin{luacode*}", ZDHighlighterEngineLuacodeStar},
      {"\\begin{luacode}", ZDHighlighterEngineLuacode},
      {"\\begin{code}", ZDHighlighterEngineHaskellCode},
      {"\\begin{python}", ZDHighlighterEnginePythonEnvironment},
      {"\\Sexpr{", ZDHighlighterEngineInlineR},
      {"\\Configure{", ZDHighlighterEngineRawArgument},
      {"\\regexp{", ZDHighlighterEngineRawArgument},
      {"\\verbatiminput", ZDHighlighterEngineLatex},
      {"\\verbx", ZDHighlighterEngineInlineVerbatim},
      {"\\mintinline{c}", ZDHighlighterEngineDetokenized},
  };
  for (auto const& c : cases) {
    auto const states = highlightStatesOf(c.text, ZDHighlighterEngineLatex);
    EXPECT_EQ(highlightMode(states.back()), c.modeAfter) << c.text;
  }
  // "begin{minted}" followed by another language: the brace group is still LaTeX text stepped in
  // mode 13, whose body ends at its end marker.
  auto const minted = highlightStatesOf("\\begin{minted}{c}x\\end{minted}y", ZDHighlighterEngineLatex);
  EXPECT_EQ(highlightMode(minted.back()), ZDHighlighterEngineLatex);
}

TEST(HighlighterLatex, FlagsOfContinuationAndCompletion) {
  auto const states = highlightStatesOf("a\\verb|x|%c\n$%m$", ZDHighlighterEngineLatex);
  auto flags = [&](size_t i) { return highlightFlags(states[i]); };
  EXPECT_EQ(flags(0), kZDHighlightFlagCompletionAllowed);
  EXPECT_EQ(flags(1), kZDHighlightFlagCompletionAllowed); // the backslash
  EXPECT_EQ(flags(2), kZDHighlightFlagCompletionAllowed | kZDHighlightFlagContinuation);
  EXPECT_EQ(flags(5), kZDHighlightFlagCompletionAllowed | kZDHighlightFlagContinuation); // "b"
  EXPECT_EQ(flags(6), kZDHighlightFlagContinuation); // the delimiter
  EXPECT_EQ(flags(7), 0);                            // inline verbatim body
  EXPECT_EQ(flags(9), 0);                            // "%" opening a comment
  EXPECT_EQ(flags(10), 0);
  EXPECT_EQ(flags(13), kZDHighlightFlagCompletionAllowed); // "%" opening a comment in maths keeps it
  EXPECT_EQ(flags(14), 0);
}

TEST(HighlighterLatex, KnitrChunkHeadersOnlyInWovenDocuments) {
  auto const woven = highlightStatesOf("<<echo=TRUE>>=\nx <- 1\n@\nz", ZDHighlighterEngineLatex, true);
  EXPECT_EQ(highlightMode(woven[13]), ZDHighlighterEngineRChunk); // after "="
  EXPECT_EQ(highlightFlags(woven[0]), kZDHighlightFlagCompletionAllowed | kZDHighlightFlagContinuation);
  EXPECT_EQ(highlightFlags(woven[1]), kZDHighlightFlagContinuation);
  EXPECT_EQ(highlightMode(woven.back()), ZDHighlighterEngineLatex); // "@" and a line feed end the chunk
  auto const notHeader = highlightStatesOf("<<a>b>>=x", ZDHighlighterEngineLatex, true);
  EXPECT_EQ(highlightMode(notHeader.back()), ZDHighlighterEngineLatex);
  auto const plain = highlightStatesOf("<<echo=TRUE>>=x", ZDHighlighterEngineLatex, false);
  EXPECT_EQ(highlightMode(plain.back()), ZDHighlighterEngineLatex);

  ZDHighlightLookaround window{};
  std::u32string const header = U"<<a>>=";
  for (size_t i = 0; i < header.size(); ++i) {
    window.characters[i] = header[i];
  }
  EXPECT_EQ(checkForKnitr(&window), 6u);
}

TEST(HighlighterLanguages, ClassesOfCodeBibtexAndMarkdown) {
  HighlightClassCase const cases[] = {
      // Python environment: identifier, string, comment, plain line break, end marker.
      {1, "\\begin{python}\nx = 'a' # c\n\\end{python}z",
       "CCCCCC........." "....sss.ccc." "CCCC........" "."},
      // A keyword is a prefix at the start of a word; digits end words.
      {4, "iffy x1if 'if'if", "CCCC...CC.ssss.."},
      // The end marker inside a string does not end the environment.
      {1, "\\begin{python}\"\\end{python}\"\\end{python}z",
       "CCCCCC........" "ssssssssssssss" "CCCC........" "."},
      // Lua block comments end only with their closer.
      {1, "\\begin{luacode}--[[a]]b]]--x\\end{luacode}", "CCCCCC........." "cccccccccccc." "CCCC........."},
      {1, "\\begin{code}{-a-}x\\end{code}", "CCCCCC......" "ccccc." "CCCC......"},
      // Inline R ends at the first closing brace outside strings.
      {1, "\\Sexpr{\"}\"}y", "CCCCCC." "sss." "."},
      // One-letter R names make every word that begins with them a keyword.
      {5, "Tukey Total x", "CCCCC.CCCCC.."},
      {2, "@article{k, title = \"A\\\"b\"}", "CCCCCCCC............" "ssssss" "."},
      {2, "\"a\nb", "sss."},
      {3, "  > # T\nx#y\n# h\n", "....CCC." "...." "CCC."},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(highlightLettersOf(c.text, c.engine), c.classes) << c.text;
  }
  auto const inlineR = highlightStatesOf("\\Sexpr{x}y", ZDHighlighterEngineLatex);
  EXPECT_EQ(highlightMode(inlineR[8]), ZDHighlighterEngineLatex);
  EXPECT_EQ(highlightFlags(inlineR[8]), 0);
  // Whole-file modes are never left.
  EXPECT_EQ(highlightMode(highlightStatesOf("x\\end{python}}@\n", 4).back()), ZDHighlighterEnginePython);
  EXPECT_EQ(highlightMode(highlightStatesOf("x}@\n", 5).back()), ZDHighlighterEngineR);
}

TEST(HighlighterTables, ModeSwitchListOrderAndLanguageRecords) {
  auto const switches = highlightModeSwitches();
  ASSERT_EQ(switches.size(), 20u);
  EXPECT_EQ(switches[11].text, "verbatiminput");
  EXPECT_EQ(switches[12].text, "verb");
  EXPECT_EQ(switches[7].mode, ZDHighlighterEngineMintedPython);
  EXPECT_EQ(highlightPythonKeywords().size(), 92u);
  EXPECT_EQ(highlightRKeywords().size(), 1293u);
  EXPECT_EQ(highlightHaskellKeywords().size(), 31u);
  EXPECT_EQ(highlightLuaKeywords().size(), 4u);
  for (uint8_t mode : {4, 5, 6, 11, 12, 15, 16, 17, 18}) {
    ASSERT_NE(highlightLanguageForMode(mode), nullptr) << int(mode);
    EXPECT_EQ(highlightLanguageForMode(mode)->ownMode, mode);
  }
  EXPECT_EQ(highlightLanguageForMode(7), nullptr);
  EXPECT_EQ(highlightLanguageForMode(6)->endMarker, "@\n");
  EXPECT_EQ(highlightLanguageForMode(5)->returnMode, 5);
  EXPECT_EQ(highlightEndMarkerForMode(13), "\\end{minted}");
  EXPECT_EQ(highlightEndMarkerForMode(24), "}");
  EXPECT_TRUE(latexSingleCharacterCommandSet().isMember(U'|'));
  EXPECT_FALSE(latexSingleCharacterCommandSet().isMember(U' '));
  EXPECT_FALSE(latexSingleCharacterCommandSet().isMember(U'@'));
}

} // namespace
} // namespace zd
