// Tests of hxt::coregraphics::PDFOpenTypeFont: a page of a TrueType face (DejaVu Sans, glyf)
// and an OpenType one (Latin Modern Roman, CFF) written with our writer reads back in
// pdftotext as the words drawn (ligatures as their letters) and in pdffonts as embedded subsets
// with text maps; the subsets keep glyph ids (CFF ones as CIDs of a CID-keyed program) and the
// kept outlines unchanged; a file that is no
// such font is an error.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include <gtest/gtest.h>

#include "platform/coregraphics/CFFCIDFont.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/coregraphics/PDFContentStream.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFOpenTypeFont.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"

namespace hxt::coregraphics {

namespace {

// Two faces, one per outline kind: the first keeps its outlines in a glyf table, the second in a
// CFF program. PDFOpenTypeFont embeds the two differently, so most checks below run on both, and a
// test that needs one of these files skips where it is not installed.
constexpr char kOpenTypeTestTrueType[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kOpenTypeTestCFF[] = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";

// Reads the file whole and in binary, so no byte is translated. A path that cannot be opened gives
// an empty string and not an error, which is why the tests using the two faces above check that
// the file exists first.
std::string openTypeTestRead(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A FreeType face over bytes, for glyph ids by character or name and for outlines.
class OpenTypeTestFace {
public:
  // A failure leaves _face null and throws nothing. Only loaded() and outline-free destruction
  // cope with that: the other accessors go through _face, so a test unsure of its bytes asserts
  // loaded() first.
  explicit OpenTypeTestFace(std::string const& bytes) : _bytes(bytes) {
    if (FT_Init_FreeType(&_library) == 0 &&
        FT_New_Memory_Face(_library, reinterpret_cast<FT_Byte const*>(_bytes.data()), FT_Long(_bytes.size()), 0,
                           &_face) != 0) {
      _face = nullptr;
    }
  }
  // The face goes before the library that made it, and both go before _bytes, since members are
  // destroyed only after this body has run.
  ~OpenTypeTestFace() {
    if (_face != nullptr) {
      FT_Done_Face(_face);
    }
    FT_Done_FreeType(_library);
  }
  // A copy would hold the same face and library handles, and the second destructor would release
  // them again.
  OpenTypeTestFace(OpenTypeTestFace const&) = delete;
  OpenTypeTestFace& operator=(OpenTypeTestFace const&) = delete;

  [[nodiscard]] bool loaded() const { return _face != nullptr; }
  [[nodiscard]] long glyphCount() const { return _face->num_glyphs; }
  // Glyph 0 (.notdef) is the answer for a character the face's character map lacks.
  [[nodiscard]] uint32_t glyphOf(char32_t character) const { return FT_Get_Char_Index(_face, character); }
  // An unknown name also gives 0, so tests that depend on a name compare the id with 0 before
  // using it.
  [[nodiscard]] uint32_t glyphNamed(char const* name) const { return FT_Get_Name_Index(_face, name); }
  // FreeType returns an error for a face whose format has no notion of CIDs. That counts as not
  // keyed, the same as a clear flag.
  [[nodiscard]] bool isCIDKeyed() const {
    FT_Bool keyed = 0;
    return FT_Get_CID_Is_Internally_CID_Keyed(_face, &keyed) == 0 && keyed;
  }
  // The points of the glyph's outline in font units; empty when it has none.
  [[nodiscard]] std::vector<long> outline(uint32_t glyph) const {
    std::vector<long> points;
    // Without scaling the coordinates are the integers stored in the font, so no size has to be
    // set and outlines from two files can be compared exactly. Hinting is off because it could
    // move points.
    if (FT_Load_Glyph(_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      FT_Outline const& outline = _face->glyph->outline;
      for (int point = 0; point < outline.n_points; ++point) {
        points.push_back(outline.points[point].x);
        points.push_back(outline.points[point].y);
      }
      // The advance follows the points, so a changed width also makes two outlines differ. A glyph
      // that loads without points therefore gives one number, one that fails to load gives none,
      // and a single point already gives three. This is why the tests take fewer than 2 as "no
      // outline" and more than 2 as "has one".
      points.push_back(_face->glyph->metrics.horiAdvance);
    }
    return points;
  }

private:
  // FT_New_Memory_Face reads from the caller's buffer without copying it, so the face needs its
  // own copy of the bytes for as long as it lives; a caller's string may go earlier.
  std::string _bytes;
  FT_Library _library = nullptr;
  FT_Face _face = nullptr;
};

} // namespace

TEST(PDFOpenTypeFont, TrueTypeAndCFFFacesReadBackAsTheirWords) {
  if (!test::toolExists("qpdf") || !test::toolExists("pdftotext") || !test::toolExists("pdffonts") ||
      !std::filesystem::exists(kOpenTypeTestTrueType) || !std::filesystem::exists(kOpenTypeTestCFF)) {
    GTEST_SKIP() << "qpdf, poppler-utils, DejaVu Sans and Latin Modern are needed";
  }
  std::string const trueTypeBytes = openTypeTestRead(kOpenTypeTestTrueType);
  std::string const cffBytes = openTypeTestRead(kOpenTypeTestCFF);
  OpenTypeTestFace const trueTypeFace(trueTypeBytes);
  OpenTypeTestFace const cffFace(cffBytes);
  auto [trueType, trueTypeError] = PDFOpenTypeFont::create(trueTypeBytes);
  auto [cff, cffError] = PDFOpenTypeFont::create(cffBytes);
  ASSERT_EQ(trueTypeError, nullptr) << trueTypeError;
  ASSERT_EQ(cffError, nullptr) << cffError;
  EXPECT_FALSE(trueType->hasCFFOutlines());
  EXPECT_TRUE(cff->hasCFFOutlines());

  // "Héllo wörld" in DejaVu Sans; "office fishĶ" in Latin Modern with its ffi and fi ligatures,
  // and its "Kcedilla", a glyph its character map does not reach (U+0136 is "Kcommaaccent"),
  // which the glyph list names.
  std::vector<uint32_t> first;
  for (char32_t const character : std::u32string(U"H\u00e9llo w\u00f6rld")) {
    first.push_back(trueTypeFace.glyphOf(character));
  }
  std::vector<uint32_t> const second = {
      cffFace.glyphNamed("o"), cffFace.glyphNamed("f_f_i"), cffFace.glyphNamed("c"),
      cffFace.glyphNamed("e"), cffFace.glyphNamed("space"), cffFace.glyphNamed("f_i"),
      cffFace.glyphNamed("s"), cffFace.glyphNamed("h"),     cffFace.glyphNamed("Kcedilla")};
  // A missing name would give glyph 0, and the page would then show .notdef where the ligature is
  // expected.
  ASSERT_NE(second[1], 0u) << "Latin Modern names its ligatures f_f_i and f_i";
  PDFContentStream content;
  for (int line = 0; line < 2; ++line) {
    PDFOpenTypeFont& font = line == 0 ? *trueType : *cff;
    std::vector<PDFContentStream::RunGlyph> run;
    double x = 0.0;
    for (uint32_t const glyph : line == 0 ? first : second) {
      // The code, not the glyph id, is what goes into the content stream. Asking for it also
      // records the glyph as shown, so both runs are complete before either font is written.
      PDFOpenTypeFont::Code const code = font.codeFor(glyph);
      run.push_back({code.code, x, 0.0, code.advance});
      // Advances are in thousandths of the font size: at 14 points an advance of 500 moves the pen
      // 500 * 14 / 1000 = 7 points.
      x += code.advance * 14.0 / 1000.0;
    }
    content.beginText(AffineTransform::make(1, 0, 0, 1, 40, 700 - 30 * line), line == 0 ? "T" : "C", 14.0);
    content.showRun(run, true);
    content.endText();
  }
  PDFObjectWriter writer;
  // The order of these calls matters. The dictionaries below name their neighbours by literal
  // numbers, so pages has to be object 2, page 3 and stream 4; only the font objects' numbers are
  // spliced in from variables.
  int32_t const catalog = writer.reserveObject();
  int32_t const pages = writer.reserveObject();
  int32_t const page = writer.reserveObject();
  int32_t const stream = writer.reserveObject();
  int32_t const trueTypeObject = writer.reserveObject();
  int32_t const cffObject = writer.reserveObject();
  ASSERT_EQ(trueType->write(writer, trueTypeObject), nullptr);
  ASSERT_EQ(cff->write(writer, cffObject), nullptr);
  writer.writeStream(stream, "", content.text());
  writer.writeObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Resources << /Font << /T " +
                               std::to_string(trueTypeObject) + " 0 R /C " + std::to_string(cffObject) +
                               " 0 R >> >> /Contents 4 0 R >>");
  writer.writeObject(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.writeObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string file;
  ASSERT_EQ(writer.finish(catalog, 0, std::string(16, 'i'), std::string(16, 'i'), file), nullptr);
  EXPECT_EQ(file.substr(0, 9), "%PDF-1.5\n") << "a CID-keyed CFF program needs no more";
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("opentype.pdf");
  std::ofstream(path, std::ios::binary) << file;

  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The second line is drawn with nine glyphs yet reads as eleven characters: f_f_i comes back as
  // three letters and f_i as two, which only the embedded text map can tell pdftotext. The form
  // feed is its mark for the end of a page.
  EXPECT_EQ(test::runCommand("pdftotext -q '" + path + "' -").output,
            "H\u00e9llo w\u00f6rld\noffice fish\u0136\n\n\f");
  std::string const fonts = test::runCommand("pdffonts '" + path + "'").output;
  // Each line: the tagged name, then the kind, encoding, embedded, subset, text map.
  for (auto const& [name, kind] : {std::pair<char const*, char const*>{"+DejaVuSans ", "CID TrueType      "},
                                   std::pair<char const*, char const*>{"+LMRoman10-Regular ", "CID Type 0C       "}}) {
    size_t const at = fonts.find(name);
    ASSERT_NE(at, std::string::npos) << name << "\n" << fonts;
    // A subset's name starts with a tag of six letters and a plus sign. The search matched from
    // the plus, so six characters back is the start of the line.
    std::string const line = fonts.substr(at - 6, fonts.find('\n', at) - (at - 6));
    // pdffonts pads its columns: the name takes 36 characters and a space, so the kind starts at
    // 37. The 46 characters compared are 18 of kind, 17 of encoding and 11 for the three flags,
    // which is why the padding inside the expected strings has to stay exact.
    EXPECT_EQ(line.substr(37, 46), std::string(kind) + "Identity-H       yes yes yes") << line;
  }
}

TEST(PDFOpenTypeFont, SubsetsKeepGlyphIdsAndTheKeptOutlines) {
  for (char const* path : {kOpenTypeTestTrueType, kOpenTypeTestCFF}) {
    if (!std::filesystem::exists(path)) {
      GTEST_SKIP() << path << " is needed";
    }
    std::string const bytes = openTypeTestRead(path);
    OpenTypeTestFace const original(bytes);
    auto [font, error] = PDFOpenTypeFont::create(bytes);
    ASSERT_EQ(error, nullptr) << error;
    // The set is ordered, so its last element is the highest id kept; the glyph count below relies
    // on this.
    std::set<uint32_t> const kept = {original.glyphOf(U'A'), original.glyphOf(U'g'), original.glyphOf(U'\u00e9')};
    auto [subset, subsetError] = font->subset(kept);
    ASSERT_EQ(subsetError, nullptr) << subsetError;
    // The bound is looser than for the CID-keyed program in the next test, because this subset
    // still counts every id below the highest one kept, with or without an outline.
    EXPECT_LT(subset.size(), bytes.size() / 4) << path;
    OpenTypeTestFace const loaded(subset);
    ASSERT_TRUE(loaded.loaded()) << path;
    // Ids start at 0, so if the highest id kept were 200 the subset would have 201 glyphs. A
    // subset that renumbered its three glyphs would have far fewer, and the codes on a page would
    // point at the wrong ones.
    EXPECT_EQ(loaded.glyphCount(), long(*kept.rbegin() + 1)) << "ids kept up to the last glyph kept";
    for (uint32_t const glyph : kept) {
      EXPECT_EQ(loaded.outline(glyph), original.outline(glyph)) << path << " glyph " << glyph;
    }
    // Both outcomes pass: an id inside the subset loads as an empty glyph and gives only its
    // advance, and an id past the last glyph fails to load and gives nothing.
    uint32_t const dropped = original.glyphOf(U'B');
    EXPECT_LT(loaded.outline(dropped).size(), 2u) << "a glyph not kept has no outline";
  }
}

// A CFF face's subset is a CID-keyed program of the glyphs kept (and .notdef, and what HarfBuzz
// adds to draw them), each under its id in the whole font as its CID, its outline unchanged: the
// codes of a page are those ids. What cidKeyedCFF cannot read gives nothing.
TEST(PDFOpenTypeFont, CFFSubsetsAreCIDKeyedWithTheGlyphIdsAsCIDs) {
  if (!std::filesystem::exists(kOpenTypeTestCFF)) {
    GTEST_SKIP() << kOpenTypeTestCFF << " is needed";
  }
  std::string const bytes = openTypeTestRead(kOpenTypeTestCFF);
  OpenTypeTestFace const original(bytes);
  auto [font, error] = PDFOpenTypeFont::create(bytes);
  ASSERT_EQ(error, nullptr) << error;
  std::set<uint32_t> kept;
  for (char32_t const character : std::u32string(U"Afgz\u00e9\u0141\u2014")) {
    kept.insert(original.glyphOf(character));
  }
  kept.insert(original.glyphNamed("f_i"));
  // No error comes with this result, so an empty string is the sign of failure.
  std::string const program = font->cidKeyedSubset(kept);
  ASSERT_FALSE(program.empty());
  EXPECT_LT(program.size(), bytes.size() / 10);
  // FreeType takes a CID-keyed program's glyphs by CID.
  OpenTypeTestFace const loaded(program);
  ASSERT_TRUE(loaded.loaded());
  EXPECT_TRUE(loaded.isCIDKeyed());
  // Each glyph is looked up by its id in the whole font. Had the subset numbered its CIDs 0, 1, 2
  // and so on, these lookups would find another outline or none.
  for (uint32_t const glyph : kept) {
    std::vector<long> const outline = loaded.outline(glyph);
    EXPECT_GT(outline.size(), 2u) << "glyph " << glyph;
    EXPECT_EQ(outline, original.outline(glyph)) << "glyph " << glyph;
  }
  EXPECT_LT(loaded.outline(original.glyphOf(U'B')).size(), 2u) << "a glyph not kept has no outline";

  // Inputs that cidKeyedCFF has to refuse with an empty result. The last one is a valid program,
  // the one just made: being CID-keyed already is reason enough to refuse it. The cut one is the
  // first third of the same bytes, so it begins correctly and ends too soon.
  struct Case {
    char const* what;
    std::string program;
    std::vector<uint32_t> cids;
  } const cases[] = {
      {"nothing", "", {0}},
      {"cut short", program.substr(0, program.size() / 3), {0, 1}},
      {"CID-keyed already", program, {0, 1}},
  };
  for (Case const& test : cases) {
    EXPECT_TRUE(cidKeyedCFF(test.program, test.cids).empty()) << test.what;
  }
}

// codeFor takes an optional width for the glyph. The first call for a glyph settles its advance,
// and a later call with another width gets the settled one back.
TEST(PDFOpenTypeFont, AGlyphKeepsItsFirstWidth) {
  if (!std::filesystem::exists(kOpenTypeTestTrueType)) {
    GTEST_SKIP() << kOpenTypeTestTrueType << " is needed";
  }
  std::string const bytes = openTypeTestRead(kOpenTypeTestTrueType);
  OpenTypeTestFace const face(bytes);
  auto [font, error] = PDFOpenTypeFont::create(bytes);
  ASSERT_EQ(error, nullptr) << error;
  uint32_t const a = face.glyphOf(U'A');
  uint32_t const b = face.glyphOf(U'B');
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint32_t glyph;
    double width;
    double advance; // NaN: the face's own, whatever it is
  } const cases[] = {{b, 612.5, 612.5}, {b, 100.0, 612.5}, {a, nan, nan}, {0xFFFFFF, 300.0, nan}};
  PDFOpenTypeFont::Code code;
  EXPECT_FALSE(font->knownCode(b, code)) << "nothing shown yet";
  for (Case const& test : cases) {
    PDFOpenTypeFont::Code const made = font->codeFor(test.glyph, test.width);
    // NaN equals nothing, itself included, so rows without a fixed advance are checked only for
    // agreement between codeFor and knownCode.
    if (!std::isnan(test.advance)) {
      EXPECT_DOUBLE_EQ(made.advance, test.advance) << test.glyph;
    }
    // The shortcut for glyphs shown before answers what codeFor does (an id the face lacks
    // shows glyph 0).
    ASSERT_TRUE(font->knownCode(made.code, code)) << test.glyph;
    EXPECT_EQ(code.code, made.code);
    EXPECT_DOUBLE_EQ(code.advance, made.advance);
  }
  // Showing glyph 0 in its place does not make the missing id itself known.
  EXPECT_FALSE(font->knownCode(0xFFFFFF, code));
}

// The text of OpenType and TrueType glyphs, ligatures that the cmap lacks among them, reads the
// same from our file as from the one PDFContext writes today through cairo and the qpdf pass.
TEST(PDFOpenTypeFont, TextReadsAsThroughTheCairoPath) {
  if (!test::toolExists("pdftotext") || !std::filesystem::exists(kOpenTypeTestTrueType) ||
      !std::filesystem::exists(kOpenTypeTestCFF)) {
    GTEST_SKIP() << "pdftotext, DejaVu Sans and Latin Modern are needed";
  }
  struct Case {
    char const* path;
    std::vector<std::string> names;
  };
  Case const cases[] = {
      {kOpenTypeTestTrueType, {"H", "eacute", "l", "fi", "Omega", "summation", "zero"}},
      {kOpenTypeTestCFF, {"o", "f_f_i", "c", "f_i", "quotedblleft", "Aring", "emdash", "endash"}},
  };
  hxc::test::TestHomeFolder home;
  int number = 0;
  for (Case const& test : cases) {
    std::string const bytes = openTypeTestRead(test.path);
    OpenTypeTestFace const face(bytes);
    std::vector<uint32_t> glyphs;
    for (std::string const& name : test.names) {
      glyphs.push_back(face.glyphNamed(name.c_str()));
      // A name the face lacks would put .notdef on both pages, and their agreement would prove
      // nothing about that glyph.
      ASSERT_NE(glyphs.back(), 0u) << name;
    }
    std::string const cairoPath = home.path("cairo" + std::to_string(number) + ".pdf");
    {
      auto [context, error] = PDFContext::create(cairoPath, hxc::Size(400, 200), PDFDocumentInfo{});
      ASSERT_EQ(error, nullptr);
      auto [fontFace, faceError] = FontFace::createWithFile(test.path);
      ASSERT_EQ(faceError, nullptr);
      context->beginPage();
      context->setFont(fontFace);
      context->setFontSize(10);
      std::vector<GlyphId> ids(glyphs.begin(), glyphs.end());
      std::vector<hxc::Point> positions;
      for (size_t index = 0; index < ids.size(); ++index) {
        positions.emplace_back(20.0 + 30.0 * double(index), 100.0);
      }
      context->showGlyphsAtPositions(ids, positions);
      // finish completes the file, and the scope ends the context before pdftotext opens its
      // output.
      ASSERT_EQ(context->finish(), nullptr);
    }
    // The number advances only here, after both names of a pair are made, so each face gets its
    // own cairo and ours files.
    std::string const ourPath = home.path("ours" + std::to_string(number++) + ".pdf");
    {
      auto [font, error] = PDFOpenTypeFont::create(bytes);
      ASSERT_EQ(error, nullptr) << error;
      std::vector<PDFContentStream::RunGlyph> run;
      for (size_t index = 0; index < glyphs.size(); ++index) {
        PDFOpenTypeFont::Code const code = font->codeFor(glyphs[index]);
        // These x values count from the origin (20, 100) that beginText sets, so glyph 2 stands at
        // 20 + 60 = 80, as on the cairo page. pdftotext infers word breaks from the gaps, so the
        // positions have to agree for the texts to.
        run.push_back({code.code, 30.0 * double(index), 0.0, code.advance});
      }
      PDFContentStream content;
      content.beginText(AffineTransform::make(1, 0, 0, 1, 20, 100), "F", 10.0);
      content.showRun(run, true);
      content.endText();
      PDFObjectWriter writer;
      // As in the first test, the literal references below need this order: pages 2, page 3,
      // stream 4.
      int32_t const catalog = writer.reserveObject();
      int32_t const pages = writer.reserveObject();
      int32_t const page = writer.reserveObject();
      int32_t const stream = writer.reserveObject();
      int32_t const fontObject = writer.reserveObject();
      ASSERT_EQ(font->write(writer, fontObject), nullptr);
      writer.writeStream(stream, "", content.text());
      writer.writeObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F " +
                                   std::to_string(fontObject) + " 0 R >> >> /Contents 4 0 R >>");
      writer.writeObject(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      writer.writeObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
      std::string file;
      ASSERT_EQ(writer.finish(catalog, 0, std::string(16, 'o'), std::string(16, 'o'), file), nullptr);
      std::ofstream(ourPath, std::ios::binary) << file;
    }
    // With -raw the text comes in content stream order, without pdftotext's own arrangement of the
    // layout.
    EXPECT_EQ(test::runCommand("pdftotext -q -raw '" + ourPath + "' -").output,
              test::runCommand("pdftotext -q -raw '" + cairoPath + "' -").output)
        << test.path;
  }
}

TEST(PDFOpenTypeFont, WhatIsNoOpenTypeFontIsAnError) {
  std::string const type1 = openTypeTestRead("/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb");
  // An empty file, plain text and a Type 1 font all end alike: a null font and one fixed message,
  // compared word for word. The Type 1 case shows that being a font is not enough.
  for (std::string const& file : {std::string(), std::string("not a font at all"), type1}) {
    auto [font, error] = PDFOpenTypeFont::create(file);
    EXPECT_EQ(font, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(), "PDFOpenTypeFont: FreeType cannot load the font");
  }
}

} // namespace hxt::coregraphics
