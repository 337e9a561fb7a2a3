// Tests of hxt::coretext::textOfGlyphName: what copied text reads for the glyph names of the TeX
// fonts that no glyph list names (cmex's sizes and pieces, txfonts' symbols, Zapf Dingbats), and
// the readers' rules for names with suffixes and components. Before these, every such glyph read
// as U+FFFD (1,014 of them in amsmath's testmath.tex, 793 in txfonts' documentation).
#include "platform/coretext/GlyphNameText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/coretext/SymbolGlyphTexts.h"

namespace {

TEST(GlyphNameText, NamesTheGlyphsOfTheMathAndSymbolFonts) {
  struct Case {
    char const* name;
    char const* font;
    std::optional<std::u32string> text; // empty: reads as nothing; nullopt: names nothing
  } const cases[] = {
      // Every size of a delimiter and both forms of a big operator read as their character.
      {"parenleftBig", "CMEX10", U"("},
      {"angbracketrightBigg", "CMEX10", U"\u27E9"},
      {"summationtext", "CMEX10", U"\u2211"},
      {"circleplusdisplay", "CMEX10", U"\u2A01"},
      {"unionsqtext", "txex", U"\u2A06"},
      {"iiintegdisplay", "txexa", U"\u222D"},
      {"radicalbigg", "CMEX10", U"\u221A"},
      // Wide accents as the spacing accent.
      {"hatwidest", "CMEX10", U"\u02C6"},
      {"tildewide", "MSBM10", U"\u02DC"},
      // A built-up delimiter reads once: its top piece carries the character.
      {"bracelefttp", "CMEX10", U"{"},
      {"braceleftmid", "CMEX10", U""},
      {"braceex", "CMEX10", U""},
      {"radicaltp", "CMEX10", U"\u221A"},
      {"radicalvertex", "CMEX10", U""},
      {"arrowbt", "CMEX10", U"\u2193"},
      {"parenlefttp", "StandardSymL", U"("}, // the glyph list says U+F8EB, a private-use code
      // The bar of \mapsto is a piece of the arrow.
      {"mapsto", "CMSY10", U""},
      // txfonts' and pxfonts' symbols; a negated relation without a character of its own.
      {"medcircle", "txsyc", U"\u26AA"},
      {"notlessorsimilar", "pxsyc", U"\u2274"},
      {"nparallel", "txsyc", U"\u2AFD\u0338"},
      {"colonequal", "txsyc", U"\u2254"},
      {"bbR", "txmia", U"\u211D"},
      {"bbA", "txmia", U"\U0001D538"},
      {"born", "rtcxr", U"*"},
      {"leaf", "tcrm1000", U"\u2766"},
      // wasysym's symbols.
      {"smiley", "wasy10", U"\u263A"},
      {"dispoiint", "wasy10", U"\u222F"},
      // Zapf Dingbats' numbers in a dingbat font only; elsewhere they are line segments.
      {"a12", "Dingbats", U"\u261E"},
      {"a191", "ZapfDingbats", U"\u27BE"},
      {"a80", "Dingbats", std::nullopt}, // the font has no such glyph
      {"a12", "LINE10", U""},
      // The glyph list, with its entry for the font first and a ligature as its letters.
      {"phi", "CMMI10", U"\u03D5"},
      {"phi", "NimbusRomNo9L-Regu", U"\u03C6"},
      {"fi", "CMR10", U"fi"},
      // Readers' rules: suffixes, components, code names.
      {"one.oldstyle", "LinLibertineT", U"1"},
      {"a.sc", "LinLibertineT", U"a"},
      {"f_f_i", "LinLibertineT", U"ffi"},
      {"T_h.alt", "LinLibertineT", U"Th"},
      {"uni20AC", "", U"\u20AC"},
      {"uni00660069", "", U"fi"},
      {"u1D538", "", U"\U0001D538"},
      {"uni20ac", "", std::nullopt}, // the digits are upper case
      {"uniD800", "", std::nullopt}, // a surrogate is no character
      {"f_nosuchglyph", "", std::nullopt},
      {"nosuchglyph", "", std::nullopt},
      {".notdef", "", std::nullopt},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(hxt::coretext::textOfGlyphName(c.name, c.font), c.text) << c.name << " in " << c.font;
  }
}

TEST(GlyphNameText, HexGivesTheReplacementCharacterOnlyForANameThatNamesNothing) {
  EXPECT_EQ(hxt::coretext::glyphNameTextHex("summationdisplay", "CMEX10"), "2211");
  EXPECT_EQ(hxt::coretext::glyphNameTextHex("bbA", "txmia"), "d835dd38");
  EXPECT_EQ(hxt::coretext::glyphNameTextHex("parenleftex", "CMEX10"), "");
  EXPECT_EQ(hxt::coretext::glyphNameTextHex("nosuchglyph", "CMEX10"), "fffd");
}

TEST(GlyphNameText, EveryTableEntryReadsAsItsOwnText) {
  // The tables come before the glyph list: an entry the list also has (a piece it names with a
  // private-use code) reads as the table says, in every font.
  for (auto const& [name, text] : hxt::coretext::symbolGlyphTexts()) {
    EXPECT_EQ(hxt::coretext::textOfGlyphName(name, "CMEX10"), std::u32string(text)) << name;
    for (char32_t const character : text) {
      EXPECT_FALSE(character >= 0xE000 && character <= 0xF8FF) << name << ": a private-use code";
    }
  }
}

} // namespace
