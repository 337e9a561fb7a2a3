// ZDOSXDocument: the document's commands (Save, Revert to Saved, Duplicate, Rename, Move To) and
// the question before a window of an edited untitled document closes.
#include <QApplication>
#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "common/system/Log.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/libraries/TemplateManager.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/FilePanels.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/document/ZDOSXDocumentWindow.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/shared/ZDOSXIncludeRenameOffer.h"

namespace {

// After the document's file moved: each project that includes it from another file is offered to
// update those lines (a project's root moving is not one of these).
void zdosxOfferIncludeRenames(std::shared_ptr<zd::DocumentCommon> const& core, QString const& from, QString const& to) {
  // A move that failed or led nowhere leaves both paths equal, so no project is asked for nothing.
  if (!core || from == to) {
    return;
  }
  std::vector<std::shared_ptr<zd::WorkspaceController>> asked;
  for (auto const& link : core->associatedWorkspaceControllers()) {
    // A link that is not a workspace controller casts to null and is passed over.
    auto controller = std::dynamic_pointer_cast<zd::WorkspaceController>(link);
    // (A project may hold the document through more than one link.)
    if (controller && controller->rootDocumentCommon() != core &&
        std::find(asked.begin(), asked.end(), controller) == asked.end()) {
      asked.push_back(controller);
      zdosx::offerToRenameIncludes(QApplication::activeWindow(), controller, zdui::appkit::toHXString(from),
                                   zdui::appkit::toHXString(to), false);
    }
  }
}

// The extensions a save panel offers for the document's kind, the usual one first.
QStringList zdosxSaveExtensions(zd::DocumentCommon& core) {
  auto model = core.model();
  // A core document without a model is treated as kind 1 and so gets the TeX list. Each list must
  // keep at least one entry: duplicate() takes the front one as the extension of a text that has
  // no file yet.
  switch (model ? model->basisHighlight() : 1) {
  case 2:
    return {"bib"};
  case 3:
    return {"md", "markdown"};
  case 5:
    return {"Rnw", "Rtex"};
  case 0:
    return {"txt"};
  default:
    return {"tex", "ltx", "sty", "cls"};
  }
}

// Each project window's editor that shows the document: its selection and top line, so that a
// new text read into the document leaves them where they were.
struct ZDOSXEditorPlace {
  // Borrowed from the window, not owned. The list is meant to be used up within one call, as
  // revertToSaved() does, and not kept while windows may close.
  zd::ZDOSXEditor* editor;
  hxc::Range selection;
  double topLine;
};

// A project can be linked to the document while its editor shows another file. The test against
// the link's current document leaves such an editor out, so that its selection is not overwritten
// later.
std::vector<ZDOSXEditorPlace> zdosxEditorPlaces(std::shared_ptr<zd::DocumentCommon> const& core) {
  std::vector<ZDOSXEditorPlace> places;
  for (auto const& link : core->associatedWorkspaceControllers()) {
    auto window = ZDOSXDocumentWindow::windowOfProject(link);
    auto* editor = window ? window->documentEditor() : nullptr;
    if (editor && link->documentCommon() == core) {
      places.push_back({editor, editor->selectedRange(), editor->interpolatedLineAtTopOfEditor()});
    }
  }
  return places;
}

// Fits the remembered places to a text that may have become shorter. With a new length of 100, a
// selection at 90 of length 20 becomes 90 with length 10, and one at 150 of length 5 becomes an
// empty selection at 100.
void zdosxRestoreEditorPlaces(std::vector<ZDOSXEditorPlace> const& places, int64_t length) {
  for (auto const& place : places) {
    hxc::Range selection = place.selection;
    // A negative length counts as zero, since std::clamp needs its lower bound not to exceed the
    // upper one.
    int64_t const end = std::max<int64_t>(length, 0);
    selection.location = std::clamp<int64_t>(selection.location, 0, end);
    // The location has to be clamped first: only then is the difference not negative, and the cast
    // to unsigned cannot wrap round to a huge length.
    selection.length = std::min<uint64_t>(selection.length, static_cast<uint64_t>(end - selection.location));
    place.editor->setSelectedRange(selection);
    // The top line is set last, so that any scrolling caused by the new selection does not decide
    // where the view ends up.
    place.editor->setInterpolatedLineAtTopOfEditor(place.topLine);
  }
}

// Returns only after the user has dismissed the alert, so a completion called after it runs when
// the message is gone.
void zdosxShowProblem(QString const& title, QString const& problem) {
  zdui::appkit::Alert alert;
  alert.setMessageText(title);
  alert.setInformativeText(problem);
  alert.addButton(QStringLiteral("OK"));
  alert.runModal();
}

} // namespace

// The ignored set is asked first and wins over the list at the end.
bool ZDOSXDocument::respondsToAction(std::string_view action) const {
  if (selectorsIgnoredByDocument().count(std::string(action)) != 0) {
    return false;
  }
  // Reads the field and not documentCommon(): this method is const, and asking what a menu may
  // offer must not make the core document. Until the core exists, the document is treated as an
  // ordinary one.
  if ((action == "renameDocument:" || action == "browseDocumentVersions:") && _lazyDocumentCommon &&
      _lazyDocumentCommon->isVanethDocument()) {
    return false;
  }
  return action == "saveDocument:" || action == "revertDocumentToSaved:" || action == "duplicateDocument:" ||
         action == "renameDocument:" || action == "moveDocument:";
}

// Decides whether an action is enabled at this moment, while respondsToAction() decides whether it
// is the document's at all.
bool ZDOSXDocument::validateAction(std::string_view action) const {
  if (isClosed() || !viewable()) {
    return false;
  }
  if (action == "revertDocumentToSaved:") {
    return hasChangesSinceLastSave();
  }
  if (action == "renameDocument:") {
    return !isUntitled();
  }
  // Save and Move To stay enabled for an untitled document too, because both then lead to the save
  // panel.
  return true;
}

void ZDOSXDocument::performAction(std::string_view action, QObject* sender) {
  (void)sender;
  // Keeps the document alive to the end of the command: the alerts and panels below run an event
  // loop of their own, in which other holders may let go of it. It also means the document must be
  // owned by a shared_ptr.
  auto self = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
  if (action == "saveDocument:") {
    saveWithUserInterface({});
  } else if (action == "revertDocumentToSaved:") {
    zdui::appkit::Alert alert;
    alert.setMessageText(QStringLiteral("Do you want to revert to the most recently saved version of \u201C%1\u201D?")
                             .arg(displayName()));
    alert.setInformativeText(QStringLiteral("Your current changes will be lost."));
    alert.addButton(QStringLiteral("Revert"));
    alert.addButton(QStringLiteral("Cancel"));
    // Buttons are counted from zero in the order they were added, so 1 is Cancel.
    alert.setEscapeButton(1);
    if (alert.runModal() != zdui::appkit::Alert::kFirstButtonReturn) {
      return;
    }
    if (auto error = revertToSaved()) {
      zdosxShowProblem(QStringLiteral("\u201C%1\u201D could not be reverted.").arg(displayName()),
                       QString::fromStdString(error->message.getStdString()));
    }
  } else if (action == "duplicateDocument:") {
    duplicate();
  } else if (action == "renameDocument:") {
    if (isUntitled()) {
      return;
    }
    zdui::appkit::Alert alert;
    alert.setMessageText(QStringLiteral("Rename \u201C%1\u201D").arg(displayName()));
    alert.setInformativeText(QStringLiteral("The file is renamed in its folder, %1.").arg(QFileInfo(filePath()).path()));
    // Its text is read after runModal() has returned, so the field has to live longer than the
    // modal run.
    auto* field = new QLineEdit(displayName());
    field->setObjectName(QStringLiteral("renameField"));
    field->setMinimumWidth(280);
    alert.setAccessoryView(field);
    alert.addButton(QStringLiteral("Rename"));
    alert.addButton(QStringLiteral("Cancel"));
    alert.setEscapeButton(1);
    // The name is selected, without its extension, with the keyboard in the field: a name typed
    // at once replaces it and the file keeps its type.
    zdosx::selectFileNameStem(field);
    alert.setInitialFirstResponder(field);
    if (alert.runModal() != zdui::appkit::Alert::kFirstButtonReturn) {
      return;
    }
    // Spaces around the name are dropped before the comparison, so a name that differs only by
    // them counts as unchanged and ends the command quietly.
    QString const name = field->text().trimmed();
    if (name.isEmpty() || name == displayName()) {
      return;
    }
    Error error;
    // A slash would turn the rename into a move to another folder, and QDir::filePath() returns an
    // absolute name as it is, ignoring the document's folder. The names "." and ".." stand for
    // folders.
    if (name.contains('/') || name == "." || name == "..") {
      error = hxc::makeError(zdui::appkit::toHXString(QStringLiteral("\u201C%1\u201D is not a file name.").arg(name)));
    } else {
      // Taken before the move, since filePath() gives the new path afterwards and the include
      // lines are looked up by the old one.
      QString const from = filePath();
      // For /w/main.tex and the typed name intro.tex the target is /w/intro.tex.
      error = moveToPath(QFileInfo(filePath()).dir().filePath(name));
      if (!error) {
        zdosxOfferIncludeRenames(documentCommon(), from, filePath());
      }
    }
    if (error) {
      zdosxShowProblem(QStringLiteral("\u201C%1\u201D could not be renamed.").arg(displayName()),
                       QString::fromStdString(error->message.getStdString()));
    }
  } else if (action == "moveDocument:") {
    // Without a file there is nothing to move; choosing a place for the first time is a save.
    if (isUntitled()) {
      saveWithUserInterface({});
      return;
    }
    zdui::appkit::SavePanel panel;
    panel.setTitle(QStringLiteral("Move To"));
    panel.setDirectory(QFileInfo(filePath()).path());
    panel.setNameFieldStringValue(displayName());
    if (panel.runModal() != zdui::appkit::kModalResponseOK || panel.path().isEmpty()) {
      return;
    }
    QString const from = filePath();
    if (auto error = moveToPath(panel.path())) {
      zdosxShowProblem(QStringLiteral("\u201C%1\u201D could not be moved.").arg(displayName()),
                       QString::fromStdString(error->message.getStdString()));
    } else {
      zdosxOfferIncludeRenames(documentCommon(), from, filePath());
    }
  }
}

// A titled document writes to its own file, an untitled one goes through the panel and
// saveToNewPath(). The completion may be empty and is told false on cancel and on failure, which
// askBeforeClosing() relies on to keep a window open.
void ZDOSXDocument::saveWithUserInterface(std::function<void(bool)> completion) {
  auto self = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
  if (!isUntitled()) {
    QByteArray bytes;
    if (auto error = dataOfType(bytes)) {
      zdosxShowProblem(QStringLiteral("\u201C%1\u201D could not be saved.").arg(displayName()),
                       QString::fromStdString(error->message.getStdString()));
      if (completion) {
        completion(false);
      }
      return;
    }
    // The generation belongs to the bytes just taken. If the user types during the write, say from
    // generation 7 to 8, 7 is recorded as saved and the document still shows changes since the
    // last save.
    uint64_t const saving = generation();
    breakUndoCoalescing();
    // The callback holds the document, so it outlives a write that finishes after its windows are
    // gone.
    saveDocument([self, bytes, saving, completion](Error error) {
      // After a failed write the old record stays, and Revert to Saved still leads to the save
      // before it.
      if (!error) {
        self->_lastSavedBytes = bytes;
        self->_lastSavedGeneration = saving;
      }
      if (completion) {
        completion(error == nullptr);
      }
    });
    return;
  }
  zdui::appkit::SavePanel panel;
  panel.setTitle(QStringLiteral("Save"));
  panel.setDirectory(ZDOSXGlobals::lastSaveURL());
  panel.setAllowedExtensions(zdosxSaveExtensions(*documentCommon()));
  panel.setNameFieldStringValue(QStringLiteral("Untitled"));
  // An accepted panel with an empty path is treated like a cancelled one.
  if (panel.runModal() != zdui::appkit::kModalResponseOK || panel.path().isEmpty()) {
    if (completion) {
      completion(false);
    }
    return;
  }
  QString const path = panel.path();
  // Only the folder is remembered, and before the write, so it is kept even when the save fails.
  ZDOSXGlobals::rememberURL(QFileInfo(path).path());
  saveToNewPath(path, [self, path, completion](Error error) {
    if (error) {
      zdosxShowProblem(QStringLiteral("\u201C%1\u201D could not be saved.").arg(QFileInfo(path).fileName()),
                       QString::fromStdString(error->message.getStdString()));
    }
    if (completion) {
      completion(error == nullptr);
    }
  });
}

void ZDOSXDocument::saveToNewPath(QString const& path, std::function<void(Error)> completion) {
  auto self = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
  if (auto owner = controller()) {
    // Two documents on one path would overwrite each other's text. Finding this document itself
    // under the path is no clash.
    if (auto other = owner->documentForPath(path); other && other.get() != this) {
      if (completion) {
        completion(hxc::makeError(zdui::appkit::toHXString(
            QStringLiteral("\u201C%1\u201D is open in Zendri already; choose another name.").arg(path))));
      }
      return;
    }
  }
  QByteArray bytes;
  if (auto error = dataOfType(bytes)) {
    if (completion) {
      completion(error);
    }
    return;
  }
  // Paired with the bytes above, as in saveWithUserInterface(): edits made during the write stay
  // unsaved changes.
  uint64_t const saving = generation();
  breakUndoCoalescing();
  // The save panel has asked before replacing a file.
  saveToPath(path, true, [self, bytes, saving, completion](Error error) {
    if (!error) {
      self->_lastSavedBytes = bytes;
      self->_lastSavedGeneration = saving;
    }
    if (completion) {
      completion(error);
    }
  });
}

ZDOSXDocument::Error ZDOSXDocument::moveToPath(QString const& path) {
  if (isUntitled()) {
    return hxc::makeError("A document without a file cannot be moved; save it first.");
  }
  // Both sides are compared in cleaned form, so that /w/./a.tex and /w/a.tex count as the same
  // place.
  QString const target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Must come before the test for an existing file, which would otherwise find the document's own
  // file and refuse. Staying in place is a success.
  if (target == QDir::cleanPath(filePath())) {
    return nullptr;
  }
  if (QFileInfo::exists(target)) {
    return hxc::makeError(zdui::appkit::toHXString(QStringLiteral("\u201C%1\u201D exists already.").arg(target)));
  }
  // A write still under way was started for the old path and could put a file there again after
  // the move.
  if (!waitForWrites(10000)) {
    return hxc::makeError("The document is still being written; try again in a moment.");
  }
  if (auto error = setFileURL(target)) {
    return error;
  }
  // No error from setFileURL() does not yet prove the move: the path changes only when the core
  // reports it back. A path that is still the old one therefore means the core did not move the
  // file.
  if (QDir::cleanPath(filePath()) != target) {
    return hxc::makeError(zdui::appkit::toHXString(
        QStringLiteral("The file could not be moved to \u201C%1\u201D (see the error log for the reason).").arg(target)));
  }
  // Unsaved text follows the file to its new place. With no completion given, nothing is recorded
  // here as the user's last save, unlike in saveWithUserInterface().
  if (isDocumentEdited()) {
    saveDocument({});
  }
  return nullptr;
}

ZDOSXDocument::Error ZDOSXDocument::revertToSaved() {
  if (isUntitled()) {
    return hxc::makeError("The document has never been saved.");
  }
  auto core = documentCommon();
  // Gathered before the text is replaced, because the selections and top lines are those of the
  // old text.
  auto const places = zdosxEditorPlaces(core);
  // The saved text has two possible sources: the copy in memory, used unless it was marked as
  // lost, or the file itself while _lastSavedOnDisk is set, which then replaces both values.
  QByteArray saved = _lastSavedBytes;
  bool held = !_lastSavedLost;
  if (_lastSavedOnDisk) {
    // Kept in the file alone: no write has replaced it since.
    bool read = false;
    saved = readWholeFile(filePath(), &read);
    // The bytes read must match the version remembered, so that text written by another program is
    // not taken for the user's last save.
    held = read && _lastSavedOnDisk->holds(saved);
  }
  // Leaves before anything is changed, so the text in the editor survives a failed revert.
  if (!held) {
    return hxc::makeError(zdui::appkit::toHXString(
        QStringLiteral("The saved version of \u201C%1\u201D is no longer on the disk.")
            .arg(displayName())));
  }
  if (auto error = readFromData(saved)) {
    return error;
  }
  // The length is that of the reverted text, read only now, and limits the old selections to it.
  zdosxRestoreEditorPlaces(places, core->model() ? core->model()->contentsLength() : 0);
  // The file (which autosaves have changed) holds the reverted text again.
  saveDocument({});
  return nullptr;
}

void ZDOSXDocument::duplicate() {
  auto core = documentCommon();
  auto model = core ? core->model() : nullptr;
  auto shared = ZDOSXDocumentController::sharedDocumentController();
  if (!model || !shared) {
    return;
  }
  // Gives only the last part of the name: "main.tex" yields "tex". Without one, the usual
  // extension for the document's kind is used, so the copy is of the same kind.
  QString extension = QFileInfo(filePath()).suffix();
  if (extension.isEmpty()) {
    extension = zdosxSaveExtensions(*core).front();
  }
  auto copy = std::make_shared<zd::Template>();
  copy->safeInit("anon", model->contents(), zdui::appkit::toHXString(extension));
  shared->performFullOpenWithUIForItem(nullptr, copy, {});
}

// Titled documents are never asked about here, whatever their changes.
bool ZDOSXDocument::needsCloseQuestion() const { return isUntitled() && isDocumentEdited() && !isClosed(); }

void ZDOSXDocument::askBeforeClosing(std::function<void(bool)> completion) {
  if (!needsCloseQuestion()) {
    if (completion) {
      completion(true);
    }
    return;
  }
  auto model = documentCommon()->model();
  if (!model || model->contentsLength() == 0) {
    // Nothing typed: nothing to ask about, and nothing comes back at the next launch.
    discardAutosave();
    // Once the changes are cleared, the document is meant to count as unedited, so
    // needsCloseQuestion() does not ask again as the close goes on.
    updateChangeCount(ChangeKind::cleared);
    if (completion) {
      completion(true);
    }
    return;
  }
  // The question comes over the document's window, brought forward (at quitting it may be behind).
  for (auto const& link : documentCommon()->associatedWorkspaceControllers()) {
    // Associated projects without a window are passed over.
    if (auto window = ZDOSXDocumentWindow::windowOfProject(link)) {
      window->showWindow();
    }
  }
  zdui::appkit::Alert alert;
  alert.setMessageText(QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(displayName()));
  alert.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
  alert.addButton(QStringLiteral("Save"));
  alert.addButton(QStringLiteral("Cancel"));
  alert.addButton(QStringLiteral("Don't Save"));
  alert.setEscapeButton(1);
  int64_t const answer = alert.runModal();
  if (answer == zdui::appkit::Alert::kFirstButtonReturn) {
    // The answer now depends on the save: cancelling the save panel or a failed write reports
    // false, and the window stays open.
    saveWithUserInterface(std::move(completion));
    return;
  }
  // Return codes follow the order in which the buttons were added: Save is the first, Cancel plus
  // 1, Don't Save plus 2. Reordering the buttons means changing this test and the escape index.
  if (answer == zdui::appkit::Alert::kFirstButtonReturn + 2) {
    // The text is let go: nothing of it comes back at the next launch.
    discardAutosave();
    updateChangeCount(ChangeKind::cleared);
    if (completion) {
      completion(true);
    }
    return;
  }
  // Reached by Cancel, which Escape also chooses: the text, its autosave and the change count stay
  // as they were.
  if (completion) {
    completion(false);
  }
}
