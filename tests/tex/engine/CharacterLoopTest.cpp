// The character loop over hand-made fonts whose lig/kern programs the Debian fonts do not have
// (a left-boundary program, a right boundary character missing from the font, every ligature
// kind): each case is typeset by our engine and by pdftex from the same metric file, and the
// normalised transcripts must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/core/Data.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/fonts/TFMTestBuilder.h"

namespace hxt::test {
namespace {

// Characters A to E; A has a program, the left boundary has one, and the right boundary
// character Z is not in the font.
TFMBuilder boundaryFont(std::vector<TFMBuilder::Quad> aProgram) {
  TFMBuilder b;
  b.ec = 'E';
  b.charInfo = {{1, 0x11, 1, 1}, {2, 0x10, 0, 0}, {1, 0x10, 0, 0}, {2, 0x11, 0, 0}, {1, 0x10, 0, 0}};
  b.ligKern = {{255, 'Z', 0, 0}}; // word 0: the right boundary character
  for (TFMBuilder::Quad const& q : aProgram) {
    b.ligKern.push_back(q);
  }
  // The left-boundary program, then the word that points at it.
  uint8_t const start = uint8_t(b.ligKern.size());
  b.ligKern.push_back({0, 'A', 128, 1}); // boundary A: kern 1
  b.ligKern.push_back({128, 'C', 2, 'E'}); // boundary C |=: E
  b.ligKern.push_back({255, 0, 0, start});
  b.kerns = {TFMBuilder::kOne / 10, TFMBuilder::kOne / 5, -TFMBuilder::kOne / 20};
  return b;
}

struct Case {
  char const* name;
  std::vector<TFMBuilder::Quad> aProgram; // starts at word 1
};

class CharacterLoopPeerTest : public testing::TestWithParam<Case> {};

TEST_P(CharacterLoopPeerTest, BoxMatchesPdftex) {
  if (!pdftexIsInstalled() || debianFontFolders().empty()) {
    GTEST_SKIP() << "pdftex or the Debian fonts are not installed";
  }
  Case const& c = GetParam();
  std::shared_ptr<hxc::Data> const font = boundaryFont(c.aProgram).data();
  std::string const input =
      "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingonline=1 \\showboxdepth=9 \\showboxbreadth=99\n"
      "\\font\\x=zzhand \\x\n"
      "\\setbox1\\hbox{A AB ABA ABC ABD AAB CA \\noboundary A A\\noboundary\\ \\noboundary AB B A}\n"
      "\\showbox1 \\showthe\\wd1\n"
      "\\end\n";

  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdftex");
  std::filesystem::create_directories(folder);
  {
    std::ofstream(folder / "zzhand.tfm", std::ios::binary)
        .write(reinterpret_cast<char const*>(font->ptr()), std::streamsize(font->size()));
    std::ofstream(folder / "hand.tex", std::ios::binary) << input;
  }
  std::string const theirs = normalisedLog(pdftexLog(folder, "hand"), folder.string());
  ASSERT_NE(theirs.find("\\box1="), std::string::npos) << theirs;
  // The font was taken and its left-boundary kern applied.
  ASSERT_NE(theirs.find(".\\kern"), std::string::npos) << theirs;

  EngineRunner runner;
  runner.layer->addFile(font, hxc::String(debianFontFolders().front() + "/zzhand.tfm"));
  EngineRunner::Options options;
  options.jobName = "hand";
  std::string const ours = normalisedLog(runner.run(input, options).log, "/zendri-test");
  EXPECT_EQ(ours, theirs) << c.name;
}

// Op bytes: 0 =:, 1 =:|, 2 |=:, 3 |=:|, 5 =:|>, 6 |=:>, 7 |=:|>, 11 |=:|>>; 128 a kern.
INSTANTIATE_TEST_SUITE_P(
    Programs, CharacterLoopPeerTest,
    testing::Values(Case{"kerns_with_the_boundary", {{0, 'B', 128, 0}, {128, 'Z', 128, 2}}},
                    Case{"ligature_replacing_both", {{0, 'B', 0, 'C'}, {128, 'Z', 128, 2}}},
                    Case{"ligature_keeping_the_right", {{0, 'B', 1, 'D'}, {128, 'Z', 128, 0}}},
                    Case{"ligature_keeping_the_left", {{0, 'B', 2, 'D'}, {128, 'Z', 3, 'E'}}},
                    Case{"ligature_keeping_both", {{0, 'B', 3, 'D'}, {128, 'Z', 2, 'C'}}},
                    Case{"ligature_keeping_the_right_and_stopping", {{0, 'B', 5, 'D'}, {128, 'A', 128, 1}}},
                    Case{"ligature_keeping_the_left_and_stopping", {{0, 'B', 6, 'D'}, {128, 'A', 7, 'E'}}},
                    Case{"ligature_keeping_both_skipping_one", {{0, 'B', 7, 'D'}, {128, 'Z', 128, 1}}},
                    Case{"ligature_keeping_both_skipping_two", {{0, 'B', 11, 'D'}, {128, 'A', 0, 'E'}}}),
    [](testing::TestParamInfo<Case> const& info) { return std::string(info.param.name); });

} // namespace
} // namespace hxt::test

namespace hxt::test {
namespace {

// In Unicode mode a font that measures whole words collects each word into one native word
// node, continued after a command that made no node; hpack merges words of one font joined by a
// discretionary into one, measured whole.
TEST(CharacterLoop, NativeFontWordsBecomeOneNodeEach) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")) {
    GTEST_SKIP() << "the DejaVu fonts are not installed";
  }
  EngineRunner runner(true);
  std::string const input = "\\catcode`\\{=1 \\catcode`\\}=2 \\showboxdepth=9 \\showboxbreadth=99\n"
                            "\\font\\x=\"DejaVu Serif\" at 10pt \\x\n"
                            "\\setbox1\\hbox{abc de\\char`f\\relax g}\\showbox1\n"
                            "\\setbox2\\hbox{ab\\-cd}\\showbox2\n"
                            "\\showthe\\wd2\n"
                            "\\font\\y=\"[/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf]\" \\y\n"
                            "\\setbox3\\hbox{xy}\\showbox3 \\end\n";
  EngineRunner::Outcome const outcome = runner.run(input);
  std::string const& log = outcome.log;
  EXPECT_NE(log.find(".Native word node 'abc'\n.\\glue"), std::string::npos) << log;
  // \char continues the word, and so does a word after \relax.
  EXPECT_NE(log.find(".Native word node 'defg'\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find("> \\box2=\n\\hbox("), std::string::npos) << log;
  EXPECT_NE(log.find(".Native word node 'abcd'\n\n"), std::string::npos) << log;
  // A font given by its file, extension and all.
  EXPECT_NE(log.find(".Native word node 'xy'\n\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("! "), log.find("! OK.")) << log;
}

// A \chardef beyond U+FFFF goes in as its surrogate pair wherever it stands in a word of a TeX
// font, as at the word's start: cmr10 has neither half, and each is reported missing. (In the
// middle of a word the code went in whole, cut to its low 16 bits, and was reported as one.)
TEST(CharacterLoop, SupplementaryCharacterInAWordIsSplitAsAtItsStart) {
  if (debianFontFolders().empty()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  EngineRunner runner(true);
  std::string const input = "\\catcode`\\{=1 \\catcode`\\}=2 \\tracinglostchars=1\n"
                            "\\font\\r=cmr10 \\r \\chardef\\x=\"1F600\n"
                            "\\setbox1\\hbox{\\x c}\\message{[middle]}\\setbox1\\hbox{ab\\x c}\\end\n";
  std::string const log = runner.run(input).log;
  std::string const missing = "Missing character: There is no ";
  auto count = [&](std::string const& text) {
    size_t n = 0;
    for (size_t at = text.find(missing); at != std::string::npos; at = text.find(missing, at + 1)) {
      ++n;
    }
    return n;
  };
  size_t const middle = log.find("[middle]");
  ASSERT_NE(middle, std::string::npos) << log;
  EXPECT_EQ(count(log.substr(0, middle)), 2u) << log;
  EXPECT_EQ(count(log.substr(middle)), 2u) << log;
  EXPECT_EQ(log.find("1F600"), std::string::npos) << log;
}

// TeX's ligature characters in native words of a font that asks for them: the longest match
// wins, and characters given by \char stand for themselves.
TEST(CharacterLoop, TeXTextMappingOfNativeWords) {
  struct Case {
    std::u32string in;
    std::vector<bool> typed; // empty: every character typed
    std::u32string out;
  } const cases[] = {
      {U"a--b---c----", {}, U"a\u2013b\u2014c\u2014-"},
      {U"``x''`y'\"", {}, U"\u201cx\u201d\u2018y\u2019\u201d"},
      {U"!`?`,,<<>>", {}, U"\u00a1\u00bf\u201e\u00ab\u00bb"},
      {U"<>,!?", {}, U"<>,!?"},
      {U"\"a-\"", {false, true, true, true}, U"\"a-\u201d"},
      {U"--", {true, false}, U"--"},
  };
  for (Case const& c : cases) {
    std::vector<char32_t> word(c.in.begin(), c.in.end());
    std::vector<bool> typed = c.typed.empty() ? std::vector<bool>(word.size(), true) : c.typed;
    HXTexCore::mapTeXText(word, typed);
    EXPECT_EQ(std::u32string(word.begin(), word.end()), c.out);
  }
  for (auto const& [specification, maps] : std::vector<std::pair<char const*, bool>>{
           {"[lmroman10-regular.otf]:mapping=tex-text;", true},
           {"DejaVu Serif: color=FF0000 ; mapping = tex-text", true},
           {"DejaVu Serif:+tlig;", true},
           {"DejaVu Serif", false},
           {"DejaVu Serif:mapping=other", false},
       }) {
    EXPECT_EQ(HXTexCore::specificationMapsTeXText(hxc::String(specification)), maps) << specification;
  }
}

} // namespace
} // namespace hxt::test
