// The engine's font metric access over real fonts: the accessors against the values pdftex
// reads from the same metric files (Computer Modern, the EC fonts), the fallbacks for a number
// without a font, a native OpenType font, and \font's loader with its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/engine/InputTestSupport.h"
#include "tests/tex/fonts/FontPeerSupport.h"
#include "tests/tex/fonts/TFMTestBuilder.h"
#include "tex/fonts/LigKernInstruction.h"

namespace hxt::test {
namespace {

bool haveDebianFonts() { return !kpsewhich("cmr10.tfm").empty() && !kpsewhich("ecrm1000.tfm").empty(); }

// One 8-bit engine with cmr10 at 1, cmex10 at 2 and ecrm1000 at 3 (design sizes).
struct LoadedFonts {
  EngineRunner runner;
  HXTexCore& core = *runner.core;
  LoadedFonts() {
    EXPECT_TRUE(core.loadFontAtIndex(hxc::String("cmr10"), 1, -1000));
    EXPECT_TRUE(core.loadFontAtIndex(hxc::String("cmex10"), 2, -1000));
    EXPECT_TRUE(core.loadFontAtIndex(hxc::String("ecrm1000"), 3, -1000));
  }
};

TEST(FontMetrics, CharacterAccessorsAnswerWhatPdftexReads) {
  if (!haveDebianFonts()) {
    GTEST_SKIP() << "the Debian TeX fonts are not installed";
  }
  LoadedFonts fonts;
  HXTexCore& core = fonts.core;
  // \number\fontcharwd and friends under pdftex -ini.
  struct Case {
    char const* what;
    int32_t value;
    int32_t expected;
  } const cases[] = {
      {"width of A", core.hxtexGetCharacterWidth(1, 'A'), 491521},
      {"height of A", core.hxtexGetCharacterHeight(1, 'A'), 447828},
      {"depth of g", core.hxtexGetCharacterDepth(1, 'g'), 127431},
      {"italic correction of f", core.hxtexGetCharacterItalicCorrection(1, 'f'), 50973},
      {"quad", core.hxtexGetFontParameter(1, 6), 655361},
      {"seven parameters", core.hxtexGetNumberOfFontParameters(1), 7},
      {"parameter beyond the table", core.hxtexGetFontParameter(1, 30), 0},
      {"design size", core.hxtexGetDesignSize(1), 10 * 65536},
      {"first character", core.hxtexGetFirstCharacter(1), 0},
      {"last character", core.hxtexGetLastCharacter(1), 127},
      {"kern A V", core.hxtexGetKerningForFollowingCharacter(1, 'A', 'V'), 910223 - 2 * 491521},
      {"no ligature for a kern", core.hxtexGetLigatureForFollowingCharacter(1, 'A', 'V'), -1},
      {"ligature f i", core.hxtexGetLigatureForFollowingCharacter(1, 'f', 'i'), 014},
      {"no kern for a ligature", core.hxtexGetKerningForFollowingCharacter(1, 'f', 'i'), 0},
      {"tag of f (lig/kern)", core.hxtexGetCharacterTag(1, 'f'), 1},
      {"tag of x (none)", core.hxtexGetCharacterTag(1, 'x'), 0},
      {"missing character's width", core.hxtexGetCharacterWidth(1, 200), 0},
      {"missing character's tag", core.hxtexGetCharacterTag(1, 200), 0},
      {"missing character's next", core.hxtexGetNextCharacter(1, 200), -1},
      {"charlist of cmex 0", core.hxtexGetNextCharacter(2, 0), 020},
      {"charlist tag", core.hxtexGetCharacterTag(2, 0), 2},
      {"extensible tag", core.hxtexGetCharacterTag(2, 060), 3},
      {"recipe top", core.hxtexGetTopCharacter(2, 060), 060},
      {"recipe middle", core.hxtexGetMiddleCharacter(2, 060), 0},
      {"recipe bottom", core.hxtexGetBottomCharacter(2, 060), 0100},
      {"recipe repeated", core.hxtexGetRepeatedCharacter(2, 060), 0102},
      {"cmex width", core.hxtexGetCharacterWidth(2, 060), 573441},
      {"cmex depth", core.hxtexGetCharacterDepth(2, 060), 1153446},
      {"no recipe for A", core.hxtexGetTopCharacter(1, 'A'), 0},
      {"cmr has no boundary", core.hxtexGetRightBoundaryCharacter(1), 258},
      {"ec boundary character", core.hxtexGetRightBoundaryCharacter(3), 027},
      // Character 23 exists in the EC fonts, so it is no false boundary character.
      {"ec false boundary", core.hxtexGetFalseRightBoundaryCharacter(3), 258},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.value, c.expected) << c.what;
  }
  EXPECT_TRUE(core.hxtexGetCharacterExists(1, 'A'));
  EXPECT_FALSE(core.hxtexGetCharacterExists(1, 200));
  EXPECT_FALSE(core.hxtexHasLeftBoundary(1));
  EXPECT_FALSE(core.hxtexHasLeftBoundary(3));
  EXPECT_TRUE(core.hxtexGetLigatureRemoveLeft(1, 'f', 'i'));
  EXPECT_TRUE(core.hxtexGetLigatureRemoveRight(1, 'f', 'i'));
  EXPECT_FALSE(core.hxtexGetLigatureRemoveLeft(1, 'A', 'V'));
  EXPECT_EQ(core.hxtexGetLigatureSkip(1, 'f', 'i'), 0);
  EXPECT_FALSE(core.shouldCollectWordsForFont(1));
}

// The engine keeps the font behind each number between questions: a number bound anew, and a
// new run that empties the font table, must not answer the font it had before.
TEST(FontMetrics, ANumberBoundAnewAnswersItsNewFont) {
  if (!haveDebianFonts()) {
    GTEST_SKIP() << "the Debian TeX fonts are not installed";
  }
  EngineRunner runner;
  HXTexCore& core = *runner.core;
  ASSERT_TRUE(core.loadFontAtIndex(hxc::String("cmr10"), 1, -1000));
  EXPECT_EQ(core.hxtexGetCharacterWidth(1, 'A'), 491521); // \fontcharwd under pdftex
  ASSERT_TRUE(core.loadFontAtIndex(hxc::String("cmbx10"), 1, -1000));
  EXPECT_EQ(core.hxtexGetCharacterWidth(1, 'A'), 569796);
  EXPECT_EQ(core.hxtexGetDesignSize(1), 10 * 65536);

  // Each run starts with an empty font table, so its first \font takes number 1 again.
  auto widthOfA = [&runner](char const* font) {
    return runner
        .run(std::string("\\catcode`\\{=1 \\catcode`\\}=2 \\font\\x=") + font +
             " \\message{[\\number\\fontcharwd\\x65]}\\end\n")
        .log;
  };
  std::string const bold = widthOfA("cmbx10");
  EXPECT_NE(bold.find("[569796]"), std::string::npos) << bold;
  std::string const roman = widthOfA("cmr10");
  EXPECT_NE(roman.find("[491521]"), std::string::npos) << roman;
}

TEST(FontMetrics, AnUnboundNumberAnswersTheFallbacks) {
  EngineRunner runner;
  HXTexCore& core = *runner.core;
  hxc::test::CerrCapture capture;
  EXPECT_EQ(core.hxtexGetCharacterWidth(77, 'A'), 0);
  EXPECT_EQ(core.hxtexGetDesignSize(77), 258);
  EXPECT_EQ(core.hxtexGetRightBoundaryCharacter(77), 258);
  EXPECT_EQ(core.hxtexGetFirstCharacter(77), 0);
  EXPECT_EQ(core.hxtexGetNextCharacter(77, 'A'), -1);
  EXPECT_FALSE(core.hxtexGetCharacterExists(77, 'A'));
  EXPECT_FALSE(core.hxtexSetFontParameter(77, 2, 5));
  EXPECT_EQ(core.ligKernInstructionForFontCharPair(77, 'f', 'i').type(), LigKernInstruction::None);
  std::string const text = capture.text();
  EXPECT_NE(text.find("HXTexCore::hxtexGetCharacterWidth: No font exists for font = 77 (when requesting "
                      "character 65)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("HXTexCore::hxtexGetDesignSize: No font exists for font = 77\n"), std::string::npos) << text;
}

TEST(FontMetrics, NullFontIsARealFontWithSevenParameters) {
  EngineRunner runner;
  EngineRunner::Outcome const outcome =
      runner.run("\\showthe\\fontdimen7\\nullfont \\fontdimen3\\nullfont=2pt \\showthe\\fontdimen3\\nullfont \\end");
  EXPECT_NE(outcome.log.find("> 0.0pt."), std::string::npos) << outcome.log;
  EXPECT_NE(outcome.log.find("> 2.0pt."), std::string::npos) << outcome.log;
  EXPECT_EQ(runner.core->hxtexGetNumberOfFontParameters(0), 7);
  EXPECT_EQ(runner.core->hxtexGetLastCharacter(0), 0);
  EXPECT_FALSE(runner.core->hxtexGetCharacterExists(0, 'A'));
}

TEST(FontMetrics, NativeFontMeasuresWordsAndHasNoProgramsOrRecipes) {
  std::filesystem::path const otf = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";
  if (!std::filesystem::exists(otf)) {
    GTEST_SKIP() << "the Latin Modern OpenType fonts are not installed";
  }
  EngineRunner runner(true);
  HXTexCore& core = *runner.core;
  ASSERT_TRUE(core.loadFontAtIndex(hxc::String("[" + otf.string() + "]"), 1, 10 * 65536));
  EXPECT_TRUE(core.shouldCollectWordsForFont(1));
  EXPECT_GT(core.hxtexGetCharacterWidth(1, 'A'), 0);
  EXPECT_TRUE(core.hxtexGetCharacterExists(1, 'A'));
  EXPECT_EQ(core.hxtexGetCharacterTag(1, 'f'), 0);
  EXPECT_EQ(core.hxtexGetNextCharacter(1, 'A'), -1);
  EXPECT_EQ(core.hxtexGetTopCharacter(1, 'A'), 0);
  EXPECT_EQ(core.hxtexGetRepeatedCharacter(1, 'A'), 0);
  EXPECT_EQ(core.hxtexGetLigatureForFollowingCharacter(1, 'f', 'i'), -1);
  EXPECT_EQ(core.hxtexGetKerningForFollowingCharacter(1, 'A', 'V'), 0);
  EXPECT_EQ(core.hxtexGetRightBoundaryCharacter(1), 65538);
  EXPECT_FALSE(core.hxtexHasLeftBoundary(1));
  EXPECT_EQ(core.hxtexGetNumberOfFontParameters(1), 7);
}

// A damaged metric file in the font folder is refused with TeX's words for it (the text pdftex
// writes for a truncated cmr10.tfm), the run goes on, nothing of the file is used, and the
// control sequence selects the null font. A lig/kern program that loops is refused alike, so the
// character loop never meets it.
TEST(FontMetrics, DamagedMetricFilesAreRefusedAndTheRunGoesOn) {
  if (debianFontFolders().empty()) {
    GTEST_SKIP() << "the Debian TeX fonts are not installed";
  }
  std::string const folder = debianFontFolders().front();
  TFMBuilder cut;
  cut.cutBytes = 9; // the file ends inside its tables
  TFMBuilder inconsistent;
  inconsistent.lengthAdjustment = 1; // the header's length disagrees with the file
  TFMBuilder looping;
  looping.info('A') = {1, 0x11, 1, 0}; // A B =:| A, and again for ever
  looping.ligKern = {{128, 'B', 1, 'A'}};
  struct Case {
    char const* name;
    TFMBuilder const* builder;
  } const cases[] = {{"zzcut", &cut}, {"zzinconsistent", &inconsistent}, {"zzlooping", &looping}};
  for (Case const& c : cases) {
    EngineRunner runner;
    runner.layer->addFile(c.builder->data(), hxc::String(folder + "/" + c.name + ".tfm"));
    std::string const input = std::string("\\catcode`\\{=1 \\catcode`\\}=2 \\font\\x=") + c.name +
                              " \\show\\x \\x\\setbox1\\hbox{AB}\\showthe\\wd1 \\end";
    EngineRunner::Outcome const outcome = runner.run(input);
    std::string const message = std::string("! Font \\x=") + c.name + " not loadable: Bad metric (TFM) file.";
    EXPECT_NE(outcome.log.find(message), std::string::npos) << c.name << "\n" << outcome.log;
    EXPECT_NE(outcome.log.find("I wasn't able to read the size data for this font,"), std::string::npos) << c.name;
    EXPECT_NE(outcome.log.find("> \\x=select font nullfont."), std::string::npos) << c.name << outcome.log;
    EXPECT_NE(outcome.log.find("> 0.0pt."), std::string::npos) << c.name << outcome.log;
  }
  // The same loop is no trouble for a font the loader accepts: the two characters alone.
  TFMBuilder fine;
  fine.info('A') = {1, 0x11, 1, 0};
  fine.ligKern = {{128, 'B', 0, 'B'}}; // A B =: B
  EngineRunner runner;
  runner.layer->addFile(fine.data(), hxc::String(folder + "/zzfine.tfm"));
  EngineRunner::Outcome const outcome =
      runner.run("\\catcode`\\{=1 \\catcode`\\}=2 \\showboxdepth=1 \\showboxbreadth=5 \\font\\x=zzfine \\x\\setbox1\\hbox{AB}\\showbox1 \\end");
  EXPECT_NE(outcome.log.find(".\\x B (ligature AB)"), std::string::npos) << outcome.log;
}

// With every font number in use the next \font is refused before anything is loaded, and its
// control sequence selects the null font.
TEST(FontMetrics, FullFontTableRefusesTheNextFont) {
  InputCore t;
  t.st().font_ptr = font_max;
  t.pushInputText("\\font\\x=cmr10 scaled 1200 \\show\\x\\end\n", "doc.tex");
  int const exitCode = t.exitCodeOf([&] { t.core->main_control(); });
  EXPECT_EQ(exitCode, -1);
  std::string const log = t.log();
  EXPECT_NE(log.find("! Font \\x=cmr10 scaled 1200 not loaded: Not enough room left.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("I'm afraid I won't be able to make use of this font,\n"
                     "because my memory for character-size data is too small.\n"
                     "If you're really stuck, ask a wizard to enlarge me.\n"
                     "Or maybe try `I\\font<same font id>=<name of loaded font>'.\n"),
            std::string::npos)
      << log;
  // The fixture names no font, so the null font shows without its name.
  EXPECT_NE(log.find("> \\x=select font "), std::string::npos) << log;
  EXPECT_EQ(t.st().font_ptr, font_max);
}

// A font that cannot be found reports TeX's error, or nothing when the document suppresses it;
// either way its metric file is recorded as missing.
TEST(FontMetrics, MissingFontsAreRecordedAndMaySuppressTheError) {
  for (bool suppress : {false, true}) {
    EngineRunner runner;
    std::string input = "\\font\\x=zznosuchfont \\show\\x \\font\\y=zznosuchfont at 12pt "
                        "\\font\\z=zznosuchfont scaled 1200 \\font\\n=nullfont \\end";
    if (suppress) {
      input = "\\suppressfontnotfounderror=1 " + input;
    }
    EngineRunner::Outcome const outcome = runner.run(input);
    // pdftex's texts for the same lines (run with MKTEXTFM=0).
    for (char const* message : {"! Font \\x=zznosuchfont not loadable: Metric (TFM) file not found.",
                                "! Font \\y=zznosuchfont at 12.0pt not loadable: Metric (TFM) file not found.",
                                "! Font \\z=zznosuchfont scaled 1200 not loadable: Metric (TFM) file not found.",
                                "! Font \\n=nullfont not loadable: Metric (TFM) file not found."}) {
      bool const reported = outcome.log.find(message) != std::string::npos;
      EXPECT_EQ(reported, !suppress) << message << "\n" << outcome.log;
    }
    EXPECT_NE(outcome.log.find("> \\x=select font nullfont."), std::string::npos) << outcome.log;
    std::vector<hxc::String> const& missing = outcome.result->failedSearchPaths;
    EXPECT_NE(std::find(missing.begin(), missing.end(), hxc::String("zznosuchfont.tfm")), missing.end());
  }
}

// A font that cannot be loaded is named as the peer names it: pdftex by its file name without
// the extension, xetex by the whole specification, in quotes when it holds a space, with its
// words for what was not found. The Unicode engine cut the name at its dot ("[e" for
// "[e.ttf]").
TEST(FontMetrics, AFontThatCannotBeLoadedIsNamedAsThePeerNamesIt) {
  struct Case {
    bool unicodeMode;
    char const* font;
    char const* message; // pdftex's or xetex's (run with MKTEXTFM=0)
  };
  Case const cases[] = {
      {false, "\\font\\x=\"[zz.ttf]\"", "! Font \\x=[zz not loadable: Metric (TFM) file not found."},
      {false, "\\font\\y=zznosuch.abc at 5pt", "! Font \\y=zznosuch at 5.0pt not loadable: Metric (TFM) file not found."},
      {true, "\\font\\x=\"[zz.ttf]:mapping=tex-text\"",
       "! Font \\x=[zz.ttf]:mapping=tex-text not loadable: Metric (TFM) file or installed font not found."},
      {true, "\\font\\y=zznosuch.abc at 5pt",
       "! Font \\y=zznosuch.abc at 5.0pt not loadable: Metric (TFM) file or installed font not found."},
      {true, "\\font\\z=\"Zz Nosuch:+smcp\"",
       "! Font \\z=\"Zz Nosuch:+smcp\" not loadable: Metric (TFM) file or installed font not found."},
  };
  for (Case const& c : cases) {
    EngineRunner runner(c.unicodeMode);
    EngineRunner::Outcome const outcome = runner.run(std::string(c.font) + " \\end");
    EXPECT_NE(outcome.log.find(c.message), std::string::npos) << c.font << "\n" << outcome.log;
  }
}

} // namespace
} // namespace hxt::test
