// The paragraph builder where the comparison with pdftex cannot show it: the tracing exists
// only in statistics mode, and the infinite-shrink error stays inside the paragraph's tracing.
// How paragraphs are set is compared with pdftex by the differential inputs.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

std::string const kPreamble =
    "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingonline=1 \\showboxdepth=9 \\showboxbreadth=999\n"
    "\\font\\r=cmr10 \\r \\hsize=100pt \\parfillskip=0pt plus 1fil \\baselineskip=12pt\n"
    "\\tracingparagraphs=1 \\pretolerance=100 \\tolerance=1000\n";

std::string const kParagraph =
    "\\setbox1\\vbox{The quick brown fox jumps over the lazy dog and runs away.\\par}"
    "\\showbox1\n\\end\n";

size_t count(std::string const& text, std::string const& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

std::string boxDisplay(std::string const& log) {
  size_t const start = log.find("> \\box1=");
  return start == std::string::npos ? std::string() : log.substr(start);
}

TEST(LineBreaking, TracingExistsOnlyInStatisticsMode) {
  if (debianFontFolders().empty()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  EngineRunner::Options withStats;
  withStats.statistics = true;
  EngineRunner traced;
  std::string const tracedLog = traced.run(kPreamble + kParagraph, withStats).log;
  EngineRunner plain;
  std::string const plainLog = plain.run(kPreamble + kParagraph).log;

  EXPECT_NE(tracedLog.find("@firstpass"), std::string::npos) << tracedLog;
  EXPECT_NE(tracedLog.find("@@1: line 1."), std::string::npos) << tracedLog;
  for (char const* line : {"@firstpass", "@secondpass", "@@", " via @@"}) {
    EXPECT_EQ(plainLog.find(line), std::string::npos) << line << "\n" << plainLog;
  }
  // The lines themselves do not depend on the mode.
  EXPECT_FALSE(boxDisplay(plainLog).empty()) << plainLog;
  EXPECT_EQ(boxDisplay(plainLog), boxDisplay(tracedLog));
}

TEST(LineBreaking, InfiniteShrinkIsReportedOnceInsideTheTracing) {
  if (debianFontFolders().empty()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  EngineRunner::Options withStats;
  withStats.statistics = true;
  EngineRunner runner;
  std::string const log =
      runner
          .run(kPreamble +
                   "\\setbox1\\vbox{The quick\\hskip 0pt minus 1fil brown fox jumps\\hskip 2pt "
                   "minus 1fill over the lazy dog and runs away.\\par}\\showbox1\n\\end\n",
               withStats)
          .log;
  EXPECT_EQ(count(log, "! Infinite glue shrinkage found in a paragraph."), 1u) << log;
  // As in pdftex, the error closes the trace (an empty line after "@firstpass") and the trace
  // goes on after the error's help.
  EXPECT_NE(log.find("@firstpass\n\n! Infinite glue shrinkage found in a paragraph."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("made finite.\n\n@secondpass\n"), std::string::npos) << log;
  // The glue was made finite, so the paragraph is still broken into lines.
  EXPECT_GE(count(boxDisplay(log), "\\glue(\\rightskip)"), 2u) << log;
}

} // namespace
} // namespace hxt::test
