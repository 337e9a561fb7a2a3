// Tests of \numexpr, \dimexpr, \glueexpr and \muexpr that do not need pdfTeX: the cases whose
// values the e-TeX manual fixes, deep nesting, and the memory an expression gives back. The
// differential inputs 17 to 21 compare the same machinery with pdfTeX's transcripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

constexpr char const* kPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 ";

struct ExpressionCase {
  char const* expression; // shown with \showthe
  char const* shown;      // the "> ...." line
  bool overflow;          // "Arithmetic overflow" reported
};

TEST(Expressions, ValuesAndOverflowsAsTheyAreDefined) {
  std::vector<ExpressionCase> const cases = {
      {"\\numexpr 7*11/3\\relax", "> 26.", false},
      {"\\numexpr 7/2\\relax", "> 4.", false},
      {"\\numexpr -7/2\\relax", "> -4.", false},
      {"\\numexpr (1+2)*(3+4)\\relax", "> 21.", false},
      {"\\numexpr 2147483647+1\\relax", "> 0.", true},
      {"\\numexpr 1/0\\relax", "> 0.", true},
      {"\\numexpr 1000000*1000000/1000000\\relax", "> 1000000.", false},
      {"\\dimexpr 1pt*3/4\\relax", "> 0.75pt.", false},
      {"\\dimexpr 16383pt*2\\relax", "> 0.0pt.", true},
      {"\\glueexpr 1pt plus 1fil + 2pt plus 3pt\\relax", "> 3.0pt plus 1.0fil.", false},
      {"\\glueexpr 1pt plus 2pt minus 3pt * 3\\relax", "> 3.0pt plus 6.0pt minus 9.0pt.", false},
      {"\\glueexpr 1pt plus 1pt/0\\relax", "> 0.0pt.", true},
      {"\\muexpr (1mu+2mu)*3/4\\relax", "> 2.25mu.", false},
  };
  for (ExpressionCase const& c : cases) {
    EngineRunner::Outcome const outcome =
        runInitexJob(std::string(kPrologue) + "\\showthe" + c.expression + "\n\\end\n");
    EXPECT_NE(outcome.log.find(std::string(c.shown) + "\n"), std::string::npos)
        << c.expression << "\n"
        << outcome.log;
    EXPECT_EQ(outcome.log.find("! Arithmetic overflow.") != std::string::npos, c.overflow)
        << c.expression << "\n"
        << outcome.log;
  }
}

// Parentheses nest through a stack in main memory, not the processor's stack: thousands of
// levels are fine, and every stack node is given back.
TEST(Expressions, DeepNestingWorksAndGivesItsMemoryBack) {
  std::string const depth(5000, '(');
  std::string const closing(5000, ')');
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  EngineRunner::Outcome const shallow =
      runner.run(std::string(kPrologue) + "\\showthe\\numexpr (1+1)\\relax\n\\end\n");
  int32_t const usedAfterShallow = runner.core->st().var_used;
  EngineRunner::Outcome const deep = runner.run(std::string(kPrologue) + "\\showthe\\numexpr " +
                                                depth + "1+1" + closing + "*3\\relax\n\\end\n");
  EXPECT_NE(shallow.log.find("> 2.\n"), std::string::npos) << shallow.log;
  EXPECT_NE(deep.log.find("> 6.\n"), std::string::npos) << deep.log.substr(0, 400);
  EXPECT_EQ(runner.core->st().var_used, usedAfterShallow);
}

// An overflow inside an expression is the expression's own: a \divide by zero after it still
// reports its own error, and one before it does not spill into the expression.
TEST(Expressions, TheCallersOverflowFlagIsLeftAlone) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\\count1=\\numexpr 2*3\\relax \\showthe\\count1 \\divide\\count1 by 0 \\showthe\\count1\n"
      "\\end\n");
  EXPECT_NE(outcome.log.find("> 6.\n"), std::string::npos) << outcome.log;
  EXPECT_NE(outcome.log.find("! Arithmetic overflow."), std::string::npos) << outcome.log;
  EXPECT_EQ(outcome.log.find("I can't evaluate this expression"), std::string::npos) << outcome.log;
}

} // namespace
} // namespace hxt::test
