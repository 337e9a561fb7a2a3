// ZDOSXProjectWindowController: creation, binding, the document association and closing.
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QCloseEvent>
#include <QEvent>
#include <QTimer>

#include "core/display/PDFViewState.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorController.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "core/workspace/WorkspaceTabState.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTypesetButton.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/projectwindow/WorkspaceControllerDisplayCocoaAdaptor.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindowFileBrowserHost.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"
#include "ui/projectwindow/ZDProjectWindowContext.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDVanethPaneHostApplication.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

std::function<void(ZDOSXProjectWindowController&)>& zdProjectWindowCreatedObserver() {
  static std::function<void(ZDOSXProjectWindowController&)> observer;
  return observer;
}

std::function<bool(zd::WorkspaceController&)>& zdProjectWindowPdfWriteSlowness() {
  static std::function<bool(zd::WorkspaceController&)> query;
  return query;
}

// The window's close request, the start of a live resize and full-screen changes, turned into
// the controller's delegate calls (the end of each resize comes from the window itself, once its
// content is laid out).
//
// A live resize is the user's dragging of the window's edge. It shows here as resizes the window
// system makes (spontaneous ones), with no input to the window meanwhile: the first such resize
// after the window was shown, had the pointer or the user's input, or was resized by the program
// starts one. This filter sees the resize before the window lays out its content, so the state
// taken then is the one from before it.
class ZDProjectWindowEventRelay final : public QObject {
public:
  explicit ZDProjectWindowEventRelay(std::weak_ptr<ZDOSXProjectWindowController> controller)
      : _controller(std::move(controller)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto controller = _controller.lock();
    if (!controller) {
      return false;
    }
    switch (event->type()) {
    case QEvent::Close:
      if (!controller->windowShouldClose()) {
        event->ignore();
        return true;
      }
      controller->windowWillClose();
      // Closing may let go of the project's last hold on its controller (an untitled project
      // closes at once), whose end deletes this filter and the window: it ends on the next
      // turn, never inside the window's own close event. The application's end delivers this
      // before it tears the application down (deliverPostedEventsBeforeExit).
      QTimer::singleShot(0, qApp, [controller] {});
      return false;
    case QEvent::Resize:
      if (!event->spontaneous()) {
        _liveResizing = false;
      } else if (!_liveResizing) {
        _liveResizing = true;
        controller->windowWillStartLiveResize();
      }
      return false;
    case QEvent::Show:
    case QEvent::Enter:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
      _liveResizing = false;
      return false;
    case QEvent::WindowStateChange: {
      auto* widget = qobject_cast<QWidget*>(watched);
      bool const fullScreen = widget && widget->isFullScreen();
      if (fullScreen != _fullScreen) {
        _fullScreen = fullScreen;
        if (fullScreen) {
          controller->windowDidEnterFullScreen();
        } else {
          controller->windowDidExitFullScreen();
        }
      }
      return false;
    }
    default:
      return false;
    }
  }

private:
  std::weak_ptr<ZDOSXProjectWindowController> _controller;
  bool _fullScreen = false;
  bool _liveResizing = false;
};

// Documents make and find the windows that show them through the project window.
[[maybe_unused]] bool const zdDocumentWindowServicesSet = [] {
  ZDOSXDocumentWindow::setServices(
      {[](std::shared_ptr<ZDOSXDocument> const& document) -> std::shared_ptr<ZDOSXDocumentWindow> {
         return ZDOSXProjectWindowController::makeLightweightWithDocument(document);
       },
       [](std::shared_ptr<zd::DocumentWorkspaceLink> const& link) -> std::shared_ptr<ZDOSXDocumentWindow> {
         auto workspace = std::dynamic_pointer_cast<zd::MacWorkspaceController>(link);
         return workspace ? workspace->associatedWindowController() : nullptr;
       }});
  return true;
}();

} // namespace

ZDOSXProjectWindowController::ZDOSXProjectWindowController() = default;

ZDOSXProjectWindowController::~ZDOSXProjectWindowController() {
  if (_window && _windowEvents) {
    _window->removeEventFilter(_windowEvents.get());
  }
  if (_workspaceController) {
    if (auto editor = _workspaceController->editorController()) {
      editor->setCurrentDocument(nullptr);
    }
  }
  _messageSheet.reset();
  _ssbHost.reset();
  _window.reset();
}

void ZDOSXProjectWindowController::setPdfWriteSlownessQuery(std::function<bool(zd::WorkspaceController&)> query) {
  zdProjectWindowPdfWriteSlowness() = std::move(query);
}

void ZDOSXProjectWindowController::setWindowCreatedObserver(std::function<void(ZDOSXProjectWindowController&)> observer) {
  zdProjectWindowCreatedObserver() = std::move(observer);
}

bool ZDOSXProjectWindowController::_makeWindow(std::shared_ptr<zd::WorkspaceController> const& workspaceController) {
  // A project window's sidebar browses the project's folder through this controller.
  ZDProjectSidebarServices services;
  if (workspaceController) {
    _fileBrowserHost = std::make_shared<ZDOSXProjectWindowFileBrowserHost>(weak_from_this(), workspaceController);
    services.fileBrowserHost = _fileBrowserHost;
    // The cloud pane: the application's host, and the project as an import would take it.
    services.vanethHost = ZDVanethApplicationPaneHost::shared();
    services.vanethWorkspace = std::dynamic_pointer_cast<zd::VanethImportWorkspace>(workspaceController);
  }
  _window = std::make_unique<ZDOSXProjectWindow>(workspaceController, std::move(services));
  if (!_window) {
    return false;
  }
  _closeHasStarted = false;
  return true;
}

void ZDOSXProjectWindowController::_installWindowEvents() {
  _windowEvents = std::make_unique<ZDProjectWindowEventRelay>(weak_from_this());
  _window->installEventFilter(_windowEvents.get());
  std::weak_ptr<ZDOSXProjectWindowController> weak = weak_from_this();
  _window->setDidResizeHandler([weak] {
    if (auto self = weak.lock()) {
      self->windowDidResize();
    }
  });
  _registerResponders();
  // Linux desktops have no shared menu bar: every project window shows the application's menus,
  // whose commands reach this window's responders while it is the key window.
  if (_context && _context->makeMenuBar) {
    if (QMenuBar* bar = _context->makeMenuBar()) {
      _window->setMenuBar(bar);
    }
  }
}

std::shared_ptr<ZDOSXDocumentController> ZDOSXProjectWindowController::_documentController() const {
  return _context ? _context->documentController.lock() : nullptr;
}

std::shared_ptr<ZDOSXProjectWindowController> ZDOSXProjectWindowController::makeWithWorkspaceController(
    std::shared_ptr<zd::WorkspaceController> const& workspaceController, std::shared_ptr<ZDProjectWindowContext const> context) {
  if (!workspaceController) {
    return nullptr;
  }
  auto controller = std::make_shared<ZDOSXProjectWindowController>();
  controller->_context = context ? std::move(context) : ZDProjectWindowContext::shared();
  if (!controller->_bind(workspaceController)) {
    return nullptr;
  }
  return controller;
}

bool ZDOSXProjectWindowController::_bind(std::shared_ptr<zd::WorkspaceController> const& workspaceController) {
  // 1, 2: the window, and the project.
  if (!_makeWindow(workspaceController)) {
    return false;
  }
  _workspaceController = workspaceController;
  // 3: the root document becomes the window's document.
  setVisibleDocument(workspaceController->rootDocumentCommon());
  // 6: the window's events come here; the controller follows the window in the responder chain.
  _installWindowEvents();
  std::weak_ptr<ZDOSXProjectWindowController> weak = weak_from_this();
  // 7: the editor takes the keyboard.
  if (auto* editor = _window->editor()) {
    _window->makeFirstResponder(editor->textView());
  }
  // 8: the application learns that a project window exists (the Organiser closes).
  if (_context && _context->windowControllerCreated) {
    _context->windowControllerCreated();
  }
  if (auto const& observer = zdProjectWindowCreatedObserver()) {
    observer(*this);
  }
  // 5, 9: the toolbar's new-tab, typeset, back and forward controls; the typeset button is idle.
  _typesetSpinning = false;
  if (auto* toolbar = _window->projectToolbar()) {
    toolbar->setCreateTabHandler([weak] {
      if (auto self = weak.lock()) {
        self->createTab();
      }
    });
    if (auto* button = toolbar->typesetButton()) {
      button->setSpinning(false);
      button->setClickHandler([weak] {
        if (auto self = weak.lock()) {
          self->pushedTypesetToolbarButton();
        }
      });
    }
    toolbar->setBackPressedHandler([weak] {
      if (auto self = weak.lock()) {
        self->pushedBackwardArrow();
      }
    });
    toolbar->setForwardPressedHandler([weak] {
      if (auto self = weak.lock()) {
        self->pushedForwardArrow();
      }
    });
  }
  // 11: the outline as the settings ask.
  if (auto settings = zd::Settings::sharedSettings(); settings && settings->hideOutlineOnDocumentOpen()) {
    _window->setOutlineVisible(false);
  }
  // 12: the typeset bar shows the project's settings; its error status leads to the issues.
  if (auto* bar = _window->projectToolbar() ? _window->projectToolbar()->typesetBar() : nullptr) {
    bar->setTypesetSettings(workspaceController->typesetSettings());
    if (!_typesetConfigSheetPresenter) {
      _typesetConfigSheetPresenter = std::make_shared<ZDOSXTypesetConfigSheetPresenter>();
    }
    bar->setSheetHandler(_typesetConfigSheetPresenter);
    bar->setJumptToTypesetIssuesCallback([weak] {
      if (auto self = weak.lock()) {
        self->ensureIssuesVisible();
      }
    });
  }
  updateTypesettableState();
  // 13: the display adaptor; from here on the core drives the window.
  auto adaptor = std::make_shared<zd::WorkspaceControllerDisplayCocoaAdaptor>();
  (void)adaptor->safeInit(shared_from_this());
  _displayAdaptor = adaptor;
  workspaceController->setWorkspaceDisplay(adaptor);
  // 14: editor and output side by side.
  _window->setCurrentMainViewLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
  // 15, 16: the tabs, then the window state kept in the project record.
  _setupCurrentTabs();
  _window->restoreWindowStateFromWorkspace(workspaceController->workspace());
  // 17: the output views' reveal and live-typesetting pause handlers.
  if (auto* views = _window->pdfViews()) {
    views->setRevealPDFHandler([weak] {
      if (auto self = weak.lock()) {
        self->revealPDFInFinderBuildIfNecessary();
      }
    });
    views->setLiveTypesetPauseStateChangeHandler([weak](bool paused) {
      if (auto self = weak.lock()) {
        self->liveTypesetPauseStateChanged(paused);
      }
    });
  }
  // 18: escape in the sidebar's searches returns to the editor.
  if (auto* sidebar = _window->sidebar()) {
    auto focus = [weak] {
      if (auto self = weak.lock()) {
        self->focusEditor();
      }
    };
    sidebar->setTextSearchEscapeKeyHandler(focus);
    sidebar->setTagSearchEscapeKeyHandler(focus);
  }
  // 19
  _alreadyTriedToWritePDFPreClose = false;
  return true;
}

void ZDOSXProjectWindowController::_setupCurrentTabs() {
  _window->retileBaseTessellation();
  auto record = _workspaceController ? _workspaceController->workspace() : nullptr;
  auto tab = record ? record->currentTabState() : nullptr;
  auto* views = _window->pdfViews();
  if (!tab || !views) {
    return;
  }
  zd::TabPDFViewState const recorded = tab->currentPDFState();
  auto state = std::make_shared<zd::PDFViewState>();
  state->safeInit(recorded.pageNumber, recorded.point, recorded.scaleFactor, recorded.gridded,
                  static_cast<zd::EDisplayablePageMode>(recorded.pageMode));
  views->restorePDFViewToState(state);
}

std::shared_ptr<ZDOSXProjectWindowController> ZDOSXProjectWindowController::makeLightweightWithDocument(
    std::shared_ptr<ZDOSXDocument> const& document, std::shared_ptr<ZDProjectWindowContext const> context) {
  auto controller = std::make_shared<ZDOSXProjectWindowController>();
  controller->_context = context ? std::move(context) : ZDProjectWindowContext::shared();
  if (!controller->_makeWindow(nullptr)) {
    return nullptr;
  }
  controller->_document = document;
  controller->_installWindowEvents();
  controller->_window->restoreWindowStateFromWorkspace(nullptr);
  auto core = document ? document->documentCommon() : nullptr;
  auto model = core ? core->model() : nullptr;
  auto* editor = controller->_window->editor();
  if (model && editor) {
    auto settings = zd::Settings::sharedSettings();
    auto theme = settings ? settings->resolvedEditorTheme() : nullptr;
    QString const text = QString::fromStdString(model->contents().getStdString());
    auto formatted = zd::highlightStringWithTheme(text, static_cast<zd::ZDHighlighterEngine>(model->basisHighlight()), theme);
    formatted.applyToDocument(editor->textView()->document());
  }
  return controller;
}

std::shared_ptr<ZDOSXDocument> ZDOSXProjectWindowController::rootDocument() const {
  auto shared = _documentController();
  if (!shared || !_workspaceController) {
    return nullptr;
  }
  return shared->documentForDocCommon(_workspaceController->rootDocumentCommon());
}

std::shared_ptr<zd::FileSystemItem> ZDOSXProjectWindowController::rootItem() const {
  auto record = _workspaceController ? _workspaceController->workspace() : nullptr;
  return record ? record->item() : nullptr;
}

void ZDOSXProjectWindowController::showWindow() {
  if (!_window) {
    return;
  }
  // A window that opens exactly over another is moved down and to the right of it.
  if (!_window->isVisible()) {
    _window->cascadeFromOtherWindows();
  }
  _window->show();
  _window->raise();
  _window->activateWindow();
}

// ---- The document association ----

void ZDOSXProjectWindowController::_registerResponders() {
  if (!_window) {
    return;
  }
  // After the window's views: the controller, then the window's document (which answers the
  // document's own commands when it takes part in the chain).
  std::vector<std::weak_ptr<zdui::appkit::Responder>> responders{
      std::weak_ptr<zdui::appkit::Responder>(shared_from_this())};
  if (auto document = std::dynamic_pointer_cast<zdui::appkit::Responder>(_document.lock())) {
    responders.emplace_back(document);
  }
  zdui::appkit::ResponderChain::shared().setWindowResponders(_window.get(), std::move(responders));
}

void ZDOSXProjectWindowController::setVisibleDocument(std::shared_ptr<zd::DocumentCommon> const& document) {
  auto shared = _documentController();
  auto platform = shared && document ? shared->documentForDocCommon(document) : nullptr;
  auto current = _document.lock();
  bool const same = current && document && current->hasDocumentCommon() && current->documentCommon() == document;
  if (!same && (current || document)) {
    // The window moves to the document it now shows, among that document's windows.
    auto self = shared_from_this();
    if (current) {
      current->removeWindowController(self);
    }
    if (platform) {
      _ignoreSetDocument = true;
      platform->addWindowController(self);
      _ignoreSetDocument = false;
    }
    _document = platform;
    _registerResponders();
    _liveOfflineToken.reset();
    _fileMissingToken.reset();
    if (document) {
      std::weak_ptr<ZDOSXProjectWindowController> weak = weak_from_this();
      _liveOfflineToken = document->liveCollaborationOfflineObservable()->addObserverBlock([weak] {
        if (auto self = weak.lock()) self->updateTitle();
      });
      _fileMissingToken = document->fileMissingOnDiskObservable()->addObserverBlock([weak] {
        if (auto self = weak.lock()) self->updateTitle();
      });
    }
    updateTitle();
  }
  if (_window && _window->editor()) {
    _window->editor()->setCurrentBarDocument(document);
  }
}

void ZDOSXProjectWindowController::setDocument(std::shared_ptr<ZDOSXDocument> const& document) {
  if (!document) {
    _document.reset();
    _registerResponders();
    return;
  }
  if (!_workspaceController || _ignoreSetDocument) {
    return;
  }
  auto core = document->documentCommon();
  auto model = core ? core->model() : nullptr;
  if (!model) {
    return;
  }
  auto location = std::make_shared<zd::DocumentModelLocation>();
  location->safeInit(model, hxc::Range(0, 0));
  _workspaceController->jumpToLocation(location, true, std::function<void(bool)>());
}

void ZDOSXProjectWindowController::leaveDocuments() {
  auto self = shared_from_this();
  if (auto document = _document.lock()) {
    document->removeWindowController(self);
  }
  // A document may have taken the window in without its showing that document since.
  if (auto shared = _documentController()) {
    for (auto const& each : shared->documents()) {
      if (auto document = std::dynamic_pointer_cast<ZDOSXDocument>(each)) {
        document->removeWindowController(self);
      }
    }
  }
  _document.reset();
}

// ---- Resizing and full screen ----

void ZDOSXProjectWindowController::preserveWindowStateForResize() {
  _resizePreservedState = _window ? _window->precisePaneLayoutState() : ZDOSXProjectWindowPaneLayoutState{};
}

void ZDOSXProjectWindowController::windowDidResize() {
  if (_resizePreservedState && _window) {
    _window->setPrecisePaneLayoutState(*_resizePreservedState);
  }
}

void ZDOSXProjectWindowController::windowDidEnterFullScreen() {
  if (_window) {
    _window->notifyWindowDidEnterFullScreen();
  }
}

void ZDOSXProjectWindowController::windowDidExitFullScreen() {
  if (_window) {
    _window->notifyWindowDidExitFullScreen();
  }
}

// ---- Closing ----

void ZDOSXProjectWindowController::performClose() {
  if (_window) {
    _window->close();
  }
}

bool ZDOSXProjectWindowController::windowShouldClose() {
  if (!_workspaceController) {
    return true;
  }
  // An edited untitled project asks first (Save, Don't Save, Cancel), on the next turn, outside
  // the close event; an answer that lets the close go on closes the window again.
  if (auto root = rootDocument(); root && root->needsCloseQuestion()) {
    auto self = shared_from_this();
    QTimer::singleShot(0, [self, root] {
      root->askBeforeClosing([self](bool proceed) {
        if (proceed) {
          self->performClose();
        }
      });
    });
    return false;
  }
  if (_closeWaitsOnUnsentCloudEdits()) {
    return false;
  }
  auto typeset = _workspaceController->typesetController();
  auto const& slowness = zdProjectWindowPdfWriteSlowness();
  bool const slow = slowness ? slowness(*_workspaceController) : typeset && typeset->pdfWriteMayBeSlow();
  if (slow && !_alreadyTriedToWritePDFPreClose) {
    _alreadyTriedToWritePDFPreClose = true;
    auto self = shared_from_this();
    _workspaceController->writePDFAndCall([self] {
      // Never from inside the write's own call: the close request comes on the next turn.
      QTimer::singleShot(0, [self] { self->performClose(); });
    });
    return false;
  }
  _workspaceController->writePDFAndCall({});
  return true;
}

void ZDOSXProjectWindowController::windowWillClose() {
  _closeHasStarted = true;
  if (_window && _window->pdfViews()) {
    _window->pdfViews()->closeAllExternalViews();
  }
  abortTypesetting();
  if (_workspaceController) {
    _workspaceController->closeWorkspaceWithCompletion({});
  }
}

void ZDOSXProjectWindowController::prepareToClose() {
  auto self = shared_from_this(); // the platform workspace controller may let go of us here
  if (_window && _workspaceController) {
    _window->preserveWindowStateInWorkspace(_workspaceController->workspace());
  }
  leaveDocuments();
  _workspaceController.reset();
  _registerResponders();
  if (!_closeHasStarted) {
    performClose();
  }
}
