// ZDOSXDisplayableView: the page viewer inside the output pane. It shows one
// zd::DisplayableDocument (a PDF file or the engine's page-node document) as a scrolling,
// magnifiable arrangement of pages in six layout types or a grid, asking the core's layout
// functions for a zd::DisplayableLayout. Only pages that intersect the visible area have a page
// view (ZDOSXDisplayablePageView); idle views wait in a pool of at most 10.
//
// The scroller is our own: a clip view (ZDOSXDisplayableClipView) over a document view
// (ZDOSXDisplayableDocumentView) holding three layers (shadows, pages, overlay), with overlay
// scroll bars. The scroll position (the clip view's bounds origin) and every rectangle of the
// layers are kept in document units (points at magnification 1, y upwards); the widgets are
// placed at those rectangles times the magnification. Layout rectangles are top-down and become
// layer rectangles through fixLayoutRect.
//
// Movement (scrolling, zoom, grid mode, keys, saved state) is in ZDOSXDisplayableViewNavigation.cpp;
// positions, sync, clicks, links, menu, selection and printing in ZDOSXDisplayableViewPositions.cpp.
// An animated layout change moves the page views from their old places to their new ones over
// the appearance's animation duration; the group's completions run when the move ends (at once,
// on a later turn of the main queue, when nothing moves). Magnification changes are immediate.
//
// Threads: the main thread only.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/core/ObservableValue.h"
#include "core/display/DisplayableLayout.h"
#include "core/display/PDFViewState.h"
#include "core/display/SyncDatabase.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"

class QMenu;
class QScrollBar;
class QUrl;
class ZDOSXShadowView;
class ZDOSXDisplayableClipView;
class ZDOSXDisplayableDocumentView;

// What the output pane hears from the viewer.
class ZDOSXViewerDelegate {
public:
  virtual ~ZDOSXViewerDelegate() = default;
  virtual void contentViewZoomChanged() = 0;
  // A left click on a page outside grid mode, at a point of the viewer; true when taken.
  virtual bool handleLeftMouseDown(Qt::KeyboardModifiers modifiers, hxc::Point viewPoint) = 0;
  // A sync from the point where the context menu was opened (view coordinates).
  virtual bool handleSynctexFromMenuEvent(hxc::Point viewPoint) = 0;
  virtual void contentViewDidScroll() = 0;
  virtual void gridModeUpdated() = 0;
  [[nodiscard]] virtual double zoomScale() = 0;
  virtual void setZoomScale(double scale) = 0;
};

class ZDOSXDisplayableView : public ZDOSXView, public ZDOSXDisplayablePageViewDelegate {
public:
  static constexpr size_t kPagePoolSize = 10;
  static constexpr double kScrollStep = 15.0;

  explicit ZDOSXDisplayableView(hxc::Rect const& frame);
  ~ZDOSXDisplayableView() override;

  void setDelegate(ZDOSXViewerDelegate* delegate, QObject* delegateObject);
  // The queues page views render on (tests give a manual one before showing a document).
  void setRendererQueues(std::shared_ptr<ZDOutputViewerRendererQueues> queues) { _rendererQueues = std::move(queues); }

  // ---- The document and layouts ----
  bool showDisplayable(std::shared_ptr<zd::DisplayableDocument> document);
  void setDisplayedDocument(std::shared_ptr<zd::DisplayableDocument> document);
  [[nodiscard]] std::shared_ptr<zd::DisplayableDocument> const& displayedDocument() const { return _displayedDocument; }
  [[nodiscard]] zd::DisplayableLayout currentDocumentLayout() const;
  [[nodiscard]] zd::DisplayableLayout gridLayoutFromDocument() const;
  [[nodiscard]] zd::DisplayableLayout currentLayout() const;
  [[nodiscard]] double appropriateLayoutWidth() const { return bounds().size.width; }
  [[nodiscard]] zd::EDisplayablePageMode layoutType() const { return _layoutType; }
  void setLayoutType(zd::EDisplayablePageMode type);
  [[nodiscard]] uint64_t basePageForNonContinuousLayout() const { return _basePageForNonContinuousLayout; }
  [[nodiscard]] hxc::Rect fixLayoutRect(hxc::Rect const& rect) const;
  [[nodiscard]] std::vector<hxc::Rect> rectsForPage(uint64_t page, std::vector<zd::DisplayableLayout const*> const& layouts) const;
  bool createPage(uint64_t page, std::vector<zd::DisplayableLayout const*> const& layouts);
  void destroyPage(uint64_t page);
  void removePageView(ZDOSXDisplayablePageView* view);
  void cleanoutViews();
  std::set<uint64_t> updateViewVisibilityForLayouts(std::vector<zd::DisplayableLayout const*> const& layouts,
                                                    std::set<uint64_t> const& forcedVisiblePages);
  void updateVisibility();
  void clearTransitionalVisibility();
  void transitionToLayout(zd::DisplayableLayout const& layout, bool animated, double targetMagnification,
                          uint64_t targetPage, bool recyclingViews);
  void updateViewPositionsForLayout(zd::DisplayableLayout const& layout, bool animated);
  void updateContentSizeForLayout(zd::DisplayableLayout const& layout);
  void setNewContentSize(hxc::Size size);
  void startAnimationContext();
  void endAnimationContext();
  void addAnimationCompletion(std::function<void()> completion);
  void animationCompletionCalled();
  // How long layout changes move the pages (the appearance's duration; 0 moves them at once).
  void setAnimationDuration(double seconds) { _animationDuration = seconds; }
  [[nodiscard]] bool pagesAnimating() const { return !_animatingViews.empty(); }

  // ---- Scrolling and zoom ----
  [[nodiscard]] hxc::Rect clipBounds() const; // the visible part of the layers, document units
  [[nodiscard]] hxc::Size documentSize() const { return _documentSize; }
  std::shared_ptr<hxc::BaseError<>> positionAtNewOrigin(hxc::Point origin, bool animated);
  void scrollToPageTopLeft(uint64_t page, hxc::Point topLeftPageCoord, bool animated);
  void scrollToPageAligningYProp(uint64_t page, double proportion, double pageY, bool animated);
  [[nodiscard]] double zoomScale() const { return _magnification; }
  void setZoomScale(double scale);
  [[nodiscard]] double minimumMagnification() const { return 0.2; }
  [[nodiscard]] double maximumMagnification() const { return 20.0; }
  [[nodiscard]] bool allowsMagnification() const { return _allowsMagnification; }
  void updateAllowsMagnification() { _allowsMagnification = !gridMode(); }
  void fitToWidth() { setZoomScale(1.0); }
  // How large the pages show at magnification 1 against their real size (1: a point of the page
  // is a point of the screen); the layouts fit the pages to the pane, so this follows its width.
  // 1 while nothing is laid out.
  [[nodiscard]] double fittedPageScale() const;
  // Zooms by the factor keeping the view point (view coordinates) still; user gestures only.
  void magnifyBy(double factor, hxc::Point viewPoint);
  [[nodiscard]] hxc::Rect unfittedSmartZoomRectForPoint(hxc::Point point) const;
  [[nodiscard]] hxc::Rect smartZoomRectForPoint(hxc::Point point) const;
  void smartZoomAtPoint(hxc::Point viewPoint);

  // ---- Grid mode, keys, pages, state ----
  [[nodiscard]] bool gridMode() const { return _gridModeObservable->value(); }
  void setGridMode(bool gridded);
  void setGridded(bool gridded, bool animated, uint64_t focussedOnPage);
  void transitionToGridMode() { setGridMode(true); }
  bool handleNavKey(int platformKeyCode);
  bool attemptNavigationDelta(hxc::Size delta);
  bool attemptPageShift(int64_t count);
  bool attemptPageJump(uint64_t pageIndex);
  bool jumpToFirstPage() { return attemptPageJump(0); }
  bool jumpToPreviousPage() { return attemptPageShift(-1); }
  bool jumpToNextPage() { return attemptPageShift(1); }
  bool jumpToLastPage();
  void jumpToPage(uint64_t pageIndex);
  // Space: one screen down (up with Shift), less a little overlap; false at the end.
  bool scrollByScreen(bool up);
  [[nodiscard]] std::shared_ptr<zd::PDFViewState> currentState();
  void restoreState(std::shared_ptr<zd::PDFViewState> const& state);

  // ---- Positions, sync, clicks, selection ----
  [[nodiscard]] bool showingSomething() const;
  [[nodiscard]] uint64_t numberOfPages() const;
  [[nodiscard]] hxc::Rect mediaBoxForPage(uint64_t page) const;
  // A point of this view: the page number (0 for none) and the page-space point.
  [[nodiscard]] std::pair<uint64_t, hxc::Point> pageAndPositionForPoint(hxc::Point viewPoint) const;
  [[nodiscard]] std::pair<uint64_t, hxc::Point> pageAndPositionForPagesViewPoint(hxc::Point point, bool lowerHalf) const;
  [[nodiscard]] hxc::Rect documentViewRectForRect(hxc::Rect const& rect, uint64_t page) const;
  [[nodiscard]] static hxc::Point pageTopPoint() { return hxc::Point(0.35, 0.0); }
  [[nodiscard]] static hxc::Point pagePositionEstimationPoint() { return hxc::Point(0.35, 0.5); }
  [[nodiscard]] hxc::Rect effectiveBounds() const { return bounds(); }
  [[nodiscard]] zd::ViewerPosition currentInterpolatedPagePosition(hxc::Point proportional, double* xCoordinate = nullptr) const;
  void alignVerticalLine(double proportion, zd::ViewerPosition const& position);
  // Scrolls the position into view as little as needed, or (nearTop) to a margin below the top.
  void synctexJumpToViewerPosition(zd::ViewerPosition const& position, bool nearTop = false);
  void displaySynctexIndicator(hxc::Rect const& rect);
  void clearIndicator();
  [[nodiscard]] ZDOSXView* indicatorView() const { return _indicatorView; }
  void inspectPage(uint64_t page, hxc::Point point, QString* leading, QString* trailing);
  void didClickInThisView();
  void clearAllSelections();
  [[nodiscard]] QString selectedText();
  void copy();
  [[nodiscard]] QMenu* menuForPoint(hxc::Point viewPoint);
  void clickedSync();
  // Prints the document; without a printer (or when asked) into a PDF file.
  bool print(QString const& pdfFilePath = QString());

  // Link targets that are URLs: http, https and mailto open at once; other schemes go through the
  // confirmation first (a dialog by default) and open only when it agrees.
  void setLinkOpener(std::function<void(QUrl const&)> opener) { _linkOpener = std::move(opener); }
  void setLinkConfirmation(std::function<bool(QUrl const&)> confirmation) { _linkConfirmation = std::move(confirmation); }

  // ---- Page views and layers, for the pane and tests ----
  [[nodiscard]] std::map<uint64_t, ZDOSXDisplayablePageView*> const& pageViews() const { return _pageViews; }
  [[nodiscard]] std::set<uint64_t> const& lastVisiblePages() const { return _lastVisiblePages; }
  [[nodiscard]] std::set<uint64_t> const& forcedVisiblePages() const { return _forcedVisiblePages; }
  [[nodiscard]] zd::DisplayableLayout const& cachedLayout() const { return _cachedLayout; }
  [[nodiscard]] size_t pagePoolCount() const { return _pagePool.size(); }
  [[nodiscard]] bool lastTransitionAnimated() const { return _lastTransitionAnimated; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> const& separatorObservableValue() const { return _separatorObservable; }
  [[nodiscard]] size_t shadowCount() const { return _shadowViews.size(); }
  [[nodiscard]] zdui::appkit::View* pagesView() const;

  // ZDOSXDisplayablePageViewDelegate
  QObject* pageViewDelegateObject() override { return this; }
  bool pageViewHandleLeftMouseDown(ZDOSXDisplayablePageView* pageView, QMouseEvent* event) override;
  void jumpToLink(zd::DisplayableHyperlink const& link) override;
  QMenu* pageViewRightClickMenu(ZDOSXDisplayablePageView* pageView, hxc::Point location) override;
  std::shared_ptr<hxc::ObservableValue<bool>> gridModeObservable() override { return _gridModeObservable; }
  std::shared_ptr<hxc::ObservableValue<bool>> separatorObservable() override { return _separatorObservable; }

  void didScroll();
  void updateExternalDisplays();

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  [[nodiscard]] ZDOSXViewerDelegate* liveDelegate() const { return _delegateObject ? _delegate : nullptr; }
  void _applyGeometry();        // widgets from the document-unit model
  void _placePageView(ZDOSXDisplayablePageView* view);
  [[nodiscard]] hxc::Rect _widgetFrameForLayoutFrame(hxc::Rect const& layoutFrame) const;
  void _updateScrollers();
  void _setClipOrigin(hxc::Point origin); // constrained, applied, then didScroll
  [[nodiscard]] hxc::Point _pagesViewPointFromViewPoint(hxc::Point point) const;
  void _openURLLink(QString const& url);

  std::map<uint64_t, ZDOSXDisplayablePageView*> _pageViews;
  ZDOSXViewerDelegate* _delegate = nullptr;
  QPointer<QObject> _delegateObject;
  std::shared_ptr<hxc::ObservableValue<bool>> _gridModeObservable;
  std::shared_ptr<hxc::ObservableValue<bool>> _separatorObservable;
  uint64_t _basePageForNonContinuousLayout = 0;
  int64_t _animationContextCount = 0;
  zd::EDisplayablePageMode _layoutType = zd::kDisplayablePageModeSingleContinuous;
  std::vector<std::function<void()>> _queuedAnimationCompletionBlocks;
  std::vector<ZDOSXDisplayablePageView*> _pagePool;
  ZDOSXView* _background = nullptr;
  ZDOSXDisplayableClipView* _clipView = nullptr;
  ZDOSXDisplayableDocumentView* _docView = nullptr;
  zdui::appkit::View* _shadowsView = nullptr;
  zdui::appkit::View* _overlayView = nullptr;
  zdui::appkit::View* _pagesView = nullptr;
  QScrollBar* _verticalScroller = nullptr;
  QScrollBar* _horizontalScroller = nullptr;
  bool _updatingScrollers = false;
  std::shared_ptr<zd::DisplayableDocument> _displayedDocument;
  std::map<ZDOSXDisplayablePageView*, ZDOSXShadowView*> _shadowViews;
  zd::DisplayableLayout _cachedLayout;
  std::set<uint64_t> _forcedVisiblePages;
  std::set<uint64_t> _lastVisiblePages;
  hxc::Point _menuOriginatingPoint;
  QPointer<QMenu> _menu;
  ZDOSXView* _indicatorView = nullptr;
  hxc::Rect _indicatorRect;
  // The scroll model.
  hxc::Size _documentSize;
  hxc::Point _clipOrigin;
  double _magnification = 1.0;
  bool _allowsMagnification = true;
  bool _lastTransitionAnimated = false;
  struct AnimatedMove {
    QPointer<ZDOSXDisplayablePageView> view;
    hxc::Rect from; // the widget frame it moves from
  };
  double _animationDuration = 0.3;
  std::vector<AnimatedMove> _animatedMoves;        // gathered while a group is open
  std::set<ZDOSXDisplayablePageView*> _animatingViews; // moved by the running animation
  std::shared_ptr<ZDOutputViewerRendererQueues> _rendererQueues = ZDOutputViewerRendererQueues::standard();
  std::function<void(QUrl const&)> _linkOpener;
  std::function<bool(QUrl const&)> _linkConfirmation;
};

// Layouts compare equal with the same pages at exactly equal rectangles and the same content size.
[[nodiscard]] bool ZDDisplayableLayoutsEqual(zd::DisplayableLayout const& a, zd::DisplayableLayout const& b);
