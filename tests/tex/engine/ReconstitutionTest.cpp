// Tests of the rebuilding of a hyphenated word against pdftex: each word is set in cmr10 (whose
// f-ligatures and kerns the rebuilding must redo) with Debian's hyphen.tex and a few exceptions
// that put hyphens inside ligatures. pdftex sets the word as a one-line paragraph and shows it;
// our engine builds the same nodes in an \hbox, runs the word finder from the glue in front of
// the word and shows the box. The nodes between that glue and the penalty after the word must
// be shown alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

std::string const kSetup =
    "\\catcode`\\{=1 \\catcode`\\}=2 \\input hyphen\n"
    "\\hyphenation{of-fice of-f-ice ef-fi-ciency baf-f-l-ing waf-fle shuf-fl-ing}\n"
    "\\font\\x=cmr10 \\x \\hyphenchar\\x=`- \\lefthyphenmin1 \\righthyphenmin1 \\uchyph1\n"
    "\\showboxdepth100 \\showboxbreadth10000 \\tracingonline1\n";

// The text of the nodes between "\glue 1.0" and "\penalty 10000", the lines joined.
std::string wordNodes(std::string const& shown) {
  std::string joined;
  for (char c : shown) {
    if (c != '\n') {
      joined += c;
    }
  }
  size_t const from = joined.find("\\glue 1.0");
  size_t const to = joined.find("\\penalty 10000", from);
  if (from == std::string::npos || to == std::string::npos) {
    return "<not found in: " + joined + ">";
  }
  // Depth markers differ (a paragraph line lies one level deeper than our box's list).
  std::string nodes;
  for (char c : joined.substr(from, to - from)) {
    if (c != '.') {
      nodes += c;
    }
  }
  return nodes;
}

TEST(Reconstitution, HyphenatedWordsMatchPdftex) {
  std::string const hyphen = kpsewhich("hyphen.tex");
  if (!pdftexIsInstalled() || debianFontFolders().empty() || hyphen.empty()) {
    GTEST_SKIP() << "pdftex, the Debian fonts or hyphen.tex are not installed";
  }
  std::string hyphenText;
  {
    std::ifstream in(hyphen);
    hyphenText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  hxc::test::TestHomeFolder home;
  int n = 0;
  for (char const* word : {"hyphenation", "office", "efficiency", "baffling", "waffle", "shuffling",
                           "Tavern", "coffee", "AVOWAL", "typewriter", "difficulty", "yawning"}) {
    SCOPED_TRACE(word);
    std::filesystem::path const folder = home.path("pdftex" + std::to_string(++n));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "word.tex")
        << kSetup << "\\hsize1000pt \\pretolerance-1 \\tolerance10000 \\parfillskip0pt plus1fil\n"
        << "\\setbox0\\vbox{\\noindent\\hskip1pt " << word << "\\par}\\showbox0\n\\end\n";
    std::string const theirs = wordNodes(pdftexLog(folder, "word"));
    ASSERT_NE(theirs.find("discretionary"), std::string::npos) << theirs;

    EngineRunner runner;
    EngineRunner::Options options;
    options.files["hyphen.tex"] = hyphenText;
    auto const outcome = runner.run(kSetup + "\\setbox0\\hbox{\\hskip1pt " + word +
                                        "\\penalty10000 \\hskip0pt}\\end\n",
                                    options);
    HXTexCore& core = *runner.core;
    ntexstate& s = core.st();
    ASSERT_NE(core.box(0), null) << outcome.log;
    core.init_trie();
    s.cur_lang = 0;
    s.l_hyf = 1;
    s.r_hyf = 1;
    core.set_hyph_index();
    s.cur_p = core.list_ptr(core.box(0));
    core.hyphenateFollowingWord();
    // Show the box into a log of its own.
    s.log_file = runner.proxy->fopen("shown.log", EFileSystemProxyMode::Write);
    ASSERT_NE(s.log_file, 0u);
    s.log_opened = true;
    s.selector = log_only;
    core._exitPointArmed = true;
    core.show_box(core.box(0));
    auto shown = runner.layer->readFileAtPath("shown.log");
    ASSERT_TRUE(shown.file);
    auto data = shown.file->readAll();
    ASSERT_TRUE(data);
    std::string const ours =
        wordNodes(std::string(reinterpret_cast<char const*>(data->ptr()), data->size()));
    EXPECT_EQ(ours, theirs);
  }
}

} // namespace
} // namespace hxt::test
