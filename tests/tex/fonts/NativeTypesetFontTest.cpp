// Tests of hxt::NativeTypesetFont and hxt::NativeFontManager over a stand-in platform font:
// default parameters, the character range, metric caching, whole code points, word metrics and
// the manager's cache of fonts and failures.
#include "tex/fonts/NativeTypesetFont.h"

#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include "tests/tex/fonts/TypesetFontTestSupport.h"
#include "tex/fonts/NativeFontManager.h"
#include "tex/fonts/OutputFontDescription.h"

namespace {

using hxt::NativeTypesetFont;
using hxt::test::FakeRepresentation;

int64_t scaled(double bigPoints) { return int64_t(hxt::pdfToDvi(bigPoints)); }

struct Made {
  std::shared_ptr<FakeRepresentation> representation;
  std::shared_ptr<NativeTypesetFont> font;
};

Made makeFont(double slant = 0.0, int64_t size = 10 * 65536) {
  Made made;
  made.representation = std::make_shared<FakeRepresentation>("FakeSerif", hxt::pdfFromDvi(double(size)));
  made.representation->slant = slant;
  hxt::TypesetFontIdentifier identifier;
  identifier.fontName = "FakeSerif";
  identifier.size = size;
  made.font = std::make_shared<NativeTypesetFont>();
  EXPECT_FALSE(made.font->init(identifier, made.representation));
  return made;
}

TEST(NativeTypesetFont, DefaultParametersComeFromTheSpaceAndTheFont) {
  Made const made = makeFont(0.25);
  NativeTypesetFont& font = *made.font;
  int64_t const space = scaled(3.0);
  ASSERT_EQ(font.numberOfParameters(), 7);
  EXPECT_EQ(font.getParameter(2), space);
  EXPECT_EQ(font.getParameter(3), space / 2);
  EXPECT_EQ(font.getParameter(4), space / 3);
  EXPECT_EQ(font.getParameter(7), space / 3);
  EXPECT_EQ(font.getParameter(5), scaled(4.3));
  EXPECT_EQ(font.getParameter(6), 10 * 65536);
  // Regression: the slant was the bare ratio truncated, 0 for every usual italic, which put
  // accents over italic letters as if the font were upright. It is in 2^-16 units, as TFM's.
  EXPECT_EQ(font.getParameter(1), 65536 / 4);
  EXPECT_EQ(makeFont(0.0).font->getParameter(1), 0);
}

// As XeTeX: a size given is kept exactly (9pt went through big points and came back a scaled
// point short), a font without one is 10pt, the design size of every native font, and "scaled"
// scales that; the quad is the size.
TEST(NativeTypesetFont, LoadsAtTheSizeGivenOrAtTenPoints) {
  struct Case {
    int64_t requested;
    int64_t size;
  };
  for (Case const c : {Case{9 * 65536, 9 * 65536}, Case{11 * 65536, 11 * 65536},
                       Case{10 * 65536, 10 * 65536}, Case{-1000, 10 * 65536},
                       Case{-1200, 12 * 65536}, Case{753664, 753664}}) {
    Made const made = makeFont(0.0, c.requested);
    EXPECT_EQ(made.font->resolvedFontIdentifier().size, c.size) << c.requested;
    EXPECT_EQ(made.font->getParameter(6), c.size) << c.requested;
    EXPECT_EQ(made.font->designSize(), 10 * 65536) << c.requested;
  }
  Made const made = makeFont();
  EXPECT_EQ(made.font->outputFontDescription().fontNamespace, hxt::OutputFontNamespace::Native);
  EXPECT_EQ(made.font->rightBoundaryCharacter(), -1);
  EXPECT_FALSE(made.font->hasLeftBoundary());
  EXPECT_EQ(made.font->ligKernInstructionForCharacterPair('f', 'i').type(), hxt::LigKernInstruction::None);
}

TEST(NativeTypesetFont, EveryCodeOfTheRangeExistsWithoutAskingForGlyphs) {
  Made const made = makeFont();
  int const before = made.representation->queryCount(0x4E00);
  for (char32_t code : {char32_t(0), char32_t(0x4E00), char32_t(65536)}) {
    EXPECT_TRUE(made.font->characterExists(code)) << uint32_t(code);
  }
  EXPECT_FALSE(made.font->characterExists(65537));
  EXPECT_FALSE(made.font->characterExists(hxt::kInvalidCharacterCode));
  EXPECT_EQ(made.representation->queryCount(0x4E00), before);
}

// \iffontchar asks whether the font draws the character, not whether it answers for its code:
// it said yes for every character of a native font.
TEST(NativeTypesetFont, HasAGlyphOnlyWhereTheFontDrawsOne) {
  Made const made = makeFont();
  EXPECT_TRUE(made.font->characterHasGlyph('A'));
  EXPECT_FALSE(made.font->characterHasGlyph(0x4E00));
  EXPECT_FALSE(made.font->characterHasGlyph(hxt::kInvalidCharacterCode));
}

TEST(NativeTypesetFont, MetricsAreCachedButMissingGlyphsAreAskedAgain) {
  Made const made = makeFont();
  EXPECT_EQ(made.font->texMetricsForCharacter('A').width, scaled(7.0));
  EXPECT_EQ(made.font->texMetricsForCharacter('A').width, scaled(7.0));
  EXPECT_EQ(made.representation->queryCount('A'), 1);

  EXPECT_FALSE(made.font->texMetricsForCharacter('q').exists);
  EXPECT_FALSE(made.font->texMetricsForCharacter('q').exists);
  EXPECT_EQ(made.representation->queryCount('q'), 2);
}

// Regression: code points were cut to 16 bits on the way to the platform font, so U+1D400 was
// measured as U+D400 (no glyph, width 0).
TEST(NativeTypesetFont, CodePointsBeyondTheBasicPlaneStayWhole) {
  Made const made = makeFont();
  EXPECT_EQ(made.font->texMetricsForCharacter(0x1D400).width, scaled(8.0));
  EXPECT_EQ(made.representation->queryCount(0xD400), 0);
  hxt::CharacterInsets const insets = made.font->insetsForCharacter(0x1D400);
  EXPECT_EQ(insets.left, scaled(0.75));
  EXPECT_EQ(insets.top, scaled(6.8));
  EXPECT_EQ(insets.right, scaled(0.5));
  EXPECT_EQ(insets.bottom, scaled(0.1));
}

TEST(NativeTypesetFont, WordsItCannotShapeAreReportedAndEmpty) {
  Made const made = makeFont();
  EXPECT_TRUE(made.font->canHandleWordMetrics());
  EXPECT_EQ(made.font->metricsForWord({'A', ' ', 'A'}).width, 2 * scaled(7.0) + scaled(3.0));

  hxc::test::CerrCapture capture;
  hxt::TexWordMetrics const metrics = made.font->metricsForWord({'A', 0x1F600});
  EXPECT_EQ(metrics.width + metrics.height + metrics.depth, 0);
  EXPECT_EQ(capture.text(),
            "NativeTypesetFont::metricsForWord: Unable to create metrics for word of length 2\n"
            "  char 0 = 65\n"
            "  char 1 = 128512\n");
}

TEST(NativeTypesetFont, InitWithoutRepresentationFails) {
  auto const font = std::make_shared<NativeTypesetFont>();
  EXPECT_TRUE(font->init(hxt::TypesetFontIdentifier(), nullptr));
}

TEST(NativeFontManager, UnknownFontsAreAskedOnceUntilTheCacheIsReset) {
  auto const backend = std::make_shared<hxt::test::FakeBackend>();
  backend->names = {"FakeSerif"};
  hxt::NativeFontManager manager;
  ASSERT_FALSE(manager.safeInit(backend));
  hxt::TypesetFontIdentifier known;
  known.fontName = "FakeSerif";
  known.size = 12 * 65536;
  hxt::TypesetFontIdentifier unknown = known;
  unknown.fontName = "Nowhere";

  auto const first = manager.fontNamed(known);
  ASSERT_TRUE(first);
  EXPECT_EQ(manager.fontNamed(known), first);
  EXPECT_FALSE(manager.fontNamed(unknown));
  EXPECT_FALSE(manager.fontNamed(unknown));
  EXPECT_EQ(backend->requestsSoFar().size(), 2u);

  manager.resetCache();
  EXPECT_FALSE(manager.fontNamed(unknown));
  auto const second = manager.fontNamed(known);
  EXPECT_EQ(backend->requestsSoFar().size(), 4u);
  EXPECT_NE(second, first); // a new font after the reset; the old one stays usable
  EXPECT_EQ(first->texMetricsForCharacter('A').width, scaled(7.0));
}

TEST(NativeFontManager, AsksTheBackEndWithNamePathSizeAndVariant) {
  auto const backend = std::make_shared<hxt::test::FakeBackend>();
  hxt::NativeFontManager manager;
  ASSERT_FALSE(manager.safeInit(backend));
  hxt::TypesetFontIdentifier identifier = hxt::parseFontIdentifier("[fonts/Some.otf]/BI");
  identifier.size = 12 * 65536;
  (void)manager.fontNamed(identifier);
  ASSERT_EQ(backend->requestsSoFar().size(), 1u);
  hxt::BackendFontIdentifier const asked = backend->requestsSoFar()[0];
  EXPECT_EQ(asked.fontName, "Some.otf");
  EXPECT_EQ(asked.fontPath, "fonts/Some.otf");
  EXPECT_EQ(asked.variant, hxt::kFontVariantBoldItalic);
  EXPECT_DOUBLE_EQ(asked.pointSize, identifier.pointSize());
  // A font without a size is made at 10pt.
  identifier.size = -1000;
  (void)manager.fontNamed(identifier);
  ASSERT_EQ(backend->requestsSoFar().size(), 2u);
  EXPECT_DOUBLE_EQ(backend->requestsSoFar()[1].pointSize, hxt::pdfFromDvi(10 * 65536.0));
  EXPECT_TRUE(hxt::NativeFontManager().safeInit(nullptr));
}

} // namespace
