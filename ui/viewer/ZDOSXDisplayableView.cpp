/*
 * Keeps a scroll model (document size, clip origin, magnification) and derives the frames of
 * layers, pages and scroll bars from it. A new document, layout type or pane size yields a layout;
 * transitionToLayout caches it, resizes the document, decides which pages have views and places
 * them. Scrolling and zooming constrain the new origin, apply the geometry, then call didScroll,
 * which tells the delegate and refreshes visibility. Page numbers count from 1 in layouts and in
 * the view map, while the base page and viewer positions count from 0.
 */
#include "ui/viewer/ZDOSXDisplayableView.h"

#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "common/core/Streams.h"
#include "common/platform/Dispatch.h"
#include "core/display/Displayable.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/bars/ZDOSXShadowView.h"
#include "ui/viewer/ZDOSXDisplayableScrollViews.h"
#include "ui/viewer/ZDViewerText.h"

using zdui::appkit::View;

// A match lets callers skip a transition. Page content is not compared, so setDisplayedDocument
// hands the new pages to the existing views itself.
bool ZDDisplayableLayoutsEqual(zd::DisplayableLayout const& a, zd::DisplayableLayout const& b) {
  return a.pageRects == b.pageRects && a.contentWidth == b.contentWidth && a.contentHeight == b.contentHeight;
}

namespace {
constexpr int kZDViewerScrollerWidth = 10;

// Overlap with a positive area, as the platform's rectangle intersection test.
bool ZDViewerRectsIntersect(hxc::Rect const& a, hxc::Rect const& b) {
  // The comparisons are strict: a page ending at y = 100 and an area starting there share an edge
  // but do not intersect, so such a page counts as not visible.
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height && a.size.width > 0 &&
         a.size.height > 0 && b.size.width > 0 && b.size.height > 0;
}
} // namespace

ZDOSXDisplayableView::ZDOSXDisplayableView(hxc::Rect const& frame) : ZDOSXView(frame) {
  _gridModeObservable = std::make_shared<hxc::ObservableValue<bool>>();
  (void)_gridModeObservable->safeInit(false);
  // Starts true to agree with the default layout type, single page continuous; setLayoutType keeps
  // it true for that type alone.
  _separatorObservable = std::make_shared<hxc::ObservableValue<bool>>();
  (void)_separatorObservable->safeInit(true);

  hxc::Rect const b = bounds();
  uint32_t const fill = zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable;
  _animationDuration = zd::ui::AppAppearance::defaultAppearance().animationDuration();
  _background = new ZDOSXView(b);
  _background->setBackgroundColour(zd::ZDColour::colourWithWhite(0.85, 1.0));
  _background->setAutoresizingMask(fill);
  addSubview(_background);

  _clipView = new ZDOSXDisplayableClipView(b);
  _clipView->setAutoresizingMask(fill);
  // Child frames come from the scroll model through _applyGeometry; automatic resizing would move
  // them a second time.
  _clipView->setAutoresizesSubviews(false);
  addSubview(_clipView);

  QPointer<ZDOSXDisplayableView> weak(this);
  _docView = new ZDOSXDisplayableDocumentView(b, [weak](hxc::Point point, hxc::Rect) {
    return weak ? weak->smartZoomRectForPoint(point) : hxc::Rect();
  });
  _docView->setAutoresizesSubviews(false);
  _clipView->addSubview(_docView);
  _shadowsView = new View(b);
  _pagesView = new View(b);
  _overlayView = new View(b);
  for (View* layer : {_shadowsView, _pagesView, _overlayView}) {
    layer->setAutoresizesSubviews(false);
    _docView->addSubview(layer);
  }
  // The overlay covers the pages, so mouse events have to pass through it to reach them.
  _overlayView->setAttribute(Qt::WA_TransparentForMouseEvents, true);

  _verticalScroller = new QScrollBar(Qt::Vertical, this);
  _horizontalScroller = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* scroller : {_verticalScroller, _horizontalScroller}) {
    scroller->hide();
    QObject::connect(scroller, &QScrollBar::valueChanged, this, [this](int) {
      // _updateScrollers changes range and value itself. Without this guard those signals would
      // return here as scroll requests and replace the exact origin with a rounded one.
      if (_updatingScrollers) {
        return;
      }
      double const visibleHeight = clipBounds().size.height;
      // The bar counts down from the top, the origin up from the bottom. With a document 1000
      // high, 400 visible, magnification 2 and value 300: y = 1000 - 400 - 150 = 450.
      double const y = _documentSize.height - visibleHeight - _verticalScroller->value() / _magnification;
      double const x = _horizontalScroller->value() / _magnification;
      // A hidden bar is not updated and may hold an old value, so its axis keeps the present
      // origin.
      _setClipOrigin(hxc::Point(_horizontalScroller->isVisible() ? x : _clipOrigin.x,
                                _verticalScroller->isVisible() ? y : _clipOrigin.y));
    });
  }
  _documentSize = b.size;
  setFocusPolicy(Qt::StrongFocus);
  setAccessibilityLabel(ZD_VIEWER_TEXT(pdfViewer));
  _applyGeometry();
}

ZDOSXDisplayableView::~ZDOSXDisplayableView() {
  // Pooled views have been taken out of their superview, so the pool is what owns them and frees
  // them here.
  for (auto* view : _pagePool) {
    delete view;
  }
  _pagePool.clear();
}

void ZDOSXDisplayableView::setDelegate(ZDOSXViewerDelegate* delegate, QObject* delegateObject) {
  // The pointer is used through liveDelegate(), which gives null once delegateObject is destroyed.
  // The delegate must therefore live at least as long as that object; a null object silences it.
  _delegate = delegate;
  _delegateObject = delegateObject;
}

View* ZDOSXDisplayableView::pagesView() const {
  return _pagesView;
}

// ---- The document ----

bool ZDOSXDisplayableView::showDisplayable(std::shared_ptr<zd::DisplayableDocument> document) {
  if (!document) {
    return false;
  }
  setDisplayedDocument(std::move(document));
  return true;
}

void ZDOSXDisplayableView::setDisplayedDocument(std::shared_ptr<zd::DisplayableDocument> document) {
  if (document == _displayedDocument) {
    return;
  }
  _displayedDocument = std::move(document);
  if (!_displayedDocument) {
    cleanoutViews();
    return;
  }
  zd::DisplayableLayout const layout = currentLayout();
  // With an equal layout the page views already stand in the right places: they take the new
  // document's pages, and scroll position and zoom stay as they were.
  if (ZDDisplayableLayoutsEqual(layout, _cachedLayout)) {
    for (auto const& [number, view] : _pageViews) {
      view->setPage(_displayedDocument->pageAtIndex(number));
    }
    return;
  }
  // Target page 0 asks for no scrolling to a page. Without recycling, the old document's views
  // leave before new ones are created.
  transitionToLayout(layout, false, zoomScale(), 0, false);
}

zd::DisplayableLayout ZDOSXDisplayableView::currentDocumentLayout() const {
  double const width = appropriateLayoutWidth();
  switch (_layoutType) {
  case zd::kDisplayablePageModeSingleContinuous:
    return zd::generateFullpageLayout(_displayedDocument, {0.0, width, 1.0});
  case zd::kDisplayablePageModeTwoContinuous:
    return zd::generateGridLayout(_displayedDocument, {2, 5.0, width, false});
  case zd::kDisplayablePageModeTwoContinuousCover:
    return zd::generateGridLayout(_displayedDocument, {2, 5.0, width, true});
  case zd::kDisplayablePageModeSingleContinuousSeparated:
    return zd::generateFullpageLayout(_displayedDocument, {10.0, width, 1.0});
  case zd::kDisplayablePageModeSingle:
    return zd::generateSinglePageLayout(_displayedDocument, {width, 10.0, _basePageForNonContinuousLayout, 1});
  case zd::kDisplayablePageModeTwo:
    return zd::generateSinglePageLayout(_displayedDocument, {width, 10.0, _basePageForNonContinuousLayout, 2});
  }
  // A saved state may carry a type outside the six: shown as single page continuous.
  return zd::generateFullpageLayout(_displayedDocument, {0.0, width, 1.0});
}

zd::DisplayableLayout ZDOSXDisplayableView::gridLayoutFromDocument() const {
  double const width = appropriateLayoutWidth();
  // One column for each full 200 units of width, but at least three: width 900 gives 4, width 500
  // gives 3 instead of 2.
  uint64_t const columns = std::max<uint64_t>(3, static_cast<uint64_t>(std::floor(width / 200)));
  return zd::generateGridLayout(_displayedDocument, {columns, 10.0, width, false});
}

zd::DisplayableLayout ZDOSXDisplayableView::currentLayout() const {
  return gridMode() ? gridLayoutFromDocument() : currentDocumentLayout();
}

void ZDOSXDisplayableView::setLayoutType(zd::EDisplayablePageMode type) {
  if (type == _layoutType) {
    return;
  }
  // The position has to be read while the old type and layout are still in force. Its page becomes
  // the base page, which the two non-continuous layouts need before they are generated.
  zd::ViewerPosition const position = currentInterpolatedPagePosition(pagePositionEstimationPoint());
  _basePageForNonContinuousLayout = position.page;
  bool const oldLimited = zd::limitedRangeViewerMode(_layoutType);
  bool const newLimited = zd::limitedRangeViewerMode(type);
  _layoutType = type;
  _separatorObservable->setValue(type == zd::kDisplayablePageModeSingleContinuous);
  if (_displayedDocument) {
    // Animated only when limitedRangeViewerMode gives the same answer for both types. The target
    // adds 1 because the base page counts from 0. In grid mode the layout does not depend on the
    // type, which is then just remembered.
    transitionToLayout(currentLayout(), oldLimited == newLimited, zoomScale(), _basePageForNonContinuousLayout + 1, true);
  }
}

hxc::Rect ZDOSXDisplayableView::fixLayoutRect(hxc::Rect const& rect) const {
  // Flips a top-down rectangle against the current document height: in a document 1000 high, a
  // page at y 100 and 200 high lands at 1000 - 100 - 200 = 700. The result is stale once the
  // height changes.
  return hxc::Rect(rect.origin.x, _documentSize.height - rect.origin.y - rect.size.height, rect.size.width,
                   rect.size.height);
}

std::vector<hxc::Rect> ZDOSXDisplayableView::rectsForPage(uint64_t page,
                                                          std::vector<zd::DisplayableLayout const*> const& layouts) const {
  std::vector<hxc::Rect> rects;
  for (auto const* layout : layouts) {
    // A layout need not carry every page. One that is absent adds no rectangle, so it can be
    // neither visible nor created.
    auto const found = layout->pageRects.find(page);
    if (found != layout->pageRects.end()) {
      rects.push_back(fixLayoutRect(found->second));
    }
  }
  return rects;
}

// ---- Page views ----

bool ZDOSXDisplayableView::createPage(uint64_t page, std::vector<zd::DisplayableLayout const*> const& layouts) {
  std::vector<hxc::Rect> const rects = rectsForPage(page, layouts);
  if (rects.empty()) {
    return false;
  }
  ZDOSXDisplayablePageView* view = nullptr;
  if (!_pagePool.empty()) {
    view = _pagePool.back();
    _pagePool.pop_back();
  } else {
    view = new ZDOSXDisplayablePageView(rects.front(), this, true, false, _rendererQueues);
  }
  // A pooled view still carries its former frame and page, so everything is set again. The layout
  // frame comes first because _placePageView computes the widget frame from it.
  view->setLayoutFrame(rects.front());
  _pagesView->addSubview(view);
  _placePageView(view);
  view->setPage(_displayedDocument->pageAtIndex(page));
  view->show();
  auto* shadow = new ZDOSXShadowView(view);
  _shadowsView->addSubview(shadow);
  shadow->updateFromTarget();
  shadow->show();
  // This entry is how _placePageView and removePageView later find the shadow, which lives in
  // another layer than its page.
  _shadowViews[view] = shadow;
  auto const existing = _pageViews.find(page);
  // One page number has one view. The old view goes before the new one is stored, while the map
  // entry still leads to it.
  if (existing != _pageViews.end() && existing->second != view) {
    hxc::cerr << "About to drop duplicate page view\n";
    removePageView(existing->second);
  }
  _pageViews[page] = view;
  return true;
}

void ZDOSXDisplayableView::removePageView(ZDOSXDisplayablePageView* view) {
  // _placePageView ignores views in this set, so one left there would not be placed when the pool
  // hands it out again.
  _animatingViews.erase(view);
  for (auto it = _pageViews.begin(); it != _pageViews.end(); ++it) {
    if (it->second == view) {
      _pageViews.erase(it);
      break;
    }
  }
  view->removeFromSuperview();
  view->hide();
  // Idle views are kept up to the pool's limit, with the selection cleared so that it does not
  // appear on the next page shown. Beyond the limit deleteLater is used: the view stays valid
  // until control returns to the event loop, even if its own event led here.
  if (_pagePool.size() < kPagePoolSize) {
    view->clearSelection();
    _pagePool.push_back(view);
  } else {
    view->deleteLater();
  }
  auto const shadow = _shadowViews.find(view);
  if (shadow == _shadowViews.end()) {
    hxc::cerr << "Shadow view not found for page view\n";
  } else {
    shadow->second->removeFromSuperview();
    shadow->second->deleteLater();
    _shadowViews.erase(shadow);
  }
}

void ZDOSXDisplayableView::destroyPage(uint64_t page) {
  auto const found = _pageViews.find(page);
  if (found != _pageViews.end()) {
    removePageView(found->second);
  }
}

void ZDOSXDisplayableView::cleanoutViews() {
  // removePageView erases from _pageViews, which would invalidate the iterator of a loop over the
  // map itself, so the loop walks a copy.
  auto const copy = _pageViews;
  for (auto const& [number, view] : copy) {
    removePageView(view);
  }
}

// ---- Visibility ----

std::set<uint64_t> ZDOSXDisplayableView::updateViewVisibilityForLayouts(
    std::vector<zd::DisplayableLayout const*> const& layouts, std::set<uint64_t> const& forcedVisiblePages) {
  std::set<uint64_t> visible;
  if (!_displayedDocument) {
    cleanoutViews();
    return visible;
  }
  hxc::Rect const area = clipBounds();
  uint64_t const count = _displayedDocument->numberOfPages();
  for (uint64_t page = 1; page <= count; ++page) {
    bool isVisible = false;
    for (auto const& rect : rectsForPage(page, layouts)) {
      if (ZDViewerRectsIntersect(rect, area)) {
        isVisible = true;
        break;
      }
    }
    // Forced pages get or keep a view but are not reported as visible, so _lastVisiblePages holds
    // just the pages that intersect the area in at least one of the layouts.
    bool const keep = isVisible || forcedVisiblePages.count(page) != 0;
    if (isVisible) {
      visible.insert(page);
    }
    bool const hasView = _pageViews.count(page) != 0;
    if (keep && !hasView) {
      (void)createPage(page, layouts);
    } else if (!keep && hasView) {
      destroyPage(page);
    }
  }
  return visible;
}

void ZDOSXDisplayableView::updateVisibility() {
  _lastVisiblePages = updateViewVisibilityForLayouts({&_cachedLayout}, _forcedVisiblePages);
}

void ZDOSXDisplayableView::clearTransitionalVisibility() {
  // During a transition the formerly visible pages keep their views even outside the area. Once
  // the forced set is empty, updateVisibility removes those that are still outside.
  _forcedVisiblePages.clear();
  updateVisibility();
}

// ---- Transitions ----

void ZDOSXDisplayableView::transitionToLayout(zd::DisplayableLayout const& layout, bool animated,
                                              double targetMagnification, uint64_t targetPage, bool recyclingViews) {
  // An equal layout ends the call before zoom and target page are looked at, so a caller cannot
  // rely on them being applied.
  if (ZDDisplayableLayoutsEqual(layout, _cachedLayout)) {
    return;
  }
  // Without recycling the views are created anew and have no old place to move from, so such a
  // change is not animated.
  bool const animate = animated && recyclingViews;
  _lastTransitionAnimated = animate;
  if (!_displayedDocument) {
    return;
  }
  if (!recyclingViews) {
    cleanoutViews();
  }
  // Saved before setZoomScale and updateVisibility, which overwrite _lastVisiblePages with the
  // pages of the new layout.
  _forcedVisiblePages = _lastVisiblePages;
  // Cached before the zoom changes, because didScroll then works out visibility from the cached
  // layout.
  _cachedLayout = layout;
  // The document height must be the new one before layout rectangles are converted, as
  // fixLayoutRect measures from it.
  updateContentSizeForLayout(layout);
  if (animate) {
    startAnimationContext();
  }
  setZoomScale(targetMagnification);
  QPointer<ZDOSXDisplayableView> weak(this);
  // Queued while the group is open, so the forced pages last until the move ends. With no group
  // open it runs on a later turn of the main queue, when the viewer may be gone, hence the weak
  // pointer.
  addAnimationCompletion([weak] {
    if (weak) {
      weak->clearTransitionalVisibility();
    }
  });
  updateVisibility();
  updateViewPositionsForLayout(layout, animate);
  if (targetPage != 0) {
    scrollToPageAligningYProp(targetPage, 0.0, 0.0, animate);
  }
  if (animate) {
    endAnimationContext();
  }
  // A new layout shows the pages at another size: the zoom shown follows.
  updateExternalDisplays();
}

void ZDOSXDisplayableView::updateViewPositionsForLayout(zd::DisplayableLayout const& layout, bool animated) {
  // Moves are recorded only inside an open group, since the end of the group is what starts them.
  // A duration of 0 places the views at once.
  bool const moving = animated && _animationContextCount > 0 && _animationDuration > 0;
  for (auto const& [number, rect] : layout.pageRects) {
    auto const found = _pageViews.find(number);
    if (found == _pageViews.end()) {
      continue;
    }
    ZDOSXDisplayablePageView* view = found->second;
    if (moving) {
      // From where the view stands now to its new place, when the group runs.
      _animatedMoves.push_back({QPointer<ZDOSXDisplayablePageView>(view), view->frame()});
      _animatingViews.insert(view);
    }
    // The layout frame is the destination and changes immediately, even for an animated move; only
    // the widget frame travels.
    view->setLayoutFrame(fixLayoutRect(rect));
    if (!moving) {
      _placePageView(view);
    }
  }
}

void ZDOSXDisplayableView::updateContentSizeForLayout(zd::DisplayableLayout const& layout) {
  // The width is the pane's, and the height is never below the pane's. A layout 300 high in a pane
  // 500 high gives a document 500 high, with the pages at its top because fixLayoutRect measures
  // from there.
  hxc::Size const wanted(bounds().size.width, std::max(bounds().size.height, layout.contentHeight));
  if (wanted.width == _documentSize.width && wanted.height == _documentSize.height) {
    return;
  }
  setNewContentSize(wanted);
}

void ZDOSXDisplayableView::setNewContentSize(hxc::Size size) {
  double const oldHeight = _documentSize.height;
  // Page views keep their places on the screen: their layer rectangles move with the height.
  for (auto const& [number, view] : _pageViews) {
    hxc::Rect frame = view->layoutFrame();
    frame.origin.y += size.height - oldHeight;
    view->setLayoutFrame(frame);
  }
  _documentSize = size;
  // The origin is measured from the bottom, so it shifts with the height to keep the same distance
  // from the top: growing from 1000 to 1200 turns origin 600 into 800. The constraint then
  // corrects it where the area no longer fits.
  _clipOrigin = hxc::Point(_clipOrigin.x, _clipOrigin.y + size.height - oldHeight);
  _clipOrigin = ZDOSXDisplayableClipView::constrainBoundsRect(clipBounds(), _documentSize).origin;
  _applyGeometry();
}

// ---- Animation groups ----

void ZDOSXDisplayableView::startAnimationContext() {
  _animationContextCount += 1;
}

void ZDOSXDisplayableView::endAnimationContext() {
  // An end without a start is ignored, so the count cannot go negative. Groups nest, and only the
  // outermost end starts the move.
  if (_animationContextCount == 0) {
    return;
  }
  _animationContextCount -= 1;
  if (_animationContextCount != 0) {
    return;
  }
  QPointer<ZDOSXDisplayableView> weak(this);
  if (_animatedMoves.empty()) {
    // Nothing moves: the group ends on a later turn of the main queue.
    hxc::DispatchQueue::main()->async([weak] {
      if (weak) {
        weak->animationCompletionCalled();
      }
    });
    return;
  }
  // Taken out of the member so that a group opened during the animation gathers its own moves;
  // both slots below hold their own copies.
  auto moves = std::move(_animatedMoves);
  _animatedMoves.clear();
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(static_cast<int>(_animationDuration * 1000));
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this, moves](QVariant const& value) {
    double const t = value.toDouble();
    for (auto const& move : moves) {
      // A page view deleted during the move has cleared its QPointer and is skipped.
      if (!move.view) {
        continue;
      }
      hxc::Rect const& from = move.from;
      // The destination is computed at each step, so a zoom or height change during the move is
      // followed. From x 0 to x 200, t = 0.5 gives 100.
      hxc::Rect const to = _widgetFrameForLayoutFrame(move.view->layoutFrame());
      move.view->setFrame(hxc::Rect(from.origin.x + (to.origin.x - from.origin.x) * t, from.origin.y + (to.origin.y - from.origin.y) * t,
                                    from.size.width + (to.size.width - from.size.width) * t,
                                    from.size.height + (to.size.height - from.size.height) * t));
    }
  });
  QObject::connect(animation, &QVariantAnimation::finished, this, [this, moves] {
    for (auto const& move : moves) {
      if (move.view) {
        // The view leaves the set first, because _placePageView returns early for views in it.
        // That call sets the exact final frame and updates the shadow.
        _animatingViews.erase(move.view.data());
        _placePageView(move.view.data());
      }
    }
    animationCompletionCalled();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZDOSXDisplayableView::addAnimationCompletion(std::function<void()> completion) {
  if (_animationContextCount > 0) {
    _queuedAnimationCompletionBlocks.push_back(std::move(completion));
  } else {
    hxc::DispatchQueue::main()->async(std::move(completion));
  }
}

void ZDOSXDisplayableView::animationCompletionCalled() {
  // The blocks are moved out before they run, so one that queues a further completion does not
  // alter the vector being walked.
  auto blocks = std::move(_queuedAnimationCompletionBlocks);
  _queuedAnimationCompletionBlocks.clear();
  for (auto& block : blocks) {
    block();
  }
}

// ---- The scroll model ----

hxc::Rect ZDOSXDisplayableView::clipBounds() const {
  hxc::Size const frame = _clipView->frame().size;
  // A clip view of 800 x 600 at magnification 2 shows 400 x 300 document units. The size follows
  // _magnification as soon as that is stored, which the zoom methods rely on.
  return hxc::Rect(_clipOrigin, hxc::Size(frame.width / _magnification, frame.height / _magnification));
}

hxc::Point ZDOSXDisplayableView::_pagesViewPointFromViewPoint(hxc::Point point) const {
  hxc::Rect const clipFrame = _clipView->frame();
  // With the clip view at x 0, magnification 2 and origin 50, view x 120 becomes 120 / 2 + 50 =
  // 110.
  return hxc::Point((point.x - clipFrame.origin.x) / _magnification + _clipOrigin.x,
                    (point.y - clipFrame.origin.y) / _magnification + _clipOrigin.y);
}

hxc::Rect ZDOSXDisplayableView::_widgetFrameForLayoutFrame(hxc::Rect const& r) const {
  double const m = _magnification;
  return hxc::Rect(r.origin.x * m, r.origin.y * m, r.size.width * m, r.size.height * m);
}

void ZDOSXDisplayableView::_placePageView(ZDOSXDisplayablePageView* view) {
  if (_animatingViews.count(view) != 0) {
    return; // the running animation moves it
  }
  view->setFrame(_widgetFrameForLayoutFrame(view->layoutFrame()));
  auto const shadow = _shadowViews.find(view);
  if (shadow != _shadowViews.end()) {
    shadow->second->updateFromTarget();
  }
}

void ZDOSXDisplayableView::_applyGeometry() {
  // Must run after a change to the document size, origin or magnification, or the widgets keep
  // showing the old state. Scrolling is the negative offset of the document view: origin 300 at
  // magnification 2 places it at -600.
  double const m = _magnification;
  hxc::Rect const layer(0, 0, _documentSize.width * m, _documentSize.height * m);
  _docView->setFrame(hxc::Rect(-_clipOrigin.x * m, -_clipOrigin.y * m, layer.size.width, layer.size.height));
  for (View* view : {_shadowsView, _pagesView, _overlayView}) {
    view->setFrame(layer);
  }
  for (auto const& [number, view] : _pageViews) {
    _placePageView(view);
  }
  // The indicator's rectangle is kept in document units, so it is scaled again here to stay on its
  // spot when the zoom changes.
  if (_indicatorView != nullptr) {
    _indicatorView->setFrame(hxc::Rect(_indicatorRect.origin.x * m, _indicatorRect.origin.y * m,
                                       _indicatorRect.size.width * m, _indicatorRect.size.height * m));
  }
  _updateScrollers();
}

void ZDOSXDisplayableView::_updateScrollers() {
  _updatingScrollers = true;
  hxc::Rect const visible = clipBounds();
  double const m = _magnification;
  int const w = static_cast<int>(bounds().size.width);
  int const h = static_cast<int>(bounds().size.height);
  // An excess of up to half a unit counts as fitting, so a rounding remainder brings up no scroll
  // bar.
  bool const vertical = _documentSize.height - visible.size.height > 0.5;
  bool const horizontal = _documentSize.width - visible.size.width > 0.5;
  _verticalScroller->setVisible(vertical);
  _horizontalScroller->setVisible(horizontal);
  if (vertical) {
    // When both bars show, each gives up the other's thickness, leaving the corner free.
    _verticalScroller->setGeometry(w - kZDViewerScrollerWidth, 0, kZDViewerScrollerWidth, h - (horizontal ? kZDViewerScrollerWidth : 0));
    // Bar units are document units times the magnification. A document 1000 high with 400 visible
    // at magnification 2 has range 1200, and origin 450 gives value 300, the inverse of the
    // valueChanged handler. The range precedes the value because Qt limits a value to the current
    // range.
    _verticalScroller->setRange(0, static_cast<int>(std::lround((_documentSize.height - visible.size.height) * m)));
    _verticalScroller->setPageStep(static_cast<int>(visible.size.height * m));
    _verticalScroller->setValue(static_cast<int>(std::lround((_documentSize.height - visible.size.height - _clipOrigin.y) * m)));
    _verticalScroller->raise();
  }
  if (horizontal) {
    _horizontalScroller->setGeometry(0, h - kZDViewerScrollerWidth, w - (vertical ? kZDViewerScrollerWidth : 0), kZDViewerScrollerWidth);
    _horizontalScroller->setRange(0, static_cast<int>(std::lround((_documentSize.width - visible.size.width) * m)));
    _horizontalScroller->setPageStep(static_cast<int>(visible.size.width * m));
    _horizontalScroller->setValue(static_cast<int>(std::lround(_clipOrigin.x * m)));
    _horizontalScroller->raise();
  }
  _updatingScrollers = false;
}

void ZDOSXDisplayableView::_setClipOrigin(hxc::Point origin) {
  hxc::Rect proposed = clipBounds();
  proposed.origin = origin;
  hxc::Point const constrained = ZDOSXDisplayableClipView::constrainBoundsRect(proposed, _documentSize).origin;
  // A request that is constrained back to the present origin, such as scrolling on at an edge,
  // ends here without telling the delegate.
  if (constrained.x == _clipOrigin.x && constrained.y == _clipOrigin.y) {
    return;
  }
  _clipOrigin = constrained;
  _applyGeometry();
  didScroll();
}

void ZDOSXDisplayableView::setZoomScale(double scale) {
  double const m = std::clamp(scale, minimumMagnification(), maximumMagnification());
  // std::clamp lets NaN through, so it is caught here; infinity has already become the maximum.
  if (!std::isfinite(m) || m == _magnification) {
    return;
  }
  // The point at the top-left of the visible area stays.
  hxc::Rect const before = clipBounds();
  // y runs upwards, so the top edge is origin plus height. An area 400 high at origin 600 has its
  // top at 1000; doubling the zoom makes it 200 high, and the new origin is 800.
  double const top = before.origin.y + before.size.height;
  _magnification = m;
  hxc::Rect after = clipBounds();
  after.origin = hxc::Point(before.origin.x, top - after.size.height);
  _clipOrigin = ZDOSXDisplayableClipView::constrainBoundsRect(after, _documentSize).origin;
  _applyGeometry();
  didScroll();
}

double ZDOSXDisplayableView::fittedPageScale() const {
  if (!_displayedDocument) {
    return 1.0;
  }
  for (auto const& [number, rect] : _cachedLayout.pageRects) {
    auto const page = _displayedDocument->pageAtIndex(number);
    double const width = page ? page->pageRect().size.width : 0;
    // The first page with a usable width decides, and the threshold avoids dividing by almost
    // nothing. A page 600 wide laid out at 900 gives 1.5; the magnification is not part of it.
    if (width > 0.001 && rect.size.width > 0.001) {
      return rect.size.width / width;
    }
  }
  return 1.0;
}

void ZDOSXDisplayableView::magnifyBy(double factor, hxc::Point viewPoint) {
  // Written as a negation so that NaN is refused along with zero and negative factors. The
  // permission concerns this method; setZoomScale does not ask for it.
  if (!_allowsMagnification || !(factor > 0)) {
    return;
  }
  // Taken before the magnification changes: this is the document point that has to stay under the
  // given view point.
  hxc::Point const anchor = _pagesViewPointFromViewPoint(viewPoint);
  double const m = std::clamp(_magnification * factor, minimumMagnification(), maximumMagnification());
  if (m == _magnification) {
    return;
  }
  _magnification = m;
  hxc::Rect const clipFrame = _clipView->frame();
  // Solves _pagesViewPointFromViewPoint for the origin at the new magnification: anchor 110 and
  // view x 120 at magnification 4 give 110 - 30 = 80. Near an edge the constraint wins and the
  // point may shift.
  hxc::Point const origin(anchor.x - (viewPoint.x - clipFrame.origin.x) / m, anchor.y - (viewPoint.y - clipFrame.origin.y) / m);
  hxc::Rect proposed = clipBounds();
  proposed.origin = origin;
  _clipOrigin = ZDOSXDisplayableClipView::constrainBoundsRect(proposed, _documentSize).origin;
  _applyGeometry();
  didScroll();
}

// ---- Size changes and scrolling ----

void ZDOSXDisplayableView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  if (!_displayedDocument) {
    _documentSize = bounds().size;
    _clipOrigin = ZDOSXDisplayableClipView::constrainBoundsRect(clipBounds(), _documentSize).origin;
    _applyGeometry();
    return;
  }
  // The page line that was under the top-left corner before the size changed.
  zd::ViewerPosition position;
  // Geometry and layout still belong to the old size here, so the old height locates the former
  // top-left corner.
  auto const [page, point] = pageAndPositionForPagesViewPoint(_pagesViewPointFromViewPoint(hxc::Point(0, oldSize.height)), false);
  if (page != 0) {
    // Stores the distance from the page's top: y 600 on a page 800 high gives 200. The page number
    // drops by one as positions count from 0; with no page at the corner, the position keeps its
    // defaults.
    position.rect = hxc::Rect(0, mediaBoxForPage(page).size.height - point.y, 0, 0);
    position.page = page - 1;
  }
  // The horizontal position is kept as a share of the content width: origin 100 of 1000 becomes 60
  // of 600. An empty layout gives 0.
  double const proportion = _cachedLayout.contentWidth > 0 ? _clipOrigin.x / _cachedLayout.contentWidth : 0;
  transitionToLayout(currentLayout(), false, zoomScale(), 0, true);
  // The transition does nothing for an equal layout, but the scroll bars have to follow the new
  // pane size all the same.
  _applyGeometry();
  alignVerticalLine(0.0, position);
  _setClipOrigin(hxc::Point(proportion * _cachedLayout.contentWidth, _clipOrigin.y));
  // _setClipOrigin returns early when the origin stands, though a larger pane may already reveal
  // more pages.
  updateVisibility();
}

void ZDOSXDisplayableView::didScroll() {
  updateExternalDisplays();
  // Visibility comes before the loop below, so page views created by this scroll are told of the
  // possible size change too.
  updateVisibility();
  if (auto* delegate = liveDelegate()) {
    delegate->contentViewDidScroll();
  }
  for (auto const& [number, view] : _pageViews) {
    view->possibleSizeChange();
  }
}

void ZDOSXDisplayableView::updateExternalDisplays() {
  // Reached on plain scrolling as well, through didScroll, so the delegate can get this call with
  // the zoom unchanged.
  if (auto* delegate = liveDelegate()) {
    delegate->contentViewZoomChanged();
  }
}
