// The fonts of PDF pages as text extraction reads them: composite fonts as xelatex makes them
// (Type 0 over CID fonts of both kinds, with their W and DW widths) read as poppler reads them,
// character by character with the same boxes, and as pdftotext reads their words; and simple
// fonts under each encoding rule (MacRoman, WinAnsi, MacExpert, an encoding dictionary, a
// ToUnicode map, none), against pdftotext where the rules agree with it and pinned where they
// knowingly differ.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "core/display/DisplayablePDF.h"
#include "core/display/DisplayableSelectController.h"
#include "core/display/PDFFonts.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"

namespace zd {
namespace {

std::u32string fontsTestCharacters(DisplayableCharacterInformation& information) {
  std::u32string text;
  for (uint64_t i = 0; i < information.numberOfCharacters(); ++i) {
    text.push_back(static_cast<char32_t>(information.characterAtIndex(i)));
  }
  return text;
}

std::vector<std::string> fontsTestWords(std::string const& text) {
  std::istringstream words(text);
  return {std::istream_iterator<std::string>(words), {}};
}

// xelatex embeds OpenType (CFF) fonts as Type 0 over CIDFontType0 and TrueType fonts over
// CIDFontType2, each with a W array of the glyphs used.
TEST(PDFFonts, CompositeFontsReadAsPopplerAndPdftotextReadThem) {
  if (displaytest::runCommand("command -v xelatex").status != 0) {
    GTEST_SKIP() << "xelatex is not installed";
  }
  test::ScratchFolder folder;
  std::filesystem::path const tex = folder.path("composite.tex");
  displaytest::writeText(tex, "\\documentclass{article}\n\\usepackage{fontspec}\n"
                              "\\newfontfamily\\dejavu{DejaVu Sans}\n\\pagestyle{empty}\n\\begin{document}\n"
                              "Composite fonts carry widths: caf\u00e9, na\u00efve, \u00c5ngstr\u00f6m.\n\n"
                              "{\\dejavu TrueType glyphs: wide W and narrow i, \u00fcber.}\n\\end{document}\n");
  ASSERT_EQ(displaytest::runCommand("cd " + displaytest::quoted(folder.root()) +
                                    " && xelatex -interaction=nonstopmode composite.tex >/dev/null")
                .status,
            0);
  std::string const pdf = folder.path("composite.pdf");
  std::string const fonts = displaytest::runCommand("pdffonts " + displaytest::quoted(pdf)).output;
  ASSERT_NE(fonts.find("CID Type 0C"), std::string::npos) << fonts;
  ASSERT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;

  auto document = std::make_shared<DisplayablePDF>();
  ASSERT_EQ(document->init(hxc::String(pdf)), nullptr);
  auto page = document->pageAtIndex(1);
  auto information = page ? page->characterInformation() : nullptr;
  ASSERT_NE(information, nullptr);
  double const height = page->pageRect().size.height;
  // Character by character against poppler: the same characters, and boxes whose left and
  // right edges (the advances the W arrays give) agree.
  std::vector<displaytest::PopplerCharacter> theirs;
  for (auto const& character : displaytest::popplerCharacters(pdf, 0)) {
    if (character.character > U' ') {
      theirs.push_back(character);
    }
  }
  size_t k = 0;
  for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
    char32_t const unit = information->characterAtIndex(i);
    if (unit <= U' ') {
      continue;
    }
    ASSERT_LT(k, theirs.size());
    ASSERT_EQ(unit, theirs[k].character) << "at " << i;
    hxc::Rect const mine = information->rectForCharacterAtIndex(i);
    EXPECT_NEAR(mine.minx(), theirs[k].box.minx(), 0.5) << "left of " << i;
    EXPECT_NEAR(mine.maxy(), height - theirs[k].box.miny(), 1.0) << "top of " << i;
    if (i + 1 < information->numberOfCharacters() && information->characterAtIndex(i + 1) > U' ') {
      // poppler ends a character where the next one of its word begins (under a kern, before
      // the advance the font's widths give).
      hxc::Rect const next = information->rectForCharacterAtIndex(i + 1);
      double const right = next.minx() < mine.maxx() && next.minx() > mine.minx() ? next.minx() : mine.maxx();
      EXPECT_NEAR(right, theirs[k].box.maxx(), 0.5) << "right of " << i;
    }
    ++k;
  }
  EXPECT_EQ(k, theirs.size());
  EXPECT_GT(k, 60u);
  // The words are pdftotext's.
  DisplayableSelectController selection;
  ASSERT_EQ(selection.init(information), nullptr);
  std::string const ours = selection.entirePageString().getStdString();
  std::string const expected = displaytest::runCommand("pdftotext -raw " + displaytest::quoted(pdf) + " -").output;
  EXPECT_EQ(fontsTestWords(ours), fontsTestWords(expected));
  EXPECT_NE(ours.find("\u00c5ngstr\u00f6m"), std::string::npos) << ours;
}

// A hand-made Type 0 font: the W array's forms (a list from a code, a range with one width), a
// real number inside a list (skipped: the code takes DW), and DW for codes W leaves out. Each
// character's box is as wide as its width at 10 points.
TEST(PDFFonts, CompositeWidthsFollowTheWArrayAndDW) {
  std::string const cmap = "begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "beginbfrange <0001> <000B> <0061> endbfrange\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      displaytest::pdfStream("", "BT /F1 10 Tf 20 100 Td <00010002000300050006000700080009000A000B> Tj ET"),
      "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /DW 250 /W [1 [500 600] 5 7 300 10 [400] 11 [700.5]] >>",
      displaytest::pdfStream("", cmap),
  };
  test::ScratchFolder folder;
  std::string const pdf = folder.path("widths.pdf");
  test::writeFile(pdf, displaytest::makePDF(objects));
  auto document = std::make_shared<DisplayablePDF>();
  ASSERT_EQ(document->init(hxc::String(pdf)), nullptr);
  auto information = document->pageAtIndex(1)->characterInformation();
  ASSERT_NE(information, nullptr);
  EXPECT_EQ(fontsTestCharacters(*information), U"abcefghijk");
  // Codes 1 2 3 5 6 7 8 9 10 11.
  std::vector<double> const widths{5.0, 6.0, 2.5, 3.0, 3.0, 3.0, 2.5, 2.5, 4.0, 2.5};
  ASSERT_EQ(information->numberOfCharacters(), widths.size());
  for (size_t i = 0; i < widths.size(); ++i) {
    EXPECT_NEAR(information->rectForCharacterAtIndex(i).size.width, widths[i], 1e-6) << "character " << i;
  }
}

// A one-page document showing the bytes in Helvetica (not embedded) with the font's encoding
// entry; `toUnicode`, when given, adds a ToUnicode map of c, a and f to themselves and of the
// byte 0xE9 to "X".
std::string fontsTestSimpleDocument(std::string const& encodingEntry, std::string const& bytes, bool toUnicode) {
  std::string escaped;
  for (char const c : bytes) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
    escaped += octal;
  }
  std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + encodingEntry;
  if (toUnicode) {
    font += " /ToUnicode 6 0 R";
  }
  font += " >>";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      displaytest::pdfStream("", "BT /F1 12 Tf 20 100 Td (" + escaped + ") Tj ET"),
      font,
      displaytest::pdfStream("", "begincodespacerange <00> <FF> endcodespacerange\n"
                                 "beginbfchar <63> <0063> <61> <0061> <66> <0066> <E9> <0058> endbfchar\n"),
  };
  return displaytest::makePDF(objects);
}

TEST(PDFFonts, SimpleFontsDecodeByTheirEncoding) {
  struct Case {
    char const* name;
    char const* encoding;
    std::string bytes;
    bool toUnicode;
    std::u32string ours;
    bool asPdftotext; // pdftotext reads the same text
  };
  std::vector<Case> const cases = {
      {"WinAnsi", "/Encoding /WinAnsiEncoding", "caf\xE9 \x80", false, U"caf\u00e9 \u20ac", true},
      {"MacRoman", "/Encoding /MacRomanEncoding", "caf\x8E \xA5", false, U"caf\u00e9 \u2022", true},
      {"an encoding dictionary by its base", "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding >>",
       "na\xEFve", false, U"na\u00efve", true},
      // The map the producer wrote says what the text is, before any code page (as pdftotext reads it).
      {"WinAnsi under a ToUnicode map", "/Encoding /WinAnsiEncoding", "caf\xE9", true, U"cafX", true},
      {"a ToUnicode map alone", "", "caf\xE9", true, U"cafX", true},
      // MacExpert reads as Mac OS Roman; the differences of a dictionary are not read.
      {"MacExpert", "/Encoding /MacExpertEncoding", "caf\x8E", false, U"caf\u00e9", false},
      {"differences left out", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>", "AB", false,
       U"AB", false},
      // Neither: 7-bit bytes as themselves, the others as 0.
      {"no encoding", "", std::string("caf\xE9", 4), false, std::u32string(U"caf") + char32_t(0), false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder folder;
    std::string const pdf = folder.path("simple.pdf");
    test::writeFile(pdf, fontsTestSimpleDocument(c.encoding, c.bytes, c.toUnicode));
    auto document = std::make_shared<DisplayablePDF>();
    ASSERT_EQ(document->init(hxc::String(pdf)), nullptr);
    auto information = document->pageAtIndex(1)->characterInformation();
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(fontsTestCharacters(*information), c.ours);
    if (c.asPdftotext) {
      std::string const theirs = displaytest::runCommand("pdftotext -enc UTF-8 " + displaytest::quoted(pdf) + " -").output;
      hxc::String ours;
      ours.loadStorageFromUTF32(c.ours.data(), c.ours.size());
      EXPECT_EQ(fontsTestWords(theirs), fontsTestWords(ours.getStdString()));
    }
  }
}

} // namespace
} // namespace zd
