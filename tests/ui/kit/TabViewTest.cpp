// The tab view: header widths and centring, switching by click and by index, replacing tabs,
// the empty list refused, and the header height's tiles.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/tabs/ZDOSXTabView.h"

namespace {

// Checks a tab view's header arithmetic, its switching and the replacement of its tabs, using
// plain 50 x 50 views as contents. A click on a header or a new index changes the current tab, and
// the tabs then slide to their places, so frames are compared only after the sliding ends. The
// tests keep pointers to tabs they have replaced and set them again, which relies on the view not
// destroying them.
std::vector<ZDOSXTabViewTab*> tabViewTestTabs(QStringList const& titles) {
  std::vector<ZDOSXTabViewTab*> tabs;
  for (auto const& title : titles) tabs.push_back(new ZDOSXTabViewTab(new ZDOSXView(hxc::Rect(0, 0, 50, 50)), title, QImage(), QString()));
  return tabs;
}

} // namespace

TEST(KitTabView, HeaderWidthsAreTheWidestTitleAndCentred) {
  ZDOSXTabView view(hxc::Rect(0, 0, 400, 300));
  view.setTabs(tabViewTestTabs({"Outline", "Typesetting results"}));
  double const widest = std::max(view.tabs()[0]->widthOfText(), view.tabs()[1]->widthOfText());
  // All headers share one width: the widest title, but at least 10, plus 10. A widest title of 90
  // gives 100, and the minimum comes to 20, the width expected below for the other header type.
  double const w = std::max(widest, 10.0) + 10;
  EXPECT_DOUBLE_EQ(view.maximumHeaderButtonWidth(), w);
  hxc::Rect const first = view.tabs()[0]->headerThumbnail()->frame();
  hxc::Rect const second = view.tabs()[1]->headerThumbnail()->frame();
  EXPECT_DOUBLE_EQ(first.size.width, w);
  EXPECT_DOUBLE_EQ(second.origin.x - first.origin.x, w + 2);
  // Two headers and the gap of 2 between them are centred as one block: at a width of 100 they
  // take 202 of the 400, so the first starts at 99.
  EXPECT_DOUBLE_EQ(first.origin.x, (400 - (2 * w + 2)) / 2);
  EXPECT_DOUBLE_EQ(first.origin.y, 4);
  ZDOSXTabView icons(hxc::Rect(0, 0, 400, 300), false, 1);
  icons.setTabs(tabViewTestTabs({"A very long title indeed"}));
  EXPECT_DOUBLE_EQ(icons.maximumHeaderButtonWidth(), 20) << "other header types use the minimum width";
}

TEST(KitTabView, ClicksIndexesAndReplacement) {
  ZDOSXTabView view(hxc::Rect(0, 0, 300, 200));
  view.show();
  int changes = 0;
  // Installed before the tabs are set, so the count of 1 after the first click also shows that
  // setting tabs is not reported.
  view.setChangeHandler([&changes](ZDOSXTabView*) { ++changes; });
  view.setTabs(tabViewTestTabs({"One", "Two", "Three"}));
  hxc::Rect const content = view.currentTabContentView()->bounds();
  EXPECT_EQ(view.tabs()[0]->frame(), content);
  EXPECT_EQ(view.tabs()[1]->frame().origin.x, content.size.width) << "later tabs wait to the right";
  QTest::mouseClick(view.tabs()[2]->headerThumbnail(), Qt::LeftButton);
  EXPECT_EQ(view.currentTabIndex(), 2);
  EXPECT_EQ(changes, 1);
  QTest::mouseClick(view.tabs()[2]->headerThumbnail(), Qt::LeftButton);
  EXPECT_EQ(changes, 2) << "a click on the current tab still tells the owner";
  ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.tabs()[2]->isSliding(); }, 5000));
  EXPECT_EQ(view.tabs()[2]->frame(), content);
  // A tab rests at its distance from the current one times the content width; tab 0 lies two
  // places before tab 2.
  EXPECT_EQ(view.tabs()[0]->frame().origin.x, -2 * content.size.width);
  EXPECT_TRUE(view.tabs()[2]->isSelected());
  // The nearest indexes outside 0 to 2 are ignored, not clamped: clamping -1 would have selected
  // tab 0.
  for (int64_t bad : {int64_t{-1}, int64_t{3}}) {
    view.setCurrentTabIndex(bad);
    EXPECT_EQ(view.currentTabIndex(), 2);
  }
  view.setCurrentTabIndex(1);
  EXPECT_EQ(changes, 2) << "a change made by the program is not reported";
  // Makes the third tab current again, so that the later list of two has no tab at that index.
  view.setCurrentTabIndex(2);
  auto const old = view.tabs();
  // The capture surrounds just the refused call, so the text read back is that call's own message.
  testing::internal::CaptureStderr();
  view.setTabs({});
  std::string const said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(view.tabs(), old) << "an empty list is refused";
  EXPECT_NE(said.find("[ZDOSXTabView initWithFrame] must not be set to an empty array"), std::string::npos) << said;
  view.setTabs(tabViewTestTabs({"A", "B"}));
  EXPECT_EQ(view.currentTabIndex(), 0) << "the current tab went away: the first is current";
  ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.tabs()[0]->isSliding(); }, 5000));
  EXPECT_EQ(view.tabs()[0]->frame(), content);
  // The dropped tabs are detached, not destroyed: set again, they work as before.
  QCoreApplication::processEvents(); // a destruction deferred to the event loop would come here
  for (auto* tab : old) {
    EXPECT_FALSE(tab->isVisibleTo(&view)) << tab->title().toStdString();
    EXPECT_NE(tab->parentWidget(), view.currentTabContentView());
  }
  view.setTabs(old);
  EXPECT_EQ(view.tabs(), old);
  // Clicking a restored header shows that it still selects its tab after being detached.
  QTest::mouseClick(old[1]->headerThumbnail(), Qt::LeftButton);
  EXPECT_EQ(view.currentTabIndex(), 1);
  EXPECT_TRUE(old[1]->isSelected());
}

TEST(KitTabView, HeaderHeightRebuildsTilesOnlyWhenSizedAndChanged) {
  ZDOSXTabView view(hxc::Rect(0, 0, 300, 200));
  // The count is taken as a baseline because building the view at a real size may already have
  // built tiles.
  uint64_t const builds = view.tileBuilds();
  view.setHeaderButtonHeight(18, 3);
  // The bar is the button height plus the margin above and below: 18 + 2 * 3 = 24, which leaves
  // 200 - 24 = 176 for the content.
  EXPECT_DOUBLE_EQ(view.headerBarHeight(), 24);
  EXPECT_EQ(view.tileBuilds(), builds + 1);
  // Repeating the same values must not rebuild the tiles.
  view.setHeaderButtonHeight(18, 3);
  EXPECT_EQ(view.tileBuilds(), builds + 1);
  EXPECT_DOUBLE_EQ(view.tabHeaderView()->frame().size.height, 24);
  EXPECT_DOUBLE_EQ(view.currentTabContentView()->frame().size.height, 176);
  // A view with no width has nothing to lay out, so it builds no tiles.
  ZDOSXTabView empty(hxc::Rect(0, 0, 0, 200));
  EXPECT_EQ(empty.tileBuilds(), 0U);
}
