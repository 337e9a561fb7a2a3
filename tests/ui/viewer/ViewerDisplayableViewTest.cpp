// The multi-page viewer: layouts and the grid against the core's layout functions, page views
// only for visible pages, re-binding on equal geometry, the pool, page-to-view maps, navigation,
// the saved state, links, selection and printing.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPrinter>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/display/DisplayOutput.h"
#include "core/display/DisplayableSelectController.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/Window.h"
#include "tests/core/display/DisplayTestSupport.h"
#include "tests/ui/viewer/ViewerTestSupport.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPrintView.h"
#include "ui/viewer/ZDViewerText.h"

using zdui::viewertest::FakeDocument;
using zdui::viewertest::ManualQueues;

namespace {

// The rig puts a multi-page viewer into a shown window with manually driven render queues and no
// animation, so that layout changes take effect at once and can be compared with the core's layout
// functions. Most tests show a fake document in it, change layout, zoom or position, and read back
// the page views, the visible area or the interpolated page position. The printing tests work
// without the rig, on print views that write PDF files which command line tools then examine. Two
// further tests typeset a real document and look for dark pixels in the picture of its page.
struct ViewerRig {
  explicit ViewerRig(double width = 600, double height = 800)
      : window(hxc::Rect(0, 0, width, height), zdui::appkit::kWindowStyleMaskTitled) {
    queues = std::make_shared<ManualQueues>();
    view = new ZDOSXDisplayableView(hxc::Rect(0, 0, width, height));
    view->setRendererQueues(queues);
    view->setAnimationDuration(0); // layout changes at once, unless a test animates them
    window.contentView()->addSubview(view);
    window.show();
  }
  // The destructor's body runs before the members are destroyed, so the pending timers are gone
  // before the window is torn down and none of them can fire into it.
  ~ViewerRig() { queues->dropTimers(); }
  // A point of the view over a document-view point.
  hxc::Point viewPointFor(hxc::Point documentPoint) const {
    // Moves the point to the visible area's origin and then scales it. With the area starting at
    // (0, 100) and a zoom of 2, document point (50, 200) becomes view point (100, 200). Nothing is
    // clipped, so a point outside the visible area gives a result outside the view.
    hxc::Rect const clip = view->clipBounds();
    return hxc::Point((documentPoint.x - clip.origin.x) * view->zoomScale(), (documentPoint.y - clip.origin.y) * view->zoomScale());
  }
  // Drops the view pointers and keeps the page numbers, so that the result compares directly with
  // a set of expected pages. The numbers count from 1.
  std::set<uint64_t> pagesWithViews() const {
    std::set<uint64_t> pages;
    for (auto const& [number, pageView] : view->pageViews()) {
      pages.insert(number);
    }
    return pages;
  }
  zdui::appkit::Window window;
  std::shared_ptr<ManualQueues> queues;
  ZDOSXDisplayableView* view;
};

} // namespace

TEST(ViewerDisplayableView, LayoutTypesAndGridFollowTheCoreLayouts) {
  ViewerRig rig;
  auto document = FakeDocument::letterPages(12);
  // A null document is turned down with false and the one already shown stays, as the check after
  // it confirms.
  ASSERT_TRUE(rig.view->showDisplayable(document));
  EXPECT_FALSE(rig.view->showDisplayable(nullptr));
  EXPECT_EQ(rig.view->displayedDocument(), document);
  struct Case {
    zd::EDisplayablePageMode type;
    zd::DisplayableLayout expected;
    bool separator;
  };
  // The 600 in each expected layout is the rig's default width, so the two have to change
  // together. The last two layouts cover a limited range of pages from index 0 on, one page and
  // two pages.
  std::vector<Case> const cases = {
      {zd::kDisplayablePageModeSingleContinuous, zd::generateFullpageLayout(document, {0.0, 600, 1.0}), true},
      {zd::kDisplayablePageModeTwoContinuous, zd::generateGridLayout(document, {2, 5.0, 600, false}), false},
      {zd::kDisplayablePageModeTwoContinuousCover, zd::generateGridLayout(document, {2, 5.0, 600, true}), false},
      {zd::kDisplayablePageModeSingleContinuousSeparated, zd::generateFullpageLayout(document, {10.0, 600, 1.0}), false},
      {zd::kDisplayablePageModeSingle, zd::generateSinglePageLayout(document, {600, 10.0, 0, 1}), false},
      {zd::kDisplayablePageModeTwo, zd::generateSinglePageLayout(document, {600, 10.0, 0, 2}), false},
  };
  // Start from type 3 so that every case is a change.
  rig.view->setLayoutType(zd::kDisplayablePageModeSingleContinuousSeparated);
  for (auto const& c : cases) {
    // The layouts that show one or two pages at a time depend on the page the view is at. Going to
    // the first page before each change makes them start at index 0, as the expected layouts do.
    rig.view->jumpToFirstPage();
    rig.view->setLayoutType(c.type);
    zdui::viewertest::pumpEvents();
    EXPECT_TRUE(ZDDisplayableLayoutsEqual(rig.view->cachedLayout(), c.expected)) << "type " << c.type;
    EXPECT_EQ(rig.view->separatorObservableValue()->value(), c.separator) << "type " << c.type;
    // Page views exist exactly for the pages whose rectangles meet the visible area.
    std::set<uint64_t> expectedPages;
    hxc::Rect const visible = rig.view->clipBounds();
    for (auto const& [number, rect] : c.expected.pageRects) {
      // The layout's rectangles have to be converted to the document view's coordinates before
      // they can be compared with the visible area. The comparisons are strict, so a page that
      // only touches the edge is not expected to have a view: one whose top is at y 800 does not
      // meet an area that begins at y 800.
      hxc::Rect const fixed = rig.view->fixLayoutRect(rect);
      if (fixed.origin.x < visible.maxx() && visible.origin.x < fixed.maxx() && fixed.origin.y < visible.maxy() &&
          visible.origin.y < fixed.maxy()) {
        expectedPages.insert(number);
      }
    }
    EXPECT_EQ(rig.pagesWithViews(), expectedPages) << "type " << c.type;
  }
  EXPECT_EQ(rig.pagesWithViews().size(), 2u) << "type 5 shows two pages however tall the view";

  rig.view->setLayoutType(zd::kDisplayablePageModeSingleContinuous);
  // The context menu: Copy, the six layouts with the current one marked, sync, Show All, Fit to Width.
  QMenu* menu = rig.view->menuForPoint(hxc::Point(10, 10));
  QStringList titles;
  for (QAction* action : menu->actions()) {
    titles << action->text();
    if (action->isChecked()) {
      EXPECT_EQ(action->text(), QStringLiteral("Single Page Continuous"));
    }
  }
  EXPECT_EQ(titles, (QStringList{"Copy", "", "Single Page", "Single Page Continuous", "Single Page Continuous, separated",
                                 "Two Pages", "Two Pages Continuous", "Two Pages Continuous with Cover Page", "",
                                 "Synchronise Editor (Ctrl-click)", "Show All", "Fit to Width"}));
  // The separators count as actions too: Copy is 0, the separator 1, the three single page layouts
  // 2 to 4, and so 5 is "Two Pages". An entry added in front would shift this index.
  menu->actions().at(5)->trigger();
  EXPECT_EQ(rig.view->layoutType(), zd::kDisplayablePageModeTwo);
  rig.view->setLayoutType(zd::kDisplayablePageModeSingleContinuous);
  rig.view->setGridMode(true);
  EXPECT_EQ(rig.view->menuForPoint(hxc::Point(10, 10))->actions().size(), 1) << "only Copy in the grid";
  zdui::viewertest::pumpEvents();
  EXPECT_TRUE(rig.view->gridMode());
  EXPECT_EQ(rig.view->zoomScale(), 1.0);
  EXPECT_FALSE(rig.view->allowsMagnification());
  // The grid is the core's grid layout with three columns and a gap of 10, again at the rig's
  // width and without a cover page.
  EXPECT_TRUE(ZDDisplayableLayoutsEqual(rig.view->cachedLayout(), zd::generateGridLayout(document, {3, 10.0, 600, false})));
  EXPECT_FALSE(rig.view->handleNavKey(119)) << "End does nothing in the grid";
  // A click on a thumbnail leaves the grid at that page.
  ZDOSXDisplayablePageView* thumbnail = rig.view->pageViews().at(5);
  EXPECT_TRUE(rig.view->pageViewHandleLeftMouseDown(thumbnail, nullptr));
  zdui::viewertest::pumpEvents();
  EXPECT_FALSE(rig.view->gridMode());
  // Page 5's top at the top of the view.
  hxc::Rect const page5 = rig.view->fixLayoutRect(rig.view->cachedLayout().pageRects.at(5));
  // The y axis points upwards, so the largest y of the visible area is its upper edge and the
  // largest y of the page is its top.
  EXPECT_NEAR(rig.view->clipBounds().maxy(), page5.maxy(), 0.5);
  EXPECT_EQ(rig.view->zoomScale(), 1.0);
}

TEST(ViewerDisplayableView, EqualGeometryRebindsViewsAndThePoolKeepsTen) {
  ViewerRig rig(300, 800);
  auto first = FakeDocument::letterPages(30);
  rig.view->showDisplayable(first);
  // At this zoom the view of 300 by 800 covers 1500 by 4000 points of the document. More than ten
  // pages have to be visible, or the pool's limit of ten would not be put to the test further
  // down.
  rig.view->setZoomScale(0.2); // many pages visible
  zdui::viewertest::pumpEvents();
  // A copy of the map, with the view pointers in it. The comparison after the second document is
  // therefore one of identity: views created anew would fail it even on the same places.
  auto before = rig.view->pageViews();
  ASSERT_GE(before.size(), 11u);
  auto second = FakeDocument::letterPages(30);
  rig.view->showDisplayable(second);
  EXPECT_EQ(rig.view->pageViews(), before) << "the same views, where they were";
  for (auto const& [number, pageView] : rig.view->pageViews()) {
    // The geometry of both documents is equal, so only the page object tells whether a view was
    // bound to the new document or still draws the old one.
    EXPECT_EQ(pageView->page(), second->pageAtIndex(number));
  }
  // Another geometry: every view goes back to the pool, which keeps ten.
  rig.view->showDisplayable(std::make_shared<FakeDocument>(std::vector<hxc::Size>(30, hxc::Size(500, 500))));
  EXPECT_LE(rig.view->pagePoolCount(), ZDOSXDisplayableView::kPagePoolSize);
  // Views that went back to the pool must not leave their shadows behind, so there are as many
  // shadows as views in use.
  EXPECT_EQ(rig.view->shadowCount(), rig.view->pageViews().size());
  rig.view->showDisplayable(std::make_shared<FakeDocument>(std::vector<hxc::Size>{}));
  EXPECT_TRUE(rig.view->pageViews().empty()) << "a document without pages has no page views";
}

TEST(ViewerDisplayableView, PageAndViewMapsAreInverses) {
  ViewerRig rig;
  rig.view->showDisplayable(FakeDocument::letterPages(5));
  // At magnification 4 the view covers only 150 by 200 points, less than the spread of the three
  // points, whose y runs from 300 to 590. The two maps therefore have to agree outside the visible
  // area too.
  for (double const magnification : {0.5, 1.0, 4.0}) {
    rig.view->setZoomScale(magnification);
    rig.view->scrollToPageTopLeft(2, hxc::Point(50, 200), false);
    for (hxc::Point const point : {hxc::Point(100, 300), hxc::Point(60, 590), hxc::Point(300, 500)}) {
      // A rectangle of no size stands for the point. It goes from the page to the document view,
      // from there to the view, and back to a page number and a page point, which must equal the
      // start except for rounding.
      hxc::Rect const mapped = rig.view->documentViewRectForRect(hxc::Rect(point, hxc::Size(0, 0)), 2);
      auto const [page, back] = rig.view->pageAndPositionForPoint(rig.viewPointFor(mapped.origin));
      EXPECT_EQ(page, 2u) << "magnification " << magnification;
      EXPECT_NEAR(back.x, point.x, 1e-6);
      EXPECT_NEAR(back.y, point.y, 1e-6);
    }
  }
  // The gap of type 3 under the top edge: no page, index 0 and y 0.
  rig.view->setZoomScale(1.0);
  rig.view->setLayoutType(zd::kDisplayablePageModeSingleContinuousSeparated);
  // The gap of 10 points lies above the page's top, from its largest y upwards. Adding 5 and
  // taking off the visible height puts the upper edge of the visible area into the middle of that
  // gap.
  hxc::Rect const page2 = rig.view->fixLayoutRect(rig.view->cachedLayout().pageRects.at(2));
  (void)rig.view->positionAtNewOrigin(hxc::Point(0, page2.maxy() + 5 - rig.view->clipBounds().size.height), false);
  zd::ViewerPosition const inGap = rig.view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pageTopPoint());
  // Index 0 is also what the first page reports in the navigation test, so the number alone does
  // not tell a gap from the first page.
  EXPECT_EQ(inGap.page, 0u);
  EXPECT_EQ(inGap.rect.origin.y, 0.0);
  EXPECT_TRUE(inGap.interpolated);
}

TEST(ViewerDisplayableView, NavigationKeysPagesAndTheSavedState) {
  ViewerRig rig;
  rig.view->showDisplayable(FakeDocument::letterPages(8));
  rig.view->scrollToPageAligningYProp(2, 0.5, 400, false);
  // The place within the page is measured at the same estimation point before and after the jump.
  // With another point the two values would differ even though the jump kept the place.
  double const placeBefore = rig.view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pagePositionEstimationPoint()).rect.origin.y;
  // Pages count from 0 here and in the position that is read back, so 5 is the sixth page and the
  // last of the eight is 7. The maps of page views and page rectangles count from 1.
  rig.view->jumpToPage(5);
  zd::ViewerPosition const after = rig.view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pagePositionEstimationPoint());
  EXPECT_EQ(after.page, 5u);
  EXPECT_NEAR(after.rect.origin.y, placeBefore, 1.0) << "the place within the page is kept";

  EXPECT_TRUE(rig.view->handleNavKey(115));
  EXPECT_EQ(rig.view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pagePositionEstimationPoint()).page, 0u);
  EXPECT_FALSE(rig.view->handleNavKey(126 + 100)) << "an unknown key";
  EXPECT_TRUE(rig.view->handleNavKey(119));
  EXPECT_EQ(rig.view->currentInterpolatedPagePosition(ZDOSXDisplayableView::pagePositionEstimationPoint()).page, 7u);
  EXPECT_FALSE(rig.view->jumpToNextPage()) << "past the end";

  // Type 4: Down at the bottom of a page moves to the next page.
  rig.view->setLayoutType(zd::kDisplayablePageModeSingle);
  rig.view->jumpToPage(2);
  zdui::viewertest::pumpEvents(); // the transition's pages go once it has finished
  EXPECT_EQ(rig.view->basePageForNonContinuousLayout(), 2u);
  EXPECT_EQ(rig.view->pageViews().size(), 1u);
  // Scrolls down in steps until the view reports that it cannot move any further. Only at the
  // bottom does the key below turn the page, higher up it would just scroll.
  while (rig.view->attemptNavigationDelta(hxc::Size(0, -1))) {
  }
  EXPECT_TRUE(rig.view->handleNavKey(125));
  EXPECT_EQ(rig.view->basePageForNonContinuousLayout(), 3u);
  // Page Down in type 5 moves two pages.
  rig.view->setLayoutType(zd::kDisplayablePageModeTwo);
  // Read after the change of type and not carried over from the check above, because the layout
  // with two pages may choose its own base. Only the step of two is tested.
  uint64_t const base = rig.view->basePageForNonContinuousLayout();
  EXPECT_TRUE(rig.view->handleNavKey(121));
  EXPECT_EQ(rig.view->basePageForNonContinuousLayout(), base + 2);

  // The state brings the top-left page point back, with the zoom and the layout type.
  rig.view->setLayoutType(zd::kDisplayablePageModeSingleContinuous);
  rig.view->setZoomScale(2.0);
  rig.view->scrollToPageTopLeft(3, hxc::Point(120, 250), false);
  // The page, the zoom and the grid mode are all changed after this, so a restore that left one of
  // them out would be noticed.
  auto const state = rig.view->currentState();
  rig.view->jumpToFirstPage();
  rig.view->setZoomScale(1.0);
  rig.view->setGridMode(true);
  rig.view->restoreState(state);
  EXPECT_FALSE(rig.view->gridMode());
  auto const again = rig.view->currentState();
  EXPECT_EQ(again->pageNumber(), state->pageNumber());
  EXPECT_EQ(again->scaleFactor(), 2.0);
  EXPECT_NEAR(again->point().x, state->point().x, 0.5);
  EXPECT_NEAR(again->point().y, state->point().y, 0.5);
  // A NaN never reaches the scroller.
  EXPECT_NE(rig.view->positionAtNewOrigin(hxc::Point(std::nan(""), 0), false), nullptr);
}

TEST(ViewerDisplayableView, LinksOpenSafeSchemesAndAskForOthers) {
  ViewerRig rig;
  rig.view->showDisplayable(FakeDocument::letterPages(6));
  std::vector<QString> opened;
  std::vector<QString> asked;
  bool answer = false;
  rig.view->setLinkOpener([&](QUrl const& url) { opened.push_back(url.toString()); });
  // The closure reads the answer by reference when it is called, so each case can set it just
  // before the link is followed.
  rig.view->setLinkConfirmation([&](QUrl const& url) {
    asked.push_back(url.toString());
    return answer;
  });
  struct Case {
    char const* url;
    bool asks;
    bool agree;
    bool opens;
  };
  // Web and mail addresses open without a question. The other schemes are asked about, and the
  // answer decides: the same file scheme opens nothing after a no and opens once after a yes.
  for (Case const c : {Case{"https://example.org/a", false, false, true}, Case{"http://example.org", false, false, true},
                       Case{"mailto:ada@example.org", false, false, true}, Case{"file:///etc/passwd", true, false, false},
                       Case{"file:///tmp/notes.txt", true, true, true}, Case{"javascript:alert(1)", true, false, false},
                       Case{"zendri-custom:run", true, false, false}}) {
    // Both lists are emptied for each case, so the counts below belong to one link only.
    opened.clear();
    asked.clear();
    answer = c.agree;
    zd::DisplayableHyperlink link;
    // Kind 2 is the link that carries an address, kind 1 below the one that carries a page and a
    // point.
    link.target.kind = 2;
    link.target.url = hxc::String(c.url);
    rig.view->jumpToLink(link);
    EXPECT_EQ(asked.size(), c.asks ? 1u : 0u) << c.url;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
  }
  // A link into the document brings its target to the top-left corner.
  zd::DisplayableHyperlink inside;
  inside.target.kind = 1;
  inside.target.page = 4;
  inside.target.point = hxc::Point(0, 692); // 100 points below the top of page 4
  rig.view->jumpToLink(inside);
  // The position is read a hair inside the corner, since exactly on the edge a neighbouring page
  // or a gap could be found. The link counts pages from 1 and the position from 0, so page 4 is
  // reported as 3.
  zd::ViewerPosition const top = rig.view->currentInterpolatedPagePosition(hxc::Point(0.001, 0.001));
  EXPECT_EQ(top.page, 3u);
  EXPECT_NEAR(top.rect.origin.y, 100, 1.5);
  inside.target.page = 40;
  rig.view->jumpToLink(inside); // past the last page: ignored
  EXPECT_EQ(rig.view->currentInterpolatedPagePosition(hxc::Point(0.001, 0.001)).page, 3u);
}

TEST(ViewerDisplayableView, SelectionCopiesThePagesInOrder) {
  ViewerRig rig;
  auto document = FakeDocument::letterPages(3);
  // Set before the document is shown, so that the pages have their characters by the time the view
  // works with them. The first page gets one text and the others the second one, which makes the
  // order of the copied parts visible.
  document->setUp = [](zdui::viewertest::FakePage& page) {
    std::u32string const text = page.pageNumber() == 1 ? U"first page words" : U"second page words";
    page.characters = std::make_shared<zdui::viewertest::FakeCharacters>(text, hxc::Point(72, 700), 10, 12);
  };
  rig.view->showDisplayable(document);
  rig.view->setZoomScale(0.4); // pages 1 to 3 visible
  ASSERT_GE(rig.view->pageViews().size(), 2u);
  EXPECT_TRUE(rig.view->selectedText().isEmpty());
  EXPECT_FALSE(rig.view->menuForPoint(hxc::Point(10, 10))->actions().front()->isEnabled()) << "Copy needs a selection";
  for (uint64_t number : {1u, 2u}) {
    ZDOSXDisplayablePageView* pageView = rig.view->pageViews().at(number);
    hxc::Point const start = pageView->pagePointOnView(hxc::Point(73, 706));
    // The characters are 10 wide and start at x 72. The drag begins in the first one at 73 and
    // ends at 117, in the middle of the fifth, which runs from 112 to 122, so four are selected:
    // "firs" on page 1 and "seco" on page 2. The height of 706 is halfway between 700 and 712.
    hxc::Point const end = pageView->pagePointOnView(hxc::Point(72 + 10 * 4 + 5, 706));
    pageView->pageMouseDown(nullptr, start, 1, false);
    pageView->pageMouseDragged(end);
    pageView->pageMouseUp();
    EXPECT_FALSE(pageView->selectionRects().empty());
  }
  QString const text = rig.view->selectedText();
  EXPECT_EQ(text, QStringLiteral("firsseco")) << "four characters of each page, page 1 first";
  rig.view->copy();
  EXPECT_EQ(zdui::appkit::Pasteboard::string().value_or(QString()), text);
  rig.view->clearAllSelections();
  EXPECT_TRUE(rig.view->selectedText().isEmpty());
}

TEST(ViewerDisplayableView, PrintingToAPDFFile) {
  auto document = FakeDocument::letterPages(3, false);
  ZDOSXPrintView printView(document);
  // Three pages of 792 points stacked without a gap make 2376. The y axis points upwards, so page
  // 1 lies at the top, at 2 times 792 = 1584, and the last page at 0.
  EXPECT_EQ(printView.frame().size.height, 2376);
  EXPECT_EQ(printView.rectForPage(1), hxc::Rect(0, 1584, 612, 792));
  EXPECT_EQ(printView.rectForPage(3), hxc::Rect(0, 0, 612, 792));
  EXPECT_EQ(printView.knowsPageRange(), (std::pair<uint64_t, uint64_t>(1, 3)));
  for (auto* pageView : printView.pageViews()) {
    // Each page has to draw within the print call itself, as a picture that arrived later from a
    // background render would miss the paper. Link areas are of no use in print, so none are made.
    EXPECT_TRUE(pageView->renderer()->synchronousRender());
    EXPECT_TRUE(pageView->links().empty());
  }
  EXPECT_FALSE(ZDOSXPrintView(nullptr).isValid());

  // A document whose later pages are larger prints every page at page 1's size.
  auto mixed = std::make_shared<FakeDocument>(std::vector<hxc::Size>{{612, 792}, {1000, 1000}}, false);
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  std::filesystem::path const folder = std::filesystem::temp_directory_path() / ("zdui-print-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The documents are converted to the base pointer by hand because the elements of a braced list
  // in a loop must all have the same type.
  for (auto const& [name, printed, pages] : {std::tuple{"three.pdf", std::shared_ptr<zd::DisplayableDocument>(document), 3},
                                             std::tuple{"mixed.pdf", std::shared_ptr<zd::DisplayableDocument>(mixed), 2}}) {
    std::filesystem::path const pdf = folder / name;
    ZDOSXPrintView job(printed);
    ASSERT_TRUE(job.printDocument(QString::fromStdString(pdf.string())));
    auto const info = zd::displaytest::runCommand("pdfinfo " + zd::displaytest::quoted(pdf.string()));
    // The line break belongs to the search text: without it a count of 3 would also be found in
    // 30.
    EXPECT_NE(info.output.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("612 x 792 pts"), std::string::npos) << info.output;
  }
  std::filesystem::remove_all(folder);
}

// The print panel's page range and page order were ignored: asking for page 2 printed every
// page. The pages printed are the ones asked for, in the order asked for.
TEST(ViewerDisplayableView, PrintingKeepsToThePagesAskedFor) {
  auto document = FakeDocument::letterPages(4, false);
  std::vector<uint64_t> drawn;
  for (uint64_t page = 1; page <= 4; ++page) {
    // Each page keeps a pointer to this local vector and adds its number when it is drawn, so the
    // vector must stay alive for as long as the pages can be printed.
    document->fakePage(page)->drawLog = &drawn;
  }
  std::filesystem::path const folder = std::filesystem::temp_directory_path() / ("zdui-print-range-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    char const* name;
    int from; // 0 for every page
    int to;
    bool lastFirst;
    std::vector<uint64_t> pages;
  };
  // A range that ends beyond the document is cut at its last page: 3 to 9 of four pages prints 3
  // and 4. With the last page first the range is chosen as before and then reversed, so 1 to 2
  // gives 2, 1.
  std::vector<Case> const cases = {
      {"every page", 0, 0, false, {1, 2, 3, 4}},
      {"pages 2 to 3", 2, 3, false, {2, 3}},
      {"page 3 alone", 3, 3, false, {3}},
      {"from 3 to beyond the end", 3, 9, false, {3, 4}},
      {"every page, the last first", 0, 0, true, {4, 3, 2, 1}},
      {"pages 1 to 2, the last first", 1, 2, true, {2, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ZDOSXPrintView job(document);
    std::filesystem::path const pdf = folder / "printed.pdf";
    QPrinter printer(QPrinter::HighResolution);
    // The job sets up the printer first, and the range, order and file are set on it afterwards,
    // as a user's choices would be. The other way round the job's settings could replace them.
    job.configurePrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    if (c.from > 0) {
      printer.setPrintRange(QPrinter::PageRange);
      printer.setFromTo(c.from, c.to);
    }
    printer.setPageOrder(c.lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    drawn.clear();
    ASSERT_TRUE(job.printOnPrinter(printer));
    // The log tells which pages were drawn and in what order, which the page count of the finished
    // file could not show.
    EXPECT_EQ(drawn, c.pages);
    auto const info = zd::displaytest::runCommand("pdfinfo " + zd::displaytest::quoted(pdf.string()));
    EXPECT_NE(info.output.find("Pages:           " + std::to_string(c.pages.size()) + "\n"), std::string::npos) << info.output;
  }
  // A range past the end prints nothing and says so.
  ZDOSXPrintView job(document);
  QPrinter printer(QPrinter::HighResolution);
  job.configurePrinter(printer);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((folder / "none.pdf").string()));
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(7, 8);
  drawn.clear();
  // Pages 7 to 8 do not exist in a document of four, and nothing is left once the range is cut.
  // That must come back as false and not as a successful print of no pages.
  EXPECT_FALSE(job.printOnPrinter(printer));
  EXPECT_TRUE(drawn.empty());
  std::filesystem::remove_all(folder);
}

// Regression: printing rendered each page into a picture. A PDF that TeX Live made prints as it
// is: its text stays text in its fonts, and no page becomes an image.
TEST(ViewerDisplayableView, APdfFromTexLivePrintsWithItsTextAndFonts) {
  std::filesystem::path const folder = std::filesystem::temp_directory_path() / ("zdui-print-pdf-" + std::to_string(::getpid()));
  zd::displaytest::writeText(folder / "doc.tex",
                             "\\documentclass{article}\\begin{document}\\section{Printing}"
                             "Printed pages keep their words as text.\\newpage "
                             "The second sheet follows the first.\\end{document}\n");
  // The folder is removed before the skip, because the skip returns from the test on the spot.
  if (!zd::displaytest::runPdflatex(folder / "doc.tex")) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "pdflatex is needed";
  }
  auto output = zd::DisplayOutput::outputWithPdfPath(hxc::String((folder / "doc.pdf").string()));
  ZDOSXPrintView job(output->displayableDocument());
  std::string const printed = (folder / "printed.pdf").string();
  QPrinter printer(QPrinter::HighResolution);
  job.configurePrinter(printer);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(printed));
  // The reversed order lets the extracted text prove two things at once: that the words survived
  // as text, and that the pages came out in the order asked for.
  printer.setPageOrder(QPrinter::LastPageFirst);
  ASSERT_TRUE(job.printOnPrinter(printer));
  auto const fonts = zd::displaytest::runCommand("pdffonts " + zd::displaytest::quoted(printed));
  // A page drawn as a picture would bring no font into the file, so a listed Type 1 font shows
  // that the text was passed on with its own fonts.
  EXPECT_NE(fonts.output.find("Type 1"), std::string::npos) << fonts.output;
  auto const text = zd::displaytest::runCommand("pdftotext " + zd::displaytest::quoted(printed) + " -");
  size_t const second = text.output.find("The second sheet follows the first.");
  size_t const first = text.output.find("Printed pages keep their words as text.");
  // Both sentences must have been found before their places are compared. The value for not found
  // is the largest number of its type, so a missing first sentence would otherwise look like the
  // right order.
  ASSERT_NE(second, std::string::npos) << text.output;
  ASSERT_NE(first, std::string::npos) << text.output;
  EXPECT_LT(second, first) << "the last page first, as asked";
  auto const images = zd::displaytest::runCommand("pdfimages -list " + zd::displaytest::quoted(printed));
  // The spaces around the word match the type column in the rows of the list, so the search finds
  // entries for images and not the heading.
  EXPECT_EQ(images.output.find(" image "), std::string::npos) << "no page as an image:\n" << images.output;
  std::filesystem::remove_all(folder);
}

TEST(ViewerDisplayableView, ARealTypesetPDFRendersSelectsAndGivesTextForSync) {
  std::filesystem::path const folder = std::filesystem::temp_directory_path() / ("zdui-viewer-pdf-" + std::to_string(::getpid()));
  zd::displaytest::writeText(folder / "doc.tex",
                             "\\documentclass{article}\\begin{document}\\section{Viewer}"
                             "Typeset output shows page by page beside the source text of the document.\\newpage "
                             "A second page follows here.\\end{document}\n");
  if (!zd::displaytest::runPdflatex(folder / "doc.tex")) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "pdflatex is needed";
  }
  zdui::appkit::Window window(hxc::Rect(0, 0, 612, 800), zdui::appkit::kWindowStyleMaskTitled);
  auto* view = new ZDOSXDisplayableView(hxc::Rect(0, 0, 612, 800));
  window.contentView()->addSubview(view);
  window.show();
  auto output = zd::DisplayOutput::outputWithPdfPath(hxc::String((folder / "doc.pdf").string()));
  ASSERT_TRUE(view->showDisplayable(output->displayableDocument()));
  EXPECT_EQ(view->numberOfPages(), 2u);
  ZDOSXDisplayablePageView* page = view->pageViews().at(1);
  // The background render arrives, after its small first picture (or the page turned out fast
  // and draws directly).
  EXPECT_TRUE(QTest::qWaitFor([&] {
    auto const& delivered = page->renderer()->lastDeliveredResult();
    return page->renderer()->synchronousRender() || (!delivered._imageRef.isNull() && !delivered._preview);
  }, 20000));
  QImage const picture = page->imageAtDevicePixelRatio(1.0);
  int dark = 0;
  // Looking at each second pixel in both directions reads a quarter of the picture, which is
  // plenty to tell text from an empty page. A pixel counts as dark below the middle grey of 128.
  for (int y = 0; y < picture.height(); y += 2) {
    for (int x = 0; x < picture.width(); x += 2) {
      dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 50) << "text was drawn";
  // Select the word "output" by a double click on it, and read the text around it for sync.
  auto controller = page->selectController();
  ASSERT_NE(controller, nullptr);
  QString const pageText = zdui::appkit::toQString(controller->entirePageString());
  ASSERT_TRUE(pageText.contains(QStringLiteral("output"))) << pageText.toStdString();
  auto const characters = page->page()->characterInformation();
  uint64_t const count = characters->numberOfCharacters();
  uint64_t index = 0;
  // Compares six characters from the given index on without checking the end, so the caller must
  // make sure that six are left.
  auto const matches = [&](uint64_t at) {
    char const word[] = "output";
    for (uint64_t k = 0; k < 6; ++k) {
      if (characters->characterAtIndex(at + k) != uint32_t(word[k])) {
        return false;
      }
    }
    return true;
  };
  // The length is tested before the match, which keeps the comparison inside the text. With 100
  // characters the last index tried is 94.
  while (index + 6 <= count && !matches(index)) {
    ++index;
  }
  // Holds only if the search stopped at a match. Without one in 100 characters the index ends at
  // 95, and 95 + 6 = 101 is not less than 101.
  ASSERT_LT(index + 6, count + 1);
  // Two places after the start lies the "t" of the word. The double click there selects the whole
  // word, and the text for sync is split in front of that letter, into "ou" and "tput".
  hxc::Point const centre = characters->rectForCharacterAtIndex(index + 2).centre();
  page->pageMouseDown(nullptr, page->pagePointOnView(centre), 2, false);
  page->pageMouseUp();
  EXPECT_EQ(view->selectedText(), QStringLiteral("output"));
  QString leading;
  QString trailing;
  view->inspectPage(1, centre, &leading, &trailing);
  EXPECT_TRUE(leading.endsWith(QStringLiteral("ou")) || leading.isEmpty()) << leading.toStdString();
  EXPECT_TRUE(trailing.startsWith(QStringLiteral("tput"))) << trailing.toStdString();
  std::filesystem::remove_all(folder);
}

TEST(ViewerDisplayableView, OurEnginesPageNodeDocumentDrawsDirectly) {
  std::filesystem::path const folder = std::filesystem::temp_directory_path() / ("zdui-viewer-engine-" + std::to_string(::getpid()));
  zd::displaytest::writeText(folder / "doc.tex", "\\documentclass{article}\\begin{document}\\section{Engine}"
                                                 "Pages of our own engine show in the viewer.\\end{document}\n");
  zd::displaytest::EngineOutput const output = zd::displaytest::typesetWithEngine(folder / "doc.tex");
  // The typesetting gives no document when it cannot run, and then hands over its reason, which
  // the skip message repeats.
  if (!output.document) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "our engine's format is needed: " << output.problem;
  }
  zdui::appkit::Window window(hxc::Rect(0, 0, 612, 800), zdui::appkit::kWindowStyleMaskTitled);
  auto* view = new ZDOSXDisplayableView(hxc::Rect(0, 0, 612, 800));
  window.contentView()->addSubview(view);
  window.show();
  auto const display = zd::DisplayOutput::outputWithNodeDocumentFileAccessSet(output.document, output.fileAccessSet);
  ASSERT_TRUE(view->showDisplayable(display->displayableDocument()));
  // The first entry of the map is dereferenced next, which needs at least one page view.
  ASSERT_FALSE(view->pageViews().empty());
  ZDOSXDisplayablePageView* page = view->pageViews().begin()->second;
  // There is no wait here as in the test with the PDF: the page draws within the call, so the
  // picture can be examined right away.
  EXPECT_TRUE(page->renderer()->synchronousRender()) << "page-node pages need no background bitmap";
  QImage const picture = page->imageAtDevicePixelRatio(1.0);
  int dark = 0;
  for (int y = 0; y < picture.height(); y += 2) {
    for (int x = 0; x < picture.width(); x += 2) {
      dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 20) << "the text was drawn";
  std::filesystem::remove_all(folder);
}

TEST(ViewerDisplayableView, AFailedPrintLeavesNoFile) {
  // The folder in this path is not created, so the output cannot be opened. The checks look for
  // the finished file and for one with ".part" added, as neither may remain after a failure.
  std::filesystem::path const pdf = std::filesystem::temp_directory_path() / "no-such-folder-zdui" / "out.pdf";
  ZDOSXPrintView job(FakeDocument::letterPages(2, false));
  EXPECT_FALSE(job.printDocument(QString::fromStdString(pdf.string())));
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(pdf.string() + ".part"));
}

TEST(ViewerDisplayableView, AnimatedLayoutChangesKeepTheOldPagesUntilTheyEnd) {
  ViewerRig rig;
  rig.view->showDisplayable(FakeDocument::letterPages(8));
  // Switched on only after the document is shown, so the first layout is placed at once and only
  // the change below moves.
  rig.view->setAnimationDuration(0.15);
  ZDOSXDisplayablePageView* second = rig.view->pageViews().at(2);
  // Taken in the viewer's coordinates and not in the page's own frame, because the layout gives
  // the page a new frame while it must still appear in the same place when the move begins.
  QPoint const before = second->mapTo(rig.view, QPoint(0, 0));
  rig.view->setLayoutType(zd::kDisplayablePageModeSingleContinuousSeparated); // 0 to 3: the pages move apart
  EXPECT_TRUE(rig.view->lastTransitionAnimated());
  EXPECT_TRUE(rig.view->pagesAnimating());
  EXPECT_FALSE(rig.view->forcedVisiblePages().empty());
  EXPECT_EQ(second->mapTo(rig.view, QPoint(0, 0)), before) << "the move starts where the page stood on the screen";
  // Both conditions are needed: the movement has to be over, and the pages kept visible for it
  // have to be released.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.view->pagesAnimating() && rig.view->forcedVisiblePages().empty(); }, 5000));
  // The view is looked up again after the move and its presence checked first, since the pointer
  // from before need not belong to page 2 any longer.
  ASSERT_EQ(rig.view->pageViews().count(2), 1u);
  hxc::Rect const target = rig.view->fixLayoutRect(rig.view->cachedLayout().pageRects.at(2));
  EXPECT_EQ(rig.view->pageViews().at(2)->frame(), target) << "at magnification 1 the widget stands on its layout place";
  // Continuous to a limited range does not animate.
  rig.view->setLayoutType(zd::kDisplayablePageModeSingle);
  EXPECT_FALSE(rig.view->lastTransitionAnimated());
  EXPECT_FALSE(rig.view->pagesAnimating());
}
