// ZDOSXPDFViewToolbar: the bar across the top of every PDF pane: page navigation with the page
// label, zoom buttons with the percentage label, the grid button, the editor-PDF scroll lock,
// reveal-in-file-manager and external displays (main pane) or close (a pane on another screen),
// and the live-typeset pause button. It keeps display state only, chooses which controls show,
// draws their images, and reports every click to its delegate, the pane. A click on the page or
// zoom label opens ZDOSXPDFViewToolbarInputController in a popover, where the user types a page
// number or a percentage.
//
// The pause button shows the state pushed to it (setLiveTypesetPaused, from the typeset
// controller's state); a click flips it at once and tells the delegate, and the next pushed
// state settles it, so every pane shows "paused" whenever live typesetting is paused.
//
// Threads: the main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/appkit/Popover.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tiles/ZDOSXTile.h"

class QLineEdit;
class QToolButton;
class ZDOSXLabel;
class ZDOSXClickableView;
class ZDOSXTessellation;
class ZDOSXPopover;
class ZDOSXPDFViewToolbarInputController;

class ZDOSXPDFViewToolbarInputDelegate {
public:
  virtual ~ZDOSXPDFViewToolbarInputDelegate() = default;
  [[nodiscard]] virtual uint64_t getDisplayValueForZoomController(ZDOSXPDFViewToolbarInputController* controller) = 0;
  virtual void zoomControllerSetValue(ZDOSXPDFViewToolbarInputController* controller, uint64_t value) = 0;
};

class ZDOSXPDFToolbarDelegate : public ZDOSXPDFViewToolbarInputDelegate {
public:
  [[nodiscard]] virtual QObject* toolbarDelegateObject() = 0;
  virtual void gridModePressed() = 0;
  virtual void showLastStateBeforeEnteringGridMode() = 0;
  virtual void zoomInPressed() = 0;
  virtual void zoomOutPressed() = 0;
  virtual void editorPDFScrollLockPressed() = 0;
  virtual void clickedScreenMenu(QPoint globalPosition) = 0;
  virtual void clickedCloseMonitor() = 0;
  virtual void firstPageButtonPressed() = 0;
  virtual void previousPageButtonPressed() = 0;
  virtual void nextPageButtonPressed() = 0;
  virtual void lastPageButtonPressed() = 0;
  virtual void clickedRevealPDFInFinder() = 0;
  virtual void liveTypesetPauseStateChanged(bool paused) = 0;
};

// The entry in the popover: digits only, every change applied at once.
class ZDOSXPDFViewToolbarInputController : public QWidget, public zdui::appkit::PopoverContent {
public:
  ZDOSXPDFViewToolbarInputController(ZDOSXPDFToolbarDelegate* delegate, QObject* delegateObject, int64_t tag);
  [[nodiscard]] int64_t tag() const { return _tag; }
  [[nodiscard]] QLineEdit* textField() const { return _textField; }
  [[nodiscard]] hxc::Size recommendedSize() const override;
  // Whether an edit putting the replacement in may happen: digits only.
  [[nodiscard]] static bool shouldChangeText(QString const& replacement);

private:
  void textDidChange(QString const& text);

  ZDOSXPDFToolbarDelegate* _delegate;
  QPointer<QObject> _delegateObject;
  QLineEdit* _textField = nullptr;
  double _padding = 5.0;
  int64_t _tag;
};

class ZDOSXPDFViewToolbar : public ZDOSXView {
public:
  ZDOSXPDFViewToolbar(hxc::Rect const& frame, bool mainView, ZDOSXPDFToolbarDelegate* delegate);
  ~ZDOSXPDFViewToolbar() override;

  void setPageNumberCount(int64_t page, int64_t count);
  void setPdfScaleFactor(double scale);
  void setGridMode(bool gridMode);
  void setHavePageInformation(bool have);
  void setHaveZoomInformation(bool have);
  void updatePdfDirty(bool dirty);
  [[nodiscard]] bool editorPDFScrollLockOn() const { return _scrollLockOn; }
  void setEditorPDFScrollLockOn(bool on);
  [[nodiscard]] bool liveTypesetCurrentlyPaused() const { return _liveTypesetCurrentlyPaused; }
  void setLiveTypesetPaused(bool paused);
  [[nodiscard]] bool shouldDisplayZoomControls() const { return _haveZoomInformation && !_gridMode; }
  [[nodiscard]] bool shouldDisplayPageControls() const { return _havePageInformation && !_gridMode; }
  void updateControlVisibility();
  void updateControlls();
  void updateScrollLockImage();
  void updateGridModeImage();
  void updateOpenInFinderImage();
  void updateLiveTypesetPauseButton();
  void showControllerOfType(int64_t tag, zdui::appkit::View* control);

  // Controls, for the pane and tests.
  [[nodiscard]] ZDOSXLabel* pageLabel() const { return _pageLabel; }
  [[nodiscard]] ZDOSXLabel* zoomLabel() const { return _zoomLabel; }
  [[nodiscard]] ZDOSXClickableView* pageLabelContainer() const { return _pageLabelContainer; }
  [[nodiscard]] ZDOSXClickableView* zoomLabelContainer() const { return _zoomLabelContainer; }
  [[nodiscard]] QToolButton* gridModeButton() const { return _gridModeButton; }
  [[nodiscard]] QToolButton* zoomInButton() const { return _zoomInButton; }
  [[nodiscard]] QToolButton* zoomOutButton() const { return _zoomOutButton; }
  [[nodiscard]] QToolButton* firstPageButton() const { return _firstPageButton; }
  [[nodiscard]] QToolButton* previousPageButton() const { return _previousPageButton; }
  [[nodiscard]] QToolButton* nextPageButton() const { return _nextPageButton; }
  [[nodiscard]] QToolButton* lastPageButton() const { return _lastPageButton; }
  [[nodiscard]] QToolButton* scrollLockButton() const { return _editorPDFScrollLockButton; }
  [[nodiscard]] QToolButton* externalDisplaysButton() const { return _externalDisplaysButton; }
  [[nodiscard]] QToolButton* closeExternalDisplayButton() const { return _closeExternalDisplayButton; }
  [[nodiscard]] QToolButton* revealPDFButton() const { return _revealPDFInFinderButton; }
  [[nodiscard]] QToolButton* liveTypesetPauseButton() const { return _liveTypesetPauseButton; }
  [[nodiscard]] ZDOSXPDFViewToolbarInputController* controller() const { return _controller; }
  [[nodiscard]] ZDOSXTessellation* tessellation() const { return _tessellation; }
  [[nodiscard]] uint64_t zoomLabelTextChanges() const { return _zoomLabelTextChanges; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  QToolButton* _makeButton(hxc::Size size, bool toggle, QString const& tooltip, QString const& accessibility,
                           void (ZDOSXPDFViewToolbar::*action)(), ZDOSXTilePtr* tile, double tileWidth,
                           ZDEdgeInsets insets, int64_t priority);
  [[nodiscard]] ZDOSXPDFToolbarDelegate* liveDelegate() const { return _delegateObject ? _delegate : nullptr; }
  void _gridClicked();
  void _pauseClicked();
  void _firstClicked();
  void _previousClicked();
  void _nextClicked();
  void _lastClicked();
  void _revealClicked();
  void _zoomInClicked();
  void _zoomOutClicked();
  void _screenMenuClicked();
  void _closeClicked();
  void _scrollLockClicked();
  void _setButtonImage(QToolButton* button, QImage const& image);

  ZDOSXPDFToolbarDelegate* _delegate;
  QPointer<QObject> _delegateObject;
  ZDOSXTessellation* _tessellation = nullptr;
  ZDOSXLabel* _pageLabel = nullptr;
  ZDOSXLabel* _zoomLabel = nullptr;
  ZDOSXClickableView* _pageLabelContainer = nullptr;
  ZDOSXClickableView* _zoomLabelContainer = nullptr;
  QToolButton* _editorPDFScrollLockButton = nullptr;
  QToolButton* _gridModeButton = nullptr;
  QToolButton* _zoomInButton = nullptr;
  QToolButton* _zoomOutButton = nullptr;
  QToolButton* _firstPageButton = nullptr;
  QToolButton* _previousPageButton = nullptr;
  QToolButton* _nextPageButton = nullptr;
  QToolButton* _lastPageButton = nullptr;
  QToolButton* _externalDisplaysButton = nullptr;
  QToolButton* _closeExternalDisplayButton = nullptr;
  QToolButton* _revealPDFInFinderButton = nullptr;
  QToolButton* _liveTypesetPauseButton = nullptr;
  ZDOSXPDFViewToolbarInputController* _controller = nullptr;
  std::unique_ptr<ZDOSXPopover> _popover;
  double _pdfScaleFactor = -1000.0;
  bool _gridMode = false;
  bool _havePageInformation = false;
  bool _haveZoomInformation = false;
  bool _mainView;
  bool _pdfIsDirty = false;
  bool _scrollLockOn = false;
  bool _liveTypesetCurrentlyPaused = false;
  uint64_t _zoomLabelTextChanges = 0;
  ZDOSXTilePtr _rightOfZoomSeparator, _rightOfPageGroupSeparator;
  ZDOSXTilePtr _zoomOutTile, _zoomInTile, _zoomLabelTile, _pageLabelTile, _firstPageButtonTile, _previousPageButtonTile,
      _nextPageButtonTile, _lastPageButtonTile, _editorPDFScrollLockTile, _externalDisplaysTile, _gridModeTile,
      _openInFinderTile, _closeExternalDisplayTile, _liveTypesetPauseButtonTile;
};
