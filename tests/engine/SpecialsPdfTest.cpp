// The engine's specials end to end: a plain TeX document with colour, link, destination,
// transform and paper-size specials run through the hxt-tex tool as a user would, its PDF read
// back with qpdf, pdftotext and pdftoppm, and its transcript checked for the malformed ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

std::string specialsPdfHxtTexTool() {
  return builtTool("hxt-tex").string();
}

// The word's box from pdftotext, or a word of page 0 when it is not found.
TextWord wordNamed(std::vector<TextWord> const& words, std::string const& text) {
  for (TextWord const& word : words) {
    if (word.text == text) {
      return word;
    }
  }
  return TextWord{};
}

// Counts the pixels inside the word's box that are clearly red, and those that are dark.
struct Inks {
  int red = 0;
  int dark = 0;
};
Inks inksOf(PixelMap const& map, TextWord const& word) {
  Inks inks;
  for (int y = int(word.yMin); y <= int(word.yMax); ++y) {
    for (int x = int(word.xMin); x <= int(word.xMax); ++x) {
      PixelMap::RGB const pixel = map.at(x, y);
      inks.red += pixel.r > 150 && pixel.g < 110 && pixel.b < 110 ? 1 : 0;
      inks.dark += pixel.r < 110 && pixel.g < 110 && pixel.b < 110 ? 1 : 0;
    }
  }
  return inks;
}

TEST(SpecialsPdf, ColoursLinksDestinationsAndPaperSizeReachThePdf) {
  if (!plainFormat() || !havePeer("qpdf") || !havePeer("pdftotext") || !havePeer("pdftoppm")) {
    GTEST_SKIP() << "needs the TeX distribution's plain.tex and fonts, qpdf and poppler-utils";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("specials");
  std::filesystem::create_directories(folder);
  {
    std::ofstream format(folder / "plain.dgst", std::ios::binary);
    format.write(reinterpret_cast<char const*>(plainFormat()->ptr()), std::streamsize(plainFormat()->size()));
  }
  // The page goes out through \shipout itself, so that nothing depends on the page builder.
  std::ofstream(folder / "doc.tex")
      << "\\shipout\\vbox{\\hsize=3in \\parindent=0pt\n"
         "\\special{papersize=5in,4in}%\n"
         "\\special{hxtexhyperref::begindestination \"top\"}\\special{hxtexhyperref::enddestination}%\n"
         "\\special{hxtexcolourpush rgb 1 0 0}Crimson\\special{hxtexcolourpop} Ink\n"
         "\\special{hxtexhyperref::beginurl \"https://example.org/\"}Site\\special{hxtexhyperref::endurl}\n"
         "\\special{hxtexhyperref::beginlink \"top\"}Back\\special{hxtexhyperref::endlink}\n"
         "\\special{hxtexcolourpush nosuchcolour}\\special{hxtexcolourpop}\n"
         "\\special{hxtexhyperref::endlink}\n"
         "\\special{hxtexrot 10}Tilted\\par}\n"
         "\\end\n";
  std::string const command = "cd '" + folder.string() + "' && '" + specialsPdfHxtTexTool() +
                              "' --fmt plain.dgst --etex doc.tex >/dev/null 2>&1; echo $?";
  EXPECT_EQ(hxc::test::commandLine(command.c_str()), "0");
  std::string const pdf = (folder / "doc.pdf").string();
  ASSERT_TRUE(std::filesystem::exists(pdf)) << readWholeFile(folder / "doc.log");

  // The paper size.
  auto const objects = qpdfObjects(pdf);
  auto const pages = pageObjects(objects);
  ASSERT_EQ(pages.size(), 1u);
  nlohmann::json const mediaBox = resolved(objects, pages[0]["/MediaBox"]);
  ASSERT_EQ(mediaBox.size(), 4u);
  EXPECT_NEAR(mediaBox[2].get<double>() - mediaBox[0].get<double>(), 360, 0.01);
  EXPECT_NEAR(mediaBox[3].get<double>() - mediaBox[1].get<double>(), 288, 0.01);

  // The links, each over its word (PDF y runs up from the bottom; pdftotext's down from the top).
  std::vector<TextWord> const words = textWords(pdf);
  std::vector<LinkAnnotation> const links = linkAnnotations(objects);
  ASSERT_EQ(links.size(), 2u);
  for (auto const& [link, text] : {std::pair{links[0], "Site"}, std::pair{links[1], "Back"}}) {
    TextWord const word = wordNamed(words, text);
    ASSERT_EQ(word.page, 1) << text;
    double const middleX = (word.xMin + word.xMax) / 2;
    double const middleY = 288 - (word.yMin + word.yMax) / 2;
    EXPECT_TRUE(link.x1 <= middleX && middleX <= link.x2 && link.y1 <= middleY && middleY <= link.y2)
        << text << " at " << middleX << "," << middleY << " link " << link.x1 << "," << link.y1 << " "
        << link.x2 << "," << link.y2;
  }
  EXPECT_EQ(links[0].uri, "https://example.org/");
  EXPECT_EQ(links[1].destination, "top");

  // The red word is red, the next one black; the page with the transform left open is drawn.
  PixelMap const map = renderPage(pdf, 1, (folder / "page").string());
  ASSERT_GT(map.width, 0);
  Inks const crimson = inksOf(map, wordNamed(words, "Crimson"));
  Inks const ink = inksOf(map, wordNamed(words, "Ink"));
  EXPECT_GT(crimson.red, 10);
  EXPECT_EQ(crimson.dark, 0);
  EXPECT_EQ(ink.red, 0);
  EXPECT_GT(ink.dark, 10);
  EXPECT_EQ(wordNamed(words, "Tilted").page, 1);

  // The malformed specials: each a line of the transcript, and the run went on.
  std::string const log = readWholeFile(folder / "doc.log");
  for (char const* line :
       {"\nZendriTeX internalError: NHXTexCore::interpretColour: failed to parse presumed colour extension "
        "string: hxtexcolourpush nosuchcolour\n",
        "\nZendriTeX internalError: hyperlink manager error: HyperlinkManager::interpretHyperrefCommand: link "
        "stack exhausted\n",
        "\nZendriTeX internalError: hxtexrot or hxtexscale without hxtexpop at the end of the page: 1 closed\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// Each page's size as pdfinfo reads it ("595.276 x 595.276"), in order.
std::vector<std::string> pageSizes(std::filesystem::path const& pdf) {
  std::string const info = hxc::test::commandOutput("pdfinfo -f 1 -l 99 '" + pdf.string() + "' 2>/dev/null");
  std::vector<std::string> sizes;
  static std::regex const page("Page\\s+\\d+ size:\\s+(\\S+ x \\S+)");
  for (std::sregex_iterator at(info.begin(), info.end(), page), end; at != end; ++at) {
    sizes.push_back((*at)[1].str());
  }
  return sizes;
}

// \pdfpagewidth and \pdfpageheight set the size of the pages shipped while they are set, as
// pdftex's: read back as pdftex reads them, and each page the size they had at its ship-out. They
// were read back and left out, every page A4.
TEST(SpecialsPdf, PageSizeRegistersGiveEachPageTheirSizeAsPdftex) {
  if (!plainFormat() || !havePeer("pdftex") || !havePeer("pdfinfo")) {
    GTEST_SKIP() << "needs the TeX distribution's plain.tex, pdftex and pdfinfo";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pagesize");
  std::filesystem::create_directories(folder / "pdftex");
  {
    std::ofstream format(folder / "plain.dgst", std::ios::binary);
    format.write(reinterpret_cast<char const*>(plainFormat()->ptr()), std::streamsize(plainFormat()->size()));
  }
  std::string const document = "\\pdfpagewidth=210mm \\pdfpageheight=210mm\n"
                               "\\message{[\\the\\pdfpagewidth]}Square.\\vfill\\eject\n"
                               "\\pdfpagewidth=5in \\pdfpageheight=3in Wide.\\bye\n";
  std::ofstream(folder / "doc.tex") << document;
  std::ofstream(folder / "pdftex" / "doc.tex") << document;
  std::string const command = "cd '" + folder.string() + "' && '" + specialsPdfHxtTexTool() +
                              "' --fmt plain.dgst --interaction batchmode doc.tex >/dev/null 2>&1; echo $?";
  EXPECT_EQ(hxc::test::commandLine(command.c_str()), "0");
  (void)hxc::test::commandLine(
      ("cd '" + (folder / "pdftex").string() + "' && pdftex -interaction=batchmode doc.tex >/dev/null 2>&1").c_str());
  std::vector<std::string> const ours = pageSizes(folder / "doc.pdf");
  EXPECT_EQ(ours, (std::vector<std::string>{"595.276 x 595.276", "360 x 216"}));
  EXPECT_EQ(ours, pageSizes(folder / "pdftex" / "doc.pdf"));
  EXPECT_NE(readWholeFile(folder / "doc.log").find("[597.50787pt]"), std::string::npos);
}

} // namespace
} // namespace hxt::test
