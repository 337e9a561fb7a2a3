// ZDOSXPDFView: one complete output pane: the PDF toolbar (ZDOSXPDFViewToolbar) across the top
// and, below it, the page viewer (ZDOSXDisplayableView) or the notice that no PDF exists yet.
// The project window holds the main pane; the view manager (ZDOSXPDFViewManager) makes it and
// one more per external screen the output is sent to.
//
// The pane turns toolbar actions into viewer operations and keeps what lies between the viewer
// and the workspace: the zoom ladder, the toolbar's page and zoom entries, the editor-PDF scroll
// lock, the jump from a click in the output to the source (Ctrl-click, or any click with the
// single-click setting), grid mode entered from the toolbar with a return to the state before,
// and the relay of visible-page changes, reveal requests and live-typeset pause changes to
// handlers the manager installs.
//
// Threads: the main thread only.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <utility>

#include "core/display/PDFViewState.h"
#include "core/display/SyncDatabase.h"
#include "core/display/WorkspaceOutputViewDisplay.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFViewToolbar.h"

class ZDOSXLabel;
class ZDOSXPlaceholderView;
class ZDOSXTessellation;
class ZDOSXPDFViewManager;
class ZDOSXDisplayFrameScreen;
class QWidget;

class ZDOSXPDFView : public ZDOSXView, public ZDOSXViewerDelegate, public ZDOSXPDFToolbarDelegate {
public:
  static constexpr double minZoomPercentage = 10.0;
  static constexpr double maxZoomPercentage = 2000.0;
  // The scales of the zoom buttons.
  [[nodiscard]] static std::vector<double> const& zoomLadder();
  // One rung up or down from a scale (a scale less than 0.01 below a rung stands on it).
  [[nodiscard]] static double zoomInScale(double current);
  [[nodiscard]] static double zoomOutScale(double current);

  ZDOSXPDFView(hxc::Rect const& frame, bool mainView);
  ~ZDOSXPDFView() override;

  // ---- Output ----
  bool showDisplayable(std::shared_ptr<zd::DisplayableDocument> document);
  [[nodiscard]] bool displayingDocument() const { return _displayView->showingSomething(); }
  bool print(QString const& pdfFilePath = QString()) { return _displayView->print(pdfFilePath); }
  void bringIntoFocus();
  [[nodiscard]] ZDOSXDisplayableView* displayView() const { return _displayView; }
  [[nodiscard]] ZDOSXPDFViewToolbar* toolbar() const { return _toolbar; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }

  // ---- Zoom ----
  double zoomScale() override { return _displayView->zoomScale(); }
  void setZoomScale(double scale) override;
  void contentViewZoomChanged() override { setZoomScale(_displayView->zoomScale()); }
  // The scale of the page as a person reads it (1: the page at its real size), which the zoom
  // label, its entry and the zoom buttons speak in; the magnification is relative to the page
  // fitted to the pane.
  [[nodiscard]] double realScale() { return zoomScale() * _displayView->fittedPageScale(); }
  void setRealScale(double scale) { setZoomScale(scale / _displayView->fittedPageScale()); }
  void zoomInPressed() override { setRealScale(zoomInScale(realScale())); }
  void zoomOutPressed() override { setRealScale(zoomOutScale(realScale())); }
  uint64_t getDisplayValueForZoomController(ZDOSXPDFViewToolbarInputController* controller) override;
  void zoomControllerSetValue(ZDOSXPDFViewToolbarInputController* controller, uint64_t value) override;
  // The same by tag (0 zoom percentage of the real size, 1 page number).
  [[nodiscard]] uint64_t displayValueForTag(int64_t tag);
  void setValueForTag(int64_t tag, uint64_t value);

  // ---- Pages ----
  void firstPageButtonPressed() override { (void)_displayView->jumpToFirstPage(); }
  void previousPageButtonPressed() override { (void)_displayView->jumpToPreviousPage(); }
  void nextPageButtonPressed() override { (void)_displayView->jumpToNextPage(); }
  void lastPageButtonPressed() override { (void)_displayView->jumpToLastPage(); }
  [[nodiscard]] zd::ViewerPosition currentPageEstimationPosition() const;
  [[nodiscard]] std::pair<int64_t, int64_t> currentPageInfo() const;
  // Zero-based indices: (first, count).
  [[nodiscard]] std::pair<uint64_t, uint64_t> visiblePages() const;
  void visiblePagesDidChange();
  void notifyLiveTypesetOfChange();

  // ---- Scroll lock and sync ----
  [[nodiscard]] bool editorPDFScrollLockOn() const { return _editorPDFScrollLockOn; }
  void setEditorPDFScrollLockOn(bool on);
  void editorPDFScrollLockPressed() override { setEditorPDFScrollLockOn(!_editorPDFScrollLockOn); }
  [[nodiscard]] bool thisViewAutosyncing() const { return _toolbar->editorPDFScrollLockOn(); }
  void editorPDFScrollLockUpdate();
  void contentViewDidScroll() override;
  bool handleLeftMouseDown(Qt::KeyboardModifiers modifiers, hxc::Point viewPoint) override;
  bool handleSynctexFromMenuEvent(hxc::Point viewPoint) override;
  // nearTop: an exact position comes near the top of the pane, not just into view.
  void syncJump(zd::ViewerPosition const& position, bool onlyIfAutosyncing, bool nearTop = false);
  [[nodiscard]] zd::ViewerPosition currentInterpolatedPagePosition() const;

  // ---- Grid mode and state ----
  void gridModeUpdated() override { _toolbar->setGridMode(_displayView->gridMode()); }
  void gridModePressed() override;
  void showLastStateBeforeEnteringGridMode() override;
  [[nodiscard]] std::shared_ptr<zd::PDFViewState> currentState() { return _displayView->currentState(); }
  void restoreState(std::shared_ptr<zd::PDFViewState> const& state);

  // ---- Handlers and typesetting state ----
  void setDisplayUpdateHandler(std::function<void()> handler) { _visibilityHandler = std::move(handler); }
  void setRevealPDFHandler(std::function<void()> handler) { _revealPDFHandler = std::move(handler); }
  void setLiveTypesetPauseStateChangeHandler(std::function<void(bool)> handler) {
    _liveTypesetPauseStateChangeHandler = std::move(handler);
  }
  void clickedRevealPDFInFinder() override;
  void liveTypesetPauseStateChanged(bool paused) override;
  // The toolbar's flags, and the notice under it: typesetting held after a crash, or pages that
  // an earlier run made (the last one stopped at a fatal error), or the last run aborted.
  void updateFromTypesetControllerState(zd::WorkspaceDisplayTypesetState const& state);
  // The notice shown under the toolbar; empty while none is.
  [[nodiscard]] QString noticeText() const;
  // Whether the window's document is typeset at all. A build script opened in a window of its
  // own is not: its pane stays empty (no toolbar, no pages, no notice that no PDF exists yet).
  [[nodiscard]] bool documentTypesettable() const { return _documentTypesettable; }
  void setDocumentTypesettable(bool typesettable);

  // ---- External screens and the manager ----
  [[nodiscard]] std::shared_ptr<ZDOSXDisplayFrameScreen> const& attachedDisplayFrame() const { return _displayFrame; }
  void setAttachedDisplayFrame(std::shared_ptr<ZDOSXDisplayFrameScreen> frame);
  void frameDidDie();
  void clickedCloseMonitor() override;
  void clickedScreenMenu(QPoint globalPosition) override;
  [[nodiscard]] bool isMainView() const { return _mainView; }
  [[nodiscard]] QWidget* attachedWindowController() const { return _attachedWindowController; }
  void setAttachedWindowController(QWidget* window) { _attachedWindowController = window; }
  [[nodiscard]] ZDOSXPDFViewManager* manager() const;
  void setManager(ZDOSXPDFViewManager* manager);

  QObject* toolbarDelegateObject() override { return this; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  // The notice for the typesetting state and whether pages show.
  void _updateNotice();
  // Shows the notice's tile, as tall as its text wrapped to the pane's width, or takes it away.
  void _layoutNotice();
  // The pages or the notice that no PDF exists, as the document shown and the typesettable
  // state have them.
  void _updateContentVisibility();

  ZDOSXDisplayableView* _displayView = nullptr;
  std::shared_ptr<ZDOSXDisplayFrameScreen> _displayFrame;
  ZDOSXPlaceholderView* _placeholderView = nullptr;
  bool _mainView;
  double _cachedZoomScale = 1.0;
  zdui::appkit::View* _contentCarrier = nullptr;
  std::function<void()> _visibilityHandler;
  std::function<void()> _revealPDFHandler;
  std::function<void(bool)> _liveTypesetPauseStateChangeHandler;
  ZDOSXPDFViewToolbar* _toolbar = nullptr;
  ZDOSXTessellation* _tessellation = nullptr;
  ZDOSXTilePtr _toolbarTile, _contentCarrierTile, _noticeTile;
  ZDOSXLabel* _noticeLabel = nullptr;
  bool _heldAfterCrash = false;
  bool _pagesStale = false;
  bool _lastRunAborted = false;
  bool _documentTypesettable = true;
  bool _documentAccepted = false; // the viewer took the last document shown
  std::shared_ptr<zd::PDFViewState> _lastStateShowingBeforeEnteringGridMode;
  bool _editorPDFScrollLockOn = false;
  QPointer<QWidget> _attachedWindowController;
  QPointer<QObject> _manager;
};
