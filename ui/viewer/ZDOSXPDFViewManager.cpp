/*
 * Owns the list of output panes, one main pane and one for each external screen in use, and passes
 * documents, jumps, handlers and typesetting state on to them. The latest document, state and
 * handlers are also remembered, so that a pane made later starts out like the others. An external
 * pane begins with a choice in the screen menu, lives in a borderless window and is closed in two
 * steps: the window at once, the list entry and the window object later from the main queue.
 * Questions about the current position go to the pane with the focus, or else to the main one.
 */
#include "ui/viewer/ZDOSXPDFViewManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <algorithm>

#include "common/core/Streams.h"
#include "common/platform/Dispatch.h"
#include "core/display/DisplayOutput.h"
#include "core/display/Displayable.h"
#include "platform/appkit/View.h"
#include "ui/viewer/ZDOSXDisplayFrame.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDViewerText.h"

ZDOSXPDFViewManagerExternalDisplayWindow::ZDOSXPDFViewManagerExternalDisplayWindow(hxc::Rect const& contentRect)
    : Window(contentRect, zdui::appkit::kWindowStyleMaskBorderless) {}

ZDOSXPDFViewManager::ZDOSXPDFViewManager() {
  _displayManager = ZDOSXDisplayFrameManager::displayManager();
  // No document or handler has been set yet, so the main pane starts with its placeholder.
  _primaryView = makePdfViewIsMain(true);
}

ZDOSXPDFViewManager::~ZDOSXPDFViewManager() {
  // A pane no widget holds (the main pane before the project window takes it, a pane made and never
  // given a window) goes with the manager, once the external windows have taken theirs.
  std::vector<ZDOSXPDFView*> unplaced;
  for (ZDOSXPDFView* view : _pdfViews) {
    // The link is cut first, so a pane being destroyed below cannot call back into a manager that
    // is half gone.
    view->setManager(nullptr);
    // Parents must be checked before the windows are deleted: a pane inside a window goes with it,
    // and its pointer could not be read afterwards.
    if (view->parentWidget() == nullptr) { // no widget owns it
      unplaced.push_back(view);
    }
  }
  // External windows go with the manager; the main pane belongs to the project window.
  for (ZDOSXPDFView* view : externalViews()) {
    if (QWidget* window = view->attachedWindowController()) {
      delete window;
    }
  }
  for (ZDOSXPDFView* view : unplaced) {
    delete view;
  }
}

bool ZDOSXPDFViewManager::showDisplayable(std::shared_ptr<zd::DisplayOutput> const& output) {
  if (!output) {
    return false;
  }
  return showDisplayableDocument(output->displayableDocument());
}

// A null document is refused and leaves the panes and the remembered document as they were.
bool ZDOSXPDFViewManager::showDisplayableDocument(std::shared_ptr<zd::DisplayableDocument> const& document) {
  if (!document) {
    return false;
  }
  _displayableDocument = document;
  for (ZDOSXPDFView* view : _pdfViews) {
    (void)view->showDisplayable(document);
  }
  return true;
}

void ZDOSXPDFViewManager::syncJump(zd::ViewerPosition const& position, bool onlyIfAutosyncing) {
  // Loops over a copy of the list, so a pane added or removed during a jump cannot invalidate the
  // iteration.
  for (ZDOSXPDFView* view : std::vector<ZDOSXPDFView*>(_pdfViews)) {
    view->syncJump(position, onlyIfAutosyncing);
  }
}

void ZDOSXPDFViewManager::syncJumpNearTop(zd::ViewerPosition const& position) {
  for (ZDOSXPDFView* view : std::vector<ZDOSXPDFView*>(_pdfViews)) {
    view->syncJump(position, false, true);
  }
}

zd::ViewerPosition ZDOSXPDFViewManager::currentInterpolatedPagePosition() {
  return activePdfView()->currentInterpolatedPagePosition();
}

void ZDOSXPDFViewManager::restorePDFViewToState(std::shared_ptr<zd::PDFViewState> const& state) {
  for (ZDOSXPDFView* view : _pdfViews) {
    view->restoreState(state);
  }
}

std::shared_ptr<zd::PDFViewState> ZDOSXPDFViewManager::currentPDFState() {
  return activePdfView()->currentState();
}

void ZDOSXPDFViewManager::setDisplayUpdateHandler(std::function<void()> const& handler) {
  _visibilityHandler = handler;
  for (ZDOSXPDFView* view : _pdfViews) {
    view->setDisplayUpdateHandler(handler);
  }
}

std::vector<ZDOSXPDFView*> ZDOSXPDFViewManager::externalViews() const {
  std::vector<ZDOSXPDFView*> views;
  for (ZDOSXPDFView* view : _pdfViews) {
    if (view != _primaryView) {
      views.push_back(view);
    }
  }
  return views;
}

// A pane counts as active when its window is the active one and the keyboard focus is on the pane
// or inside it. If the focus is elsewhere, such as in a text editor, the main pane answers, so the
// callers above need no null check once the constructor has finished.
ZDOSXPDFView* ZDOSXPDFViewManager::activePdfView() const {
  for (ZDOSXPDFView* view : _pdfViews) {
    QWidget* const window = view->window();
    QWidget* const focus = QApplication::focusWidget();
    if (window != nullptr && window->isActiveWindow() && focus != nullptr && (focus == view || view->isAncestorOf(focus))) {
      return view;
    }
  }
  return _primaryView;
}

void ZDOSXPDFViewManager::didUpdatePrimaryViewVisibility() {
  if (_visibilityHandler) {
    _visibilityHandler();
  }
}

void ZDOSXPDFViewManager::setRevealPDFHandler(std::function<void()> handler) {
  _revealPdfHandler = std::move(handler);
  for (ZDOSXPDFView* view : _pdfViews) {
    view->setRevealPDFHandler(_revealPdfHandler);
  }
}

void ZDOSXPDFViewManager::setLiveTypesetPauseStateChangeHandler(std::function<void(bool)> handler) {
  _liveTypesetPauseStateChangeHandler = std::move(handler);
  for (ZDOSXPDFView* view : _pdfViews) {
    view->setLiveTypesetPauseStateChangeHandler(_liveTypesetPauseStateChangeHandler);
  }
}

void ZDOSXPDFViewManager::updateFromTypesetControllerState(zd::WorkspaceDisplayTypesetState const& state) {
  _typesetState = state;
  for (ZDOSXPDFView* view : _pdfViews) {
    view->updateFromTypesetControllerState(state);
  }
}

void ZDOSXPDFViewManager::setDocumentTypesettable(bool typesettable) {
  _documentTypesettable = typesettable;
  for (ZDOSXPDFView* view : _pdfViews) {
    view->setDocumentTypesettable(typesettable);
  }
}

// Replays what the manager remembers into a new pane. The document is shown before the handlers
// are set, so the page change this causes does not run the display update handler. The pane joins
// the list last, when it is fully set up.
ZDOSXPDFView* ZDOSXPDFViewManager::makePdfViewIsMain(bool main) {
  auto* view = new ZDOSXPDFView(hxc::Rect(0, 0, 800, 400), main);
  view->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  (void)view->showDisplayable(_displayableDocument);
  view->setManager(this);
  view->setDisplayUpdateHandler(_visibilityHandler);
  view->setRevealPDFHandler(_revealPdfHandler);
  view->setLiveTypesetPauseStateChangeHandler(_liveTypesetPauseStateChangeHandler);
  view->updateFromTypesetControllerState(_typesetState);
  view->setDocumentTypesettable(_documentTypesettable);
  _pdfViews.push_back(view);
  return view;
}

QMenu* ZDOSXPDFViewManager::displayMenuForWindow(QWidget* window) {
  // One menu is kept at a time. The previous one goes through deleteLater because it may still be
  // handling the event that led here.
  if (_menu) {
    _menu->deleteLater();
  }
  auto* menu = new QMenu(QString());
  QAction* heading = menu->addAction(QStringLiteral("External displays"));
  heading->setEnabled(false);
  _cachedAvailableFrames.clear();
  QPointer<ZDOSXPDFViewManager> weak(this);
  for (auto const& frame : _displayManager->screensForWindow(window)) {
    QString title = frame->name();
    if (frame->inUse()) {
      title += QStringLiteral(" (in use)");
    }
    QAction* item = menu->addAction(QStringLiteral("    ") + title);
    // The index is read before the frame is appended, so the first entry carries 0. Frames in use
    // are listed and counted too, but cannot be chosen.
    item->setData(static_cast<int>(_cachedAvailableFrames.size()));
    if (frame->inUse()) {
      item->setEnabled(false);
    } else {
      // The menu can outlive what it refers to, so the action holds weak references and does
      // nothing if the manager or the frame has gone.
      std::weak_ptr<ZDOSXDisplayFrameScreen> weakFrame = frame;
      QObject::connect(item, &QAction::triggered, this, [weak, weakFrame] {
        auto strong = weakFrame.lock();
        if (weak && strong) {
          (void)weak->setupDisplayFrame(strong);
        }
      });
    }
    _cachedAvailableFrames.push_back(frame);
  }
  if (_cachedAvailableFrames.empty()) {
    menu->addAction(QStringLiteral("    No external displays found"))->setEnabled(false);
  }
  // The main pane is in the list as well, so more than one entry means that at least one external
  // pane is open.
  if (_pdfViews.size() > 1) {
    menu->addSeparator();
    QObject::connect(menu->addAction(ZD_VIEWER_TEXT(closeAll)), &QAction::triggered, this, [this] { closeAllExternalViews(); });
  }
  _menu = menu;
  return menu;
}

bool ZDOSXPDFViewManager::setupDisplayFrame(std::shared_ptr<ZDOSXDisplayFrameScreen> const& frame) {
  QScreen* const screen = frame ? frame->screen() : nullptr;
  // A screen can be unplugged while the menu is open. Checking before anything is created means a
  // failure leaves no pane or window behind, and the frame is not marked as in use.
  if (screen == nullptr || !QGuiApplication::screens().contains(screen)) {
    hxc::cerr << "Screen for selected DisplayFrameScreen no longer exists\n";
    return false;
  }
  frame->setInUse(true);
  ZDOSXPDFView* view = makePdfViewIsMain(false);
  frame->setPdfView(view);
  QRect const visible = screen->availableGeometry();
  auto* window = new ZDOSXPDFViewManagerExternalDisplayWindow(hxc::Rect(0, 0, visible.width(), visible.height()));
  window->setScreen(screen);
  // The screen's top left corner is in desktop coordinates: for a screen that starts at x = 1920,
  // the window moves there and so fills the right display.
  window->move(visible.topLeft());
  view->setFrame(window->contentView()->bounds());
  window->contentView()->addSubview(view);
  view->show();
  window->showFullScreen();
  // This link is how closing the pane, or destroying the manager, finds the window to remove.
  view->setAttachedWindowController(window);
  view->setAttachedDisplayFrame(frame);
  return true;
}

void ZDOSXPDFViewManager::closeExternalPdfViewAndWindow(ZDOSXPDFView* view) {
  if (view == nullptr || view == _primaryView) {
    return;
  }
  if (auto const& frame = view->attachedDisplayFrame()) {
    // Frees the screen at once, so the next menu can offer it again.
    frame->setInUse(false);
  }
  QPointer<QWidget> window = view->attachedWindowController();
  if (window) {
    window->close();
  }
  QPointer<ZDOSXPDFViewManager> weak(this);
  QPointer<ZDOSXPDFView> weakView(view);
  // The close request can come from the pane itself, through frameDidDie, so deleting it here
  // would destroy an object whose method is still running. The work waits for the main queue, and
  // the guarded pointers cover anything destroyed in the meantime.
  hxc::DispatchQueue::main()->async([weak, weakView, window] {
    if (weakView) {
      weakView->setAttachedWindowController(nullptr);
    }
    if (weak && weakView) {
      auto& views = weak->_pdfViews;
      // The pane must leave the list before its window is deleted, as the window takes the pane
      // with it and the list would be left with a dangling pointer.
      views.erase(std::remove(views.begin(), views.end(), weakView.data()), views.end());
    }
    if (window) {
      window->deleteLater();
    }
  });
}

void ZDOSXPDFViewManager::closeAllExternalViews() {
  for (ZDOSXPDFView* view : std::vector<ZDOSXPDFView*>(_pdfViews)) {
    if (!view->isMainView()) {
      closeExternalPdfViewAndWindow(view);
    }
  }
}
