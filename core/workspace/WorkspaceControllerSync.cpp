// The workspace controller's synchronisation of source and output, both ways, through the
// project's sync controller (the sync database of the output shown). Every synchronisation that
// moves a display runs inside the guard, so the scroll notification it causes on the other side
// does not start a synchronisation back.
#include "core/display/HXSyncDatabase.h"
#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorController.h"
#include "core/typeset/TypesetJob.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

// Keeps the editor and the output showing the same place, by asking the sync controller for the
// position on the other side and moving that side there. Scroll reports and commands come in from
// either side, are turned into a file and line or a page position, and end in a jump or a scroll.
// Both directions share one flag, set while this guard runs its block: a guarded synchronisation
// that starts meanwhile is dropped, not queued. A lookup that finds nothing leaves the displays as
// they are.
void WorkspaceController::synctexSuppressBlock(std::function<void()> const& block) {
  // The copy keeps the callable alive for the whole call, whatever happens to the caller's object
  // meanwhile.
  auto const copy = block;
  if (_synctexSuppressed || !copy) {
    return;
  }
  _synctexSuppressed = true;
  copy();
  _synctexSuppressed = false;
}

std::shared_ptr<DocumentCommon> WorkspaceController::_syncDocumentForPath(hxc::String const& path) {
  if (_workspaceRecord && _workspaceRecord->unsavedWorkspace()) {
    return rootDocumentCommon(); // typeset under a made-up name: the root, whatever it says
  }
  return guessDocumentCommonForPath(path);
}

void WorkspaceController::syncTexJumpEditorToPoint(hxc::Point point, uint64_t pageIndex, hxc::String const& leading,
                                                   hxc::String const& trailing) {
  if (!_ownedSyncController) {
    return;
  }
  // The way from a click in the pages to the source: the lookup gives file and line, and the text
  // around the click then narrows the place within the line.
  EditorSyncInformation const answer = _ownedSyncController->getEditorSyncInformation(pageIndex, point);
  if (answer.status != ESyncLookupStatus::found) {
    return;
  }
  auto document = _syncDocumentForPath(answer.position.file);
  auto model = document ? document->model() : nullptr;
  if (!model) {
    return;
  }
  auto [location, narrowed] = model->locationForLineLeadingStringTrailingString(
      static_cast<int64_t>(answer.position.line), leading, trailing);
  if (!location) {
    return;
  }
  // The jump comes first: it brings the document to the front, and the focus and the flash below
  // then work on what the editor shows.
  jumpToLocation(location, true, std::function<void(bool)>());
  if (_display) {
    _display->focusEditor();
  }
  if (narrowed) {
    auto current = _currentDocument ? _currentDocument->model() : nullptr;
    auto editor = _display ? _display->editorDisplay() : nullptr;
    if (current && editor) {
      // Flashes up to three characters on each side of the place, cut at the ends of the text.
      // Place 10 gives 7 to 13, length 6; place 1 gives 0 to 4, length 4.
      int64_t const point = location->range().location;
      int64_t const start = std::max<int64_t>(point - 3, 0);
      int64_t const end = std::min<int64_t>(point + 3, current->contentsLength());
      editor->flashFindIndicatorForRange(hxc::Range(start, static_cast<uint64_t>(std::max<int64_t>(end - start, 0))));
    }
  }
}

void WorkspaceController::viewerDidScrollToPosition(ViewerPosition const& position) {
  alignTopOfTextViewWith(position);
}

void WorkspaceController::alignTopOfTextViewWith(ViewerPosition const& position) {
  if (!_ownedSyncController) {
    return;
  }
  EditorSyncInformation const answer = _ownedSyncController->lookupInterpolatedEditorPosition(position);
  if (answer.status != ESyncLookupStatus::found) {
    return;
  }
  // The lookup above moves nothing and stays outside the guard; the jump and the scroll below
  // would be reported back as scrolls of the editor.
  synctexSuppressBlock([this, answer] {
    auto document = _syncDocumentForPath(answer.position.file);
    auto model = document ? document->model() : nullptr;
    if (!model) {
      return;
    }
    auto location =
        model->locationForLineLeadingStringTrailingString(static_cast<int64_t>(answer.position.line), "", "").first;
    if (!location) {
      return;
    }
    auto current = _currentDocument ? _currentDocument->model() : nullptr;
    // Jumping is needed only to change documents; within the one shown, setting the top line is
    // enough.
    if (location->model() != current) {
      jumpToLocation(location, false, std::function<void(bool)>());
    }
    if (auto editor = _display ? _display->editorDisplay() : nullptr) {
      editor->setInterpolatedLineAtTopOfEditor(answer.position.line);
    }
  });
}

void WorkspaceController::syncEditorWithPDF() {
  if (auto output = _display ? _display->outputDisplay() : nullptr) {
    alignTopOfTextViewWith(output->currentInterpolatedPagePosition());
  }
}

void WorkspaceController::editorDidScrollTo(double line) {
  if (!_currentDocument) {
    return;
  }
  EditorPosition position;
  position.file = _currentDocument->filePath();
  // An untitled document has no path, but its run used a made-up file name, and the sync data
  // knows it by that name.
  if (position.file.length() == 0) {
    position.file = TypesetJob::kUnsavedWorkspaceFileName.lastPathComponent();
  }
  position.line = line;
  // A scroll is not a request, so the viewer is told to follow only if it is autosyncing;
  // syncPDFWithEditor passes false because the user asked.
  alignTopOfPDFWithOnlyIfAutosyncing(position, true);
}

void WorkspaceController::alignTopOfPDFWithOnlyIfAutosyncing(EditorPosition const& position, bool onlyIfAutosyncing) {
  if (!_display || !_ownedSyncController) {
    return;
  }
  synctexSuppressBlock([this, position, onlyIfAutosyncing] {
    PDFSyncInformation const answer = _ownedSyncController->lookupInterpolatedPDFPosition(position);
    auto output = _display ? _display->outputDisplay() : nullptr;
    if (answer.status == ESyncLookupStatus::found && output) {
      output->syncJump(answer.position, onlyIfAutosyncing);
    }
  });
}

void WorkspaceController::syncPDFWithEditor() {
  auto editor = _display ? _display->editorDisplay() : nullptr;
  if (!editor) {
    return;
  }
  hxc::Range const selection = editor->selectedRange();
  // With no selection to go by, the line at the top of the editor stands in for it.
  if (selection == hxc::Range::kNotFound) {
    EditorPosition position;
    position.file = _currentDocument ? _currentDocument->filePath() : hxc::String();
    position.line = editor->interpolatedLineAtTopOfEditor();
    alignTopOfPDFWithOnlyIfAutosyncing(position, false);
    return;
  }
  syncPdfToCharacterIndex(selection.location);
}

void WorkspaceController::syncPdfToCharacterIndex(int64_t index) {
  auto model = _currentDocument ? _currentDocument->model() : nullptr;
  if (!model || index < 0) {
    return;
  }
  hxc::String const text = model->contents();
  // An index past the end is taken as the end of the text.
  auto const at = static_cast<unsigned long>(std::min<int64_t>(index, static_cast<int64_t>(text.length())));
  int64_t const lineIndex = text.lineForIndex(at);
  // The start of that line: after the last line break before the index.
  int64_t lineStart = at;
  hxc::String const before = text.substring(0, static_cast<int64_t>(at));
  std::string const bytes = before.getStdString();
  auto const lastBreak = bytes.rfind('\n');
  // The break is found in bytes, but columns count hxc::String positions, so the bytes up to the
  // break are turned back into a string and measured. For "ab\ncd" and index 4, the break is at
  // byte 2, the line starts at 3 and the column is 1.
  lineStart = lastBreak == std::string::npos
                  ? 0
                  : static_cast<int64_t>(hxc::String(bytes.substr(0, lastBreak + 1)).length());
  hxc::String const path = _currentDocument->filePath();
  int64_t const column = static_cast<int64_t>(at) - lineStart;
  synctexSuppressBlock([this, path, lineIndex, column] { (void)synchronisePDFToFileLineColumn(path, lineIndex + 1, column); });
}

void WorkspaceController::synchronisePDFWithLocation(std::shared_ptr<DocumentModelLocation> const& location) {
  auto model = location ? location->model() : nullptr;
  auto document = model ? model->documentCommon() : nullptr;
  if (!document) {
    return;
  }
  hxc::String const path = document->filePath();
  int64_t const line = location->lineNumber();
  // A place chosen to be read from (a section of the outline): near the top of the pages.
  synctexSuppressBlock([this, path, line] { (void)synchronisePDFToFileLineColumn(path, line, 0, true); });
}

// Returns true only if the viewer was told to move.
bool WorkspaceController::synchronisePDFToFileLineColumn(hxc::String path, int64_t line, int64_t column, bool nearTop) {
  if (path.length() == 0) {
    path = TypesetJob::kUnsavedWorkspaceFileName.lastPathComponent();
  }
  if (!_ownedSyncController) {
    return false;
  }
  // SyncTeX counts lines from 1; the built-in engine's rectangles carry editor lines, from 0.
  bool const engineLines = std::dynamic_pointer_cast<HXSyncDatabase>(_ownedSyncController->syncDatabase()) != nullptr;
  // The callers' line counts from 1. The editor's line index 11 arrives as 12: SyncTeX is asked
  // for 12, the built-in engine's database for 11.
  PDFSyncInformation const answer =
      _ownedSyncController->getPDFSyncInformation(path, engineLines ? line - 1 : line, column);
  if (answer.status != ESyncLookupStatus::found) {
    return false;
  }
  auto output = _display ? _display->outputDisplay() : nullptr;
  if (!output) {
    return false;
  }
  if (nearTop) {
    output->syncJumpNearTop(answer.position);
  } else {
    output->syncJump(answer.position, false);
  }
  return true;
}

} // namespace zd
