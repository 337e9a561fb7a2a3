// The viewer under synthesised input: Ctrl+wheel and pinch zoom, Space and the navigation keys,
// a Ctrl-click syncing to the source, and a reload that keeps the reader's place.
#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "core/settings/Settings.h"
#include "platform/appkit/Window.h"
#include "tests/ui/viewer/ViewerTestSupport.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

using zdui::viewertest::FakeDocument;

namespace {

// Sends Qt events to a viewer in a shown window and reads the outcome back from the view's scale,
// clip origin and state. InputRig wires the window, manager, pane, renderer queues and hub, then
// shows ten letter pages, so a test begins with a laid-out document. A click that syncs travels
// from the page view through the manager to InputTestHub, which only records it. The click setting
// lives in the shared settings, so the rig sets it before the manager exists.
class InputTestHub final : public zd::SyncTexHubProtocol {
public:
  void viewerDidScrollToPosition(zd::ViewerPosition const&) override {}
  void syncTexJumpEditorToPoint(hxc::Point point, uint64_t pageIndex, hxc::String const&, hxc::String const&) override {
    // The two strings are dropped. The page index is zero-based, unlike the page number of a page
    // view.
    jumps.push_back({point, pageIndex});
  }
  std::vector<std::pair<hxc::Point, uint64_t>> jumps;
};

struct InputRig {
  InputRig() : window(hxc::Rect(0, 0, 600, 800), zdui::appkit::kWindowStyleMaskTitled) {
    // Shared settings outlive a test. If this were still on, the plain click in the click test
    // would sync as well.
    zd::Settings::sharedSettings()->setOsxUseSingleClickToSyncPDFToEditor(false);
    manager = std::make_unique<ZDOSXPDFViewManager>();
    pane = manager->primaryPDFView();
    pane->setFrame(window.contentView()->bounds());
    window.contentView()->addSubview(pane);
    // The queues go in before the document is shown, so the rendering it starts already lands in
    // queues the test controls.
    pane->displayView()->setRendererQueues(queues);
    window.show();
    hub = std::make_shared<InputTestHub>();
    manager->setSynctexController(hub);
    manager->showDisplayableDocument(FakeDocument::letterPages(10));
    view = pane->displayView();
  }
  // The body of a destructor runs before the members are destroyed, so the waiting timers are
  // dropped while the view still exists.
  ~InputRig() { queues->dropTimers(); }
  double pageTopY() const { return view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pageTopPoint()).rect.origin.y; }
  // The index is zero-based: 9 stands for the last of the ten pages.
  uint64_t middlePage() const { return view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pagePositionEstimationPoint()).page; }
  // Declared first, so destroyed last: the manager goes while the window still holds the pane, and
  // the pane then goes with the window.
  zdui::appkit::Window window;
  std::shared_ptr<zdui::viewertest::ManualQueues> queues = std::make_shared<zdui::viewertest::ManualQueues>();
  std::unique_ptr<ZDOSXPDFViewManager> manager;
  ZDOSXPDFView* pane;
  ZDOSXDisplayableView* view;
  std::shared_ptr<InputTestHub> hub;
};

void viewerSendWheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers) {
  QPointF const at(widget->width() / 2.0, widget->height() / 2.0);
  // The delta goes in as the angle delta and the pixel delta stays empty, as from a wheel with
  // notches. One notch is 120, so -240 is two notches towards the reader.
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  // sendEvent returns after the event is handled, so the callers can check the view on the next
  // line.
  QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(ViewerInput, CtrlWheelAndPinchZoomAndTheWheelScrolls) {
  InputRig rig;
  viewerSendWheel(rig.view, 120, Qt::ControlModifier);
  EXPECT_NEAR(rig.view->zoomScale(), 1.1, 1e-9);
  EXPECT_EQ(rig.pane->toolbar()->zoomLabel() != nullptr, true);
  viewerSendWheel(rig.view, -240, Qt::ControlModifier);
  // Each notch is a factor of 1.1, so two notches down divide by 1.21: 1.1 / 1.21 is about 0.909.
  EXPECT_NEAR(rig.view->zoomScale(), 1.1 / 1.21, 1e-9);
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(300, 400),
                            QPointF(300, 400), rig.view->mapToGlobal(QPointF(300, 400)), 0.5, QPointF(), 0);
  QApplication::sendEvent(rig.view, &pinch);
  // The pinch value is a relative change: 0.5 multiplies the scale by 1.5, from about 0.909 to
  // about 1.364.
  EXPECT_NEAR(rig.view->zoomScale(), 1.5 * 1.1 / 1.21, 1e-9);
  rig.view->setGridMode(true);
  double const inGrid = rig.view->zoomScale();
  viewerSendWheel(rig.view, 120, Qt::ControlModifier);
  EXPECT_EQ(rig.view->zoomScale(), inGrid) << "no zooming in the grid";
  rig.view->setGridMode(false);
  // A plain wheel scrolls down the document.
  rig.view->setZoomScale(1.0);
  rig.view->jumpToFirstPage();
  // The y axis points up, so scrolling down the document makes the clip origin smaller.
  double const before = rig.view->clipBounds().origin.y;
  viewerSendWheel(rig.view, -120, Qt::NoModifier);
  EXPECT_LT(rig.view->clipBounds().origin.y, before);
}

TEST(ViewerInput, SpaceAndNavigationKeys) {
  InputRig rig;
  rig.view->setFocus();
  double const height = rig.view->clipBounds().size.height;
  double const top = rig.view->clipBounds().origin.y;
  QTest::keyClick(rig.view, Qt::Key_Space);
  // With a clip 760 high, for example, Space would move the view by 720, and Shift+Space must undo
  // just that.
  EXPECT_NEAR(top - rig.view->clipBounds().origin.y, height - 40, 1e-6) << "one screen less a little overlap";
  QTest::keyClick(rig.view, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_NEAR(rig.view->clipBounds().origin.y, top, 1e-6);
  QTest::keyClick(rig.view, Qt::Key_End);
  EXPECT_EQ(rig.middlePage(), 9u);
  QTest::keyClick(rig.view, Qt::Key_PageUp);
  EXPECT_EQ(rig.middlePage(), 8u);
  QTest::keyClick(rig.view, Qt::Key_Home);
  EXPECT_EQ(rig.middlePage(), 0u);
  double const y = rig.view->clipBounds().origin.y;
  QTest::keyClick(rig.view, Qt::Key_Down);
  EXPECT_NEAR(y - rig.view->clipBounds().origin.y, ZDOSXDisplayableView::kScrollStep, 1e-6);
}

TEST(ViewerInput, CtrlClickOnAPageSyncsAndAPlainClickSelects) {
  InputRig rig;
  ASSERT_FALSE(rig.view->pageViews().empty());
  // The map must hold an entry before begin() is dereferenced, hence the assertion above.
  ZDOSXDisplayablePageView* page = rig.view->pageViews().begin()->second;
  // The point lies off the vertical middle, so a y counted from the wrong edge would not match the
  // expected point.
  QPoint const inside(page->width() / 2, page->height() / 3);
  QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_TRUE(rig.hub->jumps.empty());
  QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, inside);
  ASSERT_EQ(rig.hub->jumps.size(), 1u);
  EXPECT_EQ(rig.hub->jumps.back().second, page->page()->pageNumber() - 1);
  // The expected point takes two steps: from Qt's widget coordinates to the view's own, then to
  // the page's. One point of tolerance covers the rounding of the click to whole pixels.
  hxc::Point const expected = page->viewPointOnPage(page->pointFromQt(QPointF(inside)));
  EXPECT_NEAR(rig.hub->jumps.back().first.x, expected.x, 1.0);
  EXPECT_NEAR(rig.hub->jumps.back().first.y, expected.y, 1.0);
}

TEST(ViewerInput, AReloadKeepsTheReadersPlace) {
  InputRig rig;
  rig.view->setZoomScale(1.5);
  // Page, offset and scale all differ from those of a freshly shown document, so a reload that
  // started over would be noticed.
  rig.view->scrollToPageTopLeft(6, hxc::Point(40, 300), false);
  // Both reloads are compared with this one state, so a drift too small to fail the first check
  // can still add up in the second.
  auto const before = rig.view->currentState();
  // The same pages again (a new typesetting run), then two more pages at the end.
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(10));
  EXPECT_EQ(rig.view->currentState()->pageNumber(), before->pageNumber());
  EXPECT_NEAR(rig.view->currentState()->point().y, before->point().y, 0.5);
  rig.manager->showDisplayableDocument(FakeDocument::letterPages(12));
  auto const after = rig.view->currentState();
  EXPECT_EQ(after->pageNumber(), before->pageNumber());
  EXPECT_NEAR(after->point().y, before->point().y, 0.5);
  EXPECT_NEAR(after->point().x, before->point().x, 0.5);
  EXPECT_EQ(after->scaleFactor(), 1.5);
}

TEST(ViewerInput, ResizingKeepsThePageLineUnderTheTopEdge) {
  InputRig rig;
  rig.view->setZoomScale(2.0);
  // Zoomed to 2 the content is wider than the clip, which leaves room for the sideways shift on
  // the next line.
  rig.view->scrollToPageTopLeft(4, hxc::Point(0, 250), false);
  (void)rig.view->positionAtNewOrigin(hxc::Point(rig.view->clipBounds().origin.x + 100, rig.view->clipBounds().origin.y), false);
  zd::ViewerPosition const before = rig.view->currentInterpolatedPagePosition(hxc::Point(0, 0));
  // The sideways place is kept as a share of the layout width, because that width changes with the
  // pane: an origin of 150 in 600 would have to become 200 in 800.
  double const proportion = rig.view->clipBounds().origin.x / rig.view->cachedLayout().contentWidth;
  rig.window.setContentSize(hxc::Size(800, 900));
  // The pane gets the new content bounds explicitly, as in the rig, and the layout follows from
  // its frame.
  rig.pane->setFrame(rig.window.contentView()->bounds());
  zd::ViewerPosition const after = rig.view->currentInterpolatedPagePosition(hxc::Point(0, 0));
  EXPECT_EQ(after.page, before.page);
  EXPECT_NEAR(after.rect.origin.y, before.rect.origin.y, 1.0);
  EXPECT_NEAR(rig.view->clipBounds().origin.x / rig.view->cachedLayout().contentWidth, proportion, 0.01);
  EXPECT_EQ(rig.view->cachedLayout().contentWidth, rig.view->frame().size.width) << "the layout follows the width";
}
