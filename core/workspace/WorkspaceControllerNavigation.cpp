// The workspace controller's tabs (the tab bar's data source and selection target, switching the
// display between tabs) and its jumps with each tab's back and forward history.
#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/display/PDFViewState.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Settings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

namespace {

// Null if the location is null, its model is gone or the model has no document, so callers need a
// single test.
std::shared_ptr<DocumentCommon> wsNavigationDocumentOf(std::shared_ptr<DocumentModelLocation> const& location) {
  auto model = location ? location->model() : nullptr;
  return model ? model->documentCommon() : nullptr;
}

} // namespace

// ---- The tab bar's data source ----

std::vector<std::shared_ptr<WorkspaceTabBarItemDataSource>> WorkspaceController::tabs() {
  // The record's tabs in their order. Without a record the list is empty, not an error.
  std::vector<std::shared_ptr<WorkspaceTabBarItemDataSource>> items;
  if (_workspaceRecord) {
    for (auto const& tab : _workspaceRecord->tabStates()) {
      items.push_back(tab);
    }
  }
  return items;
}

std::shared_ptr<WorkspaceTabBarItemDataSource> WorkspaceController::currentTab() {
  return _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr;
}

bool WorkspaceController::hideTabBarForSingleTab() {
  return Settings::sharedSettings()->osxHideSingleWorkspaceTab();
}

// Goes from the item through its file system to a path, then a document and its model, and opens a
// tab at a place in it. An unknown file system is logged; a missing model or record ends the call
// quietly.
void WorkspaceController::createNewTabForItem(std::shared_ptr<FileSystemItem> const& item) {
  auto fileSystem = item ? FileSystemManager::globalManager()->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    hxc::cerr << "[ZDWorkspaceController createNewTabForItem]: unable to find file system for item: "
              << (item ? item->identifier() : hxc::String("(null)")) << std::endl;
    return;
  }
  auto document = guessDocumentCommonForPath(fileSystem->localDiskPathForItem(item));
  auto model = document ? document->model() : nullptr;
  if (!model || !_workspaceRecord) {
    return;
  }
  std::shared_ptr<DocumentModelLocation> location;
  auto const tabStates = _workspaceRecord->tabStates();
  // Searched from the last tab to the first, stopping at the first match. If tabs 0 and 2 both
  // show this model, the new tab starts at the place recorded in tab 2.
  for (auto it = tabStates.rbegin(); it != tabStates.rend() && !location; ++it) {
    auto recorded = *it ? (*it)->currentEditorState().location : nullptr;
    if (recorded && recorded->model() == model) {
      location = recorded;
    }
  }
  if (!location) {
    location = std::make_shared<DocumentModelLocation>();
    // No tab shows the model, so the document's own last selection gives the place.
    location->safeInit(model, document->lastSelectedRange());
  }
  createNewTabForLocation(location);
  if (_display) {
    _display->scrollToSelectedRange();
  }
}

void WorkspaceController::createNewTabForLocation(std::shared_ptr<DocumentModelLocation> const& location) {
  if (!location || !_workspaceRecord) {
    return;
  }
  // The record makes the tab and hands it to the completion, which shows it. The tab bar is
  // refreshed below without waiting for that.
  _workspaceRecord->createNewTabStateForLocationCompletion(location, _showTabOnceMade());
  if (_display) {
    _display->tabStatesUpdated();
  }
}

// The completion shared by new and duplicated tabs. It holds the controller until the record lets
// go of it, and a null tab changes nothing.
std::function<void(std::shared_ptr<WorkspaceTabState>)> WorkspaceController::_showTabOnceMade() {
  auto self = shared_from_this();
  return [self](std::shared_ptr<WorkspaceTabState> tab) {
    if (!tab) {
      return;
    }
    // Told before the switch, so that a listener hears of the changed list of tabs before it hears
    // of the new selection.
    if (self->_tabsMutationHandler) {
      self->_tabsMutationHandler();
    }
    self->updateCurrentTabState(tab);
  };
}

// An item that is null or of another type stands for the current tab. The record is used without a
// test, so callers must have checked it, as duplicateTab and closeTab do.
std::shared_ptr<WorkspaceTabState> WorkspaceController::_tabStateOrCurrent(
    std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) {
  auto tab = std::dynamic_pointer_cast<WorkspaceTabState>(item);
  return tab ? tab : _workspaceRecord->currentTabState();
}

void WorkspaceController::duplicateTab(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) {
  if (!_workspaceRecord) {
    return;
  }
  // The copy becomes the current tab through the same completion as a new one.
  _workspaceRecord->duplicateTabStateCompletion(_tabStateOrCurrent(item), _showTabOnceMade());
  if (_display) {
    _display->tabStatesUpdated();
  }
}

void WorkspaceController::closeTab(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) {
  if (!_workspaceRecord) {
    return;
  }
  auto self = shared_from_this();
  // The flag is left aside: the handler is told whatever the record answered.
  _workspaceRecord->discardTabStateCompletion(_tabStateOrCurrent(item), [self](bool) {
    if (self->_tabsMutationHandler) {
      self->_tabsMutationHandler();
    }
  });
  // The record may have made another tab current, so the display is set from whatever it now
  // holds.
  updateDisplayToMatchCurrentTabState();
  if (_display) {
    _display->tabStatesUpdated();
  }
}

void WorkspaceController::moveTabAtIndex(int64_t from, int64_t to) {
  if (!_workspaceRecord) {
    return;
  }
  auto self = shared_from_this();
  // The indices go to the record as given, and the handler hears just of moves that took place.
  _workspaceRecord->moveTabStateAtIndexToIndexCompletion(from, to, [self](bool moved) {
    if (moved && self->_tabsMutationHandler) {
      self->_tabsMutationHandler();
    }
  });
}

void WorkspaceController::didSelectTabItem(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) {
  auto tab = std::dynamic_pointer_cast<WorkspaceTabState>(item);
  // A click on the tab already shown stops here, so its place is not recorded and restored for
  // nothing.
  if (tab && _workspaceRecord && tab != _workspaceRecord->currentTabState()) {
    updateCurrentTabState(tab);
  }
}

void WorkspaceController::goToNextTab() {
  if (_workspaceRecord) {
    // Null means there is no tab to go to, and the display stays as it is.
    if (auto next = _workspaceRecord->nextTabState()) {
      updateCurrentTabState(next);
    }
  }
}

void WorkspaceController::goToPreviousTab() {
  if (_workspaceRecord) {
    if (auto previous = _workspaceRecord->previousTabState()) {
      updateCurrentTabState(previous);
    }
  }
}

// ---- Switching the display between tabs ----

void WorkspaceController::updateCurrentTabState(std::shared_ptr<WorkspaceTabState> const& tab) {
  if (!_workspaceRecord || tab == _workspaceRecord->currentTabState()) {
    return;
  }
  if (!tab) {
    hxc::cerr << "Cannot update to nil state" << std::endl;
    return;
  }
  // Must come before the change below. This reads the live editor and viewer, which still show the
  // old tab; done later, it would have to write one tab's place from another tab's display.
  preserveDisplayStateInTabState(_workspaceRecord->currentTabState());
  _workspaceRecord->setCurrentTabState(tab);
  updateDisplayToMatchCurrentTabState();
}

void WorkspaceController::preserveDisplayStateInTabState(std::shared_ptr<WorkspaceTabState> const& tab) {
  if (!tab) {
    return;
  }
  auto const state = currentEditorState();
  // Set only when they differ: each change writes the project's record.
  TabEditorState const editorState(state.line, state.location);
  if (!(tab->currentEditorState() == editorState)) {
    tab->setCurrentEditorState(editorState);
  }
  auto output = _display ? _display->outputDisplay() : nullptr;
  // Without a viewer or a PDF state, the tab keeps the PDF place it recorded earlier.
  if (auto pdfState = output ? output->currentPDFState() : nullptr) {
    TabPDFViewState recorded;
    recorded.pageNumber = pdfState->pageNumber();
    recorded.point = pdfState->point();
    recorded.scaleFactor = pdfState->scaleFactor();
    recorded.gridded = pdfState->gridded();
    // Stored as a plain integer and turned back into the page mode in
    // _restoreViewerFromCurrentTabState. Both casts must change together.
    recorded.pageMode = static_cast<int32_t>(pdfState->pageMode());
    if (!(tab->currentPDFState() == recorded)) {
      tab->setCurrentPDFState(recorded);
    }
  }
}

void WorkspaceController::preserveDisplayStateInCurrentTab() {
  {
    // The lock covers the test of the state alone. It is released before the display is read,
    // which may call into other code.
    std::lock_guard lock(_stateMutex);
    // While the project loads, the window shows the user's place once the remembered one has
    // been shown or a jump was made (an outline click, say): a quit before the load ended
    // recorded nothing, and the next launch showed the remembered place, a section selected.
    if (_state != kZDWorkspaceControllerStateOpen && !_tabPlaceShown) {
      return;
    }
  }
  // Without a location the editor state would be empty and would replace the place the tab
  // remembers.
  if (!_workspaceRecord || !_display || !currentLocation()) {
    return;
  }
  preserveDisplayStateInTabState(_workspaceRecord->currentTabState());
}

// Shows the current tab: first the document and caret, then the viewer, and last the selection
// handler, which finds both in place.
void WorkspaceController::updateDisplayToMatchCurrentTabState() {
  auto tab = _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr;
  if (!tab) {
    return;
  }
  restoreEditorStateUpdateSelectedRange(tab->currentEditorState(), true);
  _restoreViewerFromCurrentTabState();
  if (_tabSelectionUpdateHandler) {
    _tabSelectionUpdateHandler();
  }
}

void WorkspaceController::_restoreViewerFromCurrentTabState() {
  auto tab = _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr;
  auto output = _display ? _display->outputDisplay() : nullptr;
  if (!tab || !output) {
    return;
  }
  // A copy of the tab's record, so what the restore sets off cannot change the values being
  // restored.
  TabPDFViewState const recorded = tab->currentPDFState();
  auto pdfState = std::make_shared<PDFViewState>();
  pdfState->safeInit(recorded.pageNumber, recorded.point, recorded.scaleFactor, recorded.gridded,
                     static_cast<EDisplayablePageMode>(recorded.pageMode));
  synctexSuppressBlock([output, pdfState] { output->restorePDFViewToState(pdfState); });
}

// Shows a place and makes it the current tab's recorded one. Tab switches, jumps and both history
// arrows come through here. A state without a location is ignored.
void WorkspaceController::restoreEditorStateUpdateSelectedRange(TabEditorState const& state, bool updateSelectedRange) {
  if (!state.location) {
    return;
  }
  auto document = wsNavigationDocumentOf(state.location);
  if (!document) {
    hxc::cerr << "[ZDWorkspaceController restoreEditorState:] nil document!" << std::endl;
    return;
  }
  _tabPlaceShown = true; // a place shown, remembered or jumped to
  // Changing the document or the selection can lead back into this method. A nested call then
  // leaves out this part but still sets the top line and the tab's state below.
  if (!_restoringEditorState) {
    _restoringEditorState = true;
    // The document comes before the selection, since the range counts positions in that document.
    setDocumentCommon(document);
    auto editor = _ownedEditorController ? _ownedEditorController->editor() : nullptr;
    // With false the editor's selection is left alone; the document and the top line still change.
    if (updateSelectedRange && editor) {
      editor->setSelectedRange(state.location->jumpRange());
    }
    if (_display) {
      _display->didJumpToLocation();
    }
    _restoringEditorState = false;
    // The caret moved without a key or a click: what follows it (the outline's marker) is told,
    // once the window has placed it.
    hxc::QueueManager::applicationQueue()->dispatch([] { EditorController::selectionChangeObservable()->notify(); });
  }
  // Set after the document has changed, because the line belongs to the new text.
  if (auto editor = _display ? _display->editorDisplay() : nullptr) {
    editor->setInterpolatedLineAtTopOfEditor(state.line);
  }
  // Keeps the record in step with the window. The arrow handlers pass an entry of the tab's
  // history as the state, so that entry must still exist here.
  if (auto tab = _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr) {
    tab->setCurrentEditorState(state);
  }
  if (_display) {
    _display->refreshForwardBackDisplay();
  }
}

// ---- Jumps ----

bool WorkspaceController::jumpWouldReport(std::shared_ptr<DocumentModelLocation> const& location) {
  // Foretells whether jumpToLocation will call its completion, without moving anything. A caller
  // can avoid waiting for an answer that will not come. The tests follow the order of the jump and
  // must be kept in step with it.
  auto model = location ? location->model() : nullptr;
  if (!model || model->fakeModel()) {
    return true; // reported as failed
  }
  auto document = model->documentCommon();
  // The jump ends here without a word, so the answer is false.
  if (!document || !document->viewable()) {
    return false;
  }
  auto mine = _ownedEditorController ? _ownedEditorController->editor() : nullptr;
  auto shownIn = model->editor();
  if (shownIn && shownIn != mine) {
    return true; // another window comes forward
  }
  // Past the tests above, a jump with a display reports in the end. Without one it reports just
  // for a range that cannot be found, as that test comes before the one for the display.
  return _display != nullptr || location->range().location < 0;
}

// Reports false if there is no real model or no range to go to, and true after a jump or when
// another window has the document. If the document is not viewable or there is no display,
// completion is not called; jumpWouldReport tells this beforehand.
void WorkspaceController::jumpToLocation(std::shared_ptr<DocumentModelLocation> const& location, bool addToHistory,
                                         std::function<void(bool)> const& completion) {
  auto const report = [completion](bool jumped) {
    if (completion) {
      completion(jumped);
    }
  };
  auto model = location ? location->model() : nullptr;
  if (!model || model->fakeModel()) {
    report(false);
    return;
  }
  auto document = model->documentCommon();
  if (!document || !document->viewable()) {
    return;
  }
  auto mine = _ownedEditorController ? _ownedEditorController->editor() : nullptr;
  auto shownIn = model->editor();
  if (shownIn && shownIn != mine) {
    // Open in another project window: that window comes forward, nothing moves here.
    for (auto const& link : document->associatedWorkspaceControllers()) {
      // A link may be something other than a WorkspaceController; the cast then gives null and the
      // loop goes on.
      auto other = std::dynamic_pointer_cast<WorkspaceController>(link);
      auto otherEditor = other && other->_ownedEditorController ? other->_ownedEditorController->editor() : nullptr;
      if (otherEditor == shownIn) {
        if (_appController) {
          _appController->revealWorkspaceControllerDisplay(other->workspaceDisplay());
        }
        break;
      }
    }
    report(true);
    return;
  }
  // Closed before anything moves, as its suggestions belong to the place being left.
  if (mine) {
    mine->ensureAutocompleteInvisible();
  }
  if (location->range() == hxc::Range::kNotFound) {
    hxc::cerr << "No location to jump to " << document->filePath() << std::endl;
    report(false);
    return;
  }
  if (!_display) {
    return;
  }
  _display->prepareForLocationJump();
  if (addToHistory) {
    _jumpToLocationAndForwardBackUpdate(location);
  } else {
    restoreEditorStateUpdateSelectedRange(TabEditorState(0.0, location), false);
  }
  hxc::Range const jump = location->jumpRange();
  // An empty range, such as a bare caret position, has nothing to flash.
  if (jump.length > 0) {
    if (auto editor = _display ? _display->editorDisplay() : nullptr) {
      editor->flashFindIndicatorForRange(jump);
    }
  }
  report(true);
}

// The same jump for callers that do not need the result. The flag named select is passed on as
// addToHistory, and completion is left uncalled in the same cases as above.
void WorkspaceController::jumpToLocation(std::shared_ptr<DocumentModelLocation> const& location, bool select,
                                         std::function<void()> const& completion) {
  jumpToLocation(location, select, std::function<void(bool)>([completion](bool) {
                   if (completion) {
                     completion();
                   }
                 }));
}

// Jumps and keeps history as a browser does. From A to B to C, then back to B and on to D: the
// back stack holds A and B, and C is dropped from the forward stack.
void WorkspaceController::_jumpToLocationAndForwardBackUpdate(std::shared_ptr<DocumentModelLocation> const& location) {
  auto document = wsNavigationDocumentOf(location);
  if (!document) {
    hxc::cerr << "[ZDWorkspaceController jumpToLocationAndForwardBackUpdate:] nil document!" << std::endl;
    return;
  }
  // Taken before anything moves, since it is the place the back arrow must return to.
  auto const current = currentEditorState();
  // Compared by value, as currentLocation makes a new object each time. A jump to the present
  // place adds no history entry.
  if (current.location && *current.location == *location) {
    return;
  }
  auto tab = _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr;
  if (tab) {
    tab->safelyAddBackEditorState(TabEditorState(current.line, current.location));
  }
  auto model = location->model();
  // A position below zero is raised to 0 first. Cast to unsigned as it is, -1 would become a huge
  // index.
  double const line = static_cast<double>(
      model->contents().lineForIndex(static_cast<unsigned long>(std::max<int64_t>(location->range().location, 0))));
  restoreEditorStateUpdateSelectedRange(TabEditorState(line, location), true);
  if (_display) {
    _display->scrollToSelectedRange();
  }
  // The forward places belonged to the path just left, so a new jump drops them.
  if (tab) {
    tab->clearForwardEditorStateStack();
  }
  // The restore has refreshed the arrows already, but before the forward stack was emptied.
  if (_display) {
    _display->refreshForwardBackDisplay();
  }
}

// With A and B on the back stack and C shown, this puts C on the forward stack, shows B and leaves
// A to go back to.
void WorkspaceController::pushedEditorBackwardArrow() {
  auto tab = _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr;
  if (!tab || tab->backwardEditorStates().empty()) {
    return;
  }
  auto const current = currentEditorState();
  tab->safelyAddForwardEditorState(TabEditorState(current.line, current.location));
  restoreEditorStateUpdateSelectedRange(tab->backwardEditorStates().back(), true);
  // Removed after the restore, which still reads the entry. The arrows are refreshed again below
  // because the stack has changed since.
  tab->removeLastBackwardEditorState();
  if (_display) {
    _display->refreshForwardBackDisplay();
  }
}

// The mirror of the back arrow, with the stacks exchanged. It does not go through the jump method,
// which would empty the forward stack and lose the places still ahead.
void WorkspaceController::pushedEditorForwardArrow() {
  auto tab = _workspaceRecord ? _workspaceRecord->currentTabState() : nullptr;
  if (!tab || tab->forwardEditorStates().empty()) {
    return;
  }
  auto const current = currentEditorState();
  tab->safelyAddBackEditorState(TabEditorState(current.line, current.location));
  restoreEditorStateUpdateSelectedRange(tab->forwardEditorStates().back(), true);
  tab->removeLastForwardEditorState();
  if (_display) {
    _display->refreshForwardBackDisplay();
  }
}

// Prefers a tab that shows the model, searched from the last, and switches to it without a history
// entry. If none does, the current tab jumps to the start of the text, and the place left goes on
// the back stack.
void WorkspaceController::jumpToLastLocationVisitedInModel(std::shared_ptr<DocumentModel> const& model) {
  if (!model || !_workspaceRecord) {
    return;
  }
  auto const tabStates = _workspaceRecord->tabStates();
  for (auto it = tabStates.rbegin(); it != tabStates.rend(); ++it) {
    auto recorded = *it ? (*it)->currentEditorState().location : nullptr;
    if (recorded && recorded->model() == model) {
      updateCurrentTabState(*it);
      return;
    }
  }
  auto start = std::make_shared<DocumentModelLocation>();
  start->safeInit(model, hxc::Range(0, 0));
  _jumpToLocationAndForwardBackUpdate(start);
}

// Finds the document as createNewTabForItem does, but goes to its last selection in the current
// tab and not in a new one.
void WorkspaceController::jumpToFileSystemItem(std::shared_ptr<FileSystemItem> const& item) {
  auto fileSystem = item ? FileSystemManager::globalManager()->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    hxc::cerr << "[ZDWorkspaceController jumpToFileSystemItem]: unable to find file system for item: "
              << (item ? item->identifier() : hxc::String("(null)")) << std::endl;
    return;
  }
  auto document = guessDocumentCommonForPath(fileSystem->localDiskPathForItem(item));
  if (!document || !document->model()) {
    return;
  }
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(document->model(), document->lastSelectedRange());
  // The empty function is given its full type because jumpToLocation has two overloads, and a bare
  // nullptr would fit both.
  jumpToLocation(location, true, std::function<void(bool)>());
}

void WorkspaceController::jumpToLineOfFile(int64_t line, hxc::String const& path) {
  auto document = guessDocumentCommonForPath(path);
  auto model = document ? document->model() : nullptr;
  // A negative line is turned away before the model is asked. A path without a document ends here
  // too, without a log entry.
  if (!model || line < 0) {
    return;
  }
  auto location = model->locationForLineLeadingStringTrailingString(line, hxc::String(), hxc::String()).first;
  // The model may have no location for the line, and then nothing moves.
  if (location) {
    jumpToLocation(location, true, std::function<void(bool)>());
  }
}

void WorkspaceController::switchFocusToEditor() {
  if (_display) {
    _display->focusEditor();
  }
}

} // namespace zd
