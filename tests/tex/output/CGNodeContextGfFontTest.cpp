// Tests of hxt::CGNodeContextGfFont with GF fonts built in the test: the glyph image's rows and
// colour, the drawn size and place from the resolution and the bitmap's origin, the refused
// counts, uncached misses, and a glyph of cmr10 at 600 dpi (pktogf) with its descender.
#include "tex/output/CGNodeContextGfFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/output/CGTestSupport.h"
#include "tex/fonts/GfFile.h"
#include "tex/fonts/OutputFont.h"

namespace {

using hxt::test::Bytes;
using hxt::test::gfFont;
using hxt::test::resolutionFor;
using hxt::CGNodeContextGfFont;
using hxt::coregraphics::RGBA8;

using hxt::test::drawingFont;

TEST(CGNodeContextGfFont, GlyphImageKeepsTheGlyphsTopRowOnTopInTheOpaqueKeyColour) {
  auto const font = drawingFont(gfFont(65, {"...", "***"}, 0, 0));
  struct Case {
    hxc::Colour colour;
    RGBA8 expected;
  } const cases[] = {
      {hxc::Colour(0.0), RGBA8{0, 0, 0, 255}},
      {hxc::Colour(1, 0, 0, 0.2), RGBA8{255, 0, 0, 255}}, // the key colour's alpha is not used
      {hxc::Colour(0.5, 0.25, 1), RGBA8{127, 63, 255, 255}}, // truncated, not rounded
  };
  for (Case const& c : cases) {
    auto const image = font->imageForKey({c.colour, 65});
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width(), 3u);
    ASSERT_EQ(image->height(), 2u);
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(image->pixelAt(x, 0), (RGBA8{0, 0, 0, 0}));
      EXPECT_EQ(image->pixelAt(x, 1), c.expected) << hxt::test::describe(image->pixelAt(x, 1));
    }
  }
  EXPECT_EQ(font->cachedImageCount(), 3u);
  EXPECT_EQ(font->imageForKey({hxc::Colour(0.0), 65}), font->imageForKey({hxc::Colour(0.0), 65}));
}

bool anyInk(RGBA8 const& pixel) { return pixel.alpha != 0; }

// Regression: glyph bitmaps were drawn with their lower-left corner on the reference point,
// ignoring where the GF box starts, so every descender sat on the baseline and every glyph
// with a left bearing moved left.
TEST(CGNodeContextGfFont, GlyphIsDrawnScaledToPointsFromItsBitmapsOrigin) {
  std::vector<std::string> const rows(24, std::string(16, '*'));
  auto const font = drawingFont(gfFont(66, rows, 8, -8, resolutionFor(8.0)));
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(30, 30, 4.0);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  bitmap->translateCTM(10, 10);
  char32_t const code = 66;
  font->setCharacters(&code, 1, context->wrapper(), *context, hxc::Colour(0.0));
  // 16 × 24 pixels at 8 per point: 2 × 3 points, from (1, -1) points off the origin, so
  // x 11...13 and y 9...12 from the bottom: device columns 44...51, rows (of 120) 72...83.
  hxt::test::PixelBox const box = hxt::test::inkBox(*bitmap, anyInk);
  EXPECT_NEAR(box.minX, 44, 1);
  EXPECT_NEAR(box.maxX, 51, 1);
  EXPECT_NEAR(box.minY, 72, 1);
  EXPECT_NEAR(box.maxY, 83, 1);
}

TEST(CGNodeContextGfFont, AnythingButOneCharacterOrAMissingResolutionDrawsNothing) {
  auto const font = drawingFont(gfFont(65, {"***"}, 0, 0, resolutionFor(8.0)));
  auto const unresolved = drawingFont(gfFont(65, {"***"}, 0, 0));
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(20, 20);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  bitmap->translateCTM(5, 5);
  char32_t const codes[] = {65, 65};
  std::string const tooMany = "CGNodeContextGfFont::setCharacters: should never have been given more than 1 char to set\n";
  struct Case {
    CGNodeContextGfFont* font;
    uint64_t count;
    std::string diagnostic;
  } const cases[] = {
      {font.get(), 2, tooMany},
      {font.get(), 0, tooMany},
      {unresolved.get(), 1, "CGNodeContextGfFont::setCharacters: the font has no resolution\n"},
  };
  for (Case const& c : cases) {
    hxc::test::CerrCapture capture;
    c.font->setCharacters(codes, c.count, context->wrapper(), *context, hxc::Colour(0.0));
    EXPECT_EQ(capture.text(), c.diagnostic);
  }
  EXPECT_EQ(hxt::test::inkedPixels(*bitmap, 0, 0, 20, 20), 0);
}

TEST(CGNodeContextGfFont, MissingGlyphIsReportedAndNotCached) {
  auto const font = drawingFont(gfFont(65, {"*"}, 0, 0, resolutionFor(8.0)));
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(20, 20);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  char32_t const code = 66;
  hxc::test::CerrCapture capture;
  font->setCharacters(&code, 1, context->wrapper(), *context, hxc::Colour(0.0));
  EXPECT_EQ(capture.text(), "CGNodeContextGfFont::setCharacter: unable to set char\n");
  EXPECT_EQ(font->imageForKey({hxc::Colour(0.0), 66}), nullptr);
  EXPECT_EQ(font->cachedImageCount(), 0u);
}

TEST(CGNodeContextGfFont, Cmr10At600DpiDrawsItsDescenderBelowTheBaseline) {
  std::string const pk = hxc::test::commandLine("kpsewhich cmr10.600pk 2>/dev/null");
  if (pk.empty() || hxc::test::commandLine("command -v pktogf").empty()) {
    GTEST_SKIP() << "no PK font of cmr10 at 600 dpi, or no pktogf";
  }
  hxt::test::CGFixture fixture;
  std::filesystem::path const gf = std::filesystem::temp_directory_path() / "cmr10.600gf";
  hxc::test::commandOutput("pktogf '" + pk + "' '" + gf.string() + "' >/dev/null 2>&1");
  auto const bytes = hxt::test::fileBytes(gf);
  auto const font = drawingFont(Bytes(bytes->ptr(), bytes->ptr() + bytes->size()));
  auto const glyph = std::dynamic_pointer_cast<hxt::GfOutputFont>(font->outputFont())->gfFile()->glyphForChar('g');
  ASSERT_NE(glyph, nullptr);
  ASSERT_LT(glyph->minN(), 0);
  double const perPoint = std::dynamic_pointer_cast<hxt::GfOutputFont>(font->outputFont())
                              ->gfFile()
                              ->horizontalPixelPerPoint();

  // One device pixel per GF pixel, the reference point at device (100, 100) from the bottom.
  auto const bitmap = hxt::test::makeBitmap(200 / perPoint, 200 / perPoint, perPoint);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  bitmap->translateCTM(100 / perPoint, 100 / perPoint);
  char32_t const code = 'g';
  font->setCharacters(&code, 1, context->wrapper(), *context, hxc::Colour(0.0));
  hxt::test::PixelBox const box = hxt::test::inkBox(*bitmap, anyInk);
  int64_t const rows = bitmap->pixelHeight();
  EXPECT_NEAR(box.minX, 100 + glyph->minM(), 1);
  EXPECT_NEAR(box.maxX, 100 + glyph->maxM(), 1);
  EXPECT_NEAR(rows - 1 - box.maxY, 100 + glyph->minN(), 1); // the descender's lowest row
  EXPECT_NEAR(rows - 1 - box.minY, 100 + glyph->maxN(), 1);
}

} // namespace
