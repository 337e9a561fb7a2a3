// ZDOSXPDFViewManager: the PDF panes of one project window: the main pane, which the window
// places in its PDF area, and any number of panes shown full screen on other screens. It is the
// core's output display (zd::WorkspaceOutputViewDisplay): every output the workspace pushes,
// every sync jump and every save or restore of the viewer state arrives here and goes to the
// panes. It keeps the handlers and the typesetting state each pane needs, so a pane made later
// gets the same, builds the menu of external displays, and opens and closes the windows on
// other screens.
//
// Threads: the main thread (the core's application queue).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/display/WorkspaceOutputViewDisplay.h"
#include "platform/appkit/Window.h"

class QMenu;
class ZDOSXPDFView;
class ZDOSXDisplayFrameManager;
class ZDOSXDisplayFrameScreen;
namespace zd {
class DisplayableDocument;
}

// The borderless window of a pane on another screen; it takes keyboard focus.
class ZDOSXPDFViewManagerExternalDisplayWindow : public zdui::appkit::Window {
public:
  explicit ZDOSXPDFViewManagerExternalDisplayWindow(hxc::Rect const& contentRect);
};

class ZDOSXPDFViewManager : public QObject, public zd::WorkspaceOutputViewDisplay {
public:
  ZDOSXPDFViewManager();
  ~ZDOSXPDFViewManager() override;

  // zd::WorkspaceOutputViewDisplay
  std::shared_ptr<zd::SyncTexHubProtocol> synctexController() override { return _synctexHub.lock(); }
  void setSynctexController(std::shared_ptr<zd::SyncTexHubProtocol> const& hub) override { _synctexHub = hub; }
  bool showDisplayable(std::shared_ptr<zd::DisplayOutput> const& output) override;
  void syncJump(zd::ViewerPosition const& position, bool onlyIfAutosyncing) override;
  void syncJumpNearTop(zd::ViewerPosition const& position) override;
  zd::ViewerPosition currentInterpolatedPagePosition() override;
  void restorePDFViewToState(std::shared_ptr<zd::PDFViewState> const& state) override;
  std::shared_ptr<zd::PDFViewState> currentPDFState() override;
  void setDisplayUpdateHandler(std::function<void()> const& handler) override;

  // The same for a displayable document already made (tests and the own engine's outputs).
  bool showDisplayableDocument(std::shared_ptr<zd::DisplayableDocument> const& document);

  [[nodiscard]] ZDOSXPDFView* primaryPDFView() const { return _primaryView; }
  [[nodiscard]] std::vector<ZDOSXPDFView*> externalViews() const;
  [[nodiscard]] std::vector<ZDOSXPDFView*> const& pdfViews() const { return _pdfViews; }
  [[nodiscard]] bool multipleDisplaysVisible() const { return _pdfViews.size() > 1; }
  [[nodiscard]] ZDOSXPDFView* activePdfView() const;
  void didUpdatePrimaryViewVisibility();
  void setRevealPDFHandler(std::function<void()> handler);
  void setLiveTypesetPauseStateChangeHandler(std::function<void(bool)> handler);
  void updateFromTypesetControllerState(zd::WorkspaceDisplayTypesetState const& state);
  // Whether the window's document is typeset at all, for every pane (ZDOSXPDFView).
  [[nodiscard]] bool documentTypesettable() const { return _documentTypesettable; }
  void setDocumentTypesettable(bool typesettable);
  void restoreState(std::shared_ptr<zd::PDFViewState> const& state) { restorePDFViewToState(state); }
  void closeAllExternalViews();

  ZDOSXPDFView* makePdfViewIsMain(bool main);
  // The external-displays menu for a window; owned by the manager until the next one.
  [[nodiscard]] QMenu* displayMenuForWindow(QWidget* window);
  [[nodiscard]] std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> const& cachedAvailableFrames() const {
    return _cachedAvailableFrames;
  }
  // Opens a pane full screen on the frame's screen; false when the screen is gone.
  bool setupDisplayFrame(std::shared_ptr<ZDOSXDisplayFrameScreen> const& frame);
  void closeExternalPdfViewAndWindow(ZDOSXPDFView* view);

private:
  std::vector<ZDOSXPDFView*> _pdfViews;
  std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> _cachedAvailableFrames;
  ZDOSXPDFView* _primaryView = nullptr;
  std::shared_ptr<zd::DisplayableDocument> _displayableDocument;
  ZDOSXDisplayFrameManager* _displayManager = nullptr;
  std::weak_ptr<zd::SyncTexHubProtocol> _synctexHub;
  std::function<void()> _visibilityHandler;
  zd::WorkspaceDisplayTypesetState _typesetState;
  bool _documentTypesettable = true;
  std::function<void()> _revealPdfHandler;
  std::function<void(bool)> _liveTypesetPauseStateChangeHandler;
  QPointer<QMenu> _menu;
};
