// Text extraction from PDF pages: hand-made pages for the operators, inherited resources and
// rotations, and pdflatex pages compared with poppler's own boxes and pdftotext's text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "common/core/Data.h"
#include "core/display/DisplayableNodeDocument.h"
#include "core/display/DisplayablePDF.h"
#include "core/display/DisplayableSelectController.h"
#include "core/display/PDFPageCharacterExtracter.h"
#include "tex/output/CGPDFNodeOutput.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"

namespace zd {
namespace {

using displaytest::makePDF;
using displaytest::pdfStream;

// A Type 1 font whose codes 0x41 ('A') to 0x44 are 500 units wide and whose code 0x0C is the fi
// ligature (600 wide), with a ToUnicode map; ascent 700, descent −200.
std::vector<std::string> extractionFontObjects(int firstNumber) {
  std::string const cmap = "begincodespacerange <00> <FF> endcodespacerange\n"
                           "beginbfchar <0C> <00660069> endbfchar\n"
                           "beginbfrange <41> <44> <0041> <20> <20> <0020> endbfrange\n";
  std::string const n = std::to_string(firstNumber);
  std::vector<std::string> objects;
  std::string widths = "[";
  for (int code = 12; code <= 68; ++code) {
    widths += code == 12 ? "600 " : (code >= 0x41 ? "500 " : (code == 32 ? "250 " : "0 "));
  }
  widths += "]";
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 12 /LastChar 68 /Widths " + widths +
                    " /FontDescriptor " + std::to_string(firstNumber + 1) + " 0 R /ToUnicode " +
                    std::to_string(firstNumber + 2) + " 0 R >>");
  objects.push_back("<< /Type /FontDescriptor /FontName /Test /Ascent 700 /Descent -200 /Flags 4 >>");
  objects.push_back(pdfStream("", cmap));
  (void)n;
  return objects;
}

// A one-page document: the page tree node carries what the page inherits.
std::string extractionDocument(std::string const& content, std::string const& treeAttributes,
                               std::string const& pageAttributes) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 " + treeAttributes + " >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + pageAttributes + " >>",
      pdfStream("", content),
  };
  for (std::string const& font : extractionFontObjects(5)) {
    objects.push_back(font);
  }
  return makePDF(objects);
}

std::shared_ptr<DisplayablePage> extractionPage(test::ScratchFolder const& folder, std::string const& bytes,
                                                std::shared_ptr<DisplayablePDF>& document) {
  std::string const path = folder.path("page.pdf");
  test::writeFile(path, bytes);
  document = std::make_shared<DisplayablePDF>();
  EXPECT_EQ(document->init(hxc::String(path)), nullptr);
  return document->pageAtIndex(1);
}

std::string extractionText(DisplayableCharacterInformation& information) {
  std::string text;
  for (uint64_t i = 0; i < information.numberOfCharacters(); ++i) {
    text += char(information.characterAtIndex(i));
  }
  return text;
}

void extractionExpectRect(hxc::Rect const& actual, hxc::Rect const& expected, char const* what) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6) << what;
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6) << what;
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6) << what;
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6) << what;
}

TEST(PDFTextExtraction, InheritedResourcesBoxesAndLigatures) {
  test::ScratchFolder folder;
  // Resources and the media box come from the page tree; the size is in the text matrix, as our
  // own PDFs write it.
  std::string const content = "BT /F1 1 Tf 10 0 0 10 100 700 Tm (A\\014B) Tj ET";
  std::shared_ptr<DisplayablePDF> document;
  auto page = extractionPage(folder,
                             extractionDocument(content, "/Resources << /Font << /F1 5 0 R >> >> /MediaBox [0 0 600 800]", ""),
                             document);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pageRect().size, hxc::Size(600, 800));
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  ASSERT_EQ(extractionText(*information), "AfiB");
  extractionExpectRect(information->rectForCharacterAtIndex(0), hxc::Rect(100, 698, 5, 9), "A");
  // The ligature's 6 points are split over its two letters.
  extractionExpectRect(information->rectForCharacterAtIndex(1), hxc::Rect(105, 698, 3, 9), "f");
  extractionExpectRect(information->rectForCharacterAtIndex(2), hxc::Rect(108, 698, 3, 9), "i");
  extractionExpectRect(information->rectForCharacterAtIndex(3), hxc::Rect(111, 698, 5, 9), "B");
}

TEST(PDFTextExtraction, OperatorsSpacingAndStateStack) {
  test::ScratchFolder folder;
  // TJ adjustments move without adding characters; Tc and Tw widen the advance; q/Q restore the
  // font and matrices; an unmatched Q is ignored and the text after it still counts.
  std::string const content = "q BT /F1 10 Tf 100 700 Td [(A) -1000 (B)] TJ 2 Tc 3 Tw ( C) Tj ET Q Q Q "
                              "BT /F1 10 Tf 14 TL 50 500 Td (D) Tj T* (A) ' ET";
  std::shared_ptr<DisplayablePDF> document;
  auto page = extractionPage(folder, extractionDocument(content, "/MediaBox [0 0 600 800]", "/Resources << /Font << /F1 5 0 R >> >>"),
                             document);
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  ASSERT_EQ(extractionText(*information), "AB CDA");
  EXPECT_NEAR(information->rectForCharacterAtIndex(1).origin.x, 115.0, 1e-6); // 100 + 5 + 10
  // The space: 2.5 + Tc 2 + Tw 3.
  EXPECT_NEAR(information->rectForCharacterAtIndex(2).size.width, 7.5, 1e-6);
  EXPECT_NEAR(information->rectForCharacterAtIndex(3).origin.x, 127.5, 1e-6);
  EXPECT_NEAR(information->rectForCharacterAtIndex(4).origin.x, 50.0, 1e-6);
  EXPECT_NEAR(information->rectForCharacterAtIndex(5).origin.y, 500 - 28 - 2, 1e-6);
}

TEST(PDFTextExtraction, TurnedTextAndRotatedPages) {
  test::ScratchFolder folder;
  // Text turned a quarter turn (first matrix component 0): no division by zero, a box along y.
  std::string const content = "BT /F1 10 Tf 0 1 -1 0 300 100 Tm (AB) Tj ET";
  struct Case {
    int rotation;
    hxc::Size size;
    hxc::Rect firstBox;
  };
  // Unrotated, the A covers x 298..307 (descent 2 to the right of the baseline, ascent 7 to
  // the left... turned: x from 300 − 7 to 300 + 2) and y 100..105.
  Case const cases[] = {
      {0, {600, 800}, {293, 100, 9, 5}},
      {90, {800, 600}, {100, 600 - 302, 5, 9}},
      {180, {600, 800}, {600 - 302, 800 - 105, 9, 5}},
      {270, {800, 600}, {800 - 105, 293, 5, 9}},
  };
  for (Case const& c : cases) {
    std::shared_ptr<DisplayablePDF> document;
    std::string const tree = "/MediaBox [0 0 600 800] /Rotate " + std::to_string(c.rotation) +
                             " /Resources << /Font << /F1 5 0 R >> >>";
    auto page = extractionPage(folder, extractionDocument(content, tree, ""), document);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageAngle(), double(c.rotation));
    EXPECT_EQ(page->pageRect().size, c.size) << c.rotation;
    auto information = page->characterInformation();
    ASSERT_NE(information, nullptr);
    ASSERT_EQ(information->numberOfCharacters(), 2u);
    extractionExpectRect(information->rectForCharacterAtIndex(0), c.firstBox, std::to_string(c.rotation).c_str());
  }
}

TEST(PDFTextExtraction, BrokenContentKeepsWhatWasRead) {
  test::ScratchFolder folder;
  std::string const content = "BT /F1 10 Tf 100 700 Td (AB) Tj (C) 5 Tj /F9 10 Tf (D) Tj ET ] ] >> (";
  std::shared_ptr<DisplayablePDF> document;
  auto page = extractionPage(folder, extractionDocument(content, "/MediaBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> >>", ""),
                             document);
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  EXPECT_EQ(extractionText(*information), "AB");
}

// ---- Against poppler and pdftotext, on documents made now by pdflatex and our engine ----

std::filesystem::path extractionPdflatexFixture(test::ScratchFolder const& folder) {
  std::filesystem::path const tex = folder.path("doc.tex");
  displaytest::writeText(tex, "\\documentclass{article}\n\\input glyphtounicode\n\\pdfgentounicode=1\n"
                              "\\begin{document}\n\\section{First findings}\n"
                              "The first office staff were fluffy and efficient; they fixed the affine maps.\n"
                              "A second paragraph with \\textit{italic words} and \\textbf{bold ones}.\n"
                              "\\end{document}\n");
  if (!displaytest::runPdflatex(tex)) {
    return {};
  }
  return folder.path("doc.pdf");
}

// Our characters (spaces left out) against poppler's (white space left out), in order.
void expectBoxesAsPoppler(std::string const& pdf, DisplayableCharacterInformation& ours, double pageHeight) {
  std::vector<displaytest::PopplerCharacter> theirs;
  for (auto const& character : displaytest::popplerCharacters(pdf, 0)) {
    if (character.character > U' ') {
      theirs.push_back(character);
    }
  }
  size_t k = 0;
  size_t compared = 0;
  for (uint64_t i = 0; i < ours.numberOfCharacters(); ++i) {
    uint32_t const unit = ours.characterAtIndex(i);
    if (unit <= U' ') {
      continue;
    }
    ASSERT_LT(k, theirs.size()) << "more characters than poppler's";
    ASSERT_EQ(char32_t(unit), theirs[k].character) << "at " << i;
    hxc::Rect const mine = ours.rectForCharacterAtIndex(i);
    hxc::Rect const box = theirs[k].box;
    EXPECT_NEAR(mine.minx(), box.minx(), 0.5) << "left of " << i << " " << char(unit);
    // poppler ends a character where the next one of its word begins: under a kern that pulls
    // the next glyph over this one, its box is narrower than the glyph's advance.
    double right = mine.maxx();
    if (i + 1 < ours.numberOfCharacters()) {
      hxc::Rect const next = ours.rectForCharacterAtIndex(i + 1);
      if (next.minx() < right && next.minx() > mine.minx() && std::fabs(next.miny() - mine.miny()) < 0.01) {
        right = next.minx();
      }
    }
    EXPECT_NEAR(right, box.maxx(), 0.5) << "right of " << i << " " << char(unit);
    EXPECT_NEAR(mine.maxy(), pageHeight - box.miny(), 0.5) << "top of " << i;
    EXPECT_NEAR(mine.miny(), pageHeight - box.maxy(), 0.5) << "bottom of " << i;
    ++k;
    ++compared;
  }
  EXPECT_EQ(k, theirs.size());
  EXPECT_GT(compared, 50u);
}

TEST(PDFTextExtraction, PdflatexBoxesAsPopplerAndTextAsPdftotext) {
  test::ScratchFolder folder;
  std::filesystem::path const pdf = extractionPdflatexFixture(folder);
  ASSERT_FALSE(pdf.empty()) << "pdflatex did not run";
  auto document = std::make_shared<DisplayablePDF>();
  ASSERT_EQ(document->init(hxc::String(pdf.string())), nullptr);
  auto page = document->pageAtIndex(1);
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  expectBoxesAsPoppler(pdf.string(), *information, page->pageRect().size.height);
  // The page's words are pdftotext's.
  DisplayableSelectController selection;
  ASSERT_EQ(selection.init(information), nullptr);
  std::string const ours = selection.entirePageString().getStdString();
  std::string const theirs = displaytest::runCommand("pdftotext -raw " + displaytest::quoted(pdf.string()) + " -").output;
  std::istringstream ourWords(ours), theirWords(theirs);
  std::vector<std::string> a{std::istream_iterator<std::string>(ourWords), {}};
  std::vector<std::string> b{std::istream_iterator<std::string>(theirWords), {}};
  EXPECT_EQ(a, b);
  EXPECT_NE(ours.find("first office staff were fluffy and efficient;"), std::string::npos) << ours;
}

TEST(PDFTextExtraction, EngineBoxesAsPoppler) {
  test::ScratchFolder folder;
  std::filesystem::path const tex = folder.path("engine.tex");
  displaytest::writeText(tex, "\\documentclass{article}\n\\begin{document}\n"
                              "The first office staff were fluffy and efficient.\n\n"
                              "Another paragraph of plain words.\n\\end{document}\n");
  displaytest::EngineOutput const output = displaytest::typesetWithEngine(tex);
  ASSERT_TRUE(output.document) << output.problem;
  // Our engine's PDF of the document, as a typeset writes it, read back as a PDF.
  hxc::String const pdf(folder.path("engine.pdf"));
  {
    hxt::CGPDFNodeOutput writer;
    ASSERT_EQ(writer.init(output.fileAccessSet, pdf.getStdString(), hxt::Metadata{}), nullptr);
    output.document->writeToOutput(writer);
    ASSERT_EQ(writer.writeToDiskAndCleanup(), nullptr);
  }
  auto document = std::make_shared<DisplayablePDF>();
  ASSERT_EQ(document->init(pdf), nullptr);
  auto page = document->pageAtIndex(1);
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  expectBoxesAsPoppler(pdf.getStdString(), *information, page->pageRect().size.height);
}

} // namespace
} // namespace zd
