// Tests of hxt::coretext::freetype::SharedFace: one parsed face per font file, found again from a
// second read of the file, shared by the glyph table, the measuring fonts at every size, the
// drawing face and the PDF embedding, and safe to use from several threads at once (the glyph
// table selects another character map on the shared face while fonts look glyphs up on it).
#include "platform/coretext/FreeTypeFaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/coregraphics/FontFace.h"
#include "platform/coregraphics/PDFType1Font.h"
#include "platform/coretext/CoreText.h"
#include "platform/coretext/Type1Surrogate.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace hxt::coretext::freetype {

namespace {

std::shared_ptr<hxc::Data const> distributionFont(char const* name) {
  std::string const path = hxt::test::kpsewhich(name);
  return path.empty() ? nullptr : hxt::test::readFileData(path);
}

// The faces are shared by the whole process, and other tests (or this one, run again) read the
// same font files: a test that must make the first face of its bytes reads the font program with
// a trailing line FreeType does not read, one no other reader in the process has. Every call
// gives other bytes.
std::shared_ptr<hxc::Data const> bytesOfOwnFace(std::shared_ptr<hxc::Data const> const& font) {
  static std::atomic<int> made = 0;
  auto bytes = std::make_shared<hxc::Data>(*font);
  std::string const trailer = "\n% face of its own " + std::to_string(++made) + "\n";
  bytes->appendBytes(trailer.data(), trailer.size());
  return bytes;
}

TEST(SharedFace, EqualBytesShareTheFaceOfTheFirst) {
  auto const font = distributionFont("cmr10.pfb");
  if (!font) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
  }
  auto const bytes = bytesOfOwnFace(font);
  auto const again = std::make_shared<hxc::Data const>(*bytes);
  auto const first = SharedFace::of(bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(SharedFace::of(bytes), first);
  EXPECT_EQ(SharedFace::of(again), first);
  EXPECT_EQ(first->bytes(), bytes);
  EXPECT_EQ(first->postScriptName(), "CMR10");
  EXPECT_EQ(first->format(), "Type 1");
  EXPECT_FALSE(first->isSfnt());
  EXPECT_GT(first->glyphCount(), 100u);
  EXPECT_EQ(first->unitsPerEm(), 1000u);
  // Another face of the same bytes is another face.
  EXPECT_EQ(SharedFace::of(bytes, 1), nullptr);

  // What FreeType cannot read gives no face, and leaves nothing behind for equal bytes.
  auto const text = std::make_shared<hxc::Data const>("not a font at all", 17);
  struct Case {
    char const* name;
    std::shared_ptr<hxc::Data const> bytes;
  } const cases[] = {{"null", nullptr}, {"empty", std::make_shared<hxc::Data const>()}, {"text", text}};
  for (Case const& c : cases) {
    EXPECT_EQ(SharedFace::of(c.bytes), nullptr) << c.name;
  }
  EXPECT_EQ(SharedFace::of(std::make_shared<hxc::Data const>(*text)), nullptr);
}

// A face nobody holds stays for the next reader while it is among the last faces asked for, and
// is closed after that: the cache does not keep every font a long session ever read.
TEST(SharedFace, AFaceLetGoLivesWhileItIsAmongTheLastAskedFor) {
  auto const bytes = distributionFont("cmsl10.pfb");
  if (!bytes) {
    GTEST_SKIP() << "kpsewhich does not find cmsl10.pfb";
  }
  // Other fonts: the same program with trailing bytes FreeType does not read.
  auto const variant = [&bytes](std::size_t extra) {
    auto made = std::make_shared<hxc::Data>(*bytes);
    std::string const padding(extra, '\n');
    made->appendBytes(padding.data(), padding.size());
    return std::shared_ptr<hxc::Data const>(std::move(made));
  };
  std::weak_ptr<SharedFace> const first = SharedFace::of(variant(1));
  ASSERT_FALSE(first.expired());
  uint64_t const parsed = SharedFace::parsedCount();
  EXPECT_EQ(SharedFace::of(variant(1)), first.lock());
  EXPECT_EQ(SharedFace::parsedCount(), parsed);
  for (std::size_t extra = 2; extra <= 40 && !first.expired(); ++extra) {
    ASSERT_TRUE(SharedFace::of(variant(extra))) << extra;
  }
  EXPECT_TRUE(first.expired());
}

// The fault this guards: a Type 1 font used to be parsed once for its glyph table, once more for
// the drawing and a third time (with a FreeType library of its own) for the PDF embedding.
TEST(SharedFace, EveryReaderOfAFontFileUsesItsOneParse) {
  auto const font = distributionFont("cmbx12.pfb");
  if (!font) {
    GTEST_SKIP() << "kpsewhich does not find cmbx12.pfb";
  }
  auto const table = bytesOfOwnFace(font);
  auto const drawn = std::make_shared<hxc::Data const>(*table);
  auto const embedded = std::make_shared<hxc::Data const>(*table);
  ASSERT_EQ(readType1GlyphTable(table).second, "");
  uint64_t const parsed = SharedFace::parsedCount();

  auto const graphicsFont = GraphicsFont::createWithData(drawn);
  ASSERT_TRUE(graphicsFont);
  EXPECT_EQ(graphicsFont->bytes(), table);
  auto const at10 = Font::createWithGraphicsFont(graphicsFont, 10);
  auto const at12 = Font::createWithGraphicsFont(graphicsFont, 12);
  ASSERT_TRUE(at10 && at12);
  Glyph const a = at10->glyphForCharacter(U'A').value_or(0);
  EXPECT_NE(a, 0);
  EXPECT_NEAR(at12->advanceForGlyph(a), 1.2 * at10->advanceForGlyph(a), 1e-9);
  auto const [face, faceError] = coregraphics::FontFace::createWithData(drawn);
  ASSERT_TRUE(face) << faceError;
  EXPECT_EQ(face->postScriptName(), "CMBX12");
  std::string_view const file(reinterpret_cast<char const*>(embedded->ptr()), embedded->size());
  auto [pdfFont, pdfError] = coregraphics::PDFType1Font::create(file);
  ASSERT_TRUE(pdfFont) << pdfError;
  EXPECT_EQ(pdfFont->codeFor(a).code, 'A');
  EXPECT_EQ(SharedFace::parsedCount(), parsed);
}

// Readers that select another character map (the glyph table, the PDF embedding) leave the face
// as they found it for the fonts, which look code points up in the map FreeType chose.
TEST(SharedFace, ThreadsReadingTheTableAndMeasuringAgree) {
  auto const bytes = distributionFont("cmti10.pfb");
  if (!bytes) {
    GTEST_SKIP() << "kpsewhich does not find cmti10.pfb";
  }
  auto const font = Font::createWithGraphicsFont(GraphicsFont::createWithData(bytes), 10);
  ASSERT_TRUE(font);
  std::u32string const text = U"AZaz019\u0393\uFB01";
  std::vector<std::optional<Glyph>> expected;
  for (char32_t const c : text) {
    expected.push_back(font->glyphForCharacter(c));
  }
  ASSERT_TRUE(expected[0]);
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto const mine = Font::createWithGraphicsFont(font->graphicsFont(), 8 + t);
      for (int round = 0; round < 50; ++round) {
        if (t % 2 == 0) {
          wrong += readType1GlyphTable(bytes).first.encoding['A'] != "A";
          continue;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
          wrong += mine->glyphForCharacter(text[i]) != expected[i];
        }
        wrong += mine->shape(text, 1).size() != text.size();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

// Threads that ask at once for new fonts each get the one face of their font's bytes, parsed
// once: a reader of a file that another thread is parsing waits for that parse, while the file of
// another font is parsed beside it; a file FreeType cannot read gives every reader no face.
TEST(SharedFaceThreads, AskingForNewFontsAtOnceShareOneParseOfEach) {
  auto const bytes = distributionFont("cmss10.pfb");
  if (!bytes) {
    GTEST_SKIP() << "kpsewhich does not find cmss10.pfb";
  }
  // Fonts no other test has asked for: the program with trailing bytes FreeType does not read.
  std::vector<std::shared_ptr<hxc::Data const>> fonts;
  for (std::size_t extra = 101; extra <= 103; ++extra) {
    auto made = std::make_shared<hxc::Data>(*bytes);
    std::string const padding(extra, '\n');
    made->appendBytes(padding.data(), padding.size());
    fonts.push_back(std::move(made));
  }
  std::string const text(bytes->size() + 104, 'x'); // as long as no font here
  fonts.push_back(std::make_shared<hxc::Data const>(text.data(), text.size()));
  uint64_t const parsed = SharedFace::parsedCount();
  constexpr std::size_t kThreads = 8;
  std::vector<std::shared_ptr<SharedFace>> faces(kThreads);
  std::atomic<std::size_t> ready = 0;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread its own copy of its font's bytes, as a second read of the file gives.
      auto const mine = std::make_shared<hxc::Data const>(*fonts[t % fonts.size()]);
      ++ready;
      while (ready.load() < kThreads) {
        std::this_thread::yield();
      }
      faces[t] = SharedFace::of(mine);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    std::size_t const font = t % fonts.size();
    if (font + 1 == fonts.size()) {
      EXPECT_EQ(faces[t], nullptr) << t;
      continue;
    }
    ASSERT_TRUE(faces[t]) << t;
    EXPECT_EQ(faces[t], faces[font]) << t;
    EXPECT_EQ(faces[t]->postScriptName(), "CMSS10") << t;
    for (std::size_t other = 0; other < font; ++other) {
      EXPECT_NE(faces[t], faces[other]) << t;
    }
  }
  EXPECT_EQ(SharedFace::parsedCount(), parsed + fonts.size() - 1);
}

} // namespace

} // namespace hxt::coretext::freetype
