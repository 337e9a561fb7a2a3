// The plain format against pdftex's: INITEX over the distribution's plain.tex ending in \dump
// reports the same fonts, hyphenation exceptions and trie (the string and memory counts differ:
// the engines keep different built-in strings and no font information array), and jobs run from
// the two formats write the same transcripts (tracing shown on the terminal too, as in the other
// differential inputs: our engine has no terminal column to break lines at).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PdftexFormatSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

// The lines of a \dump transcript that both engines must agree on: each font ("\font\x=name"),
// the exception count, the trie's length and ops with the table size, and the ops of each
// language.
std::vector<std::string> dumpReport(std::string const& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  bool dumping = false;
  while (std::getline(in, line)) {
    dumping = dumping || line.rfind("Beginning to dump on file ", 0) == 0;
    if (!dumping) {
      continue;
    }
    if (line.rfind("\\font\\", 0) == 0 ||
        line.find(" hyphenation exception") != std::string::npos || line.rfind("  ", 0) == 0) {
      lines.push_back(line);
    } else if (line.rfind("Hyphenation trie of length ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

class FormatDumpDifferentialTest : public testing::Test {
protected:
  void SetUp() override {
    if (!pdftexIsInstalled() || !plainFormat()) {
      GTEST_SKIP() << "pdftex or the distribution's plain.tex is not installed";
    }
  }
};

TEST_F(FormatDumpDifferentialTest, PlainDumpReportsTheSameFontsExceptionsAndTrie) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  std::vector<std::string> const theirs = dumpReport(pdftexMakePlainFormat(folder));
  ASSERT_GT(theirs.size(), 10U) << "pdftex wrote no dump report";

  std::string log;
  ASSERT_NE(makePlainFormat(false, &log), nullptr) << log;
  std::vector<std::string> const ours = dumpReport(log);
  EXPECT_EQ(ours, theirs);
  EXPECT_NE(log.find("\n14 hyphenation exceptions\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nHyphenation trie of length 6075 has 181 ops out of 35111\n"),
            std::string::npos)
      << log;
}

TEST_F(FormatDumpDifferentialTest, JobsFromThePlainFormatWriteTheSameTranscript) {
  struct Case {
    char const* name;
    char const* input;
  };
  Case const cases[] = {
      {"tables", "\\showthe\\baselineskip \\show\\rm \\showthe\\catcode`\\@ \\showthe\\count10\n"
                 "\\message{[\\fmtname\\space\\fmtversion]}\\showthe\\fontdimen6\\tenrm\n"
                 "\\showthe\\hyphenchar\\tenrm \\showthe\\skewchar\\teni \\end\n"},
      {"boxes", "\\tracingonline=1 \\setbox0=\\hbox{\\tenrm Hello, world---fine} \\showbox0\n"
                "\\setbox2=\\vbox{\\hsize=2in \\noindent\\tenbf Bold \\tenit italic}\\showbox2\n"
                "\\end\n"},
      {"hyphens", "\\showhyphens{hyphenation developments table representation}\n"
                  "\\showhyphens{associate project}\\end\n"},
  };
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  (void)pdftexMakePlainFormat(folder);
  ASSERT_TRUE(std::filesystem::exists(folder / "plain.fmt"));
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(folder / (std::string(c.name) + ".tex"), std::ios::binary);
      out << c.input;
    }
    std::string const theirs =
        normalisedLog(pdftexLogFromFormat(folder, c.name, folder / "plain.fmt"), folder.string());
    EngineRunner::Options options;
    options.jobName = c.name;
    std::string const ours =
        normalisedLog(runFromPlainFormat(c.input, options).log, "/zendri-test");
    EXPECT_EQ(ours, theirs);
  }
}

} // namespace
} // namespace hxt::test
