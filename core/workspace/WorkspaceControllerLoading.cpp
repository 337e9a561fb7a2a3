// zd::WorkspaceController: opening the root document, detecting the end of loading, the close
// with its signals, and binding the window's display and editor.
#include <algorithm>
#include <condition_variable>
#include <thread>

#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/display/DisplayOutput.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/parser/SubfileCache.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

namespace {

// The close's signals, counted until all have come or the time-out has passed.
class WorkspaceCloseSignals {
public:
  // The count rises under the mutex that waitFor holds while it tests the count, so a signal that
  // comes before the wait begins is not lost: the waiter finds the count already raised.
  void signal() {
    std::lock_guard lock(_mutex);
    ++_count;
    _condition.notify_all();
  }
  // The number of signals that came in time (at most `expected`).
  uint64_t waitFor(uint64_t expected, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    // The predicate is tested before any sleep and again when the time runs out, so a time-out of
    // zero still counts the signals that have already come.
    _condition.wait_for(lock, timeout, [&] { return _count >= expected; });
    // The count itself gives the answer, so the result of wait_for is not needed. With 3 expected,
    // two signals give 2 once the time-out has passed, and four give 3.
    return std::min(_count, expected);
  }

private:
  std::mutex _mutex;
  std::condition_variable _condition;
  // Guarded by _mutex. It rises and is not reset, so one object serves one wait for a given set of
  // signals.
  uint64_t _count = 0;
};

// Gives the state's name for the log. A value outside the enumerators falls through the switch to
// "unknown".
char const* workspaceControllerStateName(EZDWorkspaceControllerState state) {
  switch (state) {
  case kZDWorkspaceControllerStateLoading:
    return "kZDWorkspaceControllerStateLoading";
  case kZDWorkspaceControllerStateCloseRequestedWhileLoading:
    return "kZDWorkspaceControllerStateCloseRequestedWhileLoading";
  case kZDWorkspaceControllerStateOpen:
    return "kZDWorkspaceControllerStateOpen";
  case kZDWorkspaceControllerStateClosing:
    return "kZDWorkspaceControllerStateClosing";
  case kZDWorkspaceControllerStateClosed:
    return "kZDWorkspaceControllerStateClosed";
  }
  return "unknown";
}

} // namespace

// The full load handler is registered before the open begins, so a load that ends quickly cannot
// overtake it. It waits for the end of loading, while openHandler answers for the root document
// alone.
void WorkspaceController::initiateOpenFromRootDocumentFullLoadHandler(OpenHandler openHandler, Block fullLoadHandler) {
  if (fullLoadHandler) {
    callBlockWhenWorkspaceOpen([fullLoadHandler] { fullLoadHandler(); });
  }
  // Raised before the open starts and lowered first thing in its answer, whatever the code. Until
  // then potentialPostLoad sees a count above zero and cannot take the load for finished.
  incrementLoadCount();
  auto self = shared_from_this();
  implementOpenFromRootDocument([self, openHandler](EZDDocumentOpenCode code) {
    self->decrementLoadCount();
    if (code != EZDDocumentOpenCodeOpened) {
      if (openHandler) {
        openHandler(code);
      }
      return;
    }
    // An opened code alone does not count as success: the root document must also exist and be
    // viewable. Otherwise the user gets an alert and the handler gets the failed code.
    auto root = self->rootDocumentCommon();
    if (root && root->viewable()) {
      if (openHandler) {
        openHandler(EZDDocumentOpenCodeOpened);
      }
      return;
    }
    (void)UserAlert::alertWithTitleText("Zendri", LocalisationManager::global()->failedToOpenDocument());
    if (openHandler) {
      openHandler(EZDDocumentOpenCodeFailed);
    }
  });
}

// Opens nothing and answers with the failed code before it returns. With this implementation the
// caller's load count goes up and down again within the one call.
void WorkspaceController::implementOpenFromRootDocument(OpenHandler handler) {
  if (handler) {
    handler(EZDDocumentOpenCodeFailed);
  }
}

// Keeps the block while the project loads and runs it at once in the other states, closing and
// closed included.
void WorkspaceController::callBlockWhenWorkspaceOpen(Block block) {
  {
    // The state is tested and the block stored under one lock. parseQueueClearedFirstTime changes
    // the state under the same lock before it takes the list, so no block can be added after the
    // list was emptied.
    std::lock_guard lock(_stateMutex);
    if (_state == kZDWorkspaceControllerStateLoading || _state == kZDWorkspaceControllerStateCloseRequestedWhileLoading) {
      _openBlocks.push_back(std::move(block));
      return;
    }
  }
  // Runs with the lock released, so the block may call methods that take _stateMutex, such as
  // closeWorkspaceWithCompletion.
  if (block) {
    block();
  }
}

void WorkspaceController::setRootDocument(std::shared_ptr<DocumentCommon> const& document) {
  if (!document) {
    return;
  }
  // Set first, since the calls below read it. A null document has already been turned away, so a
  // root once set is not cleared through this method.
  _rootDocument = document;
  // The pool never opens the project's root again as somebody's included file.
  SubfilePool::applicationPool()->registerRootDocument(document);
  auto self = shared_from_this();
  _autocompleteManager = std::make_shared<AutocompleteManager>();
  _autocompleteManager->safeInit(std::static_pointer_cast<AutocompleteManagerDelegate>(self));
  setDocumentCommon(_rootDocument);
  _rootDocument->addWorkspaceController(std::static_pointer_cast<DocumentWorkspaceLink>(self));
  auto cache = std::make_shared<SubfileCache>();
  cache->safeInit(std::static_pointer_cast<SubfileCacheDelegate>(self));
  // The controller holds the cache and the cache holds this handler. A strong pointer here would
  // close the circle and neither would be released.
  std::weak_ptr<WorkspaceController> weak = self;
  cache->setBadEncodingHandler([weak](std::shared_ptr<DocumentCommon> const& bad) {
    if (auto controller = weak.lock()) {
      controller->handleBadEncodingForDocument(bad);
    }
  });
  {
    // The cache is made known once it is set up, under the mutex finaliseCloseWorkspace uses to
    // read it.
    std::lock_guard lock(_workspaceMutex);
    _subfileCache = cache;
  }
  parseDataHasChanged(_rootDocument->model());
  // The reparse is asked for last, when the subfile cache and the shown document are in place.
  if (auto model = _rootDocument->model()) {
    model->forceReparse();
  }
}

// Makes the document the one shown, in the display if there is one and in the editor. The same
// document again changes nothing. Before the window is bound just the member is set, and
// setWorkspaceDisplay passes it on later.
void WorkspaceController::setDocumentCommon(std::shared_ptr<DocumentCommon> const& document) {
  if (document == _currentDocument) {
    return;
  }
  _currentDocument = document;
  if (_display) {
    _display->setVisibleDocument(_currentDocument);
  }
  setupEditorFromCurrentDocument();
}

// Decides whether loading is over: no open is pending and the models have had their first parse.
// With a count of 0, one unparsed model among three keeps the load going; a null model is passed
// over, and an empty list counts as finished.
void WorkspaceController::potentialPostLoad() {
  if (!rootDocumentCommon()) {
    return;
  }
  auto const models = allDocumentModels();
  bool finished = false;
  {
    // The workspace mutex is taken before the load count's. Code that needs both must keep this
    // order, or two threads could each wait for the other.
    std::lock_guard workspaceLock(_workspaceMutex);
    std::lock_guard loadLock(_loadCountMutex);
    if (_loadCount == 0) {
      finished = true;
      for (auto const& model : models) {
        if (model && !model->firstParseComplete()) {
          finished = false;
          break;
        }
      }
    }
  }
  // Called after both locks are released, because the blocks it runs may need them.
  if (finished) {
    parseQueueClear();
  }
}

void WorkspaceController::parseQueueClear() {
  std::vector<Block> blocks;
  {
    std::lock_guard lock(_parseQueueClearMutex);
    // Taking the whole list out under the lock means that each block runs once. A block added
    // while these run stays for the next call.
    blocks.swap(_parseQueueClearBlocks);
  }
  for (auto const& block : blocks) {
    block();
  }
}

// Ends the loading state: an ordinary load becomes open, and one with a close requested meanwhile
// goes on to closing. The steps after the switch run in either case.
void WorkspaceController::parseQueueClearedFirstTime() {
  auto self = shared_from_this();
  {
    std::lock_guard lock(_stateMutex);
    switch (_state) {
    case kZDWorkspaceControllerStateLoading:
      _state = kZDWorkspaceControllerStateOpen;
      break;
    case kZDWorkspaceControllerStateCloseRequestedWhileLoading:
      _state = kZDWorkspaceControllerStateClosing;
      // Handed to the application queue and not called here, since _stateMutex is held at this
      // point.
      hxc::QueueManager::applicationQueue()->dispatch([self] { self->finaliseCloseWorkspace(); });
      break;
    // Reached when loading had already ended. The state is logged and left as it is.
    default:
      hxc::cerr << "[ZDWorkspaceController parseQueueClearedFirstTime] bad state ("
                << workspaceControllerStateName(_state) << ")" << std::endl;
      break;
    }
  }
  for (auto const& model : allDocumentModels()) {
    // Parked locations are found by path, so a model without one is passed over.
    if (model && model->modelPath().length() > 0) {
      if (auto park = DocumentModelLocationPark::sharedPark()) {
        park->moveLocationsForPathToModel(model->modelPath(), model);
      }
    }
  }
  if (_workspaceRecord) {
    bool currentFilled = false;
    auto const current = _workspaceRecord->currentTabState();
    for (auto const& tab : _workspaceRecord->tabStates()) {
      // A tab that already has a location keeps it. One without takes the editor's present place,
      // so that every tab has had its chance of a place before the open blocks run.
      if (tab && !tab->currentEditorState().location) {
        auto const state = currentEditorState();
        tab->setCurrentEditorState(TabEditorState(state.line, state.location));
        currentFilled = currentFilled || tab == current;
      }
    }
    // The tab bar is told when the current tab was among those filled; a change to the others
    // alone does not refresh it.
    if (currentFilled && _display) {
      _display->tabStatesUpdated();
    }
  }
  std::vector<Block> blocks;
  {
    std::lock_guard lock(_stateMutex);
    // The state has changed above, so later blocks run directly and no longer join this list.
    // Those taken here also run when a close was requested during loading.
    blocks.swap(_openBlocks);
  }
  for (auto const& block : blocks) {
    block();
  }
}

// Starts the close or joins one under way. A close during loading is noted in the state and
// carried out by parseQueueClearedFirstTime; further calls add their completions to the same
// close. The completion may be null.
void WorkspaceController::closeWorkspaceWithCompletion(std::function<void()> completion) {
  bool finalise = false;
  {
    std::unique_lock lock(_stateMutex);
    switch (_state) {
    case kZDWorkspaceControllerStateLoading:
      _closeCompletions.push_back(std::move(completion));
      _state = kZDWorkspaceControllerStateCloseRequestedWhileLoading;
      break;
    case kZDWorkspaceControllerStateCloseRequestedWhileLoading:
    case kZDWorkspaceControllerStateClosing:
      _closeCompletions.push_back(std::move(completion));
      break;
    case kZDWorkspaceControllerStateOpen:
      // Moving from open to closing under the lock makes one caller the one that finalises. A
      // second call finds the closing state and just adds its completion.
      _state = kZDWorkspaceControllerStateClosing;
      _closeCompletions.push_back(std::move(completion));
      finalise = true;
      break;
    case kZDWorkspaceControllerStateClosed:
      // The lock goes first, so that the completion may call back into the controller.
      lock.unlock();
      if (completion) {
        completion();
      }
      return;
    }
  }
  if (finalise) {
    finaliseCloseWorkspace();
  }
}

// Without a typeset controller there is nothing to stop, so the block runs at once on the caller's
// thread.
void WorkspaceController::killAndCall(std::function<void()> block) {
  if (_ownedTypesetController) {
    _ownedTypesetController->killAndCall(block);
  } else if (block) {
    block();
  }
}

// Starts the asynchronous parts of the close, takes the controller apart, and leaves a thread to
// wait for the signals, set the closed state and run the completions. It must run once per close;
// the state changes made by its callers see to that.
void WorkspaceController::finaliseCloseWorkspace() {
  auto self = shared_from_this();
  // Closing the PDF item is not one of the signals: its error is only logged.
  if (auto item = _openedPDFItem) {
    auto manager = FileSystemManager::globalManager();
    if (auto fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr) {
      (void)fileSystem->closeItem(item, [](std::shared_ptr<hxc::BaseError<>> error) {
        if (error) {
          hxc::cerr << "Error closing pdf item: " << error->message << std::endl;
        }
      });
    }
  }
  // Shared by the callbacks and the waiting thread. A signal that comes after the wait was given
  // up still finds a live object.
  auto signals = std::make_shared<WorkspaceCloseSignals>();
  // Signal 1: the PDF is written. Then typesetting stops: running jobs are cancelled and no new
  // one starts, and the close waits for the last to end, so no engine works on for a project
  // that is gone.
  auto typesettingStopped = std::make_shared<WorkspaceCloseSignals>();
  // Held weakly, so a PDF callback that comes late does not keep the typeset controller alive. If
  // it has gone, typesetting counts as stopped.
  std::weak_ptr<TypesetController> const typesetter = _ownedTypesetController;
  writePDFAndCall([signals, typesettingStopped, typesetter] {
    signals->signal();
    if (auto held = typesetter.lock()) {
      held->killAndCall([typesettingStopped] { typesettingStopped->signal(); });
    } else {
      typesettingStopped->signal();
    }
  });
  if (_appController) {
    _appController->workspaceIsClosing(std::static_pointer_cast<AppWorkspaceController>(self));
  }
  _appController.reset();
  _missingIncludeWatches.reset();
  // The editor's place and the viewer's page and zoom go into the current tab, to be shown again
  // when the project is next opened; taken while the window still shows them.
  if (_workspaceRecord) {
    preserveDisplayStateInTabState(_workspaceRecord->currentTabState());
  }
  if (_display) {
    _display->prepareToClose();
  }
  auto const link = std::static_pointer_cast<DocumentWorkspaceLink>(self);
  // This controller leaves its documents before the root is closed. The callback below tests
  // whether any controller is still associated, and this one would otherwise count.
  for (auto const& document : allDocumentCommons()) {
    document->removeWorkspaceController(link);
  }
  if (_ownedEditorController) {
    _ownedEditorController->setCurrentDocument(nullptr);
    _ownedEditorController->setRootDocument(nullptr);
  }
  _display.reset();
  // Signal 2: the root document is closed and leaves the pool.
  if (auto root = _rootDocument) {
    // The callback holds the root itself, because _rootDocument is reset further down and the
    // answer may come after that.
    root->closeDocument([root, signals](bool closed) {
      SubfilePool::applicationPool()->unregisterRootDocument(root);
      // The file system held the root file for the document since it opened it (a cloud file's
      // session among them): it lets go once no project shows the document, so that the next
      // open of the project gets the file again instead of waiting for it.
      if (closed && root->associatedWorkspaceControllers().empty()) {
        auto const item = root->fileSystemItem();
        auto const manager = FileSystemManager::globalManager();
        if (auto fileSystem = item && manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr) {
          (void)fileSystem->closeItem(item, [](std::shared_ptr<hxc::BaseError<>> error) {
            if (error) {
              hxc::cerr << "Error closing the root document's item: " << error->message << std::endl;
            }
          });
        }
      }
      signals->signal();
    });
  } else {
    // No root document means nothing to close. The signal is given all the same, or the wait for
    // three would run to its time-out.
    signals->signal();
  }
  // Signal 3: the subfile cache gives its documents back.
  std::shared_ptr<SubfileCache> cache;
  {
    std::lock_guard lock(_workspaceMutex);
    cache = _subfileCache;
  }
  if (cache) {
    // Called on a copy of the pointer with _workspaceMutex released, so the closing cache may call
    // back into code that takes it.
    cache->closeSubfileCacheWithCompletion([signals] { signals->signal(); });
  } else {
    signals->signal();
  }
  _rootDocument.reset();
  _currentDocument.reset();
  platformHandleClose();
  // Copied here, so that the waiting thread works with the value the close began with.
  auto const timeout = _closeTimeout;
  // The wait blocks, so it has a thread of its own. The captured self keeps the controller alive
  // until the completions have run, even if its owner has let it go.
  std::thread([self, signals, typesettingStopped, timeout] {
    // One deadline covers both waits. With a time-out of 5000 ms and signals that took 1200 ms,
    // typesetting has about 3800 ms left.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    uint64_t const arrived = signals->waitFor(3, timeout);
    if (arrived < 3) {
      hxc::cerr << "[ZDWorkspaceController finaliseCloseWorkspace] " << self->logName() << ": " << (3 - arrived)
                << " of 3 close signals did not arrive within " << timeout.count() << " ms; closing anyway"
                << std::endl;
    }
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The time left is held at zero or above. Even then the count is looked at once, so a stop
    // that came in time is recognised.
    if (typesettingStopped->waitFor(1, std::max(left, std::chrono::milliseconds(0))) < 1) {
      hxc::cerr << "[ZDWorkspaceController finaliseCloseWorkspace] " << self->logName()
                << ": typesetting did not stop within " << timeout.count() << " ms; closing anyway" << std::endl;
    }
    std::vector<std::function<void()>> completions;
    {
      std::lock_guard lock(self->_stateMutex);
      // Taking the completions and setting the closed state is one step under the lock. A close
      // call comes either before it, with its completion in the list, or after it, and then runs
      // its own; none is lost or run twice.
      completions.swap(self->_closeCompletions);
      self->_state = kZDWorkspaceControllerStateClosed;
    }
    // These run on the waiting thread with the lock released, so a completion must not count on
    // the thread that asked for the close.
    for (auto const& completion : completions) {
      if (completion) {
        completion();
      }
    }
  }).detach();
}

// ---- The window's display ----

void WorkspaceController::setWorkspaceDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display) {
  // Binds the window at whatever point the project has reached. What was set before the window
  // came is shown by the steps below, each of which is left out if its part is not there yet.
  if (!display || display == _display) {
    return;
  }
  _display = display;
  auto self = shared_from_this();
  auto const hub = std::static_pointer_cast<SyncTexHubProtocol>(self);
  if (auto output = _display->outputDisplay()) {
    output->setSynctexController(hub);
  }
  if (auto editor = _display->editorDisplay()) {
    editor->setSynctexController(hub);
  }
  if (_rootDocument) {
    refreshOutputs();
    hxc::String const pdf = associatedPDFPathIfExists();
    // The PDF is pushed before the viewer's place is restored, since page and zoom apply to the
    // document shown.
    if (pdf.length() > 0) {
      pushDisplayableToViewer(DisplayOutput::outputWithPdfPath(pdf));
      // The last PDF comes back at the page and zoom the project was closed with.
      _restoreViewerFromCurrentTabState();
    }
  }
  _display->setVisibleDocument(_currentDocument);
  // What the typesetting said before the window came (typesetting held as the project opened,
  // with the issue saying why) shows in it.
  if (_lastTypesetLog) {
    _pushErrorsToDisplay();
  }
  if (_ownedTypesetController) {
    _display->setDisplayedTypesettingState(_ownedTypesetController->currentDisplayedTypesetState(), [] {});
  }
  if (auto output = _display->outputDisplay()) {
    // Held weakly, so that an output living longer than the project does not keep the controller;
    // a late update then does nothing.
    std::weak_ptr<WorkspaceController> weak = self;
    output->setDisplayUpdateHandler([weak] {
      if (auto controller = weak.lock()) {
        controller->updateLivePreviewIfAppropriate();
      }
    });
  }
  // A copy, because _display may be replaced or reset before loading ends. The notice goes to the
  // display bound by this call.
  auto bound = _display;
  hxc::QueueManager::applicationQueue()->dispatch([self, bound] {
    self->callBlockWhenWorkspaceOpen([bound] {
      // Dispatched again because an open block runs on whichever thread ended the load.
      hxc::QueueManager::applicationQueue()->dispatch([bound] { bound->notifyLoadComplete(); });
    });
  });
}

// ---- The editor ----

void WorkspaceController::assignEditor(std::shared_ptr<EditorDisplayProtocol> const& editor) {
  // The root document and the autocomplete manager are passed on as they stand now.
  // setRootDocument does not hand them to an existing editor controller, so it has to run first.
  _ownedEditorController = std::make_shared<EditorController>();
  _ownedEditorController->safeInit(editor);
  auto self = shared_from_this();
  _ownedEditorController->setDelegate(std::static_pointer_cast<EditorControllerDelegate>(self));
  _ownedEditorController->setRootDocument(_rootDocument);
  _ownedEditorController->setAutocompleteManager(_autocompleteManager);
  setupEditorFromCurrentDocument();
}

// Brings editor, issue marks and title into line with _currentDocument, after either the document
// or the editor has changed. The document may be null.
void WorkspaceController::setupEditorFromCurrentDocument() {
  if (_ownedEditorController) {
    _ownedEditorController->setCurrentDocument(_currentDocument);
  }
  // The ruler marks the issues of the file now shown.
  _pushIssuesToEditor();
  if (_display) {
    _display->updateTitle();
  }
}

// Null unless the root, the current document with its model, and an editor are all there. Each
// call makes a new object, so two results must be compared by value, not by pointer.
std::shared_ptr<DocumentModelLocation> WorkspaceController::currentLocation() {
  if (!_rootDocument || !_ownedEditorController || !_currentDocument) {
    return nullptr;
  }
  auto editor = _ownedEditorController->editor();
  auto model = _currentDocument->model();
  if (!editor || !model) {
    return nullptr;
  }
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(model, editor->selectedRange());
  return location;
}

EditorState WorkspaceController::currentEditorState() {
  EditorState state;
  state.location = currentLocation();
  // The line is read even when there is no location, and is 0.0 without an editor. Callers
  // therefore test the location, not the line.
  auto editor = _ownedEditorController ? _ownedEditorController->editor() : nullptr;
  state.line = editor ? editor->interpolatedLineAtTopOfEditor() : 0.0;
  return state;
}

} // namespace zd
