// Tests of the conditionals: every \if... test choosing its branch, \ifcase, nesting and limits
// of conditionals left open by a test, the errors of missing relations and stray \or, the
// tracing lines, and \ifcsname looking names up without entering them. Expected branches and
// messages are those of pdftex -ini -etex on the same input.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/ExpansionTestSupport.h"

namespace hxt::test {
namespace {

struct BranchCase {
  char const* input;
  char const* expected;
};

class ConditionalsCore : public ExpansionCore {
public:
  explicit ConditionalsCore(bool unicodeMode = false) : ExpansionCore(unicodeMode) {
    define("ma", "{xy}");
    define("mb", "{xy}");
    define("mc", "{xz}");
    define("ld", "{xy}", long_call);
    // Every \read stream starts closed, as INITEX leaves them.
    for (uint8_t& open : st().read_open) {
      open = closed;
    }
  }
};

TEST(Conditionals, EachTestChoosesTheBranchPdftexChooses) {
  BranchCase const cases[] = {
      {"\\ifnum 1<2 T\\else F\\fi", "T"},
      {"\\ifnum 3=3 T\\else F\\fi", "T"},
      {"\\ifnum 3>4 T\\else F\\fi", "F"},
      {"\\ifnum -2 < -1 T\\else F\\fi", "T"},
      {"\\ifdim 1.5pt<2pt T\\else F\\fi", "T"},
      {"\\ifdim 1pt=65536sp T\\else F\\fi", "T"},
      {"\\ifodd -3 T\\else F\\fi", "T"},
      {"\\ifodd 4 T\\else F\\fi", "F"},
      {"\\if aaT\\else F\\fi", "T"},
      {"\\if abT\\else F\\fi", "F"},
      {"\\if\\relax\\relax T\\else F\\fi", "T"},
      {"\\if a\\relax T\\else F\\fi", "F"},
      {"\\ifcat abT\\else F\\fi", "T"},
      {"\\ifcat a1 T\\else F\\fi", "F"},
      {"\\ifcat\\noexpand\\undefinedname\\relax T\\else F\\fi", "T"},
      {"\\ifx aaT\\else F\\fi", "T"},
      {"\\ifx abT\\else F\\fi", "F"},
      {"\\unless\\ifx abT\\else F\\fi", "T"},
      {"\\ifx\\ma\\mb T\\else F\\fi", "T"},
      {"\\ifx\\ma\\mc T\\else F\\fi", "F"},
      {"\\ifx\\ma\\ld T\\else F\\fi", "F"},
      {"\\ifx\\undefinedname\\alsoundefined T\\else F\\fi", "T"},
      {"\\ifvmode T\\else F\\fi", "T"},
      {"\\ifhmode T\\else F\\fi", "F"},
      {"\\ifmmode T\\else F\\fi", "F"},
      {"\\ifinner T\\else F\\fi", "F"},
      {"\\ifvoid0 T\\else F\\fi", "T"},
      {"\\ifvoid 300 T\\else F\\fi", "T"},
      {"\\ifhbox0 T\\else F\\fi", "F"},
      {"\\ifvbox 300 T\\else F\\fi", "F"},
      {"\\ifeof 5 T\\else F\\fi", "T"},
      {"\\iftrue T\\else F\\fi", "T"},
      {"\\iffalse T\\else F\\fi", "F"},
      {"\\unless\\iffalse T\\else F\\fi", "T"},
      {"\\ifdefined\\undefinedname T\\else F\\fi", "F"},
      {"\\ifdefined\\relax T\\else F\\fi", "T"},
      {"\\ifcsname relax\\endcsname T\\else F\\fi", "T"},
      {"\\ifcsname ma\\endcsname T\\else F\\fi", "T"},
      {"\\ifcsname neverdefined\\endcsname T\\else F\\fi", "F"},
      {"\\ifcsname\\endcsname T\\else F\\fi", "F"},
      {"\\ifcsname a\\endcsname T\\else F\\fi", "F"},
      {"\\unless\\ifcsname neverdefined\\endcsname T\\else F\\fi", "T"},
      {"\\iffontchar\\nullfont`a T\\else F\\fi", "F"},
      // \ifcase: the selected case, \else beyond the last, nothing for a negative number.
      {"\\ifcase 2 z\\or a\\or b\\or c\\fi", "b"},
      {"\\ifcase 0 z\\or a\\fi", "z"},
      {"\\ifcase 7 z\\or a\\else e\\fi", "e"},
      {"\\ifcase -1 z\\or a\\fi", ""},
      {"\\ifcase 1 z\\or \\ifcase 0 p\\or q\\fi\\or c\\fi", "p"},
      // Skipped text passes inner conditionals whole.
      {"\\iffalse \\ifnum1=1 x\\else y\\fi z\\else w\\fi", "w"},
      {"\\iftrue a\\else \\iffalse b\\fi c\\fi", "a"},
      {"\\ifcase 2 \\iftrue x\\or y\\fi\\or \\ifcase 0 u\\or v\\fi\\or b\\fi", "b"},
      // A test whose number scan expands an inner conditional leaves it open above its own
      // node: the limit is then set on the older node (change_if_limit's walk).
      {"\\ifnum 1=1\\ifnum 2=2 A\\else B\\fi C\\else D\\fi", "AC"},
      {"\\ifnum 1=2\\ifnum 2=2 A\\else B\\fi C\\else D\\fi", "D"},
  };
  for (BranchCase const& c : cases) {
    ConditionalsCore t;
    EXPECT_EQ(t.expandText(c.input), c.expected) << c.input;
    EXPECT_EQ(t.st().cond_ptr, null) << c.input;
    EXPECT_EQ(t.st().if_limit, normal) << c.input;
    EXPECT_EQ(t.st().history, spotless) << c.input << "\n" << t.log();
  }
}

TEST(Conditionals, IfComparesFullCodesInUnicodeMode) {
  BranchCase const cases[] = {
      {"\\if \xC4\x80\xC4\x80T\\else F\\fi", "T"},
      {"\\if \xC4\x80\xC4\x81T\\else F\\fi", "F"},
      {"\\if \xC4\x80\\relax T\\else F\\fi", "F"},
      {"\\ifcat \xC4\x80\xC4\x81T\\else F\\fi", "T"},
  };
  for (BranchCase const& c : cases) {
    ConditionalsCore t(true);
    EXPECT_EQ(t.expandText(c.input), c.expected) << c.input;
    EXPECT_EQ(t.st().cond_ptr, null) << c.input;
  }
}

TEST(Conditionals, IfcsnameLooksUpWithoutEnteringTheName) {
  ConditionalsCore t;
  int32_t const before = t.st().cs_count;
  EXPECT_EQ(t.expandText("\\ifcsname neverdefined\\endcsname T\\else F\\fi"), "F");
  EXPECT_EQ(t.st().cs_count, before);
  // The name is still unknown to a lookup that may not enter names.
  std::string const name = "neverdefined";
  int32_t const at = t.lineInput->first + 16;
  for (size_t i = 0; i < name.size(); ++i) {
    t.lineInput->buffer[static_cast<size_t>(at) + i] = name[i];
  }
  t.st().no_new_control_sequence = true;
  EXPECT_EQ(t.core->id_lookup(at, static_cast<int32_t>(name.size())), undefined_control_sequence);
}

TEST(Conditionals, IfcsnameWithoutEndcsnameReadsTheOffendingTokenAgain) {
  ConditionalsCore t;
  // \relax ends the name, the error puts it back, and it then comes out of the true branch's
  // reading as the first token.
  EXPECT_EQ(t.expandText("\\ifcsname ma\\relax T\\else F\\fi"), "\\relax T");
  EXPECT_NE(t.log().find("! Missing \\endcsname inserted."), std::string::npos) << t.log();
  EXPECT_NE(t.log().find("The control sequence marked <to be read again> should\n"
                         "not appear between \\csname and \\endcsname."),
            std::string::npos)
      << t.log();
}

TEST(Conditionals, MissingRelationIsReportedAndEqualsUsed) {
  ConditionalsCore t;
  EXPECT_EQ(t.expandText("\\ifnum 1 x 2 T\\else F\\fi"), "F");
  std::string const log = t.log();
  EXPECT_NE(log.find("! Missing = inserted for \\ifnum."), std::string::npos) << log;
  EXPECT_NE(log.find("I was expecting to see `<', `=', or `>'. Didn't."), std::string::npos);
  ConditionalsCore d;
  EXPECT_EQ(d.expandText("\\ifdim 1pt 1pt T\\else F\\fi"), "T");
  EXPECT_NE(d.log().find("! Missing = inserted for \\ifdim."), std::string::npos) << d.log();
}

TEST(Conditionals, ExtraOrInSkippedTextIsIgnored) {
  ConditionalsCore t;
  EXPECT_EQ(t.expandText("\\iffalse a\\or b\\else c\\fi"), "c");
  std::string const log = t.log();
  EXPECT_NE(log.find("! Extra \\or.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("I'm ignoring this; it doesn't match any \\if."), std::string::npos);
  EXPECT_EQ(t.st().cond_ptr, null);
}

TEST(Conditionals, TracingCommandsShowsTheOutcomeAndTheCase) {
  ConditionalsCore t;
  t.core->tracing_commands() = 2;
  EXPECT_EQ(t.expandText("\\ifnum 2>1 a\\fi\\ifcase 1 x\\or b\\fi\\unless\\iftrue c\\fi"), "ab");
  std::string const log = t.log();
  size_t const trueAt = log.find("{true}");
  size_t const caseAt = log.find("{case 1}");
  size_t const falseAt = log.find("{false}");
  EXPECT_NE(trueAt, std::string::npos) << log;
  EXPECT_NE(caseAt, std::string::npos) << log;
  EXPECT_NE(falseAt, std::string::npos) << log;
  EXPECT_LT(trueAt, caseAt);
  EXPECT_LT(caseAt, falseAt);
}

TEST(Conditionals, OpenConditionalIsPoppedByFiOfTheFalseBranch) {
  // Leaves a conditional open in the true branch, then closes it: the stack records the
  // enclosing conditional's limit and line and gives them back.
  ConditionalsCore t;
  t.pushInputText("\\iftrue a\\ifnum1<2 b\n\\else c\\fi\\fi\\END");
  t.core->get_x_token(); // a
  EXPECT_EQ(t.st().if_limit, else_code);
  t.core->get_x_token(); // b
  EXPECT_EQ(t.st().if_line, 1);
  EXPECT_NE(t.st().cond_ptr, null);
  EXPECT_NE(t.core->link(t.st().cond_ptr), null);
  EXPECT_EQ(t.core->type(t.st().cond_ptr), else_code); // the outer \iftrue's limit
  EXPECT_EQ(t.expandToEnd(), "");
  EXPECT_EQ(t.st().cond_ptr, null);
  EXPECT_EQ(t.st().if_limit, normal);
}

TEST(Conditionals, TracingIfsShowsTheTestAndTheEndOfSkippedText) {
  ConditionalsCore t;
  t.core->tracing_ifs() = 1;
  t.logSinceMark();
  EXPECT_EQ(t.expandText("\\iffalse \\ifnum1=1 x\\fi y\\else z\\fi"), "z");
  // As pdftex -ini -etex writes it; the inner conditional in skipped text is not shown.
  EXPECT_EQ(t.logSinceMark(), "{vertical mode: \\iffalse: (level 1) entered on line 1}\n"
                              "{\\else: \\iffalse (level 1) entered on line 1}\n"
                              "{\\fi: \\iffalse (level 1) entered on line 1}\n");
}

} // namespace
} // namespace hxt::test
