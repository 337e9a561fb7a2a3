// zd::EditorController: what follows the caret: the matching bracket, the info box and the
// process-wide selection-change notice.
#include <mutex>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/AutocompletePartial.h"
#include "core/editor/EditorController.h"
#include "core/settings/ExpiryTimer.h"

namespace zd {

// Hides an info box that no longer fits the caret at once, but leaves showing a new one to
// updateInfobox. A preferential delete range lasts until the next selection change, so it has to
// be marked after the selection is set.
void EditorController::didChangeSelection() {
  _preferentialDeleteRange = hxc::Range::kNotFound;
  flashFindIndicatorIfAppropriate();
  if (_editorDisplay) {
    auto const item = currentInfoboxItem();
    // Items are compared by pointer, so a box for the same item object stays up while the caret
    // moves within its argument.
    if (item != _editorDisplay->infoBoxItem()) {
      _editorDisplay->displayInfoBoxItem(nullptr, nullptr);
    }
  }
  if (_infoboxTimer) {
    _infoboxTimer->eventHappened();
  }
  // Observers run later from the queue, not inside this call; the block captures nothing, so it
  // does not depend on this controller still existing.
  if (auto queue = hxc::QueueManager::applicationQueue()) {
    queue->dispatch([] { selectionChangeObservable()->notify(); });
  }
  // During a switch the display's selection may not belong to _shownDocument, and storing it would
  // overwrite the position that document remembers.
  if (_editorDisplay && _shownDocument && !_switchingDocument) {
    hxc::Range const selection = _editorDisplay->selectedRange();
    if (!(selection == hxc::Range::kNotFound)) {
      _shownDocument->setLastSelectedRange(selection);
    }
  }
}

// Finds the command and curly argument around the start of the selection, then looks the argument
// up by the kind of command: citation first, then reference, then image. Null is the answer at the
// very end of the text (index 10 of 10 code points) and while the completion list is visible.
std::shared_ptr<AutocompleteItem> EditorController::currentInfoboxItem(
    std::shared_ptr<AutocompletePartial>* partialOut) const {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return nullptr;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound || selection.location >= model->contentsLength() ||
      _editorDisplay->autocompleteVisible()) {
    return nullptr;
  }
  EditorModelTextSource const source(*model);
  auto partial = AutocompletePartial::createAutocompletePartial(selection.location, source);
  if (!partial) {
    return nullptr;
  }
  // Filled before the lookup, so a caller can receive a partial together with a null item; the
  // earlier returns leave it untouched.
  if (partialOut) {
    *partialOut = partial;
  }
  hxc::String const name = partial->extractFullFirstStage();
  hxc::String const argument = partial->extractClosestCurlyArgument();
  if (name.length() == 0 || argument.length() == 0 || !_completionManager) {
    return nullptr;
  }
  if (_completionManager->citeCommands().count(name) > 0) {
    return _completionManager->itemForCiteKey(argument);
  }
  if (_completionManager->refCommands().count(name) > 0) {
    return _completionManager->itemForLabel(argument);
  }
  if (_completionManager->imageIncludeCommands().count(name) > 0) {
    auto delegate = _delegate.lock();
    if (!delegate) {
      return nullptr;
    }
    auto fileItem = delegate->fullItemForImage(argument);
    return fileItem ? _completionManager->includeItemForFileSystemItem(fileItem) : nullptr;
  }
  return nullptr;
}

void EditorController::updateInfobox() {
  if (!_editorDisplay) {
    return;
  }
  std::shared_ptr<AutocompletePartial> partial;
  auto item = currentInfoboxItem(&partial);
  // The display hides the box for two nulls, so a partial found without an item is dropped.
  if (!item) {
    partial = nullptr;
  }
  _editorDisplay->displayInfoBoxItem(item, partial);
}

// Built on the first call, whoever makes it, so an observer can subscribe before any editor
// exists. An initialisation error panics.
std::shared_ptr<hxc::BaseObservable<>> EditorController::selectionChangeObservable() {
  static std::once_flag once;
  static std::shared_ptr<hxc::BaseObservable<>> observable;
  std::call_once(once, [] {
    auto made = std::make_shared<hxc::BaseObservable<>>();
    if (auto error = made->safeInit()) {
      hxc::panic(error);
    }
    observable = made;
  });
  return observable;
}

// Looks at the characters on both sides of the selection's start, picks one bracket and flashes
// its partner. Only the chosen kind of bracket is counted, and nothing flashes when the count does
// not return to zero.
void EditorController::flashFindIndicatorIfAppropriate() {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  int64_t const n = model->contentsLength();
  if (selection == hxc::Range::kNotFound || selection.location < 0 || selection.location > n) {
    return;
  }
  int64_t const i = selection.location;
  // Zero stands for no character at either end of the text and matches none of the brackets below.
  char32_t const next = i < n ? model->characterAtIndex(i) : 0;
  char32_t const previous = i > 0 ? model->characterAtIndex(i - 1) : 0;
  struct BracketCase {
    bool backward;
    char32_t open;
    char32_t close;
  };
  BracketCase chosen{};
  bool found = true;
  // The order decides when both sides hold a bracket: curly before round before square, and within
  // a kind the closing one behind the caret first. In "a){b}" with the caret at 2, the "{" wins
  // over the ")" and index 4 flashes.
  if (previous == U'}') {
    chosen = {true, U'{', U'}'};
  } else if (next == U'{') {
    chosen = {false, U'{', U'}'};
  } else if (previous == U')') {
    chosen = {true, U'(', U')'};
  } else if (next == U'(') {
    chosen = {false, U'(', U')'};
  } else if (previous == U']') {
    chosen = {true, U'[', U']'};
  } else if (next == U'[') {
    chosen = {false, U'[', U']'};
  } else {
    found = false;
  }
  if (!found) {
    return;
  }
  hxc::String text = model->contents();
  text.hint(hxc::String::RandomAccess);
  if (chosen.backward) {
    // Starts at 0 because the scan begins on the closing bracket itself, which raises it to 1. For
    // "{a{b}}" with the caret at 6 the depth runs 1, 2, 1, 0 and index 0 flashes.
    int64_t depth = 0;
    for (int64_t j = i - 1; j >= 0; --j) {
      char32_t const c = text.at(static_cast<uint64_t>(j));
      if (c == chosen.close) {
        ++depth;
      } else if (c == chosen.open && --depth == 0) {
        _editorDisplay->flashFindIndicatorForRange(hxc::Range(j, 1));
        return;
      }
    }
  } else {
    // Starts at 1 because the opening bracket at i is already counted and the scan begins after
    // it.
    int64_t depth = 1;
    for (int64_t j = i + 1; j < n; ++j) {
      char32_t const c = text.at(static_cast<uint64_t>(j));
      if (c == chosen.open) {
        ++depth;
      } else if (c == chosen.close && --depth == 0) {
        _editorDisplay->flashFindIndicatorForRange(hxc::Range(j, 1));
        return;
      }
    }
  }
}

} // namespace zd
