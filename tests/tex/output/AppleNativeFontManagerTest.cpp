// Tests of the platform native-font back end (hxt::AppleNativeFontManager and
// hxt::AppleNativeFontRepresentation) on the Latin Modern OpenType fonts, compared with hb-shape.
#include "tex/output/AppleNativeFontManager.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "platform/coregraphics/FontFace.h"
#include "platform/coretext/CoreText.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/TexUnits.h"
#include "tex/output/AppleNativeFontRepresentation.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coretext/NativeFontPeer.h"

namespace {

using hxt::AppleNativeFontManager;
using hxt::AppleNativeFontRepresentation;
using hxt::BackendFontIdentifier;

constexpr double kSize = 10.0;

// Font units of a 1000-unit font at kSize points, in scaled points truncated.
int64_t scaledUnits(double units) { return static_cast<int64_t>(hxt::pdfToDvi(units * kSize / 1000)); }

std::shared_ptr<AppleNativeFontRepresentation> apple(std::shared_ptr<hxt::NativeFontRepresentation> font) {
  return std::dynamic_pointer_cast<AppleNativeFontRepresentation>(font);
}

// A back end whose TeX-input search paths start in a private folder holding copies of the
// fonts the test puts there.
struct BackEnd {
  hxc::test::TestHomeFolder home;
  std::string folder = home.path("project");
  std::shared_ptr<hxt::NativeFontManagerPlatformBackend> manager;

  BackEnd() {
    std::filesystem::create_directories(folder + "/fonts");
    auto provider = std::make_shared<hxt::FileSystemFSProxy>();
    EXPECT_EQ(provider->safeInit(hxc::String(folder)), nullptr);
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    EXPECT_EQ(proxy->init({provider}), nullptr);
    auto paths = std::make_shared<hxt::SearchPaths>();
    EXPECT_EQ(paths->safeInit(proxy, nullptr, hxt::SearchPaths::fontFolders(),
                              hxt::SearchPaths::texInputFolders("", ""), hxt::SearchPaths::bibInputFolders("", ""),
                              {}),
              nullptr);
    manager = hxt::NativeFontManagerPlatformBackend::create(paths);
  }

  void copyIn(std::string const& from, std::string const& name) {
    std::filesystem::copy_file(from, folder + "/" + name);
  }

  std::shared_ptr<AppleNativeFontRepresentation> font(char const* name, char const* path = "",
                                                      int32_t variant = 0, double size = kSize) {
    return apple(manager->getFontWithId(BackendFontIdentifier(name, path, size, variant)));
  }
};

#define REQUIRE_LATIN_MODERN()                                                                   \
  if (hxt::test::latinModernPath("lmroman10-regular.otf").empty()) {                            \
    GTEST_SKIP() << "the Latin Modern OpenType fonts are not installed";                        \
  }

TEST(AppleNativeFontManager, FindsInstalledFontsByExactNameWithTheirVariants) {
  REQUIRE_LATIN_MODERN();
  BackEnd backEnd;
  struct Case {
    char const* name;
    int32_t variant;
    char const* postScript; // null: not found
  };
  std::vector<Case> const cases{
      {"Latin Modern Roman", 0, "LMRoman10-Regular"},
      {"LM Roman 10", 0, "LMRoman10-Regular"},
      {"Latin Modern Roman", 1, "LMRoman10-Italic"},
      {"Latin Modern Roman", 2, "LMRoman10-Bold"},
      {"Latin Modern Roman", 3, "LMRoman10-BoldItalic"},
      {"LMRoman10-Italic", 1, "LMRoman10-Italic"},
      {"LMRoman10-Italic", 2, "LMRoman10-BoldItalic"},
      // A family without a bold member keeps its regular font.
      {"Latin Modern Roman Dunhill", 2, "LMRomanDunh10-Regular"},
      // fontconfig answers these with some other font; it must not be taken.
      {"latin modern roman", 0, nullptr},
      {"Latin Modern", 0, nullptr},
      {"Zendri No Such Font", 2, nullptr},
  };
  for (Case const& c : cases) {
    auto const font = backEnd.font(c.name, "", c.variant);
    ASSERT_EQ(font != nullptr, c.postScript != nullptr) << c.name << " /" << c.variant;
    if (!font) {
      continue;
    }
    EXPECT_EQ(font->fontName(), c.postScript) << c.name << " /" << c.variant;
    EXPECT_EQ(font->identifier(), BackendFontIdentifier(c.postScript, "", kSize, c.variant));
    EXPECT_DOUBLE_EQ(font->pointSize(), kSize);
    EXPECT_EQ(font->firstChar(), 0u);
    EXPECT_EQ(font->lastChar(), 0x10FFFFu); // the whole Unicode range
  }
  // Equal identifiers share one representation.
  EXPECT_EQ(backEnd.font("Latin Modern Roman"), backEnd.font("Latin Modern Roman"));
}

TEST(AppleNativeFontManager, LoadsFontFilesThroughTheSearchPaths) {
  REQUIRE_LATIN_MODERN();
  BackEnd backEnd;
  backEnd.copyIn(hxt::test::latinModernPath("lmroman10-regular.otf"), "fonts/lm.otf");
  ASSERT_TRUE(hxc::String("not a font").writeToPath(hxc::String(backEnd.folder + "/bad.otf")));

  hxc::test::CerrCapture capture;
  auto const font = backEnd.font("lm.otf", "fonts/lm.otf", 0, 12);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->fontName(), "LMRoman10-Regular");
  EXPECT_EQ(font->identifier().fontPath, "fonts/lm.otf");
  EXPECT_DOUBLE_EQ(font->pointSize(), 12);
  EXPECT_EQ(backEnd.font("none.otf", "fonts/none.otf"), nullptr);
  EXPECT_EQ(capture.text(), "");

  // A failure is answered from the cache afterwards: the diagnostic comes once.
  EXPECT_EQ(backEnd.font("bad.otf", "bad.otf"), nullptr);
  EXPECT_EQ(backEnd.font("bad.otf", "bad.otf"), nullptr);
  EXPECT_EQ(capture.text(), "AppleNativeFontManager::_createFontNamed: Unable to create a CGFont from the data\n");
}

// A font whose file's bytes the caller holds (a Type 1 surrogate's) is made of those bytes, not
// of a file found again (here none is there to find); bytes that are not a font fail as a file of
// them does.
TEST(AppleNativeFontManager, MakesAFontOfTheFileBytesItIsGiven) {
  REQUIRE_LATIN_MODERN();
  BackEnd backEnd;
  auto const manager = std::dynamic_pointer_cast<AppleNativeFontManager>(backEnd.manager);
  ASSERT_TRUE(manager);
  std::shared_ptr<hxc::Data const> const bytes =
      hxc::Data::readFile(hxc::String(hxt::test::latinModernPath("lmroman10-regular.otf")));
  ASSERT_TRUE(bytes);
  BackendFontIdentifier const identifier("lm.otf", "fonts/absent.otf", kSize, 0);
  auto const font = apple(manager->getFontWithId(identifier, bytes));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->fontName(), "LMRoman10-Regular");
  EXPECT_EQ(font->coreGraphicsFont()->bytes()->size(), bytes->size());
  // Answered from the cache afterwards, with the bytes or without them.
  EXPECT_EQ(apple(manager->getFontWithId(identifier)), font);

  hxc::test::CerrCapture capture;
  auto const notAFont = std::make_shared<hxc::Data const>("not a font", 10);
  EXPECT_EQ(manager->getFontWithId(BackendFontIdentifier("bad.otf", "bad.otf", kSize, 0), notAFont), nullptr);
  EXPECT_EQ(capture.text(), "AppleNativeFontManager::_createFontNamed: Unable to create a CGFont from the data\n");
  // Null bytes: the file is looked for as without them.
  EXPECT_EQ(manager->getFontWithId(BackendFontIdentifier("none.otf", "fonts/none.otf", kSize, 0), nullptr), nullptr);
}

// The fault this guards: each size of a font file was a font of its own bytes, read and parsed
// again, and the PDF embedded the file once per size (cmbx12 three times in a paper whose title and
// headings use it at three sizes).
TEST(AppleNativeFontManager, SizesOfOneFileShareItsBytesAndItsDrawingFace) {
  REQUIRE_LATIN_MODERN();
  BackEnd backEnd;
  backEnd.copyIn(hxt::test::latinModernPath("lmroman10-bold.otf"), "fonts/lmb.otf");
  std::vector<std::shared_ptr<AppleNativeFontRepresentation>> sizes;
  for (double const size : {10.0, 12.0, 17.28}) {
    sizes.push_back(backEnd.font("lmb.otf", "fonts/lmb.otf", 0, size));
    ASSERT_TRUE(sizes.back()) << size;
  }
  auto const drawing = [](auto const& font) {
    return hxt::coregraphics::FontFace::createWithData(font->coreGraphicsFont()->bytes(),
                                                       font->coreGraphicsFont()->faceIndex()).first;
  };
  ASSERT_TRUE(drawing(sizes[0]));
  for (auto const& font : sizes) {
    EXPECT_EQ(font->coreGraphicsFont()->bytes(), sizes[0]->coreGraphicsFont()->bytes());
    EXPECT_EQ(drawing(font), drawing(sizes[0]));
  }
  EXPECT_NEAR(sizes[1]->platformFont()->advanceForGlyph(81), 1.2 * sizes[0]->platformFont()->advanceForGlyph(81),
              1e-9);
}

TEST(AppleNativeFontRepresentation, ShapesOfficeLikeHbShape) {
  REQUIRE_LATIN_MODERN();
  if (!hxt::test::haveHbShape()) {
    GTEST_SKIP() << "hb-shape is not installed";
  }
  std::string const path = hxt::test::latinModernPath("lmroman10-regular.otf");
  BackEnd backEnd;
  auto const font = backEnd.font("LMRoman10-Regular");
  ASSERT_TRUE(font);
  std::vector<hxt::test::PeerGlyph> const peer = hxt::test::hbShape(path, "office");
  ASSERT_EQ(peer.size(), 4u); // o, the f_f_i ligature, c, e

  std::u32string const word = U"office";
  auto const line = font->createLineForWord(word.data(), word.size(), hxc::Colour(1, 0, 0));
  ASSERT_TRUE(line);
  ASSERT_EQ(line->glyphRuns().size(), 1u);
  hxt::coretext::GlyphRun const& run = line->glyphRuns()[0];
  EXPECT_EQ(run.foregroundColour, hxc::Colour(1, 0, 0));
  ASSERT_EQ(run.glyphs.size(), peer.size());
  long advance = 0;
  int64_t height = 0, depth = 0;
  for (size_t i = 0; i < peer.size(); ++i) {
    EXPECT_EQ(std::to_string(run.glyphs[i]), peer[i].glyph) << i;
    EXPECT_NEAR(run.positions[i].x, advance * kSize / 1000, 1e-9) << i;
    advance += peer[i].advance;
    height = std::max(height, scaledUnits(peer[i].yBearing));
    depth = std::max(depth, scaledUnits(-(peer[i].yBearing + peer[i].height)));
  }
  EXPECT_EQ(hxt::test::hbShape(path, "office", true)[1].glyph, "f_f_i");

  std::optional<hxt::TexWordMetrics> const metrics = font->createTexMetricsForWord({U'o', U'f', U'f', U'i', U'c', U'e'});
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->width, scaledUnits(double(advance)));
  EXPECT_NEAR(metrics->height, height, 700); // one font unit of rounding in hb-shape's extents
  EXPECT_NEAR(metrics->depth, depth, 700);
}

TEST(AppleNativeFontRepresentation, CharacterMetricsAndInsetsFollowTheGlyphBox) {
  REQUIRE_LATIN_MODERN();
  if (!hxt::test::haveHbShape()) {
    GTEST_SKIP() << "hb-shape is not installed";
  }
  std::string const path = hxt::test::latinModernPath("lmroman10-regular.otf");
  BackEnd backEnd;
  auto const font = backEnd.font("LMRoman10-Regular");
  ASSERT_TRUE(font);
  for (char32_t c : {U'x', U'g', U'\u2019', U'A'}) {
    std::string utf8 = hxc::String(c).getStdString();
    hxt::test::PeerGlyph const peer = hxt::test::hbShape(path, utf8).at(0);
    std::optional<hxt::TexCharacterMetrics> const metrics = font->createTexMetricsForCharacter(c);
    ASSERT_TRUE(metrics) << utf8;
    EXPECT_TRUE(metrics->exists);
    EXPECT_EQ(metrics->width, scaledUnits(double(peer.advance))) << utf8;
    EXPECT_NEAR(metrics->height, scaledUnits(double(peer.yBearing)), 700) << utf8;
    EXPECT_NEAR(metrics->depth, scaledUnits(-double(peer.yBearing + peer.height)), 700) << utf8;
    EXPECT_EQ(metrics->tag, hxt::CharacterTag::None);
    EXPECT_EQ(metrics->nextCharacter, hxt::kInvalidCharacterCode);

    hxt::NativeSideInsets const insets = font->sideInsets(c);
    double const unit = kSize / 1000;
    EXPECT_NEAR(insets.left, peer.xBearing * unit, 0.011) << utf8;
    EXPECT_NEAR(insets.top, peer.yBearing * unit, 0.011) << utf8;
    EXPECT_NEAR(insets.bottom, -(peer.yBearing + peer.height) * unit, 0.011) << utf8;
    EXPECT_NEAR(insets.right, (peer.advance - peer.xBearing - peer.width) * unit, 0.011) << utf8;
  }
  // The quote lies above the baseline: negative depth as a character, none in a word.
  EXPECT_LT(font->createTexMetricsForCharacter(U'\u2019')->depth, 0);
  EXPECT_EQ(font->createTexMetricsForWord({U'\u2019', U'\u2019'})->depth, 0);
  hxt::NativeSideInsets const space = font->sideInsets(U' ');
  EXPECT_EQ(space.left + space.top + space.right + space.bottom, 0.0);
}

TEST(AppleNativeFontRepresentation, MissingGlyphGivesNoMetricsAndOneLine) {
  REQUIRE_LATIN_MODERN();
  BackEnd backEnd;
  auto const font = backEnd.font("LMRoman10-Regular");
  ASSERT_TRUE(font);
  hxc::test::CerrCapture capture;
  EXPECT_FALSE(font->createTexMetricsForCharacter(U'\uD400'));
  EXPECT_EQ(capture.text(), "NativeFontRepresentation::createTexMetricsForCharacter: Unable to get glyphs for "
                            "characters in font LMRoman10-Regular\n");
  hxt::NativeSideInsets const insets = font->sideInsets(U'\uD400');
  EXPECT_EQ(insets.left + insets.top + insets.right + insets.bottom, 0.0);
}

// Code points were reduced to their low 16 bits, so U+1D400 was looked up as U+D400.
TEST(AppleNativeFontRepresentation, MeasuresCodePointsBeyondSixteenBits) {
  std::string const path = hxt::test::latinModernMathPath();
  if (path.empty() || !hxt::test::haveHbShape()) {
    GTEST_SKIP() << "Latin Modern Math or hb-shape is not installed";
  }
  BackEnd backEnd;
  backEnd.copyIn(path, "math.otf");
  auto const font = backEnd.font("math.otf", "math.otf");
  ASSERT_TRUE(font);
  std::optional<hxt::TexCharacterMetrics> const metrics = font->createTexMetricsForCharacter(U'\U0001D400');
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->width, scaledUnits(double(hxt::test::hbShape(path, "\U0001D400").at(0).advance)));
  EXPECT_GT(font->sideInsets(U'\U0001D400').top, 0.0);
  hxc::test::CerrCapture capture;
  EXPECT_FALSE(font->createTexMetricsForCharacter(U'\uD400'));
}

// The slant per point was the arctangent of the slant in radians; it is the tangent.
TEST(AppleNativeFontRepresentation, SlantIsTheTangentOfTheItalicAngle) {
  REQUIRE_LATIN_MODERN();
  BackEnd backEnd;
  auto const upright = backEnd.font("LMRoman10-Regular");
  auto const italic = backEnd.font("LMRoman10-Italic");
  ASSERT_TRUE(upright && italic);
  EXPECT_EQ(upright->slantPerPoint(), 0.0);
  // Latin Modern's italic slants by 1/4, as cmti10's TFM slant parameter does.
  EXPECT_NEAR(italic->slantPerPoint(), 0.25, 1e-4);
  EXPECT_NEAR(italic->slantPerPoint() * 65536, 16384, 2);
  EXPECT_NEAR(upright->xHeight(), 4.31, 1e-9);
}

// ---- Threads ----

std::vector<std::vector<char32_t>> sampleWords(size_t count) {
  std::mt19937 random(7);
  std::u32string const letters = U"abcdefghijklmnopqrstuvwxyzffiflAVTWY\u2019";
  std::vector<std::vector<char32_t>> words;
  for (size_t i = 0; i < count; ++i) {
    std::vector<char32_t> word(1 + random() % 9);
    for (char32_t& c : word) {
      c = letters[random() % letters.size()];
    }
    words.push_back(word);
  }
  return words;
}

// FreeType faces and HarfBuzz fonts are not thread-safe: several threads measure words,
// characters and insets of one font, shape lines and draw through its drawing face, and every
// answer must equal the one a single thread gets.
TEST(NativeFontThreads, ManyThreadsMeasureOneFontConsistently) {
  REQUIRE_LATIN_MODERN();
  std::vector<std::vector<char32_t>> const words = sampleWords(300);
  BackEnd reference;
  auto const single = reference.font("LMRoman10-Regular");
  ASSERT_TRUE(single);
  std::vector<hxt::TexWordMetrics> expected;
  for (auto const& word : words) {
    expected.push_back(*single->createTexMetricsForWord(word));
  }

  BackEnd shared;
  std::atomic<int> mismatches{0};
  std::vector<std::shared_ptr<AppleNativeFontRepresentation>> seen(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      auto const font = shared.font("LMRoman10-Regular");
      seen[t] = font;
      for (size_t k = 0; k < words.size(); ++k) {
        size_t const i = (k * (t + 1) + t * 37) % words.size();
        std::optional<hxt::TexWordMetrics> const metrics = font->createTexMetricsForWord(words[i]);
        if (!metrics || metrics->width != expected[i].width || metrics->height != expected[i].height ||
            metrics->depth != expected[i].depth) {
          ++mismatches;
        }
        char32_t const c = words[i][0];
        if (font->createTexMetricsForCharacter(c)->width != single->createTexMetricsForCharacter(c)->width ||
            font->sideInsets(c).left != single->sideInsets(c).left) {
          ++mismatches;
        }
        auto const line = font->createLineForWord(words[i].data(), words[i].size(), std::nullopt);
        if (!line || static_cast<int64_t>(hxt::pdfToDvi(line->typographicWidth())) != expected[i].width) {
          ++mismatches;
        }
      }
    });
  }
  // Drawing uses the graphics font's own face at the same time.
  threads.emplace_back([&] {
    auto const font = shared.font("LMRoman10-Regular");
    for (int round = 0; round < 200; ++round) {
      font->coreGraphicsFont()->withDrawingFace([&](void* face) {
        auto* ftFace = static_cast<FT_Face>(face);
        if (FT_Set_Char_Size(ftFace, 0, 10 * 64, 72, 72) != 0 ||
            FT_Load_Glyph(ftFace, 81 + round % 20, FT_LOAD_RENDER) != 0) {
          ++mismatches;
        }
      });
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
  for (auto const& font : seen) {
    EXPECT_EQ(font, seen[0]); // one load for the identifier, whichever thread came first
  }
}

} // namespace
