// zdw::SyncContentManager binds the web service's sync files to their live documents: it hands
// out the one document sync controller of each open file and takes it back, keeps the stored
// documents in step when a file made offline gets its firm id or is moved or deleted remotely,
// reads and writes a file's text without an editor (through storage mediators), stores text
// written offline, and pulls every sync file's history in the background so that it can be
// read offline.
//
// Commits the server has not confirmed are sent whether or not a window shows their document:
// a document whose local storage still holds some, and which no editor's controller serves
// (its window was closed offline, or the application was relaunched), gets an upload
// controller of its own, which connects, retrying as every session does, until the server has
// confirmed them all. An editor that opens the document takes over from it. Uploads start when
// an editor's controller is given back and whenever the project file list arrives (so after a
// relaunch and sign-in with the same account); they run with this manager's account only, and
// a manager that gives way to another (retire) stops them and deletes nothing.
//
// Threads: the controller operations hold the controllers mutex (recursive, because an upload
// controller's event block may surrender itself inside manualSync); fetch, write and the
// offline write block their caller until their report has come, at most kWaitSeconds; they
// must not run on a mediator's queue. Background pulls run one at a time on the manager's queue;
// uploads are started and given back on a queue of their own, and their sessions work on
// another.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "collab/ClientSessionPool.h"
#include "collab/DocumentSyncController.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "web/Folder.h"
#include "web/SyncContentHandler.h"

namespace hxc {
class Queue;
class ConnectivityProvider;
} // namespace hxc

namespace zdw {

class SyncContentManager : public SyncContentHandler, public std::enable_shared_from_this<SyncContentManager> {
public:
  using RemoteFilePathUpdate = SyncContentHandler::RemoteFilePathUpdate;
  enum class EFetchResult : int32_t { kFailed = 1 };
  enum class EWriteResult : int32_t { kFailed = 1 };
  struct FileMetadata {
    int64_t fileId = 0;
    hxc::String accessKey;
  };
  using FileList = std::vector<std::shared_ptr<File>>;
  using FileListObservable = hxc::BaseObservable<FileList const&>;
  // stale: the server could not be reached and the text is the one stored here, which may be
  // behind the server's.
  using FetchCompletion =
      std::function<void(std::shared_ptr<hxc::BaseError<EFetchResult>>, hxc::String const& text, bool stale)>;
  using WriteCompletion = std::function<void(std::shared_ptr<hxc::BaseError<EWriteResult>>)>;

  static constexpr double kWaitSeconds = 120.0;

  // pool: the session pool (and through it the document store) to use; null means the default
  // store set up on root and the default pool.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& root, uint32_t clientId,
                                                      std::shared_ptr<hxc::ConnectivityProvider> const& connectivity,
                                                      std::shared_ptr<zdc::ClientSessionPool> const& pool = nullptr);
  // Stops the uploads and deletes the folder of this manager's documents (the root it was set
  // up on, or its pool's store's), keeping everything while a document holds commits the server
  // has not confirmed.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> handleUserSignout() override;

  [[nodiscard]] std::pair<std::shared_ptr<zdc::DocumentSyncController>, std::shared_ptr<hxc::BaseError<>>>
  obtainSyncController(int64_t documentId, hxc::String const& accessKey,
                       std::shared_ptr<zdc::DocumentSyncController::Mediator> const& mediator);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> surrenderSyncController(
      std::shared_ptr<zdc::DocumentSyncController> const& controller);

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> offlineFileDidGainFirmId(hxc::String const& projectPubId,
                                                                          int64_t offlineId, int64_t firmId,
                                                                          hxc::String const& accessKey,
                                                                          hxc::String const& path) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> handleRemoteFilePathUpdates(
      std::vector<RemoteFilePathUpdate> const& updates) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> handleRemotelyDeletedFiles(std::vector<int64_t> const& fileIds) override;

  // The handler's writes, through writeSyncString and writeOfflineContentsForFile.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeSyncText(int64_t fileId, hxc::String const& accessKey,
                                                               hxc::String const& text) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeOfflineText(int64_t fileId, hxc::String const& text) override;

  void fetchSyncString(int64_t fileId, hxc::String const& accessKey, FetchCompletion const& completion);
  void writeSyncString(int64_t fileId, hxc::String const& accessKey, hxc::String const& text,
                       WriteCompletion const& completion);
  void writeOfflineContentsForFile(int64_t fileId, hxc::String const& text, WriteCompletion const& completion);

  void registerForFileListChanges(std::shared_ptr<FileListObservable> const& observable);
  void handleUpdatedFileList(FileList const& files);
  void silentlySyncNextFile(bool dropLast);
  void silentlyPullRemoteCommits(int64_t fileId, hxc::String const& accessKey,
                                 std::function<void(std::shared_ptr<hxc::BaseError<EFetchResult>>)> const& completion);

  // Fired with (project published id, firm id, path in the project) once a file made offline
  // has had its stored commits confirmed under its firm id.
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<hxc::String, int64_t, hxc::String>> const& firmIdObservable() const {
    return _firmIdObservable;
  }
  // Unsent commits (SyncContentManagerUploads.cpp). sendUnsentCommits starts an upload for the
  // document unless a controller serves it or nothing waits; it returns at once.
  void sendUnsentCommits(int64_t documentId, hxc::String const& accessKey);
  [[nodiscard]] bool hasUnsentCommits(int64_t documentId);
  [[nodiscard]] bool isUploading(int64_t documentId);
  // How many documents under a store's root hold commits the server has not confirmed; a
  // folder that cannot be read through counts as one, so that nothing is deleted on its word.
  [[nodiscard]] static size_t documentsWithUnsentCommits(hxc::String const& root);
  // Another manager takes over the account's documents (a new sign-in): the uploads stop and
  // nothing stored is deleted.
  void retire();

  [[nodiscard]] std::vector<FileMetadata> pendingFiles();
  [[nodiscard]] bool hasController(int64_t documentId);
  // The collaboration server's port (the server table's unless set; tests point it at a fake).
  void setServerPort(int32_t port) { _port = port; }
  // The queue on which the sessions of the controllers work: the application queue unless set.
  void setSessionQueue(std::shared_ptr<hxc::Queue> queue) { _sessionQueue = std::move(queue); }
  // The commits that turn one text into another, each carrying the hash of the text after it.
  [[nodiscard]] static std::vector<zdc::Commit> hashedCommitsTurning(hxc::String const& from, hxc::String const& to);

private:
  std::pair<std::shared_ptr<zdc::DocumentSyncController>, std::shared_ptr<hxc::BaseError<>>> _obtainSyncController(
      int64_t documentId, hxc::String const& accessKey,
      std::shared_ptr<zdc::DocumentSyncController::Mediator> const& mediator);
  std::shared_ptr<hxc::BaseError<>> _surrenderSyncController(
      std::shared_ptr<zdc::DocumentSyncController> const& controller);
  void _silentlySyncFile(FileMetadata const& file);
  std::pair<std::shared_ptr<zdc::DocumentSyncController>, std::shared_ptr<hxc::BaseError<>>> _makeController(
      int64_t documentId, hxc::String const& accessKey,
      std::shared_ptr<zdc::DocumentSyncController::Mediator> const& mediator,
      std::shared_ptr<hxc::Queue> const& queue);
  // With the controllers mutex held.
  void _startUpload(int64_t documentId, hxc::String const& accessKey);
  void _uploadEnded(int64_t documentId, std::shared_ptr<zdc::DocumentSyncController> const& controller,
                    zdc::EClientSessionEvent event);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _stopUpload(int64_t documentId);
  void _sendUnsentCommitsOfListedFiles(FileList const& files);
  std::shared_ptr<zdc::ClientSessionCredentials> _credentials(int64_t id, hxc::String const& accessKey) const;
  std::shared_ptr<zdc::DocumentStore> _store() const;

  std::map<int64_t, std::shared_ptr<zdc::DocumentSyncController>> _controllers;
  std::shared_ptr<hxc::BaseObservable<hxc::String, int64_t, hxc::String>> _firmIdObservable;
  std::recursive_mutex _controllersLock;
  uint32_t _clientId = 0;
  int32_t _port = 0;
  std::shared_ptr<hxc::ConnectivityProvider> _connectivity;
  std::shared_ptr<zdc::ClientSessionPool> _pool;
  bool _usesDefaultStore = false;
  hxc::String _root; // the default store's root this manager set up
  std::shared_ptr<hxc::Deferred> _fileListObserverToken;
  std::mutex _syncListLock;
  std::shared_ptr<hxc::Queue> _queue;
  std::shared_ptr<hxc::Queue> _sessionQueue;
  std::vector<FileMetadata> _pendingFiles;
  // The documents whose entry in _controllers is an upload (guarded by _controllersLock), and
  // whether the manager has given way to another (the same).
  std::set<int64_t> _uploads;
  bool _retired = false;
  std::shared_ptr<hxc::Queue> _uploadQueue;
  std::shared_ptr<hxc::Queue> _uploadSessionQueue;
};

} // namespace zdw
