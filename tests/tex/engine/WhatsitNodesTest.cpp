// Tests of the extension commands: the display of whatsits that are not performed at once,
// compared with pdfTeX's \showlists; and what pdfTeX cannot check: files written by \openout
// land in the engine's write layer (never on the disk), and whatsits copied and freed keep
// their token lists' reference counts. The differential inputs 24 to 26 compare transcripts
// and written files with pdfTeX.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

constexpr char const* kWhatsitNodesPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 ";

// The part of a transcript from the list \showlists shows up to its "! OK.".
std::string shownLists(std::string const& log) {
  size_t const start = log.find("### vertical mode entered at line 0");
  size_t const end = log.find("! OK.", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) {
    return "<no \\showlists in>\n" + log;
  }
  return log.substr(start, end - start);
}

// Whatsits that are not performed at once stay in the list, shown as TeX shows them. The page
// builder is a later stage, so only the \showlists part of the two transcripts is compared.
TEST(WhatsitNodes, DeferredWhatsitsAreShownAsPdftexShowsThem) {
  if (!pdftexIsInstalled()) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  std::string const input = std::string(kWhatsitNodesPrologue) +
                            "\\showboxdepth=10 \\showboxbreadth=100\n"
                            "\\openout2=never\n"
                            "\\write2{deferred \\undefined text #}\n"
                            "\\write-1{to the log}\\write99{to the terminal}\n"
                            "\\closeout2 \\closeout-5 \\closeout99\n"
                            "\\special{expanded \\romannumeral 14 now}\n"
                            "\\immediate\\special{still a node}\n"
                            "\\openout16=bad\n"
                            "\\def\\w{\\write3{}}\\w\n"
                            "\\showlists\n\\end\n";
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(folder / "lists.tex", std::ios::binary);
    out << input;
  }
  std::string const theirs = shownLists(pdftexLog(folder, "lists"));
  EngineRunner::Options options;
  options.jobName = "lists";
  std::string const ours = shownLists(runInitexJob(input, options).log);
  EXPECT_EQ(ours, theirs);
  EXPECT_NE(ours.find("\\write-{to the log}"), std::string::npos) << ours;
}

TEST(WhatsitNodes, ImmediateFilesGoToTheWriteLayer) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  EngineRunner::Outcome const outcome =
      runner.run(std::string(kWhatsitNodesPrologue) +
                 "\\immediate\\openout1=first \\immediate\\write1{one}\n"
                 "\\immediate\\openout1=second.txt \\immediate\\write1{two}\\immediate\\write1{2}\n"
                 "\\immediate\\closeout1 \\immediate\\write1{to the log}\n\\end\n");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
  EXPECT_EQ(runner.file("first.tex"), "one\n");
  EXPECT_EQ(runner.file("second.txt"), "two\n2\n");
  EXPECT_NE(outcome.log.find("\nto the log\n"), std::string::npos) << outcome.log;
}

// A \write whose text is expanded only when it is performed: the definition in force then is
// the one used.
TEST(WhatsitNodes, WriteTextIsExpandedWhenPerformed) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  EngineRunner::Outcome const outcome = runner.run(
      std::string(kWhatsitNodesPrologue) +
      "\\def\\a{early}\\immediate\\openout2=w \\def\\a{late}\\immediate\\write2{\\a}\n\\end\n");
  EXPECT_EQ(runner.file("w.tex"), "late\n");
}

// Copying a list with write and special nodes adds a reference to their token lists; freeing
// both copies gives every node and token back.
TEST(WhatsitNodes, CopyAndFlushKeepTheTokenListsCounted) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  (void)runner.run(std::string(kWhatsitNodesPrologue) + "\\end\n");
  HXTexCore& core = *runner.core;
  int32_t const variable = core.st().var_used;
  int32_t const dynamic = core.st().dyn_used;

  int32_t const tokens = core.get_avail();
  core.token_ref_count(tokens) = 0;
  int32_t const write = core.newUnlinkedWhatsit(write_node, write_node_size);
  core.write_stream(write) = 3;
  core.write_tokens(write) = tokens;
  core.add_token_ref(tokens); // the special below shares the list
  int32_t const special = core.newUnlinkedWhatsit(special_node, write_node_size);
  core.write_stream(special) = null;
  core.write_tokens(special) = tokens;
  core.link(write) = special;
  int32_t const open = core.newUnlinkedWhatsit(open_node, open_node_size);
  core.link(special) = open;

  int32_t const copy = core.copy_node_list(write);
  EXPECT_EQ(core.token_ref_count(tokens), 3);
  core.flush_node_list(copy);
  EXPECT_EQ(core.token_ref_count(tokens), 1);
  core.flush_node_list(write);
  EXPECT_EQ(core.st().var_used, variable);
  EXPECT_EQ(core.st().dyn_used, dynamic);
}

} // namespace
} // namespace hxt::test
