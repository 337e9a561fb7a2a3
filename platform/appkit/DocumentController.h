// zdui::appkit::DocumentController: the open documents of the application, the recent-documents
// list, autosaving, the autosave folder of untitled documents, the watch for changes made to the
// documents' files by others, and saving everything before the application ends.
//
// Autosaving keeps typed text on disk within a second or two: a document whose text changed is
// written once it has been quiet for the autosave delay, or at the latest one and a half times the
// delay after its first unwritten change while the typing goes on; after a failed write it is tried again
// every ten seconds. The documents' revisions are looked at four times a second: text changes
// through many paths (typing, replacing, the core's own edits), and looking costs a comparison.
//
// Paths are compared exactly, after making them canonical (symbolic links, "." and ".."
// resolved): on Linux "Foo.tex" and "foo.tex" are two files.
//
// Threads: the main thread. Ownership: shared (one per application); holds its documents.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"

class QFileSystemWatcher;
class QTimer;

namespace hxc {
class UserDefaults;
}

namespace zdui::appkit {

class Document;

class DocumentController : public std::enable_shared_from_this<DocumentController> {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  static constexpr int kMaximumRecentDocuments = 20;
  static constexpr char const* kRecentDocumentsKey = "ZDOSXRecentDocuments";

  // The folder of untitled documents' autosaves, and the store of the recent list.
  DocumentController(QString autosaveFolder, hxc::UserDefaults* defaults);
  virtual ~DocumentController();
  DocumentController(DocumentController const&) = delete;
  DocumentController& operator=(DocumentController const&) = delete;

  // ---- Documents ----
  void addDocument(std::shared_ptr<Document> const& document);
  void removeDocument(Document const& document);
  [[nodiscard]] std::vector<std::shared_ptr<Document>> documents() const { return _documents; }
  // The open document whose canonical path is exactly the path's canonical form, or null.
  [[nodiscard]] std::shared_ptr<Document> documentForPath(QString const& path) const;
  [[nodiscard]] static QString canonicalPath(QString const& path);
  // Called by a document when its path changed (the watch follows it).
  void documentPathChanged(Document& document, QString const& oldPath);
  // Called when a write of a document's own file (or of its autosave) ended, with its error.
  virtual void documentWriteEnded(Document& document, Error const& error) {
    (void)document;
    (void)error;
  }

  // ---- Recent documents ----
  // Adds the document's file at the front (once) unless shouldNoteRecentDocument declines it.
  void noteNewRecentDocument(Document const& document);
  [[nodiscard]] virtual bool shouldNoteRecentDocument(Document const& document) const;
  [[nodiscard]] QStringList recentDocumentPaths() const;
  void clearRecentDocuments();

  // ---- Autosave ----
  // A new file in the autosave folder for an untitled document.
  [[nodiscard]] QString newAutosavePath(Document const& document);
  [[nodiscard]] QString autosaveFolder() const { return _autosaveFolder; }
  // The most typing a sudden end (a crash, a kill) may lose: an edit is on the disk within this
  // time of being typed, however steadily the typing goes on (0: no autosave; the edited state
  // is still followed).
  void setAutosaveDelay(std::chrono::milliseconds delay);
  // Autosaves now every document with unautosaved changes and no write under way.
  void autosaveAllDocuments();
  // The autosaves of untitled documents left by an earlier run.
  [[nodiscard]] QStringList autosavedUntitledFiles() const;

  // ---- Saving before the end ----
  // Saves the edited titled documents and autosaves the untitled ones, then calls the
  // completion once with the documents whose write failed, or with the ones whose write did
  // not answer within the time-out. Never calls it twice. Every write under way before it is
  // waited for too (within the same time-out): an autosave let go while it was being written
  // removes its file only once it has landed, and that must happen before the application ends.
  void saveAllForTermination(std::chrono::milliseconds timeout,
                             std::function<void(std::vector<std::shared_ptr<Document>> failed, bool timedOut)> completion);

private:
  void _watch(QString const& path);
  void _fileChanged(QString const& path);
  void _lookAtDocuments();
  void _keepDefaults();

  // How often the documents are looked at.
  static constexpr std::chrono::milliseconds kLookInterval{250};

  // What the autosave knows of a document between two looks.
  struct ChangeWatch {
    uint64_t seen = 0;
    bool pending = false; // unwritten changes are waiting for their write
    // The earliest the oldest unwritten change can have been made: the look before the one that
    // saw it.
    std::chrono::steady_clock::time_point firstChange;
    // How long the document's last autosave took, from its start to its end on the disk.
    std::chrono::steady_clock::duration lastWrite{};
  };

  QString _autosaveFolder;
  hxc::UserDefaults* _defaults;
  std::vector<std::shared_ptr<Document>> _documents;
  std::unique_ptr<QFileSystemWatcher> _watcher;
  std::unique_ptr<QTimer> _lookTimer;
  std::chrono::milliseconds _autosaveDelay{0};
  std::map<Document const*, ChangeWatch> _changes;
  std::chrono::steady_clock::time_point _lastLook{};
  uint64_t _autosaveCounter = 0;
};

} // namespace zdui::appkit
