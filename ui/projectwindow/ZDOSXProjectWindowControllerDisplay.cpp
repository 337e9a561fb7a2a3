// ZDOSXProjectWindowController: the operations the workspace controller calls through the
// display adaptor, the project-wide search results, and the keyboard focus.
#include <QApplication>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetJob.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "core/workspace/WorkspaceTabState.h"
#include "platform/appkit/DesktopNotifier.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTypesetButton.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"
#include "ui/projectwindow/ZDProjectWindowContext.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// Holds the replacement for the "is the application active" test. It is a function-local static,
// so it is made on first use and is shared by all project windows. While it is empty,
// didCompleteTypesetJob asks QApplication instead.
std::function<bool()>& zdProjectWindowApplicationActive() {
  static std::function<bool()> query;
  return query;
}

// Holds the replacement for posting notifications, shared in the same way. When set, it takes
// precedence over the window context and the desktop notifier.
std::function<void(QString const&, QString const&)>& zdProjectWindowNotificationPoster() {
  static std::function<void(QString const&, QString const&)> poster;
  return poster;
}

} // namespace

// Applies to the whole process, not to one window. Passing an empty function brings back the
// built-in test.
void ZDOSXProjectWindowController::setApplicationActiveQuery(std::function<bool()> query) {
  zdProjectWindowApplicationActive() = std::move(query);
}

void ZDOSXProjectWindowController::setUserNotificationPoster(std::function<void(QString const&, QString const&)> poster) {
  zdProjectWindowNotificationPoster() = std::move(poster);
}

// Gives out a weak pointer, so whoever keeps it does not prolong the controller's life and has to
// lock it before use.
std::weak_ptr<zd::GlobalSearchDisplay> ZDOSXProjectWindowController::globalSearchDisplay() {
  return std::static_pointer_cast<zd::GlobalSearchDisplay>(shared_from_this());
}

ZDOSXPDFViewManager* ZDOSXProjectWindowController::outputDisplay() { return _window ? _window->pdfViews() : nullptr; }

std::shared_ptr<zd::EditorDisplayProtocol> ZDOSXProjectWindowController::editorDisplay() {
  return _window ? std::static_pointer_cast<zd::EditorDisplayProtocol>(_window->editorAdaptor()) : nullptr;
}

// Returns the first visible page and the number of pages: a view that reports 4 and 2 gives
// Range(4, 2). The empty range (0, 0) stands for no window, no active PDF view, or no PDF on show.
hxc::Range ZDOSXProjectWindowController::visiblePages() {
  if (!_window || !_window->pdfViews()) {
    return hxc::Range(0, 0);
  }
  // In the editor-only layout the window has no PDF pane on show, so pages count as visible there
  // just when an external display is open.
  if (_window->currentMainViewLayout() != hxc::kProjectDisplayPaneLayoutEditorOnly || _window->activeExternalDisplays()) {
    if (auto* view = _window->pdfViews()->activePdfView()) {
      auto const [first, count] = view->visiblePages();
      return hxc::Range(static_cast<int64_t>(first), count);
    }
  }
  return hxc::Range(0, 0);
}

void ZDOSXProjectWindowController::scrollToSelectedRange() {
  if (auto* editor = _window ? _window->editor() : nullptr) {
    editor->textView()->setSelectedRangeInUtf16(editor->textView()->selectedRangeInUtf16());
    editor->textView()->scrollCaretIntoView();
  }
}

// Derives both arrows from the current tab's history: an arrow is enabled when its list of editor
// states is not empty. With no project or no tab both go off. The fields are updated even when
// there is no toolbar to show them.
void ZDOSXProjectWindowController::refreshForwardBackDisplay() {
  auto record = _workspaceController ? _workspaceController->workspace() : nullptr;
  auto tab = record ? record->currentTabState() : nullptr;
  _forwardEnabled = tab && !tab->forwardEditorStates().empty();
  _backwardEnabled = tab && !tab->backwardEditorStates().empty();
  if (auto* toolbar = _window ? _window->projectToolbar() : nullptr) {
    toolbar->setForwardEnabled(_forwardEnabled);
    toolbar->setBackwardEnabled(_backwardEnabled);
  }
}

// The check avoids moving the focus to the text view when it already lies somewhere inside the
// editor. The false argument means that a workspace in the background is not brought to the front.
void ZDOSXProjectWindowController::focusEditor() {
  if (!editorIsFocussed()) {
    setFocussedElement(zd::kFocussedElementEditor, false);
  }
}

// Sends the log to the window and the typeset bar, then keeps it in _shownLog whether or not
// either exists. The BibTeX log is accepted for the interface but not shown here.
void ZDOSXProjectWindowController::displayTypesetLog(std::shared_ptr<zd::TypesetLog> const& log,
                                                     hxc::String const& bibtexLog) {
  (void)bibtexLog;
  if (_window) {
    _window->displayTypesetLog(log);
  }
  if (auto* bar = _typesetBar()) {
    bar->updateTypesetLog(log);
  }
  _shownLog = log;
}

void ZDOSXProjectWindowController::displayJobConfiguration(std::shared_ptr<zd::TypesetConfig> const& configuration,
                                                           bool localBuildScriptExists, bool liveTypesetAvailable) {
  // The three values are stored before the bar is looked up, so they are kept even while there is
  // no bar to display them.
  _shownConfiguration = configuration;
  _localBuildScriptExists = localBuildScriptExists;
  _liveTypesetAvailable = liveTypesetAvailable;
  if (auto* bar = _typesetBar()) {
    bar->setDisplayedConfiguration(configuration);
    bar->setLocalBuildScriptExists(localBuildScriptExists);
    bar->setLiveTypesetAvailable(liveTypesetAvailable);
  }
  // Run with each new configuration, so that the bar, the toolbar button and the PDF pane all
  // follow the root document's present state.
  updateTypesettableState();
}

void ZDOSXProjectWindowController::updateTypesettableState() {
  // A build script opened as a document of its own is edited, never typeset: its window shows no
  // typesetting state, offers no typesetting and its PDF pane stays empty.
  bool const typesettable = !_workspaceController || _workspaceController->rootIsTypesettable();
  if (auto* bar = _typesetBar()) {
    bar->setDocumentTypesettable(typesettable);
  }
  if (auto* toolbar = _window ? _window->projectToolbar() : nullptr) {
    toolbar->setTypesetButtonEnabled(typesettable);
  }
  if (auto* views = _window ? _window->pdfViews() : nullptr) {
    views->setDocumentTypesettable(typesettable);
  }
}

bool ZDOSXProjectWindowController::pdfExternallyDisplayed() { return _window && _window->activeExternalDisplays(); }

// Rebuilds the title from scratch each time, so a marker disappears by itself once its condition
// has ended and the title is updated again.
void ZDOSXProjectWindowController::updateTitle() {
  if (!_window) {
    return;
  }
  auto document = _document.lock();
  _window->setRepresentedFilePath(document ? document->filePath() : QString());
  QString title = document ? document->distinguishedDisplayName() : QStringLiteral("Zendri");
  // A cloud file whose collaboration service is out of reach says so until it is back.
  auto common = document && document->hasDocumentCommon() ? document->documentCommon() : nullptr;
  if (common && common->liveCollaborationOffline()) {
    title += QStringLiteral(" \u2014 Offline");
  }
  // A file deleted or moved away by another program: its text is only in the window now.
  if (common && common->fileMissingOnDisk()) {
    title += QStringLiteral(" \u2014 Deleted");
  }
  _window->setWindowTitle(title);
  // Tab titles are refreshed together with the window's, so the two do not drift apart.
  if (auto* tabs = _window->tabbar()) {
    for (auto* tab : tabs->tabItems()) {
      tab->updateTitle();
    }
  }
}

void ZDOSXProjectWindowController::tabStatesUpdated() {
  if (_window) {
    _window->retileBaseTessellation();
  }
}

void ZDOSXProjectWindowController::warnNoTexLive() {
  auto* strings = ZDLocalisationManager::defaultManager();
  zd::UserAlert::alertWithTitleText(strings->noTexDisributionFound(), strings->noTexDisributionFoundDetail());
  // The alert sends the user to the distribution settings: they open with it.
  if (_context && _context->openTexDistributionPreferences) {
    _context->openTexDistributionPreferences();
  }
}

// Shows a new typesetting state and then runs the completion, if there is one. Callers must cope
// with two timings: the completion runs before this returns when the spinning state is unchanged,
// and later from the application queue when it changes.
void ZDOSXProjectWindowController::setDisplayedTypesettingState(zd::WorkspaceDisplayTypesetState const& state,
                                                                std::function<void()> const& completion) {
  _shownTypesetState = state;
  if (auto* bar = _typesetBar()) {
    bar->updateState(state);
  }
  if (_window && _window->pdfViews()) {
    _window->pdfViews()->updateFromTypesetControllerState(state);
  }
  // The bar and the PDF views have already received the state, since other parts of it may differ.
  // Only the button is skipped here: a second state with typesetting true finds _typesetSpinning
  // true, leaves the button alone and completes at once.
  if (_typesetSpinning == state.typesetting) {
    if (completion) {
      completion();
    }
    return;
  }
  // Recorded even without a button, so the next call compares against the latest state.
  _typesetSpinning = state.typesetting;
  auto* toolbar = _window ? _window->projectToolbar() : nullptr;
  auto* button = toolbar ? toolbar->typesetButton() : nullptr;
  if (button) {
    button->setSpinning(state.typesetting);
  }
  if (completion) {
    // The continuation waits for the button's spin-up; it runs even if the window has gone.
    hxc::QueueManager::applicationQueue()->dispatchAfter(button ? ZDOSXTypesetButton::spinUpPeriod() : kTypesetSpinUpPeriod,
                                                         completion);
  }
}

// Handles the end of a run the user asked for; a null job or one that started by itself is
// ignored, so background runs neither open the issues pane nor post notifications.
void ZDOSXProjectWindowController::didCompleteTypesetJob(std::shared_ptr<zd::TypesetJob> const& job) {
  if (!job || !job->userInitiated()) {
    return;
  }
  auto settings = zd::Settings::sharedSettings();
  auto result = job->result();
  auto log = result ? result->log() : nullptr;
  // Despite the setting's name, entries that are not errors also open the issues: a log with 0
  // errors and 3 other entries is enough. An entirely empty log leaves the display as it is.
  if (log && (!log->errors().empty() || !log->nonErrors().empty()) && settings && settings->showAnyErrorsPostTypeset()) {
    ensureIssuesVisible();
  }
  auto const& activeQuery = zdProjectWindowApplicationActive();
  // QApplication::activeWindow is null when none of the application's windows has the focus, so a
  // notification is held back while another window of this application is in front.
  bool const active = activeQuery ? activeQuery() : QApplication::activeWindow() != nullptr;
  if (!active && settings && settings->osxPostOSNotificationWhenTypesetCompletes()) {
    auto root = rootDocument();
    QString const title = zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->typesetCompleted());
    QString const subtitle = root ? root->displayName() : QString();
    // Exactly one route is taken: the installed poster first, then the window context's, and the
    // desktop notifier last.
    if (auto const& poster = zdProjectWindowNotificationPoster()) {
      poster(title, subtitle);
    } else if (_context && _context->postUserNotification) {
      // The application's notifications: the last run's replaces the one still shown.
      _context->postUserNotification(title, subtitle);
    } else {
      (void)zdui::appkit::DesktopNotifier::session(QStringLiteral("Zendri")).post(title, subtitle);
    }
  }
}

bool ZDOSXProjectWindowController::projectOutlineVisible() { return _window && _window->outlineVisible(); }

void ZDOSXProjectWindowController::setProjectOutlineVisible(bool visible) {
  // Setting the present value again is dropped, so the window is not asked to change an outline
  // that is already as wanted.
  if (_window && visible != projectOutlineVisible()) {
    _window->setOutlineVisible(visible);
  }
}

void ZDOSXProjectWindowController::ensureTypesetLogVisible() {
  if (_window) {
    _window->ensureTypesetLogVisible();
  }
}

void ZDOSXProjectWindowController::ensureIssuesVisible() {
  if (_window) {
    _window->ensureIssuesVisible();
  }
}

hxc::EProjectDisplayPaneLayout ZDOSXProjectWindowController::displayPaneLayout() {
  return static_cast<hxc::EProjectDisplayPaneLayout>(_window ? _window->currentMainViewLayout() : 0);
}

void ZDOSXProjectWindowController::setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout layout) {
  if (_window) {
    _window->setCurrentMainViewLayout(layout);
  }
}

void ZDOSXProjectWindowController::notifySwitchingOutOfLiveTypesetMode() {
  if (auto* bar = _typesetBar()) {
    bar->notifySwitchingOutOfLiveMode();
  }
}

// The bar belongs to the toolbar, which belongs to the window, and any of them may be absent.
// Callers get null then and must test for it.
ZDOSXTypesetBar* ZDOSXProjectWindowController::_typesetBar() const {
  auto* toolbar = _window ? _window->projectToolbar() : nullptr;
  return toolbar ? toolbar->typesetBar() : nullptr;
}

void ZDOSXProjectWindowController::showBlockingMessage(hxc::String const& title, hxc::String const& message) {
  (void)title;
  if (!_window) {
    return;
  }
  // The sheet is made on the first message and reused afterwards. It is given the window as a raw
  // pointer, so the window must exist before this point.
  if (!_messageSheet) {
    _messageSheet = std::make_unique<ZDOSXBlockingMessageSheet>(_window.get());
  }
  // The text is set before the sheet is shown, so a reused sheet does not come up with the
  // previous message.
  _messageSheet->setMessage(zdui::appkit::toQString(message));
  _messageSheet->show();
}

void ZDOSXProjectWindowController::hideBlockingMessage() {
  // Harmless to call when no message was ever shown or the sheet is already hidden.
  if (_messageSheet && _messageSheet->currentlyShown()) {
    _messageSheet->hide();
  }
}

void ZDOSXProjectWindowController::notifyLoadComplete() {
  if (auto* sidebar = _window ? _window->sidebar() : nullptr) {
    sidebar->documentLoadingDidComplete();
  }
}

// Caches the outcome and then refreshes the sidebar from the cache. The result is kept even
// without a sidebar, and updateGlobalSearchResultPane can hand it over later.
void ZDOSXProjectWindowController::updateSearchResults(std::shared_ptr<zd::GlobalSearchOutcome> outcome) {
  _cachedGlobalSearchOutcome = outcome;
  updateGlobalSearchResultPane();
}

void ZDOSXProjectWindowController::clearSearchResults() {
  _cachedGlobalSearchOutcome.reset();
  updateGlobalSearchResultPane();
}

void ZDOSXProjectWindowController::updateGlobalSearchResultPane() {
  if (auto* sidebar = _window ? _window->sidebar() : nullptr) {
    // After clearSearchResults the cached pointer is null, and that null is what tells the sidebar
    // there is no outcome.
    sidebar->setGlobalSearchResultOutcome(_cachedGlobalSearchOutcome);
  }
}

// ---- Focus ----

bool ZDOSXProjectWindowController::editorIsFocussed() const {
  auto* editor = _window ? _window->editor() : nullptr;
  if (!editor) {
    return false;
  }
  for (QWidget* view = _window->focusWidget(); view; view = view->parentWidget()) {
    if (view == editor) {
      return true;
    }
  }
  return false;
}

// The workspace counts as active when its main window is, or when one of its external PDF windows
// is.
bool ZDOSXProjectWindowController::isWorkspaceActive() const {
  if (!_window) {
    return false;
  }
  if (_window->isActiveWindow()) {
    return true;
  }
  if (auto* views = _window->pdfViews()) {
    for (auto* view : views->externalViews()) {
      if (view && view->window() && view->window()->isActiveWindow()) {
        return true;
      }
    }
  }
  return false;
}

// Moves the focus to the PDF or the editor. Elements other than these two are ignored.
void ZDOSXProjectWindowController::setFocussedElement(zd::EZDFocussedElement element,
                                                      bool bringWorkspaceInFocusIfNecessary) {
  if (!_window) {
    return;
  }
  // Without the flag, windows are activated just when the user is already in this workspace. For
  // example, moving from the main window to a PDF in its own window activates that window, while
  // the same call with another application in front does not.
  bool const activate = bringWorkspaceInFocusIfNecessary || isWorkspaceActive();
  if (element == zd::kFocussedElementOutput) {
    auto* view = _window->mostResponsivePdfView();
    // With no PDF view to take it, the focus stays where it was.
    if (!view) {
      return;
    }
    if (activate && view->window() && !view->window()->isActiveWindow()) {
      view->window()->activateWindow();
      _window->raise();
    }
    view->bringIntoFocus();
  } else if (element == zd::kFocussedElementEditor) {
    if (activate && !_window->isActiveWindow()) {
      _window->activateWindow();
      _window->raise();
    }
    // The focus goes to the text view inside the editor. If it is already within the editor it is
    // left alone, so a child that has it does not lose it.
    if (!editorIsFocussed() && _window->editor()) {
      _window->makeFirstResponder(_window->editor()->textView());
    }
  }
}

void ZDOSXProjectWindowController::editorPreviewFocusToggle() {
  if (!_window) {
    return;
  }
  // The toggle makes sense when both the editor and a PDF can be seen: side by side, or editor
  // only with an external PDF window. In other layouts it does nothing.
  switch (_window->currentMainViewLayout()) {
  case hxc::kProjectDisplayPaneLayoutSideBySide:
    setFocussedElement(editorIsFocussed() ? zd::kFocussedElementOutput : zd::kFocussedElementEditor, false);
    break;
  case hxc::kProjectDisplayPaneLayoutEditorOnly:
    if (pdfExternallyDisplayed()) {
      // The active-window test is needed because editorIsFocussed can stay true while the external
      // PDF window is in front. In that case the toggle correctly goes back to the editor instead
      // of choosing the PDF again.
      setFocussedElement(_window->isActiveWindow() && editorIsFocussed() ? zd::kFocussedElementOutput
                                                                        : zd::kFocussedElementEditor,
                         false);
    }
    break;
  default:
    break;
  }
}
