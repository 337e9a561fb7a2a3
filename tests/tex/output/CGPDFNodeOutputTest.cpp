// hxt::CGPDFNodeOutput on its own: the document information, where destinations and link areas
// land, URL links that do not parse, finishing once, and failures that must be reported and must
// not cost the user the last good PDF. The whole road with every kind of node is
// PDFOutputDocumentTest.cpp.
#include "tex/output/CGPDFNodeOutput.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/common/TestSupport.h"
#include "tests/tex/output/PDFPeerSupport.h"
#include "tests/tex/output/PDFTestPages.h"
#include "tex/nodes/RuleNode.h"

namespace {

using hxt::GotoRect;
using hxt::GotoRectType;
using hxt::Metadata;
using hxt::NamedDestination;
using hxt::PageNode;
namespace test = hxt::test;
// The fixture takes the class's own name, as test cases are named after the class.
using Output = hxt::CGPDFNodeOutput;

std::string fileBytes(std::filesystem::path const& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::shared_ptr<PageNode> pageOfSize(double width, double height) {
  auto page = std::make_shared<PageNode>();
  page->setPageSize(hxc::Size(width, height));
  page->addNode(test::placedAt(100, 100, {std::make_shared<hxt::RuleNode>(50, 10, hxc::Colour::black())}));
  return page;
}

class CGPDFNodeOutput : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test::havePeer("qpdf")) {
      GTEST_SKIP() << "qpdf is not installed";
    }
  }

  std::string pathFor(char const* name) const { return (fonts.tree.root / name).string(); }

  test::PDFTestFonts fonts;
};

TEST_F(CGPDFNodeOutput, EmptyDocumentHasNoPagesAndItsInformation) {
  std::string const path = pathFor("empty.pdf");
  {
    Output output;
    ASSERT_EQ(output.init(fonts.set, path, Metadata()), nullptr);
    EXPECT_EQ(output.writeToDiskAndCleanup(), nullptr);
  }
  EXPECT_EQ(test::runPeer("qpdf --check " + test::shellQuoted(path)).status, 0);
  auto const objects = test::qpdfObjects(path);
  ASSERT_TRUE(objects.count("trailer"));
  nlohmann::json const info = test::resolved(objects, objects.at("trailer")["/Info"]);
  ASSERT_TRUE(info.is_object());
  // Empty entries are written, and empty.
  for (char const* key : {"/Title", "/Author", "/Subject"}) {
    ASSERT_TRUE(info.contains(key)) << key;
    EXPECT_EQ(test::pdfText(info[key]), "") << key;
  }
  EXPECT_EQ(test::pdfText(info["/Creator"]), Output::creatorText().getStdString());
  EXPECT_TRUE(Output::creatorText().hasPrefix(hxc::String("ZendriTeX CGPDFContext backend")));
  EXPECT_TRUE(test::pageObjects(objects).empty());
}

// Regression: link areas were written at (x, H - y, w, h), reaching up from the top of the area
// the viewer uses, so a click on the linked text in another reader missed the link.
TEST_F(CGPDFNodeOutput, DestinationsAndLinkAreasUseThePagesOwnConversion) {
  std::string const path = pathFor("links.pdf");
  auto page = pageOfSize(600, 800);
  page->addDestination(NamedDestination{hxc::Point(10, 50), hxc::String("target")});
  page->addGotoRect(GotoRect{hxc::Rect(10, 50, 100, 20), hxc::String("target"), GotoRectType::GotoDestination});
  page->addGotoRect(GotoRect{hxc::Rect(200, 300, 40, 10), hxc::String("https://example.org/(a)?b=%20"),
                             GotoRectType::GotoHref});
  Output output;
  ASSERT_EQ(output.init(fonts.set, path, Metadata()), nullptr);
  output.addPage(page);
  ASSERT_EQ(output.writeToDiskAndCleanup(), nullptr);

  auto const links = test::linkAnnotations(test::qpdfObjects(path));
  ASSERT_EQ(links.size(), 2u);
  for (size_t i = 0; i < links.size(); ++i) {
    hxc::Rect const expected = page->convertPageRectToPDF(page->gotoRects()[i].pageRect);
    EXPECT_NEAR(links[i].x1, expected.minx(), 0.01);
    EXPECT_NEAR(links[i].y1, expected.miny(), 0.01);
    EXPECT_NEAR(links[i].x2, expected.maxx(), 0.01);
    EXPECT_NEAR(links[i].y2, expected.maxy(), 0.01);
  }
  EXPECT_NEAR(links[0].y1, 730, 0.01);
  EXPECT_EQ(links[0].destination, "target");
  EXPECT_EQ(links[1].uri, "https://example.org/(a)?b=%20");

  if (test::havePeer("pdfinfo")) {
    test::PeerRun const dests = test::runPeer("pdfinfo -dests " + test::shellQuoted(path));
    std::regex const line(R"(\[\s*XYZ\s+([-0-9.]+)\s+([-0-9.]+)\s+[^\]]*\]\s+"target")");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(dests.output, match, line)) << dests.output;
    EXPECT_NEAR(std::stod(match[1]), 10, 0.5);
    EXPECT_NEAR(std::stod(match[2]), 750, 0.5);
  }
}

// pdftex hangs a page's content from the paper's height, A4's 297mm (841.88976 points) by
// default, not from the media box's rounded 841.89. Regression: our A4 page's content stood
// 0.00024 points higher than pdflatex's, which rounded a subscript's place to the other
// thousandth of a point as often as not, and pdftotext then read the text after the subscript
// onto another line than in pdflatex's file.
TEST_F(CGPDFNodeOutput, DefaultA4PageHangsItsContentFromThePapersExactHeight) {
  test::PlacedFont const cmr10 = fonts.font("cmr10", 10, hxt::OutputFontNamespace::TeX);
  if (!fonts.haveCmr10 || !cmr10.representation) {
    GTEST_SKIP() << "cmr10.pfb is needed";
  }
  // The y written for a letter whose baseline is 100.2503 points under the page's top-left
  // corner, on a page of the given height (rules go through cairo's paths, which keep 1/256 of
  // a point: a glyph's place is written as it is).
  auto letterY = [&](double width, double height, char const* name) {
    std::string const path = pathFor(name);
    auto page = std::make_shared<PageNode>();
    page->setPageSize(hxc::Size(width, height));
    page->addNode(test::placedAt(100, 100.2503, test::texCharacters(cmr10, U"K", hxc::Colour::black()).first));
    Output output;
    EXPECT_EQ(output.init(fonts.set, path, Metadata()), nullptr);
    output.addPage(page);
    EXPECT_EQ(output.writeToDiskAndCleanup(), nullptr);
    std::string const expanded = path + ".qdf";
    test::runPeer("qpdf --qdf --object-streams=disable " + test::shellQuoted(path) + " " +
                  test::shellQuoted(expanded));
    std::string const content = fileBytes(expanded);
    std::smatch match;
    std::regex const move(R"(([-0-9.]+) ([-0-9.]+) Td)");
    return std::regex_search(content, match, move) ? std::stod(match[2]) : -1.0;
  };
  // 841.88976 - 100.2503 = 741.63946 and 800 - 100.2503, rounded to thousandths; from the
  // media box's height the first was 741.6397, written 741.64.
  EXPECT_DOUBLE_EQ(letterY(595.276, 841.89, "a4.pdf"), 741.639);
  EXPECT_DOUBLE_EQ(letterY(600, 800, "other.pdf"), 699.75);
}

// Guards links dropped as "junk" that pdflatex keeps: a mailto: with a subject of several
// words, a DOI with angle brackets, a URL with braces are written as they stand, as pdfTeX
// writes them; only an empty target or one with control characters is left out.
TEST_F(CGPDFNodeOutput, URLsAreWrittenAsTheyStandAndOnlyJunkIsLeftOut) {
  struct Case {
    char const* target;
    bool kept;
  } const cases[] = {
      {"mailto:someone@example.org?subject=Some subject", true},
      {"https://doi.org/10.1002/(SICI)1097-4571(199806)49:8<693::AID-ASI4>3.0.CO;2-0", true},
      {"https://example.org/a{b}c", true}, {"https://example.org/a b", true},
      {"https://example.org/100%", true}, {"https://example.org/#a#b", true},
      {"", false}, {"https://example.org/a\nb", false}, {"https://example.org/\x7F", false},
      {"mailto:someone@example.org", true}, {"https://example.org/a%C3%A4?x=1&y=[2]#frag", true},
  };
  std::string const path = pathFor("urls.pdf");
  auto page = pageOfSize(300, 300);
  std::string expectedDiagnostics;
  std::vector<std::string> kept;
  for (Case const& c : cases) {
    page->addGotoRect(GotoRect{hxc::Rect(10, 10, 10, 10), hxc::String(c.target), GotoRectType::GotoHref});
    if (c.kept) {
      kept.push_back(c.target);
    } else {
      expectedDiagnostics += std::string("CGPDFNodeOutput::didOutputPage: url was junk: ") + c.target + "\n";
    }
  }
  Output output;
  ASSERT_EQ(output.init(fonts.set, path, Metadata()), nullptr);
  {
    hxc::test::CerrCapture cerr;
    output.addPage(page);
    EXPECT_EQ(cerr.text(), expectedDiagnostics);
  }
  ASSERT_EQ(output.writeToDiskAndCleanup(), nullptr);
  std::vector<std::string> written;
  for (auto const& link : test::linkAnnotations(test::qpdfObjects(path))) {
    written.push_back(link.uri);
  }
  EXPECT_EQ(written, kept);
}

TEST_F(CGPDFNodeOutput, FinishingTwiceWritesOnceAndDestructionLeavesTheFileAlone) {
  std::string const path = pathFor("twice.pdf");
  {
    Output output;
    ASSERT_EQ(output.init(fonts.set, path, Metadata()), nullptr);
    output.addPage(pageOfSize(200, 100));
    ASSERT_EQ(output.writeToDiskAndCleanup(), nullptr);
    ASSERT_EQ(test::runPeer("qpdf --check " + test::shellQuoted(path)).status, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "replaced";
    EXPECT_EQ(output.writeToDiskAndCleanup(), nullptr);
    output.addPage(pageOfSize(200, 100)); // after finishing: drawn into nothing
    EXPECT_EQ(output.pagesAdded(), 2u);
  }
  EXPECT_EQ(fileBytes(path), "replaced");
}

TEST_F(CGPDFNodeOutput, DestructionFinishesAnUnfinishedFile) {
  std::string const path = pathFor("destroyed.pdf");
  {
    Output output;
    ASSERT_EQ(output.init(fonts.set, path, Metadata()), nullptr);
    output.addPage(pageOfSize(200, 100));
    EXPECT_FALSE(std::filesystem::exists(path)); // written beside, moved in only when complete
  }
  EXPECT_EQ(test::runPeer("qpdf --check " + test::shellQuoted(path)).status, 0);
}

// Regression: a PDF context that could not be created was not reported, and the run reported
// success with no file written.
TEST_F(CGPDFNodeOutput, FileThatCannotBeCreatedIsAnErrorNotASuccess) {
  std::string const path = pathFor("no-such-folder/out.pdf");
  Output output;
  std::shared_ptr<hxc::BaseError<>> const error = output.init(fonts.set, path, Metadata());
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix(hxc::String("CGPDFNodeOutput::init: unable to create PDF context for ")))
      << error->message;
  output.addPage(pageOfSize(200, 100)); // drawn into nothing, without a diagnostic
  EXPECT_EQ(output.pagesAdded(), 1u);
  std::shared_ptr<hxc::BaseError<>> const finish = output.writeToDiskAndCleanup();
  ASSERT_NE(finish, nullptr);
  EXPECT_TRUE(finish->message.hasPrefix(hxc::String("CGPDFNodeOutput::writeToDiskAndCleanup: no PDF file was opened")));
  EXPECT_EQ(output.writeToDiskAndCleanup(), finish);
  EXPECT_FALSE(std::filesystem::exists(path));

  Output neverOpened;
  EXPECT_NE(neverOpened.writeToDiskAndCleanup(), nullptr);
}

// Regression: the file was written in place, so a run that failed half-way destroyed the last
// good PDF the viewer was showing.
TEST_F(CGPDFNodeOutput, FailedWriteLeavesTheLastGoodFileInPlace) {
  std::string const path = pathFor("kept.pdf");
  {
    Output output;
    ASSERT_EQ(output.init(fonts.set, path, Metadata{hxc::String("good"), {}, {}, {}}), nullptr);
    output.addPage(pageOfSize(200, 100));
    ASSERT_EQ(output.writeToDiskAndCleanup(), nullptr);
  }
  std::string const good = fileBytes(path);

  Output output;
  ASSERT_EQ(output.init(fonts.set, path, Metadata{hxc::String("bad"), {}, {}, {}}), nullptr);
  for (int i = 0; i < 20; ++i) {
    output.addPage(pageOfSize(300, 300));
  }
  // Every file write of the process beyond 256 bytes fails (as on a full disk) while finishing.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::shared_ptr<hxc::BaseError<>> const error = output.writeToDiskAndCleanup();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix(hxc::String("CGPDFNodeOutput::writeToDiskAndCleanup: unable to write ")))
      << error->message;
  EXPECT_EQ(fileBytes(path), good);
  // Nothing is left beside it.
  for (auto const& entry : std::filesystem::directory_iterator(fonts.tree.root)) {
    EXPECT_TRUE(entry.is_directory() || entry.path().extension() == ".pdf") << entry.path();
  }
}

} // namespace
