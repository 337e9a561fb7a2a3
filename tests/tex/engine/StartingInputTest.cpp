// Tests of starting input and the transcript: the transcript of \input (found and missing)
// against pdfTeX's, the job's main file with a blank in its name, the banner line in the four
// modes, synchronisation ids of started files, and \openin / \closein.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/engine/FilesTestSupport.h"
#include "tex/host/LineInput.h"

namespace {

using hxt::test::FilesCore;

bool pdftexInstalled() { return std::system("command -v pdftex >/dev/null 2>&1") == 0; }

std::string readFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StartingInput, TranscriptOfInputMatchesPdftex) {
  if (!pdftexInstalled()) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  using Files = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    char const* label;
    Files files; // the first is the main file
  };
  std::vector<Case> const cases = {
      {"found and missing",
       {{"main.tex", "\\input sub\n\\input sub.tex \\input nothere\n"}, {"sub.tex", "\\relax\n"}}},
      {"quoted name with a blank",
       {{"main.tex", "\\input \"my file\"\n\\input nothere.tex\n"}, {"my file.tex", "\\relax\n"}}},
  };
  for (Case const& c : cases) {
    hxc::test::TestHomeFolder home;
    for (auto const& [name, text] : c.files) {
      std::ofstream(std::filesystem::path(home.root()) / name) << text;
    }
    std::string const command = "cd '" + home.root() +
                                "' && pdftex -ini -etex -interaction=nonstopmode main.tex "
                                "</dev/null >/dev/null 2>&1";
    (void)std::system(command.c_str());
    std::string expected = hxt::test::comparableTranscript(readFile(home.path("main.log")));
    // Two differences are TeX's own: \input gives a name without extension ".tex" before the
    // report names it, and there is no retry hint (pdftex's distribution adds one).
    std::string const hint = "(Press Enter to retry, or Control-D to exit)\n";
    if (size_t at = expected.find(hint); at != std::string::npos) {
      expected.erase(at, hint.size());
    }
    std::string const bare = "`nothere'";
    if (size_t at = expected.find(bare); at != std::string::npos) {
      expected.replace(at, bare.size(), "`nothere.tex'");
    }

    FilesCore t;
    for (auto const& [name, text] : c.files) {
      t.addFile(name, text);
    }
    t.freshTranscript();
    t.setJob("main.tex");
    EXPECT_EQ(t.exitCodeOf([&] {
      t.core->startInputFromJob();
      do {
        t.core->get_x_token();
      } while (true);
    }),
              1)
        << c.label;
    EXPECT_NE(expected.find("! I can't find file `nothere"), std::string::npos) << expected;
    EXPECT_EQ(hxt::test::comparableTranscript(t.fileText("main.log")), expected) << c.label;
  }
}

TEST(StartingInput, TranscriptStartsWithBannerStarLineAndFirstFile) {
  struct Case {
    bool unicode;
    bool extended;
    char const* banner;
  };
  std::vector<Case> const cases = {
      {false, false, "This is ZendriTeX (based on TeX Version 3.14159265 with e-TeX extensions)"},
      {false, true,
       "This is ZendriTeX (based on TeX Version 3.14159265 with e-TeX extensions) running in "
       "extended mode"},
      {true, true,
       "This is ZendriTeX Unicode (based on TeX Version 3.14159265 with e-TeX extensions) running "
       "in extended mode"},
  };
  for (Case const& c : cases) {
    FilesCore t(c.unicode, c.extended);
    t.addFile("paper.tex", "first line\n");
    t.freshTranscript();
    t.setJob("paper.tex");
    t.core->startInputFromJob();
    std::string const log = t.fileText("paper.log");
    EXPECT_EQ(log, std::string(c.banner) + " (INITEX)  5 MAR 2021 09:05\n**\n(paper.tex") << c.banner;
    EXPECT_EQ(t.st().selector, hxt::term_and_log);
    EXPECT_EQ(t.string(t.st().log_name), "paper.log");
    EXPECT_EQ(t.string(t.st().job_name), "paper");
    // The first line is read, with the end-of-line character at its end.
    hxt::LineInput const& input = *t.lineInput;
    EXPECT_EQ(t.core->limit() - t.core->start(), 10);
    EXPECT_EQ(input.buffer[static_cast<size_t>(t.core->limit())], '\r');
    EXPECT_EQ(t.st().line, 1);
  }
}

// Guards the fatal path of a transcript that cannot be written: the prompt's fatal error asks
// for the selector again, which must not try to open the transcript once more.
TEST(StartingInput, TranscriptThatCannotBeWrittenEndsTheRun) {
  FilesCore t;
  t.freshTranscript();
  ASSERT_EQ(t.proxy->init({}), nullptr); // nothing takes writes (or reads)
  EXPECT_EQ(t.exitCodeOf([&] { t.core->open_log_file(); }), 1);
  EXPECT_EQ(t.string(t.st().job_name), "texput");
  EXPECT_FALSE(t.st().log_opened);
  EXPECT_EQ(t.st().history, hxt::fatal_error_stop);
}

TEST(StartingInput, MainFileWithBlankOpensUnquotedButJobNameKeepsQuotes) {
  FilesCore t;
  t.addFile("my paper.tex", "x\n");
  t.freshTranscript();
  t.setJob("my paper.tex");
  t.core->startInputFromJob();
  EXPECT_EQ(t.string(t.core->name()), "my paper.tex");
  EXPECT_EQ(t.string(t.st().job_name), "\"my paper\"");
  EXPECT_NE(t.fileText("my paper.log").find("\n(my paper.tex"), std::string::npos);
}

TEST(StartingInput, MainFileWithoutExtensionOpensAsNamed) {
  FilesCore t;
  t.addFile("README", "x\n");
  t.freshTranscript();
  t.setJob("README");
  t.core->startInputFromJob();
  EXPECT_EQ(t.string(t.core->name()), "README");
  EXPECT_NE(t.fileText("README.log"), "<none>");
}

// In Unicode mode a character above U+FFFF stands in the input and in pool strings as its
// surrogate pair: a file name holding one (the job's own, an \input's, a dynamic command's
// argument) is asked for, shown and compared as the one character.
TEST(StartingInput, NamesBeyondTheBasicPlaneAreTheirCharactersInUnicodeMode) {
  std::string const smile = "\xF0\x9F\x98\x80";
  hxt::test::EngineRunner runner(true);
  hxt::test::EngineRunner::Options options;
  options.jobName = "j" + smile;
  options.files = {{smile + ".tex", "\\message{SMILE}"}};
  auto const outcome = runner.run("\\catcode`\\{=1 \\catcode`\\}=2 \\input " + smile +
                                      " \\message{[\\jobname][\\pdffilesize{" + smile +
                                      ".tex}][\\pdfstrcmp{" + smile + "}{\xEF\xBF\xBF}]}\\end\n",
                                  options);
  EXPECT_NE(outcome.log.find("(j" + smile + ".tex (" + smile + ".tex SMILE) [j" + smile + "][15][1]"),
            std::string::npos)
      << outcome.log;
}

TEST(StartingInput, StartedFileGetsOneSynchronisationIdPerPath) {
  FilesCore t;
  t.addFile("sub.tex", "a\n");
  t.addFile("other.tex", "b\n");
  auto start = [&t](char const* name) {
    t.st().cur_area = t.core->builtin(hxt::HXTexCore::BuiltinString{hxt::kStrEmpty});
    t.st().cur_name = t.core->insertPathStringIntoStringPool(hxc::String(name));
    t.st().cur_ext = t.core->builtin(hxt::HXTexCore::BuiltinString{hxt::kStrEmpty});
    t.core->startInputCore();
    int32_t const id = t.core->file_id();
    t.core->end_file_reading();
    return id;
  };
  int32_t const first = start("sub");
  int32_t const again = start("sub");
  int32_t const other = start("other");
  EXPECT_NE(first, 0);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  auto const& ids = t.core->_stopPointManager->fileIds();
  ASSERT_EQ(ids.count(hxc::String("sub.tex")), 1u);
  EXPECT_EQ(static_cast<int32_t>(ids.at(hxc::String("sub.tex"))), first);
}

TEST(StartingInput, OpeninOpensOrLeavesClosedAndCloseinCloses) {
  FilesCore t;
  t.addFile("sub.tex", "line\n");
  t.pushInputText("3=nothere 4 = sub 4 \\relax");
  hxt::ntexstate& s = t.st();
  s.cur_chr = 1;
  t.core->open_or_close_in();
  EXPECT_EQ(s.read_open[3], hxt::closed);
  s.cur_chr = 1;
  t.core->open_or_close_in();
  ASSERT_EQ(s.read_open[4], hxt::just_open);
  hxt::TexFileHandle const handle = s.read_file[4];
  EXPECT_EQ(t.proxy->fgetc(handle), 'l');
  s.cur_chr = 0;
  t.core->open_or_close_in();
  EXPECT_EQ(s.read_open[4], hxt::closed);
  EXPECT_EQ(t.proxy->fgetc(handle), -1); // the handle is gone from the file system
  std::vector<hxc::String> const missing = t.core->_missingFileTracker->failedSearchPaths();
  EXPECT_EQ(missing, std::vector<hxc::String>{hxc::String("nothere.tex")});
  t.core->get_token();
  EXPECT_EQ(s.cur_cmd, hxt::relax);
}

} // namespace
