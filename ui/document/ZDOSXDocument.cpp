// ZDOSXDocument and zd::ZDDocumentProtocolBackend.
#include "ui/document/ZDOSXDocument.h"

#include <algorithm>
#include <execinfo.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QPushButton>
#include <QTimer>

#include "common/core/Data.h"
#include "common/system/Log.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentDisplayNames.h"
#include "core/documents/DocumentModel.h"
#include "core/vanethfs/VanethDocumentCloudAccount.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/document/ZDOSXDocumentWindow.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"

namespace {

// The calling thread's stack as the C library names its frames, one frame a line.
hxc::String zdosxDocumentCallStack() {
  // At most 64 frames are listed, so a deeper stack is cut off. Each line begins with its own
  // newline, which puts the frames below the log message they are appended to. The names come as
  // one allocated block, freed once after they are copied; if it could not be allocated, the text
  // is empty and freeing null does nothing.
  void* frames[64];
  int const count = ::backtrace(frames, 64);
  char** const names = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; names != nullptr && i < count; ++i) {
    text += "\n  ";
    text += names[i];
  }
  std::free(names);
  return hxc::String(text);
}

// One question for the whole process, empty until setSaveFailureQuestion assigns through this
// reference. While it is empty, the alert below is used.
ZDOSXDocument::SaveFailureQuestion& zdosxDocumentSaveFailureQuestion() {
  static ZDOSXDocument::SaveFailureQuestion question;
  return question;
}

// True means the document may close and lose its changes; false keeps it open. An installed
// question replaces the alert entirely, so no modal dialog runs then.
bool zdosxDocumentAskAboutFailedSave(QString const& name, QString const& problem) {
  if (auto const& question = zdosxDocumentSaveFailureQuestion()) {
    return question(name, problem);
  }
  zdui::appkit::Alert alert;
  alert.setMessageText(QStringLiteral("The document \"%1\" could not be saved.").arg(name));
  alert.setInformativeText(problem + QStringLiteral("\n\nIf you close it now, your changes are lost."));
  alert.addButton(QStringLiteral("Keep Open"));
  alert.addButton(QStringLiteral("Close Without Saving"));
  alert.setEscapeButton(0);
  // Answers count up from kFirstButtonReturn in the order the buttons were added, so + 1 is "Close
  // Without Saving". Any other answer returns false, and the text is kept.
  return alert.runModal() == zdui::appkit::Alert::kFirstButtonReturn + 1;
}

} // namespace

// The untitled flag is read again in basePathMovedTo, where a document that gets its first path
// tells the core that its initial load is complete.
ZDOSXDocument::ZDOSXDocument(bool untitled) : _setFileURLShouldCallInitialLoad(untitled) {
  _dirtyObservable = std::make_shared<hxc::ObservableValue<bool>>();
  if (auto error = _dirtyObservable->safeInit(false)) {
    ZDErr("Error creating observable value for document dirty: %@", error->message);
    _dirtyObservable = nullptr;
  }
  // The handler holds the observable weakly, so it does nothing if the observable could not be set
  // up or has gone. The comparison keeps a repeated state from being set, and so announced, again.
  setEditedStateHandler([observable = std::weak_ptr(_dirtyObservable)](bool edited) {
    if (auto held = observable.lock(); held && held->value() != edited) {
      held->setValue(edited);
    }
  });
}

ZDOSXDocument::~ZDOSXDocument() = default;

void ZDOSXDocument::setSaveFailureQuestion(SaveFailureQuestion question) {
  zdosxDocumentSaveFailureQuestion() = std::move(question);
}

// The core is built on first use, not in the constructor, because shared_from_this needs a
// document that a shared pointer already owns. A call from another thread than the application's
// is logged but still goes ahead.
std::shared_ptr<zd::DocumentCommon> ZDOSXDocument::documentCommon() {
  if (!_lazyDocumentCommon) {
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
      ZDErr("Initing document common in the background.");
    }
    auto self = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
    _converter = std::make_shared<zd::ZDDocumentProtocolBackend>(self);
    auto document = std::make_shared<zd::DocumentCommon>();
    // A file of a cloud project joins its live session through the process's cloud account.
    document->safeInit(_converter, zd::VanethDocumentCloudAccount::processAccount(), false);
    // Stored only after safeInit, so methods that test _lazyDocumentCommon find it null while the
    // core is being set up, and a nested call to documentCommon at that time would build a second
    // core.
    _lazyDocumentCommon = document;
  }
  return _lazyDocumentCommon;
}

// Reading the revision doesn't create the core: without a core or a model the answer is 0.
uint64_t ZDOSXDocument::contentRevision() const {
  return _lazyDocumentCommon && _lazyDocumentCommon->model() ? _lazyDocumentCommon->model()->contentsRevision() : 0;
}

bool ZDOSXDocument::viewable() const { return !_lazyDocumentCommon || _lazyDocumentCommon->viewable(); }

// For a core that isn't viewable this returns success without loading the bytes, and the record of
// the last saved text stays as it was. A failed load also leaves that record alone, but sets
// _decodingFailure so that the two outcomes can be told apart.
ZDOSXDocument::Error ZDOSXDocument::readFromData(QByteArray const& bytes) {
  _decodingFailure = false;
  auto core = documentCommon();
  if (!core->viewable()) {
    return nullptr;
  }
  if (_encodingOverride) {
    core->setEncoding(*_encodingOverride);
  }
  auto data = std::make_shared<hxc::Data>(bytes.constData(), static_cast<uint64_t>(bytes.size()));
  if (auto error = core->loadFromData(data)) {
    _decodingFailure = true;
    return error;
  }
  _refreshFileStamp();
  // The last saved text is kept in one of two ways. Read from the document's own file, only the
  // version on disk is noted and the bytes are dropped, since the file holds them; read from
  // elsewhere, the bytes themselves are held. willWriteFile turns the first form into the second.
  if (readingItsFile()) {
    _lastSavedBytes = QByteArray();
    _lastSavedOnDisk = versionOnDisk();
  } else {
    _lastSavedBytes = bytes;
    _lastSavedOnDisk.reset();
  }
  _lastSavedLost = false;
  _lastSavedGeneration = generation();
  return nullptr;
}

void ZDOSXDocument::willWriteFile() {
  // Without a noted version the bytes are already in memory or known to be lost, so later writes
  // return here and the file is read back only once.
  if (!_lastSavedOnDisk) {
    return;
  }
  // The last text saved is read back from the file, the one place it is kept, before a write
  // replaces it there (the first autosave of an edit).
  bool read = false;
  QByteArray const held = readWholeFile(filePath(), &read);
  // The bytes count only if the read succeeded and they still match the noted version. If another
  // program has changed the file meanwhile, the last saved text is marked lost rather than
  // replaced by that program's text.
  bool const kept = read && _lastSavedOnDisk->holds(held);
  _lastSavedBytes = kept ? held : QByteArray();
  _lastSavedOnDisk.reset();
  _lastSavedLost = !kept;
}

ZDOSXDocument::Error ZDOSXDocument::dataOfType(QByteArray& bytes) {
  auto core = documentCommon();
  auto [data, error] = core->model()->serialisableDataContents();
  if (error) {
    return error;
  }
  // The bytes are copied, so the result doesn't depend on the model's data staying alive. No data
  // and no error means an empty document, which is a success; on an error the caller's bytes are
  // untouched.
  bytes = data ? QByteArray(reinterpret_cast<char const*>(data->ptr()), static_cast<qsizetype>(data->size()))
               : QByteArray();
  return nullptr;
}

void ZDOSXDocument::documentDidWriteToDisk() {
  // The stamp is renewed before the core is told, so a core that asks for it through the backend
  // gets the version just written.
  _refreshFileStamp();
  if (_lazyDocumentCommon) {
    _lazyDocumentCommon->setFileMissingOnDisk(false);
    _lazyDocumentCommon->platformDocumentDidWriteToDisk();
  }
}

void ZDOSXDocument::takePathAfterWrite(QString const& path) {
  // A refusal, such as the path being open in another document, is only logged, because the file
  // has already been written. A document that had a path then keeps it.
  if (auto error = setFileURL(path)) {
    ZDErr("[ZDOSXDocument takePathAfterWrite:] %@", error->message);
  }
  // The core reports a path it took back through basePathMovedTo; one it could not take still
  // names the file just written.
  if (filePath().isEmpty()) {
    setFilePathDirect(path);
  }
}

void ZDOSXDocument::_refreshFileStamp() {
  // The version last read or written, exactly: a stat now could see another program's file
  // that came after it and take that as ours.
  if (!filePath().isEmpty() && stampOnDisk().exists) {
    _fileStamp = stampOnDisk();
  }
}

void ZDOSXDocument::presentedItemDidChange() {
  // The check runs from the event loop, not inside the notice. The weak reference lets the
  // document go in the meantime, and its closed state is tested again when the check runs.
  std::weak_ptr<ZDOSXDocument> weak = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
  QTimer::singleShot(0, [weak] {
    auto self = weak.lock();
    if (!self || !self->_lazyDocumentCommon || self->isClosed()) {
      return;
    }
    // Gone from the disk, or back: the window says so.
    if (!self->filePath().isEmpty()) {
      self->_lazyDocumentCommon->setFileMissingOnDisk(!QFileInfo::exists(self->filePath()));
    }
    // The notice may be of a write of ours that ended before it came, while the next write (an
    // autosave as the user types on) is under way or has landed: it is looked at once the writes
    // have ended, and a file that holds what we last wrote was not changed elsewhere. Asked
    // before, the comparison would find the text typed since the write missing from the disk and
    // put up "changed outside".
    if (self->writesInFlight() > 0) {
      self->fileChangeNoticed();
      return;
    }
    if (self->fileHoldsOwnBytes()) {
      self->_refreshFileStamp();
      return;
    }
    // Reached only when no write is under way and the file doesn't hold our own bytes, so the core
    // is left to judge a possible change from outside.
    self->_lazyDocumentCommon->possibleExternalChangesNotificationReceived();
  });
}

// Returning null means the move was handed to the core, not that it happened: the path itself
// changes in basePathMovedTo, when the core reports it. That is why takePathAfterWrite looks at
// the path again afterwards.
ZDOSXDocument::Error ZDOSXDocument::setFileURL(QString const& path) {
  if (path.isEmpty()) {
    if (!filePath().isEmpty()) {
      ZDErr("[ZDOSXDocument setFileURL:]: open document being moved to nil url, backtrace follows%@", zdosxDocumentCallStack());
    }
    return hxc::makeError("A document cannot be moved to an empty path");
  }
  auto core = documentCommon();
  // Two open documents must not share one path. Moving to the current path skips the search, and
  // finding this document itself under the new path is no clash.
  if (path != filePath()) {
    if (auto owner = controller()) {
      auto other = owner->documentForPath(path);
      if (other && other.get() != this) {
        ZDErr("Duplicated file detected when performing file rename");
        ZDErr("  From: %@", zdui::appkit::toHXString(filePath()));
        ZDErr("  To: %@", zdui::appkit::toHXString(path));
        ZDErr("  Files in existence: ");
        for (auto const& document : owner->documents()) {
          ZDErr("    %@", zdui::appkit::toHXString(document->filePath()));
        }
        ZDErr("  Stack trace: %@", zdosxDocumentCallStack());
        return hxc::makeError(zdui::appkit::toHXString(
            QStringLiteral("\"%1\" is already open in Zendri, so this document cannot be moved there.").arg(path)));
      }
    }
  }
  core->moveDocumentToPath(zdui::appkit::toHXString(path));
  return nullptr;
}

void ZDOSXDocument::basePathMovedTo(QString const& path) {
  // Noted before the path is overwritten, since the steps further down are for a first path only.
  // A rename from one path to another stops after the titles are updated.
  bool const hadPath = !filePath().isEmpty();
  setFilePathDirect(path);
  // The windows that show the document name it anew.
  if (_lazyDocumentCommon) {
    for (auto const& link : _lazyDocumentCommon->associatedWorkspaceControllers()) {
      if (auto window = ZDOSXDocumentWindow::windowOfProject(link)) {
        window->updateTitle();
      }
    }
  }
  if (hadPath || path.isEmpty()) {
    return;
  }
  if (_setFileURLShouldCallInitialLoad && _lazyDocumentCommon) {
    _lazyDocumentCommon->initialLoadComplete();
  }
  std::weak_ptr<zd::DocumentCommon> weakCore = _lazyDocumentCommon;
  // The reparse waits for the event loop, so it runs after the current move has returned, and it
  // is dropped if the core has gone by then.
  QTimer::singleShot(0, [weakCore] {
    if (auto core = weakCore.lock(); core && core->model()) {
      core->model()->forceReparse();
    }
  });
}

// With nothing to save the completion is called with success at once, before this method returns,
// so callers must be ready for that. An untitled document fails instead of asking for a path.
void ZDOSXDocument::saveUnsavedChangesCompletion(std::function<void(Error)> completion) {
  if (!viewable() || !isDocumentEdited()) {
    if (completion) {
      completion(nullptr);
    }
    return;
  }
  if (isUntitled()) {
    if (completion) {
      completion(hxc::makeError("The document has not been saved to a file yet"));
    }
    return;
  }
  saveDocument(std::move(completion));
}

void ZDOSXDocument::closeDocumentCompletion(std::function<void(bool)> completion) {
  auto self = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
  // The callback holds the document, keeping it alive until the save has ended and the question is
  // answered. The completion gets true both after a clean close and after the user gives up the
  // changes, and false only when the document stays open.
  closeSavingChanges([self, completion](bool closed, Error error) {
    if (!closed) {
      // The text is not on disk: the user decides; by default the document stays open.
      QString const problem = error ? zdui::appkit::toQString(error->message) : QString();
      if (!zdosxDocumentAskAboutFailedSave(self->displayName(), problem)) {
        if (completion) {
          completion(false);
        }
        return;
      }
      self->close();
    }
    if (completion) {
      completion(true);
    }
  });
}

namespace {

// The documents shown in windows now, in the document controller's order.
std::vector<std::shared_ptr<ZDOSXDocument>> zdosxShownDocuments() {
  std::vector<std::shared_ptr<ZDOSXDocument>> shown;
  auto controller = ZDOSXDocumentController::sharedDocumentController();
  if (!controller) return shown;
  for (auto const& each : controller->documents()) {
    auto document = std::dynamic_pointer_cast<ZDOSXDocument>(each);
    // The closed test matters to close(), which retitles the windows after the document has
    // closed: its name must no longer count as a clash.
    if (document && !document->isClosed() && !document->windowControllers().empty()) shown.push_back(document);
  }
  return shown;
}

} // namespace

QString ZDOSXDocument::distinguishedDisplayName() const {
  if (filePath().isEmpty()) return displayName();
  std::vector<std::string> paths;
  size_t mine = 0;
  bool listed = false;
  for (auto const& document : zdosxShownDocuments()) {
    if (document->filePath().isEmpty()) continue;
    if (document.get() == this) {
      mine = paths.size();
      listed = true;
    }
    paths.push_back(document->filePath().toStdString());
  }
  if (!listed) {
    mine = paths.size();
    paths.push_back(filePath().toStdString());
  }
  return QString::fromStdString(zd::shownDocumentDisplayNames(paths)[mine]);
}

void ZDOSXDocument::retitleAllWindows() {
  for (auto const& document : zdosxShownDocuments()) {
    // The loop walks a copy, so a change to the document's window list during an update can't
    // invalidate it.
    for (auto const& window : std::vector<std::shared_ptr<ZDOSXDocumentWindow>>(document->windowControllers())) {
      window->updateTitle();
    }
  }
}

// A null or already listed window is ignored. Every shown document is retitled, not just this one,
// because a newly shown file can make another's name ambiguous.
void ZDOSXDocument::addWindowController(std::shared_ptr<ZDOSXDocumentWindow> controller) {
  if (controller && std::find(_windowControllers.begin(), _windowControllers.end(), controller) == _windowControllers.end()) {
    _windowControllers.push_back(controller);
    controller->setDocument(std::static_pointer_cast<ZDOSXDocument>(shared_from_this()));
    retitleAllWindows();
  }
}

void ZDOSXDocument::removeWindowController(std::shared_ptr<ZDOSXDocumentWindow> const& controller) {
  auto const found = std::find(_windowControllers.begin(), _windowControllers.end(), controller);
  if (!controller || found == _windowControllers.end()) {
    return;
  }
  // Held until it is told: the document may hold its last reference.
  auto const removed = *found;
  // The argument may refer to the very element being erased, so from here on only the copy is
  // used.
  _windowControllers.erase(found);
  removed->setDocument(nullptr);
  retitleAllWindows();
}

// If the core already has workspace controllers, no window is made here; showWindows adopts the
// window of an existing one. Without a factory, or when it returns null, the document stays
// without a window and showWindows deals with that.
void ZDOSXDocument::makeWindowControllers() {
  if (!documentCommon()->associatedWorkspaceControllers().empty()) {
    return;
  }
  auto self = std::static_pointer_cast<ZDOSXDocument>(shared_from_this());
  auto const& make = ZDOSXDocumentWindow::services().makeForDocument;
  if (auto controller = make ? make(self) : nullptr) {
    addWindowController(std::move(controller));
  }
}

bool ZDOSXDocument::showWindows() {
  if (_windowControllers.empty()) {
    // Only the first link is tried, whether or not it has a window. Adding the window also sets
    // its document and renews the titles.
    for (auto const& link : documentCommon()->associatedWorkspaceControllers()) {
      if (auto window = ZDOSXDocumentWindow::windowOfProject(link)) {
        addWindowController(std::move(window));
      }
      break;
    }
  }
  if (_windowControllers.empty()) {
    hxc::cerr << "[ZDOSXDocument showWindows] Error: no window controller for document "
              << filePath().toStdString() << std::endl;
    // A document that can't be shown is closed rather than left open without a window, so after
    // false the caller must treat it as closed.
    close();
    return false;
  }
  for (auto const& controller : _windowControllers) {
    controller->showWindow();
  }
  return true;
}

void ZDOSXDocument::breakUndoCoalescing() {
  for (auto const& controller : _windowControllers) {
    if (auto* editor = controller->documentEditor()) {
      editor->textView()->breakUndoCoalescing();
    }
  }
}

void ZDOSXDocument::close() {
  // Taken before the base class closes the document, so that a second call neither tells the core
  // again nor retitles the windows.
  bool const wasClosed = isClosed();
  Document::close();
  if (!wasClosed && _lazyDocumentCommon) {
    _lazyDocumentCommon->documentDidClose();
  }
  if (!wasClosed) {
    retitleAllWindows(); // a clash of names it made has ended
  }
}

void ZDOSXDocument::revertDocumentToDisk() {
  if (filePath().isEmpty()) {
    return;
  }
  // The edited mark is cleared only after a successful read. If reading fails, the document still
  // counts as changed.
  if (readFromPath(filePath()) == nullptr) {
    updateChangeCount(ChangeKind::cleared);
  }
}

void ZDOSXDocument::forceDiskWrite() {
  // The user chose the editor's text over another version on disk.
  if (!filePath().isEmpty()) {
    saveDocumentOverwriting({});
  }
}

std::set<std::string> const& ZDOSXDocument::selectorsIgnoredByDocument() {
  static std::set<std::string> const ignored{"saveDocumentAs:"};
  return ignored;
}

namespace zd {

void ZDDocumentProtocolBackend::stackUndo(std::shared_ptr<DocumentCommonUndo> const& undo) {
  // The editor's undo manager records undo steps; the text model's revision marks the edit.
  (void)undo;
}

void ZDDocumentProtocolBackend::forceDiskWrite() {
  if (auto held = document()) {
    held->forceDiskWrite();
  }
}

// The document can be gone while the core still holds this backend, so the methods here fetch it
// on each call and give a neutral answer without it, here an empty path.
hxc::String ZDDocumentProtocolBackend::filePath() {
  auto held = document();
  return held ? zdui::appkit::toHXString(held->filePath()) : hxc::String();
}

void ZDDocumentProtocolBackend::basePathMovedTo(hxc::String const& path) {
  if (auto held = document()) {
    held->basePathMovedTo(zdui::appkit::toQString(path));
  }
}

void ZDDocumentProtocolBackend::saveUnsavedChangesCompletion(
    std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  auto held = document();
  if (!held) {
    if (completion) {
      // The completion is still called, with an error, so the caller neither waits for an answer
      // nor takes the text as saved.
      completion(hxc::makeError("The document's window has gone; nothing was saved"));
    }
    return;
  }
  held->saveUnsavedChangesCompletion(std::move(completion));
}

void ZDDocumentProtocolBackend::closeDocumentCompletion(std::function<void(bool)> completion) {
  auto held = document();
  if (!held) {
    if (completion) {
      // Without a document no close was carried out, so the answer is false, the same as when the
      // user keeps the document open.
      completion(false);
    }
    return;
  }
  held->closeDocumentCompletion(std::move(completion));
}

void ZDDocumentProtocolBackend::revertDocumentToDisk() {
  if (auto held = document()) {
    held->revertDocumentToDisk();
  }
}

hxc::FileStamp ZDDocumentProtocolBackend::fileStamp() {
  auto held = document();
  return held ? held->fileStamp() : hxc::FileStamp{};
}

void ZDDocumentProtocolBackend::setFileStamp(hxc::FileStamp const& stamp) {
  if (auto held = document()) {
    held->setFileStamp(stamp);
  }
}

std::shared_ptr<hxc::ObservableValue<bool>> ZDDocumentProtocolBackend::documentDirtyStateObservable() {
  auto held = document();
  // Null once the document has gone, so callers must test the result before observing it.
  return held ? held->documentDirtyStateObservable() : nullptr;
}

} // namespace zd
