// Tests of the page builder and the output routine through whole INITEX runs, for what the
// transcripts compared with pdftex cannot show: the \tracingpages lines depend on the job's
// statistics mode, and an output routine that never ships a page still lets \end end the run.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

size_t occurrences(std::string const& text, std::string const& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

constexpr char const* kPageBuilderPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingonline=1\n";

TEST(PageBuilder, PageTraceIsWrittenOnlyInStatisticsMode) {
  std::string const input = std::string(kPageBuilderPrologue) +
                            "\\tracingpages=1 \\vsize=20pt\n"
                            "\\output={\\global\\setbox1\\box255 \\deadcycles=0 }\n"
                            "\\hrule height 5pt \\penalty 0 \\hrule height 5pt \\penalty-10000\n"
                            "\\end\n";
  for (bool const statistics : {false, true}) {
    for (bool const unicodeMode : {false, true}) {
      SCOPED_TRACE(unicodeMode ? "Unicode mode" : "8-bit mode");
      EngineRunner runner(unicodeMode);
      EngineRunner::Options options;
      options.statistics = statistics;
      EngineRunner::Outcome const outcome = runner.run(input, options);
      size_t const expected = statistics ? 1 : 0;
      EXPECT_EQ(occurrences(outcome.log, "\n%% goal height=20.0, max depth=0.0\n"), expected)
          << outcome.log;
      EXPECT_EQ(occurrences(outcome.log, "\n% t=5.0 g=20.0 b=10000 p=0 c=100000#\n"), expected)
          << outcome.log;
      EXPECT_EQ(occurrences(outcome.log, "\n% t=10.0 g=20.0 b=10000 p=-10000 c=-10000#\n"),
                expected)
          << outcome.log;
    }
  }
}

TEST(PageBuilder, OutputRoutineThatNeverShipsCannotHoldUpTheEnd) {
  struct Case {
    int maxDeadCycles;
    char const* loopError;
    size_t loops; // with 0 dead cycles allowed, each of the two pages is shipped by default
  };
  Case const cases[] = {
      {3, "! Output loop---3 consecutive dead cycles.\n", 1},
      {0, "! Output loop---0 consecutive dead cycles.\n", 2},
  };
  for (Case const& c : cases) {
    // The routine neither ships \box255 nor resets \deadcycles: every page it gets is a dead
    // cycle, and the material left at \end is forced out again and again.
    std::string const input = std::string(kPageBuilderPrologue) +
                              "\\maxdeadcycles=" + std::to_string(c.maxDeadCycles) +
                              " \\vsize=20pt\n"
                              "\\output={\\global\\setbox1\\box255}\n"
                              "\\hrule height 5pt \\penalty-10000 \\hrule height 5pt\n"
                              "\\end\n";
    EngineRunner runner;
    EngineRunner::Outcome const outcome = runner.run(input, EngineRunner::Options{});
    EXPECT_EQ(occurrences(outcome.log, c.loopError), c.loops) << outcome.log;
    EXPECT_EQ(occurrences(outcome.log,
                          "I've concluded that your \\output is awry; it never does a\n"
                          "\\shipout, so I'm shipping \\box255 out myself. Next time\n"
                          "increase \\maxdeadcycles if you want me to be more patient!\n"),
              c.loops)
        << outcome.log;
    // The run reached \end: the file was closed normally.
    EXPECT_NE(outcome.log.find(" )"), std::string::npos) << outcome.log;
  }
}

TEST(PageBuilder, OutputGroupClosedByTheFileEndsTheRunAtTheEndOfInput) {
  // The routine's own closing brace closes a group it opened, so a brace of the file closes the
  // output group: the recovery reads on to the end of the input, and the run stops there as
  // pdftex's does, instead of waiting for a token list that never ends.
  std::string const input = std::string(kPageBuilderPrologue) +
                            "\\let\\bgroup={ \\vsize=20pt\n"
                            "\\output={\\global\\setbox1\\box255 \\deadcycles=0 \\bgroup}\n"
                            "\\hrule height 5pt \\penalty-10000\n"
                            "\\message{inside}}\n"
                            "\\message{never}\n"
                            "\\end\n";
  EngineRunner runner;
  EngineRunner::Outcome const outcome = runner.run(input, EngineRunner::Options{});
  EXPECT_NE(outcome.log.find("inside\n! Unbalanced output routine.\nl.5 \\message{inside}}\n"),
            std::string::npos)
      << outcome.log;
  EXPECT_NE(outcome.log.find("*** (job aborted, no legal \\end found)"), std::string::npos)
      << outcome.log;
  EXPECT_EQ(outcome.log.find("never"), std::string::npos) << outcome.log;
}

// A snapshot taken while a page is being built holds the current page, its insertions, the
// contribution list and the marks of every class: a run started from it ends as the first did,
// without reading the lines before the snapshot again.
TEST(PageBuilder, RunStartedFromSnapshotInsideAPageEndsAsTheFirst) {
  std::string const input =
      std::string(kPageBuilderPrologue) +
      "\\showboxdepth=10 \\showboxbreadth=100 \\vsize=60pt \\topskip=10pt\n"
      "\\output={\\showbox255 \\showbox100 \\message{[\\topmark/\\firstmark/"
      "\\botmark/\\firstmarks3/\\botmarks3]}\n"
      "  \\global\\setbox1\\box255 \\global\\setbox2\\box100 \\deadcycles=0 }\n"
      "\\count100=1000 \\dimen100=100pt \\skip100=2pt\n"
      "\\mark{a}\\marks3{x}\\hrule height 20pt \\insert100{\\hrule height 5pt}\n"
      "\\penalty 0 \\mark{first}\\marks3{y}\\hrule height 15pt \\penalty 0 \\kern 3pt\n"
      "\\hrule height 20pt \\mark{b}\\penalty 0 \\hrule height 20pt \\penalty-10000\n"
      "\\hrule height 5pt \\penalty-10000\n"
      "\\end\n";
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr) << runner.setupError->message.getStdString();
  std::string edited = input;
  edited.replace(edited.find("mark{a}"), 7, "mark{A}");
  EngineRunner::SnapshotRuns const runs = runner.runAndResumeFromSnapshot(input, edited, 7);
  ASSERT_EQ(runs.first.result->savedStates.size(), 1u) << runs.first.log;
  EXPECT_NE(runs.first.log.find("[/a/first/x/y]"), std::string::npos) << runs.first.log;
  EXPECT_EQ(runs.resumed.log, runs.first.log);
}

} // namespace
} // namespace hxt::test
