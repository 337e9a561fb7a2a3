// One page view: coordinates, link zones, the page-number strip in the grid, accessibility, and
// the clip view's centring.
#include <gtest/gtest.h>

#include <memory>

#include "platform/appkit/Window.h"
#include "tests/ui/viewer/ViewerTestSupport.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/viewer/ZDOSXDisplayableScrollViews.h"
#include "ui/viewer/ZDOSXDisplayableView.h"

using zdui::viewertest::FakeDocument;
using zdui::viewertest::FakePage;

// Exercises the page view, the viewer and the clip view directly, with no pane or manager around
// them. The first test gives a page view without a window a FakePage and compares its coordinates
// and link zones before and after a resize. The grid and smart zoom tests put a viewer in a shown
// window, give it manual queues before the document, and read page views or layout from it. Tests
// that use queues drop the timers at their end. The centring test needs only plain rectangles,
// since the constraint is a static function.
TEST(ViewerPageView, CoordinatesLinksAndAccessibility) {
  auto queues = std::make_shared<zdui::viewertest::ManualQueues>();
  auto page = std::make_shared<FakePage>(3, hxc::Size(612, 792));
  zd::DisplayableHyperlink link;
  link.target.kind = 1;
  // One link object serves all three zones: push_back stores a copy, so changing the rect
  // afterwards leaves the earlier ones alone.
  for (hxc::Rect const rect : {hxc::Rect(72, 700, 100, 12), hxc::Rect(72, 500, 50, 12), hxc::Rect(300, 100, 200, 24)}) {
    link.rect = rect;
    page->links.push_back(link);
  }
  // The frame has the page's own size, so view and page coordinates agree at first. The third
  // argument switches the link zones on; the plain view below passes false and gets none.
  ZDOSXDisplayablePageView view(hxc::Rect(0, 0, 612, 792), nullptr, true, false, queues);
  view.setPage(page);
  EXPECT_EQ(view.pagePointOnView(hxc::Point(306, 396)), hxc::Point(306, 396));
  ASSERT_EQ(view.links().size(), 3u);
  EXPECT_EQ(view.links()[2]->frame(), hxc::Rect(300, 100, 200, 24));
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Page 3"));
  EXPECT_EQ(view.accessibilityValue(), QStringLiteral("Blank")) << "a page without text";
  // Half the page's size gives a scale of 0.5: page point (306, 396) lands on (153, 198), and the
  // way back doubles it again.
  view.setFrame(hxc::Rect(0, 0, 306, 396));
  EXPECT_EQ(view.pagePointOnView(hxc::Point(306, 396)), hxc::Point(153, 198));
  EXPECT_EQ(view.viewPointOnPage(hxc::Point(153, 198)), hxc::Point(306, 396));
  ASSERT_EQ(view.links().size(), 3u);
  // Origin and size are both halved: (300, 100, 200, 24) becomes (150, 50, 100, 12).
  EXPECT_EQ(view.links()[2]->frame(), hxc::Rect(150, 50, 100, 12)) << "the zones follow the new scale";
  // Without text a click starts no selection.
  view.pageMouseDown(nullptr, hxc::Point(10, 10), 1, false);
  EXPECT_FALSE(view.hasSelectController());
  ZDOSXDisplayablePageView plain(hxc::Rect(0, 0, 612, 792), nullptr, false, false, queues);
  plain.setPage(page);
  EXPECT_TRUE(plain.links().empty()) << "no zones with highlighting off";
  queues->dropTimers();
}

TEST(ViewerPageView, PageNumberStripOnlyInTheGridUnderThePointer) {
  zdui::appkit::Window window(hxc::Rect(0, 0, 600, 800), zdui::appkit::kWindowStyleMaskTitled);
  // No delete is needed: the window's content view holds the viewer once it is added.
  auto* viewer = new ZDOSXDisplayableView(hxc::Rect(0, 0, 600, 800));
  auto queues = std::make_shared<zdui::viewertest::ManualQueues>();
  viewer->setRendererQueues(queues);
  window.contentView()->addSubview(viewer);
  window.show();
  viewer->showDisplayable(FakeDocument::letterPages(9));
  // The map is keyed by page number, counted from one: key 7 below is the page labelled "Page 7".
  ZDOSXDisplayablePageView* page = viewer->pageViews().at(1);
  page->trackPointer(hxc::Point(10, 10), true);
  EXPECT_EQ(page->pageNumberLabel(), nullptr) << "not outside the grid";
  viewer->setGridMode(true);
  // Work queued by the switch to the grid runs before the page views are looked up again.
  zdui::viewertest::pumpEvents();
  page = viewer->pageViews().at(7);
  page->trackPointer(hxc::Point(10, 10), true);
  ASSERT_NE(page->pageNumberLabel(), nullptr);
  EXPECT_EQ(page->pageNumberLabel()->text(), QStringLiteral("Page 7"));
  EXPECT_EQ(page->pageNumberLabel()->frame().size.height, 26);
  // The y axis points up, so an origin of 0 is the bottom of the page view.
  EXPECT_EQ(page->pageNumberLabel()->frame().origin.y, 0) << "along the bottom edge";
  page->trackPointer(hxc::Point(-10, -10), false);
  EXPECT_EQ(page->pageNumberLabel(), nullptr);
  queues->dropTimers();
}

TEST(ViewerScrollViews, TheClipViewCentresSmallDocuments) {
  struct Case {
    double documentWidth;
    double proposedX;
    double expectedX;
  };
  // The clip is 1000 wide. A narrower document is centred by a negative origin, (600 - 1000) / 2 =
  // -200, and for 601 the -199.5 becomes the whole number -200. A wider one keeps the proposed x
  // up to its last position, 1400 - 1000 = 400, so 150 stays and 900 is cut to 400.
  for (Case const c : {Case{600, 0, -200}, Case{601, 0, -200}, Case{1400, 150, 150}, Case{1400, 900, 400}}) {
    hxc::Rect const r = ZDOSXDisplayableClipView::constrainBoundsRect(hxc::Rect(c.proposedX, 0, 1000, 500),
                                                                      hxc::Size(c.documentWidth, 2000));
    EXPECT_EQ(r.origin.x, c.expectedX) << c.documentWidth;
  }
  ZDOSXDisplayableDocumentView bare(hxc::Rect(0, 0, 100, 100), nullptr);
  EXPECT_EQ(bare.rectForSmartMagnificationAtPoint(hxc::Point(50, 50), hxc::Rect()).size.width, 100);
}

TEST(ViewerScrollViews, SmartZoomFitsThePageWidthAndBack) {
  zdui::appkit::Window window(hxc::Rect(0, 0, 600, 800), zdui::appkit::kWindowStyleMaskTitled);
  auto* viewer = new ZDOSXDisplayableView(hxc::Rect(0, 0, 600, 800));
  auto queues = std::make_shared<zdui::viewertest::ManualQueues>();
  viewer->setRendererQueues(queues);
  window.contentView()->addSubview(viewer);
  window.show();
  viewer->showDisplayable(std::make_shared<FakeDocument>(std::vector<hxc::Size>{{300, 400}, {300, 400}}));
  // Side by side, each page is narrower than the viewer, so fitting one page to the width has to
  // change the scale.
  viewer->setLayoutType(zd::kDisplayablePageModeTwoContinuous);
  // The layout rect is converted first, because the smart zoom rect is compared with it in the
  // same coordinates.
  hxc::Rect const page = viewer->fixLayoutRect(viewer->cachedLayout().pageRects.at(1));
  hxc::Rect const zoomRect = viewer->smartZoomRectForPoint(page.centre());
  EXPECT_EQ(zoomRect.size.width, page.size.width);
  // The zoom rect keeps the viewer's 600 by 800 shape: a page 270 wide would give a height of 360.
  EXPECT_NEAR(zoomRect.size.height, page.size.width * 800 / 600, 1e-9);
  EXPECT_EQ(viewer->smartZoomRectForPoint(hxc::Point(-50, -50)).size.width, 100) << "beside the pages";
  hxc::Rect const clip = viewer->clipBounds();
  // This call takes a point relative to the visible clip, while smartZoomRectForPoint takes one in
  // the document, so the clip origin is subtracted.
  viewer->smartZoomAtPoint(hxc::Point(page.centre().x - clip.origin.x, page.centre().y - clip.origin.y));
  EXPECT_NEAR(viewer->zoomScale(), 600 / page.size.width, 1e-9);
  viewer->smartZoomAtPoint(hxc::Point(300, 400));
  EXPECT_EQ(viewer->zoomScale(), 1.0) << "a second smart zoom returns to the width";
  queues->dropTimers();
}
