// ZDOSXDocument: the platform document of one file, a thin shell around its core document
// (zd::DocumentCommon), which owns the text, decodes and encodes it and is the only owner of the
// path; and zd::ZDDocumentProtocolBackend, the backend through which the core document reaches
// back to it.
//
// The core document is made on first need. A move of the file goes through the core, and the
// document takes a new path only when the core reports it back (basePathMovedTo); a move onto the
// path of another open document is refused with an error. The backend holds the document weakly:
// once the document is gone, queries answer empty and completions are called with a failure.
//
// The document answers the File menu's document commands in the responder chain: Save (an
// untitled document asks where with the save panel, then takes that path and its project
// follows), Revert to Saved (back to the text last saved by the user or opened, which autosaves
// in place do not change), Duplicate (a new untitled project of the text), Rename and Move To
// (the file moves, through the core). The menu's separate Save As is not offered: Save asks where
// for an untitled document, and Duplicate, Rename and Move To serve a titled one. Before a window
// showing an edited untitled document closes, the user is asked (Save, Don't Save, Cancel).
//
// Threads: the main thread. Ownership: shared; the document owns its backend and core document.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/ObservableValue.h"
#include "core/documents/DocumentCommonBackend.h"
#include "platform/appkit/Document.h"
#include "platform/appkit/Responder.h"

namespace zd {
class DocumentCommon;
}

class ZDOSXDocumentWindow;

class ZDOSXDocument : public zdui::appkit::Document, public zdui::appkit::Responder {
public:
  // An untitled document (true) completes its initial load at its first save.
  explicit ZDOSXDocument(bool untitled = false);
  ~ZDOSXDocument() override;

  // The core document, made on first call.
  [[nodiscard]] std::shared_ptr<zd::DocumentCommon> documentCommon();
  [[nodiscard]] bool hasDocumentCommon() const { return _lazyDocumentCommon != nullptr; }
  // Decode in this encoding instead of the user's (an encoding the user accepted for this file).
  void setEncodingOverride(std::optional<hxc::PlatformEncoding> encoding) { _encodingOverride = encoding; }
  // Whether the last read failed because the bytes did not decode.
  [[nodiscard]] bool lastReadWasDecodingFailure() const { return _decodingFailure; }

  Error dataOfType(QByteArray& bytes) override;
  Error readFromData(QByteArray const& bytes) override;
  void documentDidWriteToDisk() override;
  void willWriteFile() override;
  void presentedItemDidChange() override;
  // The first save of an untitled document: the path goes through the core, so the project
  // takes it too.
  void takePathAfterWrite(QString const& path) override;
  [[nodiscard]] bool viewable() const override;
  [[nodiscard]] uint64_t contentRevision() const override;
  void close() override;

  // The platform asks to move the document's file: refused (with an error) for a path that
  // another open document has; else the core moves the file and reports back.
  [[nodiscard]] Error setFileURL(QString const& path);
  // The core's report of the document's new path.
  void basePathMovedTo(QString const& path);

  // Saves when there are unsaved changes, then answers with the error of a failed save.
  void saveUnsavedChangesCompletion(std::function<void(Error)> completion);
  // Closes after saving; answers whether it closed (a failed save asks the user first).
  void closeDocumentCompletion(std::function<void(bool)> completion);
  void revertDocumentToDisk();
  void forceDiskWrite();
  // The version of the file the core document last compared its text with.
  [[nodiscard]] hxc::FileStamp fileStamp() const { return _fileStamp; }
  void setFileStamp(hxc::FileStamp const& stamp) { _fileStamp = stamp; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> documentDirtyStateObservable() const {
    return _dirtyObservable;
  }

  // Whether the document may enter the recent-documents list (a project's root).
  bool noteAsRecentPath = false;

  // ---- Window controllers ----
  // The windows that show this document; the document holds them.
  [[nodiscard]] std::vector<std::shared_ptr<ZDOSXDocumentWindow>> const& windowControllers() const {
    return _windowControllers;
  }
  // The name a window shows for the document: its file name, with the folders that tell it apart
  // from another shown document of the same name ("main.tex — thesis").
  [[nodiscard]] QString distinguishedDisplayName() const;
  // Every shown document's windows name it anew (a document that comes or goes may make or end
  // a clash of names).
  static void retitleAllWindows();
  // Adds the window (once) and tells it (its setDocument with this document).
  void addWindowController(std::shared_ptr<ZDOSXDocumentWindow> controller);
  // Removes the window and tells it (its setDocument with null); nothing for a window not held.
  void removeWindowController(std::shared_ptr<ZDOSXDocumentWindow> const& controller);
  // After an open or creation with display: a document no project holds gets a lightweight
  // window of its own; a project's document gets none (its window comes with the project).
  void makeWindowControllers();
  // Shows the document's windows. Without a window controller it takes the window of its first
  // project; with no project either it logs, closes itself and answers false.
  bool showWindows();
  // A save starts a new undo group in every window's editor.
  void breakUndoCoalescing();

  // The actions no document answers (the menu strips their items).
  [[nodiscard]] static std::set<std::string> const& selectorsIgnoredByDocument();

  // ---- The document's commands (ZDOSXDocumentActions.cpp) ----
  // Whether the document answers the action (Rename and versions not for cloud documents).
  [[nodiscard]] bool respondsToAction(std::string_view action) const override;
  [[nodiscard]] bool validateAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;

  // Save: a titled document writes its file; an untitled one asks where with the save panel.
  // The completion says whether it was saved (false when cancelled, or when the write failed,
  // which the document controller has told the user).
  void saveWithUserInterface(std::function<void(bool saved)> completion);
  // Writes an untitled document's text to the path and takes the path (its project follows).
  // Refused for a path another open document has.
  void saveToNewPath(QString const& path, std::function<void(Error)> completion);
  // Moves the document's file to the path (Rename, Move To): refused over an existing file or
  // another open document; the text is then saved there.
  [[nodiscard]] Error moveToPath(QString const& path);
  // Back to the text last saved by the user or opened, in the editor and in the file; each
  // window's selection and top line stay.
  // The text last saved, from the file when it is kept there; an error once the file no longer
  // holds it (another program changed it before the document wrote it).
  [[nodiscard]] Error revertToSaved();
  // Whether the text last saved is kept in the file alone (read from it, and no write has
  // replaced it since), with no copy beside the document's text.
  [[nodiscard]] bool savedTextKeptInFileAlone() const { return _lastSavedOnDisk.has_value(); }
  // Whether the text differs from what the user last saved or opened.
  [[nodiscard]] bool hasChangesSinceLastSave() const { return !isUntitled() && generation() != _lastSavedGeneration; }
  // A new untitled project with this document's text.
  void duplicate();
  // Whether closing a window of this document must ask first (an edited untitled document).
  [[nodiscard]] bool needsCloseQuestion() const;
  // Asks, when it must, whether to save before the document's window closes: Save (through the
  // save panel), Don't Save (the text and its autosave are let go) or Cancel; an empty text is
  // let go without a question. The completion says whether the close may go on.
  void askBeforeClosing(std::function<void(bool proceed)> completion);

  // How a failed save at closing is put to the user: true closes without saving. The default
  // asks with an alert ("Keep Open" is the default button).
  using SaveFailureQuestion = std::function<bool(QString const& name, QString const& problem)>;
  static void setSaveFailureQuestion(SaveFailureQuestion question);

private:
  void _refreshFileStamp();
  bool _setFileURLShouldCallInitialLoad;
  std::shared_ptr<zd::DocumentCommon> _lazyDocumentCommon;
  std::shared_ptr<zd::DocumentCommonBackend> _converter;
  std::shared_ptr<hxc::ObservableValue<bool>> _dirtyObservable;
  std::optional<hxc::PlatformEncoding> _encodingOverride;
  bool _decodingFailure = false;
  hxc::FileStamp _fileStamp;
  // The text as the user last saved it (or as it was read) and the generation it had. Text read
  // from the file is kept there alone, by its version, until a write is to replace the file: a
  // document opened and never changed holds no copy of its file beside its text.
  QByteArray _lastSavedBytes;
  std::optional<zdui::appkit::FileVersion::Held> _lastSavedOnDisk;
  bool _lastSavedLost = false; // the file had been changed elsewhere when it was to be read back
  uint64_t _lastSavedGeneration = 0;
  std::vector<std::shared_ptr<ZDOSXDocumentWindow>> _windowControllers;
};

namespace zd {

class ZDDocumentProtocolBackend : public DocumentCommonBackend {
public:
  explicit ZDDocumentProtocolBackend(std::weak_ptr<ZDOSXDocument> document) : _document(std::move(document)) {}
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> document() const { return _document.lock(); }

  // The platform's undo manager is the editor's: nothing is recorded here.
  void stackUndo(std::shared_ptr<DocumentCommonUndo> const& undo) override;
  void forceDiskWrite() override;
  [[nodiscard]] hxc::String filePath() override;
  void basePathMovedTo(hxc::String const& path) override;
  void saveUnsavedChangesCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override;
  void closeDocumentCompletion(std::function<void(bool)> completion) override;
  void revertDocumentToDisk() override;
  [[nodiscard]] hxc::FileStamp fileStamp() override;
  void setFileStamp(hxc::FileStamp const& stamp) override;
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> documentDirtyStateObservable() override;

private:
  std::weak_ptr<ZDOSXDocument> _document;
};

} // namespace zd
