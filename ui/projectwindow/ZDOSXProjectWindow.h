// ZDOSXProjectWindow: the window of one open project. It builds and owns every view of the
// project: the toolbar at the top (the platform's toolbar strip above the content view, or a
// band of toolbarHeight at the top of the content view that a toolbar view fills); below it a
// vertical tessellation holding the workspace tab bar (27 high, hidden while the project has
// no tab to choose between) over a three-pane split view: the outline pane with the project
// sidebar, the editor and the output pane with the primary PDF view.
//
// Two kinds: a full window, made for a workspace controller (toolbar, sidebar, an editor
// display handed to the controller, the typeset settings observed), and a lightweight one,
// made without a controller for a single document outside any project (no toolbar, no
// sidebar: its outline counts as hidden and cannot be shown; the tab bar shows nothing).
//
// The panes (ZDOSXProjectWindowPanes.cpp): pane layouts 0 (editor only), 1 (editor and
// output side by side) and 2 (output only); the outline shown and hidden with its width
// remembered; divider limits of 160; the pane shortcuts; the precise layout state a live
// resize keeps; and the window state kept in the project record (frame, outline width and
// pane layout), restored onto the screens there are now: a frame saved on a screen that has
// gone moves onto the nearest screen's visible area.
//
// Threads: the main thread only. Ownership: the window controller owns the window; the window
// keeps the workspace controller by shared pointer; every observer and block that calls back
// into the window holds it weakly.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/Geometry.h"
#include "platform/appkit/Window.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/projectwindow/ZDOSXProjectWindowSplitView.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbarLink.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"

class ZDOSXPDFView;
class ZDOSXPDFViewManager;
class ZDOSXProjectWindowToolbar;
class ZDOSXWorkspaceTabBar;

namespace zd {
class EditorDisplayProtocolCocoaAdaptor;
class TypesetLog;
class Workspace;
class WorkspaceController;
class ZDOSXEditor;
} // namespace zd

namespace zdui::appkit {
class WidgetHostView;
}

// The pane layout exactly: the outline's visibility and width, the layout, and (layout 1) the
// editor's share of the width of editor and output together.
struct ZDOSXProjectWindowPaneLayoutState {
  bool outlineVisible = false;
  double outlineWidth = 0;
  int32_t paneLayout = 0;
  double editorFraction = 0;
};

class ZDOSXProjectWindow : public zdui::appkit::Window, public ZDOSXSplitViewDelegate {
public:
  static constexpr double kTabbarHeight = 27;
  static constexpr double kMinimumContentTileExtent = 100;
  static constexpr double kMinimumPaneExtent = 160;
  static constexpr double kDefaultOutlineWidth = 200;
  static constexpr double kMinimumWindowWidth = 320;
  static constexpr double kMinimumWindowHeight = 480;
  static constexpr hxc::Size kCreationFrameSize{1000, 778};
  static constexpr hxc::Size kDefaultStartupSize{1024, 600};

  // A full window for the controller, or a lightweight one for a null controller. The sidebar
  // gets the services (its file-browser host and the like); the tag search and the project
  // search come from the controller unless given.
  explicit ZDOSXProjectWindow(std::shared_ptr<zd::WorkspaceController> controller,
                              ZDProjectSidebarServices sidebarServices = {});
  ~ZDOSXProjectWindow() override;

  // ---- What the window controller reads ----
  [[nodiscard]] std::shared_ptr<zd::WorkspaceController> const& workspaceController() const { return _workspaceController; }
  [[nodiscard]] bool lightweightMode() const { return _lightweightMode; }
  [[nodiscard]] ZDOSXWorkspaceTabBar* tabbar() const { return _tabbar; }
  [[nodiscard]] double tabbarHeight() const { return kTabbarHeight; }
  // 38 in toolbar mode 1; 70 in mode 0 (50 in full screen).
  [[nodiscard]] double toolbarHeight() const;
  // The window's link to its toolbar; null in a lightweight window.
  [[nodiscard]] ZDOSXProjectWindowToolbarLink* customToolbar() const { return _toolbar.get(); }
  // The project window's toolbar (the window controller sets its typeset button, typeset bar,
  // arrows and new-tab handlers); null in a lightweight window.
  [[nodiscard]] ZDOSXProjectWindowToolbar* projectToolbar() const { return _projectToolbar; }
  // Puts another toolbar in the place of the window's own (tests, stand-ins): it takes over the
  // outline and pane values shown so far, the user-change handlers and the share button's
  // typeset mode; its view (may be null) fills the title-bar band. Ignored in a lightweight
  // window.
  void installToolbar(std::shared_ptr<ZDOSXProjectWindowToolbarLink> toolbar, zdui::appkit::View* toolbarView);
  // The height of the band at the top of the content view that the toolbar fills: toolbarHeight
  // while the toolbar has no platform strip of its own above the content view, else none; none
  // in a lightweight window (the window manager draws the title outside the window).
  [[nodiscard]] double titlebarBandHeight() const;
  // The band at the top of the content view that the toolbar fills.
  [[nodiscard]] ZDOSXView* titlebarArea() const { return _titlebarArea; }
  [[nodiscard]] ZDOSXProjectSidebar* sidebar() const { return _sidebar; }
  [[nodiscard]] zd::ZDOSXEditor* editor() const { return _editor; }
  [[nodiscard]] std::shared_ptr<zd::EditorDisplayProtocolCocoaAdaptor> const& editorAdaptor() const { return _editorAdaptor; }
  [[nodiscard]] ZDOSXPDFViewManager* pdfViews() const { return _pdfViewManager.get(); }
  [[nodiscard]] hxc::Size defaultStartupSize() const { return kDefaultStartupSize; }
  [[nodiscard]] ZDOSXTessellation* baseTessellation() const { return _baseTessellation; }
  [[nodiscard]] ZDOSXTilePtr const& tabbarTile() const { return _tabbarTile; }
  [[nodiscard]] ZDOSXTilePtr const& contentContainerTile() const { return _contentContainerTile; }
  [[nodiscard]] ZDOSXProjectWindowSplitView* contentSplitView() const { return _contentSplitView; }
  [[nodiscard]] ZDOSXView* outlineContainer() const { return _outlineContainer; }
  [[nodiscard]] zdui::appkit::View* editorContainer() const;
  [[nodiscard]] zdui::appkit::View* pdfViewContainer() const { return _pdfViewContainer; }

  // ---- Layout of the base ----
  void updateBaseTessellationRect();
  // Shows or hides the tab-bar tile as the tabs ask; the window controller calls it whenever
  // the tabs change.
  void retileBaseTessellation();
  [[nodiscard]] bool shouldShowTabbar() const;
  [[nodiscard]] bool shouldRetileAfterUpdatingTabbarVisibility();

  // ---- Styling and modes ----
  [[nodiscard]] static uint64_t styleMaskForLegacyWindow();
  [[nodiscard]] static uint64_t styleMaskForModernWindow();
  void finaliseWindowStyling();
  void setModernStyleMask();
  void setLegacyStyleMask();
  void setStyleMaskWithoutAlteringFullScreenStatus(uint64_t mask);
  [[nodiscard]] uint64_t styleMaskIgnoringFullScreenStatus() const;
  [[nodiscard]] bool isInFullScreenMode() const;
  [[nodiscard]] bool titleVisible() const { return _titleVisible; }
  void updateToolbarModeFromSettings();
  void updateTypesetMode();
  void windowFullscreenModeChanged();
  void notifyWindowDidEnterFullScreen();
  void notifyWindowDidExitFullScreen();
  // Enters or leaves full screen (the style mask's full-screen flag and the platform's state).
  void toggleFullScreen() override;

  // ---- Focus and commands ----
  // Gives the view the keyboard focus unless it lies in a popover that keeps it while shown
  // and the event asking for it belongs to another window; the change handler follows later.
  bool makeFirstResponder(QWidget* responder);
  void setFirstResponderChangeHandler(std::function<void()> handler) { _firstResponderChangeHandler = std::move(handler); }
  // Called after every resize, once the window's content is laid out for the new size.
  void setDidResizeHandler(std::function<void()> handler) { _didResizeHandler = std::move(handler); }
  [[nodiscard]] ZDOSXPDFView* mostResponsivePdfView() const;
  void performPDFZoomIn();
  void performPDFZoomOut();
  [[nodiscard]] bool activeExternalDisplays() const;
  // The file of the window controller's document, for the accessibility texts.
  void setRepresentedFilePath(QString path) {
    _representedFilePath = std::move(path);
    setAccessibleDescription(accessibilityIdentifierText());
  }
  [[nodiscard]] QString accessibilityLabelText() const { return QStringLiteral("Zendri Project Window"); }
  [[nodiscard]] QString accessibilityIdentifierText() const;
  [[nodiscard]] QString accessibilityValueText() const;

  // ---- Panes (ZDOSXProjectWindowPanes.cpp) ----
  [[nodiscard]] int32_t currentMainViewLayout() const { return _currentMainViewLayout; }
  void setCurrentMainViewLayout(int32_t layout);
  void silentlyUpdateStateFromNewLayout();
  void updateLayoutControlVisibility();
  void didPushPaneSegmentedControl();
  [[nodiscard]] double outlineWidth() const;
  void setOutlineWidth(double width);
  [[nodiscard]] bool outlineVisible() const;
  void setOutlineVisible(bool visible);
  void didPushOutlineControl();
  void updateFromOutlineButton();
  [[nodiscard]] double outlinePaneExpandedWidth() const { return _outlinePaneExpandedWidth; }
  // Menu actions by tag: 1 toggle the outline, 2 to 4 the layouts, 8 the issue list, 9 the log.
  void paneHotkey(int64_t tag);
  // Shows the outline, then the sidebar pane of the tag (1 contents to 6 text search).
  void selectProjectMetadataPane(int64_t tag);
  void ensureTypesetLogVisible();
  void ensureIssuesVisible();
  void bringGlobalSearchToFocus();
  void displayTypesetLog(std::shared_ptr<zd::TypesetLog> const& log);
  [[nodiscard]] ZDOSXProjectWindowPaneLayoutState precisePaneLayoutState() const;
  void setPrecisePaneLayoutState(ZDOSXProjectWindowPaneLayoutState const& state);
  void preserveWindowStateInWorkspace(std::shared_ptr<zd::Workspace> const& workspace);
  void restoreWindowStateFromWorkspace(std::shared_ptr<zd::Workspace> const& workspace);

  // Where a saved frame opens on these screens (visible frames, bottom-left global
  // coordinates): an empty frame gets the default size, centred on the first screen's visible
  // size; the size then lies between the minimum and the visible size of the screen it lies on;
  // a frame on no screen moves into the visible frame of the nearest one. Without any screen
  // the visible size is the default size and nothing moves.
  [[nodiscard]] static hxc::Rect restoredFrame(hxc::Rect saved, std::vector<hxc::Rect> const& visibleFrames,
                                               hxc::Size minimumSize);
  // Where a window opening at the frame goes so as not to lie exactly over another window: while
  // its top-left corner is within a few points of another's, it moves 22 points right and down;
  // a step that would leave the visible area starts again at the area's top-left corner. Frames
  // are in bottom-left global coordinates; an empty area moves nothing back.
  [[nodiscard]] static hxc::Rect cascadedFrame(hxc::Rect frame, std::vector<hxc::Rect> const& others, hxc::Rect visibleArea);
  // Moves this window, not yet shown, off the other project windows on screen.
  void cascadeFromOtherWindows();
  // The visible frames of the screens there are now.
  [[nodiscard]] static std::vector<hxc::Rect> currentScreenVisibleFrames();
  // Screens for restoring, in place of the real ones (tests); empty restores the real ones.
  static void setScreenVisibleFramesOverride(std::optional<std::vector<hxc::Rect>> frames);
  // The window's frame in global coordinates, set without showing. Before the window is shown
  // its decorations are unknown: the frame is set again once they are, so that the window does
  // not grow by them each time it is restored.
  void setWindowFrame(hxc::Rect const& frame);

  // ---- ZDOSXSplitViewDelegate ----
  bool splitViewCanCollapseSubview(ZDOSXProjectWindowSplitView* splitView, zdui::appkit::View* pane) override;
  double splitViewConstrainMinCoordinate(ZDOSXProjectWindowSplitView* splitView, double proposed, int dividerIndex) override;
  double splitViewConstrainMaxCoordinate(ZDOSXProjectWindowSplitView* splitView, double proposed, int dividerIndex) override;
  // The outline keeps its width when the window is resized (the editor and output take it).
  bool splitViewShouldAdjustSizeOfSubview(ZDOSXProjectWindowSplitView* splitView, zdui::appkit::View* pane) override;
  void splitViewDidResizeSubviews(ZDOSXProjectWindowSplitView* splitView) override;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void setupBaseTessellation(std::shared_ptr<zd::WorkspaceController> const& controller, ZDProjectSidebarServices services);
  void _installToolbarHandlers();
  // The window's responder in the chain (ZDOSXProjectWindowResponder.cpp).
  void _installResponder();
  [[nodiscard]] bool _paneCollapsed(int index) const;
  [[nodiscard]] double _splitWidth() const;

  std::shared_ptr<zd::WorkspaceController> _workspaceController;
  bool _lightweightMode = false;
  std::optional<hxc::Rect> _frameAwaitingDecorations;
  std::shared_ptr<ZDOSXProjectWindowToolbarLink> _toolbar;
  ZDOSXProjectWindowToolbar* _projectToolbar = nullptr; // owned through _toolbar
  ZDOSXView* _titlebarArea = nullptr;
  QPointer<zdui::appkit::View> _toolbarView;
  ZDOSXWorkspaceTabBar* _tabbar = nullptr;
  ZDOSXTessellation* _baseTessellation = nullptr;
  ZDOSXTilePtr _tabbarTile;
  ZDOSXTilePtr _contentContainerTile;
  ZDOSXProjectWindowSplitView* _contentSplitView = nullptr;
  ZDOSXView* _outlineContainer = nullptr;
  ZDOSXProjectSidebar* _sidebar = nullptr;
  zdui::appkit::WidgetHostView* _editorContainer = nullptr;
  zd::ZDOSXEditor* _editor = nullptr;
  std::shared_ptr<zd::EditorDisplayProtocolCocoaAdaptor> _editorAdaptor;
  std::shared_ptr<ZDProjectSidebarJumpDelegate> _sidebarJumps;
  ZDOSXView* _pdfViewContainer = nullptr;
  std::unique_ptr<ZDOSXPDFViewManager> _pdfViewManager;
  int32_t _currentMainViewLayout = 0;
  double _outlinePaneExpandedWidth = kDefaultOutlineWidth;
  bool _titleVisible = true;
  std::shared_ptr<hxc::Deferred> _settingsToken;
  std::shared_ptr<hxc::Deferred> _shareButtonToken;
  std::function<void()> _firstResponderChangeHandler;
  std::function<void()> _didResizeHandler;
  QString _representedFilePath;
};
