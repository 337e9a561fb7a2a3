// Tests of hxt::HyperlinkManager on a box creator with a page open: pairing of begin and end
// commands per kind, the rectangles and points recorded, and the errors that leave it unchanged.
#include "tex/engine/HyperlinkManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/PageNode.h"

namespace {

class HyperlinkManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    box->init([](hxc::String const&) {});
    box->startPage();
    manager.safeInit(box);
  }
  [[nodiscard]] std::string run(std::string const& text, double x, double y = 0, double height = 10) {
    auto error = manager.interpretHyperrefCommand(hxc::String(text), x, y, height);
    return error ? error->message.getStdString() : "";
  }
  [[nodiscard]] hxt::PageNode const& page() const { return *box->pageStack().back(); }

  std::shared_ptr<hxt::BoxCreator> box = std::make_shared<hxt::BoxCreator>();
  hxt::HyperlinkManager manager;
};

// Positions are baseline points from the page's top-left corner, y downwards: a link's rectangle
// rises from the begin position's baseline by the height given at its end.
TEST_F(HyperlinkManagerTest, NestedAndCrossingMarksCloseTheInnermostOfTheirKind) {
  EXPECT_EQ(run("beginlink \"outer\"", 10, 5), "");
  EXPECT_EQ(run("beginurl \"http://x.org/a b c\"", 15, 5), "");
  EXPECT_EQ(run("beginlink  \"inner\"  ", 20, 5), "");
  EXPECT_EQ(run("begindestination \"d\"", 25, 6), "");
  EXPECT_EQ(run("endlink", 30, 7, 12), "");
  EXPECT_EQ(run("enddestination", 99, 99), "");
  EXPECT_EQ(run("endurl ignored words", 35, 5), "");
  EXPECT_EQ(run("\n endlink \t", 5, 40, 14), ""); // on the next line: negative width
  ASSERT_EQ(page().gotoRects().size(), 3u);
  EXPECT_EQ(page().gotoRects()[0],
            (hxt::GotoRect{hxc::Rect(20, -7, 10, 12), "inner", hxt::GotoRectType::GotoDestination}));
  EXPECT_EQ(page().gotoRects()[1],
            (hxt::GotoRect{hxc::Rect(15, -5, 20, 10), "http://x.org/a b c", hxt::GotoRectType::GotoHref}));
  EXPECT_EQ(page().gotoRects()[2],
            (hxt::GotoRect{hxc::Rect(10, -9, -5, 14), "outer", hxt::GotoRectType::GotoDestination}));
  EXPECT_EQ(page().destinationPoints(), (std::vector<hxt::NamedDestination>{{hxc::Point(25, 6), "d"}}));
  EXPECT_TRUE(manager.openLinks().empty());
}

TEST_F(HyperlinkManagerTest, ErrorsLeaveTheStacksAsTheyWere) {
  std::string const prefix = "HyperlinkManager::interpretHyperrefCommand: ";
  struct Case {
    char const* text;
    std::string error;
  };
  Case const cases[] = {
      {"endlink", prefix + "link stack exhausted"},
      {"endurl", prefix + "href stack exhausted"},
      {"enddestination", prefix + "destination stack exhausted"},
      {"beginlink sec", prefix + "did not understand single param command: 'beginlink sec'"},
      {"beginlink \"\"", prefix + "did not understand single param command: 'beginlink \"\"'"},
      {"beginlink", prefix + "did not understand single param command: 'beginlink'"},
      {"beginlink\t\"sec\"", prefix + "did not understand single param command: 'beginlink\t\"sec\"'"},
      {"beginlink \"sec", prefix + "did not understand single param command: 'beginlink \"sec'"},
      {"BeginLink \"sec\"", prefix + "did not two param command: 'BeginLink \"sec\"'"},
      {"", prefix + "did not understand single param command: ''"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(run(c.text, 1), c.error) << c.text;
  }
  EXPECT_TRUE(manager.openLinks().empty());
  EXPECT_TRUE(manager.openUrls().empty());
  EXPECT_TRUE(manager.openDestinations().empty());
  EXPECT_TRUE(page().gotoRects().empty());
  EXPECT_TRUE(page().destinationPoints().empty());
}

TEST_F(HyperlinkManagerTest, ResetForRunForgetsOpenMarks) {
  EXPECT_EQ(run("beginlink \"a\"", 1), "");
  EXPECT_EQ(run("beginurl \"b\"", 1), "");
  EXPECT_EQ(run("begindestination \"c\"", 1), "");
  manager.resetForRun();
  EXPECT_EQ(run("endlink", 2), "HyperlinkManager::interpretHyperrefCommand: link stack exhausted");
  EXPECT_TRUE(manager.openUrls().empty());
  EXPECT_TRUE(manager.openDestinations().empty());
}

// Guards a link broken across lines getting one area from its start's x to its end's on its
// first line: each line it runs over gets its own, the first to the line's right edge, a whole
// line across, the last from the line's left edge, at the begin's distance below each baseline.
// A line set inside the link's line (a minipage's) leaves it alone.
TEST_F(HyperlinkManagerTest, ALinkAcrossLinesHasOneAreaPerLine) {
  manager.beginLine(hxt::HyperlinkLine{100, 50, 300});
  EXPECT_EQ(run("beginurl \"https://example.org/\"", 250, 53, 12), "");
  manager.beginLine(hxt::HyperlinkLine{260, 40, 30}); // nested, inside the link's line
  manager.endLine();
  manager.endLine();
  manager.beginLine(hxt::HyperlinkLine{100, 62, 300});
  manager.endLine();
  manager.beginLine(hxt::HyperlinkLine{100, 74, 300});
  EXPECT_EQ(run("endurl", 180, 77, 12), "");
  manager.endLine();
  std::vector<hxt::GotoRect> const& rects = page().gotoRects();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].pageRect, hxc::Rect(250, 41, 150, 12));
  EXPECT_EQ(rects[1].pageRect, hxc::Rect(100, 53, 300, 12));
  EXPECT_EQ(rects[2].pageRect, hxc::Rect(100, 65, 80, 12));
  for (auto const& rect : rects) {
    EXPECT_EQ(rect.target, hxc::String("https://example.org/"));
    EXPECT_EQ(rect.type, hxt::GotoRectType::GotoHref);
  }
  EXPECT_TRUE(manager.openUrls().empty());
}

} // namespace
