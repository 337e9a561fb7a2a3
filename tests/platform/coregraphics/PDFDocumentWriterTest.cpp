// Tests of hxt::coregraphics::PDFDocumentWriter: a document of two pages with text in an
// embedded Type 1 subset, destinations and links with names that need escaping, and the
// document information, read back by qpdf, pdfinfo and pdftotext; the same input gives the
// same bytes but for the creation date and the /ID; a document without pages is clean.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "platform/coregraphics/PDFContentStream.h"
#include "platform/coregraphics/PDFDocumentWriter.h"
#include "platform/coregraphics/PDFOpenTypeFont.h"
#include "platform/coregraphics/PDFType1Font.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"
#include "tests/platform/coregraphics/QPDFTestReader.h"

namespace hxt::coregraphics {

namespace {

// Builds small PDFs in memory, then checks them by searching the raw bytes or by writing them to a
// temporary folder for command-line tools to read. Two helpers serve the largest test: one loads a
// font file, the other makes the two-page document from those bytes and a time. Each document
// follows the same order: obtain fonts, ask for their resource names, add the page that uses them,
// and call finish last, which fills the output string. A null error means success throughout.
// Tests that need a missing tool or Type 1 font are skipped, while a missing DejaVu Sans only
// leaves page 2 without text.
constexpr char kDocumentWriterTestFont[] = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb";

// A file that cannot be opened gives an empty string, not an error, so the tests check that the
// font exists before they call this.
std::string documentWriterTestRead(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The document of the test, written with the given creation time.
std::string documentWriterTestFile(std::string const& fontBytes, int64_t creationTime) {
  PDFDocumentWriter writer(PDFDocumentWriter::Info{"Title \xC3\xA9", "An Author", "A Subject", "tex, pdf",
                                                   "ZendriTeX test"});
  auto [font, error] = writer.type1Font(&fontBytes, fontBytes);
  EXPECT_EQ(error, nullptr) << error;
  // Glyph ids of "Hello" through FreeType's own face of the bytes.
  std::vector<uint32_t> glyphs;
  // Both handles start as null because the condition below stops at the first failure. The glyph
  // list then stays empty and the text check on page 1 fails.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) == 0 &&
      FT_New_Memory_Face(library, reinterpret_cast<FT_Byte const*>(fontBytes.data()), FT_Long(fontBytes.size()), 0,
                         &face) == 0) {
    for (char const* name : {"H", "e", "l", "l", "o"}) {
      glyphs.push_back(FT_Get_Name_Index(face, name));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);

  PDFContentStream content;
  content.setFillColour(1, 0, 0);
  content.rectangle(hxc::Rect(10, 10, 50, 50));
  content.fill(FillRule::nonZero);
  content.setFillColour(0, 0, 0);
  std::vector<PDFContentStream::RunGlyph> run;
  double x = 0.0;
  std::string resource;
  for (uint32_t const glyph : glyphs) {
    PDFType1Font::Code const code = font->codeFor(glyph);
    // The whole run is shown under the resource name of its last glyph, so this only works while
    // all glyphs of the word get the same code.font.
    resource = writer.fontResource(font, code.font);
    run.push_back({code.code, x, 0.0, code.advance});
    // Advances are in thousandths of the font size: at 12 points an advance of 500 moves the next
    // glyph by 500 * 12 / 1000 = 6 points.
    x += code.advance * 12.0 / 1000.0;
  }
  content.beginText(AffineTransform::make(1, 0, 0, 1, 100, 400), resource, 12.0);
  content.showRun(run, false);
  content.endText();
  // The destination's name holds parentheses and one backslash, the characters that are special in
  // a PDF literal string, and the address has an unbalanced parenthesis. The true flag marks a
  // link to a URI; false, on page 2, marks one to a named destination.
  writer.addPage(hxc::Size(300, 800), content.text(), {{"sec(1)\\x", hxc::Point(10, 750)}},
                 {{"https://example.com/a(b", true, hxc::Rect(10, 750, 100, 20)}});
  // Page 2: a word in DejaVu Sans, when the machine has it.
  std::string second;
  std::ifstream dejaVu("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::string const dejaVuBytes((std::istreambuf_iterator<char>(dejaVu)), std::istreambuf_iterator<char>());
  // Without the font, second stays empty but page 2 is still added, so the page count,
  // destinations and links can be checked on any machine.
  if (!dejaVuBytes.empty()) {
    auto [openType, openTypeError] = writer.openTypeFont(&dejaVuBytes, dejaVuBytes, 0);
    EXPECT_EQ(openTypeError, nullptr) << openTypeError;
    PDFContentStream words;
    std::vector<PDFContentStream::RunGlyph> glyphsOfWord;
    double at = 0.0;
    FT_Library dejaVuLibrary = nullptr;
    FT_Face dejaVuFace = nullptr;
    std::vector<uint32_t> hey;
    if (FT_Init_FreeType(&dejaVuLibrary) == 0 &&
        FT_New_Memory_Face(dejaVuLibrary, reinterpret_cast<FT_Byte const*>(dejaVuBytes.data()),
                           FT_Long(dejaVuBytes.size()), 0, &dejaVuFace) == 0) {
      for (char const character : std::string("hey")) {
        hey.push_back(FT_Get_Char_Index(dejaVuFace, FT_ULong(character)));
      }
      FT_Done_Face(dejaVuFace);
    }
    FT_Done_FreeType(dejaVuLibrary);
    for (uint32_t const glyph : hey) {
      PDFOpenTypeFont::Code const code = openType->codeFor(glyph);
      glyphsOfWord.push_back({code.code, at, 0.0, code.advance});
      at += code.advance * 12.0 / 1000.0;
    }
    words.beginText(AffineTransform::make(1, 0, 0, 1, 100, 300), writer.fontResource(openType), 12.0);
    words.showRun(glyphsOfWord, true);
    words.endText();
    second = words.text();
  }
  // The targets cover a name already used on page 1, names outside ASCII, and two names that no
  // page defines ("nowhere" and the euro sign). Links to undefined names are expected to be kept.
  writer.addPage(hxc::Size(400, 500), second,
                 {{"sec(1)\\x", hxc::Point(0, 0)}, {"caf\xC3\xA9", hxc::Point(5, 6)}},
                 {{"sec(1)\\x", false, hxc::Rect(60, 40, -40, -10)}, {"nowhere", false, hxc::Rect(20, 60, 40, 10)},
                  {"caf\xC3\xA9", false, hxc::Rect(1, 2, 3, 4)}, {"\xE2\x82\xAC", false, hxc::Rect(1, 2, 3, 4)}});
  EXPECT_EQ(writer.pageCount(), 2);
  std::string file;
  EXPECT_EQ(writer.finish(creationTime, file), nullptr);
  return file;
}

} // namespace

TEST(PDFDocumentWriter, WritesPagesFontsDestinationsLinksAndInfo) {
  if (!test::toolExists("qpdf") || !test::toolExists("pdfinfo") || !test::toolExists("pdftotext") ||
      !std::filesystem::exists(kDocumentWriterTestFont)) {
    GTEST_SKIP() << "qpdf, poppler-utils and cmr10.pfb are needed";
  }
  std::string const fontBytes = documentWriterTestRead(kDocumentWriterTestFont);
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("document.pdf");
  std::string const file = documentWriterTestFile(fontBytes, 1781524800);
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before qpdf opens it; a named stream would have to be closed first.
  std::ofstream(path, std::ios::binary) << file;

  // qpdf exits with a nonzero code for warnings as well as errors, so the file has to pass without
  // either.
  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The page range makes pdfinfo print one size line for each page, which the last two expected
  // strings rely on.
  std::string const info = test::runCommand("pdfinfo -f 1 -l 2 '" + path + "'").output;
  for (char const* line : {"Title:           Title é", "Author:          An Author", "Subject:         A Subject",
                           "Keywords:        tex, pdf", "Creator:         ZendriTeX test", "Pages:           2",
                           "Page    1 size:  300 x 800 pts", "Page    2 size:  400 x 500 pts"}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  }
  // Searched in the raw bytes, so the date must stand uncompressed in the file. 1781524800 seconds
  // is 20619 days and 12 hours after the epoch, which is noon UTC on 15 June 2026.
  EXPECT_NE(file.find("/CreationDate (D:20260615120000Z)"), std::string::npos);
  std::string const dests = test::runCommand("pdfinfo -dests '" + path + "'").output;
  // The first of two equal names stands.
  EXPECT_NE(dests.find("[ XYZ   10  750 null      ] \"sec(1)\\x\""), std::string::npos) << dests;
  EXPECT_NE(dests.find("[ XYZ    5    6 null      ] \"caf\u00e9\""), std::string::npos) << dests;
  EXPECT_EQ(test::runCommand("pdftotext -f 1 -l 1 '" + path + "' -").output, "Hello\n\n\f");
  if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    EXPECT_EQ(test::runCommand("pdftotext -f 2 -l 2 '" + path + "' -").output, "hey\n\n\f");
  }
  auto const links = test::qpdfLinksOf(path);
  // The outer list is by page and the inner one by link, in the order given to addPage. The sizes
  // are asserted, not just expected, because the lines after them index into the lists.
  ASSERT_EQ(links.size(), 2u);
  ASSERT_EQ(links[0].size(), 1u);
  EXPECT_EQ(links[0][0].uri, "https://example.com/a(b");
  // A PDF rectangle is stored as two corners, so origin and size become 10 + 100 = 110 and 750 +
  // 20 = 770.
  EXPECT_EQ(links[0][0].rect, (std::vector<double>{10, 750, 110, 770}));
  ASSERT_EQ(links[1].size(), 4u);
  EXPECT_EQ(links[1][0].dest, "sec(1)\\x");
  // From x = 60 with width -40 the corners are 20 and 60; from y = 40 with height -10 they are 30
  // and 40.
  EXPECT_EQ(links[1][0].rect, (std::vector<double>{20, 30, 60, 40})) << "a rectangle of negative size is set right";
  EXPECT_EQ(links[1][1].dest, "nowhere");
  EXPECT_EQ(links[1][2].dest, "caf\u00e9");
  EXPECT_EQ(links[1][3].dest, "\u20ac");

  // The same input gives the same bytes; another time changes the date and the /ID only.
  EXPECT_EQ(documentWriterTestFile(fontBytes, 1781524800), file);
  std::string const later = documentWriterTestFile(fontBytes, 1781524801);
  // Equal length is what allows the comparison by index below; one byte inserted would shift
  // everything after it.
  ASSERT_EQ(later.size(), file.size());
  size_t differences = 0;
  for (size_t index = 0; index < file.size(); ++index) {
    differences += file[index] != later[index] ? 1 : 0;
  }
  EXPECT_GE(differences, 1u);
  // The time moves from second 00 to 01, which changes one digit, and the /ID holds two strings of
  // 32 digits: at most 1 + 64 = 65 differences. Some digits may happen to agree, hence a range and
  // not an exact count.
  EXPECT_LE(differences, 1u + 32u * 2u) << "the date's last digit and the /ID's hexadecimal digits";
}

TEST(PDFDocumentWriter, ADocumentWithoutPagesIsClean) {
  if (!test::toolExists("qpdf")) {
    GTEST_SKIP() << "qpdf is needed";
  }
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("empty.pdf");
  PDFDocumentWriter writer(PDFDocumentWriter::Info{});
  std::string file;
  ASSERT_EQ(writer.finish(0, file), nullptr);
  std::ofstream(path, std::ios::binary) << file;
  EXPECT_EQ(test::runCommand("qpdf --check '" + path + "' >/dev/null 2>&1").exitCode, 0);
  test::QPDFDocumentFacts const facts = test::qpdfDocumentFacts(path);
  EXPECT_EQ(facts.pageCount, 0u);
  for (char const* key : {"Title", "Author", "Subject", "Keywords", "Creator"}) {
    EXPECT_EQ(facts.infoStrings.count(key), 1u) << key << " is written, empty";
  }
}

// The /ID hashes the pages' content: one byte changed anywhere (in a whole word of the hash's
// steps or in the tail after them) or moved to another page gives another /ID.
TEST(PDFDocumentWriter, EveryByteOfTheContentChangesTheID) {
  std::string const content = "0 0 10 10 re f\n0 0 20 20 re f\n1 g\n"; // 34 bytes: four words and a tail
  // Each call uses a fresh writer with the same empty information, page size and time, so only the
  // content and its division into pages can change the result. It returns the text from "/ID [" up
  // to the closing bracket, or an empty string if there is none.
  auto const idOf = [](std::vector<std::string> const& pages) {
    PDFDocumentWriter writer(PDFDocumentWriter::Info{});
    for (std::string const& page : pages) {
      writer.addPage(hxc::Size(100, 100), page, {}, {});
    }
    std::string file;
    EXPECT_EQ(writer.finish(1781524800, file), nullptr);
    size_t const id = file.find("/ID [");
    return id == std::string::npos ? std::string() : file.substr(id, file.find(']', id) - id);
  };
  ASSERT_EQ(content.size(), 34u);
  std::set<std::string> ids = {idOf({content})};
  ASSERT_FALSE(ids.begin()->empty());
  // With words of 8 bytes these are both ends of the first word, the start of the second, the
  // middle of the third, the end of the fourth, and both bytes of the tail.
  for (size_t index : {size_t(0), size_t(7), size_t(8), size_t(20), size_t(31), size_t(32), size_t(33)}) {
    std::string changed = content;
    // Flipping the lowest bit is the smallest possible change and keeps the length: at index 0,
    // '0' becomes '1'.
    changed[index] = char(changed[index] ^ 0x01);
    // insert reports false for a value already in the set, so each /ID is compared with all
    // earlier ones, not just with the original's.
    EXPECT_TRUE(ids.insert(idOf({changed})).second) << "byte " << index;
  }
  EXPECT_TRUE(ids.insert(idOf({content + " "})).second) << "a byte more";
  EXPECT_TRUE(ids.insert(idOf({content, ""})).second) << "another page";
  // The cut at 16 falls between two words, so the pages joined hold exactly the original bytes and
  // only the page boundary differs.
  EXPECT_TRUE(ids.insert(idOf({content.substr(0, 16), content.substr(16)})).second) << "split over two pages";
  EXPECT_EQ(ids.count(idOf({content})), 1u) << "the same content, the same /ID";
}

// A font named only for a page that was then discarded (drawn again through cairo) is not
// embedded: no subset is made for a page nobody sees.
TEST(PDFDocumentWriter, AFontOnlyADiscardedPageNamedIsLeftOut) {
  if (!test::toolExists("qpdf") || !std::filesystem::exists(kDocumentWriterTestFont)) {
    GTEST_SKIP() << "qpdf and cmr10.pfb are needed";
  }
  std::string const fontBytes = documentWriterTestRead(kDocumentWriterTestFont);
  PDFDocumentWriter writer(PDFDocumentWriter::Info{});
  auto [font, error] = writer.type1Font(&fontBytes, fontBytes);
  ASSERT_EQ(error, nullptr) << error;
  PDFType1Font::Code const code = font->codeFor(36);
  (void)writer.fontResource(font, code.font);
  // Comes after the font's name was requested and before the next page is added, so the name
  // belongs to the discarded page and not to the one written.
  writer.discardPageResources();
  writer.addPage(hxc::Size(100, 100), "0 0 10 10 re f\n", {}, {});
  std::string file;
  ASSERT_EQ(writer.finish(0, file), nullptr);
  std::string const unpacked = test::unpackedPDF(file);
  // Shows that the unpacked text is readable; without it the two searches below would also succeed
  // on an empty string.
  ASSERT_NE(unpacked.find("/Type /Catalog"), std::string::npos);
  // As a prefix this also rules out /FontFile2 and /FontFile3.
  EXPECT_EQ(unpacked.find("/FontFile"), std::string::npos);
  EXPECT_EQ(unpacked.find("CMR10"), std::string::npos);
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("discarded.pdf");
  std::ofstream(path, std::ios::binary) << file;
  EXPECT_EQ(test::runCommand("qpdf --check '" + path + "' >/dev/null 2>&1").exitCode, 0);
}

TEST(PDFDocumentWriter, AFontThatCannotBeEmbeddedIsAnErrorOnce) {
  PDFDocumentWriter writer(PDFDocumentWriter::Info{});
  // The data stops right after eexec, so the header names a font but no encrypted part follows.
  std::string const damaged = "%!PS-AdobeFont-1.0: Broken\n/FontName /Broken def currentfile eexec\n";
  auto [font, error] = writer.type1Font(&damaged, damaged);
  EXPECT_EQ(font, nullptr);
  ASSERT_NE(error, nullptr);
  auto [again, secondError] = writer.type1Font(&damaged, damaged);
  EXPECT_EQ(again, nullptr);
  // A null error alone does not mean there is a font: on a repeated request with the same address
  // both results are null, so a caller has to test the font pointer.
  EXPECT_EQ(secondError, nullptr) << "the failure is reported once; the caller falls back";
}

} // namespace hxt::coregraphics
