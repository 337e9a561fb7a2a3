// Hyphenation in a hand-made font whose lig/kern programs the Debian fonts do not have: a left
// boundary program, a right boundary character missing from the font, a ligature with the hyphen
// character and kerns across hyphen positions. The words are set in a paragraph by our engine
// and by pdftex from the same metric file; the normalised transcripts must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/Data.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/fonts/TFMTestBuilder.h"

namespace hxt::test {
namespace {

// Characters A to E (E is the hyphen character). A kerns with B, makes the ligature D with the
// hyphen and kerns with the right boundary Z; the left boundary kerns with A and makes a
// ligature with C.
TFMBuilder hyphenationFont() {
  TFMBuilder b;
  b.ec = 'E';
  b.charInfo = {
      {1, 0x11, 1, 1}, {2, 0x10, 0, 0}, {1, 0x10, 0, 0}, {2, 0x11, 0, 0}, {1, 0x10, 0, 0}};
  b.ligKern = {{255, 'Z', 0, 0},   // word 0: the right boundary character
               {0, 'B', 128, 0},   // A B: kern 0
               {0, 'E', 0, 'D'},   // A E =: D
               {128, 'Z', 128, 1}, // A boundary: kern 1
               {0, 'A', 128, 2},   // boundary A: kern 2
               {128, 'C', 2, 'D'}, // boundary C |=: D
               {255, 0, 0, 4}};    // the left boundary program starts at word 4
  b.kerns = {TFMBuilder::kOne / 10, TFMBuilder::kOne / 5, -TFMBuilder::kOne / 20};
  return b;
}

TEST(ReconstitutionBoundary, HyphenatedWordsMatchPdftex) {
  if (!pdftexIsInstalled() || debianFontFolders().empty()) {
    GTEST_SKIP() << "pdftex or the Debian fonts are not installed";
  }
  std::shared_ptr<hxc::Data> const font = hyphenationFont().data();
  std::string const input =
      "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingonline=1 \\showboxdepth=9 \\showboxbreadth=999\n"
      "\\patterns{a1b b1a c1a b1c}\n"
      "\\font\\x=zzhyph \\x \\hyphenchar\\x=`E \\uchyph=1 \\lefthyphenmin=1 \\righthyphenmin=1\n"
      "\\hsize=1000pt \\parindent=0pt \\pretolerance=-1 \\tolerance=10000 \\hbadness=10000\n"
      "\\setbox1\\vbox{ABAB CAB BACAB ABCA AB\\par}\n"
      "\\showbox1 \\hyphenchar\\x=`D \\setbox1\\vbox{ABAB CAB BACAB\\par}\\showbox1\n"
      "\\end\n";
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  {
    std::ofstream(folder / "zzhyph.tfm", std::ios::binary)
        .write(reinterpret_cast<char const*>(font->ptr()), std::streamsize(font->size()));
    std::ofstream(folder / "hyph.tex", std::ios::binary) << input;
  }
  std::string const theirs = normalisedLog(pdftexLog(folder, "hyph"), folder.string());
  ASSERT_NE(theirs.find("\\discretionary"), std::string::npos) << theirs;

  EngineRunner runner;
  runner.layer->addFile(font, hxc::String(debianFontFolders().front() + "/zzhyph.tfm"));
  EngineRunner::Options options;
  options.jobName = "hyph";
  std::string const ours = normalisedLog(runner.run(input, options).log, "/zendri-test");
  EXPECT_EQ(ours, theirs);
}

} // namespace
} // namespace hxt::test
