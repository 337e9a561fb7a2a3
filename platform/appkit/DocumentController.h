// zdui::appkit::DocumentController: the open documents of the application, the recent-documents
// list, the autosave timer, the autosave folder of untitled documents, the watch for changes
// made to the documents' files by others, and saving everything before the application ends.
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
  // Autosaves every document with unautosaved changes every interval (0 stops).
  void setAutosaveInterval(std::chrono::milliseconds interval);
  void autosaveAllDocuments();
  // The autosaves of untitled documents left by an earlier run.
  [[nodiscard]] QStringList autosavedUntitledFiles() const;

  // ---- Saving before the end ----
  // Saves the edited titled documents and autosaves the untitled ones, then calls the
  // completion once with the documents whose write failed, or with the ones whose write did
  // not answer within the time-out. Never calls it twice.
  void saveAllForTermination(std::chrono::milliseconds timeout,
                             std::function<void(std::vector<std::shared_ptr<Document>> failed, bool timedOut)> completion);

private:
  void _watch(QString const& path);
  void _fileChanged(QString const& path);

  QString _autosaveFolder;
  hxc::UserDefaults* _defaults;
  std::vector<std::shared_ptr<Document>> _documents;
  std::unique_ptr<QFileSystemWatcher> _watcher;
  std::unique_ptr<QTimer> _autosaveTimer;
  uint64_t _autosaveCounter = 0;
};

} // namespace zdui::appkit
