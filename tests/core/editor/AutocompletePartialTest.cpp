// Completion partials: the command and argument at the caret, and the words around it.
#include <gtest/gtest.h>

#include "core/editor/AutocompletePartial.h"
#include "tests/core/editor/EditableTextSource.h"

namespace zd {
namespace {

using test::EditableTextSource;

// Puts the caret after the last code point, so the text stands for what has been typed so far. The
// source is a local that ends with this call while the tests go on to query the partial, so what a
// partial reports must not depend on the source staying alive.
std::shared_ptr<AutocompletePartial> partialTestAtEnd(char const* text) {
  EditableTextSource const source{hxc::String(text)};
  return AutocompletePartial::createAutocompletePartial(source.contentsLength(), source);
}

TEST(AutocompletePartial, WorkedCases) {
  struct PartialCase {
    char const* text;
    char const* first;
    char const* second;
    // Root and second stage join up to the text from the command's backslash to the caret:
    // "\cite{ab, c" splits into "\cite{ab, " and "c", so keys already typed belong to the root.
    char const* root;
    bool multiStage;
    bool command;
    // Counts the brace groups closed before the caret: "\frac{a}{b" gives 1, for "{a}", while the
    // closed "[width=3cm]" adds nothing.
    int64_t curly;
  };
  PartialCase const cases[] = {
      {"x \\sec", "sec", "", "\\sec", false, true, 0},
      {"\\begin{it", "begin", "it", "\\begin{", true, true, 0},
      {"\\cite{ab, c", "cite", "c", "\\cite{ab, ", true, true, 0},
      {"\\frac{a}{b", "frac", "b", "\\frac{a}{", true, true, 1},
      {"\\includegraphics[width=3cm]{fig", "includegraphics", "fig", "\\includegraphics[width=3cm]{", true, true, 0},
      {"\\includegraphics[wid", "includegraphics", "wid", "\\includegraphics[", true, false, 0},
      {"a \\\\sec", "sec", "", "\\sec", false, true, 0},
      {"\\", "", "", "\\", false, true, 0},
  };
  for (auto const& c : cases) {
    auto const partial = partialTestAtEnd(c.text);
    ASSERT_NE(partial, nullptr) << c.text;
    EXPECT_EQ(partial->firstStage(), hxc::String(c.first)) << c.text;
    EXPECT_EQ(partial->secondStage(), hxc::String(c.second)) << c.text;
    EXPECT_EQ(partial->autocompleteRoot(), hxc::String(c.root)) << c.text;
    EXPECT_EQ(partial->isMultiStage(), c.multiStage) << c.text;
    EXPECT_EQ(partial->isCommandPartial(), c.command) << c.text;
    EXPECT_EQ(partial->completedCurlyArgumentCount(), c.curly) << c.text;
    EXPECT_TRUE(partial->clearAfterPartial()) << c.text;
  }
  EXPECT_EQ(partialTestAtEnd("\\")->partialRange(), hxc::Range(0, 1));
  // Ranges are location and length: the backslash sits at 2 and "\sec" is 4 long.
  EXPECT_EQ(partialTestAtEnd("x \\sec")->partialRange(), hxc::Range(2, 4));
}

TEST(AutocompletePartial, NothingToComplete) {
  // A space, a line break or a closed argument before the caret ends the command. The star in
  // "\section*{Int" also gives no partial here, although it is accepted when it lies after the
  // caret, as the extent test shows.
  for (char const* text : {"", "no backslash", "\\textbf{x} y", "\\foo bar", "\\sec\ntion", "\\section*{Int",
                           "\\includegraphics[width=\\linewidth]{fig", "\\textbf{x}"}) {
    EXPECT_EQ(partialTestAtEnd(text), nullptr) << text;
  }
  EditableTextSource const source{hxc::String("\\sec")};
  EXPECT_EQ(AutocompletePartial::createAutocompletePartial(-1, source), nullptr);
}

// The scanner compares whole code points: U+2005C is no backslash.
TEST(AutocompletePartial, CharactersBeyondTheBasicPlane) {
  // The low sixteen bits of U+2005C are 0x005C, the backslash. A comparison cut to 16 bits would
  // start a new command there and offer "abc".
  std::u32string text = U"\\sec";
  text.push_back(0x2005C);
  text += U"abc";
  EditableTextSource const source(text);
  EXPECT_EQ(AutocompletePartial::createAutocompletePartial(source.contentsLength(), source), nullptr);
  EditableTextSource const inName(std::u32string(U"x\U0002005Cabc"));
  EXPECT_EQ(AutocompletePartial::createAutocompletePartial(inName.contentsLength(), inName), nullptr);
}

TEST(AutocompletePartial, ExtentAndWordsAroundTheCaret) {
  EditableTextSource const source{hxc::String("\\section*{Intro} more")};
  // The caret stands after "\sec", inside the name, so the text after it is not clear. The extent
  // runs on past the caret: "\section*" is 9 long and "{Intro}" 7, hence the range (0, 16).
  auto const partial = AutocompletePartial::createAutocompletePartial(4, source);
  ASSERT_NE(partial, nullptr);
  EXPECT_FALSE(partial->clearAfterPartial());
  EXPECT_EQ(partial->fullCommandText(), hxc::String("\\section*{Intro}"));
  EXPECT_EQ(partial->extractFullFirstStage(), hxc::String("section*"));
  EXPECT_EQ(partial->fullRange(), hxc::Range(0, 16));

  EditableTextSource const spaced{hxc::String("\\sec more")};
  // Without an argument the extent takes in the space after the name, which the extracted first
  // stage leaves out.
  EXPECT_EQ(AutocompletePartial::createAutocompletePartial(2, spaced)->fullCommandText(), hxc::String("\\sec "));
  EXPECT_EQ(AutocompletePartial::createAutocompletePartial(2, spaced)->extractFullFirstStage(), hxc::String("sec"));

  EditableTextSource const cite{hxc::String("\\cite{alpha, beta}")};
  auto const inKey = AutocompletePartial::createAutocompletePartial(15, cite); // inside "beta"
  ASSERT_NE(inKey, nullptr);
  EXPECT_EQ(inKey->fullCommandText(), hxc::String("\\cite{alpha, beta}"));
  EXPECT_EQ(inKey->extractClosestCurlyArgument(), hxc::String("beta"));
  auto const inFirst = AutocompletePartial::createAutocompletePartial(8, cite);
  EXPECT_EQ(inFirst->extractClosestCurlyArgument(), hxc::String("alpha"));
  EXPECT_EQ(inFirst->extractCurlyArgumentNudge(-1, 1).second, false);

  // Braces do not nest: the first closing brace ends the argument.
  EditableTextSource const nested{hxc::String("\\textbf{a{b}c")};
  // The brace after "b" closes the argument opened before "a", so "c" is plain text, as in
  // "\textbf{x} y".
  EXPECT_EQ(AutocompletePartial::createAutocompletePartial(nested.contentsLength(), nested), nullptr);
}

} // namespace
} // namespace zd
