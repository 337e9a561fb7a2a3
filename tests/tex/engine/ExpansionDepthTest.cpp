// The expansion depth in the engine as the application runs it: in the process, on a thread
// with the stack the application gives its engine, one engine for job after job. The
// comparison of the same inputs with pdftex is tests/engine/HxtTexBadInputTest.cpp's.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/engine/EngineStackSupport.h"

namespace hxt::test {
namespace {

// The fragment n times, a hundred to a line, and the ending.
std::string chain(std::string const& fragment, int count, std::string const& ending) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += fragment;
    if (i % 100 == 99) {
      text += '\n';
    }
  }
  return text + ending;
}

// Regression: expansion recursed without a bound, so each of these ended the whole process on
// the engine's stack (SIGSEGV). Each now ends its run on tex's capacity error, with the context
// tex shows, and the same engine typesets the next job; one level less is no error at all.
TEST(ExpansionDepth, DeepChainsEndTheirRunOnTexsCapacityErrorAndTheEngineGoesOn) {
  if (!plainFormat()) {
    GTEST_SKIP() << "no TeX distribution for the plain format";
  }
  struct Case {
    char const* name;
    std::string input;
    char const* context; // the context's first line after the error
  };
  Case const cases[] = {
      {"macro", "\\def\\a{\\number\\a}\\a\n", "\\a ->\\number \n"},
      {"csname", chain("\\csname", 100000, "\\end\n"),
       "l.100 ...csname\\csname\\csname\\csname\\csname\\csname\n"},
      {"number", chain("\\number", 100000, "0 \\end\n"),
       "l.100 ...number\\number\\number\\number\\number\\number\n"},
      {"ifnum", chain("\\ifnum", 100000, "\\end\n"),
       "l.100 ...ifnum\\ifnum\\ifnum\\ifnum\\ifnum\\ifnum\\ifnum\n"},
      {"romannumeral", chain("\\romannumeral", 100000, "0 \\end\n"),
       "l.100 ...al\\romannumeral\\romannumeral\\romannumeral\n"},
      {"the", chain("\\the", 100000, "\\count0 \\end\n"),
       "l.100 ...e\\the\\the\\the\\the\\the\\the\\the\\the\\the\\the\n"},
      {"expandafter", chain("\\expandafter", 1000000, "\\end\n"),
       "l.200 ...after\\expandafter\\expandafter\\expandafter\n"},
      {"numexpr", "\\showthe" + chain("\\numexpr", 100000, "0 \\end\n"),
       "<recently read> \\numexpr \n"},
      // tex has no bound here (it runs out of stack): the first \count counts no level.
      {"count", "\\showthe" + chain("\\count", 100000, "0 \\end\n"), "l.101 \\count\n"},
  };
  EngineRunner runner(false, plainFormat());
  ASSERT_EQ(runner.setupError, nullptr);
  runOnEngineStack([&] {
    for (Case const& c : cases) {
      EngineRunner::Outcome const outcome = runner.run(c.input);
      EXPECT_EQ(outcome.result->resultCode, 1) << c.name;
      std::string const error = "\n! TeX capacity exceeded, sorry [expansion depth=10000].\n";
      size_t const at = outcome.log.find(error);
      ASSERT_NE(at, std::string::npos) << c.name << outcome.log;
      EXPECT_EQ(outcome.log.compare(at + error.size(), std::string(c.context).size(), c.context), 0)
          << c.name << outcome.log.substr(at);
      EXPECT_NE(outcome.log.find("\nNo pages of output.\n", at), std::string::npos) << c.name;
    }
    for (std::string const& fine :
         {chain("\\number", 9999, "0 \\end\n"), chain("\\csname", 9999, "\\endcsname\\end\n"),
          "\\showthe" + chain("\\numexpr", 9999, "0 \\end\n")}) {
      EngineRunner::Outcome const outcome = runner.run(fine);
      EXPECT_EQ(outcome.log.find("capacity exceeded"), std::string::npos)
          << outcome.log.substr(0, 2000);
    }
    EngineRunner::Outcome const after =
        runner.run("\\setbox0\\hbox{Typeset after them.}\\shipout\\box0 \\end\n");
    EXPECT_EQ(after.result->resultCode, 0) << after.log;
    EXPECT_NE(after.log.find("(job.tex [1] )"), std::string::npos) << after.log;
  });
}

// The depth is counted as tex counts it, which on a stack smaller than the application's (or
// with the larger frames of a sanitised build) would still run out first: there the run ends on
// the same error at the depth the stack allows, and the engine goes on.
TEST(ExpansionDepth, ASmallStackEndsTheExpansionWhereItsRoomEnds) {
  if (!plainFormat()) {
    GTEST_SKIP() << "no TeX distribution for the plain format";
  }
  EngineRunner runner(false, plainFormat());
  ASSERT_EQ(runner.setupError, nullptr);
  runOnEngineStack(
      [&] {
        EngineRunner::Outcome const outcome = runner.run(chain("\\number", 100000, "0 \\end\n"));
        EXPECT_EQ(outcome.result->resultCode, 1);
        std::string const error = "\n! TeX capacity exceeded, sorry [expansion depth=";
        size_t const at = outcome.log.find(error);
        ASSERT_NE(at, std::string::npos) << outcome.log;
        int const depth = std::stoi(outcome.log.substr(at + error.size()));
        EXPECT_GT(depth, 100);
        EXPECT_LT(depth, 10000);
        EXPECT_NE(outcome.log.find("\nNo pages of output.\n", at), std::string::npos)
            << outcome.log.substr(at);
        EngineRunner::Outcome const after =
            runner.run("\\setbox0\\hbox{After it.}\\shipout\\box0 \\end\n");
        EXPECT_EQ(after.result->resultCode, 0) << after.log;
      },
      1024 * 1024);
}

} // namespace
} // namespace hxt::test
