// Tests of the Core Text stand-in (hxt::coretext) against HarfBuzz's own hb-shape and fontconfig's
// installed fonts, on the Latin Modern OpenType fonts of the TeX distribution.
#include "platform/coretext/CoreText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/coretext/NativeFontPeer.h"

namespace {

using namespace hxt::coretext;

// At this size one unit of a 1000-unit em measures 0.01, so the shaping test turns hb-shape's font
// units into lengths with kSize / 1000.
constexpr double kSize = 10.0;

// A file that cannot be read or is no font gives a null result instead of a failure here, because
// createWithGraphicsFont passes a null graphics font on as null. Callers therefore assert the
// pointer before using it.
std::shared_ptr<Font> fontAtPath(std::string const& path, double size = kSize) {
  return Font::createWithGraphicsFont(GraphicsFont::createWithFile(path), size);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. It also declares the variable in the
// test's own scope, so two uses in one test need two names.
#define REQUIRE_FONT(variable, path)                                                             \
  std::string const variable = (path);                                                           \
  if (variable.empty()) {                                                                        \
    GTEST_SKIP() << "the Latin Modern OpenType fonts are not installed";                        \
  }

TEST(CoreText, BytesThatAreNoFontMakeNoGraphicsFont) {
  std::string const text = "not a font at all, just some text";
  EXPECT_EQ(GraphicsFont::createWithData(std::make_shared<hxc::Data const>(text.data(), text.size())), nullptr);
  EXPECT_EQ(GraphicsFont::createWithData(std::make_shared<hxc::Data const>()), nullptr);
  EXPECT_EQ(GraphicsFont::createWithData(nullptr), nullptr);
  EXPECT_EQ(GraphicsFont::createWithFile("/nonexistent/font.otf"), nullptr);
  EXPECT_EQ(Font::createWithGraphicsFont(nullptr, 10), nullptr);
}

TEST(CoreText, ReadsNamesTraitsSlantAndXHeight) {
  REQUIRE_FONT(regularPath, hxt::test::latinModernPath("lmroman10-regular.otf"));
  REQUIRE_FONT(italicPath, hxt::test::latinModernPath("lmroman10-italic.otf"));
  auto const regular = fontAtPath(regularPath);
  auto const italic = fontAtPath(italicPath);
  ASSERT_TRUE(regular && italic);
  FontNames const names = regular->names();
  EXPECT_EQ(names.postScript, "LMRoman10-Regular");
  EXPECT_EQ(names.family(), "Latin Modern Roman");
  EXPECT_TRUE(names.includes("LM Roman 10"));
  // Names are matched with their case, so the family name in lower case is not one of the font's
  // names.
  EXPECT_FALSE(names.includes("latin modern roman"));
  EXPECT_EQ(regular->symbolicTraits(), 0u);
  // Equality rather than a bit test: the italic must carry no other trait, such as bold.
  EXPECT_EQ(italic->symbolicTraits(), uint32_t(kItalicTrait));
  EXPECT_EQ(regular->slantAngle(), 0.0);
  // Latin Modern's italic leans by a quarter: atan(0.25) = 14.036 degrees.
  EXPECT_NEAR(std::tan(-italic->slantAngle() * M_PI / 180), 0.25, 1e-4);
  // 431 font units at size 10 in an em of 1000 give 4.31.
  EXPECT_NEAR(regular->xHeight(), 4.31, 1e-9);
  EXPECT_EQ(regular->graphicsFont()->unitsPerEm(), 1000u);
}

TEST(CoreText, ShapesLikeHbShapeWithStandardLigatures) {
  REQUIRE_FONT(path, hxt::test::latinModernPath("lmroman10-regular.otf"));
  if (!hxt::test::haveHbShape()) {
    GTEST_SKIP() << "hb-shape is not installed";
  }
  auto const font = fontAtPath(path);
  ASSERT_TRUE(font);
  for (std::string const word : {"office", "AVATAR", "fjord", "x"}) {
    std::vector<hxt::test::PeerGlyph> const peer = hxt::test::hbShape(path, word);
    ASSERT_FALSE(peer.empty()) << word;
    std::shared_ptr<Line> const line =
        Line::create(std::u32string(word.begin(), word.end()), {font, 1, std::nullopt});
    ASSERT_TRUE(line);
    // One font over the whole word must give a single run. This and the glyph count below are
    // asserted, not merely expected, because the code after them indexes by these sizes.
    ASSERT_EQ(line->glyphRuns().size(), 1u);
    GlyphRun const& run = line->glyphRuns()[0];
    ASSERT_EQ(run.glyphs.size(), peer.size()) << word;
    double penX = 0;
    for (size_t i = 0; i < peer.size(); ++i) {
      // The peer reports glyph ids as text by default; the call after the loop passes true to get
      // glyph names instead.
      EXPECT_EQ(std::to_string(run.glyphs[i]), peer[i].glyph) << word << " " << i;
      // Run positions are measured from the start of the line, while the peer gives an advance and
      // an offset for each glyph. The pen sums the advances of the glyphs before this one: with
      // 500 units behind it and no offset, x is 5.0.
      EXPECT_NEAR(run.positions[i].x, (penX + peer[i].xOffset) * kSize / 1000, 1e-9) << word << " " << i;
      EXPECT_NEAR(run.positions[i].y, peer[i].yOffset * kSize / 1000, 1e-9) << word << " " << i;
      penX += peer[i].advance;
      hxc::Rect const box = font->boundingRectForGlyph(run.glyphs[i]);
      // The tolerance of 0.01 is one font unit at this size.
      EXPECT_NEAR(box.minx(), peer[i].xBearing * kSize / 1000, 0.01) << word << " " << i;
      EXPECT_NEAR(box.maxy(), peer[i].yBearing * kSize / 1000, 0.01) << word << " " << i;
      // The peer's height runs downwards from the top bearing and is negative, so the sum is the
      // bottom edge: a bearing of 431 and a height of -442 give -11 units, or -0.11.
      EXPECT_NEAR(box.miny(), (peer[i].yBearing + peer[i].height) * kSize / 1000, 0.01) << word << " " << i;
    }
    EXPECT_NEAR(line->typographicWidth(), penX * kSize / 1000, 1e-9) << word;
  }
  // The ligature is the font's f_f_i.
  EXPECT_EQ(hxt::test::hbShape(path, "office", true).at(1).glyph, "f_f_i");
}

TEST(CoreText, LigatureLevelZeroKeepsTheLettersApart) {
  REQUIRE_FONT(path, hxt::test::latinModernPath("lmroman10-regular.otf"));
  auto const font = fontAtPath(path);
  ASSERT_TRUE(font);
  // The four glyphs are o, the f_f_i ligature, c and e; at level 0 each of the six letters keeps
  // its own glyph.
  EXPECT_EQ(font->shape(U"office", 1).size(), 4u);
  EXPECT_EQ(font->shape(U"office", 0).size(), 6u);
}

// Code points were looked up by their low 16 bits, so U+1D400 became U+D400.
TEST(CoreText, LooksUpWholeCodePoints) {
  REQUIRE_FONT(path, hxt::test::latinModernMathPath());
  auto const font = fontAtPath(path);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->glyphForCharacter(U'\U0001D400').has_value());
  EXPECT_FALSE(font->glyphForCharacter(U'\uD400').has_value());
  // This lies above U+10FFFF, the last code point. Cut to its low 16 or 24 bits it would be 0x41
  // and wrongly find the letter A.
  EXPECT_FALSE(font->glyphForCharacter(0x1000041).has_value());
}

TEST(CoreText, NamedLookupAlwaysAnswersButOnlyTheNamedFontCarriesTheName) {
  // The path only decides whether to skip; the fonts below are looked up by name.
  REQUIRE_FONT(path, hxt::test::latinModernPath("lmroman10-regular.otf"));
  struct Case {
    char const* name;
    char const* postScript; // of the font answered when it carries the name; null otherwise
  };
  std::vector<Case> const cases{
      {"Latin Modern Roman", "LMRoman10-Regular"},
      {"LMRoman10-Bold", "LMRoman10-Bold"},
      {"LM Roman 10", "LMRoman10-Regular"},
      // fontconfig's own full name (family and style joined), which the font's name table lacks.
      {"LM Roman 10 Regular", nullptr},
      {"latin modern roman", nullptr},
      {"Zendri No Such Font", nullptr},
  };
  for (Case const& c : cases) {
    std::shared_ptr<Font> const font = Font::createWithName(c.name, kSize);
    if (!font) {
      continue; // no stand-by font at all on this machine
    }
    // Checks both directions: a stand-by font must not claim the name asked for, and a real match
    // must carry it.
    EXPECT_EQ(font->names().includes(c.name), c.postScript != nullptr) << c.name;
    if (c.postScript) {
      EXPECT_EQ(font->names().postScript, c.postScript) << c.name;
      EXPECT_DOUBLE_EQ(font->size(), kSize);
    }
  }
}

TEST(CoreText, CopyWithTraitsFindsTheFamilyMember) {
  REQUIRE_FONT(path, hxt::test::latinModernPath("lmroman10-regular.otf"));
  auto const roman = Font::createWithName("Latin Modern Roman", kSize);
  ASSERT_TRUE(roman);
  auto const bold = roman->copyWithSymbolicTraits(kBoldTrait);
  auto const boldItalic = roman->copyWithSymbolicTraits(kBoldTrait | kItalicTrait);
  ASSERT_TRUE(bold && boldItalic);
  EXPECT_EQ(bold->names().postScript, "LMRoman10-Bold");
  EXPECT_EQ(boldItalic->names().postScript, "LMRoman10-BoldItalic");
  auto const dunhill = Font::createWithName("Latin Modern Roman Dunhill", kSize);
  ASSERT_TRUE(dunhill);
  // A family with no bold member answers null, not its regular font again.
  EXPECT_EQ(dunhill->copyWithSymbolicTraits(kBoldTrait), nullptr);
}

TEST(CoreText, FontsOfOneFileShareOneFaceAtEverySize) {
  REQUIRE_FONT(path, hxt::test::latinModernPath("lmroman10-regular.otf"));
  auto const font = fontAtPath(path);
  ASSERT_TRUE(font);
  void* drawingFace = nullptr;
  // Only the address leaves the callback, to be compared below; nothing is read through it outside
  // withDrawingFace.
  font->graphicsFont()->withDrawingFace([&](void* face) { drawingFace = face; });
  EXPECT_NE(drawingFace, nullptr);
  // The same file read again, at another size: the same face, measured at its own size.
  auto const other = fontAtPath(path, 12);
  ASSERT_TRUE(other);
  other->graphicsFont()->withDrawingFace([&](void* face) { EXPECT_EQ(face, drawingFace); });
  // Glyph 81 at size 12 must be 12 / 10 = 1.2 times as wide as at size 10, although both fonts
  // measure on the same face.
  EXPECT_NEAR(other->advanceForGlyph(81), 1.2 * font->advanceForGlyph(81), 1e-9);
}

} // namespace
