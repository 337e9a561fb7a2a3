// zd::EditorController: the platform-neutral logic behind the source editor of one project
// window. Every change of the editor text enters the core through didEnterCharactersInRange,
// which applies it to the shown document's model, keeps the highlight states in step, forwards
// it to live collaboration, queues the controller's own follow-up edits (re-edits: the hard wrap)
// and tells the workspaces which line changed. The controller's own edits (typing rules, block
// edits, snippets, file references, hard wrap) never touch the model: they ask the display to
// replace text, and the change comes back through the same entry.
//
// Ownership: made by the workspace controller through a shared pointer, then safeInit. The
// display and the shown document hold it weakly; timer and observer callbacks hold it weakly
// and do nothing once it is gone.
//
// Threads: application queue only; no lock, no atomic state. The display must call
// didEnterCharactersInRange synchronously from inside replaceTextInRangeWithString.
//
// The operations are spread over several sources: lifecycle, edit entry, highlight and pause
// (EditorController.cpp); typing rules and hard wrap (EditorTypingRules.cpp); block edits,
// snippets, file references and completion queries (EditorBlockEdits.cpp); selection, info box
// and matching bracket (EditorSelection.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/documents/DocumentLinks.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/EditorDisplayProtocol.h"

namespace hxc {
class Deferred;
}

namespace zd {

// Whether path lies in the working copy of the cloud project whose file is at document: the folder
// below the account's "temporary_files" that holds that file, its own folders included.
[[nodiscard]] bool editorPathIsInCloudWorkingCopy(std::string const& path, std::string const& document);

class AutocompleteManager;
class AutocompletePartial;
class AutocompleteSuggestions;
class BackupManager;
class DocumentCommon;
class DocumentModel;
class ExpiryTimer;
class Snippet;

// One kind of block edit: the character inserted at, or removed from, the start of each line,
// and how many times.
struct ZDBlockChangeSpec {
  char16_t character = u'%';
  uint64_t count = 1;
};
[[nodiscard]] inline ZDBlockChangeSpec ZDBlockChangeSpecMake(char16_t character, uint64_t count) {
  return ZDBlockChangeSpec{character, count};
}

class EditorController : public TextViewTextStorageDelegate,
                         public DocumentEditorLink,
                         public std::enable_shared_from_this<EditorController> {
public:
  EditorController() = default;
  EditorController(EditorController const&) = delete;
  EditorController& operator=(EditorController const&) = delete;
  ~EditorController() override;

  // ---- Wiring ----

  // Second phase of construction (std::bad_weak_ptr without an owning shared pointer).
  void safeInit(std::shared_ptr<EditorDisplayProtocol> const& display);
  void setDelegate(std::shared_ptr<EditorControllerDelegate> const& delegate) { _delegate = delegate; }
  void setRootDocument(std::shared_ptr<DocumentCommon> const& document) { _rootDocument = document; }
  void setAutocompleteManager(std::shared_ptr<AutocompleteManager> const& manager) { _completionManager = manager; }
  // Shows another document, or none for null.
  void setCurrentDocument(std::shared_ptr<DocumentCommon> const& document);

  [[nodiscard]] std::shared_ptr<EditorDisplayProtocol> editor() const { return _editorDisplay; }
  [[nodiscard]] std::shared_ptr<DocumentCommon> currentDocument() override { return _shownDocument; }
  [[nodiscard]] std::shared_ptr<DocumentModel> currentDocumentModel() const;
  [[nodiscard]] std::shared_ptr<AutocompleteManager> autocompleteManager() const { return _completionManager; }
  [[nodiscard]] std::shared_ptr<EditorSyncSession> vanethSyncController() const;
  [[nodiscard]] bool userHasMadeEdit() const { return _madeEdit; }
  [[nodiscard]] std::shared_ptr<BackupManager> backupManager() const { return _backupManager; }
  // 3 seconds, or 8 while power saving is in force.
  [[nodiscard]] static double editingHappenedPauseTime();
  // In the test build mode the pause and info-box timers fire at once; false makes them wait
  // for their delays on the application queue as they do in use.
  void setTimersImmediate(bool immediate);

  // ---- Edit entry and the controller's own edits ----

  void didEnterCharactersInRange(hxc::String const& text, hxc::Range const& range) override;
  // Runs the block as one unit of editing; re-edits queued during it run once the outermost
  // block has ended (std::bad_function_call for an empty function).
  void suppressReeditsDuringBlock(std::function<void()> const& block) override;
  // Runs the block (an undo, a redo) so that its edits queue no re-break: taking back a wrap
  // must not wrap again.
  void suppressRebreaksDuringBlock(std::function<void()> const& block);
  // Asks the display to replace a range; nothing for kNotFound.
  void enterCharactersInRange(hxc::String const& text, hxc::Range const& range);
  void enterCharactersInRange(hxc::Range const& range, hxc::String const& text) override {
    enterCharactersInRange(text, range);
  }
  // Asks the display to replace the ranges as one step of undo (see DocumentEditorLink).
  void enterEditsAsOneUndoStep(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) override;
  // Replaces the selection; nothing without one.
  void enterCharacters(hxc::String const& text);
  void markPreferentialDelete(hxc::Range const& range) { _preferentialDeleteRange = range; }
  [[nodiscard]] hxc::Range preferentialDeleteRange() const { return _preferentialDeleteRange; }

  // ---- Highlight, pause and settings ----

  void userTyped() override;
  void refreshHighlight();
  void fullRehighlight();
  void setupEditorForDocumentModel() override;
  void editingHappenedFromLine(uint64_t line);
  void editorDidPause();
  void settingsDidChange();
  // 1 when LaTeX completion applies at the index of the shown text.
  [[nodiscard]] int autocompleteTypeAtIndex(int64_t index) const;

  // ---- Typing rules ----

  void insertNewLine();
  void insertTab();
  void deleteBackward();
  // Re-breaks the line that holds the end of the range so that no piece is longer than the
  // hard-wrap column, continuing a comment's "%" and the line's indentation on every new line;
  // verbatim-like text is left alone. Each break is its own undo step.
  void rebreakAroundRange(hxc::Range const& range);

  // ---- Block edits, snippets, file references and completion ----

  void toggleBlockComment();
  void blockComment();
  void blockUncomment();
  void blockIndent();
  void blockUnindent();
  void blockInsert(ZDBlockChangeSpec spec);
  void blockRemove(std::vector<ZDBlockChangeSpec> const& specs);
  [[nodiscard]] static ZDBlockChangeSpec indentSpecPrimary(bool primary);
  void executeSnippet(std::shared_ptr<Snippet> const& snippet);
  [[nodiscard]] std::optional<hxc::String> selectedText() const;
  // Inserts the command that includes the file at the index. Null when inserted; an error
  // (nothing inserted) for a file name LaTeX cannot take, a file kind without an inclusion
  // command, or a negative index.
  std::shared_ptr<hxc::BaseError<>> insertFilepathAtIndex(hxc::String const& path, int64_t index);
  std::shared_ptr<hxc::BaseError<>> insertFilepathAtCurrentLocation(hxc::String const& path);
  [[nodiscard]] std::shared_ptr<AutocompletePartial> currentPartial() const;
  [[nodiscard]] std::shared_ptr<AutocompleteSuggestions> completionsForCurrentSelectionAtStage(
      AutocompleteItem::Stage stage) const;

  // ---- Selection, info box and matching bracket ----

  void didChangeSelection();
  [[nodiscard]] std::shared_ptr<AutocompleteItem> currentInfoboxItem(
      std::shared_ptr<AutocompletePartial>* partialOut = nullptr) const;
  void updateInfobox();
  void flashFindIndicatorIfAppropriate();
  // One process-wide observable, fired (on the application queue) after every selection change
  // of any editor.
  [[nodiscard]] static std::shared_ptr<hxc::BaseObservable<>> selectionChangeObservable();

  // ---- The document's view of the editor ----

  [[nodiscard]] std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override;
  [[nodiscard]] hxc::String displayedText() override;

  // A copy with storage of its own: a piece of the model's text kept across an edit of the model
  // would otherwise make the model copy its whole text.
  [[nodiscard]] static hxc::String detachedString(hxc::String const& text);

private:
  void _setPauseDelay();
  void _queueReedit(std::function<void()> reedit);
  [[nodiscard]] bool _rebreakLine(int64_t position);
  // Breaks every line of the shown text that is longer than the hard-wrap column.
  void _rebreakEveryLongLine();

  std::shared_ptr<EditorDisplayProtocol> _editorDisplay;
  std::shared_ptr<DocumentCommon> _shownDocument;
  std::shared_ptr<DocumentCommon> _rootDocument;
  std::shared_ptr<AutocompleteManager> _completionManager;
  hxc::Range _preferentialDeleteRange = hxc::Range::kNotFound;
  uint64_t _reeditDepth = 0;
  std::vector<std::function<void()>> _pendingReedits;
  bool _runningPendingReedits = false;
  uint64_t _rebreakSuppression = 0;
  int64_t _rebreakNextPosition = 0; // where the rest of a broken line starts
  std::shared_ptr<ExpiryTimer> _pauseTimer;
  std::shared_ptr<ExpiryTimer> _infoboxTimer;
  bool _madeEdit = false;
  bool _switchingDocument = false;
  std::shared_ptr<hxc::Deferred> _powerObserverToken;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  std::weak_ptr<EditorControllerDelegate> _delegate;
  std::shared_ptr<BackupManager> _backupManager;
};

} // namespace zd
