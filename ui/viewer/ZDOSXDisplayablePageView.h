// ZDOSXDisplayablePageView: one page of typeset output at whatever size its frame gives it. It
// owns the page's renderer (ZDOutputViewerRenderer), which draws the page directly or from a
// background bitmap, and keeps on top of the page: one clickable zone per hyperlink
// (ZDOSXDisplayableLinkView, when link highlighting is on), the text selection as translucent
// rectangles driven by a lazily made zd::DisplayableSelectController, and in grid mode a
// page-number strip while the pointer is over the page.
//
// Coordinates: page space is the page's pageRect (y upwards); the view's own coordinates are
// unflipped too, and the mapping between them is a pure per-axis scale of the sizes.
//
// Ownership: the multi-page viewer owns its page views (Qt parent); the delegate is held weakly
// (through its QObject). Threads: the main thread only.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/ObservableValue.h"
#include "core/display/Displayable.h"
#include "ui/kit/base/ZDOSXControl.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/viewer/ZDOutputViewerRenderer.h"

class QMenu;
class QMouseEvent;
class ZDOSXLabel;
class ZDOSXDisplayablePageView;
namespace zd {
class DisplayableSelectController;
}

class ZDOSXDisplayablePageViewDelegate {
public:
  virtual ~ZDOSXDisplayablePageViewDelegate() = default;
  // The object whose life the delegate shares (the page view holds it weakly).
  [[nodiscard]] virtual QObject* pageViewDelegateObject() = 0;
  // Asked first on every left mouse-down; true means the delegate took the click.
  virtual bool pageViewHandleLeftMouseDown(ZDOSXDisplayablePageView* pageView, QMouseEvent* event) = 0;
  virtual void jumpToLink(zd::DisplayableHyperlink const& link) = 0;
  // The context menu for the event (the page view's location), or none.
  [[nodiscard]] virtual QMenu* pageViewRightClickMenu(ZDOSXDisplayablePageView* pageView, hxc::Point location) = 0;
  [[nodiscard]] virtual std::shared_ptr<hxc::ObservableValue<bool>> gridModeObservable() = 0;
  [[nodiscard]] virtual std::shared_ptr<hxc::ObservableValue<bool>> separatorObservable() = 0;
};

// One link's hot zone: a rounded rectangle that turns brand blue at 0.3 under the pointer and
// follows the link on a mouse-down.
class ZDOSXDisplayableLinkView : public ZDOSXControl {
public:
  explicit ZDOSXDisplayableLinkView(hxc::Rect const& frame);
  void click() { (void)invokeTargetAction(nullptr); }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseOccupancyChanged() override;
};

class ZDOSXDisplayablePageView : public ZDOSXView, public ZDOutputViewerRendererDelegate {
public:
  ZDOSXDisplayablePageView(hxc::Rect const& frame, ZDOSXDisplayablePageViewDelegate* delegate, bool highlightingLinks,
                           bool forceAllDrawingInForeground,
                           std::shared_ptr<ZDOutputViewerRendererQueues> queues = ZDOutputViewerRendererQueues::standard());
  ~ZDOSXDisplayablePageView() override;

  [[nodiscard]] std::shared_ptr<zd::DisplayablePage> page() const { return _backgroundRenderer->page(); }
  void setPage(std::shared_ptr<zd::DisplayablePage> page);
  [[nodiscard]] bool gridModeEnabled() const { return _gridModeObservable && _gridModeObservable->value(); }

  // The frame given in layout units by the multi-page viewer (before magnification).
  [[nodiscard]] hxc::Rect layoutFrame() const { return _layoutFrame; }
  void setLayoutFrame(hxc::Rect const& frame) { _layoutFrame = frame; }

  void updateFromGridMode();
  void updateFromSeparatorMode() { setNeedsDisplay(); }
  void updateVisibilityOfPageNumber();

  void updateLinkRects();
  void jumpToLink(zd::DisplayableHyperlink const& link);
  [[nodiscard]] std::vector<ZDOSXDisplayableLinkView*> const& links() const { return _links; }

  [[nodiscard]] std::shared_ptr<zd::DisplayableSelectController> selectController();
  [[nodiscard]] bool hasSelectController() const { return _lazySelectController != nullptr; }
  void clearSelection();
  void updateSelectionRects();
  void updateSelectionRectsFromController(std::shared_ptr<zd::DisplayableSelectController> const& controller);
  [[nodiscard]] ZDOSXView* createSelectionView();
  void appendSelectedTextToCopyString(QString& string);
  [[nodiscard]] std::vector<ZDOSXView*> const& selectionRects() const { return _selectRects; }

  // Page space <-> view space.
  [[nodiscard]] hxc::Point pagePointOnView(hxc::Point const& point) const;
  [[nodiscard]] hxc::Rect pageRectOnView(hxc::Rect const& rect) const;
  [[nodiscard]] hxc::Point viewPointOnPage(hxc::Point const& point) const;
  [[nodiscard]] hxc::Point eventPointOnPage(QMouseEvent const& event) const;

  // The mouse as the platform delivers it (also what tests call): clickCount 2 selects words.
  void pageMouseDown(QMouseEvent* event, hxc::Point location, int clickCount, bool shift);
  void pageMouseDragged(hxc::Point location);
  void pageMouseUp();

  void possibleSizeChange() { updatePageImageIfNecessary(); }
  void updatePageImageIfNecessary();

  [[nodiscard]] std::shared_ptr<ZDOutputViewerRenderer> const& renderer() const { return _backgroundRenderer; }
  [[nodiscard]] ZDOSXLabel* pageNumberLabel() const { return _pageNumberLabel; }
  [[nodiscard]] QString accessibilityValue();
  // Whether drawing would put the separator line on top now.
  [[nodiscard]] bool separatorShown() const;

  ZDOutputViewerRendererSpec currentRequiredImageSpec() override;
  void forceRedraw() override { setNeedsDisplay(); }

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void mouseOccupancyChanged() override { updateVisibilityOfPageNumber(); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A page view leaves the screen hidden (scrolled out, or back in the view pool): its render
  // still waiting for a worker is dropped.
  void hideEvent(QHideEvent* event) override;

private:
  [[nodiscard]] ZDOSXDisplayablePageViewDelegate* liveDelegate() const {
    return _delegateObject ? _delegate : nullptr;
  }

  std::shared_ptr<zd::DisplayableSelectController> _lazySelectController;
  std::shared_ptr<hxc::Deferred> _selectToken;
  std::vector<ZDOSXView*> _selectRects;
  ZDOSXDisplayablePageViewDelegate* _delegate = nullptr;
  QPointer<QObject> _delegateObject;
  std::vector<ZDOSXDisplayableLinkView*> _links;
  std::shared_ptr<hxc::ObservableValue<bool>> _gridModeObservable;
  std::shared_ptr<hxc::Deferred> _modeToken;
  std::shared_ptr<hxc::Deferred> _separatorToken;
  std::shared_ptr<hxc::ObservableValue<bool>> _separatorObservable;
  ZDOSXLabel* _pageNumberLabel = nullptr;
  std::shared_ptr<ZDOutputViewerRenderer> _backgroundRenderer;
  bool _highlightingLinks;
  bool _dragging = false;
  hxc::Rect _layoutFrame;
};
