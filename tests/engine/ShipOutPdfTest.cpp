// Shipped pages against pdftex's: the same input is typeset by our engine (its pages written
// with the PDF writer) and by `pdftex -ini -etex` with \pdfoutput=1 on a page of our A4 media
// box, both with plain TeX read first where the case asks for it (ours from our plain format).
// The two files must have the same number of pages and the same text (pdftotext -raw, in the
// order the pages draw it, ligatures spelt out), every word must stand where pdftex puts it
// (pdftotext -bbox: left and right edges within 0.5pt), and qpdf must find our file clean.
// Vertically, a word's box reaches from the font's ascent above the baseline to its descent
// below, which the two PDF writers take from different places: for a text font the boxes'
// middles agree within 0.5pt, and every word of one font and size is moved by the same amount
// (within 0.5pt), so the baselines agree.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/output/PDFPeerSupport.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/output/CGPDFNodeOutput.h"

namespace hxt::test {
namespace {

struct PdfCase {
  char const* name;
  bool plain; // plain TeX first (ours: from our plain format)
  char const* input;
};

PdfCase const kCases[] = {
    {"initex-boxes", false,
     "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6\n"
     "\\font\\rm=cmr10 \\font\\bf=cmbx10 \\rm \\baselineskip=12pt\n"
     "\\shipout\\hbox{Hello, official world! {\\bf Bold} fluffy ``quotes''}\n"
     "\\count0=2\n"
     "\\shipout\\vbox{\\hsize=200pt\n"
     "  \\hbox to 200pt{Aligned\\leaders\\hbox to 12pt{\\hss.\\hss}\\hfil 12}\n"
     "  \\hbox to 200pt{Centred\\cleaders\\hbox to 12pt{\\hss.\\hss}\\hfil 34}\n"
     "  \\hbox to 200pt{Expanded\\xleaders\\hbox to 12pt{\\hss.\\hss}\\hfil 56}\n"
     "  \\kern 3pt\\hrule\\kern 3pt\n"
     "  \\moveright 20pt\\hbox{Shifted \\raise 2pt\\hbox{raised} \\lower 2pt\\hbox{lowered}}\n"
     "  \\hbox to 200pt{\\hskip 0pt plus 1fil Stretched\\hskip 10pt plus 1fil words\\hskip 0pt "
     "plus 1fil}\n"
     "  \\hbox to 60pt{Shrunk\\hskip 20pt minus 20pt words}\n"
     "  \\vskip 10pt\\leaders\\vbox to 14pt{\\vfil\\hbox{leader line}}\\vskip 50pt\n"
     "  \\hbox{\\vrule height 8pt depth 2pt width 1pt\\ last line}}\n"
     "\\voffset=10pt \\hoffset=-5pt \\shipout\\hbox{Offset page}\n"
     "\\end\n"},
    {"initex-texxet", false,
     "\\catcode`\\{=1 \\catcode`\\}=2\n"
     "\\font\\rm=cmr10 \\rm \\TeXXeTstate=1\n"
     "\\shipout\\vbox{\\hbox{left \\beginR right to left\\endR{} back}\n"
     "  \\hbox{\\beginR outer \\beginL inner left\\endL{} outer\\endR}\n"
     "  \\hbox{\\beginR boxed \\hbox{whole box} and\\hskip 5pt plus 1fil glue\\endR}}\n"
     "\\end\n"},
    {"plain-story", true,
     "\\shipout\\vbox{\\hsize=4in \\parindent=20pt\n"
     "\\centerline{\\bf A Short Story}\n"
     "\\medskip\n"
     "Once upon a time there was a typesetting engine that wanted to put words on paper.\n"
     "It learned to break paragraphs into lines, to hyphenate long words like\n"
     "``typesetting'' and ``hyphenation'', and to set formulas such as $a^2+b^2=c^2$ and\n"
     "$x_{i+1} = {x_i\\over 2}$.\n"
     "$$f(x) = (x+1)(x-1).$$\n"
     "\\halign{#\\hfil\\quad&\\hfil#\\cr Apples&3\\cr Pears&12\\cr Plums&145\\cr}\n"
     "\\medskip\\hrule\\medskip\n"
     "\\line{Contents\\dotfill 7}\n"
     "{\\it The end.}\\par}\n"
     "\\count0=2 \\shipout\\hbox{\\tt typewriter \\sl slanted}\n"
     "\\end\n"},
};

std::string withLigaturesSpelt(std::string text) {
  static std::pair<char const*, char const*> const ligatures[] = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"},
      {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}};
  for (auto const& [ligature, letters] : ligatures) {
    for (size_t at = text.find(ligature); at != std::string::npos; at = text.find(ligature, at)) {
      text.replace(at, std::string(ligature).size(), letters);
    }
  }
  return text;
}

// Typesets the case both ways and compares the two files.
void comparePagesWithPdftex(PdfCase const& c) {
  if (!pdftexIsInstalled() || !havePeer("pdftotext") || !havePeer("qpdf")) {
    GTEST_SKIP() << "pdftex, pdftotext or qpdf is not installed";
  }
  if (c.plain && !plainFormat()) {
    GTEST_SKIP() << "no plain format (no TeX distribution)";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdf");
  std::filesystem::create_directories(folder);

  // Ours.
  EngineRunner::Outcome const outcome = c.plain ? runFromPlainFormat(c.input) : runInitexJob(c.input);
  ASSERT_EQ(outcome.result->resultCode, 0) << outcome.log;
  std::shared_ptr<NodeDocument> const document = outcome.result->createDocument();
  std::string const ours = (folder / "ours.pdf").string();
  {
    CGPDFNodeOutput output;
    ASSERT_EQ(output.init(outcome.result->fileAccessSet, ours, Metadata{}), nullptr);
    document->writeToOutput(output);
    ASSERT_EQ(output.writeToDiskAndCleanup(), nullptr);
  }
  EXPECT_EQ(outcome.log.find("internalError"), std::string::npos) << outcome.log;

  // pdftex's, on a page of the same size.
  std::ofstream(folder / "case.tex") << c.input;
  std::ofstream(folder / "theirs.tex")
      << (c.plain ? "\\input plain " : "") << "\\pdfoutput=1 \\pdfpagewidth=595.276bp "
      << "\\pdfpageheight=841.89bp \\input case\n";
  (void)std::system(("cd " + shellQuoted(folder.string()) +
                     " && pdftex -ini -etex -interaction=nonstopmode theirs.tex >/dev/null 2>&1")
                        .c_str());
  std::string const theirs = (folder / "theirs.pdf").string();
  ASSERT_TRUE(std::filesystem::exists(theirs)) << readWholeFile(folder / "theirs.log");

  PeerRun const check = runPeer("qpdf --check " + shellQuoted(ours));
  EXPECT_EQ(check.status, 0) << check.output;
  auto pageCount = [](std::string const& path) {
    PeerRun const info = runPeer("pdfinfo " + shellQuoted(path));
    size_t const at = info.output.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.output.substr(at + 6));
  };
  EXPECT_EQ(pageCount(ours), pageCount(theirs));
  EXPECT_EQ(withLigaturesSpelt(runPeer("pdftotext -raw " + shellQuoted(ours) + " -").output),
            withLigaturesSpelt(runPeer("pdftotext -raw " + shellQuoted(theirs) + " -").output));

  std::vector<TextWord> const ourWords = textWords(ours, true);
  std::vector<TextWord> const theirWords = textWords(theirs, true);
  // The vertical shift of the first word of each pair of box heights (ours, pdftex's).
  std::map<std::pair<long, long>, double> shiftOfHeights;
  ASSERT_EQ(ourWords.size(), theirWords.size());
  ASSERT_FALSE(ourWords.empty());
  for (size_t k = 0; k < ourWords.size(); ++k) {
    TextWord const& a = ourWords[k];
    TextWord const& b = theirWords[k];
    std::string const where = "word " + std::to_string(k) + " \"" + b.text + "\" on page " +
                              std::to_string(b.page);
    EXPECT_EQ(withLigaturesSpelt(a.text), withLigaturesSpelt(b.text)) << where;
    EXPECT_EQ(a.page, b.page) << where;
    EXPECT_NEAR(a.xMin, b.xMin, 0.5) << where;
    EXPECT_NEAR(a.xMax, b.xMax, 0.5) << where;
    double const shift = (a.yMin + a.yMax) / 2 - (b.yMin + b.yMax) / 2;
    std::pair<long, long> const heights(std::lround((a.yMax - a.yMin) * 10),
                                        std::lround((b.yMax - b.yMin) * 10));
    auto const [first, isFirst] = shiftOfHeights.emplace(heights, shift);
    EXPECT_NEAR(shift, first->second, 0.5) << where;
    if (std::abs((a.yMax - a.yMin) - (b.yMax - b.yMin)) < 1.5) {
      EXPECT_NEAR(shift, 0.0, 0.5) << where;
    }
  }
}

class ShipOutPdf : public testing::TestWithParam<PdfCase> {};

TEST_P(ShipOutPdf, PagesMatchPdftex) {
  comparePagesWithPdftex(GetParam());
}

// The plain TeX document that ./zendri.sh run typesets.
TEST(ShipOutPdfExample, TheBundledStoryMatchesPdftex) {
  std::filesystem::path const story =
      hxc::test::testDataFolder().parent_path().parent_path() / "examples" / "plain" / "story.tex";
  std::string const input = readWholeFile(story);
  ASSERT_FALSE(input.empty()) << story;
  comparePagesWithPdftex(PdfCase{"story", true, input.c_str()});
}

INSTANTIATE_TEST_SUITE_P(Cases, ShipOutPdf, testing::ValuesIn(kCases),
                         [](testing::TestParamInfo<PdfCase> const& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             ch = ch == '-' ? '_' : ch;
                           }
                           return name;
                         });

} // namespace
} // namespace hxt::test
