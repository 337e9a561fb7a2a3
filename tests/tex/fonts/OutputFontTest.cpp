// Tests of the output font kinds on their own: reading surrogate mapping ("k2u") files line by
// line, the Type 1 surrogate table's rules, and GF fonts.
#include "tex/fonts/OutputFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "platform/coretext/TexGlyphNames.h"
#include "platform/coretext/Type1Surrogate.h"
#include "tests/tex/fonts/OutputFontTestTree.h"
#include "tex/fonts/GfFile.h"
#include "tex/fonts/Type1SurrogateTable.h"

namespace {

struct OutputFontLoaded {
  hxt::Type1SurrogateOutputFont font;
  std::shared_ptr<hxc::BaseError<>> error;
};

std::unique_ptr<OutputFontLoaded> loadMapping(hxt::test::OutputFontTestTree const& tree, std::string const& text) {
  auto loaded = std::make_unique<OutputFontLoaded>();
  hxc::DataReader reader;
  (void)reader.initWithData(std::make_shared<hxc::Data>(text.data(), text.size()));
  loaded->error = loaded->font.init(reader, 9.5, tree.searchPaths);
  return loaded;
}

TEST(Type1SurrogateOutputFont, MappingLinesGiveTheCodeTable) {
  hxt::test::OutputFontTestTree tree;
  tree.write("fonts/ttf/outline.ttf", "");
  std::string shortFile = "outline.ttf\n";
  for (int code = 0; code < 100; ++code) {
    shortFile += std::to_string(code + 1) + "\n";
  }
  struct Case {
    char const* name;
    std::string text;
    std::vector<std::pair<char32_t, uint32_t>> expected;
  } const cases[] = {
      {"101 lines: codes 0..99 from lines 2..101, the rest 0", shortFile, {{0, 1}, {99, 100}, {100, 0}, {255, 0}}},
      {"a blank, digits, then letters", "outline.ttf\n 65abc\nxyz\n+7\n", {{0, 65}, {1, 0}, {2, 7}, {3, 0}}},
      {"CR, LF and CR LF all end lines", "outline.ttf\r\n1\r2\n3\r\n4", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
      {"a negative value is kept as its 32 bits", "outline.ttf\n-1\n", {{0, 0xFFFFFFFFu}}},
      {"lines after 257 are ignored", "outline.ttf\n" + std::string(255, '\n') + "42\n43\n", {{254, 0}, {255, 42}}},
  };
  for (Case const& c : cases) {
    auto const loaded = loadMapping(tree, c.text);
    ASSERT_EQ(loaded->error, nullptr) << c.name;
    for (auto const& [code, value] : c.expected) {
      EXPECT_EQ(loaded->font.unicodePointForCharacter(code), value) << c.name << ", code " << int(code);
    }
    EXPECT_EQ(loaded->font.fontIdentifier().fontName, "outline");
    EXPECT_EQ(loaded->font.fontIdentifier().fontPath, "/fonts/ttf/outline.ttf");
    EXPECT_EQ(loaded->font.fontIdentifier().variant, 0);
    EXPECT_DOUBLE_EQ(loaded->font.fontIdentifier().pointSize, 9.5);
    EXPECT_EQ(loaded->font.glyphNameForCharacter(0), "");
  }
}

TEST(Type1SurrogateOutputFont, MappingFileErrors) {
  hxt::test::OutputFontTestTree tree;
  EXPECT_EQ(loadMapping(tree, "")->error->message, "Could not read ttf name from the k2u file");
  auto const missing = loadMapping(tree, "absent.ttf\n1\n");
  EXPECT_EQ(missing->error->message, "Could not find ttf file");
  EXPECT_DOUBLE_EQ(missing->font.fontIdentifier().pointSize, 9.5) << "the size is stored first";
}

TEST(Type1SurrogateOutputFont, Type1FontThatCannotBeReadIsAnError) {
  hxt::Type1SurrogateOutputFont font;
  auto const error = font.initWithType1Font("/fonts/bad.pfb", std::make_shared<hxc::Data>("junk", 4), 10.0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Type1SurrogateOutputFont::initWithType1Font: not a font");
  EXPECT_NE(font.initWithType1Font("/fonts/none.pfb", nullptr, 10.0), nullptr);
}

// A glyph drawn at a private code point (cmex's larger sizes and pieces, Dingbats) once read as
// that code point when text was copied from the viewer's pages; it reads as its name says, as the
// PDF's text map gives it, and a piece of a delimiter as nothing.
TEST(Type1SurrogateOutputFont, PrivateCodePointsReadAsTheirGlyphNamesText) {
  struct Case {
    char const* file;
    char32_t code;
    std::u32string text;
  };
  Case const cases[] = {
      {"cmex10.pfb", 0x10, U"("},      // parenleftBig
      {"cmex10.pfb", 0x58, U"\u2211"}, // summationdisplay
      {"cmex10.pfb", 0x42, U""},       // parenleftex: a piece reads as nothing
      {"uzdr.pfb", 0x2B, U"\u261E"},   // a11: the pointing hand of \ding{43}
      {"cmr10.pfb", 'A', U"A"},        // an ordinary code point reads as itself
  };
  for (Case const& c : cases) {
    std::string const path = hxc::test::kpsewhich(c.file);
    if (path.empty()) {
      GTEST_SKIP() << "kpsewhich does not find " << c.file;
    }
    std::ifstream in(path, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hxt::Type1SurrogateOutputFont font;
    ASSERT_EQ(font.initWithType1Font(hxc::String(path), std::make_shared<hxc::Data>(bytes.data(), bytes.size()), 10.0),
              nullptr)
        << c.file;
    EXPECT_EQ(font.textOfCodePoint(font.unicodePointForCharacter(c.code)), c.text) << c.file << " " << uint32_t(c.code);
  }
}

TEST(Type1SurrogateTable, PrefersTheFontsOwnMapThenKnownTeXNames) {
  hxt::coretext::Type1GlyphTable glyphs;
  glyphs.encoding[1] = "A";                // in the font's map
  glyphs.encoding[2] = "visiblespace";     // a TeX name: U+2423
  glyphs.encoding[3] = "parenleftBigg";    // a size of "parenleft": U+0028
  glyphs.encoding[4] = "summationdisplay"; // a display form of "summation": U+2211
  glyphs.encoding[5] = "prime";            // means U+2032, which the font draws with "minute"
  glyphs.encoding[6] = "nameless";         // unknown: a code point of its own, drawn by name
  glyphs.glyphByCodePoint = {{U'A', "A"}, {0x0391, "A"}, {0x2032, "minute"}};
  hxt::Type1SurrogateTable const table = hxt::makeType1SurrogateTable(glyphs);
  uint32_t const expected[] = {0, U'A', 0x2423, 0x0028, 0x2211, hxt::kType1SurrogatePrivateBase + 5,
                               hxt::kType1SurrogatePrivateBase + 6, 0};
  for (std::size_t code = 0; code < std::size(expected); ++code) {
    EXPECT_EQ(table.codePoints[code], expected[code]) << "code " << code;
    EXPECT_EQ(table.glyphNames[code], glyphs.encoding[code]);
  }
  EXPECT_EQ(hxt::texGlyphNameCodePoint("big"), 0u) << "a suffix alone names nothing";
}

TEST(Type1SurrogateTable, SizesOfOneSymbolLeadBackToTheirOwnCodes) {
  hxt::coretext::Type1GlyphTable glyphs;
  glyphs.encoding[0x50] = "summationtext";
  glyphs.encoding[0x58] = "summationdisplay";
  glyphs.encoding[0x5A] = "integraldisplay";
  glyphs.encoding[0x5B] = "summationtext"; // the same glyph again
  hxt::Type1SurrogateTable const table = hxt::makeType1SurrogateTable(glyphs);
  EXPECT_EQ(table.codePoints[0x50], 0x2211u);
  EXPECT_EQ(table.codePoints[0x58], hxt::kType1SurrogatePrivateBase + 0x58);
  EXPECT_EQ(table.codePoints[0x5A], 0x222Bu);
  EXPECT_EQ(table.codePoints[0x5B], hxt::kType1SurrogatePrivateBase + 0x5B);
}

TEST(Type1SurrogateTable, AmsGlyphNamesReadAsTheirText) {
  // From the distribution's glyph list for PDF text: whole symbols, a negated relation as two.
  struct Case {
    char const* name;
    std::u32string text;
    char32_t single;
  } const cases[] = {{"lessorsimilar", U"\u2272", 0x2272},
                     {"square", U"\u25A1", 0x25A1},
                     {"notlessorslnteql", U"\u2A7D\u0338", 0},
                     {"integraltext", U"\u222B", 0x222B},
                     {"parenleftbig", U"(", U'('},
                     {"nameless", U"", 0}};
  for (Case const& c : cases) {
    EXPECT_EQ(hxt::coretext::textOfTexGlyphName(c.name), c.text) << c.name;
    EXPECT_EQ(hxt::coretext::unicodeOfTexGlyphName(c.name), c.single) << c.name;
  }
  EXPECT_TRUE(hxt::coretext::isAmsFontGlyphName("square"));
  EXPECT_FALSE(hxt::coretext::isAmsFontGlyphName("parenleftbig")) << "a piece of a delimiter";
}

TEST(GfOutputFont, ReadsTheGfFileAndNamesItselfUnknown) {
  std::string const gf = hxt::test::tinyGf();
  hxc::DataReader reader;
  (void)reader.initWithData(std::make_shared<hxc::Data>(gf.data(), gf.size()));
  hxt::GfOutputFont font;
  ASSERT_EQ(font.init(reader, 12.0), nullptr);
  EXPECT_EQ(font.fontIdentifier(), hxt::BackendFontIdentifier("unknowngffont", "", 12.0, 0));
  ASSERT_NE(font.gfFile(), nullptr);
  EXPECT_NE(font.gfFile()->glyphForChar(65), nullptr);

  hxc::DataReader junk;
  (void)junk.initWithData(std::make_shared<hxc::Data>("junk", 4));
  hxt::GfOutputFont bad;
  auto const error = bad.init(junk, 12.0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Did not find preamble at beginning of file");
}

} // namespace
