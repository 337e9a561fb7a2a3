// Tests of hxt::CGNodeContext drawing into bitmap contexts: page background, rules in the node
// frame, the singular-transform fault, line styles and their fall-backs, fill/stroke/clip order,
// shadings, bitmap images with the shared decode cache (a large one decoded at the size it is
// shown), and PDF images (turned by their page's rotation as pdftoppm shows them).
#include "tex/output/CGNodeContext.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>

#include "tests/common/TestSupport.h"
#include "tests/platform/coregraphics/PictureFixtures.h"
#include "tests/tex/output/CGTestSupport.h"
#include "tex/output/CGImageCache.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFEnumerations.h"
#include "tex/pgf/PGFPath.h"

namespace {

using hxt::CGNodeContext;
using hxt::Transform;
using hxt::coregraphics::RGBA8;
using hxt::test::makeBitmap;
using hxt::test::pixelAtPoint;
using hxt::test::rgba;

constexpr RGBA8 kTransparent{0, 0, 0, 0};
constexpr RGBA8 kWhite{255, 255, 255, 255};
constexpr RGBA8 kRed{255, 0, 0, 255};
constexpr RGBA8 kBlue{0, 0, 255, 255};
constexpr RGBA8 kGreen{0, 255, 0, 255};

hxt::PGFPath polyline(std::vector<hxc::Point> const& points, bool closed = false) {
  hxt::PGFPath path;
  path.moveTo(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    path.lineTo(points[i]);
  }
  if (closed) {
    path.closeSubpath();
  }
  return path;
}

TEST(CGNodeContext, PagePreambleFillsTheClipWithTheOpaqueBackgroundUnlessTransparentBlack) {
  struct Case {
    hxc::Colour background;
    RGBA8 expected;
  } const cases[] = {
      {hxc::Colour(0, 0, 0, 0), kTransparent},
      {hxc::Colour(0, 0, 0, 1), rgba(0, 0, 0)},
      {hxc::Colour(1, 0, 0, 0.5), kRed}, // the background's own alpha is not used
  };
  hxt::test::CGFixture fixture;
  for (Case const& c : cases) {
    auto const bitmap = makeBitmap(20, 20);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    auto const page = hxt::test::makePage(20, 20);
    page->setBackgroundColour(c.background);
    context->outputPagePreamble(*page);
    EXPECT_EQ(pixelAtPoint(*bitmap, 3, 17), c.expected) << hxt::test::describe(pixelAtPoint(*bitmap, 3, 17));
  }
}

TEST(CGNodeContext, DrawPageShowsRulesOpaqueAtTheirNodeOriginOnAWhitePage) {
  hxt::test::CGFixture fixture;
  auto const page = hxt::test::makePage(200, 200);
  page->addNode(hxt::test::skip(10, 20));
  page->addNode(hxt::test::rule(30, 5, hxc::Colour(0, 0, 1, 0.3)));
  auto const bitmap = makeBitmap(200, 200, 2.0);
  ASSERT_EQ(CGNodeContext::drawPage(*page, fixture.set, bitmap), nullptr);
  // The node origin is 72 points in from the left and top edges, moved 10 right and 20 down;
  // the rule rises 5 points from it: x 82...112, y 108...113 from the bottom.
  EXPECT_EQ(pixelAtPoint(*bitmap, 97, 110.5), kBlue);
  EXPECT_EQ(pixelAtPoint(*bitmap, 81, 110.5), kWhite);
  EXPECT_EQ(pixelAtPoint(*bitmap, 113, 110.5), kWhite);
  EXPECT_EQ(pixelAtPoint(*bitmap, 97, 107), kWhite);
  EXPECT_EQ(pixelAtPoint(*bitmap, 97, 114), kWhite);
  EXPECT_EQ(pixelAtPoint(*bitmap, 1, 1), kWhite);
  EXPECT_EQ(bitmap->gStateDepth(), 0);
}

// Regression: a transform that flattens the page (a scale by 0, or one with a NaN) was
// concatenated to the platform context with its "inverse", which for a singular matrix is the
// matrix itself, leaving the context unable to draw the nodes after it.
TEST(CGNodeContext, SingularTransformSkipsItsNodesAndDrawingGoesOn) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  Transform const singular[] = {Transform::createScale(0, 1), Transform::createScale(0, 0),
                                Transform(nan, 0, 0, 0, 1, 0, 0, 0, 1)};
  hxt::test::CGFixture fixture;
  for (Transform const& transform : singular) {
    auto const page = hxt::test::makePage(200, 200);
    page->addNode(hxt::test::push(transform));
    page->addNode(hxt::test::rule(30, 5, hxc::Colour(1, 0, 0)));
    page->addNode(hxt::test::rule(30, 5, hxc::Colour(1, 0, 0)));
    page->addNode(hxt::test::pop());
    page->addNode(hxt::test::skip(0, 20));
    page->addNode(hxt::test::rule(30, 5, hxc::Colour(0, 0, 1)));
    auto const bitmap = makeBitmap(200, 200);
    ASSERT_EQ(CGNodeContext::drawPage(*page, fixture.set, bitmap), nullptr);
    EXPECT_EQ(pixelAtPoint(*bitmap, 87, 110.5), kBlue) << transform.stringRepresentation();
    EXPECT_EQ(pixelAtPoint(*bitmap, 87, 130.5), kWhite) << transform.stringRepresentation();
  }

  // The platform transformation is left exactly as it was.
  auto const bitmap = makeBitmap(50, 50);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  bitmap->translateCTM(10, 10);
  auto const before = bitmap->ctm();
  context->pushTransform(Transform::createScale(0, 2));
  context->outputRule(5, 5, hxc::Colour(1, 0, 0));
  EXPECT_EQ(bitmap->ctm(), before);
  context->popTransform();
  EXPECT_EQ(bitmap->ctm(), before);
}

// Regression: an unbalanced Pop in a page restored a platform state the context had not saved,
// popping the page origin its caller had set, so everything after it was drawn 72 points off;
// a Push left open kept the caller's context transformed after the page.
TEST(CGNodeContext, UnbalancedPagesNeverDisturbTheCallersState) {
  hxt::test::CGFixture fixture;
  auto const page = hxt::test::makePage(200, 200);
  page->addNode(hxt::test::pop());
  page->addNode(hxt::test::pop());
  page->addNode(hxt::test::skip(10, 20));
  page->addNode(hxt::test::rule(30, 5, hxc::Colour(0, 0, 1)));
  page->addNode(hxt::test::push(Transform::createTranslation(5, 5)));
  page->addNode(hxt::test::push(Transform::createScale(2, 2)));
  auto const bitmap = makeBitmap(200, 200);
  bitmap->saveGState();
  bitmap->translateCTM(0.5, 0.5);
  auto const before = bitmap->ctm();
  hxc::test::CerrCapture quiet; // the unbalanced pops are reported by the node context
  ASSERT_EQ(CGNodeContext::drawPage(*page, fixture.set, bitmap), nullptr);
  EXPECT_EQ(pixelAtPoint(*bitmap, 97.5, 111), kBlue);
  EXPECT_EQ(bitmap->gStateDepth(), 1);
  EXPECT_EQ(bitmap->ctm(), before);
}

TEST(CGNodeContext, NodeTransformsTurnTheFrameAsThePageSees) {
  // A quarter turn in page coordinates (y down) takes the x axis to the page's downward y.
  hxt::test::CGFixture fixture;
  auto const page = hxt::test::makePage(200, 200);
  page->addNode(hxt::test::push(Transform::createRotation(std::numbers::pi / 2)));
  page->addNode(hxt::test::rule(30, 2, hxc::Colour(1, 0, 0)));
  page->addNode(hxt::test::pop());
  auto const bitmap = makeBitmap(200, 200);
  ASSERT_EQ(CGNodeContext::drawPage(*page, fixture.set, bitmap), nullptr);
  // From the origin (72, 128 from the bottom) the rule runs 30 points down the page, its 2
  // points of height now to the right: x 72...74, y 98...128.
  EXPECT_EQ(pixelAtPoint(*bitmap, 73, 110), kRed);
  EXPECT_EQ(pixelAtPoint(*bitmap, 73, 99), kRed);
  EXPECT_EQ(pixelAtPoint(*bitmap, 70, 110), kWhite);
  EXPECT_EQ(pixelAtPoint(*bitmap, 90, 127), kWhite);
  EXPECT_EQ(pixelAtPoint(*bitmap, 73, 129), kWhite);
}

TEST(CGNodeContext, LineJoinsAndCapsOutsideTheirRangeFallBackToBevelAndButt) {
  struct Join {
    int32_t value;
    bool tipInked; // only a mitre reaches 7 points above the apex
  } const joins[] = {{0, true}, {1, false}, {2, false}, {7, false}};
  struct Cap {
    int32_t value;
    bool endInked; // square and round caps reach 3 points beyond the end
  } const caps[] = {{0, false}, {1, true}, {2, true}, {7, false}};
  hxt::test::CGFixture fixture;
  hxc::Colour const black(0.0);
  for (Join const& join : joins) {
    auto const bitmap = makeBitmap(100, 100);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    context->pictureSetLineWidth(10);
    context->pictureSetLineJoin(static_cast<hxt::PGFLineJoin>(join.value));
    context->pictureFillStrokeClip(polyline({{20, 20}, {50, 80}, {80, 20}}), false, true, false, false, black,
                                   black);
    EXPECT_EQ(pixelAtPoint(*bitmap, 50, 87).alpha != 0, join.tipInked) << "join " << join.value;
    EXPECT_NE(pixelAtPoint(*bitmap, 50, 79).alpha, 0) << "join " << join.value;
  }
  for (Cap const& cap : caps) {
    auto const bitmap = makeBitmap(100, 100);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    context->pictureSetLineWidth(10);
    context->pictureSetLineCap(static_cast<hxt::PGFLineCap>(cap.value));
    context->pictureFillStrokeClip(polyline({{30, 50}, {70, 50}}), false, true, false, false, black, black);
    EXPECT_EQ(pixelAtPoint(*bitmap, 27, 50).alpha != 0, cap.endInked) << "cap " << cap.value;
  }
}

TEST(CGNodeContext, BlendModesBeyondTheSixteenPDFModesBecomeColour) {
  using hxt::coregraphics::BlendMode;
  struct Case {
    int32_t value;
    BlendMode expected;
  } const cases[] = {{0, BlendMode::normal}, {3, BlendMode::overlay}, {15, BlendMode::luminosity},
                     {16, BlendMode::colour}, {20, BlendMode::colour}, {-1, BlendMode::colour}};
  hxt::test::CGFixture fixture;
  auto const bitmap = makeBitmap(10, 10);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  for (Case const& c : cases) {
    context->pictureBlendMode(static_cast<hxt::PGFBlendMode>(c.value));
    EXPECT_EQ(bitmap->blendMode(), c.expected) << c.value;
  }
}

TEST(CGNodeContext, EmptyDashPatternStrokesSolid) {
  hxt::test::CGFixture fixture;
  auto const bitmap = makeBitmap(100, 20);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  context->pictureSetLineWidth(4);
  context->pictureSetLineDash({4, 4}, 0);
  context->pictureSetLineDash({}, 3);
  context->pictureFillStrokeClip(polyline({{10, 10}, {90, 10}}), false, true, false, false, hxc::Colour(0.0),
                                 hxc::Colour(0.0));
  int gaps = 0;
  for (int x = 10; x < 90; ++x) {
    gaps += pixelAtPoint(*bitmap, x + 0.5, 10.5).alpha == 0 ? 1 : 0;
  }
  EXPECT_EQ(gaps, 0);
}

TEST(CGNodeContext, FillStrokeClipFillsThenStrokesThenClipsToTheSamePath) {
  hxt::test::CGFixture fixture;
  auto const bitmap = makeBitmap(100, 100);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  context->pictureSetLineWidth(4);
  context->pictureFillStrokeClip(polyline({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true), true, true, true,
                                 false, hxc::Colour(1, 0, 0), hxc::Colour(0, 0, 1));
  EXPECT_EQ(pixelAtPoint(*bitmap, 50, 50), kRed);
  EXPECT_EQ(pixelAtPoint(*bitmap, 21, 50), kBlue); // the stroke is drawn over the fill
  EXPECT_EQ(pixelAtPoint(*bitmap, 18.5, 50), kBlue);
  // Everything drawn afterwards stays inside the path.
  bitmap->setFillColour(hxc::Colour(0, 1, 0));
  bitmap->fillRect(hxc::Rect(0, 0, 100, 100));
  EXPECT_EQ(pixelAtPoint(*bitmap, 50, 50), kGreen);
  EXPECT_EQ(pixelAtPoint(*bitmap, 18.5, 50), kBlue);
  EXPECT_EQ(pixelAtPoint(*bitmap, 10, 10), kTransparent);
}

TEST(CGNodeContext, AxialShadingCoversItsSizeLeftOfThePictureOrigin) {
  std::vector<hxt::PGFColourStop> const stops = {{0, hxc::Colour(1, 0, 0)}, {50, hxc::Colour(0, 0, 1)}};
  hxt::GradientType const types[] = {hxt::GradientType::Horizontal, hxt::GradientType::Vertical};
  hxt::test::CGFixture fixture;
  for (hxt::GradientType const type : types) {
    auto const bitmap = makeBitmap(200, 40);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    bitmap->translateCTM(150, 10);
    context->pictureGradient(stops, hxc::Size(100, 20), type);
    // x from -100 to 0 and y from 0 to 20 in picture coordinates; nothing else.
    EXPECT_NE(pixelAtPoint(*bitmap, 150 - 50, 10 + 10).alpha, 0);
    EXPECT_NE(pixelAtPoint(*bitmap, 150 - 99.5, 10 + 19.5).alpha, 0);
    EXPECT_EQ(pixelAtPoint(*bitmap, 150 + 0.5, 10 + 10), kTransparent);
    EXPECT_EQ(pixelAtPoint(*bitmap, 150 - 100.5, 10 + 10), kTransparent);
    EXPECT_EQ(pixelAtPoint(*bitmap, 150 - 50, 10 + 20.5), kTransparent);
    EXPECT_EQ(pixelAtPoint(*bitmap, 150 - 50, 10 - 0.5), kTransparent);
    // Red at the start (the corner at the translated origin).
    EXPECT_GT(pixelAtPoint(*bitmap, 150 - 99.5, 10 + 0.5).red, 240);
    // The largest stop coordinate marks the end of the axis: blue at x = 0 (horizontal) or at
    // y = 20 (vertical).
    hxc::Point const end = type == hxt::GradientType::Horizontal ? hxc::Point(150 - 0.5, 10 + 10)
                                                                  : hxc::Point(150 - 50, 10 + 19.5);
    EXPECT_GT(pixelAtPoint(*bitmap, end.x, end.y).blue, 240) << static_cast<int>(type);
    EXPECT_LT(pixelAtPoint(*bitmap, end.x, end.y).red, 15) << static_cast<int>(type);
  }
}

TEST(CGNodeContext, ShadingWithoutStopsReportsAndDrawsNothing) {
  hxt::test::CGFixture fixture;
  auto const bitmap = makeBitmap(50, 50);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  bitmap->translateCTM(40, 10);
  hxc::test::CerrCapture capture;
  context->pictureGradient({}, hxc::Size(30, 30), hxt::GradientType::Horizontal);
  context->pictureRadialGradient({}, hxc::Point(0, 0), 0, hxc::Point(0, 0), 10);
  EXPECT_EQ(capture.text(), "Missing colours stops when drawing pgf gradient\n");
  EXPECT_EQ(hxt::test::inkedPixels(*bitmap, 0, 0, 50, 50), 0);
}

TEST(CGNodeContext, BitmapImageFillsItsNaturalSizeClippedToTheSourcePortion) {
  hxt::test::CGFixture fixture;
  auto const bitmap = makeBitmap(60, 60);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  bitmap->translateCTM(10, 10);
  context->outputImage("png", hxc::Size(40, 40), hxt::test::solidPNG(2, 2, kGreen), hxc::Rect(0, 0, 20, 40), 0);
  EXPECT_EQ(pixelAtPoint(*bitmap, 20, 30), kGreen);
  EXPECT_EQ(pixelAtPoint(*bitmap, 20, 49), kGreen);
  EXPECT_EQ(pixelAtPoint(*bitmap, 40, 30), kTransparent);
  EXPECT_EQ(pixelAtPoint(*bitmap, 20, 51), kTransparent);
  // Bytes that decode to nothing draw nothing.
  auto const junk = std::make_shared<hxc::Data>("not an image", 12);
  context->outputImage("png", hxc::Size(40, 40), junk, hxc::Rect(0, 0, 40, 40), 0);
  EXPECT_EQ(pixelAtPoint(*bitmap, 40, 30), kTransparent);
}

TEST(CGNodeContext, BitmapImagesAreDecodedOnceWhileAmongTheSixMostRecent) {
  hxt::test::CGFixture fixture;
  std::vector<std::shared_ptr<hxc::Data>> images;
  for (uint8_t i = 0; i < 7; ++i) {
    images.push_back(hxt::test::solidPNG(1, 1, rgba(i * 30, 0, 0)));
  }
  struct Case {
    size_t distinctBefore; // images drawn in turn before the first is drawn again
    int decodesOfFirst;
  } const cases[] = {{6, 1}, {7, 2}};
  for (Case const& c : cases) {
    std::map<std::string, int> decodes;
    auto const cache = std::make_shared<hxt::CGImageCache>([&](std::shared_ptr<hxc::Data const> const& bytes) {
      ++decodes[hxt::CGImageCache::keyForData(*bytes).getStdString()];
      return hxt::coregraphics::Image::createWithData(bytes).first;
    });
    auto const bitmap = makeBitmap(10, 10);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    context->setImageCache(cache);
    for (size_t i = 0; i < c.distinctBefore; ++i) {
      context->outputImage("png", hxc::Size(5, 5), images[i], hxc::Rect(0, 0, 5, 5), 0);
    }
    context->outputImage("png", hxc::Size(5, 5), images[0], hxc::Rect(0, 0, 5, 5), 0);
    EXPECT_EQ(decodes[hxt::CGImageCache::keyForData(*images[0]).getStdString()], c.decodesOfFirst)
        << c.distinctBefore;
    EXPECT_LE(cache->keys().size(), hxt::CGImageCache::kCapacity);
  }
}

// A figure drawn in the viewer is decoded at about the size it is shown: a 10,000 x 10,000 PNG
// painted 300 pixels wide takes a few megabytes, not the 400 MB of its whole decode (before, its
// decode and a copy took 800 MB whatever its size on screen). Measured in a child process of
// its own, from its resident memory before drawing to its peak after (/proc's VmHWM, reset
// first).
TEST(CGNodeContext, ALargeBitmapIsDecodedAtTheSizeItIsShown) {
  std::vector<uint8_t> const file = hxt::coregraphics::test::makeUniformPNG(10000, 10000, 200, 120, 40);
  auto const bytes = std::make_shared<hxc::Data>(file.data(), file.size());
  hxt::test::CGFixture fixture;
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto kibOf = [](char const* field) {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
          return std::atol(line.c_str() + std::strlen(field));
        }
      }
      return -1L;
    };
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    long const before = kibOf("VmRSS:");
    auto const bitmap = makeBitmap(300, 300);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    context->setImageCache(std::make_shared<hxt::CGImageCache>());
    context->outputImage("png", hxc::Size(300, 300), bytes, hxc::Rect(0, 0, 300, 300), 0);
    long const extra = pixelAtPoint(*bitmap, 150, 150) == rgba(200, 120, 40) ? kibOf("VmHWM:") - before : -1;
    (void)!::write(channel[1], &extra, sizeof extra);
    ::_exit(0);
  }
  ::close(channel[1]);
  long extra = -2;
  (void)!::read(channel[0], &extra, sizeof extra);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_GE(extra, 0) << "the picture's colour was not drawn";
  EXPECT_LT(extra, 100L << 10) << extra << " KiB";
}

// The colour class of a pixel: 'r', 'b', or '?' for anything else.
char colourClass(uint8_t red, uint8_t green, uint8_t blue) {
  if (red > 200 && green < 60 && blue < 60) {
    return 'r';
  }
  if (blue > 200 && red < 60 && green < 60) {
    return 'b';
  }
  return '?';
}

// The classes at the centres of the top-left, top-right, bottom-left and bottom-right quarters
// of a 100 × 100 page, read from a bitmap drawn in our context.
std::string halvesOf(hxt::coregraphics::BitmapContext const& bitmap) {
  std::string classes;
  for (hxc::Point const point : {hxc::Point(25, 75), hxc::Point(75, 75), hxc::Point(25, 25), hxc::Point(75, 25)}) {
    RGBA8 const pixel = pixelAtPoint(bitmap, point.x, point.y);
    classes += colourClass(pixel.red, pixel.green, pixel.blue);
  }
  return classes;
}

// The same classes read from pdftoppm's rendering of the file's first page at 72 dpi; empty
// when pdftoppm is missing or fails.
std::string halvesByPdftoppm(std::filesystem::path const& pdf) {
  std::filesystem::path const prefix = pdf.parent_path() / "peer";
  std::string const command = "pdftoppm -r 72 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + prefix.string() +
                              "' >/dev/null 2>&1 && echo ok";
  if (hxc::test::commandOutput(command, true) != "ok") {
    return {};
  }
  auto const ppm = hxt::test::fileBytes(prefix.string() + ".ppm");
  std::string const bytes(reinterpret_cast<char const*>(ppm->ptr()), ppm->size());
  std::string const header = "P6\n100 100\n255\n";
  if (bytes.compare(0, header.size(), header) != 0 || bytes.size() < header.size() + 100 * 100 * 3) {
    return {};
  }
  std::string classes;
  // Rows from the top.
  for (auto const& [x, y] : {std::pair(25, 25), std::pair(75, 25), std::pair(25, 75), std::pair(75, 75)}) {
    size_t const at = header.size() + (static_cast<size_t>(y) * 100 + x) * 3;
    classes += colourClass(uint8_t(bytes[at]), uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2]));
  }
  return classes;
}

TEST(CGNodeContext, PDFImageDrawsItsPageTurnedByThePageRotation) {
  hxt::test::CGFixture fixture;
  std::filesystem::path const plain = hxt::test::halvesPDF(3);
  struct Case {
    uint64_t pageIndex;
    std::string expected; // top-left, top-right, bottom-left, bottom-right quarters
  } const cases[] = {{0, "rbrb"}, {2, "rbrb"}, {3, ""}, {1000, ""}};
  for (Case const& c : cases) {
    auto const bitmap = makeBitmap(100, 100);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    context->outputImage("pdf", hxc::Size(100, 100), hxt::test::fileBytes(plain), hxc::Rect(), c.pageIndex);
    if (c.expected.empty()) {
      EXPECT_EQ(hxt::test::inkedPixels(*bitmap, 0, 0, 100, 100), 0) << c.pageIndex;
    } else {
      EXPECT_EQ(halvesOf(*bitmap), c.expected) << c.pageIndex;
    }
  }

  // A clipped image (a source portion smaller than the page) shows that portion only: here the
  // left (red) half.
  {
    auto const bitmap = makeBitmap(100, 100);
    auto const context = hxt::test::makeContext(fixture, bitmap);
    context->outputImage("pdf", hxc::Size(100, 100), hxt::test::fileBytes(plain), hxc::Rect(0, 0, 50, 100), 0);
    EXPECT_EQ(halvesOf(*bitmap), "r?r?");
  }

  std::filesystem::path const rotated = plain.parent_path() / "rotated.pdf";
  if (hxc::test::commandOutput("qpdf --rotate=+90:1 '" + plain.string() + "' '" + rotated.string() +
                                   "' >/dev/null 2>&1 && echo ok",
                               true) != "ok") {
    GTEST_SKIP() << "qpdf is missing: no rotated page to draw";
  }
  auto const bitmap = makeBitmap(100, 100);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  context->outputImage("pdf", hxc::Size(100, 100), hxt::test::fileBytes(rotated), hxc::Rect(), 0);
  // Turned clockwise as the page is shown: the left (red) half is now on top.
  std::string const ours = halvesOf(*bitmap);
  EXPECT_EQ(ours, "rrbb");
  std::string const peer = halvesByPdftoppm(rotated);
  if (peer.empty()) {
    GTEST_SKIP() << "pdftoppm is missing or failed";
  }
  EXPECT_EQ(ours, peer);
}

} // namespace
