/*
 * Builds a project window's view tree from the outside in, and keeps it in step with the shared
 * settings, the project's typeset settings and the window's full-screen state. The constructor
 * makes the tab bar and toolbar first, then the tessellation and split view that hold the rest,
 * and only then connects observers, the controller and the toolbar handlers, because those call
 * into views that must already exist. Whether a controller was given decides nearly every branch:
 * without one there is no toolbar, sidebar or editor adaptor. Later changes pass through a few
 * update methods, which recompute style mask, band height, tab-bar visibility or share button from
 * current state, so they can be called repeatedly. Callbacks hold the window or controller weakly
 * and do nothing once it is gone.
 */
#include "ui/projectwindow/ZDOSXProjectWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "core/documents/DocumentModel.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/editor/ZDOSXShareButton.h"
#include "platform/appkit/Toolbar.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// The sidebar's jumps go to the workspace controller, held weakly: once the project is gone a
// jump does nothing (and a completion is not called).
class ZDProjectWindowSidebarJumps final : public ZDProjectSidebarJumpDelegate {
public:
  explicit ZDProjectWindowSidebarJumps(std::weak_ptr<zd::WorkspaceController> controller)
      : _controller(std::move(controller)) {}
  void synchronisePDFWithLocation(std::shared_ptr<zd::DocumentModelLocation> const& location) override {
    if (auto controller = _controller.lock()) controller->synchronisePDFWithLocation(location);
  }
  void jumpToLocation(std::shared_ptr<zd::DocumentModelLocation> const& location, bool recordHistory,
                      std::function<void(bool)> completion) override {
    if (auto controller = _controller.lock()) controller->jumpToLocation(location, recordHistory, completion);
  }
  void jumpToLineOfFile(int64_t line, hxc::String const& filePath) override {
    if (auto controller = _controller.lock()) controller->jumpToLineOfFile(line, filePath);
  }
  void jumpToFileSystemItem(std::shared_ptr<zd::FileSystemItem> const& item) override {
    if (auto controller = _controller.lock()) controller->jumpToFileSystemItem(item);
  }
  void switchFocusToEditor() override {
    if (auto controller = _controller.lock()) controller->switchFocusToEditor();
  }
  void jumpToLastLocationVisitedInModel(std::shared_ptr<zd::DocumentModel> const& model) override {
    if (auto controller = _controller.lock()) controller->jumpToLastLocationVisitedInModel(model);
  }

private:
  std::weak_ptr<zd::WorkspaceController> _controller;
};

// The window's link to its toolbar: the toolbar of the project window, owned here.
class ZDProjectWindowToolbarBinding final : public ZDOSXProjectWindowToolbarLink {
public:
  // The forwarding methods use the toolbar without checking it, so the pointer given here must not
  // be null.
  explicit ZDProjectWindowToolbarBinding(std::unique_ptr<ZDOSXProjectWindowToolbar> toolbar)
      : _toolbar(std::move(toolbar)) {}
  ZDOSXProjectWindowToolbar* toolbar() const { return _toolbar.get(); }
  bool sidebarOn() const override { return _toolbar->sidebarOn(); }
  void setSidebarOn(bool on) override { _toolbar->setSidebarOn(on); }
  int32_t paneLayout() const override { return _toolbar->paneLayout(); }
  void setPaneLayout(int32_t layout) override { _toolbar->setPaneLayout(layout); }
  void setNewTabButtonEnabled(bool enabled) override { _toolbar->setNewTabButtonEnabled(enabled); }
  // The one forwarded call with a null check: a toolbar without a share button ignores the mode.
  void setShareButtonTypesetMode(int32_t mode) override {
    if (ZDOSXShareButton* button = _toolbar->shareButton()) button->setTypesetMode(mode);
  }
  void updateToolbarModeFromSettings() override { _toolbar->updateToolbarModeFromSettings(); }
  void setPaneLayoutUserChangeHandler(std::function<void()> handler) override {
    _toolbar->setPaneLayoutUserChangeHandler(std::move(handler));
  }
  void setOutlineUserChangeHandler(std::function<void()> handler) override {
    _toolbar->setOutlineUserChangeHandler(std::move(handler));
  }

private:
  std::unique_ptr<ZDOSXProjectWindowToolbar> _toolbar;
};

// Reduces the setting to two cases: anything other than icons only, including settings that are
// not available, counts as icons and titles. Callers therefore need just one comparison.
zd::EToolbarMode zdProjectWindowToolbarMode() {
  auto const settings = zd::Settings::sharedSettings();
  if (!settings) return zd::ToolbarModeIconsAndTitles;
  return settings->toolbarMode() == zd::ToolbarModeIconsOnly ? zd::ToolbarModeIconsOnly : zd::ToolbarModeIconsAndTitles;
}

} // namespace

// The lightweight flag is true exactly when the controller is null, so code under
// !_lightweightMode may use the controller without a further check. The window starts with the
// modern style mask; updateToolbarModeFromSettings below changes it to the legacy one if the
// toolbar mode asks for that.
ZDOSXProjectWindow::ZDOSXProjectWindow(std::shared_ptr<zd::WorkspaceController> controller,
                                       ZDProjectSidebarServices sidebarServices)
    : zdui::appkit::Window(hxc::Rect(hxc::Point(0, 0), kCreationFrameSize), styleMaskForModernWindow()),
      _workspaceController(controller), _lightweightMode(controller == nullptr) {
  finaliseWindowStyling();
  setWindowTitle(QStringLiteral("Zendri"));
  setAccessibleName(accessibilityLabelText());

  // The band the toolbar fills, along the top of the content view.
  _titlebarArea = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _titlebarArea->setBorderComponents(hxc::EBorderComponents::None);
  contentView()->addSubview(_titlebarArea);

  // A null controller converts to null pointers here, so the tab bar of a lightweight window is
  // given neither a data source nor a selection target.
  std::shared_ptr<zd::WorkspaceTabBarDataSource> tabs = controller;
  std::shared_ptr<zd::WorkspaceTabBarSelectionTarget> target = controller;
  _tabbar = new ZDOSXWorkspaceTabBar(hxc::Rect(0, 0, 10, 10), tabs, target);
  _tabbar->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewMinYMargin);

  if (!_lightweightMode) {
    // The toolbar, shown by the platform in a strip above the content view.
    auto toolbar = std::make_unique<ZDOSXProjectWindowToolbar>(controller->typesetSettings());
    // The plain pointer is taken before ownership moves into the binding below. It stays valid
    // because the move transfers the unique_ptr and not the toolbar itself, but it must be cleared
    // whenever _toolbar is replaced, as installToolbar does.
    _projectToolbar = toolbar.get();
    zdui::appkit::Toolbar::setToolbarOfWindow(this, toolbar->managedToolbar());
    _toolbar = std::make_shared<ZDProjectWindowToolbarBinding>(std::move(toolbar));
  }

  // Needs _tabbar, which goes into a tile, and comes after the toolbar is attached, because the
  // band height worked out inside depends on the toolbar strip. The calls after it use the editor
  // and tessellation it creates.
  setupBaseTessellation(controller, std::move(sidebarServices));
  updateToolbarModeFromSettings();

  // A QPointer turns null when the window is destroyed, so a block that outlives the window finds
  // nothing to call.
  QPointer<ZDOSXProjectWindow> weak(this);
  // The content view changes with the window and when the toolbar's strip comes or goes.
  (void)contentView()->addFrameObserver([weak] {
    if (weak) weak->updateBaseTessellationRect();
  });
  if (controller) {
    // The adaptor wraps the editor made by setupBaseTessellation, and the window keeps a reference
    // to it beside the one handed to the controller.
    _editorAdaptor = std::make_shared<zd::EditorDisplayProtocolCocoaAdaptor>(_editor);
    controller->assignEditor(_editorAdaptor);
    // "Jump to" in the completion list and the info box opens the place in this project.
    _editor->setJumpDelegate(controller);
    if (auto settings = controller->typesetSettings()) {
      _shareButtonToken = settings->observable()->addObserverBlock([weak] {
        if (weak) weak->updateTypesetMode();
      });
    }
    // Sets the share button's first state directly, so that it does not depend on the observer
    // being run at registration.
    updateTypesetMode();
    _installToolbarHandlers();
  }
  // Outside the controller check on purpose: a lightweight window has no toolbar, but its style
  // mask still follows the toolbar mode.
  if (auto settings = zd::Settings::sharedSettings()) {
    _settingsToken = settings->observable()->addObserverBlock([weak] {
      if (weak) weak->updateToolbarModeFromSettings();
    });
  }
  setMinimumSize(static_cast<int>(kMinimumWindowWidth), static_cast<int>(kMinimumWindowHeight));
  // A full-screen primary window.
  setFullScreenAllowed(true);
  _installResponder();
}

// Defined here and not in the header because the header only forward-declares ZDOSXPDFViewManager,
// and a unique_ptr needs the complete type to delete it.
ZDOSXProjectWindow::~ZDOSXProjectWindow() {
  // The observers end first, so nothing calls into a window half taken down.
  _settingsToken.reset();
  _shareButtonToken.reset();
  // The manager lets go of its panes while they are still there.
  _pdfViewManager.reset();
}

// Out of line because WidgetHostView is only forward-declared in the header, where its conversion
// to the base class View is not yet known.
zdui::appkit::View* ZDOSXProjectWindow::editorContainer() const { return _editorContainer; }

// Runs once, from the constructor. The services are taken by value because missing entries are
// filled in below before the whole set moves into the sidebar.
void ZDOSXProjectWindow::setupBaseTessellation(std::shared_ptr<zd::WorkspaceController> const& controller,
                                               ZDProjectSidebarServices services) {
  // The 10 by 10 frames in this method are placeholders; this view gets its real frame from
  // updateBaseTessellationRect a few lines on, the others through their containers and resizing
  // masks.
  _baseTessellation = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  _baseTessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _baseTessellation->setBorderComponents(hxc::EBorderComponents::None);
  _baseTessellation->setDebugIdentifier(QStringLiteral("project window base"));
  updateBaseTessellationRect();
  contentView()->addSubview(_baseTessellation);

  std::shared_ptr<zd::Workspace> const workspace = controller ? controller->workspace() : nullptr;

  _tabbarTile = std::make_shared<ZDOSXTile>(hxc::Size(0, kTabbarHeight), ZDEdgeInsets{}, _tabbar);
  // A window without a project has no tabs: no empty band for them either.
  _tabbarTile->setActive(shouldShowTabbar());

  uint32_t const fill = zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable;
  _contentSplitView = new ZDOSXProjectWindowSplitView(hxc::Rect(0, 0, 10, 10));
  _contentSplitView->setAutoresizingMask(fill);
  _contentSplitView->setDelegate(this);
  _outlineContainer = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _outlineContainer->setBorderComponents(hxc::EBorderComponents::None);
  _outlineContainer->setAutoresizingMask(fill);
  _editor = new zd::ZDOSXEditor(nullptr, workspace);
  _editorContainer = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 10, 10), _editor);
  _editorContainer->setAutoresizingMask(fill);
  _pdfViewContainer = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _pdfViewContainer->setBorderComponents(hxc::EBorderComponents::None);
  _pdfViewContainer->setAutoresizingMask(fill);
  // The order of these three calls fixes the pane indexes: 0 is the outline, 1 the editor and 2
  // the output. Code that addresses panes or dividers by index depends on it.
  _contentSplitView->addPane(_outlineContainer);
  _contentSplitView->addPane(_editorContainer);
  _contentSplitView->addPane(_pdfViewContainer);

  _contentContainerTile =
      std::make_shared<ZDOSXTile>(hxc::Size(0, kMinimumContentTileExtent), ZDEdgeInsets{}, _contentSplitView);
  _baseTessellation->setHeadTiles({_tabbarTile, _contentContainerTile});
  _baseTessellation->designateTileAsMainTile(_contentContainerTile, _contentContainerTile->size());
  retileBaseTessellation();

  if (!_lightweightMode) {
    // A provider supplied by the caller wins. A weak pointer that was never set also counts as
    // expired, so the controller steps in for both a missing and a vanished provider.
    if (services.tagDatabaseProvider.expired()) services.tagDatabaseProvider = controller;
    if (!services.searchController) {
      std::weak_ptr<zd::WorkspaceController> const weakController = controller;
      // Looks the search controller up at each call and not once here, and gives null after the
      // workspace controller has gone. Capturing it weakly keeps the sidebar from extending the
      // project's life.
      services.searchController = [weakController]() -> std::shared_ptr<zd::GlobalSearchController> {
        auto const strong = weakController.lock();
        return strong ? strong->searchController() : nullptr;
      };
    }
    _sidebarJumps = std::make_shared<ZDProjectWindowSidebarJumps>(controller);
    // The services are moved away here, so both defaults above have to be filled in first. The
    // sidebar must also exist before the editor asks it for a merger below.
    _sidebar = new ZDOSXProjectSidebar(_outlineContainer->bounds(), controller->metadata(), workspace, _sidebarJumps,
                                       std::move(services));
    _sidebar->setAutoresizingMask(fill);
    _outlineContainer->addSubview(_sidebar);
    std::weak_ptr<zd::WorkspaceController> const weakController = controller;
    _sidebar->setGlobalSearchInitiator([weakController](zd::GlobalSearchInput const& input) {
      if (auto const strong = weakController.lock()) strong->initiateGlobalSearch(input);
    });
  }

  // The editor merges live-collaboration changes through the cloud pane's merger (none here
  // unless the project is a cloud project, and never in a window without a project).
  _editor->setVanethDocumentMerger(_sidebar != nullptr ? _sidebar->vanethDocumentMerger() : nullptr);

  _pdfViewContainer->setAutoresizesSubviews(true);
  _pdfViewManager = std::make_unique<ZDOSXPDFViewManager>();
  if (ZDOSXPDFView* primary = _pdfViewManager->primaryPDFView()) {
    primary->setFrame(_pdfViewContainer->bounds());
    primary->setAutoresizingMask(fill);
    _pdfViewContainer->addSubview(primary);
  }
  // The width the outline starts from, 200, until another one is remembered.
  _outlinePaneExpandedWidth = kDefaultOutlineWidth;
}

// Called both for the window's own toolbar and for one put in its place by installToolbar, since
// handlers belong to the toolbar object and do not carry over.
void ZDOSXProjectWindow::_installToolbarHandlers() {
  if (!_toolbar) return;
  QPointer<ZDOSXProjectWindow> weak(this);
  _toolbar->setPaneLayoutUserChangeHandler([weak] {
    if (weak) weak->didPushPaneSegmentedControl();
  });
  _toolbar->setOutlineUserChangeHandler([weak] {
    if (weak) weak->didPushOutlineControl();
  });
}

void ZDOSXProjectWindow::installToolbar(std::shared_ptr<ZDOSXProjectWindowToolbarLink> toolbar,
                                        zdui::appkit::View* toolbarView) {
  if (_lightweightMode || !toolbar) return;
  // The state is read from the old toolbar before it is replaced. If there is none, the sidebar
  // counts as off and the layout comes from the window itself.
  bool const sidebarOn = _toolbar ? _toolbar->sidebarOn() : false;
  int32_t const layout = _toolbar ? _toolbar->paneLayout() : _currentMainViewLayout;
  if (_projectToolbar != nullptr) {
    // The platform toolbar goes with the toolbar it belongs to.
    zdui::appkit::Toolbar::setToolbarOfWindow(this, nullptr);
    _projectToolbar = nullptr;
  }
  // This may destroy the old binding and the toolbar it owns, which is why the values were read
  // and the platform toolbar detached beforehand.
  _toolbar = std::move(toolbar);
  // Only the binding class of this file carries a ZDOSXProjectWindowToolbar; with any other link
  // _projectToolbar stays null and projectToolbar() returns null.
  if (auto* binding = dynamic_cast<ZDProjectWindowToolbarBinding*>(_toolbar.get())) _projectToolbar = binding->toolbar();
  // The old values go in before the handlers are installed, so setting them cannot reach the
  // window as if the user had changed them.
  _toolbar->setSidebarOn(sidebarOn);
  _toolbar->setPaneLayout(layout);
  _installToolbarHandlers();
  updateTypesetMode();
  // Removing comes before adding, so passing the view that is already installed works too.
  // _toolbarView is a QPointer and is null if the old view was deleted elsewhere.
  if (_toolbarView) _toolbarView->removeFromSuperview();
  _toolbarView = toolbarView;
  if (toolbarView != nullptr) {
    toolbarView->setFrame(_titlebarArea->bounds());
    toolbarView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    _titlebarArea->addSubview(toolbarView);
  }
  // With the platform toolbar detached the band may now need a height; this recomputes it and
  // resizes _titlebarArea, and the view inside stretches along through its mask.
  updateToolbarModeFromSettings();
  retileBaseTessellation();
}

// ---- The base tessellation ----

double ZDOSXProjectWindow::toolbarHeight() const {
  // Icons only gives 38 in and out of full screen; only the mode with titles changes between 70
  // and 50.
  if (zdProjectWindowToolbarMode() == zd::ToolbarModeIconsOnly) return 38;
  return isInFullScreenMode() ? 50 : 70;
}

double ZDOSXProjectWindow::titlebarBandHeight() const {
  // Here the window manager draws the title above the window, and the platform's toolbar strip
  // stands above the content view: the band is needed only while neither holds the toolbar.
  if (_lightweightMode || toolbarStripHeight() > 0) return 0;
  return toolbarHeight();
}

// Splits the content height between the band at the top and the tessellation below it. Coordinates
// start at the bottom left: with a content height of 778 and a band of 38, the tessellation is 740
// high from the bottom and the band begins at y 740. With no band the tessellation takes
// everything.
void ZDOSXProjectWindow::updateBaseTessellationRect() {
  hxc::Rect const content = contentView()->bounds();
  // Limits the band to the content height, so a very low content view gives a tessellation of
  // height 0 and not a negative one.
  double const band = std::min(titlebarBandHeight(), content.size.height);
  if (_baseTessellation != nullptr) {
    _baseTessellation->setFrame(hxc::Rect(content.origin.x, content.origin.y, content.size.width, content.size.height - band));
  }
  if (_titlebarArea != nullptr) {
    _titlebarArea->setFrame(hxc::Rect(content.origin.x, content.size.height - band, content.size.width, band));
    _titlebarArea->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewMinYMargin);
  }
}

// Retiles only when the tab bar's visibility really flips, so frequent calls cost little. Without
// a data source, as in a lightweight window, it does nothing.
void ZDOSXProjectWindow::retileBaseTessellation() {
  if (_tabbar == nullptr || !_tabbar->dataSource()) return;
  if (_toolbar) _toolbar->setNewTabButtonEnabled(true);
  // The visibility check stands first because it also updates the tile; with the operands swapped,
  // a missing tessellation would leave the tile in its old state.
  if (shouldRetileAfterUpdatingTabbarVisibility() && _baseTessellation != nullptr) _baseTessellation->retile();
}

// No tabs hides the bar and two or more show it; with exactly one, the data source decides through
// hideTabBarForSingleTab.
bool ZDOSXProjectWindow::shouldShowTabbar() const {
  if (_tabbar == nullptr || !_tabbar->dataSource()) return false;
  auto const& source = _tabbar->dataSource();
  std::size_t const count = source->tabs().size();
  if (count > 1) return true;
  if (count == 1) return !source->hideTabBarForSingleTab();
  return false;
}

// Not a pure query: it switches the tile to the new visibility and reports whether that was a
// change. A second call straight after it returns false, so whoever gets true has to retile.
bool ZDOSXProjectWindow::shouldRetileAfterUpdatingTabbarVisibility() {
  bool const show = shouldShowTabbar();
  if (!_tabbarTile || show == _tabbarTile->active()) return false;
  _tabbarTile->setActive(show);
  return true;
}

// ---- Styling ----

uint64_t ZDOSXProjectWindow::styleMaskForLegacyWindow() {
  using namespace zdui::appkit;
  return kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskMiniaturizable | kWindowStyleMaskResizable |
         kWindowStyleMaskFullSizeContentView;
}

// Differs from the legacy mask by a single flag, which is how finaliseWindowStyling tells the two
// apart.
uint64_t ZDOSXProjectWindow::styleMaskForModernWindow() {
  return styleMaskForLegacyWindow() | zdui::appkit::kWindowStyleMaskUnifiedTitleAndToolbar;
}

// Full screen sets an extra bit in the mask; without removing it, neither comparison in
// finaliseWindowStyling would match in full screen.
uint64_t ZDOSXProjectWindow::styleMaskIgnoringFullScreenStatus() const {
  return styleMask() & ~static_cast<uint64_t>(zdui::appkit::kWindowStyleMaskFullScreen);
}

bool ZDOSXProjectWindow::isInFullScreenMode() const {
  return (styleMask() & zdui::appkit::kWindowStyleMaskFullScreen) != 0;
}

// Derives title visibility from the mask now in force, so it has to run after each change of
// style. A mask that matches neither style leaves the value as it was.
void ZDOSXProjectWindow::finaliseWindowStyling() {
  uint64_t const mask = styleMaskIgnoringFullScreenStatus();
  if (mask == styleMaskForModernWindow()) {
    _titleVisible = false;
  } else if (mask == styleMaskForLegacyWindow()) {
    _titleVisible = true;
  }
}

// The full-screen bit of the argument is ignored and the window's current one kept, so a change of
// style can neither enter nor leave full screen. An unchanged mask is not set again.
void ZDOSXProjectWindow::setStyleMaskWithoutAlteringFullScreenStatus(uint64_t mask) {
  uint64_t const fullScreen = zdui::appkit::kWindowStyleMaskFullScreen;
  uint64_t const wanted = isInFullScreenMode() ? (mask | fullScreen) : (mask & ~fullScreen);
  if (wanted != styleMask()) setStyleMask(wanted);
}

void ZDOSXProjectWindow::setModernStyleMask() {
  setStyleMaskWithoutAlteringFullScreenStatus(styleMaskForModernWindow());
  finaliseWindowStyling();
}

void ZDOSXProjectWindow::setLegacyStyleMask() {
  setStyleMaskWithoutAlteringFullScreenStatus(styleMaskForLegacyWindow());
  finaliseWindowStyling();
}

// The style mask is settled first, then the frames, then the tab bar, and the toolbar hears of the
// mode last, when the window around it already has its new shape.
void ZDOSXProjectWindow::updateToolbarModeFromSettings() {
  if (zdProjectWindowToolbarMode() == zd::ToolbarModeIconsOnly) {
    setModernStyleMask();
  } else {
    setLegacyStyleMask();
  }
  updateBaseTessellationRect();
  retileBaseTessellation();
  if (_toolbar) _toolbar->updateToolbarModeFromSettings();
}

// Picks the share button's mode: 0 without a project, 2 when the root document is not treated as
// LaTeX, 1 for LaTeX with typeset behaviour 2, and 0 for LaTeX with any other behaviour.
void ZDOSXProjectWindow::updateTypesetMode() {
  if (!_toolbar) return;
  if (_lightweightMode || !_workspaceController) {
    _toolbar->setShareButtonTypesetMode(0);
    return;
  }
  auto const model = _workspaceController->rootDocumentModel();
  // While the project has no root document model the button keeps its previous mode; a later call
  // has to settle it.
  if (!model) return;
  if (!model->treatAsLatex()) {
    _toolbar->setShareButtonTypesetMode(2);
    return;
  }
  auto const settings = _workspaceController->typesetSettings();
  auto const params = settings ? settings->params() : nullptr;
  // Missing settings or parameters count as not live, so the button gets 0.
  bool const live = params && static_cast<int>(params->behaviour()) == 2;
  _toolbar->setShareButtonTypesetMode(live ? 1 : 0);
}

// toolbarHeight depends on full screen (70 against 50 with titles), so a band filled by the
// toolbar has to be measured again.
void ZDOSXProjectWindow::windowFullscreenModeChanged() {
  updateBaseTessellationRect();
  retileBaseTessellation();
}

void ZDOSXProjectWindow::notifyWindowDidEnterFullScreen() {
  windowFullscreenModeChanged();
  if (_contentSplitView != nullptr) _contentSplitView->setNeedsLayout(true);
}

void ZDOSXProjectWindow::notifyWindowDidExitFullScreen() {
  windowFullscreenModeChanged();
  if (_contentSplitView != nullptr) _contentSplitView->setNeedsLayout(true);
}

// The flag in the style mask changes before the platform state and the notification, because
// isInFullScreenMode reads that flag. In the other order the layout would be computed with the
// toolbar height of the state being left.
void ZDOSXProjectWindow::toggleFullScreen() {
  uint64_t const fullScreen = zdui::appkit::kWindowStyleMaskFullScreen;
  if (isInFullScreenMode()) {
    setStyleMask(styleMask() & ~fullScreen);
    showNormal();
    notifyWindowDidExitFullScreen();
  } else {
    setStyleMask(styleMask() | fullScreen);
    showFullScreen();
    notifyWindowDidEnterFullScreen();
  }
}

// ---- Focus and commands ----

bool ZDOSXProjectWindow::makeFirstResponder(QWidget* responder) {
  // The popover test below applies only if the view's window is none of three: this one, the one
  // holding the focus and the active one. Then the parents are searched for a popover view that
  // suppresses focus; finding one returns false, with the focus untouched and no change handler
  // scheduled.
  QWidget* const current = QApplication::focusWidget();
  if (responder != nullptr && responder != current) {
    QWidget const* const target = responder->window();
    QWidget const* const focusWindow = current != nullptr ? current->window() : nullptr;
    QWidget const* const eventWindow = QApplication::activeWindow();
    if (target != this && target != focusWindow && target != eventWindow) {
      for (QWidget const* view = responder; view != nullptr; view = view->parentWidget()) {
        auto const* popoverView = dynamic_cast<ZDOSXPopoverViewProtocol const*>(view);
        if (popoverView != nullptr && popoverView->suppressFirstResponderWhenPopoverShows()) return false;
      }
    }
  }
  bool accepted = false;
  if (responder == nullptr) {
    // A null responder drops the focus only if it lies in this window; the focus of another window
    // is left alone, and the request still counts as accepted.
    if (current != nullptr && current->window() == this) current->clearFocus();
    accepted = true;
  } else if (responder->focusPolicy() != Qt::NoFocus || responder == current) {
    // Also reached by a view whose policy is NoFocus but which holds the focus already, so the
    // focus is not passed on to one of its children.
    responder->setFocus(Qt::OtherFocusReason);
    accepted = true;
  } else {
    // A view that takes no focus itself passes it to its focus proxy or first focusable child.
    zdosx::makeThisViewFirstResponder(responder);
    accepted = true;
  }
  if (_firstResponderChangeHandler) {
    QPointer<ZDOSXProjectWindow> weak(this);
    // A zero timer runs the handler from the event loop, after the caller has finished. It is
    // scheduled for every accepted request, even if the focus stayed where it was, and the handler
    // is checked again because it may have been cleared meanwhile.
    QTimer::singleShot(0, this, [weak] {
      if (weak && weak->_firstResponderChangeHandler) weak->_firstResponderChangeHandler();
    });
  }
  return accepted;
}

// In layout 0 the output pane is not shown, so the first external view is preferred. Without an
// external view, or in the other layouts, it is the primary view, which may be null; callers must
// check.
ZDOSXPDFView* ZDOSXProjectWindow::mostResponsivePdfView() const {
  if (!_pdfViewManager) return nullptr;
  if (_currentMainViewLayout == 0) {
    auto const external = _pdfViewManager->externalViews();
    if (!external.empty()) return external.front();
  }
  return _pdfViewManager->primaryPDFView();
}

void ZDOSXProjectWindow::performPDFZoomIn() {
  if (ZDOSXPDFView* view = mostResponsivePdfView()) view->zoomInPressed();
}

void ZDOSXProjectWindow::performPDFZoomOut() {
  if (ZDOSXPDFView* view = mostResponsivePdfView()) view->zoomOutPressed();
}

bool ZDOSXProjectWindow::activeExternalDisplays() const {
  return _pdfViewManager && _pdfViewManager->multipleDisplaysVisible();
}

QString ZDOSXProjectWindow::accessibilityIdentifierText() const {
  return QStringLiteral("Zendri Project Window with document %1").arg(_representedFilePath);
}

// Just the last part of the path: "/work/thesis/main.tex" gives "main.tex", and an empty path
// gives an empty text.
QString ZDOSXProjectWindow::accessibilityValueText() const { return QFileInfo(_representedFilePath).fileName(); }
