/*
 * Shows one page and turns mouse input into link jumps and text selection. The renderer holds the
 * current page, and page() reads it from there, so setPage hands the page over before it rebuilds
 * links and selection. Link zones and selection rectangles are child views placed by scaling page
 * coordinates to the view, which is why a resize places them again. The renderer asks back through
 * currentRequiredImageSpec for the pixel size and visible part it should prepare. Delegate calls
 * go through liveDelegate, which gives null once the delegate's object has been destroyed.
 */
#include "ui/viewer/ZDOSXDisplayablePageView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "common/core/Streams.h"
#include "core/display/DisplayableSelectController.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/viewer/ZDViewerText.h"

// ---- Link zones ----

ZDOSXDisplayableLinkView::ZDOSXDisplayableLinkView(hxc::Rect const& frame) : ZDOSXControl(frame) {
  setOutlineShape(2);
  setRespondToMouseOver(true);
  setBackgroundColour(nullptr);
  setCursorKind(zdui::appkit::CursorKind::pointingHand);
}

void ZDOSXDisplayableLinkView::mousePressEvent(QMouseEvent* event) {
  // The link is followed on the press, not the release; other buttons go to the base class.
  if (event->button() == Qt::LeftButton) {
    event->accept();
    click();
    return;
  }
  ZDOSXControl::mousePressEvent(event);
}

void ZDOSXDisplayableLinkView::mouseOccupancyChanged() {
  setBackgroundColour(mouseIsInside() ? zd::ZDColour::zendriBlue()->similarColourWithAlpha(0.3) : nullptr);
}

// ---- The page view ----

ZDOSXDisplayablePageView::ZDOSXDisplayablePageView(hxc::Rect const& frame, ZDOSXDisplayablePageViewDelegate* delegate,
                                                   bool highlightingLinks, bool forceAllDrawingInForeground,
                                                   std::shared_ptr<ZDOutputViewerRendererQueues> queues)
    : ZDOSXView(frame), _delegate(delegate), _highlightingLinks(highlightingLinks), _layoutFrame(frame) {
  if (delegate != nullptr) {
    // The delegate is a plain pointer, so the life of this object is what tells liveDelegate
    // whether it may still be used.
    _delegateObject = delegate->pageViewDelegateObject();
  }
  _backgroundRenderer = std::make_shared<ZDOutputViewerRenderer>(
      this, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), forceAllDrawingInForeground, std::move(queues));
  if (auto* live = liveDelegate()) {
    _gridModeObservable = live->gridModeObservable();
    _separatorObservable = live->separatorObservable();
    // The observer blocks capture a weak pointer, so a change reported after the view is gone does
    // nothing.
    QPointer<ZDOSXDisplayablePageView> weak(this);
    if (_gridModeObservable) {
      _modeToken = _gridModeObservable->observable()->addObserverBlock([weak] {
        if (weak) {
          weak->updateFromGridMode();
        }
      });
    }
    if (_separatorObservable) {
      _separatorToken = _separatorObservable->observable()->addObserverBlock([weak] {
        if (weak) {
          weak->updateFromSeparatorMode();
        }
      });
    }
  }
  // A view made while the grid shows (the grid's pages scrolled into view) tracks the pointer
  // for its page-number strip like the views that saw the grid begin.
  if (gridModeEnabled()) {
    updateFromGridMode();
  }
  // With tracking on, Qt sends move events with no button held too; mouseMoveEvent therefore
  // checks the buttons before it extends a drag.
  setMouseTracking(true);
}

ZDOSXDisplayablePageView::~ZDOSXDisplayablePageView() {
  // The renderer has this view as its delegate but is held by shared pointer and may outlive it,
  // so the tie is cut here.
  _backgroundRenderer->detachDelegate();
}

void ZDOSXDisplayablePageView::setPage(std::shared_ptr<zd::DisplayablePage> page) {
  // The controller was built from the old page's characters. It must go before the rectangles are
  // updated, or selectController would return it for the new page.
  if (_lazySelectController) {
    _lazySelectController = nullptr;
    _selectToken = nullptr;
  }
  _backgroundRenderer->setPage(page);
  // Rectangles of the old page are still showing. This replaces them with those of a new
  // controller, or removes them if the new page has no character information.
  if (!_selectRects.empty()) {
    updateSelectionRects();
  }
  updateLinkRects();
  updatePageImageIfNecessary();
  if (page) {
    QString const title = QStringLiteral("%1 %2").arg(ZD_VIEWER_TEXT(page)).arg(page->pageNumber());
    setAccessibilityLabel(title);
    setAccessibleDescription(title);
  }
}

// ---- Coordinates ----

hxc::Point ZDOSXDisplayablePageView::pagePointOnView(hxc::Point const& point) const {
  hxc::Size const b = bounds().size;
  auto const p = page();
  // Without a page the view's own size is used, which makes the scale 1. For a page of 600 x 800
  // in a view of 300 x 400, the point (100, 200) becomes (50, 100).
  hxc::Size const s = p ? p->pageRect().size : b;
  // A page of no width or height would mean dividing by zero, so the point comes back unchanged.
  if (s.width == 0 || s.height == 0) {
    return point;
  }
  return hxc::Point(point.x * b.width / s.width, point.y * b.height / s.height);
}

hxc::Point ZDOSXDisplayablePageView::viewPointOnPage(hxc::Point const& point) const {
  hxc::Size const b = bounds().size;
  auto const p = page();
  hxc::Size const s = p ? p->pageRect().size : b;
  // The inverse mapping divides by the view's size, so here an empty view is the case to catch.
  if (b.width == 0 || b.height == 0) {
    return point;
  }
  return hxc::Point(point.x * s.width / b.width, point.y * s.height / b.height);
}

hxc::Rect ZDOSXDisplayablePageView::pageRectOnView(hxc::Rect const& rect) const {
  // Maps two opposite corners and takes the size from their difference. At half scale the
  // rectangle (100, 200) of 60 x 40 becomes (50, 100) of 30 x 20.
  hxc::Point const a = pagePointOnView(rect.origin);
  hxc::Point const b = pagePointOnView(hxc::Point(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height));
  return hxc::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
}

hxc::Point ZDOSXDisplayablePageView::eventPointOnPage(QMouseEvent const& event) const {
  return viewPointOnPage(locationOfEvent(event));
}

// ---- Links ----

void ZDOSXDisplayablePageView::updateLinkRects() {
  for (auto* link : _links) {
    link->removeFromSuperview();
    // Deletion waits for the event loop, because the rebuild may have been started from a zone's
    // own click handler, which is still running.
    link->deleteLater();
  }
  _links.clear();
  auto const p = page();
  if (!p || !_highlightingLinks) {
    return;
  }
  QPointer<ZDOSXDisplayablePageView> weak(this);
  for (auto const& hyperlink : p->hyperlinks()) {
    auto* link = new ZDOSXDisplayableLinkView(pageRectOnView(hyperlink.rect));
    addSubview(link);
    link->setAutoresizingMask(zdui::appkit::kViewMaxXMargin | zdui::appkit::kViewMinYMargin);
    // The hyperlink is captured by value, so the handler does not depend on the page's list
    // staying alive.
    link->setClickHandler([weak, hyperlink](QObject*) {
      if (weak) {
        weak->jumpToLink(hyperlink);
      }
    });
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    link->show();
    _links.push_back(link);
  }
}

void ZDOSXDisplayablePageView::jumpToLink(zd::DisplayableHyperlink const& link) {
  if (auto* delegate = liveDelegate()) {
    delegate->jumpToLink(link);
  }
}

// ---- Selection ----

std::shared_ptr<zd::DisplayableSelectController> ZDOSXDisplayablePageView::selectController() {
  // Made on first need and then kept until setPage drops it. A page without character information,
  // or a failed init, gives null and leaves nothing stored, so the next call tries again.
  if (!_lazySelectController) {
    auto const p = page();
    auto information = p ? p->characterInformation() : nullptr;
    if (information) {
      auto controller = std::make_shared<zd::DisplayableSelectController>();
      if (auto error = controller->init(information)) {
        hxc::cerr << "Could not create select controller: " << error << "\n";
        return nullptr;
      }
      _lazySelectController = controller;
      QPointer<ZDOSXDisplayablePageView> weak(this);
      _selectToken = controller->selectedRects()->observable()->addObserverBlock([weak] {
        if (weak) {
          weak->updateSelectionRects();
        }
      });
      // Brings the rectangles in step with the new controller at once; the observer then handles
      // later changes.
      updateSelectionRectsFromController(controller);
    }
  }
  return _lazySelectController;
}

void ZDOSXDisplayablePageView::clearSelection() {
  // Does not create a controller: without one there is no selection to clear.
  if (_lazySelectController) {
    _lazySelectController->clearSelection();
  }
}

void ZDOSXDisplayablePageView::updateSelectionRects() {
  // Calling this can create the controller. The removal below is reached when there is none to be
  // had.
  if (auto controller = selectController()) {
    updateSelectionRectsFromController(controller);
    return;
  }
  for (auto* view : _selectRects) {
    view->removeFromSuperview();
    view->deleteLater();
  }
  _selectRects.clear();
}

void ZDOSXDisplayablePageView::updateSelectionRectsFromController(
    std::shared_ptr<zd::DisplayableSelectController> const& controller) {
  // Old views are reused, since a drag changes the selection often. With three old views and two
  // new rectangles, two are placed again and the third is deleted; with five rectangles, two more
  // views are created.
  std::vector<ZDOSXView*> spares = std::move(_selectRects);
  _selectRects.clear();
  for (auto* view : spares) {
    view->removeFromSuperview();
  }
  for (hxc::Rect const& rect : controller->selectedRects()->value()) {
    ZDOSXView* view = nullptr;
    if (!spares.empty()) {
      view = spares.back();
      spares.pop_back();
    } else {
      view = createSelectionView();
    }
    view->setFrame(pageRectOnView(rect));
    addSubview(view);
    // The rectangles lie over the page, so they let the mouse through; otherwise a press on
    // selected text would not reach this view.
    view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    view->show();
    _selectRects.push_back(view);
  }
  for (auto* view : spares) {
    view->deleteLater();
  }
}

ZDOSXView* ZDOSXDisplayablePageView::createSelectionView() {
  auto* view = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  view->setBackgroundColour(zd::ZDColour::zendriBlue()->similarColourWithAlpha(0.3));
  return view;
}

void ZDOSXDisplayablePageView::appendSelectedTextToCopyString(QString& string) {
  // Reads an existing controller only, so collecting text from pages nobody has selected on does
  // not build controllers. No separator is added between the texts.
  if (_lazySelectController) {
    QString const text = zdui::appkit::toQString(_lazySelectController->selectedText());
    if (!text.isEmpty()) {
      string += text;
    }
  }
}

QString ZDOSXDisplayablePageView::accessibilityValue() {
  // Unlike copying, this makes the controller if needed, because it wants the text of the whole
  // page and not the selection.
  if (auto controller = selectController()) {
    return zdui::appkit::toQString(controller->entirePageString());
  }
  return ZD_VIEWER_TEXT(blank);
}

// ---- Mouse ----

void ZDOSXDisplayablePageView::pageMouseDown(QMouseEvent* event, hxc::Point location, int clickCount, bool shift) {
  // A click the delegate takes starts no drag, so the moves that follow it leave the selection
  // alone.
  if (auto* delegate = liveDelegate()) {
    if (delegate->pageViewHandleLeftMouseDown(this, event)) {
      return;
    }
  }
  auto controller = selectController();
  if (!controller) {
    return;
  }
  // With shift held the existing selection is kept when the new drag starts.
  if (!shift) {
    controller->clearSelection();
  }
  // The controller works in page space, so the location is converted first. A count of 1 selects
  // by character, 2 or more by word.
  controller->startDrag(viewPointOnPage(location), clickCount > 1 ? zd::DisplayableSelectController::selectByWord
                                                                  : zd::DisplayableSelectController::selectByCharacter);
  _dragging = true;
}

void ZDOSXDisplayablePageView::pageMouseDragged(hxc::Point location) {
  // Moves count only after a press that began a drag here, not after one the delegate took.
  if (_lazySelectController && _dragging) {
    _lazySelectController->moveDrag(viewPointOnPage(location));
  }
}

void ZDOSXDisplayablePageView::pageMouseUp() {
  if (_lazySelectController && _dragging) {
    _lazySelectController->endDrag();
  }
  // Cleared in either case, so a release always leaves the view ready for the next press.
  _dragging = false;
}

void ZDOSXDisplayablePageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    ZDOSXView::mousePressEvent(event);
    return;
  }
  event->accept();
  pageMouseDown(event, locationOfEvent(*event), 1, (event->modifiers() & Qt::ShiftModifier) != 0);
}

// Qt sends press, release, double-click, release. The first press has thus already begun and ended
// a drag by character before this one starts by word.
void ZDOSXDisplayablePageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    ZDOSXView::mouseDoubleClickEvent(event);
    return;
  }
  event->accept();
  pageMouseDown(event, locationOfEvent(*event), 2, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void ZDOSXDisplayablePageView::mouseMoveEvent(QMouseEvent* event) {
  // In a move event button() is empty; the held buttons are in buttons().
  if ((event->buttons() & Qt::LeftButton) != 0) {
    pageMouseDragged(locationOfEvent(*event));
  }
  ZDOSXView::mouseMoveEvent(event);
}

void ZDOSXDisplayablePageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pageMouseUp();
  }
  ZDOSXView::mouseReleaseEvent(event);
}

void ZDOSXDisplayablePageView::contextMenuEvent(QContextMenuEvent* event) {
  auto* delegate = liveDelegate();
  // The delegate gets the position in the view's coordinates, while popup needs the global one.
  // popup returns without waiting for a choice.
  QMenu* const menu = delegate != nullptr ? delegate->pageViewRightClickMenu(this, pointFromQt(event->pos())) : nullptr;
  if (menu != nullptr) {
    menu->popup(event->globalPos());
    event->accept();
  }
}

// ---- Grid mode and the page-number strip ----

void ZDOSXDisplayablePageView::updateFromGridMode() {
  // The pointer is followed for the strip only in grid mode. The update after it also removes a
  // strip still showing when the grid ends.
  setRespondToMouseOver(gridModeEnabled());
  updateVisibilityOfPageNumber();
}

void ZDOSXDisplayablePageView::updateVisibilityOfPageNumber() {
  bool const shouldShow = mouseIsInside() && gridModeEnabled();
  // Safe to call repeatedly: the strip is made only when absent and removed only when present.
  if (shouldShow && _pageNumberLabel == nullptr) {
    auto* label = new ZDOSXLabel(hxc::Rect(0, 0, bounds().size.width, 26));
    label->setBackgroundColour(zd::ZDColour::colourWithWhite(0, 0.3));
    label->setTextColour(zd::ZDColour::colourWithWhite(0.9, 1));
    label->setFont(zd::ui::Font::systemFontAtSize(14));
    // With y pointing up, the strip at y 0 lies along the bottom edge; it widens with the view and
    // the free margin stays above it.
    label->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewMaxYMargin);
    label->setHorizontalAlignment(2);
    label->setVerticalAlignment(1);
    auto const p = page();
    label->setText(QStringLiteral("%1 %2").arg(ZD_VIEWER_TEXT(page)).arg(p ? p->pageNumber() : 0));
    // Clicks on the strip go through to the page below.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    addSubview(label);
    label->show();
    _pageNumberLabel = label;
  } else if (!shouldShow && _pageNumberLabel != nullptr) {
    _pageNumberLabel->removeFromSuperview();
    _pageNumberLabel->deleteLater();
    _pageNumberLabel = nullptr;
  }
}

// ---- Drawing ----

void ZDOSXDisplayablePageView::updatePageImageIfNecessary() {
  // A view outside a window has no backing scale to render for, so nothing is asked of the
  // renderer until it has both a window and a page.
  if (isInWindow() && page()) {
    _backgroundRenderer->updatePageImageIfNecessary();
  }
}

ZDOutputViewerRendererSpec ZDOSXDisplayablePageView::currentRequiredImageSpec() {
  ZDOutputViewerRendererSpec spec;
  double const scale = windowBackingScaleFactor().value_or(1.0);
  hxc::Size const size = bounds().size;
  // Sizes are in device pixels: a view of 300 x 400 at scale 2 needs an image of 600 x 800, and a
  // visible part of 300 x 200 at (0, 100) becomes 600 x 400 at (0, 200).
  spec.pixelSize = hxc::Size(size.width * scale, size.height * scale);
  spec.scale = scale;
  // The part of the view on the screen (Qt's top-down widget coordinates are the image's).
  QRect visible = visibleRegion().boundingRect();
  if (visible.isEmpty()) {
    // Not yet exposed: the whole view counts as visible, clipped to the window's size.
    if (QWidget const* top = window(); top != nullptr) {
      QRect const inTop(mapTo(top, QPoint(0, 0)), QSize(width(), height()));
      // Clips in the window's coordinates, then shifts back to the view's. A view 800 high placed
      // at y -100 in a window 500 high is cut to y 0 to 500, which is y 100 to 600 of the view.
      visible = inTop.intersected(top->rect()).translated(-mapTo(top, QPoint(0, 0)));
    }
  }
  spec.region = hxc::Rect(visible.x() * scale, visible.y() * scale, visible.width() * scale, visible.height() * scale);
  return spec;
}

bool ZDOSXDisplayablePageView::separatorShown() const {
  auto const p = page();
  // A page numbered 0 gets no line, whatever the setting.
  return _separatorObservable && _separatorObservable->value() && isInWindow() && p && p->pageNumber() != 0;
}

void ZDOSXDisplayablePageView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  // Saved and restored so that changes the renderer makes to the painter do not reach the base
  // class's drawing.
  painter.save();
  _backgroundRenderer->rendererDrawBounds(bounds(), dirty, painter, separatorShown(), windowBackingScaleFactor().value_or(1.0));
  painter.restore();
  ZDOSXView::drawRect(painter, dirty);
}

void ZDOSXDisplayablePageView::frameSizeChanged(hxc::Size const& oldSize) {
  // Zone frames were computed from the old size, so they are built again.
  updateLinkRects();
  // Tests the stored controller instead of calling selectController, so resizing does not create
  // one.
  if (_lazySelectController) {
    updateSelectionRectsFromController(_lazySelectController);
  }
  ZDOSXView::frameSizeChanged(oldSize);
  updatePageImageIfNecessary();
}

void ZDOSXDisplayablePageView::hideEvent(QHideEvent* event) {
  ZDOSXView::hideEvent(event);
  // The counterpart is showEvent, which asks for the image again when the view returns.
  _backgroundRenderer->cancelPendingRender();
}

void ZDOSXDisplayablePageView::showEvent(QShowEvent* event) {
  ZDOSXView::showEvent(event);
  updatePageImageIfNecessary();
}
