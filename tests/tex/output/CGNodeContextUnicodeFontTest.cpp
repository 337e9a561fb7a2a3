// Tests of hxt::CGNodeContextUnicodeFont: a ligature word shaped as hb-shape shapes it, one
// shaping per distinct word, nothing set for an empty run, ink in the word's colour at the
// node origin, the text colour set again after a picture changed the fill colour, and a page's
// characters gathered into glyph runs writing the PDF that per-character drawing writes.
#include "tex/output/CGNodeContextUnicodeFont.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "platform/coretext/CoreText.h"
#include "tests/tex/output/CGTestSupport.h"
#include "tests/tex/output/PDFPeerSupport.h"
#include "tex/fonts/OutputFont.h"
#include "tex/output/AppleNativeFontRepresentation.h"
#include "tex/pgf/PGFPath.h"

namespace {

using hxt::CGNodeContextUnicodeFont;
using hxt::OutputFontNamespace;
using hxt::coregraphics::RGBA8;

constexpr char kFontName[] = "LMRoman10-Regular";

// The drawing font of Latin Modern Roman at 10 points in the context's table; null (and the
// test skipped by the caller) when the font is not installed.
std::shared_ptr<CGNodeContextUnicodeFont> latinModern(hxt::test::CGFixture const& fixture, hxt::CGNodeContext& context,
                                                      hxt::OutputFontId& id) {
  id = fixture.fontId(kFontName, 10, OutputFontNamespace::Native);
  auto const outputFont = fixture.set->outputFontManager()->fontWithId(id);
  if (!outputFont) {
    return nullptr;
  }
  hxc::test::CerrCapture quiet; // an uninstalled font is reported once; the test skips
  return std::dynamic_pointer_cast<CGNodeContextUnicodeFont>(context.backendFontForOutputFont(outputFont));
}

struct PeerGlyph {
  uint16_t glyph;
  double x; // points at 10 points
};

// hb-shape's glyphs and pen positions for the text in the font file (units per em 1000).
std::vector<PeerGlyph> hbShape(std::string const& fontPath, std::string const& text) {
  std::string const output = hxc::test::commandOutput("hb-shape --no-glyph-names --output-format=json '" +
                                                      fontPath + "' '" + text + "' 2>/dev/null");
  std::vector<PeerGlyph> glyphs;
  std::regex const entry(R"re("g":(\d+),"cl":\d+,"dx":(-?\d+),"dy":-?\d+,"ax":(-?\d+))re");
  double pen = 0.0;
  for (std::sregex_iterator it(output.begin(), output.end(), entry), end; it != end; ++it) {
    glyphs.push_back({static_cast<uint16_t>(std::stoi((*it)[1])), (pen + std::stod((*it)[2])) / 100.0});
    pen += std::stod((*it)[3]);
  }
  return glyphs;
}

TEST(CGNodeContextUnicodeFont, LigatureWordIsShapedAsHbShapeShapesIt) {
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(10, 10);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  hxt::OutputFontId id;
  auto const font = latinModern(fixture, *context, id);
  if (!font) {
    GTEST_SKIP() << kFontName << " is not installed";
  }
  std::string const path = hxc::test::commandLine("kpsewhich lmroman10-regular.otf 2>/dev/null");
  std::vector<PeerGlyph> const peer = path.empty() ? std::vector<PeerGlyph>() : hbShape(path, "office");
  if (peer.empty()) {
    GTEST_SKIP() << "kpsewhich or hb-shape cannot shape the word";
  }
  // "ffi" is one glyph: six letters, four glyphs.
  CGNodeContextUnicodeFont::GlyphRun const& run = font->frameForCharacters({'o', 'f', 'f', 'i', 'c', 'e'});
  ASSERT_EQ(run.glyphs.size(), 4u);
  ASSERT_EQ(peer.size(), 4u);
  ASSERT_EQ(run.positions.size(), 4u);
  // The TeX size of 10 points is 9.96 big points.
  double const scale = font->representation()->pointSize() / 10.0;
  for (size_t i = 0; i < peer.size(); ++i) {
    EXPECT_EQ(run.glyphs[i], peer[i].glyph) << i;
    EXPECT_NEAR(run.positions[i].x, peer[i].x * scale, 1e-6) << i;
    EXPECT_EQ(run.positions[i].y, 0.0) << i;
  }
}

// cmex10's glyph names are not standard ones: its text and display summation signs both mean
// U+2211, which the font's Unicode map does not reach. Each is drawn with its own glyph, found
// by name, and a glyph after it moves by that glyph's advance.
TEST(CGNodeContextUnicodeFont, TeXGlyphsWithoutStandardNamesAreDrawnByName) {
  hxt::test::CGFixture fixture;
  if (!fixture.tree.copyFromDistribution("cmex10.pfb", "fonts/cmex10.pfb")) {
    GTEST_SKIP() << "cmex10.pfb is not installed";
  }
  auto const bitmap = hxt::test::makeBitmap(10, 10);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  hxt::OutputFontId const id = fixture.fontId("cmex10", 10, OutputFontNamespace::TeX);
  auto const outputFont = fixture.set->outputFontManager()->fontWithId(id);
  auto const surrogate = std::dynamic_pointer_cast<hxt::Type1SurrogateOutputFont>(outputFont);
  ASSERT_NE(surrogate, nullptr);
  auto const font = std::dynamic_pointer_cast<CGNodeContextUnicodeFont>(context->backendFontForOutputFont(outputFont));
  ASSERT_NE(font, nullptr);
  char32_t const text = surrogate->unicodePointForCharacter(0x50);    // summationtext
  char32_t const display = surrogate->unicodePointForCharacter(0x58); // summationdisplay
  char32_t const brace = surrogate->unicodePointForCharacter(0x08);   // braceleft, a standard name
  ASSERT_NE(text, display);
  CGNodeContextUnicodeFont::GlyphRun const& run = font->frameForCharacters({text, display, brace});
  ASSERT_EQ(run.glyphs.size(), 3u);
  std::shared_ptr<hxt::coretext::Font> const& platform = font->representation()->platformFont();
  EXPECT_EQ(run.glyphs[0], platform->glyphForName("summationtext").value_or(0));
  EXPECT_EQ(run.glyphs[1], platform->glyphForName("summationdisplay").value_or(0));
  EXPECT_NE(run.glyphs[0], run.glyphs[1]);
  EXPECT_NEAR(run.positions[1].x - run.positions[0].x, platform->advanceForGlyph(run.glyphs[0]), 1e-9);
  EXPECT_NEAR(run.positions[2].x - run.positions[1].x, platform->advanceForGlyph(run.glyphs[1]), 1e-9);
  EXPECT_FALSE(platform->glyphForName("nosuchglyph").has_value());
}

TEST(CGNodeContextUnicodeFont, EachDistinctWordIsShapedOnceAndAnEmptyRunSetsNothing) {
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(60, 20);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  hxt::OutputFontId id;
  auto const font = latinModern(fixture, *context, id);
  if (!font) {
    GTEST_SKIP() << kFontName << " is not installed";
  }
  bitmap->setFillColour(hxc::Colour(0, 1, 0));
  context->outputCharacters(nullptr, 0, id, hxc::Colour(1, 0, 0), hxc::Size());
  EXPECT_EQ(bitmap->fillColour(), hxc::Colour(0, 1, 0));
  EXPECT_EQ(font->shapedCount(), 0u);
  EXPECT_EQ(hxt::test::inkedPixels(*bitmap, 0, 0, 60, 20), 0);

  std::u32string const word = U"office";
  for (int i = 0; i < 3; ++i) {
    context->outputCharacters(word.data(), word.size(), id, hxc::Colour(0.0), hxc::Size());
  }
  EXPECT_EQ(font->shapedCount(), 1u);
  EXPECT_GT(hxt::test::inkedPixels(*bitmap, 0, 0, 60, 20), 0);
}

bool unicodeAnyInk(RGBA8 const& pixel) { return pixel.alpha != 0; }

TEST(CGNodeContextUnicodeFont, WordIsDrawnOnItsBaselineInItsColourWithAlpha) {
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(40, 30, 4.0);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  hxt::OutputFontId id;
  if (!latinModern(fixture, *context, id)) {
    GTEST_SKIP() << kFontName << " is not installed";
  }
  bitmap->translateCTM(10, 10);
  char32_t const letter = 'H';
  context->outputCharacters(&letter, 1, id, hxc::Colour(1, 0, 0, 0.5), hxc::Size());
  hxt::test::PixelBox const box = hxt::test::inkBox(*bitmap, unicodeAnyInk);
  ASSERT_GE(box.minX, 0);
  // 'H' of Latin Modern at 10 points: ink from about 0.3 to 7.2 points right of the origin,
  // from the baseline up to the cap height, 6.83 points. Device rows count from the top (120).
  EXPECT_NEAR(box.minX / 4.0, 10.3, 0.5);
  EXPECT_NEAR(box.maxX / 4.0, 17.2, 0.5);
  EXPECT_NEAR((120 - box.maxY - 1) / 4.0, 10.0, 0.3);
  EXPECT_NEAR((120 - box.minY) / 4.0, 16.83, 0.3);
  // A stem pixel: the colour at half alpha (premultiplied red 128).
  RGBA8 const stem = hxt::test::pixelAtPoint(*bitmap, 11.9, 13.0);
  EXPECT_NEAR(stem.alpha, 128, 2) << hxt::test::describe(stem);
  EXPECT_EQ(stem.green, 0);
  EXPECT_EQ(stem.blue, 0);
}

// Regression: a picture fill changed the platform fill colour without the wrapper knowing, so
// the next characters in the colour it remembered were drawn in the picture's fill colour.
TEST(CGNodeContextUnicodeFont, TextColourIsSetAgainAfterAPictureFill) {
  hxt::test::CGFixture fixture;
  auto const bitmap = hxt::test::makeBitmap(60, 30, 4.0);
  auto const context = hxt::test::makeContext(fixture, bitmap);
  hxt::OutputFontId id;
  if (!latinModern(fixture, *context, id)) {
    GTEST_SKIP() << kFontName << " is not installed";
  }
  char32_t const letter = 'H';
  context->translateContext(10, -10);
  context->outputCharacters(&letter, 1, id, hxc::Colour(0.0), hxc::Size());
  hxt::PGFPath square;
  square.moveTo({50, 0});
  square.lineTo({55, 0});
  square.lineTo({55, 5});
  square.closeSubpath();
  context->pictureFillStrokeClip(square, true, false, false, false, hxc::Colour(1, 0, 0), hxc::Colour(0.0));
  context->translateContext(20, 0);
  context->outputCharacters(&letter, 1, id, hxc::Colour(0.0), hxc::Size());
  // Both stems are black.
  for (double x : {11.9, 31.9}) {
    RGBA8 const stem = hxt::test::pixelAtPoint(*bitmap, x, 13.0);
    EXPECT_EQ(stem.red, 0) << x << " " << hxt::test::describe(stem);
    EXPECT_EQ(stem.alpha, 255) << x << " " << hxt::test::describe(stem);
  }
}

// Draws every character at once, as a context did before characters were gathered into runs.
class PerCharacterContext : public hxt::CGNodeContext {
public:
  void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                 std::shared_ptr<hxt::NodeContextFont> const& font, hxc::Colour const& colour,
                                 hxc::Size const& size) override {
    CGNodeContext::implementOutputCharacters(characters, count, font, colour, size);
    finishDrawing();
  }

  // The children of a box are drawn one by one, skips and spaced characters alike.
  [[nodiscard]] std::size_t queueSpacedCharacters(std::vector<std::shared_ptr<hxt::Node>> const&,
                                                  std::size_t index) override {
    return index;
  }

protected:
  // Nothing goes into a run by the short way either.
  bool queueCharacter(char32_t, std::shared_ptr<hxt::NodeContextFont> const&, hxc::Colour const&,
                      ColourChannels const&, hxc::Size const&) override {
    return false;
  }
};

// Pages as ship-out builds them: characters each in a box of their own followed by their
// advance, in lines.
struct RunPage {
  char const* name;
  std::function<void(hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const& large)> build;
};

void addLine(hxt::PageNode& page, std::u32string const& text, hxt::OutputFontId const& font,
             hxc::Colour const& colour, double advance = 8.0) {
  auto line = std::make_shared<hxt::HBox>();
  for (char32_t code : text) {
    auto spaced = std::make_shared<hxt::GrowingHBox>();
    spaced->addNode(hxt::test::character(code, font, colour));
    spaced->addNode(hxt::test::skip(advance, 0.0));
    line->addNode(spaced);
  }
  page.addNode(line);
  page.addNode(hxt::test::skip(0.0, 16.0));
}

std::vector<RunPage> const& runPages() {
  using namespace hxt::test;
  static std::vector<RunPage> const pages = {
      {"glyphs whose ink overlaps",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const&) {
         addLine(page, U"Overlapping glyphs WAVE", roman, hxc::Colour(0.0), 4.0);
         addLine(page, U"Overlapping glyphs WAVE", roman, hxc::Colour(0.8, 0.1, 0.1, 0.7), 3.0);
       }},
      {"two fonts and two colours",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const& large) {
         addLine(page, U"Runs of glyphs", roman, hxc::Colour(0.0));
         addLine(page, U"in two colours", roman, hxc::Colour(0.8, 0.1, 0.1, 0.7));
         addLine(page, U"and sizes", large, hxc::Colour(0.0), 10.0);
       }},
      {"a turned line between straight ones",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const& large) {
         addLine(page, U"straight", roman, hxc::Colour(0.0));
         page.addNode(push(hxt::Transform::createRotation(0.2)));
         addLine(page, U"turned", large, hxc::Colour(0.0), 10.0);
         page.addNode(pop());
         addLine(page, U"straight", roman, hxc::Colour(0.0));
       }},
      {"a rule over characters and characters over the rule",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const&) {
         addLine(page, U"under", roman, hxc::Colour(0.0));
         page.addNode(skip(0.0, -20.0));
         page.addNode(rule(30.0, 8.0, hxc::Colour(0.1, 0.6, 0.1)));
         addLine(page, U"over", roman, hxc::Colour(0.1, 0.1, 0.9));
       }},
      {"characters straight on the page, last in their box, and boxes of more than a character",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const& large) {
         page.addNode(skip(0.0, 20.0));
         for (char32_t code : std::u32string(U"On")) {
           auto spaced = std::make_shared<hxt::GrowingHBox>();
           spaced->addNode(character(code, roman, hxc::Colour(0.0)));
           spaced->addNode(skip(9.0, 0.0));
           page.addNode(spaced);
         }
         auto outer = std::make_shared<hxt::HBox>();
         auto inner = std::make_shared<hxt::VBox>();
         for (char32_t code : std::u32string(U"page")) {
           auto spaced = std::make_shared<hxt::GrowingHBox>();
           spaced->addNode(character(code, large, hxc::Colour(0.0)));
           spaced->addNode(skip(7.0, -2.0));
           inner->addNode(spaced);
         }
         outer->addNode(inner);
         // A character, its advance and a move down: not a character and its advance alone.
         auto three = std::make_shared<hxt::GrowingHBox>();
         three->addNode(character(U'x', roman, hxc::Colour(0.0)));
         three->addNode(skip(6.0, 0.0));
         three->addNode(skip(0.0, 3.0));
         outer->addNode(three);
         auto skipFirst = std::make_shared<hxt::GrowingHBox>();
         skipFirst->addNode(skip(6.0, 0.0));
         skipFirst->addNode(character(U'y', roman, hxc::Colour(0.0)));
         outer->addNode(skipFirst);
         addLine(page, U"z", roman, hxc::Colour(0.0));
         page.addNode(outer);
       }},
      {"one line of shared spaced characters whose colour and font change within it, running off the page",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const& large) {
         // As the typeset font manager makes them: one box per character, font, colour and
         // advance, in the line as often as the character is.
         auto line = std::make_shared<hxt::HBox>();
         std::map<std::pair<char32_t, int>, std::shared_ptr<hxt::GrowingHBox>> made;
         auto const add = [&](std::u32string const& text, int style, hxt::OutputFontId const& font,
                              hxc::Colour const& colour, double advance) {
           for (char32_t code : text) {
             std::shared_ptr<hxt::GrowingHBox>& box = made[{code, style}];
             if (!box) {
               box = hxt::GrowingHBox::makeSpacedCharacter(character(code, font, colour), advance);
             }
             line->addNode(box);
           }
         };
         add(U"abab", 0, roman, hxc::Colour(0.0), 8.0);
         add(U"baba", 1, roman, hxc::Colour(0.8, 0.1, 0.1, 1.0), 8.0);
         add(U"ba", 0, roman, hxc::Colour(0.0), 8.0); // the first run's characters again
         add(U"abab", 2, large, hxc::Colour(0.0), 10.0);
         add(U"abab", 3, roman, hxc::Colour(0.0), 7.5);
         // A glue between words, then letters until well past the right edge of the page.
         line->addNode(skip(5.25, 0.0));
         add(U"letterslettersletters", 0, roman, hxc::Colour(0.0), 8.0);
         page.addNode(skip(0.0, 30.0));
         page.addNode(line);
         addLine(page, U"next", roman, hxc::Colour(0.0));
       }},
      {"skips between shared spaced characters: a move down, a height of -0, two in a row, one before a rule and "
       "one last",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const& large) {
         // Shared as the typeset font manager shares them, so that a character seen before
         // joins the run on the way the usual stretch takes.
         auto line = std::make_shared<hxt::HBox>();
         std::map<std::pair<char32_t, int>, std::shared_ptr<hxt::GrowingHBox>> made;
         auto const add = [&](std::u32string const& text, int style) {
           for (char32_t code : text) {
             std::shared_ptr<hxt::GrowingHBox>& box = made[{code, style}];
             if (!box) {
               box = hxt::GrowingHBox::makeSpacedCharacter(
                   character(code, style == 0 ? roman : large, hxc::Colour(0.0)), style == 0 ? 8.0 : 10.0);
             }
             line->addNode(box);
           }
         };
         add(U"abab", 0);
         line->addNode(skip(4.5, 0.0));
         add(U"baba", 0);
         line->addNode(skip(3.0, 2.0));
         add(U"abab", 0);
         line->addNode(skip(2.0, -0.0));
         add(U"baba", 0);
         line->addNode(skip(1.5, 0.0));
         line->addNode(skip(-2.5, 0.0));
         add(U"abab", 1);
         line->addNode(skip(3.0, 0.0));
         line->addNode(rule(6.0, 2.0, hxc::Colour(0.0)));
         add(U"baba", 0);
         line->addNode(skip(6.0, 0.0));
         page.addNode(skip(0.0, 40.0));
         page.addNode(line);
         addLine(page, U"next", roman, hxc::Colour(0.0));
       }},
      {"a picture with a word inside between characters",
       [](hxt::PageNode& page, hxt::OutputFontId const& roman, hxt::OutputFontId const&) {
         auto line = std::make_shared<hxt::HBox>();
         line->addNode(character(U'a', roman, hxc::Colour(0.0)));
         line->addNode(skip(8.0, 0.0));
         line->addNode(picture(word(U"office", 30.0, roman, hxc::Colour(0.0))));
         line->addNode(character(U'b', roman, hxc::Colour(0.0)));
         page.addNode(skip(0.0, 50.0));
         page.addNode(line);
       }},
  };
  return pages;
}

// The page content of the PDF file as qpdf writes it uncompressed, without the creation date and
// the file identifier, which differ from run to run.
std::string pdfContent(std::string const& path) {
  hxt::test::PeerRun const run =
      hxt::test::runPeer("qpdf --qdf --object-streams=disable " + hxt::test::shellQuoted(path) + " -");
  EXPECT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  std::string content;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("/CreationDate") == std::string::npos && line.find("/ID [") == std::string::npos) {
      content += line + "\n";
    }
  }
  return content;
}

// Writes the pages into a PDF file as the PDF output does, each through a new context.
void writePages(hxt::test::CGFixture const& fixture, std::vector<std::shared_ptr<hxt::PageNode>> const& pages,
                std::string const& path, bool perCharacter) {
  auto [pdf, error] = hxt::coregraphics::PDFContext::create(path, hxc::Size(240, 180), {});
  ASSERT_EQ(error, nullptr);
  std::shared_ptr<hxt::coregraphics::PDFContext> const shared(std::move(pdf));
  for (auto const& page : pages) {
    hxc::Size const size = page->pageSize();
    shared->beginPage(size);
    shared->saveGState();
    shared->translateCTM(72.0, size.height - 72.0);
    std::shared_ptr<hxt::CGNodeContext> const context =
        perCharacter ? std::make_shared<PerCharacterContext>() : std::make_shared<hxt::CGNodeContext>();
    ASSERT_EQ(context->safeInit(fixture.set, shared), nullptr);
    page->callWithContext(*context);
    shared->restoreGState();
    shared->endPage();
  }
  ASSERT_EQ(shared->finish(), nullptr);
}

TEST(CGNodeContextUnicodeFont, GlyphRunsWriteThePDFThatPerCharacterDrawingWrites) {
  if (!hxt::test::havePeer("qpdf")) {
    GTEST_SKIP() << "qpdf is not installed";
  }
  hxt::test::CGFixture fixture;
  auto const probe = hxt::test::makeBitmap(10, 10);
  auto const probeContext = hxt::test::makeContext(fixture, probe);
  hxt::OutputFontId roman;
  if (!latinModern(fixture, *probeContext, roman)) {
    GTEST_SKIP() << kFontName << " is not installed";
  }
  hxt::OutputFontId const large = fixture.fontId(kFontName, 12, OutputFontNamespace::Native);
  std::vector<std::shared_ptr<hxt::PageNode>> pages;
  for (RunPage const& c : runPages()) {
    pages.push_back(hxt::test::makePage(240, 180));
    c.build(*pages.back(), roman, large);
  }
  std::string const runs = (fixture.tree.root / "runs.pdf").string();
  std::string const single = (fixture.tree.root / "single.pdf").string();
  writePages(fixture, pages, runs, false);
  writePages(fixture, pages, single, true);
  std::string const expected = pdfContent(single);
  EXPECT_EQ(pdfContent(runs), expected);
  // Text is there to compare (the widely set lines come out letter by letter).
  hxt::test::PeerRun const text = hxt::test::runPeer("pdftotext " + hxt::test::shellQuoted(runs) + " -");
  for (char const* word : {"Overlapping glyphs", "office"}) {
    EXPECT_NE(text.output.find(word), std::string::npos) << word << " in " << text.output;
  }
}

} // namespace
