// The PDF pane, its toolbar and the view manager: the zoom ladder and entry clamps, page
// buttons, grid mode from the toolbar, the scroll lock with two panes, click sync by setting and
// with Ctrl, the pause state following the typeset controller, and external screens.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "core/settings/Settings.h"
#include "platform/appkit/Window.h"
#include "tests/ui/viewer/ViewerTestSupport.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/viewer/ZDOSXDisplayFrame.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"
#include "ui/viewer/ZDOSXPDFViewToolbar.h"

using zdui::viewertest::FakeDocument;

namespace {

// Checks that the pane, its toolbar and the manager stay in step: a change made through a button,
// an entry or a manager call is read back from the others. PaneRig puts the manager's main pane in
// a shown window but shows no document, so a test that needs one shows it first. PaneTestHub
// stands at the editor's end and records the scrolls and jumps sent there. The scroll lock and the
// click setting are shared state, which the rig resets before the manager makes its pane. Further
// panes come from the manager and take over the lock and the pause state it last knew.
class PaneTestHub final : public zd::SyncTexHubProtocol {
public:
  // The position is stored by value, so the scroll lock test can look at the latest one after the
  // call has ended.
  void viewerDidScrollToPosition(zd::ViewerPosition const& position) override { scrolls.push_back(position); }
  void syncTexJumpEditorToPoint(hxc::Point point, uint64_t pageIndex, hxc::String const& leading,
                                hxc::String const& trailing) override {
    // Only the point and the zero-based page index are kept; the texts around the click play no
    // part in these tests.
    jumps.push_back({point, pageIndex});
    (void)leading;
    (void)trailing;
  }
  std::vector<zd::ViewerPosition> scrolls;
  std::vector<std::pair<hxc::Point, uint64_t>> jumps;
};

struct PaneRig {
  PaneRig() : window(hxc::Rect(0, 0, 600, 800), zdui::appkit::kWindowStyleMaskTitled) {
    // A new pane starts with the last lock value, so this has to be cleared before the manager
    // makes the main pane; otherwise that pane could start out locked.
    zd::Settings::sharedSettings()->setLastEditorPDFScrollLockOn(false);
    zd::Settings::sharedSettings()->setOsxUseSingleClickToSyncPDFToEditor(false);
    manager = std::make_unique<ZDOSXPDFViewManager>();
    pane = manager->primaryPDFView();
    pane->setFrame(window.contentView()->bounds());
    window.contentView()->addSubview(pane);
    // The queues are in place before a test shows its document, so rendering uses them from the
    // start.
    pane->displayView()->setRendererQueues(queues);
    window.show();
    hub = std::make_shared<PaneTestHub>();
    manager->setSynctexController(hub);
  }
  // Timers are dropped before the manager, the window and the pane are destroyed, so none is left
  // waiting for a view that has gone.
  ~PaneRig() { queues->dropTimers(); }
  // As the first member it is destroyed last. The manager therefore goes while the main pane is in
  // a view, and leaves that pane to the window.
  zdui::appkit::Window window;
  std::shared_ptr<zdui::viewertest::ManualQueues> queues = std::make_shared<zdui::viewertest::ManualQueues>();
  std::unique_ptr<ZDOSXPDFViewManager> manager;
  // A plain pointer without ownership: the window holds the pane once the constructor has added
  // it.
  ZDOSXPDFView* pane;
  std::shared_ptr<PaneTestHub> hub;
};

} // namespace

TEST(ViewerPane, ZoomLadderAndEntryClamps) {
  struct Step {
    double from;
    bool in;
    double to;
  };
  // The steps widen with the scale, from 0.1 near 1 to 5 between 5 and 10. A scale just short of a
  // rung counts as on it, so 1.095 goes to 1.2 and not to 1.1, while 0.55 goes to 0.6. The ends,
  // 20 and 0.1, return themselves.
  for (Step const s : {Step{1.0, true, 1.1}, Step{1.095, true, 1.2}, Step{20.0, true, 20.0}, Step{1.0, false, 0.9},
                       Step{10.0, false, 5.0}, Step{0.1, false, 0.1}, Step{0.55, true, 0.6}}) {
    EXPECT_DOUBLE_EQ(s.in ? ZDOSXPDFView::zoomInScale(s.from) : ZDOSXPDFView::zoomOutScale(s.from), s.to) << s.from;
  }
  PaneRig rig;
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(4));
  EXPECT_EQ(rig.pane->zoomScale(), 1.0);
  // At magnification 1 the letter page (612 points wide) is fitted to the pane: the label, the
  // entry and the buttons speak of the page's real size, not of the magnification.
  double const fitted = rig.pane->displayView()->fittedPageScale();
  // The lower and upper bounds make sure that the fitted scale really differs from the
  // magnification of 1, without which the checks below could not tell the two apart.
  ASSERT_GT(fitted, 0.5);
  ASSERT_LT(fitted, 0.99) << "the 600-point pane is narrower than the page";
  EXPECT_DOUBLE_EQ(fitted, rig.pane->displayView()->cachedLayout().pageRects.at(1).size.width / 612.0);
  // Rounded to the nearest whole percent, so a scale of 0.946 reads "95%".
  auto percent = [](double scale) { return QStringLiteral("%1%").arg(std::lround(scale * 100)); };
  EXPECT_EQ(rig.pane->toolbar()->zoomLabel()->text(), percent(fitted));
  // Tag 0 stands for the zoom in percent and tag 1 for the page number, here and in
  // setValueForTag.
  EXPECT_EQ(rig.pane->displayValueForTag(0), static_cast<uint64_t>(std::lround(fitted * 100)));
  rig.pane->zoomInPressed();
  // The ladder is climbed in real scale and the result divided by the fitted scale to get the
  // magnification. With a fitted scale of 0.94 and a rung of 1.0, the magnification would be about
  // 1.064.
  double const rung = ZDOSXPDFView::zoomInScale(fitted);
  EXPECT_NEAR(rig.pane->realScale(), rung, 1e-9) << "one rung of the real scale up";
  EXPECT_NEAR(rig.pane->zoomScale(), rung / fitted, 1e-9);
  EXPECT_EQ(rig.pane->toolbar()->zoomLabel()->text(), percent(rung));
  rig.pane->setZoomScale(0.2);
  rig.pane->zoomOutPressed(); // 0.1 on the ladder, clamped to the viewer's minimum
  EXPECT_DOUBLE_EQ(rig.pane->zoomScale(), 0.2);
  struct Entry {
    int64_t tag;
    uint64_t value;
    double scale; // the magnification reached
    uint64_t page;
  };
  // The entry is a percentage of the real size, so 150 means a magnification of 1.5 / fitted. The
  // limits apply to the magnification: 5 ends at 0.2 and 5000 at 20. Page entries are held within
  // the document, so 0 gives page 1 and 99 gives page 4. The field that a tag does not use is left
  // at 0.
  for (Entry const e : {Entry{0, 5, 0.2, 0}, Entry{0, 5000, 20.0, 0}, Entry{0, 150, 1.5 / fitted, 0},
                        Entry{0, 100, 1.0 / fitted, 0}, Entry{1, 0, 0, 1}, Entry{1, 99, 0, 4}, Entry{1, 3, 0, 3}}) {
    rig.pane->setValueForTag(e.tag, e.value);
    if (e.tag == 0) {
      EXPECT_NEAR(rig.pane->zoomScale(), e.scale, 1e-9) << e.value;
    } else {
      EXPECT_EQ(rig.pane->displayValueForTag(1), e.page) << e.value;
    }
  }
  // The last zoom entry in the list was 100, and the page entries after it must not have changed
  // the zoom.
  EXPECT_EQ(rig.pane->displayValueForTag(0), 100u);
  EXPECT_EQ(rig.pane->toolbar()->zoomLabel()->text(), QStringLiteral("100%")) << "the page at its real size";
  // The layout rect is measured at magnification 1, so multiplying by the magnification gives the
  // width on screen.
  EXPECT_NEAR(rig.pane->displayView()->cachedLayout().pageRects.at(1).size.width * rig.pane->zoomScale(), 612.0, 1e-6)
      << "the page shows 612 points wide";
  // Sets a known value for the entry below to open with.
  rig.pane->setValueForTag(0, 150);
  // The entry takes digits only and applies every change.
  EXPECT_TRUE(ZDOSXPDFViewToolbarInputController::shouldChangeText(QStringLiteral("12")));
  EXPECT_FALSE(ZDOSXPDFViewToolbarInputController::shouldChangeText(QStringLiteral("1.5")));
  ZDOSXPDFViewToolbarInputController entry(rig.pane, rig.pane, 0);
  EXPECT_EQ(entry.textField()->text(), QStringLiteral("150"));
  entry.textField()->clear();
  // The letter is refused while the digits around it go in. Since each change applies at once, the
  // zoom first gets 2 percent, which is held at the minimum, and then 25.
  QTest::keyClicks(entry.textField(), QStringLiteral("2a5"));
  EXPECT_EQ(entry.textField()->text(), QStringLiteral("25"));
  EXPECT_NEAR(rig.pane->realScale(), 0.25, 1e-9);
}

// Regression: in a narrow pane "Page 1 of 2" wrapped onto two lines of the bar; the label takes
// a shorter form that fits on one.
TEST(ViewerPane, ThePageLabelKeepsToOneLineInANarrowBar) {
  // Collects each form seen on the way down, so the end of the test can check that a shorter one
  // appeared and that no unexpected one did.
  std::set<std::string> forms;
  for (int width = 600; width >= 200; width -= 10) {
    SCOPED_TRACE(width);
    // Each width gets a new bar with the same page and count, so the form depends on the width
    // alone and not on what an earlier width had chosen.
    ZDOSXPDFViewToolbar bar(hxc::Rect(0, 0, width, 26), true, nullptr);
    bar.setPageNumberCount(1, 2);
    ZDOSXLabel const* label = bar.pageLabel();
    forms.insert(label->text().toStdString());
    if (width == 600) {
      EXPECT_EQ(label->text().toStdString(), "Page 1 of 2");
    }
    // The shortest form is exempt from the measurement, because there is nothing shorter to fall
    // back to.
    if (label->text() != QStringLiteral("1/2")) {
      EXPECT_LE(label->font()->widthOfText(label->text()), label->textRect().size.width) << label->text().toStdString();
    }
    // The tooltip keeps the full wording, so shortening the label loses nothing for the reader.
    EXPECT_EQ(bar.pageLabelContainer()->toolTip().toStdString(), "Page 1 of 2");
  }
  EXPECT_TRUE(forms.count("1 of 2") || forms.count("1/2")) << "a narrow bar takes a shorter form";
  for (auto const& form : forms) {
    EXPECT_TRUE(form == "Page 1 of 2" || form == "1 of 2" || form == "1/2") << form;
  }
}

TEST(ViewerPane, ToolbarGroupsButtonsAndTheLabels) {
  PaneRig rig;
  ZDOSXPDFViewToolbar* bar = rig.pane->toolbar();
  // Without pages there is nothing to step through, and the placeholder covers the pane until a
  // document arrives.
  EXPECT_FALSE(bar->shouldDisplayPageControls()) << "no document yet";
  EXPECT_TRUE(rig.pane->placeholderView()->isVisible());
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(3));
  EXPECT_FALSE(rig.pane->placeholderView()->isVisible());
  struct Case {
    int64_t page;
    bool first, previous, next, last;
  };
  // The first page disables the two backward buttons, the last page the two forward ones, and a
  // page in between none. The middle case comes last, which shows that disabled buttons are
  // enabled again.
  for (Case const c : {Case{1, false, false, true, true}, Case{3, true, true, false, false}, Case{2, true, true, true, true}}) {
    bar->setPageNumberCount(c.page, 3);
    EXPECT_EQ(bar->firstPageButton()->isEnabled(), c.first);
    EXPECT_EQ(bar->previousPageButton()->isEnabled(), c.previous);
    EXPECT_EQ(bar->nextPageButton()->isEnabled(), c.next);
    EXPECT_EQ(bar->lastPageButton()->isEnabled(), c.last);
    EXPECT_EQ(bar->pageLabel()->text(), QStringLiteral("Page %1 of 3").arg(c.page));
  }
  // The only page is also the last one, so there is no next page.
  bar->setPageNumberCount(1, 1);
  EXPECT_FALSE(bar->nextPageButton()->isEnabled());
  // The count is taken first because the label has already changed while the document was shown.
  uint64_t const changes = bar->zoomLabelTextChanges();
  bar->setPdfScaleFactor(0.994);
  EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("99%"));
  bar->setPdfScaleFactor(0.994);
  // Two calls with the same scale change the text once: 0.994 rounds to "99%" the first time, and
  // the second call leaves the label alone.
  EXPECT_EQ(bar->zoomLabelTextChanges(), changes + 1);
  // Grid mode from the toolbar hides both groups and returns to the state before.
  rig.pane->displayView()->setZoomScale(2.0);
  // With the scale of 2 set just before, this gives a place that the grid has to remember and
  // restore.
  rig.pane->displayView()->scrollToPageTopLeft(2, hxc::Point(10, 100), false);
  auto const before = rig.pane->currentState();
  bar->gridModeButton()->click();
  EXPECT_TRUE(rig.pane->displayView()->gridMode());
  EXPECT_FALSE(bar->shouldDisplayPageControls());
  EXPECT_FALSE(bar->shouldDisplayZoomControls());
  bar->gridModeButton()->click();
  EXPECT_FALSE(rig.pane->displayView()->gridMode());
  EXPECT_TRUE(bar->shouldDisplayZoomControls());
  auto const after = rig.pane->currentState();
  EXPECT_EQ(after->pageNumber(), before->pageNumber());
  EXPECT_EQ(after->scaleFactor(), 2.0);
  // An external pane's bar has the close button instead of the displays and reveal buttons.
  ZDOSXPDFViewToolbar external(hxc::Rect(0, 0, 600, 26), false, nullptr);
  // The close button takes the place of two others, so the external bar has one tile fewer at its
  // tail.
  EXPECT_EQ(external.tessellation()->tailTiles().size(), 6u);
  EXPECT_EQ(bar->tessellation()->tailTiles().size(), 7u);
}

TEST(ViewerPane, PauseFollowsThePushedStateInEveryPane) {
  PaneRig rig;
  // This pane is never put into a window, so it stays with the manager, which still has to push
  // state to it.
  ZDOSXPDFView* second = rig.manager->makePdfViewIsMain(false);
  std::vector<bool> sent;
  rig.manager->setLiveTypesetPauseStateChangeHandler([&](bool paused) { sent.push_back(paused); });
  rig.pane->toolbar()->liveTypesetPauseButton()->click();
  // Comparing the whole vector also proves that one click sends one message, not several.
  EXPECT_EQ(sent, std::vector<bool>{true});
  // The tooltip describes both the present state and what a click does, while the accessible
  // description below gives the state alone.
  EXPECT_EQ(rig.pane->toolbar()->liveTypesetPauseButton()->toolTip(), QStringLiteral("Live typeset currently paused. Click to start."));
  EXPECT_EQ(rig.pane->toolbar()->liveTypesetPauseButton()->accessibleDescription(), QStringLiteral("Paused"));
  // The typeset controller paused: every pane shows it, the one never clicked too.
  zd::WorkspaceDisplayTypesetState state;
  state.livePaused = true;
  state.pdfDirty = true;
  // The push goes through the manager and not through a button, so it has to reach both toolbars
  // by itself.
  rig.manager->updateFromTypesetControllerState(state);
  EXPECT_TRUE(second->toolbar()->liveTypesetCurrentlyPaused());
  EXPECT_TRUE(rig.pane->toolbar()->liveTypesetCurrentlyPaused());
  state.livePaused = false;
  rig.manager->updateFromTypesetControllerState(state);
  EXPECT_FALSE(second->toolbar()->liveTypesetCurrentlyPaused());
  EXPECT_EQ(second->toolbar()->liveTypesetPauseButton()->accessibleDescription(), QStringLiteral("Live"));
  // A pane made later starts from the state last pushed.
  state.livePaused = true;
  rig.manager->updateFromTypesetControllerState(state);
  // Nothing is pushed after this pane is made, so the paused state can only come from what the
  // manager kept.
  EXPECT_TRUE(rig.manager->makePdfViewIsMain(false)->toolbar()->liveTypesetCurrentlyPaused());
}

TEST(ViewerPane, ScrollLockWithTwoPanes) {
  PaneRig rig;
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(6));
  ZDOSXPDFView* locked = rig.pane;
  // Made while the last lock value is still off, so it starts unlocked. Making it after the lock
  // is switched on would give a second locked pane.
  ZDOSXPDFView* free = rig.manager->makePdfViewIsMain(false);
  // No window sizes this pane, so it gets a frame by hand to have room for a layout.
  free->setFrame(hxc::Rect(0, 0, 600, 800));
  locked->setEditorPDFScrollLockOn(true);
  EXPECT_TRUE(zd::Settings::sharedSettings()->lastEditorPDFScrollLockOn());
  EXPECT_FALSE(rig.hub->scrolls.empty()) << "switching the lock on brings the editor to the PDF";
  EXPECT_TRUE(rig.manager->makePdfViewIsMain(false)->editorPDFScrollLockOn()) << "a new pane starts with the last value";

  // An interpolated position names a zero-based page and a y on it. Passed with true it is a
  // follow-up to editor scrolling, which only panes with the lock on obey.
  zd::ViewerPosition follow;
  follow.interpolated = true;
  follow.page = 3;
  follow.rect = hxc::Rect(0, 200, 0, 0);
  // Taken before the jump, since the test is about the pane not moving and not about a particular
  // page.
  uint64_t const freeBefore = free->currentInterpolatedPagePosition().page;
  rig.manager->syncJump(follow, true);
  EXPECT_EQ(locked->currentInterpolatedPagePosition().page, 3u);
  EXPECT_NEAR(locked->currentInterpolatedPagePosition().rect.origin.y, 200, 1);
  EXPECT_EQ(free->currentInterpolatedPagePosition().page, freeBefore) << "the unlocked pane stays";

  // An exact jump moves every pane and flashes the indicator.
  zd::ViewerPosition exact;
  exact.interpolated = false;
  exact.page = 5;
  exact.rect = hxc::Rect(72, 400, 200, 12);
  rig.manager->syncJump(exact, false);
  // Checked on the unlocked pane, because that is the one the follow-up jump left alone.
  EXPECT_NE(free->displayView()->indicatorView(), nullptr);
  EXPECT_EQ(free->currentPageEstimationPosition().page, 5u);

  // Scrolling the locked pane drags the editor along.
  size_t const scrolls = rig.hub->scrolls.size();
  locked->displayView()->jumpToFirstPage();
  // Compared with the count just before the jump, since earlier steps have already sent scrolls to
  // the hub.
  EXPECT_GT(rig.hub->scrolls.size(), scrolls);
  EXPECT_EQ(rig.hub->scrolls.back().page, 0u);
}

// The manager deletes the panes that no view holds when it goes (a pane made and never given a
// window, the main pane before a project window takes it); the main pane in a window stays the window's.
TEST(ViewerPane, PanesInNoViewGoWithTheManager) {
  zdui::appkit::Window window(hxc::Rect(0, 0, 600, 800), zdui::appkit::kWindowStyleMaskTitled);
  auto placed = std::make_unique<ZDOSXPDFViewManager>();
  // A QPointer turns null when its object is deleted, so the test can ask about a pane after the
  // manager has gone without touching freed memory.
  QPointer<ZDOSXPDFView> const shown = placed->primaryPDFView();
  window.contentView()->addSubview(shown);
  QPointer<ZDOSXPDFView> const spare = placed->makePdfViewIsMain(false);
  // Resetting the manager while the window is alive separates the two cases: the spare pane has no
  // view and goes, the shown one stays.
  placed.reset();
  EXPECT_TRUE(spare.isNull());
  EXPECT_FALSE(shown.isNull());
  EXPECT_EQ(shown->superview(), window.contentView());

  // The second case has the main pane in no view at all, so being the main pane does not save it.
  auto unplaced = std::make_unique<ZDOSXPDFViewManager>();
  QPointer<ZDOSXPDFView> const main = unplaced->primaryPDFView();
  unplaced.reset();
  EXPECT_TRUE(main.isNull());
}

TEST(ViewerPane, ClickSyncBySettingAndWithCtrl) {
  PaneRig rig;
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(3));
  ZDOSXDisplayableView* view = rig.pane->displayView();
  // The y axis points up, so this is 100 below the top edge, on the first page.
  hxc::Point const onPage = hxc::Point(300, view->frame().size.height - 100);
  // The return value tells whether the pane took the click. With the setting off and no Ctrl it
  // does not, and the hub hears nothing.
  EXPECT_FALSE(rig.pane->handleLeftMouseDown(Qt::NoModifier, onPage));
  EXPECT_TRUE(rig.hub->jumps.empty());
  EXPECT_TRUE(rig.pane->handleLeftMouseDown(Qt::ControlModifier, onPage));
  ASSERT_EQ(rig.hub->jumps.size(), 1u);
  EXPECT_EQ(rig.hub->jumps.back().second, 0u);
  zd::Settings::sharedSettings()->setOsxUseSingleClickToSyncPDFToEditor(true);
  EXPECT_TRUE(rig.pane->handleLeftMouseDown(Qt::NoModifier, onPage));
  EXPECT_EQ(rig.hub->jumps.size(), 2u);
  // Put back at once, so that the grid click further down is not made with single-click sync on.
  zd::Settings::sharedSettings()->setOsxUseSingleClickToSyncPDFToEditor(false);
  // Beside the pages (the menu opened in the grey): nothing moves.
  view->setZoomScale(0.2);
  // At a magnification of 0.2 the pages no longer reach the corner, so (2, 2) lies beside them and
  // there is no page to sync from.
  EXPECT_FALSE(rig.pane->handleSynctexFromMenuEvent(hxc::Point(2, 2)));
  EXPECT_EQ(rig.hub->jumps.size(), 2u);
  // In the grid a click on a page leaves the grid and never syncs.
  view->setGridMode(true);
  ASSERT_FALSE(view->pageViews().empty());
  // The click counts as handled although nothing is synced, because it was used to leave the grid.
  EXPECT_TRUE(view->pageViewHandleLeftMouseDown(view->pageViews().begin()->second, nullptr));
  EXPECT_EQ(rig.hub->jumps.size(), 2u);
}

// Runs under two screens: the offscreen platform configured by a file (the test binary runs
// itself again with it when it has one screen only).
TEST(ViewerScreens, TwoScreensAndRemovingOneClosesItsPane) {
  // On a single screen the test starts itself in a second process and reports that run's result.
  // The child sees two screens, so it passes over this branch and does not start another one.
  if (QGuiApplication::screens().size() < 2) {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
      GTEST_SKIP() << "the offscreen platform's screen configuration is needed";
    }
    // The process id in the name keeps runs at the same time from sharing one file.
    std::filesystem::path const config =
        std::filesystem::temp_directory_path() / ("zdui-two-screens-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the child reads it. The second screen starts at x 1280, where the first one ends, so
    // they do not overlap.
    std::ofstream(config) << R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [)"
                          << R"({"name": "main", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
                          << R"({"name": "side", "x": 1280, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    // The running binary's path comes from Linux's proc file system, so the child is the same
    // build whatever the working directory is.
    std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string const command = "'" + self + "' -platform 'offscreen:configfile=" + config.string() +
                                "' --gtest_filter=ViewerScreens.* > /dev/null 2>&1";
    // system waits for the child to finish, so the file can be removed right after it. A failed
    // test in the child gives a status other than 0.
    int const status = std::system(command.c_str());
    std::filesystem::remove(config);
    EXPECT_EQ(status, 0) << "the two-screen run failed: " << command;
    return;
  }
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  PaneRig rig;
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(2));
  ZDOSXDisplayFrameManager* frames = ZDOSXDisplayFrameManager::displayManager();
  // Brings the shared frame list up to date with the platform's screens before they are counted.
  frames->updateScreenList();
  ASSERT_EQ(frames->screenList().size(), 2u);
  QMenu* menu = rig.manager->displayMenuForWindow(&rig.window);
  ASSERT_EQ(rig.manager->cachedAvailableFrames().size(), 1u) << "the window's own screen is not offered";
  // Kept until the end, where it is compared with the frame made when the same screen comes back.
  auto const side = rig.manager->cachedAvailableFrames().front();
  EXPECT_EQ(side->name(), QStringLiteral("External Screen (2560 x 1440)"));
  EXPECT_EQ(menu->actions().size(), 2);
  ASSERT_TRUE(rig.manager->setupDisplayFrame(side));
  ASSERT_EQ(rig.manager->externalViews().size(), 1u);
  ZDOSXPDFView* external = rig.manager->externalViews().front();
  EXPECT_TRUE(side->inUse());
  EXPECT_FALSE(external->isMainView());
  EXPECT_TRUE(external->displayingDocument()) << "the new pane shows the document at once";
  EXPECT_EQ(external->window()->screen(), side->storedScreen());
  // The pane with the keyboard focus answers for the state; the main pane otherwise.
  external->displayView()->setZoomScale(3.0);
  external->window()->activateWindow();
  external->bringIntoFocus();
  // Not each platform activates a window on request, so the checks on focus run only if the window
  // became active in time.
  if (QTest::qWaitForWindowActive(external->window(), 2000)) {
    EXPECT_EQ(rig.manager->activePdfView(), external);
    EXPECT_EQ(rig.manager->currentPDFState()->scaleFactor(), 3.0);
  }
  rig.window.activateWindow();
  rig.pane->bringIntoFocus();
  if (QTest::qWaitForWindowActive(&rig.window, 2000)) {
    EXPECT_EQ(rig.manager->activePdfView(), rig.pane);
  }
  // The menu is built anew, because its entries show which frames were in use when it was made.
  menu = rig.manager->displayMenuForWindow(&rig.window);
  EXPECT_TRUE(menu->actions().at(1)->text().endsWith(QStringLiteral("(in use)")));
  EXPECT_FALSE(menu->actions().at(1)->isEnabled());
  EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Close All"));

  // The side screen goes away (as Qt's removal signal reports it): its pane closes and its
  // frame leaves the list.
  frames->updateScreenList(side->storedScreen());
  // Events left by the closing of the pane are handled before the results are checked.
  zdui::viewertest::pumpEvents();
  EXPECT_FALSE(side->inUse());
  EXPECT_TRUE(rig.manager->externalViews().empty());
  EXPECT_EQ(frames->screenList().size(), 1u);
  menu = rig.manager->displayMenuForWindow(nullptr);
  frames->updateScreenList(); // the platform still has it: it comes back as a new frame, not in use
  ASSERT_EQ(frames->screenList().size(), 2u);
  EXPECT_FALSE(frames->screenList().back()->inUse());
  // A screen that returns gets a frame of its own; the old one is not revived, so nothing should
  // hold on to a frame after its screen has gone.
  EXPECT_NE(frames->screenList().back(), side);
}

TEST(ViewerPane, EntryPopoversReplaceEachOther) {
  PaneRig rig;
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(5));
  // Sets the real scale and not the magnification, so the entry opens with 150 whatever the fitted
  // scale is.
  rig.pane->setRealScale(1.5);
  ZDOSXPDFViewToolbar* bar = rig.pane->toolbar();
  QTest::mouseClick(bar->zoomLabelContainer(), Qt::LeftButton);
  ZDOSXPDFViewToolbarInputController* zoomEntry = bar->controller();
  ASSERT_NE(zoomEntry, nullptr);
  EXPECT_EQ(zoomEntry->tag(), 0);
  EXPECT_EQ(zoomEntry->textField()->text(), QStringLiteral("150"));
  // Opening the other entry may delete this popover, and a QPointer lets the test look at it
  // afterwards.
  QPointer<QWidget> zoomPopover = zoomEntry->window();
  EXPECT_TRUE(zoomPopover && zoomPopover->isVisible());
  QTest::mouseClick(bar->pageLabelContainer(), Qt::LeftButton);
  ASSERT_NE(bar->controller(), nullptr);
  EXPECT_EQ(bar->controller()->tag(), 1);
  // Either outcome counts as closed: the popover was deleted, or it still exists but is hidden.
  EXPECT_TRUE(!zoomPopover || !zoomPopover->isVisible()) << "the zoom entry closed first";
  EXPECT_EQ(bar->controller()->textField()->text(), QStringLiteral("1"));
  // Typing a page number jumps there at once.
  bar->controller()->textField()->selectAll();
  // The old text is selected, so the digit replaces it; otherwise the entry would hold two digits.
  QTest::keyClicks(bar->controller()->textField(), QStringLiteral("4"));
  // The entry counts pages from 1 and the position from 0, so typing 4 leads to page 3.
  EXPECT_EQ(rig.pane->currentPageEstimationPosition().page, 3u);
  // The open popover is dismissed before the rig goes, so it does not outlive the pane it belongs
  // to.
  ZDOSXPopover::dismiss();
}
