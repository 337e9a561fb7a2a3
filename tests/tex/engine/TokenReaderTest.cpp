// Tests of the token reader: category codes and states, ^^ forms in both character modes and
// inside control-sequence names, the end-of-line character, \everyeof and \endinput at the end
// of a file, invalid characters, and the end of input without \end (texts as pdfTeX writes
// them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"

namespace {

using hxt::test::InputCore;

constexpr int32_t tokenReaderTok(int32_t cmd, int32_t chr) { return (cmd << 21) + chr; }
constexpr int32_t tokenReaderLetterTok(int32_t c) { return tokenReaderTok(hxt::letter, c); }
constexpr int32_t tokenReaderOtherTok(int32_t c) { return tokenReaderTok(hxt::other_char, c); }

// The category codes plain TeX gives the characters these tests use.
void plainCatcodes(InputCore& t) {
  t.core->cat_code('{') = hxt::left_brace;
  t.core->cat_code('}') = hxt::right_brace;
  t.core->cat_code('^') = hxt::sup_mark;
  t.core->cat_code('$') = hxt::math_shift;
  t.core->cat_code('#') = hxt::mac_param;
}

TEST(TokenReader, StatesAndCategoriesGiveTheExpectedTokens) {
  InputCore t;
  plainCatcodes(t);
  int32_t const par = hxt::cs_token_flag + t.st().par_loc;
  int32_t const space = hxt::space_token;
  struct Case {
    char const* text;
    std::vector<int32_t> tokens;
  };
  int32_t const ab = hxt::cs_token_flag + t.csNamed("ab");
  std::vector<Case> const cases = {
      // Blanks after a control word are skipped; the end of line is one space.
      {"\\ab  x y  z\n", {ab, tokenReaderLetterTok('x'), space, tokenReaderLetterTok('y'), space, tokenReaderLetterTok('z'), space}},
      // Leading blanks of a line are skipped; an empty line is \par.
      {"x\n   y\n\nz", {tokenReaderLetterTok('x'), space, tokenReaderLetterTok('y'), space, par, tokenReaderLetterTok('z'), space}},
      // A comment drops the rest of the line with its end.
      {"x% comment\ny", {tokenReaderLetterTok('x'), tokenReaderLetterTok('y'), space}},
      // A one-character control symbol leaves the state at mid_line; a control space skips.
      {"\\{ x\\  y", {hxt::cs_token_flag + hxt::single_base + '{', space, tokenReaderLetterTok('x'),
                      hxt::cs_token_flag + hxt::single_base + ' ', tokenReaderLetterTok('y'), space}},
      // Braces, math shift and parameter characters.
      {"{$#}", {tokenReaderTok(hxt::left_brace, '{'), tokenReaderTok(hxt::math_shift, '$'), tokenReaderTok(hxt::mac_param, '#'),
                tokenReaderTok(hxt::right_brace, '}'), space}},
      // A character of category ignored disappears (^^@ is code 0).
      {"a^^@b", {tokenReaderLetterTok('a'), tokenReaderLetterTok('b'), space}},
      // A lone superscript character is itself.
      {"^x", {tokenReaderTok(hxt::sup_mark, '^'), tokenReaderLetterTok('x'), space}},
  };
  for (Case const& c : cases) {
    t.pushInputText(c.text);
    EXPECT_EQ(t.tokens(c.tokens.size()), c.tokens) << c.text;
    t.core->end_file_reading();
  }
}

TEST(TokenReader, HatHatFormsGiveTheirCodes) {
  struct Case {
    bool unicode;
    char const* text;
    std::vector<int32_t> tokens;
  };
  std::vector<Case> const cases = {
      {false, "^^4d", {tokenReaderLetterTok('M')}},
      // ^^M is 77 - 64 = 13: the end of line, which ends the line here as a space.
      {false, "x^^Mignored", {tokenReaderLetterTok('x'), hxt::space_token, tokenReaderLetterTok('y')}},
      // Upper-case D is no hexadecimal digit: ^^4 is 52 + 64 = 116, then D.
      {false, "^^4D", {tokenReaderLetterTok('t'), tokenReaderLetterTok('D')}},
      {false, "^^ff", {tokenReaderOtherTok(255)}},
      // Unicode mode's four- and six-digit forms; one above 0xFFFF gives its surrogate pair.
      {true, "^^^^0041", {tokenReaderLetterTok('A')}},
      {true, "^^^^^^01f600", {tokenReaderOtherTok(0xD83D), tokenReaderOtherTok(0xDE00)}},
      // Too few digits: ^^^ is code 30, then ^ and the digits.
      {true, "^^^^004", {tokenReaderOtherTok(30), tokenReaderTok(hxt::sup_mark, '^'), tokenReaderOtherTok('0'), tokenReaderOtherTok('0'),
                         tokenReaderOtherTok('4')}},
      // Not in 8-bit mode.
      {false, "^^^^0041", {tokenReaderOtherTok(30), tokenReaderTok(hxt::sup_mark, '^'), tokenReaderOtherTok('0'), tokenReaderOtherTok('0'),
                          tokenReaderOtherTok('4'), tokenReaderOtherTok('1')}},
      {true, "^^e9", {tokenReaderOtherTok(0xE9)}},
  };
  for (Case const& c : cases) {
    InputCore t(c.unicode);
    plainCatcodes(t);
    t.pushInputText(std::string(c.text) + "\ny");
    EXPECT_EQ(t.tokens(c.tokens.size()), c.tokens) << c.text << (c.unicode ? " (Unicode)" : "");
  }
}

TEST(TokenReader, HatHatFormsInsideControlSequenceNamesAreReducedInPlace) {
  for (bool unicode : {false, true}) {
    InputCore t(unicode);
    plainCatcodes(t);
    int32_t const abc = t.csNamed("abc");
    t.pushInputText("\\a^^62c x\\^^5c\\^^41q");
    EXPECT_EQ(t.tokens(4),
              (std::vector<int32_t>{hxt::cs_token_flag + abc, tokenReaderLetterTok('x'),
                                    hxt::cs_token_flag + hxt::single_base + '\\',
                                    hxt::cs_token_flag + t.csNamed("Aq")}));
    // 20 characters before the end of line; each of the three forms lost 3 of its 4.
    EXPECT_EQ(t.core->limit() - t.core->start(), 20 - 3 * 3);
  }
}

// Unicode mode's four-digit form in a name is reduced in place as well (it loses 7 of its 8).
TEST(TokenReader, FourDigitFormInsideAControlSequenceNameIsReducedInPlace) {
  InputCore t(true);
  plainCatcodes(t);
  int32_t const abc = t.csNamed("abc");
  t.pushInputText("\\a^^^^0062c x");
  EXPECT_EQ(t.tokens(2), (std::vector<int32_t>{hxt::cs_token_flag + abc, tokenReaderLetterTok('x')}));
  EXPECT_EQ(t.core->limit() - t.core->start(), 13 - 7); // 13 characters before the end of line
}

TEST(TokenReader, EndLineCharDecidesTheEndOfEachLine) {
  struct Case {
    bool unicode;
    int32_t endLineChar;
    int32_t escapeAtEnd; // what "\" at the end of a line gives
  };
  std::vector<Case> const cases = {
      {false, '\r', hxt::cs_token_flag + hxt::single_base + '\r'},
      {false, -1, hxt::cs_token_flag + hxt::null_cs},
      {false, 256, hxt::cs_token_flag + hxt::null_cs},
      {true, 256, hxt::cs_token_flag + hxt::null_cs},
      {true, -1, hxt::cs_token_flag + hxt::null_cs},
      {true, 'z', hxt::cs_token_flag + hxt::single_base + 'z'},
  };
  for (Case const& c : cases) {
    InputCore t(c.unicode);
    t.core->end_line_char() = c.endLineChar;
    t.pushInputText("a\n\\\nb");
    std::vector<int32_t> expected{tokenReaderLetterTok('a')};
    if (c.endLineChar == '\r') {
      expected.push_back(hxt::space_token);
    } else if (c.endLineChar == 'z') {
      expected.push_back(tokenReaderLetterTok('z'));
    }
    expected.push_back(c.escapeAtEnd);
    expected.push_back(tokenReaderLetterTok('b'));
    EXPECT_EQ(t.tokens(expected.size()), expected)
        << c.endLineChar << (c.unicode ? " (Unicode)" : "");
  }
}

TEST(TokenReader, EveryEofIsReadOnceAtTheEndOfAFile) {
  InputCore t;
  t.core->end_line_char() = -1;
  int32_t const list = t.core->get_avail();
  t.core->info(list) = 0;
  int32_t const q = t.core->get_avail();
  t.core->info(q) = tokenReaderOtherTok('!');
  t.core->link(list) = q;
  t.core->every_eof() = list;
  t.pushInputText("abc", "inner.tex");
  t.pushInputText("x");
  t.core->end_file_reading(); // back in inner.tex, as after \input inner
  EXPECT_EQ(t.tokens(4),
            (std::vector<int32_t>{tokenReaderLetterTok('a'), tokenReaderLetterTok('b'), tokenReaderLetterTok('c'), tokenReaderOtherTok('!')}));
  int32_t const inputPtr = t.st().input_ptr;
  // The file ends after the list; the next line comes from the terminal, which is at its end.
  EXPECT_EQ(t.exitCodeOf([&] { t.nextToken(); }), 1);
  EXPECT_LT(t.st().input_ptr, inputPtr);
  EXPECT_NE(t.log().find("! Emergency stop.\n<*> \n"), std::string::npos) << t.log();
  EXPECT_NE(t.log().find("*** (job aborted, no legal \\end found)"), std::string::npos);
}

TEST(TokenReader, EndInputEndsTheFileWithoutEveryEof) {
  InputCore t;
  t.core->end_line_char() = -1;
  int32_t const list = t.core->get_avail();
  t.core->info(list) = 0;
  t.core->every_eof() = list; // not empty: the file would otherwise end with it
  int32_t const q = t.core->get_avail();
  t.core->info(q) = tokenReaderOtherTok('!');
  t.core->link(list) = q;
  t.pushInputText("abc\ndef", "outer.tex");
  t.pushInputText("xy\nz", "inner.tex");
  EXPECT_EQ(t.nextToken(), tokenReaderLetterTok('x'));
  t.st().force_eof = true; // \endinput
  EXPECT_EQ(t.tokens(4),
            (std::vector<int32_t>{tokenReaderLetterTok('y'), tokenReaderLetterTok('a'), tokenReaderLetterTok('b'), tokenReaderLetterTok('c')}));
  EXPECT_EQ(t.st().in_open, 1);
}

TEST(TokenReader, InvalidCharacterIsReportedAndDropped) {
  InputCore t;
  t.pushInputText("a^^?b");
  t.core->cat_code('^') = hxt::sup_mark;
  t.logSinceMark();
  EXPECT_EQ(t.tokens(2), (std::vector<int32_t>{tokenReaderLetterTok('a'), tokenReaderLetterTok('b')}));
  EXPECT_EQ(t.logSinceMark(), "! Text line contains an invalid character.\n"
                              "l.1 a^^?\n"
                              "        b\n"
                              "A funny symbol that I can't read has just been input.\n"
                              "Continue, and I'll forget that it ever happened.\n"
                              "\n");
  EXPECT_TRUE(t.st().deletions_allowed);
}

TEST(TokenReader, TokensFromListsUnpackAndMoveAlignState) {
  InputCore t;
  int32_t const cs = t.csNamed("foo");
  std::vector<int32_t> const list = {tokenReaderTok(hxt::left_brace, '{'), tokenReaderLetterTok('x'),
                                     hxt::cs_token_flag + cs, tokenReaderTok(hxt::right_brace, '}')};
  int32_t head = hxt::null;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    int32_t const p = t.core->get_avail();
    t.core->info(p) = *it;
    t.core->link(p) = head;
    head = p;
  }
  t.core->begin_token_list(head, hxt::inserted);
  int32_t const align = t.st().align_state;
  t.core->get_next();
  EXPECT_EQ(t.st().cur_cmd, hxt::left_brace);
  EXPECT_EQ(t.st().align_state, align + 1);
  t.core->get_next();
  EXPECT_EQ(t.st().cur_chr, 'x');
  EXPECT_EQ(t.st().cur_cs, 0);
  t.core->get_next();
  EXPECT_EQ(t.st().cur_cs, cs);
  EXPECT_EQ(t.st().cur_cmd, hxt::undefined_cs);
  t.core->get_next();
  EXPECT_EQ(t.st().cur_cmd, hxt::right_brace);
  EXPECT_EQ(t.st().align_state, align);
}

TEST(TokenReader, InputEndingWithoutEndStopsTheJob) {
  InputCore t;
  t.pushInputText("x");
  EXPECT_EQ(t.nextToken(), tokenReaderLetterTok('x'));
  EXPECT_EQ(t.nextToken(), hxt::space_token);
  EXPECT_EQ(t.exitCodeOf([&] { t.nextToken(); }), 1);
  EXPECT_NE(t.log().find("! Emergency stop.\n"
                         "<*> \n"
                         "    \n"
                         "*** (job aborted, no legal \\end found)\n"),
            std::string::npos)
      << t.log();
}

} // namespace
