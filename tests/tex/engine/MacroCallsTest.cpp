// Tests of macro calls: argument matching (undelimited, delimited, partial delimiter matches,
// braces), \protected and Unicode parameter characters, the errors of a call (texts as pdfTeX
// writes them), the self-call guard and the parameter stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/ExpansionTestSupport.h"

namespace {

using hxt::test::ExpansionCore;

TEST(MacroCalls, ArgumentsAreMatchedAsTeXMatchesThem) {
  struct Case {
    char const* definition; // of \a
    char const* call;
    char const* expansion;
  };
  std::vector<Case> const cases = {
      {"{}", "\\a x", "x"},
      // An undelimited argument skips blanks; the delimited one keeps them.
      {"#1#2.{(#1)(#2)}", "\\a x y.", "(x)( y)"},
      {"#1{(#1)}", "\\a   {xy}z", "(xy)z"},
      // Braces go only when the argument is exactly one group.
      {"#1.{(#1)}", "\\a {x}.", "(x)"},
      {"#1.{(#1)}", "\\a {x}{y}.", "({x}{y})"},
      {"#1.{(#1)}", "\\a {x}y.", "({x}y)"},
      {"#1.{(#1)}", "\\a .", "()"},
      // Partial matches of a delimiter go back into the argument.
      {"#1ab{(#1)}", "\\a aab", "(a)"},
      {"#1ab{(#1)}", "\\a xaxab", "(xax)"},
      {"#1aab{(#1)}", "\\a aaaab", "(aa)"},
      // A delimiter before the first parameter, and \a#1#{...}: the brace ends the argument
      // and stays in the input.
      {"x#1y{(#1)}", "\\a xzy", "(z)"},
      {"#1#{(#1)}", "\\a xy{z}", "(xy){z}"},
      // Nested groups inside an argument.
      {"#1#2{(#2,#1)}", "\\a{{a}b}c", "(c,{a}b)"},
  };
  for (Case const& c : cases) {
    ExpansionCore t;
    t.define("a", c.definition);
    EXPECT_EQ(t.expandText(c.call), c.expansion) << c.definition << " " << c.call;
  }
}

TEST(MacroCalls, ProtectedMacrosAndUnicodeParameterCharactersTakeArguments) {
  {
    ExpansionCore t;
    t.define("a", "#1.{(#1)}", hxt::call, true);
    EXPECT_EQ(t.expandText("\\a x."), "(x)");
  }
  {
    // U+0100 with the parameter category works as # does.
    ExpansionCore t(true);
    t.core->cat_code(0x100) = hxt::mac_param;
    t.define("a", "\xC4\x80" "1\xC4\x80" "2{(\xC4\x80" "2\xC4\x80" "1)}");
    EXPECT_EQ(t.expandText("\\a xy"), "(yx)");
  }
}

TEST(MacroCalls, ErrorsOfACallAreReportedInTeXsWords) {
  struct Case {
    char const* definition;
    int32_t cmd;
    char const* call;
    char const* message;
    char const* expansion; // what is read afterwards, up to \END
  };
  std::vector<Case> const cases = {
      // The token that failed to match is gone, as in TeX.
      {".{x}", hxt::call, "\\a yz", "! Use of \\a doesn't match its definition.", "z"},
      {"#1{x}", hxt::call, "\\a{y\\par}z",
       "Runaway argument?\n{y\n! Paragraph ended before \\a was complete.", "\\par }z"},
      // A \long macro takes \par; an \outer one too when it is also \long.
      {"#1{(#1)}", hxt::long_call, "\\a{y\\par}z", "", "(y\\par )z"},
      {"#1{(#1)}", hxt::long_outer_call, "\\a{y\\par}z", "", "(y\\par )z"},
      // The inserted \par then ends the argument as a runaway.
      {"#1{x}", hxt::call, "\\a}", "! Argument of \\a has an extra }.", "\\par }"},
  };
  for (Case const& c : cases) {
    ExpansionCore t;
    int32_t const a = t.define("a", c.definition, c.cmd);
    (void)a;
    t.st().par_token = hxt::cs_token_flag + t.st().par_loc;
    t.logSinceMark();
    std::string const read = t.expandText(c.call);
    std::string const log = t.logSinceMark();
    if (*c.message == 0) {
      EXPECT_EQ(log.find("! "), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    EXPECT_EQ(read, c.expansion) << c.call;
  }
}

// Regression: an argument dropped at \par inside braces left align_state raised by its open
// braces, so a later & of an alignment was taken for a misplaced one (pdfTeX takes them back).
TEST(MacroCalls, AbandonedArgumentGivesBackItsBraceCount) {
  ExpansionCore t;
  t.define("a", "#1{x}");
  t.st().par_token = hxt::cs_token_flag + t.st().par_loc;
  EXPECT_EQ(t.expandText("\\a{{y\\par"), "\\par ");
  EXPECT_EQ(t.st().align_state, 1000000);
}

// Regression: babel's \AtEndOfPackage hook, a body that starts with itself, stopped the run as
// soon as it was expanded once; only a call from the end of its own body is a loop.
TEST(MacroCalls, SelfCallingDefinitionsEndTheRunOnlyWhenTheyLoop) {
  struct Case {
    char const* definition;
    bool fatal;
  };
  std::vector<Case> const cases = {
      {"{\\a}", true},
      {"{xy\\a}", true},
      {"{\\a x}", false},
      {"x{\\a}", false},
      {"#1{\\a}", false},
      {"{ \\a}", false},
      {"{\\b\\a}", false},
  };
  for (Case const& c : cases) {
    ExpansionCore t;
    int32_t const a = t.define("a", c.definition);
    t.pushInputText("\\a xxxxxxxx");
    int const code = t.exitCodeOf([&] {
      for (int step = 0; step < 4; ++step) {
        t.core->get_next();
        if (t.st().cur_cs == a) {
          t.core->expand();
        }
      }
    });
    if (c.fatal) {
      EXPECT_EQ(code, 1) << c.definition;
      EXPECT_NE(t.log().find("Infinite loop detected in definition"), std::string::npos);
    } else {
      EXPECT_EQ(code, -1) << c.definition;
    }
  }
}

TEST(MacroCalls, ParameterStackGrowsForNestedCallsAndKeepsItsSize) {
  ExpansionCore t;
  t.define("b", "#1#2{#1#2}");
  t.define("a", "#1#2#3{\\b{#1#2}{#3}.}");
  std::vector<int32_t>& stack = t.core->_state->param_stack;
  EXPECT_TRUE(stack.empty());
  // The body of \a is not finished when \b is called (the "." is left), so both argument
  // sets are on the stack at once.
  EXPECT_EQ(t.expandText("\\a xyz"), "xyz.");
  EXPECT_EQ(stack.size(), 5u);
  EXPECT_EQ(t.st().param_ptr, 0);
}

TEST(MacroCalls, TracingMacrosShowsTheMacroAndItsArguments) {
  ExpansionCore t;
  t.define("a", "#1#2.{(#2)}");
  t.core->tracing_macros() = 1;
  t.logSinceMark();
  EXPECT_EQ(t.expandText("\\a x y."), "( y)");
  // As pdfTeX writes it for \tracingmacros=1.
  EXPECT_NE(t.logSinceMark().find("\\a #1#2.->(#2)\n#1<-x\n#2<- y\n"), std::string::npos);
}

} // namespace
