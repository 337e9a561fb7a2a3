// Ship-out looked at in the pages it hands to the box creator: the movements and rules in PDF
// points, where leaders put their copies, reversed right-to-left material, native words, the
// sync rectangles of output hlists, refused huge pages, deeply nested boxes, \write and
// \special inside leaders, the special text limit, the memory statistics and the stopping
// point after a shipped page. The transcripts of shipped pages are compared with pdftex's by
// the differential inputs 150 to 153 (and plain input 150), and the written PDF files by
// ShipOutPdfTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/engine/EngineStackSupport.h"
#include "tests/tex/engine/InputTestSupport.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/LeaderNode.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"
#include "tex/nodes/WordNode.h"

namespace hxt::test {
namespace {

constexpr char const* kShipOutPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 ";
constexpr int32_t kPt = 65536;

// A rule or character of a page, where the page-node document draws it: (x, y) relative to the
// page's origin (one inch from its top-left corner), in points, y downward.
struct Placed {
  bool rule = false;
  double x = 0, y = 0;
  double width = 0, height = 0; // rules
  char32_t character = 0;       // characters
  std::u32string word;          // words of native fonts
};

// Walks the page as the drawing does: each child of a box at the position its predecessors
// reached, each moving it by its own advance; a box gives the position back at its end.
void place(Node const& node, double x, double y, std::vector<Placed>& placed) {
  if (auto const* rule = dynamic_cast<RuleNode const*>(&node)) {
    placed.push_back(Placed{true, x, y, rule->width(), rule->height(), 0, {}});
  } else if (auto const* character = dynamic_cast<CharNode const*>(&node)) {
    placed.push_back(Placed{false, x, y, 0, 0, character->character(), {}});
  } else if (auto const* word = dynamic_cast<WordNode const*>(&node)) {
    placed.push_back(Placed{false, x, y, word->size().width, word->size().height, 0,
                            std::u32string(word->characters().begin(), word->characters().end())});
  } else if (auto const* box = dynamic_cast<VBox const*>(&node)) {
    for (auto const& child : box->nodes()) {
      if (auto const* leaders = dynamic_cast<LeaderNode const*>(child.get())) {
        // The children it stands for: the copy, then a skip of the step and the copy again
        // (without a copy, the skips alone); the last one's advance follows below.
        uint64_t const steps = leaders->count() - (leaders->copy() ? 1 : 2);
        for (uint64_t k = 0; k <= steps; ++k) {
          if (leaders->copy()) {
            place(*leaders->copy(), x, y, placed);
          }
          if (k < steps) {
            x += (leaders->copy() ? leaders->copy()->nodeWidth() : 0.0) + leaders->stepWidth();
            y += (leaders->copy() ? leaders->copy()->nodeHeight() : 0.0) + leaders->stepHeight();
          }
        }
      } else {
        place(*child, x, y, placed);
      }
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

// The page's rule nodes in drawing order.
void collectRules(VBox const& box, std::vector<std::shared_ptr<RuleNode>>& rules) {
  for (auto const& node : box.nodes()) {
    if (auto rule = std::dynamic_pointer_cast<RuleNode>(node)) {
      rules.push_back(rule);
    } else if (auto const* inner = dynamic_cast<VBox const*>(node.get())) {
      collectRules(*inner, rules);
    } else if (auto const* leaders = dynamic_cast<LeaderNode const*>(node.get())) {
      auto const* copy = dynamic_cast<VBox const*>(leaders->copy().get());
      for (uint64_t k = 0; copy && k < leaders->count(); ++k) {
        collectRules(*copy, rules);
      }
    }
  }
}

std::vector<std::shared_ptr<RuleNode>> ruleNodesOf(PageNode const& page) {
  std::vector<std::shared_ptr<RuleNode>> rules;
  collectRules(page, rules);
  return rules;
}

// The pages of the run (the partial's pages; a phantom page is an empty page at the end).
std::vector<std::shared_ptr<PageNode>> pagesOf(EngineRunner::Outcome const& outcome) {
  if (!outcome.result->partial) {
    return {};
  }
  return outcome.result->partial->pages();
}

double shipOutPt(double points) {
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
      std::string(kShipOutPrologue) +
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
  EXPECT_NEAR(placed[1].x, shipOutPt(7.50002), 1e-4); // the width of A in cmr10
  // The rule: 5pt + 1pt after B, its bottom-left corner at its depth below the baseline.
  EXPECT_TRUE(placed[2].rule);
  EXPECT_NEAR(placed[2].x, shipOutPt(7.50002 + 7.08336 + 6), 1e-4);
  EXPECT_NEAR(placed[2].y, shipOutPt(6.83331 + 1), 1e-4); // the box's height, then the rule's depth
  EXPECT_EQ(placed[2].width, shipOutPt(2));
  EXPECT_EQ(placed[2].height, shipOutPt(4));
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
// rest of the room spread between them. The copies are one node of the page, and their sync
// areas are the first copy's and one that covers the second copy and all after it.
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
        std::string(kShipOutPrologue) + "\\shipout\\hbox to 100pt{\\kern3pt" + c.leaders +
        "\\hbox to 10pt{\\vrule width 1pt height 2pt\\hfil}\\hfil}\n\\end\n");
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u) << c.leaders;
    std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
    ASSERT_EQ(rules.size(), 9u) << c.leaders;
    for (size_t k = 0; k < rules.size(); ++k) {
      EXPECT_NEAR(rules[k].x, pdfFromDvi(c.first + static_cast<int32_t>(k) * c.step), 1e-9)
          << c.leaders << " copy " << k;
    }
    std::vector<SyncRect> const& areas = pages[0]->syncRects();
    ASSERT_EQ(areas.size(), 3u) << c.leaders;
    // The box's own, the first copy's, and the rest's: from the second copy to the end of the last.
    EXPECT_NEAR(areas[1].left - areas[0].left, pdfFromDvi(c.first), 1e-9) << c.leaders;
    EXPECT_NEAR(areas[1].width, pdfFromDvi(10 * kPt), 1e-9) << c.leaders;
    EXPECT_NEAR(areas[2].left - areas[0].left, pdfFromDvi(c.first + c.step), 1e-9) << c.leaders;
    EXPECT_NEAR(areas[2].width, pdfFromDvi(7 * c.step + 10 * kPt), 1e-6) << c.leaders;
  }

  // In a vertical list, aligned leaders count from the box's top edge.
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kShipOutPrologue) +
      "\\shipout\\vbox to 50pt{\\kern2pt\\leaders\\vbox to 10pt{\\hrule height 1pt width 3pt"
      "\\vfil}\\vfil}\n\\end\n");
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
  ASSERT_EQ(rules.size(), 4u);
  for (size_t k = 0; k < rules.size(); ++k) {
    // A rule is drawn from its bottom: 1pt below each copy's top.
    EXPECT_NEAR(rules[k].y, shipOutPt(10.0 * static_cast<double>(k + 1) + 1), 1e-9) << k;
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
        std::string(kShipOutPrologue) + "\\TeXXeTstate=1 \\shipout\\hbox{\\vrule height 1pt width 0pt" +
        c.list + "}\n\\end\n");

    EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u) << c.list;
    std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
    ASSERT_EQ(rules.size(), c.xs.size()) << c.list;
    for (size_t k = 0; k < rules.size(); ++k) {
      EXPECT_NEAR(rules[k].x, shipOutPt(c.xs[k]), 1e-9) << c.list << " rule " << k;
    }
  }
}

// Every output hlist leaves its sync rectangle: left and top edge one inch from the page's
// corner, the line it was made on counted from 0; an empty hbox as a page leaves one, an empty
// vbox none. Regression: the line was taken 2 back, so a box made within a line (a title, a
// heading, a superscript) went to the line above it.
TEST(ShipOut, OutputHlistsLeaveSyncRectangles) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kShipOutPrologue) +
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
  EXPECT_EQ(rects[0].width, shipOutPt(3));
  EXPECT_EQ(rects[0].height, shipOutPt(3));
  EXPECT_EQ(rects[0].lineNumber, 3u); // made on line 4
  EXPECT_NE(rects[0].fileId, 0u);
  EXPECT_EQ(rects[1].left, pdfFromDvi(4736286 + 5 * kPt));
  EXPECT_EQ(rects[1].base, pdfFromDvi(4736286 + 7 * kPt));
  EXPECT_EQ(rects[1].lineNumber, 4u);
  EXPECT_EQ(pages[1]->syncRects().size(), 1u);
  EXPECT_EQ(pages[1]->syncRects()[0].lineNumber, 5u);
  EXPECT_TRUE(pages[2]->syncRects().empty());
}

// A line of a paragraph set from several source lines leaves, besides its box's rectangle (the
// line where the paragraph ended), one rectangle for each part set from one source line: a word
// goes with the line its following space was read on, the line's last word with the part before
// it, and the parts tile the line from the box's left edge to the end of its text. The glue the
// line breaker adds makes no part. Regression: every word of a paragraph went to the line where
// the paragraph ended.
TEST(ShipOut, ParagraphLinesLeaveARectanglePerSourceLine) {
  EngineRunner::Outcome const shipped = runInitexJob(
      std::string(kShipOutPrologue) +
      "\\font\\r=cmr10 \\r \\hsize=400pt \\parfillskip=0pt plus 1fil \\rightskip=0pt plus 10pt\n"
      "\\setbox1\\vbox{aaa bbb\n" // line 2
      "ccc \\kern1pt ddd\n"       // line 3
      "eee fff\n"                 // line 4
      "ggg\n"                     // line 5
      "\n"                        // line 6: the paragraph ends
      "}\\shipout\\box1 \\end\n");
  auto const pages = pagesOf(shipped);
  ASSERT_EQ(pages.size(), 1u) << shipped.log;
  std::vector<SyncRect> const& rects = pages[0]->syncRects();
  ASSERT_EQ(rects.size(), 4u) << shipped.log;
  SyncRect const& box = rects[0];
  EXPECT_EQ(box.lineNumber, 5u);
  EXPECT_EQ(box.width, shipOutPt(400));
  // "aaa bbb ", "ccc ddd ", "eee fff ggg": the last word goes with the part before it.
  uint32_t const lines[] = {1, 2, 3};
  double left = box.left;
  for (size_t k = 1; k < rects.size(); ++k) {
    EXPECT_EQ(rects[k].lineNumber, lines[k - 1]) << k;
    EXPECT_EQ(rects[k].fileId, box.fileId) << k;
    EXPECT_EQ(rects[k].base, box.base) << k;
    EXPECT_EQ(rects[k].height, box.height) << k;
    EXPECT_DOUBLE_EQ(rects[k].left, left) << k;
    EXPECT_GT(rects[k].width, shipOutPt(20)) << k;
    left = rects[k].left + rects[k].width;
  }
  EXPECT_GT(left, box.left + shipOutPt(100)); // the end of "ggg", before the \parfillskip
  EXPECT_LT(left, box.left + shipOutPt(200));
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
        runInitexJob(std::string(kShipOutPrologue) + page + "\\shipout\\hbox{}\n\\end\n");
    EXPECT_NE(outcome.log.find("[0\n! Huge page cannot be shipped out.\n"), std::string::npos)
        << page << "\n" << outcome.log;
    EXPECT_NE(outcome.log.find("The following box has been deleted:"), std::string::npos) << page;
    EXPECT_NE(outcome.log.find("\n] [0] )"), std::string::npos) << page << "\n" << outcome.log;
    EXPECT_EQ(pagesOf(outcome).size(), 1u) << page;
  }
}

// The page-node document's pages (what the viewer shows and the PDF is written from) take the
// size of \pdfpagewidth and \pdfpageheight at their ship-out, each where it is set (the other
// side stays the media box's, A4 here); a papersize special on a page still sizes that page.
TEST(ShipOut, PageSizeRegistersSizeThePagesShippedWhileTheyAreSet) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kShipOutPrologue) +
      "\\shipout\\hbox{}\\pdfpagewidth=210mm \\pdfpageheight=210mm \\shipout\\hbox{}\n"
      "\\pdfpageheight=0pt \\shipout\\hbox{}\n"
      "\\pdfpageheight=100bp \\shipout\\hbox{\\special{papersize=3in,2in}}\\shipout\\hbox{}\n\\end\n");
  std::vector<std::shared_ptr<PageNode>> const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 5u) << outcome.log;
  double const square = 210 * 72 / 25.4;
  std::pair<double, double> const sizes[] = {
      {595.276, 841.89}, {square, square}, {square, 841.89}, {216, 144}, {square, 100}};
  for (size_t k = 0; k < pages.size(); ++k) {
    EXPECT_NEAR(pages[k]->pageSize().width, sizes[k].first, 0.01) << k;
    EXPECT_NEAR(pages[k]->pageSize().height, sizes[k].second, 0.01) << k;
  }
}

// \write inside leaders writes nothing, however many copies there are; outside it writes. A
// \special inside leaders acts for every copy.
TEST(ShipOut, WriteInsideLeadersWritesNothingSpecialsActForEveryCopy) {
  EngineRunner::Outcome const outcome = runInitexJob(
      std::string(kShipOutPrologue) +
      "\\shipout\\hbox to 31pt{\\write-1{outside}\\xleaders\\hbox to 10pt{\\write-1{inside}"
      "\\special{hxtexcolourpush rgb 1 0 0}\\vrule width 1pt height 1pt\\special{hxtexcolourpop}"
      "\\hss}\\hfil\\vrule width 1pt height 1pt}\n\\end\n");
  EXPECT_NE(outcome.log.find("\noutside\n"), std::string::npos) << outcome.log;
  EXPECT_EQ(outcome.log.find("inside"), std::string::npos) << outcome.log;
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::shared_ptr<RuleNode>> const rules = ruleNodesOf(*pages[0]);
  ASSERT_EQ(rules.size(), 4u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rules[k]->colour().red(), 1.0) << "copy " << k;
  }
  EXPECT_EQ(rules[3]->colour().red(), 0.0);
}

// The leader nodes of a box and the boxes inside it, in drawing order.
void collectLeaders(VBox const& box, std::vector<LeaderNode const*>& leaders, size_t& boxes) {
  for (auto const& node : box.nodes()) {
    if (auto const* folded = dynamic_cast<LeaderNode const*>(node.get())) {
      leaders.push_back(folded);
      if (auto const* copy = dynamic_cast<VBox const*>(folded->copy().get())) {
        collectLeaders(*copy, leaders, boxes);
      }
    } else if (auto const* inner = dynamic_cast<VBox const*>(node.get())) {
      ++boxes;
      collectLeaders(*inner, leaders, boxes);
    }
  }
}

// Regression: every copy of a leader box was a box of the page of its own, with a sync area
// each, so leaders of a box a few scaled points wide across a line took gigabytes. Copies that
// draw the same wherever they stand are one node of the page; a copy that does more than draw
// (a special, math with its direction checks) is shipped out each time as before, and so is a
// box of nested leaders within a copy, folded inside it.
TEST(ShipOut, LeaderCopiesAreOneNodeUnlessTheyDoMoreThanDraw) {
  struct Case {
    char const* name;
    char const* line;
    std::vector<uint64_t> counts; // of the leader nodes, in order
    uint64_t rules;               // drawn, all copies counted
  };
  Case const cases[] = {
      {"rules", "\\leaders\\hbox to 1pt{\\vrule width 0.5pt height 1pt\\hss}\\hskip 100pt", {100}, 100},
      {"a vertical box", "\\leaders\\vbox to 1pt{\\hrule width 2pt height 0.5pt\\vss}\\vskip 50pt", {50}, 50},
      // The glue's 100pt and the 10sp of room TeX gives leaders.
      {"an empty box a scaled point wide", "\\leaders\\hbox to 1sp{}\\hskip 100pt\\vrule width 1pt height 1pt",
       {6553610}, 1},
      {"nested leaders", "\\leaders\\hbox to 10pt{\\leaders\\hbox to 1pt{\\vrule width 0.5pt height 1pt\\hss}\\hfil}\\hskip 100pt",
       {10, 10}, 100},
      {"a special in the copy", "\\leaders\\hbox to 10pt{\\special{hxtexcolourpush rgb 1 0 0}\\vrule width 1pt height 1pt"
                                "\\special{hxtexcolourpop}\\hss}\\hskip 100pt", {}, 10},
      {"math in the copy", "\\leaders\\hbox to 10pt{$$\\vrule width 1pt height 1pt\\hss}\\hskip 100pt", {}, 10},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    bool const vertical = std::string(c.name) == "a vertical box";
    EngineRunner::Outcome const outcome = runInitexJob(
        std::string(kShipOutPrologue) + "\\catcode`\\$=3 \\shipout\\" + (vertical ? "vbox" : "hbox") + "{" + c.line + "}\n\\end\n");
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u) << outcome.log;
    std::vector<LeaderNode const*> leaders;
    size_t boxes = 0;
    collectLeaders(*pages[0], leaders, boxes);
    std::vector<uint64_t> counts;
    for (LeaderNode const* folded : leaders) {
      counts.push_back(folded->count());
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_LT(boxes, 20u);
    EXPECT_EQ(ruleNodesOf(*pages[0]).size(), c.rules);
    EXPECT_LT(pages[0]->syncRects().size(), 20u);
  }
}

// A special's text is handed to the special interpreter up to 2048 characters: a colour push
// padded with spaces to 2048 colours the rule after it; one character more and the special is
// dropped with a line on the diagnostic stream, the page keeping the rest.
TEST(ShipOut, SpecialTextIsLimitedTo2048Characters) {
  std::string const push = "hxtexcolourpush rgb 1 0 0";
  for (size_t const length : {size_t{2048}, size_t{2049}}) {
    hxc::test::CerrCapture capture;
    // \pad becomes the spaces that make up the length (spaces typed in a row would be one).
    EngineRunner::Outcome const outcome = runInitexJob(
        std::string(kShipOutPrologue) + "\\def\\space{ }\\def\\pad{}\\count1=" +
        std::to_string(length - push.size()) +
        "\n\\def\\loop{\\ifnum\\count1>0 \\advance\\count1 by -1 \\edef\\pad{\\pad\\space}"
        "\\expandafter\\loop\\fi}\\loop\n"
        "\\shipout\\hbox{\\special{" + push + "\\pad}\\vrule width 1pt height 1pt}\n\\end\n");
    EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
    std::string const diagnostic = "Suspiciously large special string of " +
                                   std::to_string(length) + " chars, igoring it\n";
    EXPECT_EQ(capture.text().find(diagnostic) != std::string::npos, length > 2048) << capture.text();
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::shared_ptr<RuleNode>> const rules = ruleNodesOf(*pages[0]);
    ASSERT_EQ(rules.size(), 1u) << length;
    EXPECT_EQ(rules[0]->colour().red(), length > 2048 ? 0.0 : 1.0) << length;
  }
}

// In 8-bit mode a special's text is the bytes of the input: written in UTF-8 (as a document in
// UTF-8 writes an image's or a link's name), they are its characters; bytes that are not UTF-8
// are the Latin-1 characters of their values.
TEST(ShipOut, SpecialTextIsUtf8InEightBitMode) {
  struct Case {
    char const* bytes;
    char const* target;
  };
  Case const cases[] = {
      {"https://example.org/caf^^c3^^a9", "https://example.org/caf\xC3\xA9"},
      {"https://example.org/caf^^e9", "https://example.org/caf\xC3\xA9"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.target);
    EngineRunner::Outcome const outcome = runInitexJob(
        std::string(kShipOutPrologue) + "\\catcode`\\^=7 \\shipout\\hbox{\\special{hxtexhyperref::beginurl \"" + c.bytes +
        "\"}\\vrule width 1pt height 1pt\\special{hxtexhyperref::endurl}}\n\\end\n");
    auto const pages = pagesOf(outcome);
    ASSERT_EQ(pages.size(), 1u) << outcome.log;
    ASSERT_EQ(pages[0]->gotoRects().size(), 1u) << outcome.log;
    EXPECT_EQ(pages[0]->gotoRects()[0].target.getStdString(), c.target);
  }
}

// The memory usage lines after a shipped page exist only with the job's statistics on.
TEST(ShipOut, MemoryStatisticsOnlyInStatisticsMode) {
  std::string const input =
      std::string(kShipOutPrologue) + "\\tracingstats=2 \\shipout\\hbox{\\vrule}\n\\end\n";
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
      std::string(kShipOutPrologue) +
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
      std::string(kShipOutPrologue) +
      "\\mag=2000 \\shipout\\hbox{\\vrule width 10pt height 1pt}\\mag=1000 \\dimen0=1truept\n\\end\n");
  EXPECT_NE(outcome.log.find("! Incompatible magnification (1000);\n the previous value will be "
                             "retained (2000)."),
            std::string::npos)
      << outcome.log;
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].width, shipOutPt(10));
}

// A word of a native font is drawn as one word node of its measured size, at the position
// ship-out has reached, and the next material follows it.
TEST(ShipOut, NativeWordsBecomeWordNodes) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")) {
    GTEST_SKIP() << "the DejaVu fonts are not installed";
  }
  EngineRunner runner(true);
  ASSERT_EQ(runner.setupError, nullptr);
  EngineRunner::Outcome const outcome = runner.run(
      std::string(kShipOutPrologue) +
      "\\font\\x=\"DejaVu Serif\" at 10pt \\x \\setbox1\\hbox{abc}\\setbox2\\hbox{de}\n"
      "\\shipout\\hbox{\\copy1\\kern 3pt\\copy2\\vrule width 1pt height 1pt}\n"
      "\\message{[\\the\\wd1,\\the\\wd2]}\\end\n");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
  std::smatch widths;
  ASSERT_TRUE(std::regex_search(outcome.log, widths, std::regex("\\[([0-9.]+)pt,([0-9.]+)pt\\]")))
      << outcome.log;
  double const abc = std::stod(widths[1]);
  double const de = std::stod(widths[2]);
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const placed = placedOn(*pages[0]);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].word, U"abc");
  EXPECT_NEAR(placed[0].x, 0.0, 1e-9);
  EXPECT_NEAR(placed[0].width, shipOutPt(abc), 1e-4);
  EXPECT_EQ(placed[1].word, U"de");
  EXPECT_NEAR(placed[1].x, shipOutPt(abc + 3), 1e-4);
  EXPECT_TRUE(placed[2].rule);
  EXPECT_NEAR(placed[2].x, shipOutPt(abc + 3 + de), 1e-4);

  // In a box reversed as a whole, native words are measured like boxes: the later word comes
  // first, and nothing overlaps.
  EngineRunner::Outcome const reversed = runner.run(
      std::string(kShipOutPrologue) +
      "\\font\\x=\"DejaVu Serif\" at 10pt \\x \\TeXXeTstate=1\n"
      "\\shipout\\hbox{\\vrule width 1pt height 1pt\\beginR\\hbox{abc\\kern 3pt de}\\endR"
      "\\vrule width 1pt height 1pt}\n\\end\n");
  EXPECT_EQ(reversed.result->resultCode, 0) << reversed.log;
  auto const reversedPages = pagesOf(reversed);
  ASSERT_EQ(reversedPages.size(), 1u);
  std::vector<Placed> const turned = placedOn(*reversedPages[0]);
  ASSERT_EQ(turned.size(), 4u);
  EXPECT_EQ(turned[1].word, U"de");
  EXPECT_NEAR(turned[1].x, shipOutPt(1), 1e-4);
  EXPECT_EQ(turned[2].word, U"abc");
  EXPECT_NEAR(turned[2].x, shipOutPt(1 + de + 3), 1e-4);
  EXPECT_NEAR(turned[3].x, shipOutPt(1 + de + 3 + abc), 1e-4);
}

// A character or native word whose font is not loaded is left out with a line on the
// diagnostic stream; the position moves on as the node says, and the run goes on.
TEST(ShipOut, CharactersOfMissingFontsAreLeftOut) {
  EngineRunner runner(true);
  ASSERT_EQ(runner.setupError, nullptr);
  (void)runner.run("\\end");
  HXTexCore& core = *runner.core;
  BoxCreator& creator = *core._boxCreator;
  creator.startPage();
  std::shared_ptr<PageNode> const page = creator.pageStack().back();
  hxc::test::CerrCapture capture;
  core.writeCharacterNodeToOutput(U'A', 200);
  int32_t const word = core.newNativeWordNode(201, 1);
  core.nativeWordNodeChar(word, 0) = 'w';
  core.width(word) = 5 * kPt;
  core.st().cur_h = 0;
  core.st().dvi_h = 0;
  core.writeNativeCharactersToOutput(word);
  core.flush_node_list(word);
  creator.endPage();
  std::string const diagnostics = capture.text();
  EXPECT_NE(diagnostics.find("HXTexCore::writeCharacterNodeToOutput: Font is nullptr\n"),
            std::string::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find("HXTexCore::writeNativeCharactersToOutput: Font not found\n"),
            std::string::npos)
      << diagnostics;
  EXPECT_TRUE(page->nodes().empty());
  EXPECT_EQ(core.st().cur_h, 5 * kPt);
  EXPECT_EQ(core.st().dvi_h, 5 * kPt);
}

// An engine without a box creator (the partial engines of tests) ships its pages into nothing:
// the report, the writes of the shipped box and the freeing of the box happen all the same.
TEST(ShipOut, AnEngineWithoutBoxCreatorShipsIntoNothing) {
  InputCore t;
  t.pushInputText(std::string(kShipOutPrologue) +
                      "\\shipout\\vbox{\\hbox{\\vrule width 1pt height 1pt\\write-1{written}}"
                      "\\leaders\\vrule\\vskip 3pt}\\end\n",
                  "doc.tex");
  int32_t const usedBefore = t.st().var_used;
  EXPECT_EQ(t.exitCodeOf([&] { t.core->main_control(); }), -1);
  std::string const log = t.log();
  EXPECT_NE(log.find("[0\nwritten\n]"), std::string::npos) << log;
  EXPECT_EQ(t.st().total_pages, 1);
  EXPECT_EQ(t.st().var_used, usedBefore);
}

// How deep the boxes of a page nest in the page-node document (the page itself is level 1).
int pageBoxDepth(Node const& page) {
  int deepest = 0;
  std::vector<std::pair<Node const*, int>> pending{{&page, 1}};
  while (!pending.empty()) {
    auto const [node, depth] = pending.back();
    pending.pop_back();
    if (auto const* box = dynamic_cast<VBox const*>(node)) {
      deepest = std::max(deepest, depth);
      for (auto const& child : box->nodes()) {
        pending.emplace_back(child.get(), depth + 1);
      }
    }
  }
  return deepest;
}

// A tower of boxes 5,000 deep (\setbox in a loop, as pdftex ships it whole), each level a rule
// after the box inside it, and 5,000 \vbox levels after it: every rule is drawn where its level
// puts it, though the page-node document nests its boxes only so deep, and no error is given.
TEST(ShipOut, DeeplyNestedBoxesAreShippedWhole) {
  std::string const input =
      std::string(kShipOutPrologue) +
      "\\setbox0\\hbox{\\vrule width 1pt height 1pt}\\count1=0\n"
      "\\def\\loop{\\ifnum\\count1<5000 \\advance\\count1 by 1 "
      "\\setbox0\\hbox{\\box0\\vrule width 1pt height 1pt}\\expandafter\\loop\\fi}\\loop\n"
      "\\setbox2\\hbox{\\vrule width 3pt height 1pt}\\count1=0\n"
      "\\def\\loop{\\ifnum\\count1<5000 \\advance\\count1 by 1 "
      "\\setbox2\\vbox{\\box2}\\expandafter\\loop\\fi}\\loop\n"
      "\\shipout\\vbox{\\hbox{\\box0\\vrule width 2pt height 1pt}\\box2}\n\\end\n";
  EngineRunner::Outcome outcome;
  runOnEngineStack([&] { outcome = runInitexJob(input); });
  EXPECT_EQ(outcome.log.find("! "), std::string::npos) << outcome.log.substr(0, 2000);
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
  ASSERT_EQ(rules.size(), 5003u);
  for (size_t level = 0; level <= 5000; ++level) {
    ASSERT_NEAR(rules[level].x, shipOutPt(static_cast<double>(level)), 1e-6) << level;
    ASSERT_NEAR(rules[level].y, rules[0].y, 1e-6) << level;
  }
  EXPECT_EQ(rules[5001].width, shipOutPt(2));
  EXPECT_NEAR(rules[5001].x, shipOutPt(5001), 1e-6);
  EXPECT_EQ(rules[5002].width, shipOutPt(3));
  EXPECT_NEAR(rules[5002].x, 0.0, 1e-9);
  EXPECT_NEAR(rules[5002].y, rules[0].y + shipOutPt(1), 1e-6); // the line below, 1pt high
  EXPECT_LE(pageBoxDepth(*pages[0]), 502);
}

// A tower deeper than the run thread's stack can ship is shipped down to where its room ends,
// with an error naming the depth, and freed afterwards; the process survives, the shallow box
// after the tower is drawn and the run goes on.
TEST(ShipOut, BoxesNestedBeyondTheStackAreCutWithAnError) {
  EngineRunner::Options options;
  options.statistics = true;
  std::string const input =
      std::string(kShipOutPrologue) +
      "\\setbox0\\hbox{\\vrule width 1pt height 1pt}\\count1=0\n"
      "\\def\\loop{\\ifnum\\count1<300000 \\advance\\count1 by 1 \\setbox0\\hbox{\\box0}"
      "\\expandafter\\loop\\fi}\\loop\n"
      "\\setbox1\\hbox{\\hbox{\\hbox{\\vrule width 2pt height 1pt}}}\n"
      "\\shipout\\hbox{\\box0 \\box1}\\message{[after]}\n\\end\n";
  EngineRunner::Outcome outcome;
  runOnEngineStack([&] { outcome = runInitexJob(input, options); });
  std::smatch match;
  ASSERT_TRUE(std::regex_search(outcome.log, match,
                                std::regex("\n! Boxes nested more than ([0-9]+) deep cannot be shipped "
                                           "out; the deeper ones are left out\\.\n")))
      << outcome.log.substr(0, 2000);
  int const reached = std::stoi(match[1].str());
  EXPECT_GT(reached, 5000);
  EXPECT_LT(reached, 300000);
  EXPECT_NE(outcome.log.find("[after]"), std::string::npos);
  auto const pages = pagesOf(outcome);
  ASSERT_EQ(pages.size(), 1u);
  // The tower's rule lies beyond the room; the shallow box after it is drawn.
  std::vector<Placed> const rules = rulesOf(placedOn(*pages[0]));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].width, shipOutPt(2));
  EXPECT_NEAR(rules[0].x, shipOutPt(1), 1e-9);
}

} // namespace
} // namespace hxt::test
