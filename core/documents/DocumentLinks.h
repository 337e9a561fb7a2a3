// The interfaces through which an open document reaches the parts of the system built around it:
// the editor controller that shows it, the workspace controllers of the projects that use it, the
// application controller, and the included-file record through which it was opened. Those parts
// implement these interfaces; tests use doubles of them. Everything here is called on the
// application queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zdc {
class DocumentMerger;
}

namespace zd {

class DocumentCommon;
class DocumentModelLocation;
class FileSystemItem;

// What a document and its backups need of the editor controller that shows it.
class DocumentEditorLink {
public:
  virtual ~DocumentEditorLink() = default;

  // Replaces a range of the shown document's text as a typed edit (highlighting, undo,
  // forwarding to a live session).
  virtual void enterCharactersInRange(hxc::Range const& range, hxc::String const& text) = 0;
  // Replaces several ranges as one step of undo: (range, text) pairs in the order of the text,
  // each range of the text before any of them. Here, each as its own edit, from the last.
  virtual void enterEditsAsOneUndoStep(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) {
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
      enterCharactersInRange(edit->first, edit->second);
    }
  }
  // The hook after typing.
  virtual void userTyped() = 0;
  // Configures the display for the document's current model kind.
  virtual void setupEditorForDocumentModel() = 0;
  // Runs the block with re-edits suppressed.
  virtual void suppressReeditsDuringBlock(std::function<void()> const& block) = 0;
  // The display's merger of local and remote text, given to a live session.
  [[nodiscard]] virtual std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() = 0;
  // The document shown (may be null) and the text the display shows now.
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> currentDocument() = 0;
  [[nodiscard]] virtual hxc::String displayedText() = 0;
};

// What a document needs of a project's workspace controller (with its workspace record and
// typeset controller).
class DocumentWorkspaceLink {
public:
  virtual ~DocumentWorkspaceLink() = default;

  virtual void linkDocumentToWorkspace(std::shared_ptr<DocumentCommon> const& document) = 0;
  virtual void unlinkDocumentFromWorkspace(std::shared_ptr<DocumentCommon> const& document) = 0;
  virtual void notifyEditingHappenedOutsideEditor(std::shared_ptr<DocumentCommon> const& document) = 0;
  // The project's root document, and the document it shows now.
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> rootDocumentCommon() = 0;
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> documentCommon() = 0;
  // The typeset controller's notice that a file changed from a line on.
  virtual void fileDidChangeTypeFromLine(hxc::String const& fileName, int32_t includeType, int64_t line) = 0;
  virtual void updateLivePreviewIfAppropriate() = 0;
  // The workspace record's root item (may be null), its setter, and its path-change handler.
  [[nodiscard]] virtual std::shared_ptr<FileSystemItem> workspaceItem() = 0;
  virtual void setWorkspaceItem(std::shared_ptr<FileSystemItem> const& item) = 0;
  virtual void invokePathChangeHandler() = 0;
  virtual void jumpToLocation(std::shared_ptr<DocumentModelLocation> const& location, bool select,
                              std::function<void()> const& completion) = 0;
  // The caret of the project window's editor, as a location in the document the window shows;
  // null without an editor or a document.
  [[nodiscard]] virtual std::shared_ptr<DocumentModelLocation> currentLocation() { return nullptr; }
};

// What a document needs of the application controller; set once by it at start-up.
class DocumentApplicationLink {
public:
  virtual ~DocumentApplicationLink() = default;

  virtual void registerFreshlySavedItem(std::shared_ptr<FileSystemItem> const& item) = 0;

  // The process-wide link; null until the application controller installs one.
  static void setShared(std::shared_ptr<DocumentApplicationLink> link);
  [[nodiscard]] static std::shared_ptr<DocumentApplicationLink> shared();
};

// The included-file record through which a document was opened (its include-file type).
class DocumentSubfileLink {
public:
  virtual ~DocumentSubfileLink() = default;

  [[nodiscard]] virtual int32_t type() const = 0;
  // The document of the included file when it is loaded; null otherwise.
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> childDocument() const { return nullptr; }
};

} // namespace zd
