// zd::EditorController: lifecycle, the edit entry, re-edits, highlight, pause and document switching.
#include "core/editor/EditorController.h"

#include <tuple>

#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "core/documents/BackupManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/Settings.h"

namespace zd {

EditorController::~EditorController() = default;

double EditorController::editingHappenedPauseTime() { return PowerSaveOn() ? 8.0 : 3.0; }

void EditorController::_setPauseDelay() {
  if (_pauseTimer) {
    _pauseTimer->setDelay(editingHappenedPauseTime());
  }
}

void EditorController::safeInit(std::shared_ptr<EditorDisplayProtocol> const& display) {
  _editorDisplay = display;
  _runningPendingReedits = false;
  _switchingDocument = false;
  _madeEdit = false;
  _reeditDepth = 0;
  _pendingReedits.clear();
  std::shared_ptr<EditorController> self = shared_from_this();
  std::weak_ptr<EditorController> weakSelf = self;

  _pauseTimer = std::make_shared<ExpiryTimer>();
  _pauseTimer->safeInit([weakSelf] {
    if (auto controller = weakSelf.lock()) {
      controller->editorDidPause();
    }
  });
  _infoboxTimer = std::make_shared<ExpiryTimer>();
  _infoboxTimer->safeInit([weakSelf] {
    if (auto controller = weakSelf.lock()) {
      controller->updateInfobox();
    }
  });
  _infoboxTimer->setDelay(1.0);
  _setPauseDelay();

  if (_editorDisplay) {
    _editorDisplay->setController(weakSelf);
  }
  _preferentialDeleteRange = hxc::Range::kNotFound;

  if (auto monitor = PowerMonitor::powerMonitor()) {
    if (auto observable = monitor->powerStatusObservable()) {
      _powerObserverToken = observable->addObserverBlock([weakSelf] {
        if (auto controller = weakSelf.lock()) {
          controller->_setPauseDelay();
        }
      });
    }
  }
  if (auto observable = Settings::sharedSettings()->observable()) {
    _settingsObserverToken = observable->addObserverBlock([weakSelf] {
      if (auto controller = weakSelf.lock()) {
        controller->settingsDidChange();
      }
    });
  }

  hxc::String archiveFolder;
  std::shared_ptr<hxc::BaseError<>> archiveError;
  if (auto manager = FileSystemManager::globalManager()) {
    auto [item, path, error] = manager->recentDocumentsArchiveDirectory();
    (void)item;
    archiveFolder = path;
    archiveError = error;
  }
  if (archiveFolder.length() == 0) {
    // Without the archive folder a copy would be written beside the document itself.
    hxc::cerr << "Editor backups are off: no archive folder";
    if (archiveError) {
      hxc::cerr << " (" << archiveError->message << ")";
    }
    hxc::cerr << '\n';
  } else {
    _backupManager = std::make_shared<BackupManager>();
    _backupManager->safeInit(archiveFolder, self);
  }
}

void EditorController::setTimersImmediate(bool immediate) {
  if (_pauseTimer) {
    _pauseTimer->setImmediateInTestBuildMode(immediate);
  }
  if (_infoboxTimer) {
    _infoboxTimer->setImmediateInTestBuildMode(immediate);
  }
}

hxc::String EditorController::detachedString(hxc::String const& text) {
  hxc::String copy = text;
  copy.prepareToMutate();
  return copy;
}

std::shared_ptr<DocumentModel> EditorController::currentDocumentModel() const {
  return _shownDocument ? _shownDocument->model() : nullptr;
}

std::shared_ptr<EditorSyncSession> EditorController::vanethSyncController() const {
  if (!_shownDocument) {
    return nullptr;
  }
  return std::dynamic_pointer_cast<EditorSyncSession>(_shownDocument->vanethSyncController());
}

std::shared_ptr<zdc::DocumentMerger> EditorController::vanethDocumentMerger() {
  return _editorDisplay ? _editorDisplay->vanethDocumentMerger() : nullptr;
}

hxc::String EditorController::displayedText() {
  return _editorDisplay ? _editorDisplay->displayedText() : hxc::String();
}

// ---- The edit entry ----

void EditorController::didEnterCharactersInRange(hxc::String const& text, hxc::Range const& range) {
  _madeEdit = true;
  hxc::String const newText = text;
  hxc::Range const replacedRange = range;
  suppressReeditsDuringBlock([this, newText, replacedRange] {
    auto model = currentDocumentModel();
    hxc::String const replaced = model ? detachedString(model->substringWithRange(replacedRange)) : hxc::String();
    _preferentialDeleteRange = hxc::Range::kNotFound;
    uint64_t const line = _editorDisplay ? _editorDisplay->lineForIndex(static_cast<uint64_t>(replacedRange.location)) : 0;
    if (model) {
      model->replaceCharactersInRangeWithString(replacedRange, newText);
    }

    if (_shownDocument && model && !_shownDocument->zdcShouldIgnoreChange()) {
      _shownDocument->noteLocalEdit(hxc::Range(replacedRange.location, newText.length()));
      if (auto session = vanethSyncController()) {
        hxc::String const whole = model->contents();
        int32_t const answer = session->replaceCharacters(replaced, replacedRange.location, newText, whole.fnvHash());
        if (answer != 1) {
          session->panicSession(whole);
        }
      }
    }

    if (Settings::sharedSettings()->editorWrapMode() == EditorWrapModeHard80CharacterWrap && _rebreakSuppression == 0 &&
        newText.length() > 0) {
      hxc::Range const inserted(replacedRange.location, newText.length());
      std::weak_ptr<EditorController> weakSelf = weak_from_this();
      _queueReedit([weakSelf, inserted] {
        if (auto controller = weakSelf.lock()) {
          controller->rebreakAroundRange(inserted);
        }
      });
    }
    editingHappenedFromLine(line);
  });
}

void EditorController::_queueReedit(std::function<void()> reedit) {
  if (_runningPendingReedits) {
    return; // an edit made by a re-edit never queues another
  }
  _pendingReedits.push_back(std::move(reedit));
}

void EditorController::suppressReeditsDuringBlock(std::function<void()> const& block) {
  ++_reeditDepth;
  struct DepthGuard {
    uint64_t& depth;
    ~DepthGuard() { --depth; }
  } guard{_reeditDepth};
  if (!block) {
    throw std::bad_function_call();
  }
  block();
  if (_reeditDepth == 1 && !_pendingReedits.empty()) {
    _runningPendingReedits = true;
    // Re-edits queued while these run are dropped, so the list cannot grow under the loop.
    std::vector<std::function<void()>> const reedits = std::move(_pendingReedits);
    _pendingReedits.clear();
    for (auto const& reedit : reedits) {
      reedit();
    }
    _runningPendingReedits = false;
  }
}

void EditorController::suppressRebreaksDuringBlock(std::function<void()> const& block) {
  ++_rebreakSuppression;
  struct RebreakGuard {
    uint64_t& depth;
    ~RebreakGuard() { --depth; }
  } guard{_rebreakSuppression};
  suppressReeditsDuringBlock(block);
}

void EditorController::enterCharactersInRange(hxc::String const& text, hxc::Range const& range) {
  std::shared_ptr<EditorController> self = shared_from_this();
  suppressReeditsDuringBlock([self, text, range] {
    self->_preferentialDeleteRange = hxc::Range::kNotFound;
    if (!(range == hxc::Range::kNotFound) && self->_editorDisplay) {
      self->_editorDisplay->replaceTextInRangeWithString(range, text);
    }
  });
}

void EditorController::enterEditsAsOneUndoStep(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) {
  std::shared_ptr<EditorController> self = shared_from_this();
  suppressReeditsDuringBlock([self, &edits] {
    self->_preferentialDeleteRange = hxc::Range::kNotFound;
    if (self->_editorDisplay) {
      self->_editorDisplay->replaceTextInRangesWithStrings(edits);
    }
  });
}

void EditorController::enterCharacters(hxc::String const& text) {
  if (!_editorDisplay) {
    return;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (!(selection == hxc::Range::kNotFound)) {
    enterCharactersInRange(text, selection);
  }
}

// ---- Highlight ----

void EditorController::refreshHighlight() {
  // The model keeps the states and pushes what a pass stepped to its editor, which is this
  // controller's display while the document is shown.
  if (auto model = currentDocumentModel()) {
    model->updateHighlight();
  }
}

void EditorController::userTyped() {
  refreshHighlight();
  _preferentialDeleteRange = hxc::Range::kNotFound;
}

void EditorController::fullRehighlight() {
  if (auto model = currentDocumentModel()) {
    model->markEntireDocumentHighlightDirty();
  }
  refreshHighlight();
}

void EditorController::setupEditorForDocumentModel() {
  auto model = currentDocumentModel();
  if (_editorDisplay && model) {
    _editorDisplay->setLatexAutoCompleteEnabled(model->treatAsLatex());
  }
}

int EditorController::autocompleteTypeAtIndex(int64_t index) const {
  auto model = currentDocumentModel();
  if (!model) {
    return 0;
  }
  // Between an edit and its highlight pass the cached states lag the text; the pass is cheap,
  // and what it steps goes to the display as any pass does.
  model->updateHighlight();
  return model->autocompleteTypeAtIndex(index);
}

// ---- Pause and settings ----

void EditorController::editingHappenedFromLine(uint64_t line) {
  _madeEdit = true;
  if (_pauseTimer) {
    _pauseTimer->eventHappened();
  }
  if (_infoboxTimer) {
    _infoboxTimer->eventHappened();
  }
  if (!_shownDocument) {
    return;
  }
  for (auto const& link : _shownDocument->associatedWorkspaceControllers()) {
    if (auto workspace = std::dynamic_pointer_cast<EditorWorkspaceLink>(link)) {
      workspace->notifyEditingHappenedFromLine(line);
    }
  }
}

void EditorController::editorDidPause() {
  if (!_shownDocument) {
    return;
  }
  if (auto session = vanethSyncController()) {
    session->manualSync();
  }
  for (auto const& link : _shownDocument->associatedWorkspaceControllers()) {
    if (auto workspace = std::dynamic_pointer_cast<EditorWorkspaceLink>(link)) {
      workspace->fireAutotypesetIfAppropriate();
    }
  }
}

void EditorController::settingsDidChange() {
  // In hard-wrap mode a change of settings (the switch to it among them) re-breaks the whole
  // shown text, as one block of edits.
  auto model = currentDocumentModel();
  if (model && model->contentsLength() > 0 &&
      Settings::sharedSettings()->editorWrapMode() == EditorWrapModeHard80CharacterWrap) {
    suppressReeditsDuringBlock([this] { _rebreakEveryLongLine(); });
  }
  _setPauseDelay();
}

void EditorController::_rebreakEveryLongLine() {
  auto model = currentDocumentModel();
  if (!model) {
    return;
  }
  // The lines longer than the column, found first and broken from the last to the first, so that
  // the earlier lines keep their places.
  hxc::String text = model->contents();
  text.hint(hxc::String::RandomAccess);
  hxc::CharacterSet const& newlines = hxc::CharacterSet::newlineSet();
  int64_t const width = Settings::sharedSettings()->hardWrapSize();
  int64_t const n = static_cast<int64_t>(text.length());
  std::vector<hxc::Range> longLines;
  int64_t lineStart = 0;
  for (int64_t i = 0; i <= n; ++i) {
    if (i == n || newlines.isMember(text.at(static_cast<uint64_t>(i)))) {
      if (i - lineStart > width) {
        longLines.emplace_back(lineStart, static_cast<uint64_t>(i - lineStart));
      }
      lineStart = i + 1;
    }
  }
  for (auto line = longLines.rbegin(); line != longLines.rend(); ++line) {
    rebreakAroundRange(*line);
  }
}

// ---- Showing another document ----

void EditorController::setCurrentDocument(std::shared_ptr<DocumentCommon> const& document) {
  if (_editorDisplay) {
    _editorDisplay->breakUndoCoalescing();
  }
  _preferentialDeleteRange = hxc::Range::kNotFound;
  if (document == _shownDocument) {
    return;
  }
  if (_backupManager) {
    _backupManager->willRemoveEditorControllerDocument();
  }
  if (_editorDisplay) {
    _editorDisplay->displayInfoBoxItem(nullptr, nullptr);
    _editorDisplay->pushErrors({});
  }
  if (_shownDocument) {
    _shownDocument->setEditorController(nullptr);
    if (auto model = _shownDocument->model()) {
      model->setEditor(nullptr);
    }
    if (auto session = _shownDocument->vanethSyncController()) {
      session->setMerger(nullptr);
      if (auto editorSession = std::dynamic_pointer_cast<EditorSyncSession>(session)) {
        editorSession->manualSync();
      }
    }
  }

  _switchingDocument = true;
  _shownDocument = document;
  if (!document) {
    _switchingDocument = false;
    if (_backupManager) {
      _backupManager->didSetEditorControllerDocument();
    }
    return;
  }
  std::shared_ptr<EditorController> self = shared_from_this();
  auto model = document->model();
  if (model) {
    model->setEditor(_editorDisplay);
  }
  setupEditorForDocumentModel();
  if (model) {
    model->notifyFirstLoad();
  }
  if (_editorDisplay && model) {
    document->executeWhilstFreezingVanethChanges([this, model] { _editorDisplay->setDisplayedText(model->contents()); });
  }
  if (_editorDisplay) {
    _editorDisplay->updateTextViewAttributes();
  }
  document->setEditorController(self);
  if (auto session = document->vanethSyncController()) {
    session->setMerger(_editorDisplay ? _editorDisplay->vanethDocumentMerger() : nullptr);
    session->forceSessionToOverwriteEditor();
  }
  if (model) {
    // The display's text was just replaced, so it needs every run once: a clean cache is pushed
    // as it stands, a wholly dirty one by its own pass; a partly dirty one is passed over whole
    // rather than pushing the stepped range and then everything again.
    if (model->highlightDirtyState() == DocumentModel::kHighlightClean) {
      model->pushHighlightToEditorFullFile();
    } else {
      model->markEntireDocumentHighlightDirty();
      model->updateHighlight();
    }
  }
  // In hard-wrap mode the shown text is held to the column too: its long lines are broken as the
  // editor breaks a typed line (indentation and comment markers kept, verbatim bodies left as
  // they are), as edits the user can take back. A whole-text reflow would drop indentation and
  // split verbatim lines, changing what the document typesets. A collaborative document shows
  // the session's text, which this editor does not rewrite on its own.
  if (model && model->contentsLength() > 0 && !document->vanethSyncController() &&
      Settings::sharedSettings()->editorWrapMode() == EditorWrapModeHard80CharacterWrap) {
    suppressReeditsDuringBlock([this] { _rebreakEveryLongLine(); });
  }
  _switchingDocument = false;
  if (_backupManager) {
    _backupManager->didSetEditorControllerDocument();
  }
}

} // namespace zd
