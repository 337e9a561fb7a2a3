// The base view's state rules: opacity, redraw-free setters, mouse-over tracking and its hook.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/base/ZDOSXView.h"

namespace {

// Each call of the hook appends the state mouseIsInside() gives at that moment, so the view must
// have updated its state before it calls the hook.
class KitHoverView : public ZDOSXView {
public:
  using ZDOSXView::ZDOSXView;
  std::vector<bool> changes;

protected:
  void mouseOccupancyChanged() override { changes.push_back(mouseIsInside()); }
};

// Sets its border as it draws, as a table cell does.
class KitSelfStylingView : public ZDOSXView {
public:
  using ZDOSXView::ZDOSXView;
  int draws = 0;

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override {
    ++draws;
    // The components are the same on each draw, so from the second draw on the setter receives a
    // border the view already has.
    setBorderColour(zd::ZDColour::colourWithComponents(0, 0, 1, 1));
    ZDOSXView::drawRect(painter, dirty);
  }
};

} // namespace

// Regression: setting the border a view already has marked it for drawing again, so a view that
// sets its border while drawing was drawn without end and the window's loop never went idle.
TEST(KitView, SettingTheSameBorderDrawsNothingAgain) {
  KitSelfStylingView view(hxc::Rect(0, 0, 40, 40));
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Running the event loop for a moment lets the draws caused by showing the window finish, so
  // that the count read next is a resting value.
  QTest::qWait(50);
  int const settled = view.draws;
  ASSERT_GE(settled, 1);
  // A setter that marked the view again would raise the count during this wait, as each draw would
  // lead to the next.
  QTest::qWait(100);
  EXPECT_EQ(view.draws, settled) << "drawn again with nothing changed";
}

TEST(KitView, DefaultsAndOpacity) {
  ZDOSXView view;
  EXPECT_EQ(view.outlineShape(), 1);
  EXPECT_DOUBLE_EQ(view.cornerRadius(), 3.0);
  EXPECT_EQ(view.borderComponents(), hxc::EBorderComponents::All);
  EXPECT_DOUBLE_EQ(view.borderWidth(), zd::ui::kOneDevicePixelBorderWidth);
  EXPECT_DOUBLE_EQ(view.effectiveBorderWidth(), 1.0) << "one point while in no window";
  EXPECT_FALSE(view.isOpaqueView());
  view.setBackgroundColour(zd::ZDColour::whiteColour());
  EXPECT_TRUE(view.isOpaqueView()) << "an opaque rectangle";
  view.setBorderColour(zd::ZDColour::colourWithComponents(0, 0, 0, 0.5));
  EXPECT_FALSE(view.isOpaqueView()) << "a translucent border";
  // This takes the translucent border away, so that the next result depends on the outline shape.
  view.setBorderColour(nullptr);
  view.setOutlineShape(2);
  EXPECT_FALSE(view.isOpaqueView()) << "a rounded view never is";
  // A radius of 15 is more than half the height of 20 and becomes 0.49 * 20 = 9.8; a radius of 10,
  // exactly half, is kept.
  EXPECT_DOUBLE_EQ(ZDOSXView::effectiveCornerRadius(15, hxc::Rect(0, 0, 100, 20)), 9.8);
  EXPECT_DOUBLE_EQ(ZDOSXView::effectiveCornerRadius(10, hxc::Rect(0, 0, 100, 20)), 10);
  // The insets run top, left, bottom, right, and y grows upwards: x = 10 + 2, y = 20 + 3 (the
  // bottom inset), width = 100 - 2 - 4, height = 50 - 1 - 3.
  hxc::Rect const inset = ZDOSXView::rectFromRectSubtractingEdgeInsets(hxc::Rect(10, 20, 100, 50), ZDEdgeInsets{1, 2, 3, 4});
  EXPECT_EQ(inset, hxc::Rect(12, 23, 94, 46));
}

TEST(KitView, MouseOverTrackingReportsEntriesExitsAndTeardown) {
  KitHoverView view(hxc::Rect(0, 0, 50, 50));
  EXPECT_FALSE(view.respondToMouseOver());
  view.setRespondToMouseOver(true);
  EXPECT_TRUE(view.respondToMouseOver());
  view.trackPointer(hxc::Point(10, 10), true);
  EXPECT_TRUE(view.mouseIsInside());
  view.trackPointer(hxc::Point(-1, -1), false);
  EXPECT_FALSE(view.mouseIsInside());
  // The pointer is left inside on purpose, so that turning tracking off has an exit to report;
  // that is the fourth entry in changes.
  view.trackPointer(hxc::Point(5, 5), true);
  view.setRespondToMouseOver(false); // reports the exit first
  EXPECT_FALSE(view.respondToMouseOver());
  EXPECT_EQ(view.changes, (std::vector<bool>{true, false, true, false}));
}

#include <QTest>

#include "ui/kit/bars/ZDOSXShadowView.h"
#include "ui/kit/base/ZDOSXSplitView.h"
#include "ui/kit/labels/ZDOSXLabel.h"

TEST(KitShadowView, FollowsItsTargetThreePointsLarger) {
  ZDOSXView superview(hxc::Rect(0, 0, 300, 300));
  auto* page = new ZDOSXView(hxc::Rect(50, 60, 100, 140));
  auto* shadow = new ZDOSXShadowView(page);
  superview.addSubview(shadow);
  superview.addSubview(page);
  // The margin of 3 applies on each side: 50 - 3, 60 - 3, 100 + 6, 140 + 6.
  EXPECT_EQ(shadow->frame(), hxc::Rect(47, 57, 106, 146));
  // Only the page is moved; the shadow has to follow by itself.
  page->setFrame(hxc::Rect(10, 20, 80, 90));
  EXPECT_EQ(shadow->frame(), hxc::Rect(7, 17, 86, 96));
  shadow->setMarginSize(5);
  EXPECT_EQ(shadow->frame(), hxc::Rect(5, 15, 90, 100));
}

TEST(KitTickIconView, OneAnimationOfNineteenFramesEvenWhenRestarted) {
  ZDOSXTickIconView tick;
  EXPECT_EQ(tick.frame(), hxc::Rect(0, 0, 14, 14));
  tick.animateTicking();
  // The restart must come in the middle of a run. If the frames before it still counted, the total
  // would be at least 5 above 19.
  ASSERT_TRUE(QTest::qWaitFor([&tick] { return tick.framesRun() >= 5; }, 5000));
  tick.animateTicking(); // restarts from 0 on the same chain of frames
  ASSERT_TRUE(QTest::qWaitFor([&tick] { return !tick.animating(); }, 5000));
  EXPECT_EQ(tick.framesRun(), 19) << "the frame on which the time first exceeds 0.3 s ends it";
  // The last frame passes 0.3, yet the time is held at exactly that value.
  EXPECT_DOUBLE_EQ(tick.time(), 0.3);
}

TEST(KitSplitView, ThinDividers) {
  ZDOSXSplitView split(Qt::Horizontal);
  EXPECT_EQ(split.handleWidth(), 1);
}

TEST(KitLabel, BoldSubstringRuns) {
  ZDAttributedString const string = attributedStringWithBoldSubstring(QStringLiteral("abXabXab"), QStringLiteral("ab"));
  // The text splits into ab, X, ab, X, ab, with the bold runs at even indexes. An assert is used
  // because the next lines index into the runs.
  ASSERT_EQ(string.runs.size(), 5u);
  EXPECT_TRUE(string.runs[0].font->platformFont().bold());
  EXPECT_FALSE(string.runs[1].font->platformFont().bold());
  EXPECT_EQ(string.plainText(), QStringLiteral("abXabXab"));
  // An empty substring matches nowhere and leaves the text as one run.
  EXPECT_EQ(attributedStringWithBoldSubstring(QStringLiteral("abc"), QString()).runs.size(), 1u);
}
