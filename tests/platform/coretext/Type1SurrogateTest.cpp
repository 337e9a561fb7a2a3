// Tests of hxt::coretext::readType1GlyphTable: the built-in encoding of the distribution's
// Computer Modern Type 1 fonts against the font program's own clear-text /Encoding, and the
// Unicode map FreeType derives from the glyph names.
#include "platform/coretext/Type1Surrogate.h"

#include "platform/coretext/CoreText.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "tests/tex/fonts/FontPeerSupport.h"

namespace {

// The font's /Encoding as its clear-text segment spells it ("dup 65 /A put"), read without
// FreeType: an independent account of code -> glyph name.
std::map<int, std::string> clearTextEncoding(hxc::Data const& pfb) {
  std::string text(reinterpret_cast<char const*>(pfb.ptr()), pfb.size());
  std::size_t const end = text.find("eexec");
  text = text.substr(0, end);
  std::map<int, std::string> encoding;
  std::regex const entry(R"(dup (\d+) ?/([^\s/]+) put)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
    encoding[std::stoi((*it)[1])] = (*it)[2];
  }
  return encoding;
}

std::shared_ptr<hxc::Data> distributionFont(char const* name) {
  std::string const path = hxt::test::kpsewhich(name);
  return path.empty() ? nullptr : hxt::test::readFileData(path);
}

TEST(Type1Surrogate, EncodingMatchesTheFontProgramForComputerModern) {
  for (char const* name : {"cmr10.pfb", "cmmi10.pfb", "cmsy10.pfb", "cmex10.pfb", "cmtt10.pfb"}) {
    std::shared_ptr<hxc::Data> const bytes = distributionFont(name);
    if (!bytes) {
      GTEST_SKIP() << "kpsewhich does not find " << name;
    }
    auto const [table, reason] = hxt::coretext::readType1GlyphTable(*bytes);
    ASSERT_EQ(reason, "") << name;
    std::map<int, std::string> const expected = clearTextEncoding(*bytes);
    ASSERT_GT(expected.size(), 100u) << name;
    for (int code = 0; code < 256; ++code) {
      auto const found = expected.find(code);
      std::string const want = found == expected.end() || found->second == ".notdef" ? "" : found->second;
      EXPECT_EQ(table.encoding[code], want) << name << " code " << code;
    }
  }
}

TEST(Type1Surrogate, GlyphNamesGiveTheUnicodeMap) {
  std::shared_ptr<hxc::Data> const bytes = distributionFont("cmr10.pfb");
  if (!bytes) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
  }
  auto const [table, reason] = hxt::coretext::readType1GlyphTable(*bytes);
  ASSERT_EQ(reason, "");
  EXPECT_EQ(table.postScriptName, "CMR10");
  EXPECT_EQ(table.encoding['A'], "A");
  EXPECT_EQ(table.encoding[0x0B], "ff");
  struct Case {
    char32_t codePoint;
    char const* glyph;
  } const cases[] = {{U'A', "A"}, {0xFB00, "ff"}, {0xFB03, "ffi"}, {0x0393, "Gamma"}, {0x0131, "dotlessi"}};
  for (Case const& c : cases) {
    auto const found = table.glyphByCodePoint.find(c.codePoint);
    ASSERT_NE(found, table.glyphByCodePoint.end()) << c.glyph;
    EXPECT_EQ(found->second, c.glyph);
  }
}

TEST(Type1Surrogate, RefusesBytesThatAreNoType1Font) {
  std::string const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::shared_ptr<hxc::Data> const trueType = hxt::test::readFileData(dejaVu);
  struct Case {
    char const* name;
    hxc::Data bytes;
    char const* reason;
  } const cases[] = {
      {"empty", hxc::Data(), "not a font"},
      {"text", hxc::Data("%!PS-AdobeFont-1.0: but nothing else", 36), "not a font"},
      // A PFB segment header announcing far more bytes than follow.
      {"truncated segment", hxc::Data("\x80\x01\xff\xff\xff\x7f%!PS", 10), "not a font"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(hxt::coretext::readType1GlyphTable(c.bytes).second, c.reason) << c.name;
  }
  if (trueType) {
    EXPECT_EQ(hxt::coretext::readType1GlyphTable(*trueType).second, "not a Type 1 font");
  }
}

// The face read for the table is shared by the graphics font made next of the same file, even
// from a second read of it, and by its measuring fonts: they answer as a font of a face opened
// afresh (the character map FreeType chose, not the built-in encoding the table was read with).
TEST(Type1Surrogate, TheFaceReadForTheTableServesTheFontsMadeNext) {
  std::shared_ptr<hxc::Data> const bytes = distributionFont("cmr10.pfb");
  std::shared_ptr<hxc::Data> const again = distributionFont("cmr10.pfb");
  if (!bytes || !again) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
  }
  auto const fresh = hxt::coretext::Font::createWithGraphicsFont(
      hxt::coretext::GraphicsFont::createWithData(std::make_shared<hxc::Data const>(*bytes)), 10);
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(hxt::coretext::readType1GlyphTable(std::shared_ptr<hxc::Data const>(bytes)).second, "");
  auto const graphicsFont = hxt::coretext::GraphicsFont::createWithData(again);
  ASSERT_NE(graphicsFont, nullptr);
  // The face (and the bytes it reads) of the file's first read.
  EXPECT_EQ(graphicsFont->bytes(), fresh->graphicsFont()->bytes());
  EXPECT_EQ(graphicsFont->postScriptName(), "CMR10");
  auto const shared = hxt::coretext::Font::createWithGraphicsFont(graphicsFont, 10);
  auto const second = hxt::coretext::Font::createWithGraphicsFont(graphicsFont, 10);
  for (auto const& font : {shared, second}) {
    ASSERT_NE(font, nullptr);
    for (char32_t codePoint : {U'A', U'z', char32_t(0xFB00), char32_t(0x0393), char32_t(0x2211)}) {
      EXPECT_EQ(font->glyphForCharacter(codePoint), fresh->glyphForCharacter(codePoint)) << uint32_t(codePoint);
    }
    EXPECT_EQ(font->glyphForName("ffi"), fresh->glyphForName("ffi"));
    hxt::coretext::Glyph const a = fresh->glyphForCharacter(U'A').value_or(0);
    EXPECT_EQ(font->advanceForGlyph(a), fresh->advanceForGlyph(a));
  }
  int drawn = 0;
  graphicsFont->withDrawingFace([&drawn](void* face) { drawn += face != nullptr; });
  EXPECT_EQ(drawn, 1);
}

} // namespace
