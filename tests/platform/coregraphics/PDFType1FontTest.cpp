// Tests of hxt::coregraphics::PDFType1Font: a page written with our object writer, content
// stream and an embedded subset of Computer Modern reads, in pdftotext and pdffonts, as
// pdftex's page of the same words does; a face of more glyphs than one simple font holds
// becomes several embedded subsets that qpdf finds clean.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "platform/coregraphics/PDFContentStream.h"
#include "platform/coregraphics/PDFDocumentWriter.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFType1Font.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"

namespace hxt::coregraphics {

namespace {

std::string type1FontTestRead(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The glyph ids of glyph names in the font, through FreeType.
std::vector<uint32_t> type1FontTestGlyphs(std::string const& bytes, std::vector<std::string> const& names) {
  std::vector<uint32_t> glyphs;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) == 0 &&
      FT_New_Memory_Face(library, reinterpret_cast<FT_Byte const*>(bytes.data()), FT_Long(bytes.size()),
                         0, &face) == 0) {
    for (std::string const& name : names) {
      glyphs.push_back(FT_Get_Name_Index(face, name.c_str()));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyphs;
}

// Writes a page of the runs (one per PDF font of the face: the glyphs given, one line each)
// and answers the file's path.
std::string type1FontTestPage(hxc::test::TestHomeFolder const& home, PDFType1Font& font,
                              std::vector<std::vector<uint32_t>> const& lines, double size) {
  std::vector<std::vector<PDFContentStream::RunGlyph>> runs;
  std::vector<uint32_t> runFonts;
  double y = 0.0;
  for (std::vector<uint32_t> const& line : lines) {
    double x = 0.0;
    for (uint32_t const glyph : line) {
      PDFType1Font::Code const code = font.codeFor(glyph);
      if (runs.empty() || runFonts.back() != code.font || x == 0.0) {
        runs.emplace_back();
        runFonts.push_back(code.font);
      }
      runs.back().push_back({code.code, x, y, code.advance});
      x += code.advance * size / 1000.0;
    }
    y -= size * 1.2;
  }
  PDFContentStream content;
  for (size_t run = 0; run < runs.size(); ++run) {
    content.beginText(AffineTransform::make(1, 0, 0, 1, 20, 780), "F" + std::to_string(runFonts[run]), size);
    content.showRun(runs[run], false);
    content.endText();
  }
  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  int32_t const pages = writer.reserveObject();
  int32_t const page = writer.reserveObject();
  int32_t const stream = writer.reserveObject();
  std::string fonts;
  for (uint32_t index = 0; index < font.pdfFontCount(); ++index) {
    int32_t const object = writer.reserveObject();
    EXPECT_EQ(font.write(writer, index, object), nullptr);
    fonts += " /F" + std::to_string(index) + " " + std::to_string(object) + " 0 R";
  }
  writer.writeStream(stream, "", content.text());
  writer.writeObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font <<" +
                               fonts + " >> >> /Contents 4 0 R >>");
  writer.writeObject(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.writeObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string file;
  EXPECT_EQ(writer.finish(catalog, 0, std::string(16, 'x'), std::string(16, 'x'), file), nullptr);
  std::string const path = home.path("type1.pdf");
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

// pdftotext's words, one space between them.
std::string type1FontTestWords(std::string const& path) {
  std::string const text = test::runCommand("pdftotext -q '" + path + "' -").output;
  std::string words;
  for (char const character : text) {
    bool const space = std::isspace(static_cast<unsigned char>(character)) != 0;
    if (!space) {
      words += character;
    } else if (!words.empty() && words.back() != ' ') {
      words += ' ';
    }
  }
  while (!words.empty() && words.back() == ' ') {
    words.pop_back();
  }
  return words;
}

// pdffonts' lines without their object numbers: name, type, encoding, emb, sub, uni.
std::vector<std::string> type1FontTestFonts(std::string const& path) {
  std::string const listing = test::runCommand("pdffonts '" + path + "' | tail -n +3").output;
  std::vector<std::string> fonts;
  size_t start = 0;
  while (start < listing.size()) {
    size_t const end = listing.find('\n', start);
    std::string line = listing.substr(start, end - start);
    fonts.push_back(line.substr(0, std::min<size_t>(line.size(), 83)));
    start = end == std::string::npos ? listing.size() : end + 1;
  }
  return fonts;
}

} // namespace

// A glyph's width is the one its first use gives (TeX's, as the engine placed it), or the face's
// own advance without one; a later use does not change it. /Widths says the same.
TEST(PDFType1Font, AGlyphsWidthIsItsFirstUsesOrTheFaces) {
  std::string const fontPath = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb";
  if (!std::filesystem::exists(fontPath) || !test::toolExists("qpdf")) {
    GTEST_SKIP() << "cmr10.pfb and qpdf are needed";
  }
  std::string const bytes = type1FontTestRead(fontPath);
  auto [font, error] = PDFType1Font::create(bytes);
  ASSERT_EQ(error, nullptr) << error;
  std::vector<uint32_t> const glyphs = type1FontTestGlyphs(bytes, {"H", "e", "x"});
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint32_t glyph;
    double width;
    double advance;
  } const cases[] = {
      // A width given on first use, in tenths as pdftex writes widths (a reader then advances
      // the pen between glyphs as in pdflatex's file), halves away from zero.
      {glyphs[0], 777.25, 777.3},
      {glyphs[0], 500.0, 777.3}, // a later one is not taken
      {glyphs[1], nan, 444.0},   // none: the face's (cmr10's "e" is 444 units of 1000)
      {glyphs[2], 527.78, 527.8},
      {glyphs[1], 100.0, 444.0},
  };
  EXPECT_EQ(font->knownCode(glyphs[0]), nullptr) << "nothing shown yet";
  for (Case const& test : cases) {
    PDFType1Font::Code const code = font->codeFor(test.glyph, test.width);
    EXPECT_DOUBLE_EQ(code.advance, test.advance) << test.glyph;
    // The shortcut for glyphs shown before answers what codeFor does.
    PDFType1Font::Code const* const known = font->knownCode(test.glyph);
    ASSERT_NE(known, nullptr) << test.glyph;
    EXPECT_EQ(known->font, code.font);
    EXPECT_EQ(known->code, code.code);
    EXPECT_DOUBLE_EQ(known->advance, code.advance);
  }
  EXPECT_EQ(font->knownCode(1u << 30), nullptr) << "an id the face lacks";
  PDFObjectWriter writer;
  int32_t const object = writer.reserveObject();
  ASSERT_EQ(font->write(writer, 0, object), nullptr);
  std::string file;
  ASSERT_EQ(writer.finish(object, 0, std::string(16, 'x'), std::string(16, 'x'), file), nullptr);
  hxc::test::TestHomeFolder home;
  std::ofstream(home.path("font.pdf"), std::ios::binary) << file;
  file = test::runCommand("qpdf --show-object=" + std::to_string(object) + " '" + home.path("font.pdf") + "'").output;
  size_t const widths = file.find("/Widths [");
  ASSERT_NE(widths, std::string::npos);
  std::string const list = file.substr(widths, file.find(']', widths) - widths);
  for (char const* width : {"777.3", "444", "527.8"}) {
    EXPECT_NE(list.find(width), std::string::npos) << width << " in " << list;
  }
  EXPECT_EQ(list.find("500"), std::string::npos) << list;
}

TEST(PDFType1Font, ComputerModernReadsAsPdftexWritesIt) {
  std::string const fontPath = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb";
  if (!test::toolExists("pdftex") || !test::toolExists("pdftotext") || !test::toolExists("pdffonts") ||
      !std::filesystem::exists(fontPath)) {
    GTEST_SKIP() << "pdftex, poppler-utils and cmr10.pfb are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  // pdftex's page: ligatures, quotes and a dash, in cmr10.
  std::ofstream(home.path("peer.tex")) << "\\nopagenumbers\\parindent=0pt\\font\\r=cmr10 \\r\n"
                                          "Office fluff\\par ``quoted''---A\\par\\bye\n";
  auto const peer = test::runCommand("cd '" + home.path("") + "' && pdftex -interaction=batchmode peer.tex >/dev/null 2>&1");
  ASSERT_EQ(peer.exitCode, 0);

  std::string const bytes = type1FontTestRead(fontPath);
  auto [font, error] = PDFType1Font::create(bytes);
  ASSERT_EQ(error, nullptr) << error;
  std::vector<std::vector<uint32_t>> const lines = {
      type1FontTestGlyphs(bytes, {"O", "ffi", "c", "e"}),
      type1FontTestGlyphs(bytes, {"fl", "u", "ff"}),
      type1FontTestGlyphs(bytes, {"quotedblleft", "q", "u", "o", "t", "e", "d", "quotedblright", "emdash", "A"})};
  std::string const ours = type1FontTestPage(home, *font, lines, 10.0);
  // Our words are on lines of their own: compare the words.
  EXPECT_EQ(type1FontTestWords(ours), type1FontTestWords(home.path("peer.pdf")));
  EXPECT_EQ(font->pdfFontCount(), 1u);
  // The codes are the font's own (O is 79 and the ffi ligature 14 in Computer Modern), the
  // advances its charstrings' (777 for O, where the font metrics say 777.78).
  EXPECT_EQ(font->codeFor(lines[0][0]).code, 79);
  EXPECT_EQ(font->codeFor(lines[0][1]).code, 14);
  EXPECT_DOUBLE_EQ(font->codeFor(lines[0][0]).advance, 777.0);

  std::vector<std::string> const ourFonts = type1FontTestFonts(ours);
  std::vector<std::string> const peerFonts = type1FontTestFonts(home.path("peer.pdf"));
  ASSERT_EQ(ourFonts.size(), 1u);
  ASSERT_EQ(peerFonts.size(), 1u);
  // "XXXXXX+CMR10   Type 1   <encoding>   yes yes no": the kind, embedding and subsetting agree;
  // ours has a text map as well.
  EXPECT_EQ(ourFonts[0].substr(6, 7), "+CMR10 ");
  EXPECT_NE(ourFonts[0].find("Type 1 "), std::string::npos) << ourFonts[0];
  EXPECT_EQ(peerFonts[0].substr(peerFonts[0].find("yes")), "yes yes no ");
  EXPECT_EQ(ourFonts[0].substr(ourFonts[0].find("yes")), "yes yes yes") << ourFonts[0];
  EXPECT_EQ(test::runCommand("qpdf --check '" + ours + "' >/dev/null 2>&1").exitCode, 0);
}

TEST(PDFType1Font, AFaceOfManyGlyphsBecomesSeveralSubsets) {
  std::string const fontPath = "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb";
  if (!test::toolExists("qpdf") || !test::toolExists("pdffonts") || !std::filesystem::exists(fontPath)) {
    GTEST_SKIP() << "qpdf, pdffonts and the URW fonts are needed";
  }
  std::string const bytes = type1FontTestRead(fontPath);
  auto [font, error] = PDFType1Font::create(bytes);
  ASSERT_EQ(error, nullptr) << error;
  std::vector<uint32_t> every;
  for (uint32_t glyph = 0; glyph < 700; ++glyph) {
    every.push_back(glyph);
  }
  std::set<std::pair<uint32_t, uint8_t>> codes;
  for (uint32_t const glyph : every) {
    PDFType1Font::Code const code = font->codeFor(glyph);
    codes.emplace(code.font, code.code);
    EXPECT_EQ(font->codeFor(glyph).code, code.code) << "a glyph keeps its code";
  }
  ASSERT_GE(font->pdfFontCount(), 3u);
  hxc::test::TestHomeFolder home;
  std::vector<std::vector<uint32_t>> lines;
  for (size_t start = 0; start < every.size(); start += 40) {
    lines.emplace_back(every.begin() + long(start), every.begin() + long(std::min(every.size(), start + 40)));
  }
  std::string const path = type1FontTestPage(home, *font, lines, 8.0);
  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::vector<std::string> const fonts = type1FontTestFonts(path);
  ASSERT_EQ(fonts.size(), font->pdfFontCount());
  std::set<std::string> tags;
  for (std::string const& line : fonts) {
    EXPECT_NE(line.find("+NimbusRoman-Regular"), std::string::npos) << line;
    EXPECT_NE(line.find("yes yes"), std::string::npos) << line;
    tags.insert(line.substr(0, 6));
  }
  EXPECT_EQ(tags.size(), fonts.size()) << "each subset has its own tag";
}

// The text of the TeX fonts' glyphs reads the same from our file as from the one PDFContext
// writes through cairo and the qpdf pass (which gives cairo's text maps our glyph names' texts):
// math letters, symbols, ligatures, the visible space, AMS symbols, big delimiters and operators,
// the pieces of a built-up delimiter (the top one carries the character), wide accents, txfonts
// symbols, dingbats, and LaTeX's line segments, which read as nothing (cairo's own list reads
// them as pointing hands). Where a case gives the text, both files read it.
TEST(PDFType1Font, TextReadsAsThroughTheCairoPath) {
  if (!test::toolExists("pdftotext") || !test::toolExists("kpsewhich")) {
    GTEST_SKIP() << "pdftotext and kpsewhich are needed";
  }
  struct Case {
    char const* font;
    std::vector<std::string> names;
    char const* text; // what both files read; null: not checked beyond their agreeing
  };
  Case const cases[] = {
      {"cmmi10",
       {"phi", "phi1", "alpha", "pi", "epsilon1", "dotlessj", "period", "comma"},
       nullptr},
      {"cmsy10", {"minus", "element", "arrowright", "lessequal", "infinity", "multiply"}, nullptr},
      {"cmr10", {"ffi", "fl", "quotedblleft", "emdash", "A", "quotedblright"}, nullptr},
      {"cmtt10", {"a", "visiblespace", "b", "dotlessi"}, nullptr},
      {"msam10", {"square", "diamond", "forces"}, nullptr},
      {"cmex10", {"parenleftbig", "summationtext", "integraldisplay"}, nullptr},
      {"cmex10",
       {"parenlefttp", "parenleftex", "parenleftbt", "hatwide", "radicalBig", "circleplusdisplay"},
       "( \u02C6 \u221A \u2A01\n\f"},
      {"txsyc",
       {"mapsfrom", "medcircle", "notlessorsimilar", "nparallel"},
       "\u26AA \u2274 \u2AFD\u0338\n\f"},
      {"uzdr", {"a1", "a4", "a12", "a191"}, "\u2701 \u260E \u261E \u27BE\n\f"},
      {"line10", {"a1", "a12", "a20"}, "\f"},
  };
  hxc::test::TestHomeFolder home;
  for (Case const& test : cases) {
    std::string const found = test::runCommand(std::string("kpsewhich ") + test.font + ".pfb").output;
    std::string const fontPath = found.substr(0, found.find('\n'));
    if (fontPath.empty()) {
      continue;
    }
    std::string const bytes = type1FontTestRead(fontPath);
    std::vector<uint32_t> const glyphs = type1FontTestGlyphs(bytes, test.names);
    // Through cairo and the qpdf pass.
    std::string const cairoPath = home.path(std::string(test.font) + "-cairo.pdf");
    {
      auto [context, error] = PDFContext::create(cairoPath, hxc::Size(400, 200), PDFDocumentInfo{});
      ASSERT_EQ(error, nullptr);
      auto [face, faceError] = FontFace::createWithFile(fontPath);
      ASSERT_EQ(faceError, nullptr);
      context->beginPage();
      context->setFont(face);
      context->setFontSize(10);
      std::vector<GlyphId> ids(glyphs.begin(), glyphs.end());
      std::vector<hxc::Point> positions;
      for (size_t index = 0; index < ids.size(); ++index) {
        positions.emplace_back(20.0 + 30.0 * double(index), 100.0);
      }
      context->showGlyphsAtPositions(ids, positions);
      ASSERT_EQ(context->finish(), nullptr);
    }
    // Through our writer, the same glyphs at the same places.
    std::string const ourPath = home.path(std::string(test.font) + "-ours.pdf");
    {
      PDFDocumentWriter writer(PDFDocumentWriter::Info{});
      auto [font, error] = writer.type1Font(&bytes, bytes);
      ASSERT_EQ(error, nullptr) << error;
      std::vector<PDFContentStream::RunGlyph> run;
      std::string resource;
      for (size_t index = 0; index < glyphs.size(); ++index) {
        PDFType1Font::Code const code = font->codeFor(glyphs[index]);
        resource = writer.fontResource(font, code.font);
        run.push_back({code.code, 30.0 * double(index), 0.0, code.advance});
      }
      PDFContentStream content;
      content.beginText(AffineTransform::make(1, 0, 0, 1, 20, 100), resource, 10.0);
      content.showRun(run, false);
      content.endText();
      writer.addPage(hxc::Size(400, 200), content.text(), {}, {});
      std::string file;
      ASSERT_EQ(writer.finish(0, file), nullptr);
      std::ofstream(ourPath, std::ios::binary) << file;
    }
    std::string const theirs = test::runCommand("pdftotext -q -raw '" + cairoPath + "' -").output;
    std::string const ours = test::runCommand("pdftotext -q -raw '" + ourPath + "' -").output;
    EXPECT_EQ(ours, theirs) << test.font;
    if (test.text != nullptr) {
      EXPECT_EQ(ours, test.text) << test.font;
    }
  }
}

} // namespace hxt::coregraphics
