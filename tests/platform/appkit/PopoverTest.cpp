// Tests of zdui::appkit::Popover: one popover on screen at a time, the current popover, sizing
// from content that states its size, placement at the asked edge (and at another one, or pulled
// in, where the screen has no room at it), the first-responder switch, and what a popover that
// grabs nothing minds by itself: menus, its window's moves and, when transient, presses outside.
#include "platform/appkit/Popover.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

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

// Regression: a popover opened at the asked edge even where the screen had no room for it (the
// notice that live typesetting was turned off stood above the typeset bar of a window at the top
// of the screen, and its text was cut off by the screen's edge). Anchors near each edge of the
// screen, in a window that covers the screen's available area; the margins and sizes are parts
// of that area, so any screen will do.
TEST_F(PopoverTest, KeepsToTheScreenOpeningAtTheOtherEdgeWhenTheAskedOneHasNoRoom) {
  QWidget cover(nullptr, Qt::FramelessWindowHint);
  QScreen* const screen = window.screen();
  ASSERT_NE(screen, nullptr);
  QRect const available = screen->availableGeometry();
  cover.setGeometry(available);
  cover.show();
  int const w = available.width();
  int const h = available.height();
  QSize const popoverSize(w / 4, h / 5);
  QSize const anchorSize(w / 20, h / 30);
  int const near = h / 100; // a gap to the screen's edge much smaller than the popover

  enum class Along { centred, shiftedToStart, shiftedToEnd, pulledIn };
  struct Case {
    char const* name;
    QPoint anchorCentre; // in the screen's available area, from its top-left corner
    QSize anchor;
    PopoverEdge asked;
    PopoverEdge expected;
    Along along;
  };
  QPoint const middle(w / 2, h / 2);
  int const top = near + anchorSize.height() / 2;
  int const bottom = h - near - anchorSize.height() / 2;
  int const left = near + anchorSize.width() / 2;
  int const right = w - near - anchorSize.width() / 2;
  // Both sides short of room: a tall anchor with more room above than below, a wide one with more
  // room on the right.
  QSize const tall(anchorSize.width(), h - popoverSize.height());
  QSize const wide(w - popoverSize.width(), anchorSize.height());
  std::vector<Case> const cases = {
      {"room above in the middle", middle, anchorSize, PopoverEdge::maxY, PopoverEdge::maxY, Along::centred},
      {"at the top, asked above", {w / 2, top}, anchorSize, PopoverEdge::maxY, PopoverEdge::minY, Along::centred},
      {"at the bottom, asked below", {w / 2, bottom}, anchorSize, PopoverEdge::minY, PopoverEdge::maxY, Along::centred},
      {"at the left, asked left", {left, h / 2}, anchorSize, PopoverEdge::minX, PopoverEdge::maxX, Along::centred},
      {"at the right, asked right", {right, h / 2}, anchorSize, PopoverEdge::maxX, PopoverEdge::minX, Along::centred},
      {"top-left corner, asked below", {left, top}, anchorSize, PopoverEdge::minY, PopoverEdge::minY, Along::shiftedToStart},
      {"top-right corner, asked above", {right, top}, anchorSize, PopoverEdge::maxY, PopoverEdge::minY, Along::shiftedToEnd},
      {"bottom-left corner, asked right", {left, bottom}, anchorSize, PopoverEdge::maxX, PopoverEdge::maxX, Along::shiftedToEnd},
      {"tall anchor, asked below", {w / 2, h / 2 + h / 20}, tall, PopoverEdge::minY, PopoverEdge::maxY, Along::pulledIn},
      {"wide anchor, asked left", {w / 2 - w / 20, h / 2}, wide, PopoverEdge::minX, PopoverEdge::maxX, Along::pulledIn},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QRect anchor(QPoint(), c.anchor);
    anchor.moveCenter(c.anchorCentre);
    QRect const global(cover.mapToGlobal(anchor.topLeft()), anchor.size());
    Popover popover;
    popover.setContentSize(hxc::Size(popoverSize.width(), popoverSize.height()));
    ASSERT_TRUE(popover.tryShowRelativeToWidgetRect(anchor, &cover, c.asked));
    QRect const frame = popover.geometry();
    EXPECT_EQ(frame.size(), popoverSize);
    EXPECT_TRUE(available.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height() << " outside the screen's " << available.width() << "x"
                                           << available.height();
    EXPECT_EQ(static_cast<int>(popover.shownEdge()), static_cast<int>(c.expected)) << "edges: 0 left, 1 below, 2 right, 3 above";
    bool const horizontal = c.expected == PopoverEdge::minX || c.expected == PopoverEdge::maxX;
    if (c.along != Along::pulledIn) {
      switch (c.expected) {
      case PopoverEdge::minY: EXPECT_EQ(frame.top(), global.bottom() + 1); break;
      case PopoverEdge::maxY: EXPECT_EQ(frame.bottom() + 1, global.top()); break;
      case PopoverEdge::minX: EXPECT_EQ(frame.right() + 1, global.left()); break;
      case PopoverEdge::maxX: EXPECT_EQ(frame.left(), global.right() + 1); break;
      }
    }
    switch (c.along) {
    case Along::centred:
      if (horizontal) {
        EXPECT_NEAR(frame.center().y(), global.center().y(), 1);
      } else {
        EXPECT_NEAR(frame.center().x(), global.center().x(), 1);
      }
      break;
    case Along::shiftedToStart:
      EXPECT_EQ(horizontal ? frame.top() : frame.left(), horizontal ? available.top() : available.left());
      break;
    case Along::shiftedToEnd:
      EXPECT_EQ(horizontal ? frame.bottom() : frame.right(), horizontal ? available.bottom() : available.right());
      break;
    case Along::pulledIn:
      // On the side with more room, as close to the anchor as the screen lets it be.
      switch (c.expected) {
      case PopoverEdge::maxY: EXPECT_EQ(frame.top(), available.top()); break;
      case PopoverEdge::minY: EXPECT_EQ(frame.bottom(), available.bottom()); break;
      case PopoverEdge::maxX: EXPECT_EQ(frame.right(), available.right()); break;
      case PopoverEdge::minX: EXPECT_EQ(frame.left(), available.left()); break;
      }
      break;
    }
    popover.close();
  }
}

// A popover that refuses first responder is a window above the others: a citation's preview was
// drawn over the open Workspace menu, asked to show while the menu was open.
TEST_F(PopoverTest, APopoverThatGrabsNothingNeverStandsOverAnOpenMenu) {
  Popover popover;
  popover.setRefuseFirstResponder(true);
  popover.setContentSize(hxc::Size(100, 50));
  ASSERT_TRUE(show(popover));
  ASSERT_TRUE(popover.isShown());
  QMenu menu;
  menu.addAction(QStringLiteral("Toggle Outline"));
  menu.popup(window.geometry().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
  EXPECT_TRUE(Popover::menuIsOpen());
  EXPECT_FALSE(popover.isShown()) << "the menu that opened closed it";

  EXPECT_TRUE(show(popover)) << "asked while the menu is open, it waits";
  EXPECT_FALSE(popover.isShown());
  EXPECT_TRUE(popover.waitsForMenu());
  menu.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return popover.isShown(); })) << "and shows once the menu has gone";
  EXPECT_FALSE(popover.waitsForMenu());

  menu.popup(window.geometry().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
  EXPECT_TRUE(show(popover));
  Popover::dismiss();
  EXPECT_FALSE(popover.waitsForMenu()) << "a dismiss meanwhile forgets it";
  menu.hide();

  // One that takes the keys is a popup itself and needs none of this.
  Popover keyed;
  keyed.setContentSize(hxc::Size(100, 50));
  EXPECT_TRUE(show(keyed));
  EXPECT_TRUE(keyed.isShown());
  EXPECT_FALSE(Popover::menuIsOpen()) << "a popover is not a menu";
}

// The notice that live typesetting was turned off stayed where the typeset bar had been after its
// window moved, over whatever came there.
TEST_F(PopoverTest, APopoverThatGrabsNothingFollowsItsWindowAndClosesWithIt) {
  zdui::appkit::Window own(hxc::Rect(60, 80, 420, 300), zdui::appkit::kWindowStyleMaskTitled);
  own.show();
  Popover popover;
  popover.setRefuseFirstResponder(true);
  popover.setContentSize(hxc::Size(120, 40));
  ASSERT_TRUE(popover.tryShowRelativeToWidgetRect(QRect(150, 40, 80, 20), own.contentView(), PopoverEdge::minY));
  ASSERT_TRUE(popover.isShown());
  QPoint const origin = own.contentView()->mapToGlobal(QPoint(0, 0));
  QPoint const offset = popover.pos() - origin;
  own.move(own.pos() + QPoint(50, 30));
  // The window system moves the window when it gets to it (not always exactly where asked); only
  // then can the popover follow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return own.contentView()->mapToGlobal(QPoint(0, 0)) != origin; })) << "the window moved";
  EXPECT_TRUE(QTest::qWaitFor([&] { return popover.pos() - own.contentView()->mapToGlobal(QPoint(0, 0)) == offset; }))
      << "it moved with the window";
  own.hide();
  EXPECT_FALSE(popover.isShown()) << "and goes with it";
}

// The same notice took the first click anywhere to close itself: the click never reached what it
// was aimed at.
TEST_F(PopoverTest, ATransientPopoverClosesAtAPressOutsideWhichReachesItsTarget) {
  auto* button = new QPushButton(QStringLiteral("Typeset"), window.contentView());
  button->setGeometry(300, 40, 100, 30);
  button->show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  Popover popover;
  popover.setRefuseFirstResponder(true);
  popover.setTransient(true);
  popover.setContentSize(hxc::Size(100, 50));
  ASSERT_TRUE(show(popover));
  QTest::mouseClick(popover.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(popover.isShown()) << "a press on the popover keeps it";
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(popover.isShown());
  EXPECT_EQ(clicks, 1) << "the press went on to the button";

  popover.setTransient(false);
  ASSERT_TRUE(show(popover));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(popover.isShown()) << "one not transient stays";
  EXPECT_EQ(clicks, 2);
}

TEST_F(PopoverTest, CanRefuseFirstResponder) {
  Popover popover;
  EXPECT_TRUE(popover.acceptsFirstResponder());
  popover.setRefuseFirstResponder(true);
  EXPECT_FALSE(popover.acceptsFirstResponder());
  EXPECT_EQ(popover.focusPolicy(), Qt::NoFocus);
}

} // namespace
