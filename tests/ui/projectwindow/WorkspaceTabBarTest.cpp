// The workspace tab bar: widths and borders of the tabs, hiding, the drop decision of a dragged
// tab, clicks, the context menu and the close button, over a recording list of tabs; then
// select, close, duplicate and reorder over a real workspace controller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"

namespace {

class TabBarTestTab final : public zd::WorkspaceTabBarItemDataSource {
public:
  explicit TabBarTestTab(std::string title) : title(std::move(title)) {}
  hxc::String tabTitle() override { return hxc::String(title); }
  hxc::String tabTooltip() override { return hxc::String("/tmp/" + title); }
  void setMutationHandler(std::function<void()> handler) override { mutation = std::move(handler); }
  std::string title;
  std::function<void()> mutation;
};

class TabBarTestSource : public zd::WorkspaceTabBarDataSource, public zd::WorkspaceTabBarSelectionTarget {
public:
  explicit TabBarTestSource(int count) {
    for (int i = 0; i < count; ++i) list.push_back(std::make_shared<TabBarTestTab>("tab" + std::to_string(i) + ".tex"));
    current = list.empty() ? nullptr : list.front();
  }
  std::vector<std::shared_ptr<zd::WorkspaceTabBarItemDataSource>> tabs() override { return {list.begin(), list.end()}; }
  std::shared_ptr<zd::WorkspaceTabBarItemDataSource> currentTab() override { return current; }
  bool hideTabBarForSingleTab() override { return hideSingle; }
  void createNewTabForItem(std::shared_ptr<zd::FileSystemItem> const&) override {}
  void duplicateTab(std::shared_ptr<zd::WorkspaceTabBarItemDataSource> const& item) override { duplicates.push_back(item); }
  void closeTab(std::shared_ptr<zd::WorkspaceTabBarItemDataSource> const& item) override { closes.push_back(item); }
  void setTabsMutationHandler(std::function<void()> handler) override { tabsChanged = std::move(handler); }
  void setTabSelectionUpdateHandler(std::function<void()> handler) override { selectionChanged = std::move(handler); }
  void moveTabAtIndex(int64_t from, int64_t to) override { moves.emplace_back(from, to); }
  void didSelectTabItem(std::shared_ptr<zd::WorkspaceTabBarItemDataSource> const& item) override { selections.push_back(item); }

  std::vector<std::shared_ptr<TabBarTestTab>> list;
  std::shared_ptr<zd::WorkspaceTabBarItemDataSource> current;
  bool hideSingle = false;
  std::vector<std::shared_ptr<zd::WorkspaceTabBarItemDataSource>> duplicates, closes, selections;
  std::vector<std::pair<int64_t, int64_t>> moves;
  std::function<void()> tabsChanged, selectionChanged;
};

struct TabBarTestRig {
  TabBarTestRig(int count, double width) : source(std::make_shared<TabBarTestSource>(count)) {
    bar = std::make_unique<ZDOSXWorkspaceTabBar>(hxc::Rect(0, 0, width, 27), source, source);
  }
  ZDOSXWorkspaceTabBarItem* item(std::size_t i) const { return bar->tabItems().at(i); }
  std::shared_ptr<TabBarTestSource> source;
  std::unique_ptr<ZDOSXWorkspaceTabBar> bar;
};

TEST(WorkspaceTabBar, EqualWidthsCappedAndTheLastBorder) {
  {
    TabBarTestRig rig(3, 900);
    ASSERT_EQ(rig.bar->tabItems().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rig.item(i)->frame(), hxc::Rect(250.0 * static_cast<double>(i), 1, 250, 27)) << i;
      EXPECT_EQ(static_cast<int>(rig.item(i)->borderComponents()), 4 | 16) << i;
    }
  }
  {
    TabBarTestRig rig(4, 600);
    EXPECT_EQ(rig.item(3)->frame(), hxc::Rect(450, 1, 150, 27));
    EXPECT_EQ(static_cast<int>(rig.item(2)->borderComponents()), 4 | 16);
    EXPECT_EQ(static_cast<int>(rig.item(3)->borderComponents()), 4); // the bar's own edge
  }
  {
    TabBarTestRig rig(1, 900); // a single tab shown spans at most 250
    EXPECT_FALSE(rig.bar->isHidden());
    EXPECT_EQ(rig.item(0)->frame().size.width, 250);
    EXPECT_EQ(rig.item(0)->titleText(), QStringLiteral("tab0.tex"));
    EXPECT_EQ(rig.item(0)->titleField()->toolTip(), QStringLiteral("/tmp/tab0.tex"));
  }
}

TEST(WorkspaceTabBar, HidingFollowsTheTabsAndTheSetting) {
  TabBarTestRig rig(1, 600);
  rig.source->hideSingle = true;
  rig.bar->reload();
  EXPECT_TRUE(rig.bar->isHidden());
  rig.source->list.push_back(std::make_shared<TabBarTestTab>("second.tex"));
  rig.source->tabsChanged(); // the core's mutation handler rebuilds
  EXPECT_FALSE(rig.bar->isHidden());
  EXPECT_EQ(rig.bar->tabItems().size(), 2u);
  rig.source->list.clear();
  rig.source->tabsChanged();
  EXPECT_TRUE(rig.bar->isHidden());

  ZDOSXWorkspaceTabBar without(hxc::Rect(0, 0, 600, 27), nullptr, nullptr); // a window without a project
  EXPECT_TRUE(without.isHidden());
  EXPECT_TRUE(without.tabItems().empty());
}

TEST(WorkspaceTabBar, DropDecisionTable) {
  // Four 200-wide tabs in an 800-wide bar; the dragged tab moves by dx from its home slot.
  struct Case {
    char const* what;
    std::size_t tab;
    double dx;
    std::optional<std::pair<int64_t, int64_t>> move; // none: slides back
  };
  std::vector<Case> const cases = {
      {"second, 90 right", 1, 90, std::nullopt},
      {"second, 110 right: past the third", 1, 110, std::make_pair(int64_t{1}, int64_t{2})},
      {"second, far past the last", 1, 900, std::make_pair(int64_t{1}, int64_t{3})},
      {"third, 110 left: past the second", 2, -110, std::make_pair(int64_t{2}, int64_t{1})},
      {"fourth, far left: to the start", 3, -900, std::make_pair(int64_t{3}, int64_t{0})},
      {"first, to the left", 0, -150, std::nullopt},
      {"last, to the right", 3, 150, std::nullopt},
      {"second, 100 left: exactly half", 1, -100, std::nullopt},
  };
  for (auto const& c : cases) {
    TabBarTestRig rig(4, 800);
    auto* item = rig.item(c.tab);
    double const home = item->frame().origin.x;
    item->mouseDownAt(hxc::Point(home + 10, 5));
    item->mouseDraggedTo(hxc::Point(home + 10 + c.dx, 5));
    EXPECT_EQ(item->frame().origin.x, home + c.dx) << c.what;
    EXPECT_EQ(item->frame().origin.y, 1) << c.what;
    item->mouseUpAt(hxc::Point(home + 10 + c.dx, 5));
    if (c.move) {
      ASSERT_EQ(rig.source->moves.size(), 1u) << c.what;
      EXPECT_EQ(rig.source->moves[0], *c.move) << c.what;
      EXPECT_EQ(rig.bar->slideBacks(), 0) << c.what;
    } else {
      EXPECT_TRUE(rig.source->moves.empty()) << c.what;
      EXPECT_EQ(rig.bar->slideBacks(), 1) << c.what;
    }
    EXPECT_FALSE(item->draggingInProgress()) << c.what;
  }
  // A mouse up without a drag changes nothing; a drop of a tab the core no longer has is ignored.
  TabBarTestRig rig(4, 800);
  rig.item(1)->mouseUpAt(hxc::Point(0, 0));
  EXPECT_EQ(rig.bar->slideBacks(), 0);
  rig.bar->tabDraggedToPoint(std::make_shared<TabBarTestTab>("stranger"), hxc::Point());
  EXPECT_TRUE(rig.source->moves.empty());
  EXPECT_EQ(rig.bar->slideBacks(), 0);
}

TEST(WorkspaceTabBar, ClicksMenusAndTheCloseButton) {
  TabBarTestRig rig(3, 900);
  EXPECT_TRUE(rig.item(0)->selected());
  rig.item(0)->mouseDownAt(hxc::Point(10, 5)); // the selected tab: no handler
  EXPECT_TRUE(rig.source->selections.empty());
  rig.item(1)->mouseDownAt(hxc::Point(210, 5));
  ASSERT_EQ(rig.source->selections.size(), 1u);
  EXPECT_EQ(rig.source->selections[0].get(), rig.source->list[1].get());
  EXPECT_EQ(rig.bar->subviews().back(), rig.item(1)); // brought to the front
  // The core answers with the new current tab.
  rig.source->current = rig.source->list[1];
  rig.source->selectionChanged();
  EXPECT_FALSE(rig.item(0)->selected());
  EXPECT_TRUE(rig.item(1)->selected());

  QMenu* menu = rig.item(2)->makeContextMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->title(), QStringLiteral("Contextual Menu"));
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Close this Tab"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Duplicate"));
  menu->actions()[1]->trigger();
  menu->actions()[0]->trigger();
  ASSERT_EQ(rig.source->duplicates.size(), 1u);
  EXPECT_EQ(rig.source->duplicates[0].get(), rig.source->list[2].get());
  ASSERT_EQ(rig.source->closes.size(), 1u);
  EXPECT_EQ(rig.source->closes[0].get(), rig.source->list[2].get());

  rig.item(0)->closeButton()->click();
  ASSERT_EQ(rig.source->closes.size(), 2u);
  EXPECT_EQ(rig.source->closes[1].get(), rig.source->list[0].get());

  // The close icon shows only while the pointer is over the tab; the button's background
  // lights up only while it is over the button.
  auto* item = rig.item(0);
  EXPECT_FALSE(item->closeIconShown());
  item->trackPointer(hxc::Point(100, 10), true);
  EXPECT_TRUE(item->closeIconShown());
  item->mouseMovedTo(hxc::Point(10, 13));
  EXPECT_NE(item->closeButtonBackground()->backgroundColour(), nullptr);
  item->mouseMovedTo(hxc::Point(100, 13));
  EXPECT_EQ(item->closeButtonBackground()->backgroundColour(), nullptr);
  item->trackPointer(hxc::Point(-5, -5), false);
  EXPECT_FALSE(item->closeIconShown());

  // A double click on the empty part of the bar duplicates the current tab; on a tab it does not.
  rig.source->duplicates.clear();
  rig.bar->doubleClickAt(hxc::Point(100, 10));
  EXPECT_TRUE(rig.source->duplicates.empty());
  rig.bar->doubleClickAt(hxc::Point(800, 10));
  ASSERT_EQ(rig.source->duplicates.size(), 1u);
  EXPECT_EQ(rig.source->duplicates[0], nullptr);

  // A tab's own change updates its title.
  rig.source->list[0]->title = "renamed.tex";
  rig.source->list[0]->mutation();
  EXPECT_EQ(rig.item(0)->titleText(), QStringLiteral("renamed.tex"));
}

TEST(WorkspaceTabBar, MouseEventsDragAndClick) {
  TabBarTestRig rig(4, 800);
  auto const send = [](QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  auto* item = rig.item(1);
  send(item, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(rig.source->selections.size(), 1u); // the press selects
  // The item moves under the pointer: the next move is measured in the bar, not the item.
  send(item, QEvent::MouseMove, QPointF(70, 10), Qt::NoButton, Qt::LeftButton);
  send(item, QEvent::MouseMove, QPointF(60, 10), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(item->frame().origin.x, 200 + 60 + 50);
  send(item, QEvent::MouseButtonRelease, QPointF(60, 10), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(rig.source->moves.size(), 1u);
  EXPECT_EQ(rig.source->moves[0], std::make_pair(int64_t{1}, int64_t{2}));
}

// Over a real controller: the bar follows the core's tabs as the user works them.
class WorkspaceTabBarProject : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    zd::test::writeFile(root, "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
    controller = zd::test::openWorkspaceTestController(root);
    ASSERT_TRUE(zd::test::waitUntilWorkspaceState(controller, zd::kZDWorkspaceControllerStateOpen));
    bar = std::make_unique<ZDOSXWorkspaceTabBar>(hxc::Rect(0, 0, 900, 27), controller, controller);
  }
  void TearDown() override {
    bar.reset();
    zd::test::closeWorkspaceTestController(controller);
  }
  bool waitForItems(std::size_t count) {
    return zd::test::runMainLoopUntil([&] { return bar->tabItems().size() == count; });
  }
  std::size_t currentIndex() {
    auto const tabs = controller->tabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i] == controller->workspace()->currentTabState()) return i;
    }
    return tabs.size();
  }

  zd::test::ScratchFolder folder;
  std::string root;
  std::shared_ptr<zd::test::WorkspaceTestController> controller;
  std::unique_ptr<ZDOSXWorkspaceTabBar> bar;
};

TEST_F(WorkspaceTabBarProject, SelectCloseDuplicateAndReorder) {
  ASSERT_EQ(controller->tabs().size(), 1u);
  EXPECT_TRUE(bar->isHidden()); // one tab, and the setting hides a single tab
  bar->doubleClickAt(hxc::Point(800, 10));
  ASSERT_TRUE(waitForItems(2));
  EXPECT_FALSE(bar->isHidden());
  bar->tabItems()[0]->duplicate();
  ASSERT_TRUE(waitForItems(3));
  auto const before = controller->tabs();

  // Select the first tab by a click; the bar's selection follows the core.
  std::size_t const target = currentIndex() == 0 ? 1 : 0;
  bar->tabItems()[target]->mouseDownAt(hxc::Point(10, 5));
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return currentIndex() == target; }));
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return bar->tabItems()[target]->selected(); }));
  for (std::size_t i = 0; i < bar->tabItems().size(); ++i) EXPECT_EQ(bar->tabItems()[i]->selected(), i == target) << i;

  // Drag the first tab past the second: the core's order changes and the bar is rebuilt.
  auto* first = bar->tabItems()[0];
  first->mouseDownAt(hxc::Point(10, 5));
  first->mouseDraggedTo(hxc::Point(10 + 260, 5));
  first->mouseUpAt(hxc::Point(10 + 260, 5));
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return controller->tabs()[1] == before[0]; }));
  EXPECT_EQ(controller->tabs()[0], before[1]);
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return bar->tabItems()[1]->dataSource() == before[0]; }));

  // Close the last tab by its close button.
  bar->tabItems()[2]->closeButton()->click();
  ASSERT_TRUE(waitForItems(2));
  EXPECT_EQ(controller->tabs().size(), 2u);
}

} // namespace
