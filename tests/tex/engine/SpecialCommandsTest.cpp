// Tests of the engine's special interpreter on a page open in the box creator: transforms and
// their pairing per page, the paper size and its units, hyperref and PGF hand-over, images
// found through the job's file access, and malformed specials reported and skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/imageio/TestImages.h"
#include "tests/tex/engine/SpecialsTestSupport.h"
#include "tex/engine/HyperlinkManager.h"
#include "tex/host/TypesetIssue.h"
#include "tex/pgf/PGFInterpreter.h"

namespace {

using hxt::test::SpecialsBench;

// The tests compare this prefix plus the message with the recorded errors, so the case tables hold
// only the rest. It is a plain char pointer: a sum needs a std::string on the other side, and a
// sum with a literal wraps it first.
constexpr char const* kInternal = "ZendriTeX internalError: ";

TEST(SpecialCommands, TransformSpecialsPushPopOrReportAndSkip) {
  struct Case {
    std::vector<std::string> specials;
    // Matrices are printed in the order a,b,c,d,x,y. A rotation is cos, sin, -sin, cos: 90 degrees
    // gives 0,1,-1,0 and -30 degrees gives 0.866,-0.5,0.5,0.866.
    std::string nodes;
    std::string error; // the one error expected, without the prefix; empty for none
  };
  // Text that is no number reads as 0, but nan and 1e999, which overflows to infinity, are
  // refused, so no matrix with such an entry reaches the page. Tabs and runs of spaces separate
  // arguments, and a leading space keeps a special from being recognised at all.
  Case const cases[] = {
      {{"hxtexrot 90"}, "push(0,1,-1,0,0,0)", ""},
      {{"hxtexrot -30"}, "push(0.866,-0.5,0.5,0.866,0,0)", ""},
      {{"hxtexrot"}, "", "wrong number of arguments to hxtexrot"},
      {{"hxtexrot 90 5"}, "", "wrong number of arguments to hxtexrot"},
      {{"hxtexrot abc"}, "push(1,0,0,1,0,0)", ""}, // not a number: a rotation by 0
      {{"hxtexrot nan"}, "", "hxtexrot: the angle is not a finite number: hxtexrot nan"},
      {{"hxtexscale 2 0.5"}, "push(2,0,0,0.5,0,0)", ""},
      {{"hxtexscale\t2   3"}, "push(2,0,0,3,0,0)", ""},
      {{"hxtexscale 2"}, "", "wrong number of arguments to hxtexscale"},
      {{"hxtexscale 1e999 1"}, "", "hxtexscale: a factor is not a finite number: hxtexscale 1e999 1"},
      {{"hxtexscale 2 2", "hxtexpop and more words"}, "push(2,0,0,2,0,0) pop", ""},
      {{"hxtexpop"}, "", "hxtexpop without an hxtexrot or hxtexscale open on the page: ignored"},
      {{"hxtexrot 90", "hxtexpop", "hxtexpop"}, "push(0,1,-1,0,0,0) pop",
       "hxtexpop without an hxtexrot or hxtexscale open on the page: ignored"},
      // Not the engine's own specials, and no papersize: nothing, silently.
      {{" hxtexrot 90"}, "", ""},
      {{"hxtexfoo 1 2"}, "", ""},
      {{"color push rgb 1 0 0"}, "", ""},
      {{"landscape"}, "", ""},
      {{""}, "", ""},
  };
  for (Case const& c : cases) {
    // A fresh bench for each case: a transform left open by one row would otherwise let the pop of
    // a later row succeed.
    SpecialsBench bench;
    for (std::string const& text : c.specials) {
      bench.special(text);
    }
    // front() needs at least one special in each row, which is why the empty special is written as
    // a list holding an empty string.
    SCOPED_TRACE(c.specials.front());
    EXPECT_EQ(bench.describeNodes(), c.nodes);
    if (c.error.empty()) {
      // The streamed front() is evaluated only when the expectation fails, that is, when there is
      // an error to show.
      EXPECT_TRUE(bench.errors.empty()) << bench.errors.front();
    } else {
      // Comparing whole vectors also checks the count: a second report for the same special would
      // fail here.
      EXPECT_EQ(bench.errors, std::vector<std::string>{kInternal + c.error});
    }
  }
}

// The box creator blanks a page whose pushes and pops do not pair up, so a transform is closed
// on the page it was opened on: what is left open is closed before the page ends, and a pop on a
// later page finds nothing open.
TEST(SpecialCommands, TransformsLeftOpenAreClosedOnTheirPage) {
  SpecialsBench bench;
  // Both pushes and the one pop go inside the box, while the missing pop is added after the box
  // has ended. One transform of the two is still open then, hence "1 closed" in the message.
  bench.box->beginHBox();
  bench.special("hxtexrot 90");
  bench.special("hxtexscale 2 2");
  bench.special("hxtexpop");
  bench.box->endHBox();
  bench.core->closeSpecialTransforms();
  EXPECT_EQ(bench.errors, std::vector<std::string>{std::string(kInternal) +
                                                   "hxtexrot or hxtexscale without hxtexpop at the end of the page: 1 closed"});
  // The box shows as a single node, so the pushes inside it are not listed; the pop stands after
  // it, directly on the page.
  EXPECT_EQ(bench.describeNodes(), "node pop");
  bench.core->closeSpecialTransforms(); // nothing more to close
  EXPECT_EQ(bench.errors.size(), 1u);
  bench.box->endPage();
  // Pushes and pops are paired over the whole page, so a push inside a box and its pop outside
  // still count as a pair.
  EXPECT_FALSE(bench.page().pageInconsistent());

  bench.box->startPage();
  // This page ends without closeSpecialTransforms, so only the change of page can make the engine
  // forget the open rotation.
  bench.special("hxtexrot 45");
  bench.box->endPage(); // the pop is missing on this page
  bench.box->startPage();
  bench.special("hxtexpop");
  EXPECT_EQ(bench.describeNodes(), "");
  // Only the last entry is compared, because the list still holds the report from the first page.
  EXPECT_EQ(bench.errors.back(),
            std::string(kInternal) + "hxtexpop without an hxtexrot or hxtexscale open on the page: ignored");
}

TEST(SpecialCommands, PaperSizeSetsTheMediaBoxOfThisAndLaterPages) {
  struct Case {
    std::string special;
    double width;
    double height; // 0 when the media box stays A4
    bool reported;
  };
  // Each length is a number times the factor of its unit: 8.5in is 8.5 * 72 = 612, and 200dd is
  // 200 * 1.06574803 = 213.149606. In "100,200" the numbers are 10 and 20 with the unknown unit
  // "0", which counts as points. Text that does not have the form of two lengths is passed over
  // silently; two lengths of which one is zero or has no digits are reported.
  Case const cases[] = {
      {"papersize=8.5in,11in", 612, 792, false},
      {"papersize=210mm,297mm", 210 * 2.83464567, 297 * 2.83464567, false},
      {"papersize=21cm,29.7cm", 21 * 28.3464567, 29.7 * 28.3464567, false},
      {"papersize=100pt,200dd", 99.626401, 213.149606, false},
      {"papersize=1cc,2px", 12.7889764, 2, false},
      {"papersize=100,200", 10, 20, false}, // the last digit is taken as the unit
      {"papersize=100qq,100qq", 100, 100, false},
      {"papersize=10PT,20PT", 10, 20, false},
      {"other=1 papersize=\"5in,5in\" landscape", 360, 360, false},
      {"papersize=x5in,6in", 360, 432, false},
      {"papersize=a4", 0, 0, false},
      {"papersize=210mm 297mm", 0, 0, false},
      {"papersize=.in,11in", 0, 0, true},
      {"papersize=0in,11in", 0, 0, true},
      {"papersize=5in,0.0in", 0, 0, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.special);
    SpecialsBench bench;
    bench.special(c.special);
    // A height of 0 marks the rows that leave the A4 size of 595.276 by 841.89 points; their width
    // entry is not used.
    double const width = c.height == 0 ? 595.276 : c.width;
    double const height = c.height == 0 ? 841.89 : c.height;
    // The size must reach both the creator's media box, which later pages take, and the page that
    // is already open.
    EXPECT_NEAR(bench.box->mediaBox().size.width, width, 1e-6);
    EXPECT_NEAR(bench.box->mediaBox().size.height, height, 1e-6);
    EXPECT_NEAR(bench.page().pageSize().width, width, 1e-6);
    EXPECT_NEAR(bench.page().pageSize().height, height, 1e-6);
    EXPECT_EQ(bench.errors.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      // substr(10) drops "papersize=", so a reported row must begin with exactly that text.
      EXPECT_EQ(bench.errors.front(), std::string(kInternal) + "papersize: not a usable paper size: " +
                                          c.special.substr(10));
    }
    bench.box->endPage();
    bench.box->startPage();
    EXPECT_NEAR(bench.page().pageSize().width, width, 1e-6);
  }
}

TEST(SpecialCommands, UnitsAreTheirDecimalFactorsAndUnknownUnitsArePoints) {
  struct Case {
    char const* unit;
    double factor;
  };
  // Units match as a whole and by case: "PT" and "inch" get factor 1, not those of "pt" and "in".
  Case const cases[] = {{"pt", 0.99626401}, {"px", 1},          {"in", 72},         {"cm", 28.3464567},
                        {"mm", 2.83464567}, {"dd", 1.06574803}, {"cc", 12.7889764}, {"bp", 1},
                        {"PT", 1},          {"", 1},            {"inch", 1}};
  for (Case const& c : cases) {
    // Exact equality holds as long as the factor is this same decimal value, multiplied once; a
    // factor computed as a quotient could differ in the last bit.
    EXPECT_EQ(hxt::HXTexCore::convertToPDFUnits(2.5, c.unit), 2.5 * c.factor) << c.unit;
  }
}

TEST(SpecialCommands, HyperrefSpecialsRecordAtThePositionPlusOneInch) {
  SpecialsBench bench;
  bench.moveTo(10, 20);
  // Spaces after the colons and the final newline do not matter, and the target is the text
  // between the quotes. The 8 given here does not become the height of the link: that is the 12
  // given with endlink.
  bench.special("hxtexhyperref::  beginlink \"sec.1\"\n", 8);
  bench.special("hxtexhyperref::beginurl \"https://example.org/a b\"");
  bench.special("hxtexhyperref::begindestination \"here\"");
  bench.moveTo(50, 30);
  bench.special("hxtexhyperref::enddestination");
  // Links close innermost first, so the url, opened second, is recorded as entry 0 and the link as
  // entry 1.
  bench.special("hxtexhyperref::endurl", 11);
  bench.special("hxtexhyperref::endlink extra", 12);
  hxt::PageNode const& page = bench.page();
  ASSERT_EQ(page.gotoRects().size(), 2u);
  // Sums of converted positions: compared to within the rounding of the scaled points.
  hxt::GotoRect const& url = page.gotoRects()[0];
  EXPECT_EQ(url.type, hxt::GotoRectType::GotoHref);
  EXPECT_EQ(url.target, "https://example.org/a b");
  EXPECT_NEAR(url.pageRect.origin.x, 82, 1e-4);
  // The rectangle starts at the begin position, 10 + 72 = 82 and 20 + 72 = 92, less the height 11
  // in y. Its width is 50 - 10 = 40; the end position's y of 30 plays no part.
  EXPECT_NEAR(url.pageRect.origin.y, 92 - 11, 1e-4);
  EXPECT_NEAR(url.pageRect.size.width, 40, 1e-4);
  EXPECT_EQ(url.pageRect.size.height, 11);
  hxt::GotoRect const& link = page.gotoRects()[1];
  EXPECT_EQ(link.type, hxt::GotoRectType::GotoDestination);
  EXPECT_EQ(link.target, "sec.1");
  EXPECT_EQ(link.pageRect.size.height, 12);
  ASSERT_EQ(page.destinationPoints().size(), 1u);
  EXPECT_EQ(page.destinationPoints()[0].name, "here");
  EXPECT_NEAR(page.destinationPoints()[0].location.x, 82, 1e-4);
  EXPECT_NEAR(page.destinationPoints()[0].location.y, 92, 1e-4);
  EXPECT_TRUE(bench.errors.empty());

  // All links are closed by now, so this end has no partner. The next special lacks the quotes
  // around its parameter; both are reported, in this order.
  bench.special("hxtexhyperref::endlink");
  bench.special("hxtexhyperref::beginlink sec");
  EXPECT_EQ(bench.errors,
            (std::vector<std::string>{
                std::string(kInternal) +
                    "hyperlink manager error: HyperlinkManager::interpretHyperrefCommand: link stack exhausted",
                std::string(kInternal) + "hyperlink manager error: HyperlinkManager::interpretHyperrefCommand: did "
                                         "not understand single param command: 'beginlink sec'"}));
}

// The manager belongs to the engine and forgets what was left open when a run is prepared.
TEST(SpecialCommands, TheEngineResetsItsHyperlinkManagerForEachRun) {
  SpecialsBench bench;
  bench.special("hxtexhyperref::beginlink \"left open\"");
  ASSERT_TRUE(bench.core->_hyperlinkManager);
  // One link must be open before the run, or finding none afterwards would prove nothing.
  EXPECT_EQ(bench.core->_hyperlinkManager->openLinks().size(), 1u);
  auto const outcome = bench.runner.run("\\catcode`\\{=1 \\catcode`\\}=2 \\end");
  EXPECT_TRUE(bench.core->_hyperlinkManager->openLinks().empty()) << outcome.log;
}

TEST(SpecialCommands, PgfSpecialsGoToTheInterpreterWithTheEngineAsInspector) {
  SpecialsBench bench;
  // A special with no commands after the prefix is accepted as well: an error from it would show
  // up in the check at the end.
  bench.special("hxtexpgf::");
  bench.moveTo(10, 20);
  bench.special("hxtexpgf::'spot markpos");
  auto const& table = bench.core->_pgfInterpreter->markposTable();
  ASSERT_EQ(table.count("spot"), 1u);
  // markpos measures from the page's left edge (one inch left of the origin).
  EXPECT_NEAR(table.at("spot").x, bench.core->getCurrentX(), 1e-6);
  EXPECT_TRUE(bench.errors.empty());
}

class SpecialImages : public ::testing::Test {
protected:
  void SetUp() override {
    auto const png = hxt::imagetest::makePNG(200, 100, std::nullopt);
    bench.runner.layer->addFile(std::make_shared<hxc::Data>(png.data(), png.size()), "pic.png");
    bench.runner.layer->addFile(std::make_shared<hxc::Data>(png.data(), png.size()), "my pic.png");
  }
  SpecialsBench bench;
};

TEST_F(SpecialImages, ImagesArePlacedInsideTheirOwnTransform) {
  // Without this call the image has no known size and is placed as 100 by 100, and the factors
  // below would not come out.
  bench.measureImages();
  struct Case {
    std::string special;
    std::string nodes;
  };
  std::string const whole = "image(png 200x100, source 0,0,200,100, page 0)";
  // rwi and rhi count tenths of a point: rwi=1000 is 100 points, over 200 wide gives 0.5, and a
  // size given alone scales both directions. A bounding box takes the place of the image's size:
  // its width is 110 - 10 = 100, so rwi=2000 gives 2 and an offset of 10 * 2 = 20. With no size
  // given, the 100 by 50 box is scaled to the image's 200 by 100. A box with a side missing is
  // ignored, and page=3 becomes index 2.
  Case const cases[] = {
      {"hxteximage=pic.png", "push(1,0,0,1,0,0) " + whole + " pop"},
      {"hxteximage=pic.png rwi=1000", "push(0.5,0,0,0.5,0,0) " + whole + " pop"},
      {"hxteximage=pic.png rhi=500", "push(0.5,0,0,0.5,0,0) " + whole + " pop"},
      {"hxteximage=pic.png rwi=1000 rhi=2000", "push(0.5,0,0,2,0,0) " + whole + " pop"},
      {"hxteximage=pic.png llx=10 lly=10 urx=110 ury=60 rwi=2000", "push(2,0,0,2,-20,20) " + whole + " pop"},
      {"hxteximage=pic.png llx=10 lly=10 urx=110 ury=60 clip",
       "push(2,0,0,2,-20,20) image(png 200x100, source 10,10,100,50, page 0) pop"},
      {"hxteximage=pic.png llx=10 lly=10 urx=110", "push(1,0,0,1,0,0) " + whole + " pop"},
      {"hxteximage=pic.png page=3", "push(1,0,0,1,0,0) image(png 200x100, source 0,0,200,100, page 2) pop"},
      {"hxteximage=\"my pic.png\"", "push(1,0,0,1,0,0) " + whole + " pop"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.special);
    bench.special(c.special);
    EXPECT_EQ(bench.describeNodes(), c.nodes);
    EXPECT_TRUE(bench.errors.empty()) << bench.errors.front();
    // The bench is shared by all rows, so each gets a page of its own; otherwise describeNodes
    // would list the earlier images too.
    bench.box->endPage();
    EXPECT_FALSE(bench.page().pageInconsistent());
    bench.box->startPage();
  }
}

TEST_F(SpecialImages, BadImagesAreReportedAndLeftOut) {
  bench.measureImages();
  struct Case {
    std::string special;
    std::string error;
  };
  // An unquoted name ends at the first space, so "my pic.png" looks for "my". A box needs a width
  // and height above zero and finite sides, and 1e999 overflows to infinity.
  Case const cases[] = {
      {"hxteximage=missing.png", "hxteximage: image file not found: missing.png"},
      {"hxteximage=my pic.png", "hxteximage: image file not found: my"},
      {"hxteximage=pic.png page=0", "hxteximage: page numbers count from 1: pic.png"},
      {"hxteximage=pic.png llx=10 lly=10 urx=10 ury=60", "hxteximage: empty or invalid bounding box: pic.png"},
      {"hxteximage=pic.png llx=0 lly=0 urx=1 ury=inf", "hxteximage: empty or invalid bounding box: pic.png"},
      {"hxteximage=pic.png rwi=1e999", "hxteximage: invalid size: pic.png"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.special);
    // The errors are cleared for each row, but the page is kept: no row may add a node to it.
    bench.errors.clear();
    hxc::test::CerrCapture capture;
    bench.special(c.special);
    EXPECT_EQ(bench.describeNodes(), "");
    EXPECT_EQ(bench.errors, std::vector<std::string>{kInternal + c.error});
  }
}

// An image is one of the job's files: a file on the disk that the job's file access does not
// serve is not read, whatever path the document gives.
TEST_F(SpecialImages, ImagesAreReadOnlyThroughTheJobsFileAccess) {
  hxc::test::TestHomeFolder home;
  std::string const onDisk = home.path("outside.png");
  // The file must really exist, or "not found" below would say nothing about the file access.
  ASSERT_TRUE(hxt::imagetest::writeFile(onDisk, hxt::imagetest::makePNG(20, 10, std::nullopt)));
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_FALSE(proxy->init({bench.runner.layer}));
  auto paths = std::make_shared<hxt::SearchPaths>();
  ASSERT_FALSE(paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, hxt::PathRewrites{}));
  // From here on the engine finds files only through a proxy whose single layer is the runner's,
  // which does not hold this file.
  bench.core->_searchPaths = paths;
  bench.special("hxteximage=" + onDisk);
  EXPECT_EQ(bench.describeNodes(), "");
  EXPECT_EQ(bench.errors, std::vector<std::string>{kInternal + ("hxteximage: image file not found: " + onDisk)});
}

TEST_F(SpecialImages, AnImageOfUnknownSizeIsPlacedAtOneHundredPoints) {
  hxc::test::CerrCapture capture; // the run tests' search paths measure no image
  // rwi=500 is 50 points, and over the assumed width of 100 that gives the factor 0.5.
  bench.special("hxteximage=pic.png rwi=500");
  EXPECT_EQ(bench.describeNodes(), "push(0.5,0,0,0.5,0,0) image(png 100x100, source 0,0,100,100, page 0) pop");
  EXPECT_EQ(capture.text(), "Could not deduce size of image: ./pic.png\n");
}

TEST_F(SpecialImages, EpsImagesAddOneIssuePerRun) {
  // Neither file was added to the layer, yet no "not found" is reported: the ending decides before
  // any lookup, in upper or lower case. The result is an entry among the run's issues, not an
  // internal error, and the second image adds no further one.
  bench.special("hxteximage=figure.EPS");
  bench.special("hxteximage=other.eps rwi=10");
  EXPECT_EQ(bench.describeNodes(), "");
  ASSERT_EQ(bench.core->_issues.size(), 1u);
  EXPECT_EQ(bench.core->_issues[0]->type(), hxt::kError);
  EXPECT_EQ(bench.core->_issues[0]->text(),
            "Zendri's internal typesetter cannot process .eps files.  Please use the Cloud Typesetters.");
  EXPECT_TRUE(bench.errors.empty());
}

} // namespace
