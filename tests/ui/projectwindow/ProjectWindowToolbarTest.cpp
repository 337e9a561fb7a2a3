// The project window's toolbar: its fixed items, the overflow order as the window narrows and the
// overflow menu forms, the outline toggle, the pane layout from segments, menu and window, the
// arrows and new tab, and handlers that do nothing once unset, all through synthesised clicks.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/appkit/Window.h"
#include "ui/editor/ZDOSXShareButton.h"
#include "ui/editor/ZDOSXTypesetButton.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"

namespace {

// The part after the last dot. An identifier without a dot, such as NSToolbarFlexibleSpaceItem,
// comes back whole.
QString toolbarSuffixOf(QString const& identifier) { return identifier.section('.', -1); }

// A titled window holding the toolbar alone, without a project window. The toolbar is declared
// last and so destroyed first, an order the last test checks on its own.
struct ToolbarWindowFixture {
  explicit ToolbarWindowFixture(int width = 1200)
      : window(hxc::Rect(50, 50, width, 300), zdui::appkit::kWindowStyleMaskTitled),
        toolbar(std::make_unique<ZDOSXProjectWindowToolbar>(nullptr, false)) {
    zdui::appkit::Toolbar::setToolbarOfWindow(&window, toolbar->managedToolbar());
    // Shown because Qt reports a child as visible only when its window is; the visibility checks
    // below depend on it.
    window.show();
  }
  // Asked for on each call and not kept, as the strip belongs to the window.
  zdui::appkit::ToolbarStrip* strip() const { return window.toolbarStrip(); }
  QStringList overflowSuffixes() const {
    QStringList suffixes;
    for (auto const& identifier : strip()->overflowItemIdentifiers()) suffixes << toolbarSuffixOf(identifier);
    return suffixes;
  }
  zdui::appkit::Window window;
  std::unique_ptr<ZDOSXProjectWindowToolbar> toolbar;
};

} // namespace

TEST(ProjectWindowToolbar, FixedItemsShownWithTheirViews) {
  ToolbarWindowFixture fixture;
  QStringList suffixes;
  for (auto const& identifier : fixture.toolbar->toolbarDefaultItemIdentifiers()) suffixes << toolbarSuffixOf(identifier);
  EXPECT_EQ(suffixes, (QStringList{"typesetbutton", "typesetconfig", "NSToolbarFlexibleSpaceItem", "sharebutton", "outlinebutton",
                                   "panebutton", "arrows", "newtab"}));
  // The allowed items equal the default ones and customising is off, so the set of items is fixed.
  EXPECT_EQ(fixture.toolbar->toolbarAllowedItemIdentifiers(), fixture.toolbar->toolbarDefaultItemIdentifiers());
  EXPECT_FALSE(fixture.toolbar->managedToolbar()->allowsUserCustomization);
  EXPECT_FALSE(fixture.toolbar->managedToolbar()->autosavesConfiguration);
  // An identifier the toolbar does not know gives null, not an empty item.
  EXPECT_EQ(fixture.toolbar->toolbarItemForIdentifier("org.zendri.projectwindow.nothing", true), nullptr);
  ASSERT_NE(fixture.strip(), nullptr);
  EXPECT_TRUE(fixture.overflowSuffixes().isEmpty());
  EXPECT_FALSE(fixture.strip()->overflowButton()->isVisible());
  // Every item view sits in the strip; the typeset configuration item is as wide as the bar needs.
  EXPECT_EQ(fixture.toolbar->typesetButton()->parentWidget(), fixture.strip());
  EXPECT_TRUE(fixture.toolbar->typesetBar()->isVisible());
  EXPECT_DOUBLE_EQ(fixture.toolbar->typesetConfigurationItem()->minSize.width, fixture.toolbar->typesetBar()->currentWidth());
  // The item keeps the exact width and the widget a whole number of pixels, hence the rounding on
  // this side only.
  EXPECT_EQ(fixture.toolbar->typesetBar()->width(), static_cast<int>(std::lround(fixture.toolbar->typesetBar()->currentWidth())));
  EXPECT_EQ(fixture.toolbar->typesetButton()->toolTip(), "Typeset : Start/Stop typesetting your PDF document");
  QRect const share = fixture.strip()->itemRect(ZDOSXProjectWindowToolbar::identifierWithSuffix("sharebutton"));
  QRect const bar = fixture.strip()->itemRect(ZDOSXProjectWindowToolbar::identifierWithSuffix("typesetconfig"));
  EXPECT_GT(share.left() - bar.right(), 100) << "the flexible space pushes the right-hand group to the right";
}

TEST(ProjectWindowToolbar, NarrowingOverflowsLowestPriorityFirst) {
  ToolbarWindowFixture fixture;
  QStringList order;
  QStringList firstOverflow;
  // Narrowing by 10 at a time lets the items go a few at most per step. Each suffix is noted when
  // first seen, so the list gives the order in which items leave.
  for (int width = 1200; width >= 60; width -= 10) {
    fixture.window.resize(width, 300);
    // Kept from the first width at which anything overflows, to show that the bar goes alone.
    if (firstOverflow.isEmpty()) firstOverflow = fixture.overflowSuffixes();
    for (auto const& suffix : fixture.overflowSuffixes()) {
      if (!order.contains(suffix)) order << suffix;
    }
  }
  EXPECT_EQ(order, (QStringList{"typesetconfig", "sharebutton", "outlinebutton", "panebutton", "arrows", "newtab", "typesetbutton"}));
  EXPECT_TRUE(fixture.strip()->overflowButton()->isVisible());
  // The overflow menu shows each item by its menu form, in toolbar order.
  QStringList titles;
  for (QAction* entry : fixture.strip()->overflowMenu()->actions()) titles << entry->text();
  // Seven entries for eight items: the flexible space has none. The pane control appears as "View"
  // and the arrows as "Editor".
  EXPECT_EQ(titles, (QStringList{"Typeset", "Typeset Configuration", "Share", "Toggle Outline", "View", "Editor", "New Tab"}));
  EXPECT_FALSE(fixture.toolbar->typesetBar()->isVisible());

  EXPECT_EQ(firstOverflow, QStringList{"typesetconfig"}) << "a little too narrow: only the bar goes";
  // Widening must bring the items back and show the bar's view again, not just empty the menu.
  fixture.window.resize(1200, 300);
  EXPECT_TRUE(fixture.overflowSuffixes().isEmpty());
  EXPECT_TRUE(fixture.toolbar->typesetBar()->isVisible());
}

TEST(ProjectWindowToolbar, OverflowItemsActLikeTheirControls) {
  // At a width of 200 items have overflowed, so their menu forms are what the user can reach.
  ToolbarWindowFixture fixture(200);
  auto* toolbar = fixture.toolbar.get();
  int outlineChanges = 0, layoutChanges = 0, tabs = 0, backs = 0;
  toolbar->setOutlineUserChangeHandler([&outlineChanges] { ++outlineChanges; });
  toolbar->setPaneLayoutUserChangeHandler([&layoutChanges] { ++layoutChanges; });
  toolbar->setCreateTabHandler([&tabs] { ++tabs; });
  toolbar->setBackPressedHandler([&backs] { ++backs; });
  int typesets = 0;
  toolbar->typesetButton()->setClickHandler([&typesets] { ++typesets; });

  toolbar->previewOnlyPaneLayoutMenuItem()->trigger(); // "Output Pane Only"
  // A choice in the menu must also move the segment control, since the two show one layout, and
  // must report the change once.
  EXPECT_EQ(toolbar->paneControl()->selectedSegment(), 2);
  EXPECT_EQ(toolbar->paneLayout(), 2);
  EXPECT_EQ(layoutChanges, 1);
  toolbar->outlineMenuItem()->trigger();
  EXPECT_TRUE(toolbar->sidebarOn());
  EXPECT_TRUE(toolbar->outlineButton()->isChecked());
  EXPECT_EQ(outlineChanges, 1);
  EXPECT_FALSE(toolbar->backArrowMenuItem()->isEnabled()) << "disabled until the controller enables the arrows";
  // Menu entry and arrow share one state, so the controller sets it in one place. An entry left
  // disabled would ignore trigger().
  toolbar->setBackwardEnabled(true);
  EXPECT_TRUE(toolbar->backArrowMenuItem()->isEnabled());
  toolbar->backArrowMenuItem()->trigger();
  EXPECT_EQ(backs, 1);
  toolbar->setBackwardEnabled(false);
  EXPECT_FALSE(toolbar->backwardEnabled());
  EXPECT_FALSE(toolbar->backArrowMenuItem()->isEnabled());
  toolbar->newTabMenuItem()->trigger();
  EXPECT_EQ(tabs, 1);
  toolbar->setNewTabButtonEnabled(false);
  EXPECT_FALSE(toolbar->newTabButtonEnabled());
  EXPECT_FALSE(toolbar->newTabMenuItem()->isEnabled());
  EXPECT_FALSE(toolbar->createTabButton()->isEnabled());
  // The overflow entry runs the button's own click handler, so the action is set only once.
  toolbar->typesetButton()->overFlowItem()->trigger();
  EXPECT_EQ(typesets, 1);
  toolbar->typesetButton()->setSpinning(true);
  // While typesetting runs the same entry offers to stop it, so its text has to follow the
  // spinning state.
  EXPECT_EQ(toolbar->typesetButton()->overFlowItem()->text(), "Abort Typesetting");
  toolbar->typesetButton()->setSpinning(false);

  // The share entry follows the share mode: its submenu lists that mode's actions.
  toolbar->shareButton()->setTypesetMode(2);
  ASSERT_NE(toolbar->shareButtonItem()->menuFormRepresentation(), nullptr);
  EXPECT_EQ(toolbar->shareButtonItem()->menuFormRepresentation()->menu()->actions().size(), 7);
  // Laid out again so that the overflow menu is built from the share entry of the new mode.
  fixture.strip()->relayout();
  QAction* shareEntry = nullptr;
  for (QAction* entry : fixture.strip()->overflowMenu()->actions()) {
    // Found by its text, so the check does not depend on its place in the menu.
    if (entry->text() == "Share") shareEntry = entry;
  }
  ASSERT_NE(shareEntry, nullptr);
  EXPECT_EQ(shareEntry->menu()->actions().last()->text(), "Export .tex translation...");
}

TEST(ProjectWindowToolbar, ClicksOnTheControlsReachTheHandlers) {
  ToolbarWindowFixture fixture;
  auto* toolbar = fixture.toolbar.get();
  std::vector<int> layouts;
  int outlineChanges = 0, forwards = 0, tabs = 0;
  // Reads the layout inside the handler, which shows that the toolbar has stored the new value
  // before it reports the change.
  toolbar->setPaneLayoutUserChangeHandler([&layouts, toolbar] { layouts.push_back(toolbar->paneLayout()); });
  toolbar->setOutlineUserChangeHandler([&outlineChanges] { ++outlineChanges; });
  toolbar->setForwardPressedHandler([&forwards] { ++forwards; });
  toolbar->setCreateTabHandler([&tabs] { ++tabs; });

  QTest::mouseClick(toolbar->outlineButton(), Qt::LeftButton);
  EXPECT_TRUE(toolbar->sidebarOn());
  EXPECT_TRUE(toolbar->outlineButton()->isChecked());
  QTest::mouseClick(toolbar->outlineButton(), Qt::LeftButton);
  EXPECT_FALSE(toolbar->outlineButton()->isChecked());
  EXPECT_EQ(outlineChanges, 2);
  toolbar->setSidebarOn(true);
  // Set twice to show that the setter stores a state and does not toggle: the button stays
  // checked.
  toolbar->setSidebarOn(true);
  EXPECT_TRUE(toolbar->outlineButton()->isChecked());
  EXPECT_EQ(outlineChanges, 2) << "pushed state fires nothing";

  // A segment clicked by the user: the layout is reported, the menu states are left alone.
  QTest::mouseClick(toolbar->paneControl()->segmentButton(1), Qt::LeftButton);
  EXPECT_EQ(layouts, (std::vector<int>{1}));
  EXPECT_FALSE(toolbar->editorPreviewPaneLayoutMenuItem()->isChecked());
  // The layout is already 1 from the click, so this call ends without touching the menu. Only a
  // different value, as in the next call, updates segment and menu.
  toolbar->setPaneLayout(1); // the window answers with the same layout: nothing changes
  EXPECT_FALSE(toolbar->editorPreviewPaneLayoutMenuItem()->isChecked());
  toolbar->setPaneLayout(2); // a layout change from elsewhere moves segment and menu together
  EXPECT_EQ(toolbar->paneControl()->selectedSegment(), 2);
  EXPECT_TRUE(toolbar->previewOnlyPaneLayoutMenuItem()->isChecked());
  EXPECT_FALSE(toolbar->editorOnlyPaneLayoutMenuItem()->isChecked());
  // The control can be without a selection, and -1 must not reach the handler as a layout.
  toolbar->paneControl()->setSelectedSegment(-1);
  toolbar->paneSegmentClicked(); // no selection reports layout 1
  EXPECT_EQ(layouts.back(), 1);

  // Enabled first, because a disabled Qt button ignores the click.
  toolbar->setForwardEnabled(true);
  QTest::mouseClick(toolbar->forwardButton(), Qt::LeftButton);
  EXPECT_EQ(forwards, 1);
  QTest::mouseClick(toolbar->createTabButton(), Qt::LeftButton);
  EXPECT_EQ(tabs, 1);
  // An empty handler unsets the old one. The click must then be dropped, and the count stays at 1.
  toolbar->setCreateTabHandler({});
  QTest::mouseClick(toolbar->createTabButton(), Qt::LeftButton); // unset: nothing
  EXPECT_EQ(tabs, 1);
}

TEST(ProjectWindowToolbar, TheBarsWidthDrivesItsItemAndTheToolbarOutlivesNothing) {
  // Both are held by pointer so that the test can choose which goes first.
  auto window = std::make_unique<zdui::appkit::Window>(hxc::Rect(50, 50, 1200, 300), zdui::appkit::kWindowStyleMaskTitled);
  auto toolbar = std::make_unique<ZDOSXProjectWindowToolbar>(nullptr, false);
  zdui::appkit::Toolbar::setToolbarOfWindow(window.get(), toolbar->managedToolbar());
  window->show();
  double const before = toolbar->typesetConfigurationItem()->minSize.width;
  toolbar->typesetBar()->setLocalBuildScriptExists(true);
  toolbar->typesetBar()->relayout();
  // The item's minimum width follows the bar's; a local build script alone does not change it.
  EXPECT_DOUBLE_EQ(toolbar->typesetConfigurationItem()->minSize.width, before);
  toolbar.reset(); // the window drops the toolbar with it
  // The window must let go of the toolbar when it is destroyed, or it would keep a dangling
  // pointer.
  EXPECT_EQ(zdui::appkit::Toolbar::toolbarOfWindow(window.get()), nullptr);
  window.reset();

  // And the other way round: the window goes first.
  auto second = std::make_unique<zdui::appkit::Window>(hxc::Rect(50, 50, 900, 300), zdui::appkit::kWindowStyleMaskTitled);
  ZDOSXProjectWindowToolbar kept(nullptr, false);
  zdui::appkit::Toolbar::setToolbarOfWindow(second.get(), kept.managedToolbar());
  second->show();
  second.reset();
  // The managed toolbar goes with its window, so code that reads it afterwards must expect null.
  EXPECT_EQ(kept.managedToolbar(), nullptr);
  kept.typesetBar()->relayout(); // the views are the toolbar's and still work
  // The bar still exists and can be asked, but without a shown window it is not visible.
  EXPECT_FALSE(kept.typesetBar()->isVisible());
}
