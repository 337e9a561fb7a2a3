// zd::FileDocumentBackend: the headless backend of an editable document: it reads and writes the
// file through a file system (core/filesystems), decodes it through the document, keeps the undo
// and redo stacks and the unsaved-changes state, saves atomically, reverts and closes. The
// interface's platform document takes its place in the application; the core, the command-line
// tools and the tests use this one.
//
// Ownership: made by std::make_shared, then safeInit; open() makes the document over it. The
// backend holds its document weakly. Threads: the application queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"
#include "core/documents/DocumentCommonBackend.h"

namespace zd {

class DocumentCloudAccount;
class DocumentCommon;
class FileSystem;

class FileDocumentBackend : public DocumentCommonBackend,
                            public std::enable_shared_from_this<FileDocumentBackend> {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;

  // The path may be empty (a new document); a null file system means a local one. A relative
  // path names an item of the file system (relative to its root); the document is named by the
  // item's local disk path all the same, so that whoever reads its file by filePath() (the
  // engine, the zip export, the log's file names) reads the file the backend reads and writes.
  void safeInit(hxc::String const& path, std::shared_ptr<FileSystem> fileSystem);

  // Makes a backend and an editable document over the file and loads it, decoded in the given
  // encoding (kept as the document's own) or else the user's. The error of a file that cannot be
  // read or decoded (no document then).
  [[nodiscard]] static std::pair<std::shared_ptr<DocumentCommon>, Error>
  open(hxc::String const& path, std::shared_ptr<FileSystem> fileSystem = nullptr,
       std::shared_ptr<DocumentCloudAccount> account = nullptr,
       std::optional<hxc::PlatformEncoding> encoding = std::nullopt);
  // A new document without a file, its model chosen by the extension hint.
  [[nodiscard]] static std::shared_ptr<DocumentCommon> makeUntitled(hxc::String const& extensionHint,
                                                                    std::shared_ptr<FileSystem> fileSystem = nullptr);

  void setDocument(std::shared_ptr<DocumentCommon> const& document) { _document = document; }
  // Reads the file and hands its bytes to the document (first load or reload).
  [[nodiscard]] Error load();
  // Writes the text in the extended encoding, atomically; nothing is written when it cannot be
  // encoded.
  [[nodiscard]] Error save();
  // The first save of a new document, or a save under another name: writes there (never over an
  // existing file), then the document follows the path.
  [[nodiscard]] Error saveAs(hxc::String const& path);
  // A headless edit: recorded for undo, then applied through the document.
  void editText(hxc::Range const& range, hxc::String const& text);
  [[nodiscard]] bool canUndo() const { return !_undoStack.empty(); }
  [[nodiscard]] bool canRedo() const { return !_redoStack.empty(); }
  bool undo();
  bool redo();
  [[nodiscard]] bool hasUnsavedChanges() const { return _changeCount != _savedChangeCount; }
  [[nodiscard]] bool closed() const { return _closed; }

  void stackUndo(std::shared_ptr<DocumentCommonUndo> const& undo) override;
  void forceDiskWrite() override;
  // The local disk path (empty for a new document).
  [[nodiscard]] hxc::String filePath() override { return _path; }
  void basePathMovedTo(hxc::String const& path) override { _setPath(path); }
  void saveUnsavedChangesCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override;
  // Saves unsaved changes first; a failed save keeps the document open (false).
  void closeDocumentCompletion(std::function<void(bool)> completion) override;
  void revertDocumentToDisk() override;
  [[nodiscard]] hxc::FileStamp fileStamp() override { return _stamp; }
  void setFileStamp(hxc::FileStamp const& stamp) override { _stamp = stamp; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> documentDirtyStateObservable() override {
    return _dirtyState;
  }

  // The last error of a save, a revert or a close, for those who called through the interface.
  [[nodiscard]] Error lastError() const { return _lastError; }

private:
  // Keeps the path the file system reads and writes and the local disk path it stands for.
  void _setPath(hxc::String const& path);
  [[nodiscard]] Error _write(hxc::String const& path, bool overwrite);
  void _changeCountMoved(int64_t by);
  void _refreshFileStamp();

  hxc::String _path;           // the local disk path: filePath()
  hxc::String _fileSystemPath; // the same file as _fileSystem names it
  std::shared_ptr<FileSystem> _fileSystem;
  std::weak_ptr<DocumentCommon> _document;
  std::vector<DocumentCommonUndo> _undoStack;
  std::vector<DocumentCommonUndo> _redoStack;
  bool _undoing = false;
  bool _redoing = false;
  int64_t _changeCount = 0;
  int64_t _savedChangeCount = 0;
  bool _closed = false;
  hxc::FileStamp _stamp;
  std::shared_ptr<hxc::ObservableValue<bool>> _dirtyState;
  Error _lastError;
};

} // namespace zd
