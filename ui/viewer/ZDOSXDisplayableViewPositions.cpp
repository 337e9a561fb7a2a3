// ZDOSXDisplayableView: page positions, sync jumps and the indicator, clicks, the context menu,
// links, selection and copying, printing.
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>

#include "common/core/Streams.h"
#include "common/platform/Dispatch.h"
#include "core/display/Displayable.h"
#include "core/display/DisplayableSelectController.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPrintView.h"
#include "ui/viewer/ZDViewerText.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

bool ZDOSXDisplayableView::showingSomething() const {
  return _displayedDocument && _displayedDocument->numberOfPages() > 0;
}

uint64_t ZDOSXDisplayableView::numberOfPages() const {
  return _displayedDocument ? _displayedDocument->numberOfPages() : 0;
}

// page counts from 1. A missing page gives a default rect instead of an error, so callers that
// need a real height must know that the page exists.
hxc::Rect ZDOSXDisplayableView::mediaBoxForPage(uint64_t page) const {
  if (!_displayedDocument) {
    return hxc::Rect();
  }
  auto const displayable = _displayedDocument->pageAtIndex(page);
  return displayable ? displayable->pageRect() : hxc::Rect();
}

// The view's y grows upwards, so a small y means the lower half. That flag matters just for points
// beside the pages in the limited range modes.
std::pair<uint64_t, hxc::Point> ZDOSXDisplayableView::pageAndPositionForPoint(hxc::Point viewPoint) const {
  return pageAndPositionForPagesViewPoint(_pagesViewPointFromViewPoint(viewPoint), viewPoint.y < frame().size.height / 2);
}

// Finds the page under a point and scales the point from the layout to page space. Page numbers
// start at 1, which leaves 0 free to mean that no page was found. The opposite conversion is
// documentViewRectForRect, and both must send the cached rects through fixLayoutRect to agree.
std::pair<uint64_t, hxc::Point> ZDOSXDisplayableView::pageAndPositionForPagesViewPoint(hxc::Point point,
                                                                                       bool lowerHalf) const {
  if (!showingSomething()) {
    return {0, hxc::Point()};
  }
  for (auto const& [number, rect] : _cachedLayout.pageRects) {
    hxc::Rect const fixed = fixLayoutRect(rect);
    if (!fixed.containsPoint(point)) {
      continue;
    }
    auto const displayable = _displayedDocument->pageAtIndex(number);
    if (!displayable) {
      hxc::cerr << "[ZDOSXDisplayableView pageAndPositionForPoint:] could not find page\n";
      return {0, hxc::Point()};
    }
    hxc::Size const p = displayable->pageRect().size;
    // A page 600 wide, laid out 300 wide from x = 10, turns x = 160 into 150 * 600 / 300 = 300.
    return {number, hxc::Point((point.x - fixed.origin.x) * p.width / fixed.size.width,
                               (point.y - fixed.origin.y) * p.height / fixed.size.height)};
  }
  // With a limited range on show, a point outside the pages still gets an answer: the base page,
  // at its bottom or top edge depending on the half of the view. x is scaled but not clamped, so
  // it may lie beyond the page. In the other modes such a point ends in the 0 below.
  if (zd::limitedRangeViewerMode(_layoutType)) {
    uint64_t const number = _basePageForNonContinuousLayout + 1;
    auto const displayable = _basePageForNonContinuousLayout < _displayedDocument->numberOfPages()
                                 ? _displayedDocument->pageAtIndex(number)
                                 : nullptr;
    if (!displayable) {
      hxc::cerr << "pageAndPositionForPoint: has bad page number when calculating single page edge case\n";
      return {0, hxc::Point()};
    }
    auto const found = _cachedLayout.pageRects.find(number);
    if (found == _cachedLayout.pageRects.end()) {
      hxc::cerr << "pageAndPositionForPoint: could not find page layout rect\n";
      return {0, hxc::Point()};
    }
    hxc::Rect const fixed = fixLayoutRect(found->second);
    hxc::Rect const p = displayable->pageRect();
    return {number, hxc::Point((point.x - fixed.origin.x) * p.size.width / fixed.size.width, lowerHalf ? p.miny() : p.maxy())};
  }
  return {0, hxc::Point()};
}

// Scales a rect from page space into the layout, each axis by its own factor. On a page 600 wide
// laid out 300 wide from x = 10, x = 300 becomes 160 and a width of 100 becomes 50. The page must
// be in the cached layout; otherwise the failure is logged and a default rect comes back.
hxc::Rect ZDOSXDisplayableView::documentViewRectForRect(hxc::Rect const& rect, uint64_t page) const {
  if (!showingSomething()) {
    hxc::cerr << "[ZDOSXDisplayableView documentViewRectForRect:onPage:] not showing anything\n";
    return hxc::Rect();
  }
  auto const found = _cachedLayout.pageRects.find(page);
  auto const displayable = _displayedDocument->pageAtIndex(page);
  if (found == _cachedLayout.pageRects.end() || !displayable) {
    hxc::cerr << "[ZDOSXDisplayableView documentViewRectForRect:onPage:] could not find page or page rect\n";
    return hxc::Rect();
  }
  hxc::Rect const fixed = fixLayoutRect(found->second);
  hxc::Size const p = displayable->pageRect().size;
  double const sx = fixed.size.width / p.width;
  double const sy = fixed.size.height / p.height;
  return hxc::Rect(rect.origin.x * sx + fixed.origin.x, rect.origin.y * sy + fixed.origin.y, rect.size.width * sx,
                   rect.size.height * sy);
}

// proportional runs from 0,0 at the top left of the effective bounds to 1,1 at the bottom right.
// The answer's page counts from 0, unlike the page numbers used for lookups, and its rect has no
// size, just a distance down from the top of the page.
zd::ViewerPosition ZDOSXDisplayableView::currentInterpolatedPagePosition(hxc::Point proportional, double* xCoordinate) const {
  hxc::Rect const e = effectiveBounds();
  // y is flipped because the view's y grows upwards: 0.25 in bounds 800 high samples 600 above
  // their lower edge.
  hxc::Point const sampled(e.origin.x + proportional.x * e.size.width, e.origin.y + (1 - proportional.y) * e.size.height);
  auto const [number, position] = pageAndPositionForPoint(sampled);
  zd::ViewerPosition answer;
  answer.interpolated = true;
  // No page at the point: the default answer goes back and *xCoordinate is not written, so the
  // caller has to preset it.
  if (number == 0) {
    return answer;
  }
  if (xCoordinate != nullptr) {
    *xCoordinate = position.x;
  }
  double const height = mediaBoxForPage(number).size.height;
  // On a page 800 high, a point at y = 700 is 100 below the top.
  answer.rect = hxc::Rect(0, height - position.y, 0, 0);
  answer.page = number - 1;
  return answer;
}

// Turns the index counted from 0 into a page number counted from 1. A position past the last page
// is dropped without a message.
void ZDOSXDisplayableView::alignVerticalLine(double proportion, zd::ViewerPosition const& position) {
  if (_displayedDocument && position.page < _displayedDocument->numberOfPages()) {
    scrollToPageAligningYProp(position.page + 1, proportion, position.rect.origin.y, false);
  }
}

void ZDOSXDisplayableView::synctexJumpToViewerPosition(zd::ViewerPosition const& position, bool nearTop) {
  hxc::Rect const r = documentViewRectForRect(position.rect, position.page + 1);
  hxc::Rect const visible = clipBounds();
  // The margin is 50 unless the view is too small for it. For a rect taller than the view it
  // becomes negative: 500 in a view of 400 gives -50, which trims the wanted rect to exactly the
  // visible height.
  double const margin = std::min(50.0, (visible.size.height - r.size.height) / 2);
  hxc::Rect const wanted(r.origin.x, r.origin.y - margin, r.size.width, r.size.height + 2 * margin);
  // Scrolled into view as little as needed, or until the place stands a margin below the top
  // (the document's y grows up the pages).
  hxc::Point origin = _clipOrigin;
  // Lines up the top of the wanted rect with the top of the view. If 0 to 600 is visible and 700
  // to 820 is wanted, the origin moves to 220.
  if (nearTop || wanted.origin.y + wanted.size.height > visible.origin.y + visible.size.height) {
    origin.y = wanted.origin.y + wanted.size.height - visible.size.height;
  }
  if (!nearTop && wanted.origin.y < origin.y) {
    origin.y = wanted.origin.y;
  }
  if (wanted.origin.x + wanted.size.width > visible.origin.x + visible.size.width) {
    origin.x = wanted.origin.x + wanted.size.width - visible.size.width;
  }
  // Tested after the right edge and against the origin already moved, so the left edge wins when
  // the rect is wider than the view.
  if (wanted.origin.x < origin.x) {
    origin.x = wanted.origin.x;
  }
  (void)positionAtNewOrigin(origin, false);
  // The old indicator goes first, because displaySynctexIndicator overwrites the pointer to it and
  // it would then stay in the overlay.
  clearIndicator();
  displaySynctexIndicator(r);
  // The view may be destroyed before the half second is over; the QPointer is then null and the
  // callback does nothing.
  QPointer<ZDOSXDisplayableView> weak(this);
  hxc::DispatchQueue::main()->after(std::chrono::milliseconds(500), [weak] {
    if (weak) {
      weak->clearIndicator();
    }
  });
}

void ZDOSXDisplayableView::displaySynctexIndicator(hxc::Rect const& rect) {
  auto* indicator = new ZDOSXView(hxc::Rect(0, 0, 1, 1));
  indicator->setBackgroundColour(zd::ZDColour::colourWithComponents(0.0, 0.5, 1.0, 0.3));
  // Kept in document coordinates, without the magnification. The frame below is the scaled form: x
  // = 100 at magnification 2 is placed at 200.
  _indicatorRect = rect;
  _indicatorView = indicator;
  _overlayView->addSubview(indicator);
  double const m = _magnification;
  indicator->setFrame(hxc::Rect(rect.origin.x * m, rect.origin.y * m, rect.size.width * m, rect.size.height * m));
  indicator->show();
}

void ZDOSXDisplayableView::clearIndicator() {
  if (_indicatorView != nullptr) {
    _indicatorView->removeFromSuperview();
    // The view leaves the overlay at once but is deleted later from the event loop. With the
    // pointer set to null, a further call, such as one from the timer, finds nothing to do.
    _indicatorView->deleteLater();
    _indicatorView = nullptr;
  }
}

// Gives the text before and after a point on a page. Either pointer may be null. The strings are
// emptied first, so each early return leaves them empty rather than stale, including when the page
// has no view at the moment.
void ZDOSXDisplayableView::inspectPage(uint64_t page, hxc::Point point, QString* leading, QString* trailing) {
  if (leading != nullptr) {
    *leading = QString();
  }
  if (trailing != nullptr) {
    *trailing = QString();
  }
  if (!_displayedDocument || !_displayedDocument->pageAtIndex(page)) {
    return;
  }
  auto const found = _pageViews.find(page);
  if (found == _pageViews.end()) {
    return;
  }
  auto controller = found->second->selectController();
  if (!controller) {
    return;
  }
  auto const [before, after] = controller->leadingAndTrailingStringsAtPoint(point);
  if (leading != nullptr) {
    *leading = zdui::appkit::toQString(before);
  }
  if (trailing != nullptr) {
    *trailing = zdui::appkit::toQString(after);
  }
}

// ---- Clicks ----

void ZDOSXDisplayableView::didClickInThisView() {
  // Takes the focus so that the navigation keys reach this view. Page views report their clicks
  // here too, through pageViewHandleLeftMouseDown.
  if (window() != nullptr && !hasFocus()) {
    setFocus(Qt::MouseFocusReason);
  }
}

void ZDOSXDisplayableView::mousePressEvent(QMouseEvent* event) {
  didClickInThisView();
  ZDOSXView::mousePressEvent(event);
}

void ZDOSXDisplayableView::mouseDoubleClickEvent(QMouseEvent* event) {
  if ((event->modifiers() & Qt::ControlModifier) != 0) {
    smartZoomAtPoint(pointFromQt(event->position()));
    event->accept();
    return;
  }
  ZDOSXView::mouseDoubleClickEvent(event);
}

// True means the click has been used up. In the grid a click opens the page it hits by leaving the
// grid with the focus on that page, and the delegate is not asked.
bool ZDOSXDisplayableView::pageViewHandleLeftMouseDown(ZDOSXDisplayablePageView* pageView, QMouseEvent* event) {
  didClickInThisView();
  if (gridMode()) {
    auto const page = pageView->page();
    setGridded(false, true, page ? page->pageNumber() : 0);
    return true;
  }
  auto* delegate = liveDelegate();
  if (delegate == nullptr || event == nullptr) {
    return false;
  }
  // The global position is mapped into this view, since the event's local position belongs to the
  // widget that received it.
  hxc::Point const viewPoint = pointFromQt(mapFromGlobal(event->globalPosition()));
  return delegate->handleLeftMouseDown(event->modifiers(), viewPoint);
}

// ---- The context menu ----

QMenu* ZDOSXDisplayableView::menuForPoint(hxc::Point viewPoint) {
  // Remembered for clickedSync, which runs later, when the mouse has moved to a menu item.
  _menuOriginatingPoint = viewPoint;
  if (_menu) {
    _menu->deleteLater();
  }
  auto* menu = new QMenu(ZD_VIEWER_TEXT(menu), this);
  // The menu outlives its closing and is replaced on the next call. It is built anew each time, so
  // the enabled and checked states match the moment it opens.
  menu->setAttribute(Qt::WA_DeleteOnClose, false);
  QAction* copyAction = menu->addAction(ZD_VIEWER_TEXT(Copy), this, [this] { copy(); });
  copyAction->setEnabled(!selectedText().isEmpty());
  if (!gridMode()) {
    menu->addSeparator();
    struct LayoutItem {
      char const* title;
      zd::EDisplayablePageMode type;
    };
    LayoutItem const items[] = {
        {"Single Page", zd::kDisplayablePageModeSingle},
        {"Single Page Continuous", zd::kDisplayablePageModeSingleContinuous},
        {"Single Page Continuous, separated", zd::kDisplayablePageModeSingleContinuousSeparated},
        {"Two Pages", zd::kDisplayablePageModeTwo},
        {"Two Pages Continuous", zd::kDisplayablePageModeTwoContinuous},
        {"Two Pages Continuous with Cover Page", zd::kDisplayablePageModeTwoContinuousCover},
    };
    for (auto const& item : items) {
      // Copied so that the lambda can hold it by value; the items array is gone by the time an
      // entry is chosen.
      zd::EDisplayablePageMode const type = item.type;
      QAction* action = menu->addAction(QString::fromLatin1(item.title), this, [this, type] { setLayoutType(type); });
      action->setCheckable(true);
      action->setChecked(type == _layoutType);
    }
    menu->addSeparator();
    menu->addAction(ZD_VIEWER_TEXT(synchroniseEditor), this, [this] { clickedSync(); });
    menu->addAction(ZD_VIEWER_TEXT(showAll), this, [this] { transitionToGridMode(); });
    menu->addAction(QStringLiteral("Fit to Width"), this, [this] { fitToWidth(); });
  }
  _menu = menu;
  return menu;
}

QMenu* ZDOSXDisplayableView::pageViewRightClickMenu(ZDOSXDisplayablePageView* pageView, hxc::Point location) {
  return menuForPoint(convertPointFromView(pageView->convertPointFromView(location, nullptr), nullptr));
}

void ZDOSXDisplayableView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* const menu = menuForPoint(pointFromQt(event->pos()));
  // popup returns at once, so the menu has to live on after this method, which is why menuForPoint
  // keeps it in _menu.
  menu->popup(event->globalPos());
  event->accept();
}

void ZDOSXDisplayableView::clickedSync() {
  if (auto* delegate = liveDelegate()) {
    (void)delegate->handleSynctexFromMenuEvent(_menuOriginatingPoint);
  }
}

// ---- Links ----

void ZDOSXDisplayableView::jumpToLink(zd::DisplayableHyperlink const& link) {
  zd::DisplayableTarget const& target = link.target;
  if (target.kind == 1) {
    // The signed page is tested against 1 before the cast, as a negative number would otherwise
    // become a huge unsigned one.
    if (!_displayedDocument || target.page < 1 || static_cast<uint64_t>(target.page) > _displayedDocument->numberOfPages()) {
      return;
    }
    uint64_t const page = static_cast<uint64_t>(target.page);
    zd::DisplayableLayout const layout = currentDocumentLayout();
    // A page outside the current layout is reached through jumpToPage first, which in the limited
    // range modes moves the base page. The exact scroll below needs the page in the cached layout.
    // A page that is laid out but has no view yet gets one here.
    if (layout.pageRects.count(page) == 0) {
      jumpToPage(page - 1);
    } else if (_pageViews.count(page) == 0) {
      (void)createPage(page, {&layout});
    }
    // The target point is in page space (y upwards); the scroll takes y down from the top.
    double const height = mediaBoxForPage(page).size.height;
    scrollToPageTopLeft(page, hxc::Point(target.point.x, height - target.point.y), false);
    return;
  }
  if (target.kind == 2) {
    _openURLLink(zdui::appkit::toQString(target.url));
  }
}

void ZDOSXDisplayableView::_openURLLink(QString const& text) {
  QUrl const url(text);
  // A link without a scheme, such as a relative path, stops here, since there is nothing to
  // resolve it against.
  if (!url.isValid() || url.scheme().isEmpty()) {
    hxc::cerr << "Cannot open link: " << zdui::appkit::toHXString(text) << "\n";
    return;
  }
  bool const safe = zdui::appkit::isOpenableLink(url);
  if (!safe) {
    // Any other scheme (a file, a program's own scheme ...) is shown and asked about first.
    bool agreed = false;
    // A callback, if set, answers in place of the message box, so no dialog appears.
    if (_linkConfirmation) {
      agreed = _linkConfirmation(url);
    } else {
      QMessageBox box(QMessageBox::Question, QStringLiteral("Open this link?"),
                      QStringLiteral("The document links to:\n%1\n\nOpen it with the program your desktop chooses?")
                          .arg(url.toDisplayString()),
                      QMessageBox::Open | QMessageBox::Cancel, this);
      // Pressing Enter without reading cancels instead of opening.
      box.setDefaultButton(QMessageBox::Cancel);
      agreed = box.exec() == QMessageBox::Open;
    }
    if (!agreed) {
      return;
    }
  }
  // A set opener replaces both ways of opening below, but it is reached only after the question
  // above has been settled.
  if (_linkOpener) {
    _linkOpener(url);
    return;
  }
  if (safe) {
    (void)zd::ui::openLinkWithDesktop(url);
  } else if (!QDesktopServices::openUrl(url)) {
    hxc::cerr << "Cannot open link: " << zdui::appkit::toHXString(url.toDisplayString()) << "\n";
  }
}

// ---- Selection ----

void ZDOSXDisplayableView::clearAllSelections() {
  for (auto const& [number, view] : _pageViews) {
    view->clearSelection();
  }
}

// Joins the selections of the pages that have a view at the moment, in the order of _pageViews.
// The result is empty when nothing is selected, which the menu and the copy key use as their test.
QString ZDOSXDisplayableView::selectedText() {
  QString text;
  for (auto const& [number, view] : _pageViews) {
    view->appendSelectedTextToCopyString(text);
  }
  return text;
}

void ZDOSXDisplayableView::copy() {
  QString const text = selectedText();
  // An empty selection leaves the clipboard's present content in place.
  if (!text.isEmpty()) {
    zdui::appkit::Pasteboard::setString(text);
  }
}

// ---- Printing ----

bool ZDOSXDisplayableView::print(QString const& pdfFilePath) {
  // False when there is no document or it has no pages; otherwise the result is that of
  // printDocument.
  if (!showingSomething()) {
    return false;
  }
  ZDOSXPrintView printView(_displayedDocument);
  return printView.printDocument(pdfFilePath);
}
