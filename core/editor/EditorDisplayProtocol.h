// The interfaces around the editor controller: the editor view's display as the core drives it
// (zd::EditorDisplayProtocol), the view's text-storage hook (zd::TextViewTextStorageDelegate),
// the workspace's image resolver (zd::EditorControllerDelegate), and what the controller needs
// beyond a document's plain links of a live-collaboration session (zd::EditorSyncSession) and of
// a workspace controller (zd::EditorWorkspaceLink).
//
// Indices and lengths count code points; the display converts to and from its own units. The
// display is implemented by the interface layer's adaptor, which holds its view weakly; tests
// implement it with a recording double. Everything here runs on the application queue.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/documents/DocumentCollaboration.h"
#include "core/documents/DocumentLinks.h"
#include "core/editor/AutocompleteItem.h"

namespace zdc {
class DocumentMerger;
}

namespace zd {

class AutocompletePartial;
class EditorController;
class FileSystemItem;
class SyncTexHubProtocol;
class ZendriTypesetIssue;

// The syntax class of a highlighted range, one byte (0 plain, 1 comment, 2 command, 3 maths,
// 4 string).
using EditorDisplaySyntaxClass = uint8_t;

class EditorDisplayProtocol {
public:
  virtual ~EditorDisplayProtocol() = default;

  [[nodiscard]] virtual std::shared_ptr<SyncTexHubProtocol> synctexController() = 0;
  virtual void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& controller) = 0;
  [[nodiscard]] virtual std::shared_ptr<EditorController> controller() = 0;
  // Called once by the controller; the display keeps it weakly.
  virtual void setController(std::weak_ptr<EditorController> const& controller) = 0;
  [[nodiscard]] virtual double interpolatedLineAtTopOfEditor() = 0;
  virtual void setInterpolatedLineAtTopOfEditor(double line) = 0;
  virtual void willRehighlight() = 0;
  virtual void didRehighlight() = 0;
  // Replaces text of the editor; the change comes back through didEnterCharactersInRange before
  // this returns.
  virtual void replaceTextInRangeWithString(hxc::Range const& range, hxc::String const& text) = 0;
  // Replaces several ranges as one step of undo: (range, text) pairs in the order of the text,
  // each range of the text before any of them, applied from the last. Here, each as its own
  // replacement.
  virtual void replaceTextInRangesWithStrings(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) {
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
      replaceTextInRangeWithString(edit->first, edit->second);
    }
  }
  virtual void highlightRangeAs(hxc::Range const& range, EditorDisplaySyntaxClass syntaxClass) = 0;
  // The selection; kNotFound when the editor has none.
  [[nodiscard]] virtual hxc::Range selectedRange() = 0;
  virtual void setSelectedRange(hxc::Range const& range) = 0;
  // The whole text, without an edit notification.
  virtual void setDisplayedText(hxc::String const& text) = 0;
  [[nodiscard]] virtual hxc::String displayedText() = 0;
  virtual void initiateAutocompletesAtStage(AutocompleteItem::Stage stage) = 0;
  // Starts a new undo step.
  virtual void breakUndoCoalescing() = 0;
  virtual void updateTextViewAttributes() = 0;
  [[nodiscard]] virtual bool autocompleteVisible() = 0;
  virtual void setLatexAutoCompleteEnabled(bool enabled) = 0;
  [[nodiscard]] virtual std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() = 0;
  virtual void flashFindIndicatorForRange(hxc::Range const& range) = 0;
  [[nodiscard]] virtual bool capableOfDisplayingTypesetErrors() = 0;
  virtual void pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& errors) = 0;
  [[nodiscard]] virtual std::shared_ptr<AutocompleteItem> infoBoxItem() = 0;
  // Two nulls hide the box.
  virtual void displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const& item,
                                  std::shared_ptr<AutocompletePartial> const& partial) = 0;
  virtual void ensureAutocompleteInvisible() = 0;
  [[nodiscard]] virtual uint64_t lineForIndex(uint64_t index) = 0;
  // True while an input method holds uncommitted text.
  [[nodiscard]] virtual bool editorContainsProvisionalText() = 0;
};

// The editor view's text storage reports every change of its text here, right after changing
// it, with the new text and the replaced range in code points of the text before the change.
class TextViewTextStorageDelegate {
public:
  virtual ~TextViewTextStorageDelegate() = default;
  virtual void didEnterCharactersInRange(hxc::String const& text, hxc::Range const& range) = 0;
};

// The workspace controller, as the info box needs it.
class EditorControllerDelegate {
public:
  virtual ~EditorControllerDelegate() = default;
  // The image file an image-inclusion argument names, or null.
  [[nodiscard]] virtual std::shared_ptr<FileSystemItem> fullItemForImage(hxc::String const& argument) = 0;
};

// A live-collaboration session as the editor controller drives it. A document's session that is
// not one of these is still given its merger, but hears of no edit.
class EditorSyncSession : public DocumentSyncSession {
public:
  // One local edit: the replaced text, where it was, the new text and the FNV hash of the whole
  // text after the edit. 1 when accepted.
  [[nodiscard]] virtual int32_t replaceCharacters(hxc::String const& replaced, int64_t location,
                                                  hxc::String const& text, uint32_t hash) = 0;
  // The session lost track; the text is the editor's whole text now.
  virtual void panicSession(hxc::String const& text) = 0;
  // Sends what is queued now.
  virtual void manualSync() = 0;
};

// A workspace controller as the editor controller reaches it (with its typeset controller). A
// document's workspace link that is not one of these hears nothing from the editor.
class EditorWorkspaceLink : public DocumentWorkspaceLink {
public:
  virtual void notifyEditingHappenedFromLine(uint64_t line) = 0;
  // The typeset controller's automatic typeset after the editing pause.
  virtual void fireAutotypesetIfAppropriate() = 0;
};

} // namespace zd
