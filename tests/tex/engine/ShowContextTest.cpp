// Tests of the error context display: macro levels under \errorcontextlines, the cut of a long
// line around the reading position, backed-up lists, \read lines and inserted terminal text.
// The expected texts were taken from pdfTeX's logs (pdftex -ini -etex) on the same input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"

namespace {

using hxt::test::InputCore;
using Str = hxt::HXTexCore::BuiltinString;

constexpr int32_t showContextLetterTok(int32_t c) { return (hxt::letter << 21) + c; }


// Starts macro cs with list r as macro_call does once its arguments are read: loc at the first
// token after the end_match token.
void startMacro(InputCore& t, int32_t cs, int32_t r) {
  t.core->begin_token_list(r, hxt::macro);
  t.core->name() = cs;
  int32_t p = t.core->link(r);
  while (t.core->info(p) != hxt::end_match_token) {
    p = t.core->link(p);
  }
  t.core->loc() = t.core->link(p);
}

// "! Undefined control sequence." with no help, as error() writes it; the log it adds.
std::string undefinedError(InputCore& t) {
  t.logSinceMark();
  t.core->print_err(Str{hxt::kStrUndefinedControlSequence});
  t.core->help0();
  t.core->error();
  return t.logSinceMark();
}

// Reads tokens until control sequence cs has been read.
void readUntil(InputCore& t, int32_t cs) {
  for (int i = 0; i < 1000 && t.st().cur_cs != cs; ++i) {
    t.core->get_token();
  }
  ASSERT_EQ(t.st().cur_cs, cs);
}

// \def\a#1{\b#1}\def\c{\a{xy}w}\def\d{\c v}\def\e{\d u}, then \e z on line 3: the error comes
// at \b, four macro levels above the file.
TEST(ShowContext, ErrorContextLinesLimitsTheLevelsBetweenTopAndBottom) {
  struct Case {
    int32_t errorContextLines;
    char const* between;
  };
  std::vector<Case> const cases = {
      {5, "\\c ->\\a {xy}\n            w\n\\d ->\\c \n        v\n\\e ->\\d \n        u\n"},
      {1, "\\c ->\\a {xy}\n            w\n...\n"},
      {0, "...\n"},
      {-1, ""},
  };
  for (Case const& c : cases) {
    InputCore t;
    t.core->cat_code('{') = hxt::left_brace;
    t.core->cat_code('}') = hxt::right_brace;
    int32_t const a = t.csNamed("a");
    int32_t const b = t.csNamed("b");
    int32_t const cc = t.csNamed("c");
    int32_t const d = t.csNamed("d");
    int32_t const e = t.csNamed("e");
    auto const cs = [](int32_t p) { return hxt::cs_token_flag + p; };
    int32_t const lb = (hxt::left_brace << 21) + '{';
    int32_t const rb = (hxt::right_brace << 21) + '}';
    int32_t const aList = t.makeList({hxt::match_token + '#', hxt::end_match_token, cs(b),
                                       hxt::out_param_token + 1});
    int32_t const cList = t.makeList(
        {hxt::end_match_token, cs(a), lb, showContextLetterTok('x'), showContextLetterTok('y'), rb, showContextLetterTok('w')});
    int32_t const dList = t.makeList({hxt::end_match_token, cs(cc), showContextLetterTok('v')});
    int32_t const eList = t.makeList({hxt::end_match_token, cs(d), showContextLetterTok('u')});
    t.core->error_context_lines() = c.errorContextLines;
    t.pushInputText("\n\n\\errorcontextlines=5 \\e z");
    readUntil(t, e);
    startMacro(t, e, eList);
    t.core->get_next(); // \d
    startMacro(t, d, dList);
    t.core->get_next(); // \c
    startMacro(t, cc, cList);
    for (int i = 0; i < 5; ++i) {
      t.core->get_next(); // \a and its argument {xy}
    }
    startMacro(t, a, aList);
    t.core->get_next(); // \b
    ASSERT_EQ(t.st().cur_cs, b);
    // Not the document's \errorcontextlines=5 (nothing executes it here): the case's value.
    EXPECT_EQ(undefinedError(t), std::string("! Undefined control sequence.\n"
                                             "\\a #1->\\b \n"
                                             "          #1\n") +
                                     c.between +
                                     "l.3 \\errorcontextlines=5 \\e\n"
                                     "                            z\n"
                                     "\n")
        << c.errorContextLines;
  }
}

TEST(ShowContext, LongLineIsCutAroundTheReadingPosition) {
  InputCore t;
  std::string line;
  for (int i = 0; i < 17; ++i) {
    line += "\\relax";
  }
  line += "\\undefinedcs";
  for (int i = 0; i < 15; ++i) {
    line += "\\relax";
  }
  t.pushInputText(line);
  readUntil(t, t.csNamed("undefinedcs"));
  std::string const log = undefinedError(t);
  std::string const first = "l.1 ...x\\relax\\relax\\relax\\relax\\relax\\undefinedcs\n";
  std::string const second =
      std::string(50, ' ') + "\\relax\\relax\\relax\\relax\\r...\n";
  EXPECT_EQ(log, "! Undefined control sequence.\n" + first + second + "\n");
  EXPECT_EQ(first.size(), 51u);  // 50 characters and the line end
  EXPECT_EQ(second.size(), 80u); // 79 characters and the line end
}

// In Unicode mode a character is one position of the context lines whatever its UTF-8 length.
TEST(ShowContext, UnicodeCharactersTakeOnePositionEach) {
  InputCore t(true);
  t.pushInputText("\xC3\xA9\xE2\x82\xAC\\undefinedcs x");
  readUntil(t, t.csNamed("undefinedcs"));
  EXPECT_EQ(undefinedError(t), "! Undefined control sequence.\n"
                               "l.1 \xC3\xA9\xE2\x82\xAC\\undefinedcs\n" +
                                   std::string(4 + 2 + 12, ' ') + " x\n\n");
}

TEST(ShowContext, BackedUpListsShowOnlyWhileUnreadOrOnTop) {
  InputCore t;
  t.core->error_context_lines() = 5;
  t.pushInputText("ab");
  t.nextToken();
  // A backed-up list that was read completely, below the top: left out.
  t.st().cur_tok = showContextLetterTok('q');
  t.core->back_input();
  t.nextToken();
  t.core->begin_token_list(t.makeList({showContextLetterTok('z')}), hxt::every_par_text);
  t.nextToken();
  EXPECT_EQ(undefinedError(t), std::string("! Undefined control sequence.\n"
                                           "<everypar> z\n") +
                                   std::string(12, ' ') + "\n"
                               "l.1 a\n"
                               "     b\n"
                               "\n");
  // The same on top: "<recently read>".
  InputCore u;
  u.pushInputText("ab");
  u.nextToken();
  u.st().cur_tok = showContextLetterTok('q');
  u.core->back_input();
  u.nextToken();
  EXPECT_EQ(undefinedError(u), std::string("! Undefined control sequence.\n"
                                           "<recently read> q\n") +
                                   std::string(17, ' ') + "\n"
                               "l.1 a\n"
                               "     b\n"
                               "\n");
  // Not read yet: "<to be read again>".
  u.st().cur_tok = showContextLetterTok('q');
  u.core->back_input();
  EXPECT_EQ(undefinedError(u), "! Undefined control sequence.\n"
                               "<to be read again> \n" +
                                   std::string(19, ' ') + "q\n"
                               "l.1 a\n"
                               "     b\n"
                               "\n");
}

TEST(ShowContext, TextLevelsThatAreNotFilesNameThemselves) {
  struct Case {
    int32_t name;
    char const* label;
  };
  std::vector<Case> const cases = {{1, "<read 0> "}, {17, "<read *> "}, {0, "<insert>  "}};
  for (Case const& c : cases) {
    InputCore t;
    t.pushInputText("ab");
    t.nextToken();
    // A text level over the file with the line "xy" read up to y.
    t.core->begin_file_reading();
    t.core->name() = c.name;
    int32_t const at = t.core->start();
    t.lineInput->buffer[static_cast<size_t>(at)] = 'x';
    t.lineInput->buffer[static_cast<size_t>(at) + 1] = 'y';
    t.core->limit() = at + 1;
    t.core->loc() = at + 1;
    std::string const label = c.label;
    EXPECT_EQ(undefinedError(t), "! Undefined control sequence.\n" + label + "x\n" +
                                     std::string(label.size() + 1, ' ') + "y\n" +
                                     "l.1 a\n"
                                     "     b\n"
                                     "\n")
        << c.name;
  }
}

// Before the input routines start the stack holds no text level; an error must not walk below
// it (it used to read the entry before the stack's start).
TEST(ShowContext, NothingIsShownBeforeInputStarts) {
  hxt::test::LoggingCore t(false);
  t.core->print_err(Str{hxt::kStrUndefinedControlSequence});
  t.core->help0();
  t.core->error();
  EXPECT_EQ(t.log(), "! Undefined control sequence.\n\n");
}

} // namespace
