// Tests of hxt::coregraphics::GraphicsContext through bitmap contexts: the platform's
// coordinate conventions, graphics state, fill rules, global alpha, one-sided gradient
// extension, transparency layers, blend modes, images, included PDF pages and glyphs, each
// checked on the pixels drawn.
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"
#include "tests/platform/coregraphics/QPDFTestReader.h"

namespace hxt::coregraphics {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in the named namespace
// and not in the anonymous one below. The casts to int matter: streamed as they are, the 8-bit
// channels would come out as characters.
void PrintTo(RGBA8 const& pixel, std::ostream* stream) {
  *stream << "(" << int(pixel.red) << ", " << int(pixel.green) << ", " << int(pixel.blue) << ", "
          << int(pixel.alpha) << ")";
}

namespace {

hxc::Colour const kRed(1.0, 0.0, 0.0, 1.0);
hxc::Colour const kBlue(0.0, 0.0, 1.0, 1.0);
RGBA8 const kClear{0, 0, 0, 0};
RGBA8 const kOpaqueRed{255, 0, 0, 255};
RGBA8 const kOpaqueBlue{0, 0, 255, 255};

// Creation failure is recorded with EXPECT because the ASSERT macros return without a value and so
// need a void function. The scale gives pixels per point; at 1 a point and a pixel have the same
// size, which most sample positions below rely on.
std::unique_ptr<BitmapContext> makeBitmap(double width, double height, double scale = 1.0) {
  auto [context, error] = BitmapContext::create(hxc::Size(width, height), scale);
  EXPECT_EQ(error, nullptr);
  // A structured binding is not moved implicitly on return, and a unique_ptr cannot be copied, so
  // the move has to be written out.
  return std::move(context);
}

::testing::AssertionResult pixelNear(RGBA8 actual, RGBA8 expected, int tolerance = 3) {
  // The channels are widened to int before subtracting, so a difference may be negative and does
  // not wrap. The tolerance applies to each channel separately and leaves room for rounding and
  // antialiasing.
  auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  if (close(actual.red, expected.red) && close(actual.green, expected.green) &&
      close(actual.blue, expected.blue) && close(actual.alpha, expected.alpha)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << int(actual.red) << ", " << int(actual.green) << ", " << int(actual.blue)
         << ", " << int(actual.alpha) << ") is not near (" << int(expected.red) << ", "
         << int(expected.green) << ", " << int(expected.blue) << ", " << int(expected.alpha) << ")";
}

// The pixel under a point of the default user space (y up) of a bitmap of scale 1.
RGBA8 pixelAtPoint(BitmapContext const& context, double x, double y) {
  // Pixel rows count downwards while y grows upwards, hence the subtraction. In a bitmap 20 high,
  // y = 0.5 gives 19.5 and so row 19, the bottom one. A whole y picks the pixel just below that
  // height: y = 18 gives row 2, which covers 17 to 18. The result is right only at scale 1, where
  // points and pixels agree.
  return context.pixelAt(uint32_t(x), uint32_t(double(context.pixelHeight()) - y));
}

} // namespace

TEST(GraphicsContext, DefaultUserSpaceHasItsOriginAtTheBottomLeftInPoints) {
  auto context = makeBitmap(10, 20, 2.0);
  ASSERT_EQ(context->pixelWidth(), 20u);
  ASSERT_EQ(context->pixelHeight(), 40u);
  context->setFillColour(kRed);
  // At scale 2 this one-point square covers columns 0 and 1 of rows 38 and 39. The checks below
  // take two opposite corners of that block, the first column past it, and the top-left pixel,
  // which would be red if y ran downwards.
  context->fillRect(hxc::Rect(0, 0, 1, 1));
  EXPECT_EQ(context->pixelAt(0, 39), kOpaqueRed);
  EXPECT_EQ(context->pixelAt(1, 38), kOpaqueRed);
  EXPECT_EQ(context->pixelAt(2, 39), kClear);
  EXPECT_EQ(context->pixelAt(0, 0), kClear);
  EXPECT_EQ(context->status(), nullptr);
}

TEST(GraphicsContext, TransformsConcatenateBeforeTheCurrentOne) {
  auto context = makeBitmap(40, 40);
  context->translateCTM(10, 0);
  context->scaleCTM(2, 2); // applies first: a unit square becomes 2 × 2 at x = 10
  context->setFillColour(kRed);
  // The corner (1, 1) is scaled to (2, 2) and then moved to (12, 2). In the opposite order the
  // translation would be doubled too and the square would start at x = 20.
  context->fillRect(hxc::Rect(0, 0, 1, 1));
  EXPECT_EQ(pixelAtPoint(*context, 11.5, 1.5), kOpaqueRed);
  EXPECT_EQ(pixelAtPoint(*context, 9.5, 0.5), kClear);
  EXPECT_EQ(pixelAtPoint(*context, 12.5, 0.5), kClear);
  AffineTransform const expected = AffineTransform::make(2, 0, 0, 2, 10, 0);
  EXPECT_EQ(context->ctm(), expected);
}

TEST(GraphicsContext, RestoreBringsBackTransformColoursAlphaBlendAndClip) {
  auto context = makeBitmap(20, 20);
  context->setFillColour(kRed);
  context->saveGState();
  context->translateCTM(5, 5);
  context->setFillColour(kBlue);
  context->setAlpha(0.25);
  context->setBlendMode(BlendMode::multiply);
  context->setLineWidth(7);
  // Under the translation this clip leaves the single pixel from (5, 5) to (6, 6), so a clip that
  // outlived the restore would be plain to see.
  context->clipToRect(hxc::Rect(0, 0, 1, 1));
  EXPECT_EQ(context->gStateDepth(), 1);
  context->restoreGState();
  context->restoreGState(); // unbalanced: ignored
  EXPECT_EQ(context->gStateDepth(), 0);
  EXPECT_EQ(context->ctm(), AffineTransform::identity());
  EXPECT_EQ(context->alpha(), 1.0);
  EXPECT_EQ(context->blendMode(), BlendMode::normal);
  EXPECT_EQ(context->lineWidth(), 1.0);
  // Colour and clip are judged by pixels rather than by getters: a leftover clip would leave both
  // sampled points empty, and a leftover colour would turn them blue.
  context->fillRect(hxc::Rect(0, 0, 20, 20));
  EXPECT_EQ(pixelAtPoint(*context, 15.5, 15.5), kOpaqueRed);
  EXPECT_EQ(pixelAtPoint(*context, 0.5, 0.5), kOpaqueRed);
  EXPECT_EQ(context->status(), nullptr);
}

TEST(GraphicsContext, FillAndClipFollowTheirRule) {
  struct Case {
    bool clip;
    FillRule rule;
    bool holeFilled;
  };
  // Inside the inner square the winding count is 2. That is not zero, so the non-zero rule fills
  // it, but it is even, so the even-odd rule leaves it out.
  Case const cases[] = {{false, FillRule::nonZero, true},
                        {false, FillRule::evenOdd, false},
                        {true, FillRule::nonZero, true},
                        {true, FillRule::evenOdd, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "clip " << c.clip << " rule " << int(c.rule));
    auto context = makeBitmap(30, 30);
    context->setFillColour(kRed);
    // Two squares drawn the same way round: the inner one is a hole only under even-odd.
    context->addRect(hxc::Rect(0, 0, 30, 30));
    context->addRect(hxc::Rect(10, 10, 10, 10));
    if (c.clip) {
      // The clip takes over the current path, and the larger fill that follows makes its shape
      // visible. Both branches must therefore give the same pixels for the same rule.
      context->clip(c.rule);
      context->fillRect(hxc::Rect(0, 0, 30, 30));
    } else {
      context->fillPath(c.rule);
    }
    // Filling and clipping both consume the path. If it stayed, the next path built on the context
    // would still contain these squares.
    EXPECT_TRUE(context->isPathEmpty());
    EXPECT_EQ(pixelAtPoint(*context, 5, 5), kOpaqueRed);
    EXPECT_EQ(pixelAtPoint(*context, 15, 15), c.holeFilled ? kOpaqueRed : kClear);
  }
}

// cairo has no global alpha: every kind of drawing must be multiplied by it here.
TEST(GraphicsContext, GlobalAlphaMultipliesEveryKindOfDrawing) {
  auto const image = Image::createWithRGBA(
      1, 1, 4, std::vector<uint8_t>{255, 0, 0, 255}, false);
  auto const gradient = Gradient::evenlySpaced({kRed, kRed});
  struct Case {
    char const* name;
    // The lambdas capture nothing, so they convert to this plain function pointer, the generic
    // ones included. Each receives the image and the gradient even if it draws with neither.
    void (*draw)(GraphicsContext&, std::shared_ptr<Image const> const&, Gradient const&);
    // The expected alpha is the global 0.5 times the drawing's own: 0.5 × 255 rounds to 128, and
    // with a half-transparent colour 0.5 × 0.5 × 255 rounds to 64.
    uint8_t alpha;
  };
  Case const cases[] = {
      {"fill", [](GraphicsContext& c, auto const&, auto const&) { c.fillRect(hxc::Rect(0, 0, 20, 20)); }, 128},
      {"fill with colour alpha",
       [](GraphicsContext& c, auto const&, auto const&) {
         c.setFillColour(hxc::Colour(1, 0, 0, 0.5));
         c.fillRect(hxc::Rect(0, 0, 20, 20));
       },
       64},
      {"stroke",
       [](GraphicsContext& c, auto const&, auto const&) {
         c.setLineWidth(20);
         c.moveTo(0, 10);
         c.lineTo(20, 10);
         c.strokePath();
       },
       128},
      {"image", [](GraphicsContext& c, auto const& i, auto const&) { c.drawImage(i, hxc::Rect(0, 0, 20, 20)); }, 128},
      {"gradient",
       [](GraphicsContext& c, auto const&, Gradient const& g) {
         // Both stops are red, so only alpha can vary. The sampled x = 10 lies between the end
         // points, where the extension options have no influence.
         c.drawLinearGradient(g, hxc::Point(0, 0), hxc::Point(20, 0), 3);
       },
       128},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = makeBitmap(20, 20);
    context->setFillColour(kRed);
    context->setStrokeColour(kRed);
    // The alpha is set before the drawing runs. A case that then sets its own fill colour must not
    // lose it, which the case with the colour alpha shows.
    context->setAlpha(0.5);
    c.draw(*context, image, gradient);
    EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 10, 10), RGBA8{255, 0, 0, c.alpha}));
  }
}

TEST(GraphicsContext, LinearGradientExtendsOnlyTheSidesAsked) {
  Gradient const gradient = Gradient::evenlySpaced({kRed, kBlue});
  struct Case {
    uint32_t options;
    RGBA8 before;
    RGBA8 after;
  };
  Case const cases[] = {{0, kClear, kClear},
                        {kGradientDrawsBeforeStartLocation, kOpaqueRed, kClear},
                        {kGradientDrawsAfterEndLocation, kClear, kOpaqueBlue},
                        {kGradientDrawsBeforeStartLocation | kGradientDrawsAfterEndLocation,
                         kOpaqueRed, kOpaqueBlue}};
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options);
    auto context = makeBitmap(60, 10);
    // The gradient itself spans x = 20 to 40. The samples at 2 and 57 lie well outside it on
    // either side, so they are painted only by an extension.
    context->drawLinearGradient(gradient, hxc::Point(20, 0), hxc::Point(40, 0), c.options);
    EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 2, 5), c.before));
    EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 57, 5), c.after));
    RGBA8 const middle = pixelAtPoint(*context, 30, 5);
    EXPECT_EQ(middle.alpha, 255);
    // The sampled pixel has its centre at x = 30.5, a fraction 0.525 of the way along, which gives
    // a red near 121 and a blue near 134. The tolerance of 12 takes in this half-pixel offset.
    EXPECT_NEAR(middle.red, 128, 12);
    EXPECT_NEAR(middle.blue, 128, 12);
  }
}

TEST(GraphicsContext, RadialGradientExtendsOnlyTheSidesAsked) {
  Gradient const gradient = Gradient::evenlySpaced({kRed, kBlue});
  struct Case {
    char const* name;
    hxc::Point start;
    double startRadius;
    hxc::Point end;
    double endRadius;
    uint32_t options;
    // Around the centre (50, 50) the probe at x = 52 lies within the smaller radius of 10, and the
    // one at x = 95 is 45 away, beyond the larger radius of 30. The moving circles cover x = 10 to
    // 50 on their axis, so 3 is behind them and 90 ahead.
    hxc::Point probe;
    RGBA8 expected;
  };
  hxc::Point const centre(50, 50);
  uint32_t const before = kGradientDrawsBeforeStartLocation;
  uint32_t const after = kGradientDrawsAfterEndLocation;
  Case const cases[] = {
      // Growing circles: inside the first lies "before", outside the second "after".
      {"growing, inside, before", centre, 10, centre, 30, before, hxc::Point(52, 50), kOpaqueRed},
      {"growing, inside, after", centre, 10, centre, 30, after, hxc::Point(52, 50), kClear},
      {"growing, outside, after", centre, 10, centre, 30, after, hxc::Point(95, 50), kOpaqueBlue},
      {"growing, outside, before", centre, 10, centre, 30, before, hxc::Point(95, 50), kClear},
      // Shrinking circles: the roles of inside and outside swap.
      {"shrinking, outside, before", centre, 30, centre, 10, before, hxc::Point(95, 50), kOpaqueRed},
      {"shrinking, outside, after", centre, 30, centre, 10, after, hxc::Point(95, 50), kClear},
      {"shrinking, inside, after", centre, 30, centre, 10, after, hxc::Point(52, 50), kOpaqueBlue},
      {"shrinking, inside, before", centre, 30, centre, 10, before, hxc::Point(52, 50), kClear},
      // Equal circles moving right: beyond the end circle lies "after" only.
      {"moving, ahead, after", hxc::Point(20, 50), 10, hxc::Point(40, 50), 10, after,
       hxc::Point(90, 50), kOpaqueBlue},
      {"moving, ahead, before", hxc::Point(20, 50), 10, hxc::Point(40, 50), 10, before,
       hxc::Point(90, 50), kClear},
      {"moving, behind, before", hxc::Point(20, 50), 10, hxc::Point(40, 50), 10, before,
       hxc::Point(3, 50), kOpaqueRed},
      {"moving, behind, after", hxc::Point(20, 50), 10, hxc::Point(40, 50), 10, after,
       hxc::Point(3, 50), kClear},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = makeBitmap(100, 100);
    context->drawRadialGradient(gradient, c.start, c.startRadius, c.end, c.endRadius, c.options);
    // The probes avoid the band between the two circles, so a painted one has the plain colour of
    // an end stop: red for the start, blue for the end.
    EXPECT_TRUE(pixelNear(pixelAtPoint(*context, c.probe.x, c.probe.y), c.expected, 6));
  }
}

TEST(GraphicsContext, TransparencyLayerCompositesOnceWithTheAlphaOfItsBegin) {
  for (bool const layered : {false, true}) {
    SCOPED_TRACE(layered ? "layer" : "no layer");
    auto context = makeBitmap(30, 10);
    context->setFillColour(kRed);
    context->setAlpha(0.5);
    if (layered) {
      context->beginTransparencyLayer();
      // The layer's content is drawn at full alpha, because the 0.5 in force at the begin is
      // applied to the finished layer. Keeping it inside as well would fade the drawing twice.
      EXPECT_EQ(context->alpha(), 1.0);
    }
    context->fillRect(hxc::Rect(0, 0, 20, 10));
    // The two rectangles overlap from x = 10 to 20, so x = 5 samples a single coat and x = 15 a
    // double one.
    context->fillRect(hxc::Rect(10, 0, 20, 10));
    if (layered) {
      context->saveGState(); // left open: closed with the layer
      context->endTransparencyLayer();
      EXPECT_EQ(context->gStateDepth(), 0);
      // Ending the layer also brings back the state its begin had put aside, so the caller's alpha
      // is in force again without a restore of its own.
      EXPECT_EQ(context->alpha(), 0.5);
    }
    // Without a layer the overlap is painted twice (alpha 0.75); with one, once.
    EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 5, 5), RGBA8{255, 0, 0, 128}));
    // Painted twice at 0.5, the overlap reaches 0.5 + 0.5 × 0.5 = 0.75, or 191. In the layer both
    // coats are opaque and merge into one, which is then composited at 0.5, or 128.
    EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 15, 5), RGBA8{255, 0, 0, uint8_t(layered ? 128 : 191)}));
  }
}

// A soft mask: white over the left third, mid grey over the middle, nothing over the right; what
// the state draws afterwards shows through the mask's luminosity until the state is restored.
TEST(GraphicsContext, SoftMaskShowsDrawingThroughItsLuminosityUntilTheStateIsRestored) {
  auto context = makeBitmap(30, 20);
  context->saveGState();
  context->beginSoftMask();
  context->setFillColour(hxc::Colour(1.0));
  context->fillRect(hxc::Rect(0, 0, 10, 20));
  context->setFillColour(hxc::Colour(0.5));
  context->saveGState(); // left open: closed with the mask's drawing
  context->fillRect(hxc::Rect(10, 0, 10, 20));
  context->endSoftMask();
  // The depth was 1 before the mask. It would be 3 here if the save left open inside the mask's
  // drawing had survived.
  EXPECT_EQ(context->gStateDepth(), 2); // the caller's save and the masked drawing
  // The mask's drawing itself is not shown, and its colour does not leak into the state.
  EXPECT_EQ(pixelAtPoint(*context, 5, 5), kClear);
  context->setFillColour(kRed);
  // Only the lower half is filled, across all three parts of the mask. The upper half stays empty
  // for the unmasked drawing at the end.
  context->fillRect(hxc::Rect(0, 0, 30, 10));
  // This one restore takes the depth from 2 to 0: it closes the masked drawing together with the
  // caller's save. The masked pixels are read only after it.
  context->restoreGState();
  EXPECT_EQ(context->gStateDepth(), 0);
  EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 5, 5), kOpaqueRed));
  // Mid grey has a luminosity of 0.5, so opaque red shows here with alpha 128. Its colour is
  // unchanged, since the mask scales only the coverage.
  EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 15, 5), RGBA8{255, 0, 0, 128}));
  EXPECT_EQ(pixelAtPoint(*context, 25, 5), kClear);
  // After the restore, drawing is unmasked again.
  context->setFillColour(kBlue);
  // The sample at x = 25 lies in the right third, where the mask let nothing through, so a mask
  // still in force would leave it empty.
  context->fillRect(hxc::Rect(0, 10, 30, 10));
  EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 25, 15), kOpaqueBlue));

  // Without beginSoftMask, endSoftMask changes nothing.
  auto plain = makeBitmap(4, 4);
  plain->endSoftMask();
  EXPECT_EQ(plain->gStateDepth(), 0);
}

TEST(GraphicsContext, TransparencyLayerCompositesWithTheBlendModeAndClipOfItsBegin) {
  auto context = makeBitmap(20, 10);
  context->setFillColour(hxc::Colour(0.6, 0.2, 0.4, 1.0));
  context->fillRect(hxc::Rect(0, 0, 20, 10));
  context->setBlendMode(BlendMode::multiply);
  context->clipToRect(hxc::Rect(0, 0, 10, 10));
  context->beginTransparencyLayer();
  // Inside the layer drawing starts with the normal mode. The multiply set before the begin is
  // kept for the moment the layer meets the backdrop.
  EXPECT_EQ(context->blendMode(), BlendMode::normal);
  context->setFillColour(hxc::Colour(0.5, 0.5, 0.5, 1.0));
  // The fill is wider than the clip on purpose: its right half must be cut off when the layer is
  // composited.
  context->fillRect(hxc::Rect(0, 0, 20, 10));
  context->endTransparencyLayer();
  // Each backdrop channel is multiplied by 0.5: 0.6 becomes 0.3 or 77, 0.2 becomes 0.1 or 26, and
  // 0.4 becomes 0.2 or 51. Outside the clip the backdrop keeps its 153, 51, 102.
  EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 5, 5), RGBA8{77, 26, 51, 255}));
  EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 15, 5), RGBA8{153, 51, 102, 255}));
}

TEST(GraphicsContext, BlendModesFollowThePlatformNumbering) {
  struct Case {
    int32_t number;
    RGBA8 expected; // backdrop (0.6, 0.2, 0.4) under source (0.5, 0.5, 0.5)
  };
  // The values follow from the two colours. Mode 0 shows the source and 1 the product; 2 gives 1 −
  // 0.4 × 0.5 = 0.8 or 204 for red; 4 takes the smaller channel and 5 the larger; 10 takes the
  // difference, 0.1 or 26 for red; 27 adds them, so red reaches 1.1 and stops at 255.
  Case const cases[] = {{0, {128, 128, 128, 255}},  {1, {77, 26, 51, 255}},
                        {2, {204, 153, 179, 255}},  {4, {128, 51, 102, 255}},
                        {5, {153, 128, 128, 255}},  {10, {26, 77, 26, 255}},
                        {27, {255, 179, 230, 255}}};
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.number);
    auto context = makeBitmap(4, 4);
    context->setFillColour(hxc::Colour(0.6, 0.2, 0.4, 1.0));
    context->fillRect(hxc::Rect(0, 0, 4, 4));
    // The cast from a raw number is the point of the test: it ties the numeric values of the
    // enumeration to their effect, so renumbering the enumerators breaks it.
    context->setBlendMode(static_cast<BlendMode>(c.number));
    context->setFillColour(hxc::Colour(0.5, 0.5, 0.5, 1.0));
    context->fillRect(hxc::Rect(0, 0, 4, 4));
    EXPECT_TRUE(pixelNear(context->pixelAt(2, 2), c.expected));
  }
}

// cairo refuses a singular matrix for good (every later call fails): it must never see one.
TEST(GraphicsContext, SingularTransformDrawsNothingUntilRestored) {
  auto context = makeBitmap(10, 10);
  context->setFillColour(kRed);
  context->saveGState();
  context->scaleCTM(0, 1);
  context->fillRect(hxc::Rect(0, 0, 10, 10));
  // A transform that is not a number is stacked on the singular one, so both kinds of unusable
  // matrix are met before a single restore.
  context->translateCTM(std::nan(""), 0);
  context->fillRect(hxc::Rect(0, 0, 10, 10));
  EXPECT_EQ(context->pixelAt(5, 5), kClear);
  context->restoreGState();
  context->fillRect(hxc::Rect(0, 0, 10, 10));
  // The same fill works again once the saved transform is back. The null status then confirms that
  // cairo was not left in its error state.
  EXPECT_EQ(context->pixelAt(5, 5), kOpaqueRed);
  EXPECT_EQ(context->status(), nullptr);
}

// cairo stops the whole context on a dash pattern it refuses.
TEST(GraphicsContext, UnusableDashPatternsDrawSolidLines) {
  // The patterns are an empty one, one whose lengths are all zero, one with a negative length and
  // one that is not a number.
  std::vector<std::vector<double>> const patterns = {{}, {0.0, 0.0}, {-1.0, 2.0}, {std::nan("")}};
  for (auto const& pattern : patterns) {
    auto context = makeBitmap(20, 4);
    context->setStrokeColour(kRed);
    // Four wide and centred on y = 2, the line fills the full height of the bitmap, so any gap in
    // the sampled row would come from dashing.
    context->setLineWidth(4);
    context->setLineDash(0, pattern);
    context->moveTo(0, 2);
    context->lineTo(20, 2);
    context->strokePath();
    for (uint32_t x = 1; x < 19; x += 3) {
      EXPECT_EQ(context->pixelAt(x, 2), kOpaqueRed) << "x " << x;
    }
    EXPECT_EQ(context->status(), nullptr);
  }
}

TEST(GraphicsContext, DashPatternLeavesGaps) {
  auto context = makeBitmap(20, 4);
  context->setStrokeColour(kRed);
  context->setLineWidth(4);
  std::vector<double> const dash = {5.0, 5.0};
  context->setLineDash(0, dash);
  context->moveTo(0, 2);
  context->lineTo(20, 2);
  context->strokePath();
  // Starting at phase 0, the line is drawn from 0 to 5, left out from 5 to 10 and drawn again from
  // 10 to 15. The samples at 2, 7 and 12 sit near the middle of these runs.
  EXPECT_EQ(context->pixelAt(2, 2), kOpaqueRed);
  EXPECT_EQ(context->pixelAt(7, 2), kClear);
  EXPECT_EQ(context->pixelAt(12, 2), kOpaqueRed);
}

TEST(GraphicsContext, LineWithoutCurrentPointIsIgnored) {
  auto context = makeBitmap(10, 10);
  // Left to itself, cairo treats a line without a current point as a move, which would start a
  // path here. The context has to drop the call instead.
  context->lineTo(5, 5);
  EXPECT_TRUE(context->isPathEmpty());
  context->moveTo(1, 1);
  context->lineTo(5, 5);
  EXPECT_FALSE(context->isPathEmpty());
}

TEST(GraphicsContext, ClipBoundingBoxIsInUserSpace) {
  auto context = makeBitmap(100, 50);
  EXPECT_EQ(context->clipBoundingBox(), hxc::Rect(0, 0, 100, 50));
  context->translateCTM(10, 10);
  context->clipToRect(hxc::Rect(0, 0, 20, 5));
  // On the bitmap the clip runs from (10, 10) to (30, 15). The box is given back in the translated
  // coordinates, so it equals the rectangle that was passed in.
  EXPECT_EQ(context->clipBoundingBox(), hxc::Rect(0, 0, 20, 5));
}

TEST(GraphicsContext, ImageIsDrawnUprightIntoItsRectangle) {
  // Two rows: red on top, blue below.
  std::vector<uint8_t> const pixels = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  // Rows are stored top first, each 2 pixels × 4 bytes = 8 bytes long.
  auto const image = Image::createWithRGBA(2, 2, 8, pixels, false);
  ASSERT_TRUE(image);
  auto context = makeBitmap(20, 20);
  context->drawImage(image, hxc::Rect(0, 0, 20, 20));
  // Although y grows upwards, the first stored row must end up at the top: y = 18 reads pixel row
  // 2 and y = 2 reads row 18. A flipped image would swap the two colours.
  EXPECT_EQ(pixelAtPoint(*context, 10, 18), kOpaqueRed);
  EXPECT_EQ(pixelAtPoint(*context, 10, 2), kOpaqueBlue);
  // Sharp edges: the pixels along the border are not faded.
  EXPECT_EQ(context->pixelAt(0, 0), kOpaqueRed);
  EXPECT_EQ(context->pixelAt(19, 19), kOpaqueBlue);
}

TEST(GraphicsContext, GlyphsAreDrawnUprightOnTheirBaseline) {
  std::string const font = test::testFontPath();
  if (font.empty()) {
    GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  }
  auto [face, error] = FontFace::createWithFile(font);
  ASSERT_EQ(error, nullptr);
  // The glyph id is looked up through FreeType directly, so the test does not depend on the font
  // face class for its input.
  std::vector<GlyphId> const glyphs = test::glyphsOf(font, "L");
  auto context = makeBitmap(60, 60);
  context->setFont(face);
  context->setFontSize(40);
  context->setFillColour(kRed);
  context->setTextPosition(10, 10);
  std::vector<hxc::Point> const positions = {hxc::Point(5, 0)};
  // The positions are offsets from the text position: (5, 0) added to (10, 10) puts the glyph's
  // origin at (15, 10).
  context->showGlyphsAtPositions(glyphs, positions);
  // The ink of "L" spans from the baseline (y = 10) up to its cap height (about 29 points), and
  // its foot runs to the right at the bottom.
  uint32_t top = 60;
  uint32_t bottom = 0;
  for (uint32_t y = 0; y < 60; ++y) {
    for (uint32_t x = 0; x < 60; ++x) {
      // Pixels covered by half or less are skipped, so faint antialiased edges do not stretch the
      // measured height.
      if (context->pixelAt(x, y).alpha > 128) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // The baseline at y = 10 is the edge between rows 49 and 50. A last inked row of 49 gives 60 −
  // 49 = 11, which the tolerance of 1.5 allows.
  EXPECT_NEAR(double(60 - bottom), 10.0, 1.5);
  EXPECT_NEAR(double(60 - top), 10.0 + 29.0, 2.5);
  // Ink at y = 12 and none at y = 35 in the same column places the foot at the bottom. In an
  // upside-down glyph it would not be there.
  EXPECT_GT(pixelAtPoint(*context, 30, 12).alpha, 128) << "the foot of the L";
  EXPECT_LT(pixelAtPoint(*context, 30, 35).alpha, 128);
  // Drawing at explicit positions does not advance the text position.
  EXPECT_EQ(context->textPosition(), hxc::Point(10, 10));
  // An id the face lacks draws as glyph 0 and leaves the context working.
  std::vector<GlyphId> const missing = {GlyphId(face->glyphCount() + 5)};
  context->showGlyphsAtPositions(missing, positions);
  EXPECT_EQ(context->status(), nullptr);
}

TEST(GraphicsContext, StrokedTextLeavesTheCurrentPathAlone) {
  std::string const font = test::testFontPath();
  if (font.empty()) {
    GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  }
  auto [face, error] = FontFace::createWithFile(font);
  ASSERT_EQ(error, nullptr);
  auto context = makeBitmap(60, 60);
  context->setFont(face);
  context->setFontSize(40);
  context->setStrokeColour(kBlue);
  context->setTextDrawingMode(TextDrawingMode::stroke);
  // The rectangle is put on the path before the text is shown, so stroking the glyph outlines must
  // neither consume it nor add to it.
  context->addRect(hxc::Rect(50, 50, 10, 10));
  std::vector<hxc::Point> const positions = {hxc::Point(5, 10)};
  context->showGlyphsAtPositions(test::glyphsOf(font, "L"), positions);
  context->setFillColour(kRed);
  context->fillPath();
  // Red here means that the rectangle was still on the path when it was filled.
  EXPECT_EQ(pixelAtPoint(*context, 55, 55), kOpaqueRed);
  EXPECT_EQ(pixelAtPoint(*context, 30, 30), kClear) << "only the rectangle was filled";
}

namespace {

// A PDF page of 100 × 50 points with a red square at its bottom-left corner and a blue one at
// its top-right corner, turned by the rotation.
std::shared_ptr<PDFPage const> markedPage(std::string const& folder, int rotation) {
  auto bytes = test::makePDF(folder, hxc::Size(100, 50), [](PDFContext& pdf) {
    pdf.setFillColour(kRed);
    pdf.fillRect(hxc::Rect(0, 0, 10, 10));
    pdf.setFillColour(kBlue);
    pdf.fillRect(hxc::Rect(90, 40, 10, 10));
  });
  // A failed write gives no bytes. It is handed on as a null page, which the tests catch before
  // they use it.
  if (bytes.empty()) {
    return nullptr;
  }
  std::vector<uint8_t> const rotated = test::qpdfWithFirstPageRotated(bytes, rotation);
  auto data = std::make_shared<hxc::Data const>(rotated.data(), rotated.size());
  auto [document, error] = PDFDocument::createWithData(data);
  // Pages count from 1. The document and data handles end with this function while the tests go on
  // to draw the page, so a page must stay usable without them.
  return document ? document->page(1) : nullptr;
}

} // namespace

TEST(GraphicsContext, PDFPageIsDrawnInItsOwnUnturnedUserSpace) {
  hxc::test::TestHomeFolder home;
  for (int const rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(testing::Message() << "rotation " << rotation);
    auto page = markedPage(home.root(), rotation);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rotationAngle(), rotation);
    // The box stays 100 wide and 50 high at each rotation. The angle is only reported beside it,
    // and turning the page is left to the caller.
    EXPECT_EQ(page->cropBox(), hxc::Rect(0, 0, 100, 50));
    auto context = makeBitmap(100, 50);
    context->drawPDFPage(*page);
    // The same corners are expected for all four angles. The empty centre also shows that no page
    // background is painted.
    EXPECT_EQ(pixelAtPoint(*context, 5, 5), kOpaqueRed);
    EXPECT_EQ(pixelAtPoint(*context, 95, 45), kOpaqueBlue);
    EXPECT_EQ(pixelAtPoint(*context, 50, 25), kClear);
    EXPECT_EQ(context->status(), nullptr);
  }
}

TEST(GraphicsContext, PDFPageIsClippedToItsCropBoxAndTakesTheGlobalAlpha) {
  hxc::test::TestHomeFolder home;
  auto page = markedPage(home.root(), 0);
  ASSERT_TRUE(page);
  auto context = makeBitmap(200, 100);
  context->setFillColour(kBlue);
  // The page now covers (50, 25) to (150, 75), so the sample at (55, 30) is the page's own point
  // (5, 5), inside its red square, and (45, 20) lies just outside its corner.
  context->translateCTM(50, 25);
  context->setAlpha(0.5);
  context->drawPDFPage(*page);
  // The page's own red appears, not the blue set by the caller, and the caller's alpha of 0.5
  // brings it to 128.
  EXPECT_TRUE(pixelNear(pixelAtPoint(*context, 55, 30), RGBA8{255, 0, 0, 128}));
  EXPECT_EQ(pixelAtPoint(*context, 45, 20), kClear);
}

TEST(PDFDocument, RefusesBytesThatAreNoPDF) {
  auto [none, noneError] = PDFDocument::createWithData(nullptr);
  EXPECT_FALSE(none);
  ASSERT_TRUE(noneError);
  EXPECT_EQ(noneError->message, "PDFDocument::createWithData: no bytes");
  // These bytes start like a PDF header but hold no document, so the refusal has to come from
  // opening them and not from the check for missing bytes. Only the start of that message is
  // compared.
  auto [junk, junkError] = PDFDocument::createWithData(test::dataOf({'%', 'P', 'D', 'F', 'x'}));
  EXPECT_FALSE(junk);
  ASSERT_TRUE(junkError);
  EXPECT_TRUE(junkError->message.hasPrefix("PDFDocument::createWithData: cannot open the document"));
}

TEST(PDFDocument, AnswersNoPageOutsideTheDocument) {
  hxc::test::TestHomeFolder home;
  // Nothing is drawn, yet the page exists and is counted.
  auto bytes = test::makePDF(home.root(), hxc::Size(30, 40), [](PDFContext&) {});
  auto [document, error] = PDFDocument::createWithData(test::dataOf(bytes));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->pageCount(), 1);
  // Numbering starts at 1, so in a document of one page both 0 and 2 are out of range and give no
  // page instead of the nearest one.
  EXPECT_FALSE(document->page(0));
  EXPECT_FALSE(document->page(2));
  auto page = document->page(1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mediaBox(), hxc::Rect(0, 0, 30, 40));
}

} // namespace hxt::coregraphics
