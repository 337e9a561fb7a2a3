// Ship-out looked at in the pages it hands to the box creator: the movements and rules in PDF
// points, where leaders put their copies, reversed right-to-left material, the sync rectangles
// of output hlists, refused huge pages, \write inside leaders, the special text limit, the
// memory statistics and the stopping point after a shipped page. The transcripts of shipped
// pages are compared with pdftex's by the differential inputs 150 to 152 (and plain input 150),
// and the written PDF files by ShipOutPdfTest.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"

namespace hxt::test {
namespace {

constexpr char const* kPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 ";
constexpr int32_t kPt = 65536;

// A rule or character of a page, where the page-node document draws it: (x, y) relative to the
// page's origin (one inch from its top-left corner), in points, y downward.
struct Placed {
  bool rule = false;
  double x = 0, y = 0;
  double width = 0, height = 0; // rules
  char32_t character = 0;       // characters
};

// Walks the page as the drawing does: each child of a box at the position its predecessors
// reached, each moving it by its own advance; a box gives the position back at its end.
void place(Node const& node, double x, double y, std::vector<Placed>& placed) {
  if (auto const* rule = dynamic_cast<RuleNode const*>(&node)) {
    placed.push_back(Placed{true, x, y, rule->width(), rule->height(), 0});
  } else if (auto const* character = dynamic_cast<CharNode const*>(&node)) {
    placed.push_back(Placed{false, x, y, 0, 0, character->character()});
  } else if (auto const* box = dynamic_cast<VBox const*>(&node)) {
    for (auto const& child : box->nodes()) {
      place(*child, x, y, placed);
      x += child->nodeWidth();
      y += child->nodeHeight();
    }
  }
}

std::vector<Placed> placedOn(PageNode const& page) {
  std::vector<Placed> placed;
  place(page, 0, 0, placed);
  return placed;
}

std::vector<Placed> rulesOf(std::vector<Placed> const& placed) {
  std::vector<Placed> rules;
  for (Placed const& p : placed) {
    if (p.rule) {
      rules.push_back(p);
    }
  }
  return rules;
}

// The pages of the run (the partial's pages; a phantom page is an empty page at the end).
std::vector<std::shared_ptr<PageNode>> pagesOf(EngineRunner::Outcome const& outcome) {
  if (!outcome.result->partial) {
    return {};
  }
  return outcome.result->partial->pages();
}

double pt(double points) {
  return pdfFromDvi(points * kPt);
}

// A movement of 0 reaches the box creator as nothing, 1 sp as a spacer of exactly the one
// scaled point's worth of PDF points; a set rule moves the position by its width, a put rule
// leaves it.
TEST(ShipOutPositions, MovementsAndRulesReachTheBoxCreatorInPoints) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  (void)runner.run("\\end");
  BoxCreator& creator = *runner.core->_boxCreator;
  creator.startPage();
  std::shared_ptr<PageNode> const page = creator.pageStack().back();
  runner.core->hxtexHSpaceNode(0);
  runner.core->hxtexVSpaceNode(0);
  EXPECT_TRUE(page->nodes().empty());

  runner.core->hxtexHSpaceNode(1);
  runner.core->hxtexVSpaceNode(-1);
  runner.core->hxtexPutRuleNode(2 * kPt, 3 * kPt);
  runner.core->hxtexSetRuleNode(4 * kPt, 5 * kPt);
  std::vector<std::shared_ptr<Node>> const nodes = page->nodes();
  ASSERT_EQ(nodes.size(), 5u);
  auto const* right = dynamic_cast<SkipNode const*>(nodes[0].get());
  auto const* up = dynamic_cast<SkipNode const*>(nodes[1].get());
  auto const* put = dynamic_cast<RuleNode const*>(nodes[2].get());
  auto const* set = dynamic_cast<RuleNode const*>(nodes[3].get());
  auto const* pastSet = dynamic_cast<SkipNode const*>(nodes[4].get());
  ASSERT_TRUE(right && up && put && set && pastSet);
  EXPECT_EQ(right->width(), 1.5201782378580227e-05);
  EXPECT_EQ(right->height(), 0.0);
  EXPECT_EQ(up->width(), 0.0);
  EXPECT_EQ(up->height(), -1.5201782378580227e-05);
  EXPECT_EQ(put->width(), pdfFromDvi(2 * kPt));
  EXPECT_EQ(put->height(), pdfFromDvi(3 * kPt));
  EXPECT_EQ(set->width(), pdfFromDvi(4 * kPt));
  EXPECT_EQ(pastSet->width(), pdfFromDvi(4 * kPt));
  EXPECT_EQ(pastSet->height(), 0.0);
  creator.endPage();

  // The PGF interpreter's view of the position: one inch from the page's corner.
  runner.core->st().cur_h = 0;
  runner.core->st().cur_v = 3 * kPt;
  EXPECT_EQ(runner.core->getCurrentX(), pdfToDvi(72.0));
  EXPECT_EQ(runner.core->getCurrentY(), 3.0 * kPt + pdfToDvi(72.0));
}

// Characters of one run follow one another without spacers between them; a rule of zero width
// or thickness adds nothing but moves the position all the same.
TEST(ShipOut, MovementsAreSentOnlyBeforeSomethingIsDrawn) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\\font\\r=cmr10 \\r\n"
      "\\shipout\\hbox{AB\\vrule width 0pt\\vrule height 0pt depth 0pt width 5pt\\kern 1pt"
      "\\vrule width 2pt height 3pt depth 1pt}\n\\end\n");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const placed = placedOn(*pages[0]);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].character, U'A');
  EXPECT_EQ(placed[1].character, U'B');
  EXPECT_NEAR(placed[1].x, pt(7.50002), 1e-4); // the width of A in cmr10
  // The rule: 5pt + 1pt after B, its bottom-left corner at its depth below the baseline.
  EXPECT_TRUE(placed[2].rule);
  EXPECT_NEAR(placed[2].x, pt(7.50002 + 7.08336 + 6), 1e-4);
  EXPECT_NEAR(placed[2].y, pt(6.83331 + 1), 1e-4); // the box's height, then the rule's depth
  EXPECT_EQ(placed[2].width, pt(2));
  EXPECT_EQ(placed[2].height, pt(4));
  // The page holds the box; in it the spacer down to the baseline, the two characters one
  // after the other, the spacers right to the rule and down to its bottom, the rule and its
  // advance.
  auto const& pageNodes = pages[0]->nodes();
  ASSERT_EQ(pageNodes.size(), 1u);
  auto const* box = dynamic_cast<VBox const*>(pageNodes[0].get());
  ASSERT_NE(box, nullptr);
  std::vector<std::shared_ptr<Node>> const& inBox = box->nodes();
  ASSERT_EQ(inBox.size(), 7u);
  for (size_t const k : {size_t{0}, size_t{3}, size_t{4}, size_t{6}}) {
    EXPECT_NE(dynamic_cast<SkipNode const*>(inBox[k].get()), nullptr) << k;
  }
  EXPECT_EQ(dynamic_cast<SkipNode const*>(inBox[1].get()), nullptr);
  EXPECT_EQ(dynamic_cast<SkipNode const*>(inBox[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<RuleNode const*>(inBox[5].get()), nullptr);
}

// Leaders put copies of their box where TeX does: aligned ones on multiples of the box's width
// from the enclosing box's edge, centred ones in the middle of the room, expanded ones with the
// rest of the room spread between them. Each copy of an hbox leader leaves a sync rectangle.
TEST(ShipOut, LeaderBoxesAreRepeatedWhereTeXPutsThem) {
  struct Case {
    char const* leaders;
    int32_t first; // sp from the box's left edge
    int32_t step;  // sp between copies
  };
  // The glue is 97pt after a kern of 3pt, the leader box 10pt wide: nine copies in each case.
  int32_t const room = 97 * kPt + 10;
  int32_t const rest = room % (10 * kPt);
  int32_t const spread = rest / 10;
  Case const cases[] = {
      {"\\leaders", 10 * kPt, 10 * kPt},
      {"\\cleaders", 3 * kPt + rest / 2, 10 * kPt},
      {"\\xleaders", 3 * kPt + (rest - 8 * spread) / 2, 10 * kPt + spread},
  };
  for (Case const& c : cases) {
    EngineRunner::Outcome const outcome = runInitexJob(
        std::string(kPrologue) + "\\shipout\\hbox to 100pt{\\kern3pt" + c.leaders +
        "\\hbox to 10pt{\\vrule width 1pt height 2pt\\hfil}\\hfil}\n\\end\n");
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u) << c.leaders;
    std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
    ASSERT_EQ(rules.size(), 9u) << c.leaders;
    for (size_t k = 0; k < rules.size(); ++k) {
      EXPECT_NEAR(rules[k].x, pdfFromDvi(c.first + static_cast<int32_t>(k) * c.step), 1e-9)
          << c.leaders << " copy " << k;
    }
    EXPECT_EQ(pages[0]->syncRects().size(), 10u) << c.leaders;
  }

  // In a vertical list, aligned leaders count from the box's top edge.
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\\shipout\\vbox to 50pt{\\kern2pt\\leaders\\vbox to 10pt{\\hrule height 1pt width 3pt"
      "\\vfil}\\vfil}\n\\end\n");
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
  ASSERT_EQ(rules.size(), 4u);
  for (size_t k = 0; k < rules.size(); ++k) {
    // A rule is drawn from its bottom: 1pt below each copy's top.
    EXPECT_NEAR(rules[k].y, pt(10.0 * static_cast<double>(k + 1) + 1), 1e-9) << k;
  }
}

// Right-to-left material is output reversed: a segment between \beginR and \endR, and an hbox
// inside it as a whole.
TEST(ShipOut, RightToLeftMaterialIsReversed) {
  struct Case {
    char const* list;
    std::vector<double> xs; // the rules' left edges, in points
  };
  Case const cases[] = {
      {"\\beginR\\vrule width1pt\\kern2pt\\vrule width3pt\\endR", {0, 5}},
      {"\\kern1pt\\beginR\\hbox{\\vrule height1pt width0pt\\vrule width1pt\\kern2pt\\vrule width3pt}\\kern4pt\\endR",
       {5, 10}},
      {"\\beginR\\vrule width1pt\\beginL\\vrule width2pt\\kern1pt\\vrule width3pt\\endL\\endR",
       {0, 3, 6}},
  };
  for (Case const& c : cases) {
    EngineRunner::Outcome const outcome = runInitexJob(
        std::string(kPrologue) + "\\TeXXeTstate=1 \\shipout\\hbox{\\vrule height 1pt width 0pt" +
        c.list + "}\n\\end\n");

    EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u) << c.list;
    std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
    ASSERT_EQ(rules.size(), c.xs.size()) << c.list;
    for (size_t k = 0; k < rules.size(); ++k) {
      EXPECT_NEAR(rules[k].x, pt(c.xs[k]), 1e-9) << c.list << " rule " << k;
    }
  }
}

// Every output hlist leaves its sync rectangle: left and top edge one inch from the page's
// corner, the source line less 2; an empty hbox as a page leaves one, an empty vbox none.
TEST(ShipOut, OutputHlistsLeaveSyncRectangles) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\n\n\n\\shipout\\vbox{\\hbox{\\vrule height 2pt depth 1pt width 3pt}\\kern 4pt\n"
      "\\moveright 5pt\\hbox{\\vrule height 6pt depth 0pt width 7pt}}\n"
      "\\shipout\\hbox{}\\shipout\\vbox{}\n\\end\n");
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 3u);
  std::vector<SyncRect> const& rects = pages[0]->syncRects();
  ASSERT_EQ(rects.size(), 2u);
  double const inch = pdfFromDvi(4736286);
  EXPECT_EQ(rects[0].left, inch);
  EXPECT_EQ(rects[0].base, inch);
  EXPECT_EQ(rects[0].width, pt(3));
  EXPECT_EQ(rects[0].height, pt(3));
  EXPECT_EQ(rects[0].lineNumber, 2u); // made on line 4
  EXPECT_NE(rects[0].fileId, 0u);
  EXPECT_EQ(rects[1].left, pdfFromDvi(4736286 + 5 * kPt));
  EXPECT_EQ(rects[1].base, pdfFromDvi(4736286 + 7 * kPt));
  EXPECT_EQ(rects[1].lineNumber, 3u);
  EXPECT_EQ(pages[1]->syncRects().size(), 1u);
  EXPECT_EQ(pages[1]->syncRects()[0].lineNumber, 4u);
  EXPECT_TRUE(pages[2]->syncRects().empty());
}

// A page beyond 2^30 - 1 sp is refused: no page, the run goes on and the "]" still closes the
// report.
TEST(ShipOut, HugePagesAreRefused) {
  char const* const huge[] = {
      "\\shipout\\vbox{\\kern16000pt\\kern1000pt}",
      "\\shipout\\hbox{\\lower16383pt\\hbox{\\vrule depth 2pt}}",
      "\\voffset=7000pt \\shipout\\vbox to 10000pt{}",
      "\\hoffset=1pt \\shipout\\hbox to 16383pt{}",
  };
  for (char const* page : huge) {
    EngineRunner::Outcome const outcome =
        runInitexJob(std::string(kPrologue) + page + "\\shipout\\hbox{}\n\\end\n");
    EXPECT_NE(outcome.log.find("[0\n! Huge page cannot be shipped out.\n"), std::string::npos)
        << page << "\n" << outcome.log;
    EXPECT_NE(outcome.log.find("The following box has been deleted:"), std::string::npos) << page;
    EXPECT_NE(outcome.log.find("\n] [0] )"), std::string::npos) << page << "\n" << outcome.log;
    EXPECT_EQ(pagesOf(outcome).size(), 1u) << page;
  }
}

// \write inside leaders writes nothing, however many copies there are; outside it writes.
TEST(ShipOut, WriteInsideLeadersWritesNothing) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\\shipout\\hbox to 30pt{\\write-1{outside}\\xleaders\\hbox to 10pt{\\write-1{inside}\\hss}"
      "\\hfil}\n\\end\n");
  EXPECT_NE(outcome.log.find("\noutside\n"), std::string::npos) << outcome.log;
  EXPECT_EQ(outcome.log.find("inside"), std::string::npos) << outcome.log;
}

// A special's text is handed on up to 2048 characters; a longer one is dropped with a line on
// the diagnostic stream, and the page keeps the rest.
TEST(ShipOut, SpecialTextIsLimitedTo2048Characters) {
  for (size_t const length : {size_t{2048}, size_t{2049}}) {
    hxc::test::CerrCapture capture;
    EngineRunner::Outcome const outcome = runInitexJob(
        std::string(kPrologue) + "\\shipout\\hbox{\\special{" + std::string(length, 'x') +
        "}\\vrule width 1pt height 1pt}\n\\end\n");
    EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
    std::string const diagnostic = "Suspiciously large special string of " +
                                   std::to_string(length) + " chars, igoring it\n";
    EXPECT_EQ(capture.text().find(diagnostic) != std::string::npos, length > 2048) << capture.text();
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(rulesOf(placedOn(*pages[0])).size(), 1u);
  }
}

// The memory usage lines after a shipped page exist only with the job's statistics on.
TEST(ShipOut, MemoryStatisticsOnlyInStatisticsMode) {
  std::string const input =
      std::string(kPrologue) + "\\tracingstats=2 \\shipout\\hbox{\\vrule}\n\\end\n";
  std::regex const usage("\nMemory usage before: [0-9]+&[0-9]+; after: [0-9]+&[0-9]+; still "
                         "untouched: [0-9]+\n");
  EngineRunner::Options options;
  options.statistics = true;
  EngineRunner::Outcome const withStatistics = runInitexJob(input, options);
  EXPECT_TRUE(std::regex_search(withStatistics.log, usage)) << withStatistics.log;
  EngineRunner::Outcome const without = runInitexJob(input);
  EXPECT_EQ(without.log.find("Memory usage"), std::string::npos) << without.log;
}

// A stopping point that waits for the third page (index 2) is reached when that page has been
// shipped: the run ends there.
TEST(ShipOut, StoppingPointAfterAShippedPage) {
  EngineRunner::Options options;
  options.stoppingPoints = {StoppingPoint(2, hxc::String(), StoppingPoint::kPage, StoppingPoint::kEnd)};
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\\shipout\\hbox{}\\shipout\\hbox{}\\shipout\\hbox{}\\message{third}\n"
      "\\shipout\\hbox{}\\message{fourth}\n\\end\n",
      options);
  EXPECT_NE(outcome.log.find("[0] [0] [0]"), std::string::npos) << outcome.log;
  EXPECT_EQ(outcome.log.find("fourth"), std::string::npos) << outcome.log;
  ASSERT_NE(outcome.result->partial, nullptr);
  EXPECT_FALSE(outcome.result->partial->ranToEnd());
}

// \mag is frozen by the first page but scales nothing.
TEST(ShipOut, MagnificationIsFrozenButDoesNotScale) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kPrologue) +
      "\\mag=2000 \\shipout\\hbox{\\vrule width 10pt height 1pt}\\mag=1000 \\dimen0=1truept\n\\end\n");
  EXPECT_NE(outcome.log.find("! Incompatible magnification (1000);\n the previous value will be "
                             "retained (2000)."),
            std::string::npos)
      << outcome.log;
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].width, pt(10));
}

} // namespace
} // namespace hxt::test
