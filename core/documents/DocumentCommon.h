// zd::DocumentCommon: one open source file, apart from the user interface. It joins the backend
// that owns the file (DocumentCommonBackend.h), the text model chosen by the file's extension,
// the links to the workspace controllers, the editor controller and the included-file record
// (DocumentLinks.h), and the live-collaboration link of a cloud-project file
// (DocumentCollaboration.h).
//
// Ownership: always through a shared pointer (std::make_shared, then safeInit). The document and
// its model, and the document and its workspace controllers, hold each other strongly; a project
// that closes removes itself from its documents.
//
// Threads: no lock; every operation runs on the application queue. Walks over the workspace
// controllers run over a copy of the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/core/Observable.h"
#include "common/core/ObservableValue.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/documents/DocumentCollaboration.h"
#include "core/documents/DocumentCommonBackend.h"
#include "core/documents/DocumentLinks.h"

namespace zd {

class DocumentModel;
class DocumentModelLocation;
class FileSystemItem;

class DocumentCommon : public std::enable_shared_from_this<DocumentCommon> {
public:
  DocumentCommon() = default;
  DocumentCommon(DocumentCommon const&) = delete;
  DocumentCommon& operator=(DocumentCommon const&) = delete;
  ~DocumentCommon();

  // ---- Creation and set-up ----

  // Stores the backend and account (may be null), takes the next identifier, makes the
  // observables and the first model (read-only, or chosen by the extension).
  void safeInit(std::shared_ptr<DocumentCommonBackend> backend, std::shared_ptr<DocumentCloudAccount> account,
                bool uneditable);
  // Replaces the model; the new one takes the old one's locations.
  void setModel(std::shared_ptr<DocumentModel> const& model);
  // Chooses the model kind again from the path's extension (else the hint).
  void updateDocumentModelClass();
  void setExtensionHint(hxc::String const& hint);
  void setParserSubfile(std::shared_ptr<DocumentSubfileLink> const& subfile) { _parserSubfile = subfile; }
  [[nodiscard]] std::shared_ptr<DocumentSubfileLink> parserSubfile() const { return _parserSubfile.lock(); }
  void setEditorController(std::shared_ptr<DocumentEditorLink> const& editor);
  [[nodiscard]] std::shared_ptr<DocumentEditorLink> editorController() const { return _editorController.lock(); }
  void addWorkspaceController(std::shared_ptr<DocumentWorkspaceLink> const& controller);
  void removeWorkspaceController(std::shared_ptr<DocumentWorkspaceLink> const& controller);
  [[nodiscard]] std::vector<std::shared_ptr<DocumentWorkspaceLink>> associatedWorkspaceControllers() const {
    return _workspaceControllers;
  }
  // The workspace controllers through which a parse of this document resolves included files,
  // in list order.
  [[nodiscard]] std::vector<std::shared_ptr<DocumentWorkspaceLink>> subfileProviders() const {
    return _workspaceControllers;
  }

  // ---- Accessors ----

  [[nodiscard]] std::shared_ptr<DocumentModel> const& model() const { return _model; }
  [[nodiscard]] std::shared_ptr<DocumentCommonBackend> const& backend() const { return _backend; }
  [[nodiscard]] uint64_t uniqueDocumentIdentifier() const { return _uniqueDocumentIdentifier; }
  [[nodiscard]] bool viewable() const { return !_uneditable; }
  [[nodiscard]] bool closed() const { return _closed; }
  [[nodiscard]] bool initialLoadIsComplete() const { return _initialLoadComplete; }
  [[nodiscard]] bool externalChangeAlertPending() const { return _externalChangeAlertPending; }
  [[nodiscard]] uint64_t savedRevision() const { return _savedRevision; }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& documentParseDataChangedObservable() const {
    return _parseDataChangedObservable;
  }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& documentPathChangedObservable() const {
    return _pathChangedObservable;
  }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> const& documentDirtyStateObservable() const {
    return _dirtyStateObservable;
  }
  [[nodiscard]] hxc::String filePath() const;
  [[nodiscard]] hxc::String fileDisplayName() const;
  // The remembered selection: the empty range at 0 when it starts at 0 or no longer fits the
  // text; kNotFound when none was remembered.
  [[nodiscard]] hxc::Range lastSelectedRange() const;
  void setLastSelectedRange(hxc::Range const& range) { _lastSelectedRange = range; }

  // ---- Text and file ----

  // The text encoding of the document's file: its own (ownEncodingOfFileAtPath of its path and
  // the one chosen for it), else the user's extended-encoding setting. Loading, saving and the
  // comparison with the disk use it.
  [[nodiscard]] hxc::PlatformEncoding encoding() const;
  void setEncoding(hxc::PlatformEncoding encoding) { _encoding = encoding; }
  // The encoding a file is read and written in whatever the user's setting: UTF-8 for a file of
  // a cloud project (its working copy here), whose live text and service keep it in UTF-8,
  // whatever was chosen; for any other file the one chosen for it (the user accepted another
  // encoding for a file that did not decode), if any.
  [[nodiscard]] static std::optional<hxc::PlatformEncoding> ownEncodingOfFileAtPath(
      hxc::String const& path, std::optional<hxc::PlatformEncoding> chosen);

  // Decodes the file's bytes in the extended-encoding setting and loads (or reloads) the text;
  // "Unable to read the contents of the file with the given encoding." changes nothing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> loadFromData(std::shared_ptr<hxc::Data> const& data);
  void initialLoadComplete() { _initialLoadComplete = true; }
  // The text now on disk is the model's current text.
  void platformDocumentDidWriteToDisk();
  void performUndo(DocumentCommonUndo const& undo);
  // The one path by which the document edits its own text without an editor.
  void internalReplaceCharactersInRangeWithString(hxc::Range const& range, hxc::String const& text);
  // Edits of the current text ((range, text) in the order of the text, none overlapping), made
  // for the user: through the editor as one step of undo when it shows the document, else on
  // the text, as an edit the projects are told of.
  void applyEditsAsOneUndoStep(std::vector<std::pair<hxc::Range, hxc::String>> const& edits);
  // The completion gets the error of a failed save (null when saved or nothing to save).
  void saveUnsavedChanges(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion);
  void closeDocument(std::function<void(bool)> completion);
  void documentDidClose();

  // ---- Paths, moves, reloads and translations ----

  // The path to typeset: the ".tex" beside a Markdown, plain-text or R-woven file.
  [[nodiscard]] hxc::String typesetPath() const;
  [[nodiscard]] hxc::String pathRelativeToMyDirectory(hxc::String const& path) const;
  // How a project's typesetting names this file: its path relative to the root document's
  // folder, so that a file in a subfolder keeps its folder (the bare name without a root).
  [[nodiscard]] hxc::String nameRelativeToRoot(std::shared_ptr<DocumentCommon> const& root) const;
  [[nodiscard]] std::shared_ptr<FileSystemItem> fileSystemItem() const;
  [[nodiscard]] std::shared_ptr<DocumentModelLocation> locationForFile() const;
  // The platform reports a new file location.
  void moveDocumentToPath(hxc::String const& path);
  // Moves the file (never over anything at the new path) and tells the backend, the workspaces
  // and the observers. The error of a failed move, else null; the document follows the new path
  // only when the file moved (or there was nothing to move).
  std::shared_ptr<hxc::BaseError<>> moveDocumentFromPathDestinationPath(hxc::String const& oldPath,
                                                                        hxc::String const& newPath);
  // 0 the disk matches, 1 changed on disk only, 2 changed on disk and edited here.
  [[nodiscard]] int32_t requiresReloadFromDisk();
  void possibleExternalChangesNotificationReceived();
  // Writes the LaTeX translation beside the file; false (with an alert) when a file that is not
  // ours is in the way or the write fails. An untitled document writes nothing and answers true.
  [[nodiscard]] bool createTexTranslation();

  // ---- Live collaboration ----

  void updateProjectFromDocumentURL();
  void reassociateVanethClientWithEditor();
  [[nodiscard]] std::shared_ptr<DocumentSyncSession> vanethSyncController() const { return _vanethSyncController; }
  [[nodiscard]] bool isVanethDocument() const { return _vanethSyncController != nullptr; }
  void remoteZDCChange();
  void executeWhilstFreezingVanethChanges(std::function<void()> const& block);
  [[nodiscard]] bool zdcShouldIgnoreChange() const { return _vanethFreezeCount > 0; }
  void surrenderVanethSyncController();
  // Whether the range lies in text that a collaborator's edit brought and that no one here has
  // edited since: a question about it (a missing included file) is theirs to answer.
  [[nodiscard]] bool rangeCameFromCollaborator(hxc::Range const& range) const;
  // An edit made here: the text it entered (its range in the text after the edit) is this
  // user's, and so is the collaborators' text it touched.
  void noteLocalEdit(hxc::Range const& entered);
  // True while the live session of this cloud file has lost its connection to the collaboration
  // service (edits stay queued and are sent once it is back); the observable fires on the
  // application queue at each change.
  [[nodiscard]] bool liveCollaborationOffline() const { return _liveOffline->value(); }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> liveCollaborationOfflineObservable() const {
    return _liveOffline->observable();
  }

  // True while the document's file is gone from the disk (deleted or moved away by another
  // program; the text stays in the editor and a save writes it again); the observable fires on
  // the application queue at each change.
  [[nodiscard]] bool fileMissingOnDisk() const { return _fileMissing->value(); }
  void setFileMissingOnDisk(bool missing) { _fileMissing->setValue(missing); }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> fileMissingOnDiskObservable() const {
    return _fileMissing->observable();
  }

  // The marker that heads every translation we write.
  static constexpr char const* kTranslationMarker = "% Autogenerated translation";

private:
  [[nodiscard]] std::shared_ptr<DocumentSyncMediator> _makeSyncMediator();
  // Applies remote text over a range checked against the current text.
  void _applyRemoteReplacement(hxc::Range const& range, hxc::String const& text, bool wholeText);
  // Keeps the range (in the text after a remote edit) as a collaborator's text.
  void _noteCollaboratorText(hxc::Range const& entered);

  std::weak_ptr<DocumentSubfileLink> _parserSubfile;
  std::vector<std::shared_ptr<DocumentWorkspaceLink>> _workspaceControllers;
  std::shared_ptr<DocumentModel> _model;
  std::shared_ptr<DocumentCommonBackend> _backend;
  std::shared_ptr<DocumentSyncSession> _vanethSyncController;
  DocumentCloudLookup _vanethLink; // the project and file of the stored link
  bool _vanethLinked = false;
  std::shared_ptr<DocumentCloudAccount> _accountManager;
  std::weak_ptr<DocumentEditorLink> _editorController;
  bool _initialLoadComplete = false;
  bool _closed = false;
  bool _externalChangeAlertPending = false;
  bool _uneditable = false;
  int64_t _vanethFreezeCount = 0;
  hxc::Range _lastSelectedRange{0, 0};
  std::shared_ptr<hxc::BaseObservable<>> _parseDataChangedObservable;
  std::shared_ptr<hxc::BaseObservable<>> _pathChangedObservable;
  hxc::String _extensionHint;
  std::optional<hxc::PlatformEncoding> _encoding;
  uint64_t _uniqueDocumentIdentifier = 0;
  uint64_t _savedRevision = 0;
  std::shared_ptr<hxc::ObservableValue<bool>> _dirtyStateObservable;
  std::shared_ptr<hxc::ObservableValue<bool>> _liveOffline = hxc::make<hxc::ObservableValue<bool>>(false);
  std::shared_ptr<hxc::ObservableValue<bool>> _fileMissing = hxc::make<hxc::ObservableValue<bool>>(false);
  // Text collaborators' edits brought, oldest first (at most kCollaboratorTextRanges), each
  // following the edits made since; on the application queue.
  static constexpr size_t kCollaboratorTextRanges = 64;
  std::vector<std::shared_ptr<DocumentModelLocation>> _collaboratorText;
};

} // namespace zd
