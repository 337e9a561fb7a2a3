// The project window over a real workspace controller on a temporary project: the pane layouts
// and where they put the dividers, the outline and its remembered width, the divider limits of
// a drag, the precise state through a resize, the pane shortcuts, the tab-bar tile, the toolbar
// mode and the share button's mode; the window state kept in the project record, its frame
// clamps and a frame restored onto a screen that has gone; and the lightweight window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "core/settings/Settings.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/editor/ZDOSXShareButton.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// The screens a restore sees, for one test.
class ProjectWindowScreens {
public:
  // The override is static on the window class, so it applies to whichever window restores while
  // this object lives. Create it before the restore it should steer.
  explicit ProjectWindowScreens(std::vector<hxc::Rect> frames) { ZDOSXProjectWindow::setScreenVisibleFramesOverride(frames); }
  // Cleared in the destructor so that it also goes when an ASSERT leaves the test early; otherwise
  // the next test's restore would still see these frames.
  ~ProjectWindowScreens() { ZDOSXProjectWindow::setScreenVisibleFramesOverride(std::nullopt); }
};

// The numbers in the tests rest on a split view 1000 wide with the outline hidden. With the
// outline at 200, the 800 left over halves into an editor and an output of 400 each. The dividers
// take no width of their own in these sums.
class ProjectWindowPanes : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    // The root must be on disk before the controller opens it. It is a complete small document
    // with one section.
    zd::test::writeFile(root, "\\documentclass{article}\n\\begin{document}\n\\section{One}\nHello.\n\\end{document}\n");
    controller = zd::test::openWorkspaceTestController(root);
    // Opening ends later, on the main loop, so the window is built once the controller reports the
    // open state.
    ASSERT_TRUE(zd::test::waitUntilWorkspaceState(controller, zd::kZDWorkspaceControllerStateOpen));
    window = std::make_unique<ZDOSXProjectWindow>(controller);
    toolbar = window->customToolbar();
    bar = window->projectToolbar();
    // A fatal failure here skips the test body, which uses these pointers without checking them.
    // TearDown still runs and copes, since resetting an empty window pointer does nothing.
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(bar, nullptr);
    split = window->contentSplitView();
    // The divider positions below are written out for this width; with another one they would fail
    // without showing the cause.
    ASSERT_EQ(split->bounds().size.width, 1000);
    // A common start whatever width a new window gives its outline. It also means no width is
    // remembered yet, so the first show falls back to 200.
    window->setOutlineWidth(0);
  }
  void TearDown() override {
    // The window is built on the controller, so it goes first, while the controller is still open.
    window.reset();
    zd::test::closeWorkspaceTestController(controller);
  }
  // Measured from the left edge of the split view. Divider 0 lies between outline and editor,
  // divider 1 between editor and output.
  double divider(int index) const { return split->positionOfDivider(index); }
  // Pane 0 is the outline, 1 the editor, 2 the output. With at() a wrong index throws and fails
  // the test instead of reading past the end.
  double paneWidth(int index) const { return split->paneWidths().at(static_cast<std::size_t>(index)); }

  // Declared first and so destroyed last, after the window and the controller that work on the
  // files in it.
  zd::test::ScratchFolder folder;
  std::string root;
  std::shared_ptr<zd::test::WorkspaceTestController> controller;
  std::unique_ptr<ZDOSXProjectWindow> window;
  // These three pointers are borrowed from the window in SetUp and not refreshed. A test that
  // replaces the window or its toolbar must ask the new window instead.
  ZDOSXProjectWindowToolbarLink* toolbar = nullptr;
  ZDOSXProjectWindowToolbar* bar = nullptr;
  ZDOSXProjectWindowSplitView* split = nullptr;
};

TEST_F(ProjectWindowPanes, LayoutsPutDividerOne) {
  EXPECT_FALSE(window->outlineVisible());
  // Layout 0 is the editor alone, 1 editor and output side by side, 2 the output alone. With no
  // outline, layout 1 puts the divider at 1000 / 2 = 500.
  window->setCurrentMainViewLayout(1);
  EXPECT_EQ(divider(1), 500);
  EXPECT_EQ(toolbar->paneLayout(), 1);

  window->setOutlineVisible(true);
  EXPECT_EQ(window->outlineWidth(), 200);
  // Setting the same layout again is not a no-op: it halves what the outline has left over, so
  // divider 1 goes to 200 + 800 / 2 = 600.
  window->setCurrentMainViewLayout(1);
  EXPECT_EQ(divider(1), 600);
  EXPECT_EQ(paneWidth(1), 400);
  EXPECT_EQ(paneWidth(2), 400);

  // Output only: divider 1 onto the outline's edge, the editor collapsed.
  window->setCurrentMainViewLayout(2);
  // The collapsed editor has no width, so both dividers meet at the outline's right edge.
  EXPECT_EQ(divider(1), 200);
  EXPECT_TRUE(split->isSubviewCollapsed(window->editorContainer()));
  EXPECT_EQ(window->currentMainViewLayout(), 2);
  EXPECT_EQ(toolbar->paneLayout(), 2);

  // Hiding the outline keeps the editor collapsed; showing it again too.
  window->setOutlineVisible(false);
  EXPECT_EQ(window->outlineWidth(), 0);
  // The outline's 200 goes to the output and not to the collapsed editor, which would otherwise
  // reopen and change the layout.
  EXPECT_EQ(paneWidth(2), 1000);
  EXPECT_EQ(window->currentMainViewLayout(), 2);
  window->setOutlineVisible(true);
  EXPECT_EQ(window->outlineWidth(), 200);
  EXPECT_TRUE(split->isSubviewCollapsed(window->editorContainer()));
  EXPECT_EQ(window->currentMainViewLayout(), 2);

  // Editor only: the output collapses at the right edge.
  window->setCurrentMainViewLayout(0);
  EXPECT_EQ(divider(1), 1000);
  EXPECT_TRUE(split->isSubviewCollapsed(window->pdfViewContainer()));
  EXPECT_EQ(window->currentMainViewLayout(), 0);

  // The toolbar's control and outline button drive the same.
  bar->simulateEditorPreviewClick();
  // Leaving layout 0 by the toolbar halves the space afresh, as the window's own call does: 200 +
  // 400 again.
  EXPECT_EQ(divider(1), 600);
  bar->outlineButtonClicked();
  EXPECT_EQ(window->outlineWidth(), 0);
  EXPECT_FALSE(toolbar->sidebarOn());
}

TEST_F(ProjectWindowPanes, OutlineRemembersItsWidth) {
  window->setOutlineVisible(true);
  window->setOutlineWidth(260);
  // Hiding sets the current width to 0, while the expanded width keeps 260 for the next show.
  window->setOutlineVisible(false);
  EXPECT_EQ(window->outlinePaneExpandedWidth(), 260);
  window->setOutlineVisible(true);
  EXPECT_EQ(window->outlineWidth(), 260);

  // A window opened with a saved width of 0 opens hidden and shows at 200.
  ProjectWindowScreens screens({hxc::Rect(0, 0, 1920, 1080)});
  controller->workspace()->setOsxOutlineWidth(0);
  // Side by side is saved so that the hidden outline can only come from the saved width and not
  // from the layout.
  controller->workspace()->setPaneLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
  // Reset first: a plain assignment would build the new window while the old one still lived on
  // the same controller.
  window.reset();
  window = std::make_unique<ZDOSXProjectWindow>(controller);
  window->restoreWindowStateFromWorkspace(controller->workspace());
  EXPECT_FALSE(window->outlineVisible());
  EXPECT_EQ(window->outlineWidth(), 0);
  window->setOutlineVisible(true);
  // The saved 0 must not count as the remembered width, or showing the outline would leave it with
  // no room.
  EXPECT_EQ(window->outlineWidth(), 200);
}

// A pane dragged narrower than 160 stops at 160, unless the drag comes close enough to the edge to
// collapse it. The cases fit a turning point at half of 160: 100 stops, 30 collapses.
TEST_F(ProjectWindowPanes, DividerLimitsOfADrag) {
  window->setOutlineVisible(true);
  window->setCurrentMainViewLayout(1); // outline 200, editor 400, output 400
  struct Case {
    char const* what;
    int index;
    // Where the drag asks the divider to go; the next field is where it must end up.
    double proposed;
    double position;
    int layout;
    bool outlineShown;
  };
  // The cases share one window, each starting where the one before left it, so the "back" rows
  // reset the state and the order matters. Divider 0 asked to go to 500 stops at 600 - 160 = 440,
  // leaving the editor 160. Divider 1 stops at 1000 - 160 = 840 on the right and 200 + 160 = 360
  // on the left; 990 and 210 are near enough to an edge to collapse the output or the editor.
  std::vector<Case> const cases = {
      {"divider 0 below 160 stops at 160", 0, 100, 160, 1, true},
      {"divider 0 far left collapses the outline", 0, 30, 0, 1, false},
      {"divider 0 back out", 0, 200, 200, 1, true},
      {"divider 0 stays 160 from the output", 0, 500, 1000 - 400 - 160, 1, true},
      {"divider 0 back", 0, 200, 200, 1, true},
      {"divider 1 stops 160 from the right", 1, 900, 840, 1, true},
      {"divider 1 to the right edge: editor only", 1, 990, 1000, 0, true},
      {"divider 1 back", 1, 600, 600, 1, true},
      {"divider 1 stops 160 right of the outline", 1, 300, 360, 1, true},
      {"divider 1 onto the outline's edge: output only", 1, 210, 200, 2, true},
  };
  for (auto const& c : cases) {
    split->dragDivider(c.index, c.proposed);
    EXPECT_EQ(divider(c.index), c.position) << c.what;
    EXPECT_EQ(window->currentMainViewLayout(), c.layout) << c.what;
    // The toolbar is checked after each drag because a collapse changes the layout or the outline
    // without any click on the toolbar, whose controls would otherwise go stale.
    EXPECT_EQ(toolbar->paneLayout(), c.layout) << c.what;
    EXPECT_EQ(toolbar->sidebarOn(), c.outlineShown) << c.what;
  }
  // With the outline collapsed divider 1 stops at 160.
  window->setOutlineVisible(false);
  // The table ended with the editor collapsed. This opens it again at 500, and the limit is then
  // counted from the left edge, 0 + 160.
  window->setCurrentMainViewLayout(1);
  split->dragDivider(1, 120);
  EXPECT_EQ(divider(1), 160);
  // Divider 0 with the output collapsed may go to 160 from the right edge.
  window->setOutlineVisible(true);
  window->setCurrentMainViewLayout(0);
  // The collapsed output leaves the editor up to the right edge, so the editor's 160 is counted
  // from 1000 and not from the output's former edge.
  split->dragDivider(0, 900);
  EXPECT_EQ(divider(0), 840);
}

TEST_F(ProjectWindowPanes, PreciseStateKeepsOutlineAndProportionThroughAResize) {
  window->setOutlineVisible(true);
  window->setCurrentMainViewLayout(1);
  // The position comes first here and the index second, the reverse of dragDivider.
  split->setPositionOfDivider(400, 1); // editor 200, output 600
  ZDOSXProjectWindowPaneLayoutState const state = window->precisePaneLayoutState();
  EXPECT_TRUE(state.outlineVisible);
  EXPECT_EQ(state.outlineWidth, 200);
  EXPECT_EQ(state.paneLayout, 1);
  // The fraction is the editor's share of editor and output together, 200 / 800. Counted over the
  // whole width it would be 0.2 and would change with the outline.
  EXPECT_DOUBLE_EQ(state.editorFraction, 0.25);

  window->setContentSize(hxc::Size(1400, 778));
  // Fatal because the sums that follow need the new width: 1400 - 200 leaves 1200, of which the
  // editor gets 300 and the output 900.
  ASSERT_EQ(split->bounds().size.width, 1400);
  EXPECT_EQ(window->outlineWidth(), 200); // the outline holds; editor and output share the change
  EXPECT_DOUBLE_EQ(paneWidth(1) / (paneWidth(1) + paneWidth(2)), 0.25);
  // Applied to a window of another width than it was taken from, the state must give 200 for the
  // outline in points and a quarter of the rest for the editor.
  window->setPrecisePaneLayoutState(state);
  EXPECT_EQ(window->outlineWidth(), 200);
  EXPECT_DOUBLE_EQ(divider(1), 200 + 1200 * 0.25);
  EXPECT_DOUBLE_EQ(paneWidth(1) / (paneWidth(1) + paneWidth(2)), 0.25);

  // A hidden outline stays hidden; layout 2 is kept.
  window->setOutlineVisible(false);
  window->setCurrentMainViewLayout(2);
  auto const hidden = window->precisePaneLayoutState();
  window->setContentSize(hxc::Size(900, 778));
  // Applying the state must not bring the outline back at its remembered 200; the output fills the
  // whole new width of 900.
  window->setPrecisePaneLayoutState(hidden);
  EXPECT_EQ(window->outlineWidth(), 0);
  EXPECT_EQ(window->currentMainViewLayout(), 2);
  EXPECT_EQ(paneWidth(2), 900);
}

TEST_F(ProjectWindowPanes, PaneShortcutsAndSidebarPanes) {
  // Tag 1 toggles the outline, so the same key shows and hides it.
  window->paneHotkey(1);
  EXPECT_TRUE(window->outlineVisible());
  window->paneHotkey(1);
  EXPECT_FALSE(window->outlineVisible());
  struct Case {
    int64_t tag;
    int layout;
  };
  // Tags 2, 3 and 4 choose layouts 0, 1 and 2. Tags 7 and 0 have no layout and must leave the
  // current one: 7 follows layout 2, and 0 follows layout 1, so a 0 taken as a layout would show.
  for (Case const c : {Case{3, 1}, Case{2, 0}, Case{4, 2}, Case{7, 2}, Case{3, 1}, Case{0, 1}}) {
    window->paneHotkey(c.tag);
    EXPECT_EQ(window->currentMainViewLayout(), c.layout) << c.tag;
  }
  ASSERT_NE(window->sidebar(), nullptr);
  window->selectProjectMetadataPane(99); // shows the outline, nothing more
  EXPECT_TRUE(window->outlineVisible());
  // Hidden again so that the issues call has to show the outline itself.
  window->setOutlineVisible(false);
  window->ensureIssuesVisible();
  EXPECT_TRUE(window->outlineVisible());
  EXPECT_EQ(window->outlineWidth(), 200);
}

TEST_F(ProjectWindowPanes, TabbarTileShowsWithASecondTab) {
  ASSERT_EQ(controller->tabs().size(), 1u);
  // With the setting off the tile is there from the first tab, and the comparison of one tab with
  // two has no starting point.
  if (!controller->hideTabBarForSingleTab()) GTEST_SKIP() << "the setting shows a single tab";
  double const total = window->baseTessellation()->bounds().size.height;
  EXPECT_FALSE(window->tabbarTile()->active());
  EXPECT_EQ(window->contentContainerTile()->frame().size.height, total);
  controller->duplicateTab(nullptr);
  // The second tab arrives through the main loop, not by the time duplicateTab returns.
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return controller->tabs().size() == 2; }));
  // Asked for directly, so the checks need not wait for the window to notice the new tab.
  window->retileBaseTessellation();
  EXPECT_TRUE(window->tabbarTile()->active());
  // The bar's 27 comes off the content container, while the base tessellation keeps its height.
  EXPECT_EQ(window->contentContainerTile()->frame().size.height, total - 27);
  EXPECT_EQ(window->tabbar()->frame().size.height, 27);
  EXPECT_TRUE(bar->newTabButtonEnabled());
}

TEST_F(ProjectWindowPanes, ToolbarModeAndShareButtonMode) {
  auto const settings = zd::Settings::sharedSettings();
  // The settings object is shared, so the mode found here is put back once the mode checks are
  // done.
  auto const before = settings->toolbarMode();
  settings->setToolbarMode(zd::ToolbarModeIconsOnly);
  // The window takes up the setting through the main loop. The style mask shows that it has; the
  // two modes differ in bit 0x1000.
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return window->styleMask() == 0x900F; }));
  EXPECT_FALSE(window->titleVisible());
  EXPECT_EQ(window->toolbarHeight(), 38);
  // The platform's strip above the content view holds the toolbar: no band inside.
  EXPECT_EQ(window->titlebarBandHeight(), 0);
  EXPECT_EQ(window->baseTessellation()->frame(), window->contentView()->bounds());
  settings->setToolbarMode(zd::ToolbarModeIconsAndTitles);
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return window->styleMask() == 0x800F; }));
  EXPECT_TRUE(window->titleVisible());
  EXPECT_EQ(window->toolbarHeight(), 70);
  settings->setToolbarMode(before);

  // A LaTeX root: 0 unless typesetting live, then 1.
  auto const params = controller->typesetSettings()->params();
  // Manual is set first, so the step to live is a real change whatever the project started with.
  params->setBehaviour(zd::TypesetBehaviourManual);
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return bar->shareButton()->typesetMode() == 0; }));
  params->setBehaviour(zd::TypesetBehaviourLive);
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return bar->shareButton()->typesetMode() == 1; }));
}

TEST_F(ProjectWindowPanes, WindowStateRoundTripsThroughTheRecord) {
  // The screen is large enough for the saved frame, which ends at x 1220 and y 780, so the restore
  // has nothing to clamp and must return it exactly.
  ProjectWindowScreens screens({hxc::Rect(0, 0, 1920, 1080)});
  window->setWindowFrame(hxc::Rect(120, 80, 1100, 700));
  window->setOutlineVisible(true);
  window->setOutlineWidth(240);
  // Output only together with a shown outline: the record has to carry both, since neither follows
  // from the other.
  window->setCurrentMainViewLayout(2);
  auto const record = controller->workspace();
  window->preserveWindowStateInWorkspace(record);
  EXPECT_EQ(record->osxWindowRect(), hxc::Rect(120, 80, 1100, 700));
  EXPECT_EQ(record->osxOutlineWidth(), 240);
  EXPECT_EQ(record->paneLayout(), hxc::kProjectDisplayPaneLayoutOutputOnly);

  // The old window goes first, so what the new one shows can only come from the record.
  window.reset();
  window = std::make_unique<ZDOSXProjectWindow>(controller);
  window->restoreWindowStateFromWorkspace(record);
  EXPECT_EQ(window->frame(), hxc::Rect(120, 80, 1100, 700));
  EXPECT_EQ(window->outlineWidth(), 240);
  EXPECT_TRUE(window->outlineVisible());
  EXPECT_EQ(window->currentMainViewLayout(), 2);
}

TEST_F(ProjectWindowPanes, RestoredOntoTheNearestScreenWhenItsOwnHasGone) {
  // Saved on a second screen right of the main one, which is no longer there.
  controller->workspace()->setOsxWindowRect(hxc::Rect(2300, 300, 900, 700));
  ProjectWindowScreens screens({hxc::Rect(0, 40, 1280, 760)});
  window->restoreWindowStateFromWorkspace(controller->workspace());
  // The size fits and is kept; only the origin moves. The right edge limits x to 1280 - 900 = 380,
  // and the screen's top at 40 + 760 = 800 limits y to 800 - 700 = 100.
  EXPECT_EQ(window->frame(), hxc::Rect(380, 100, 900, 700));
}

// The frame computation is a static function of the saved frame, the screens and the minimum, so
// it needs no window. Here y grows upwards: a frame's top is its y plus its height.
TEST(ProjectWindowFrames, RestoredFrameTable) {
  hxc::Size const minimum(320, 480);
  // The second screen starts where the first ends, at x 1440, so a frame can lie across both.
  std::vector<hxc::Rect> const two = {hxc::Rect(0, 0, 1440, 875), hxc::Rect(1440, 0, 1920, 1080)};
  std::vector<hxc::Rect> const main = {two[0]};
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    char const* what;
    hxc::Rect saved;
    std::vector<hxc::Rect> screens;
    // Finite in each row, also for the saved frame that is not a number, as NaN would not compare
    // equal to itself.
    hxc::Rect expected;
  };
  // Across two screens, x 10 to 3010 covers 1430 of the first and 1570 of the second, so the
  // second wins. For an empty frame the size is 80% by 85% of the screen, rounded down: 1152 by
  // 743 on 1440 by 875, centred at 144 and 66. On the 1000 by 560 screen that would be smaller
  // than the default 1024 by 600, so the default is used, cut to the screen.
  std::vector<Case> const cases = {
      {"fits: unchanged", hxc::Rect(100, 50, 1000, 700), two, hxc::Rect(100, 50, 1000, 700)},
      {"larger than the visible area: shrunk onto it", hxc::Rect(10, 10, 1300, 2000), two, hxc::Rect(10, 0, 1300, 875)},
      {"across two screens: onto the one it covers most", hxc::Rect(10, 10, 3000, 2000), two, hxc::Rect(1440, 0, 1920, 1080)},
      {"smaller than the minimum: enlarged", hxc::Rect(100, 100, 200, 300), two, hxc::Rect(100, 100, 320, 480)},
      {"a screen smaller than the minimum wins", hxc::Rect(0, 0, 200, 200), {hxc::Rect(0, 0, 300, 400)},
       hxc::Rect(0, 0, 300, 400)},
      {"on the second screen: its own size, within it", hxc::Rect(1500, 100, 1800, 1000), two, hxc::Rect(1500, 80, 1800, 1000)},
      {"half off the screen: moved onto it", hxc::Rect(-300, 100, 800, 600), two, hxc::Rect(0, 100, 800, 600)},
      {"its top above the screen: moved down", hxc::Rect(100, 400, 1000, 700), two, hxc::Rect(100, 175, 1000, 700)},
      {"empty: most of the screen, centred", hxc::Rect(), main, hxc::Rect(144, 66, 1152, 743)},
      {"empty on a small screen: the default size at most the screen's", hxc::Rect(), {hxc::Rect(0, 30, 1000, 560)},
       hxc::Rect(0, 30, 1000, 560)},
      {"not finite: as empty", hxc::Rect(nan, 0, 800, 600), main, hxc::Rect(144, 66, 1152, 743)},
      {"its screen has gone: moved in", hxc::Rect(3500, 200, 1200, 800), main, hxc::Rect(240, 75, 1200, 800)},
      {"gone and too large: fills the nearest", hxc::Rect(1500, 100, 1900, 1000), main, hxc::Rect(0, 0, 1440, 875)},
      {"below every screen: moved up", hxc::Rect(100, -2000, 800, 600), two, hxc::Rect(100, 0, 800, 600)},
      {"no screen: at most the default size", hxc::Rect(50, 50, 2000, 2000), {}, hxc::Rect(50, 50, 1024, 600)},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(ZDOSXProjectWindow::restoredFrame(c.saved, c.screens, minimum), c.expected) << c.what;
  }
}

TEST(ProjectWindowLightweight, ShowsTheEditorAndNothingElse) {
  // A null controller is what makes the window lightweight. The toolbar and the sidebar are then
  // null, so code shared by both kinds of window must check them.
  ZDOSXProjectWindow window(nullptr);
  EXPECT_TRUE(window.lightweightMode());
  EXPECT_EQ(window.customToolbar(), nullptr);
  EXPECT_EQ(window.sidebar(), nullptr);
  EXPECT_NE(window.editor(), nullptr);
  EXPECT_NE(window.pdfViews(), nullptr);
  EXPECT_TRUE(window.tabbar()->isHidden());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zendri"));
  EXPECT_EQ(window.titlebarBandHeight(), 0); // no toolbar, and the title is the window manager's
  EXPECT_EQ(window.baseTessellation()->frame(), window.contentView()->bounds());
  // Without a record the restore still settles the panes: no outline, and the editor alone.
  window.restoreWindowStateFromWorkspace(nullptr);
  EXPECT_EQ(window.outlineWidth(), 0);
  EXPECT_EQ(window.currentMainViewLayout(), 0);
  EXPECT_TRUE(window.contentSplitView()->isSubviewCollapsed(window.pdfViewContainer()));
  // The outline cannot be shown: it would be empty.
  window.setOutlineVisible(true);
  window.selectProjectMetadataPane(1);
  window.paneHotkey(1);
  // Three ways to the outline, the setter, the pane choice and the shortcut, are tried before this
  // one check.
  EXPECT_FALSE(window.outlineVisible());
  EXPECT_EQ(window.outlineWidth(), 0);
  window.retileBaseTessellation(); // nothing without tabs
  EXPECT_FALSE(window.tabbarTile()->active());
  EXPECT_EQ(window.contentContainerTile()->frame().size.height, window.baseTessellation()->bounds().size.height);
}

} // namespace

namespace {

// A view that keeps the focus away while its popover shows.
class ProjectWindowPopoverTestView : public ZDOSXView, public ZDOSXPopoverViewProtocol {
public:
  // Able to take the focus, so a refusal must come from the window's policy and not from the view.
  ProjectWindowPopoverTestView() { setFocusPolicy(Qt::StrongFocus); }
  bool suppressFirstResponderWhenPopoverShows() const override { return true; }
};

TEST_F(ProjectWindowPanes, AStandInToolbarTakesOverAndFillsTheBand) {
  window->setOutlineVisible(true);
  // Outline and layout are set away from their start before the exchange, so the values read below
  // show that the window fills a new toolbar with its present state.
  window->setCurrentMainViewLayout(2);
  auto standIn = std::make_shared<ZDOSXProjectWindowToolbarState>();
  auto* view = new ZDOSXView();
  window->installToolbar(standIn, view);
  EXPECT_EQ(window->projectToolbar(), nullptr);
  EXPECT_EQ(window->toolbarStrip(), nullptr); // the platform toolbar went with its owner
  EXPECT_TRUE(standIn->sidebarOn());
  EXPECT_EQ(standIn->paneLayout(), 2);
  EXPECT_EQ(standIn->shareButtonTypesetMode(), 0);
  double const band = window->titlebarBandHeight();
  EXPECT_EQ(band, window->toolbarHeight());
  hxc::Rect const content = window->contentView()->bounds();
  EXPECT_EQ(window->baseTessellation()->frame().size.height, content.size.height - band);
  EXPECT_EQ(view->superview(), window->titlebarArea());
  EXPECT_EQ(view->frame().size.height, band);
  // The simulated user actions check the other direction, from the installed toolbar to the
  // window.
  standIn->simulateUserPaneLayout(1);
  EXPECT_EQ(window->currentMainViewLayout(), 1);
  standIn->simulateUserOutlineButton();
  EXPECT_EQ(window->outlineWidth(), 0);
}

TEST_F(ProjectWindowPanes, FullScreenLowersTheToolbarBandInTheTallMode) {
  auto const settings = zd::Settings::sharedSettings();
  auto const before = settings->toolbarMode();
  settings->setToolbarMode(zd::ToolbarModeIconsAndTitles);
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return window->styleMask() == 0x800F; }));
  EXPECT_EQ(window->toolbarHeight(), 70);
  window->toggleFullScreen();
  EXPECT_TRUE(window->isInFullScreenMode());
  // Full screen lowers the tall toolbar from 70 to 50; the 38 of the icons-only mode stays as it
  // is, as checked below.
  EXPECT_EQ(window->toolbarHeight(), 50);
  EXPECT_EQ(window->baseTessellation()->frame(), window->contentView()->bounds());
  // A change of the toolbar mode keeps the window in full screen.
  settings->setToolbarMode(zd::ToolbarModeIconsOnly);
  // In full screen the mask carries the extra bit 0x4000, so a wait on the plain mask for 0x900F
  // would not end.
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return window->styleMaskIgnoringFullScreenStatus() == 0x900F; }));
  EXPECT_EQ(window->styleMask(), 0x900F | 0x4000);
  EXPECT_EQ(window->toolbarHeight(), 38);
  window->toggleFullScreen();
  EXPECT_FALSE(window->isInFullScreenMode());
  // Leaving full screen takes off only that bit; the mode chosen meanwhile stays.
  EXPECT_EQ(window->styleMask(), 0x900F);
  settings->setToolbarMode(before);
}

TEST_F(ProjectWindowPanes, FocusPolicyAndZoomRouting) {
  int changes = 0;
  window->setFirstResponderChangeHandler([&changes] { ++changes; });
  // A view in this window is accepted; the handler runs later, never inside the call.
  EXPECT_TRUE(window->makeFirstResponder(window->editor()->textView()));
  EXPECT_EQ(changes, 0);
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return changes == 1; }));

  // A popover's view in another window, with neither the focus nor the event there: refused.
  QWidget popoverWindow;
  // Parented to the popover window, which deletes it at the end of the test.
  auto* inPopover = new ProjectWindowPopoverTestView();
  inPopover->setParent(&popoverWindow);
  // The refusal depends on where the focus is, so it is checked only when no window of the program
  // is active.
  if (QApplication::activeWindow() == nullptr) {
    EXPECT_FALSE(window->makeFirstResponder(inPopover));
    EXPECT_FALSE(inPopover->hasFocus());
  }
  // An ordinary view of another window is not held back.
  auto* plain = new ZDOSXView();
  plain->setParent(&popoverWindow);
  EXPECT_TRUE(window->makeFirstResponder(plain));

  // Editor only and no external screen: the zoom goes to the hidden primary view.
  window->setCurrentMainViewLayout(0);
  // With an external view the zoom could have another target, so its absence is a condition of the
  // next check.
  ASSERT_TRUE(window->pdfViews()->externalViews().empty());
  EXPECT_EQ(window->mostResponsivePdfView(), window->pdfViews()->primaryPDFView());
  double const scale = window->pdfViews()->primaryPDFView()->zoomScale();
  window->performPDFZoomIn();
  EXPECT_GT(window->pdfViews()->primaryPDFView()->zoomScale(), scale);
  window->performPDFZoomOut();
  // One step out must undo one step in, compared as doubles because the scale is computed.
  EXPECT_DOUBLE_EQ(window->pdfViews()->primaryPDFView()->zoomScale(), scale);
  EXPECT_FALSE(window->activeExternalDisplays());

  window->setRepresentedFilePath(QString::fromStdString(root));
  // The value is the file's name alone, while the identifier below holds the full path.
  EXPECT_EQ(window->accessibilityValueText(), QStringLiteral("main.tex"));
  EXPECT_EQ(window->accessibilityIdentifierText(),
            QStringLiteral("Zendri Project Window with document ") + QString::fromStdString(root));
}

} // namespace

namespace {

// A press, a move and a release sent to a widget at points of the split view (Qt's coordinates
// of the split view: y downwards).
void projectWindowDragOn(QWidget* widget, QWidget* split, QPointF from, QPointF to) {
  auto const send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // Mapped anew for each event, because the handle moves with the divider during the drag. Qt
    // requires the split view to be an ancestor of the widget here.
    QPointF const local = widget->mapFrom(split, at.toPoint());
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    // Sent and not posted: the event is handled before the call returns, so it may live on the
    // stack.
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  // In a release, Qt's set of held buttons no longer includes the one let go.
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST_F(ProjectWindowPanes, DraggingTheDividerWithTheMouse) {
  window->setOutlineVisible(true);
  window->setCurrentMainViewLayout(1);
  double const y = split->height() * 0.5;
  // Divider 1 sits at x 600; the band around it takes the drag.
  QWidget* handle = split->childAt(600, static_cast<int>(y));
  ASSERT_NE(handle, nullptr);
  // The helper maps points from the split view to the handle, which works only for a child of it.
  ASSERT_EQ(handle->parentWidget(), split);
  projectWindowDragOn(handle, split, QPointF(600, y), QPointF(700, y));
  EXPECT_EQ(divider(1), 700);
  EXPECT_EQ(window->currentMainViewLayout(), 1);
  // Past the limit and more than half the way to the edge: the output collapses.
  handle = split->childAt(700, static_cast<int>(y));
  ASSERT_NE(handle, nullptr);
  // The output's limit is at 840 and the halfway point to the edge at 920, so 995 collapses it.
  // The handle was looked up again because it moved to 700.
  projectWindowDragOn(handle, split, QPointF(700, y), QPointF(995, y));
  EXPECT_EQ(divider(1), 1000);
  EXPECT_EQ(window->currentMainViewLayout(), 0);
  EXPECT_EQ(toolbar->paneLayout(), 0);
}

} // namespace
