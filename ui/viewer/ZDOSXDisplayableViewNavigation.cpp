// ZDOSXDisplayableView: scrolling, zoom, smart zoom, grid mode, keys, page jumps and the saved state.
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "common/core/Streams.h"
#include "core/display/Displayable.h"
#include "ui/viewer/ZDOSXDisplayableScrollViews.h"
#include "ui/viewer/ZDOSXDisplayableView.h"

namespace {
// The order of the arguments matters for NaN. Each comparison with NaN is false, so std::max(low,
// value) then returns low, and a bad coordinate lands on the lower edge of the page.
double ZDViewerClamp(double value, double low, double high) {
  return std::min(std::max(low, value), high);
}
} // namespace

// Returns null on success. NaN is refused here, before it can reach _clipOrigin, from which the
// next scroll position is computed. The scroll methods below pass their result through this check,
// while the key and screen steps set the origin directly.
std::shared_ptr<hxc::BaseError<>> ZDOSXDisplayableView::positionAtNewOrigin(hxc::Point origin, bool animated) {
  (void)animated;
  if (std::isnan(origin.x) || std::isnan(origin.y)) {
    auto error = hxc::makeError("ZDOSXDisplayableView trying to jump to nan - aborting");
    hxc::cerr << error << "\n";
    return error;
  }
  _setClipOrigin(origin);
  return nullptr;
}

// page counts from 1 and topLeftPageCoord.y runs down from the top of the page. On a page 800
// high, y = 100 becomes 700 in page space, where y grows upwards.
void ZDOSXDisplayableView::scrollToPageTopLeft(uint64_t page, hxc::Point topLeftPageCoord, bool animated) {
  if (!_displayedDocument) {
    return;
  }
  auto const displayable = _displayedDocument->pageAtIndex(page);
  if (!displayable) {
    hxc::cerr << "[ZDOSXDisplayableView scrollToPage:topLeftPageCoord:animated:]: no page found at index " << page << "\n";
    return;
  }
  hxc::Rect const p = displayable->pageRect();
  double const height = p.size.height;
  double const x = ZDViewerClamp(topLeftPageCoord.x, p.minx(), p.maxx());
  double const y = ZDViewerClamp(height - topLeftPageCoord.y, p.miny(), p.maxy());
  hxc::Rect const mapped = documentViewRectForRect(hxc::Rect(x, y, 1, 1), page);
  // The origin is the lower left corner of the visible part, so one visible height is taken off to
  // bring the point to the top edge. With bounds 600 high at zoom 2 that is 300.
  auto error = positionAtNewOrigin(hxc::Point(mapped.origin.x, mapped.origin.y - bounds().size.height / zoomScale()), animated);
  if (error) {
    hxc::cerr << "[ZDOSXDisplayableView scrollToPage:topLeftPageCoord:animated:]: error in positionAtNewOrigin: " << error << "\n";
  }
}

// proportion runs down the view: 0 puts pageY at the top edge, 0.5 in the middle and 1 at the
// bottom. pageY is measured down from the top of the page, and the horizontal position is kept.
void ZDOSXDisplayableView::scrollToPageAligningYProp(uint64_t page, double proportion, double pageY, bool animated) {
  if (!_displayedDocument) {
    return;
  }
  // Modes that lay out a limited range may not have the page in the cached layout. The base page
  // (counted from 0) is moved and the layout redone first, because documentViewRectForRect below
  // finds only pages in that layout. The test page >= 1 keeps page - 1 from wrapping around.
  if (zd::limitedRangeViewerMode(_layoutType) && page != _basePageForNonContinuousLayout + 1 && page >= 1) {
    _basePageForNonContinuousLayout = page - 1;
    transitionToLayout(currentLayout(), false, zoomScale(), 0, true);
  }
  auto const displayable = _displayedDocument->pageAtIndex(page);
  if (!displayable) {
    hxc::cerr << "[ZDOSXDisplayableView scrollToPage:aligningYProp:to:animated:]: no page found at index " << page << "\n";
    return;
  }
  hxc::Rect const p = displayable->pageRect();
  double const x = ZDViewerClamp(0, p.minx(), p.maxx());
  double const y = p.size.height - ZDViewerClamp(pageY, p.miny(), p.maxy());
  hxc::Rect const mapped = documentViewRectForRect(hxc::Rect(x, y, 0.1, 0.1), page);
  double const visibleHeight = clipBounds().size.height;
  double const top = mapped.origin.y + mapped.size.height;
  auto error = positionAtNewOrigin(hxc::Point(_clipOrigin.x, top - (1 - proportion) * visibleHeight), animated);
  if (error) {
    hxc::cerr << "[ZDOSXDisplayableView scrollToPage:aligningYProp:to:animated:]: error in positionAtNewOrigin " << error << "\n";
  }
}

// ---- Smart zoom ----

hxc::Rect ZDOSXDisplayableView::unfittedSmartZoomRectForPoint(hxc::Point point) const {
  for (auto const& [number, view] : _pageViews) {
    if (view->layoutFrame().containsPoint(point)) {
      return view->layoutFrame();
    }
  }
  return hxc::Rect(0, 0, 100, 100);
}

// Keeps the width of the page found and gives it the proportions of the view. A page 300 wide in a
// 1200 by 800 frame yields a rect 200 high. A frame of zero width leaves the height alone, which
// avoids the division.
hxc::Rect ZDOSXDisplayableView::smartZoomRectForPoint(hxc::Point point) const {
  hxc::Rect rect = unfittedSmartZoomRectForPoint(point);
  hxc::Size const frame = this->frame().size;
  if (frame.width > 0) {
    rect.size.height = rect.size.width * frame.height / frame.width;
  }
  return rect;
}

// Works as a toggle: the first call fits the rect to the width of the view, and a second call at
// that scale goes back to 1.0.
void ZDOSXDisplayableView::smartZoomAtPoint(hxc::Point viewPoint) {
  if (!_allowsMagnification) {
    return;
  }
  hxc::Point const point = _pagesViewPointFromViewPoint(viewPoint);
  hxc::Rect const rect = _docView->rectForSmartMagnificationAtPoint(point, clipBounds());
  // Written as a negation so that a NaN width is turned away along with zero and negative ones.
  if (!(rect.size.width > 0)) {
    return;
  }
  // Bounds 900 wide and a rect 600 wide give 1.5. The limits are applied before the comparison, so
  // the toggle also works when the wanted scale lies beyond the maximum.
  double const fitting = std::clamp(bounds().size.width / rect.size.width, minimumMagnification(), maximumMagnification());
  if (std::abs(fitting - _magnification) < 0.01) {
    setZoomScale(1.0);
    return;
  }
  setZoomScale(fitting);
  (void)positionAtNewOrigin(hxc::Point(rect.origin.x, point.y - clipBounds().size.height / 2), false);
}

// ---- Grid mode ----

void ZDOSXDisplayableView::setGridded(bool gridded, bool animated, uint64_t focussedOnPage) {
  if (gridded == gridMode()) {
    return;
  }
  _gridModeObservable->setValue(gridded);
  // Leaving the grid keeps the current scale, while entering it forces 1.0 and turns magnification
  // off, which also disables smartZoomAtPoint.
  double target = zoomScale();
  if (gridded) {
    _allowsMagnification = false;
    target = 1.0;
  } else {
    clearAllSelections();
    _allowsMagnification = true;
  }
  if (_displayedDocument) {
    transitionToLayout(currentLayout(), animated, target, focussedOnPage, true);
  }
  if (auto* delegate = liveDelegate()) {
    delegate->gridModeUpdated();
  }
}

void ZDOSXDisplayableView::setGridMode(bool gridded) {
  // The position is read before the switch, while the old layout still tells which page is at the
  // top. It counts from 0, hence the + 1.
  zd::ViewerPosition const position = currentInterpolatedPagePosition(pageTopPoint());
  setGridded(gridded, true, position.page + 1);
}

// ---- Keys and pages ----

bool ZDOSXDisplayableView::handleNavKey(int platformKeyCode) {
  if (!_displayedDocument || gridMode()) {
    return false;
  }
  switch (platformKeyCode) {
  case 115:
    return jumpToFirstPage();
  case 116:
    return jumpToPreviousPage();
  case 119:
    return jumpToLastPage();
  case 121:
    return jumpToNextPage();
  case 123:
    return attemptNavigationDelta(hxc::Size(-1, 0));
  case 124:
    return attemptNavigationDelta(hxc::Size(1, 0));
  case 125:
    // Up and down scroll first and turn the page when the scroll is blocked. Left and right have
    // no such fallback.
    return attemptNavigationDelta(hxc::Size(0, -1)) || jumpToNextPage();
  case 126:
    return attemptNavigationDelta(hxc::Size(0, 1)) || jumpToPreviousPage();
  default:
    return false;
  }
}

// Compares the origin asked for with the one _setClipOrigin left in place. A step that ends one
// unit or more short counts as failed, even if the view moved part of the way.
bool ZDOSXDisplayableView::attemptNavigationDelta(hxc::Size delta) {
  hxc::Point const wanted(_clipOrigin.x + kScrollStep * delta.width, _clipOrigin.y + kScrollStep * delta.height);
  _setClipOrigin(wanted);
  double const dx = _clipOrigin.x - wanted.x;
  double const dy = _clipOrigin.y - wanted.y;
  return dx * dx + dy * dy < 1;
}

bool ZDOSXDisplayableView::attemptPageShift(int64_t count) {
  if (!_displayedDocument) {
    return false;
  }
  if (_layoutType == zd::kDisplayablePageModeTwoContinuous || _layoutType == zd::kDisplayablePageModeTwoContinuousCover ||
      _layoutType == zd::kDisplayablePageModeTwo) {
    // Two pages stand side by side in these modes, so a shift of one means one pair: from index 4,
    // +1 leads to 6.
    count *= 2;
  }
  int64_t const target = static_cast<int64_t>(currentInterpolatedPagePosition(pagePositionEstimationPoint()).page) + count;
  // Checked as a signed number first, because a target of -1 would turn into a huge page index in
  // the cast.
  if (target < 0 || static_cast<uint64_t>(target) >= _displayedDocument->numberOfPages()) {
    return false;
  }
  return attemptPageJump(static_cast<uint64_t>(target));
}

// pageIndex counts from 0. True tells that the grid did not block the jump, not that the view
// moved.
bool ZDOSXDisplayableView::attemptPageJump(uint64_t pageIndex) {
  if (gridMode()) {
    return false;
  }
  jumpToPage(pageIndex);
  return true;
}

bool ZDOSXDisplayableView::jumpToLastPage() {
  // The test for zero pages protects the unsigned subtraction below.
  if (!_displayedDocument || _displayedDocument->numberOfPages() == 0) {
    return false;
  }
  return attemptPageJump(_displayedDocument->numberOfPages() - 1);
}

// Carries over the current distance from the top of the page, so the same height on the new page
// comes to the middle of the view. alignVerticalLine ignores an index past the end.
void ZDOSXDisplayableView::jumpToPage(uint64_t pageIndex) {
  zd::ViewerPosition position = currentInterpolatedPagePosition(pagePositionEstimationPoint());
  position.page = pageIndex;
  alignVerticalLine(0.5, position);
}

bool ZDOSXDisplayableView::scrollByScreen(bool up) {
  if (!_displayedDocument || gridMode()) {
    return false;
  }
  // Leaves a strip of 40 view units in sight for the reader: at magnification 2 and a visible
  // height of 300 the step is 280. At least 1 remains for very small views.
  double const step = std::max(1.0, clipBounds().size.height - 40 / _magnification);
  hxc::Point const wanted(_clipOrigin.x, _clipOrigin.y + (up ? step : -step));
  hxc::Point const before = _clipOrigin;
  _setClipOrigin(wanted);
  return before.y != _clipOrigin.y;
}

// ---- State ----

std::shared_ptr<zd::PDFViewState> ZDOSXDisplayableView::currentState() {
  double x = 0;
  // Samples just inside the top left corner. x keeps its preset 0 when no page lies there, since
  // the call then leaves it untouched.
  zd::ViewerPosition const position = currentInterpolatedPagePosition(hxc::Point(0.001, 0.001), &x);
  auto state = std::make_shared<zd::PDFViewState>();
  state->safeInit(static_cast<int64_t>(position.page), hxc::Point(x, position.rect.origin.y), zoomScale(), false, _layoutType);
  return state;
}

// The order counts: mode, layout and scale come first, because the scroll at the end is computed
// from the layout and the scale then in force.
void ZDOSXDisplayableView::restoreState(std::shared_ptr<zd::PDFViewState> const& state) {
  if (!state) {
    return;
  }
  setGridMode(state->gridded());
  setLayoutType(state->pageMode());
  if (auto* delegate = liveDelegate()) {
    delegate->setZoomScale(state->scaleFactor());
  } else {
    setZoomScale(state->scaleFactor());
  }
  if (_displayedDocument) {
    uint64_t const count = _displayedDocument->numberOfPages();
    int64_t index = state->pageNumber();
    // In a document of 10 pages a saved index of 12 becomes 9. With no pages count - 1 is -1,
    // which the next test raises to 0.
    if (static_cast<uint64_t>(index) >= count) {
      index = static_cast<int64_t>(count) - 1;
    }
    if (index < 0) {
      index = 0;
    }
    scrollToPageTopLeft(static_cast<uint64_t>(index) + 1, state->point(), false);
  }
}

// ---- Events ----

void ZDOSXDisplayableView::keyPressEvent(QKeyEvent* event) {
  int code = -1;
  switch (event->key()) {
  case Qt::Key_Home: code = 115; break;
  case Qt::Key_PageUp: code = 116; break;
  case Qt::Key_End: code = 119; break;
  case Qt::Key_PageDown: code = 121; break;
  case Qt::Key_Left: code = 123; break;
  case Qt::Key_Right: code = 124; break;
  case Qt::Key_Down: code = 125; break;
  case Qt::Key_Up: code = 126; break;
  default: break;
  }
  if (code >= 0 && handleNavKey(code)) {
    event->accept();
    return;
  }
  // At the end of the document scrollByScreen returns false, and the key goes on to the base
  // class.
  if (event->key() == Qt::Key_Space && scrollByScreen((event->modifiers() & Qt::ShiftModifier) != 0)) {
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
    copy();
    event->accept();
    return;
  }
  ZDOSXView::keyPressEvent(event);
}

void ZDOSXDisplayableView::wheelEvent(QWheelEvent* event) {
  hxc::Point const location = pointFromQt(event->position());
  if ((event->modifiers() & Qt::ControlModifier) != 0) {
    double const steps = event->angleDelta().y() / 120.0;
    // Qt reports 120 for one notch of a common wheel. Powers make the steps reversible: two
    // notches in give 1.21, two out return to 1.
    magnifyBy(std::pow(1.1, steps), location);
    event->accept();
    return;
  }
  // Devices without pixel deltas scroll three steps per notch. The division by the magnification
  // below keeps the speed on screen the same at every zoom.
  QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * 3 * kScrollStep
                                               : QPointF(event->pixelDelta());
  // Wheel up (positive) moves towards the start of the document: the origin goes up.
  (void)positionAtNewOrigin(hxc::Point(_clipOrigin.x - delta.x() / _magnification, _clipOrigin.y + delta.y() / _magnification), false);
  event->accept();
}

bool ZDOSXDisplayableView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    hxc::Point const location = pointFromQt(gesture->position());
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture value is the change in scale, so 0.05 magnifies by 1.05.
      magnifyBy(1.0 + gesture->value(), location);
      return true;
    }
    if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
      smartZoomAtPoint(location);
      return true;
    }
  }
  return ZDOSXView::event(event);
}
