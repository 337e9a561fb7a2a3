// Tests of zdui::appkit::Popover: one popover on screen at a time, the current popover, sizing
// from content that states its size, placement at the asked edge, and the first-responder switch.
#include "platform/appkit/Popover.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

namespace {

using zdui::appkit::Popover;
using zdui::appkit::PopoverContent;
using zdui::appkit::PopoverEdge;

class SizedContent : public QLabel, public PopoverContent {
public:
  SizedContent() : QLabel("Live typesetting is off") {}
  hxc::Size recommendedSize() const override { return hxc::Size(335, 60); }
};

class PopoverTest : public ::testing::Test {
protected:
  void SetUp() override { window.show(); }
  void TearDown() override { Popover::dismiss(); }

  bool show(Popover& popover, PopoverEdge edge = PopoverEdge::minY) {
    return popover.tryShowRelativeToRect(hxc::Rect(10, 10, 40, 20), window.contentView(), edge);
  }

  zdui::appkit::Window window{hxc::Rect(200, 200, 600, 400), zdui::appkit::kWindowStyleMaskTitled};
};

TEST_F(PopoverTest, ShowingASecondPopoverClosesTheFirstAndAskingAgainShowsIt) {
  Popover a;
  Popover b;
  a.setContentSize(hxc::Size(100, 50));
  b.setContentSize(hxc::Size(100, 50));
  EXPECT_TRUE(show(a));
  EXPECT_EQ(Popover::currentPopover(), &a);
  EXPECT_TRUE(a.isShown());

  EXPECT_FALSE(show(b));
  EXPECT_FALSE(a.isShown());
  EXPECT_FALSE(b.isShown());
  EXPECT_EQ(Popover::currentPopover(), &a); // closing does not clear the current popover

  EXPECT_TRUE(show(b));
  EXPECT_TRUE(b.isShown());
  EXPECT_EQ(Popover::currentPopover(), &b);
  EXPECT_TRUE(show(b)); // the current one shown again goes through

  Popover::dismiss();
  EXPECT_FALSE(b.isShown());
  EXPECT_EQ(Popover::currentPopover(), &b);
  Popover::dismiss(); // closing a closed popover does nothing
}

TEST_F(PopoverTest, TheCurrentPopoverIsForgottenWhenItIsDestroyed) {
  {
    Popover gone;
    EXPECT_TRUE(show(gone));
  }
  EXPECT_EQ(Popover::currentPopover(), nullptr);
  Popover::dismiss();
  Popover next;
  EXPECT_TRUE(show(next));
}

TEST_F(PopoverTest, ContentWithARecommendedSizeSizesThePopover) {
  Popover popover;
  popover.setContentWidget(new SizedContent);
  EXPECT_TRUE(show(popover));
  EXPECT_EQ(popover.size(), QSize(335, 60));
}

TEST_F(PopoverTest, StandsAtTheAskedEdgeOfTheRectangle) {
  // The rectangle (10, 10, 40, 20) in the view, y upwards, is at Qt's (10, 370, 40, 20).
  QRect const anchor(window.contentView()->mapToGlobal(QPoint(10, 370)), QSize(40, 20));
  struct Case {
    PopoverEdge edge;
    char const* name;
  };
  for (auto const& c : {Case{PopoverEdge::minY, "below"}, Case{PopoverEdge::maxY, "above"},
                        Case{PopoverEdge::minX, "left"}, Case{PopoverEdge::maxX, "right"}}) {
    SCOPED_TRACE(c.name);
    Popover popover;
    popover.setContentSize(hxc::Size(100, 50));
    ASSERT_TRUE(show(popover, c.edge));
    QRect const frame = popover.geometry();
    switch (c.edge) {
    case PopoverEdge::minY:
      EXPECT_EQ(frame.top(), anchor.bottom() + 1);
      EXPECT_NEAR(frame.center().x(), anchor.center().x(), 1);
      break;
    case PopoverEdge::maxY:
      EXPECT_EQ(frame.bottom() + 1, anchor.top());
      break;
    case PopoverEdge::minX:
      EXPECT_EQ(frame.right() + 1, anchor.left());
      break;
    case PopoverEdge::maxX:
      EXPECT_EQ(frame.left(), anchor.right() + 1);
      EXPECT_NEAR(frame.center().y(), anchor.center().y(), 1);
      break;
    }
    popover.close();
  }
}

TEST_F(PopoverTest, CanRefuseFirstResponder) {
  Popover popover;
  EXPECT_TRUE(popover.acceptsFirstResponder());
  popover.setRefuseFirstResponder(true);
  EXPECT_FALSE(popover.acceptsFirstResponder());
  EXPECT_EQ(popover.focusPolicy(), Qt::NoFocus);
}

} // namespace
