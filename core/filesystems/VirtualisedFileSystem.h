// zd::VirtualisedFileSystem: a file system whose files a controller holds
// (VirtualisedFileSystemController). Listings, metadata and existence are asked of the
// controller every time (nothing is cached); creating, removing and moving items go to it; the
// contents of files travel through edit sessions, queued per path by the file-state manager
// (VirtualisedFileSystemFileState.h). Documents and typesetting work on a local copy of each file
// that was opened or written: the file at the item's path under the mount location.
//
// Paths are relative, the empty path being the root; convertPath removes one leading "/" before
// a path reaches the controller or the file states.
//
// Local copies. A local copy is written and deleted only strictly below the mount location (a
// path that climbs out through "..", or names the mount itself, has none). It is deleted only
// once the controller's item is gone, moves with its item, and a copy that holds data the
// controller has not taken yet (a write or save whose upload failed) is never overwritten by
// the next open: that open uploads it instead.
//
// Threads. Queries, creation, removal and moves call the controller on the calling thread and
// answer before they return. Opening, reading and writing (VirtualisedFileSystemContents.cpp)
// answer on the calling thread when nothing has to wait for a session, otherwise on the
// application queue. The controller and its sessions are never called with a lock of this class
// or of the file-state manager held. Always owned by a shared pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemErrors.h"
#include "core/filesystems/VirtualisedFileSystemController.h"
#include "core/filesystems/VirtualisedFileSystemFileState.h"

namespace zd {

class VirtualisedFileSystem : public FileSystem {
public:
  using Controller = VirtualisedFileSystemController;
  using Session = VirtualisedFileSystemFileStateManager::Session;
  using SessionFunction = VirtualisedFileSystemFileStateManager::SessionFunction;
  // Shows the remote-change alert: a title and a text with an OK button.
  using AlertSink = std::function<void(hxc::String const& title, hxc::String const& text)>;

  // FileSystem::init, then the file-state manager over the controller. A null controller is
  // refused.
  [[nodiscard]] Error init(hxc::String const& identifier, hxc::String const& title,
                           hxc::String const& mountLocation,
                           std::shared_ptr<VirtualisedFileSystemController> const& controller);

  // The path without one leading "/".
  [[nodiscard]] static hxc::String convertPath(hxc::String const& path);
  // "Root path does not exist." for parentDoesNotExist, the localised "File already exists!" for
  // itemAlreadyExists, the localised "Unknown" otherwise. Never null.
  [[nodiscard]] static Error errorFromFileSystemCreateResult(EFileSystemCreateResult code);

  // Creates the last folder (or file) of the path at the controller unless it is there.
  [[nodiscard]] Error ensureFolderAtPathExists(hxc::String const& path);
  [[nodiscard]] Error ensureFileAtPathExists(hxc::String const& path);

  // Queues one remote-change alert the first time a path is announced; later ones show nothing.
  void notifyRemoteChangeForPath(hxc::String const& path);
  // Replaces the alert's presenter (UserAlert by default).
  void setAlertSink(AlertSink sink);

  // The controller's clean-up, then the deletion of the mount location with every local copy in
  // it, but only when the mount lies inside the application's data folder. Reports the
  // controller's failure, a refused or failed deletion.
  [[nodiscard]] Error cleanupAfterUnlinking();

  // Runs the function with a session of its own for the (already converted) path, on the
  // application queue, closes that session, then calls the completion there.
  void callWithSession(SessionFunction const& function, hxc::String const& path,
                       ErrorCompletion const& completion);

  // The local copy's disk path for a path of this file system; empty when it would not lie
  // strictly below the mount location (or the mount location is empty).
  [[nodiscard]] hxc::String localCopyPathForPath(hxc::String const& path) const;
  // Whether the local copy of the (converted) path holds data the controller has not taken.
  [[nodiscard]] bool hasUnsentLocalEditsAtPath(hxc::String const& path);

  [[nodiscard]] std::shared_ptr<VirtualisedFileSystemController> controller() const {
    return _controller;
  }
  [[nodiscard]] std::shared_ptr<VirtualisedFileSystemFileStateManager> fileStateManager() const {
    return _fileStateManager;
  }

  // ---- FileSystem ----
  std::shared_ptr<Image> icon() const override { return nullptr; }
  bool isItemAccessible(Item const&) override { return true; }
  EFileBrowseAccessType fileBrowseAccessType() const override { return revealInFinder; }
  std::pair<bool, bool> itemExistsAndIsDirectory(Item const& item) override;
  std::pair<std::shared_ptr<FileSystemItemMetadata>, Error>
  metadataForItem(Item const& item) override;
  int64_t importDataSizeWarningLimitInBytes() const override { return 2048; }
  // Entries with names that are not plain names are left out (and logged).
  std::pair<Items, Error> contentsOfDirectoryImpl(Item const& folderItem) override;
  Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) override;
  Error closeItem(Item const& item, ErrorCompletion const& completion) override;
  void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool replace,
                 ErrorCompletion const& completion) override;
  void readData(hxc::String const& path, DataCompletion const& completion) override;
  void synchroniseSavedDocumentAtPath(hxc::String const& path,
                                      std::shared_ptr<hxc::Data> const& data,
                                      ErrorCompletion const& completion) override;
  Error createFileAtPath(hxc::String const& path) override;
  Error createDirectoryAtPath(hxc::String const& path) override;
  Error removeItem(Item const& item) override;
  void moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                hxc::String const& destinationPath, ErrorCompletion const& completion) override;

  // Whether a saved document must be handed to the controller by synchroniseSavedDocumentAtPath.
  [[nodiscard]] virtual bool needsManualSynchronising() const = 0;

protected:
  VirtualisedFileSystem() = default;
  ~VirtualisedFileSystem() = default;

private:
  [[nodiscard]] std::shared_ptr<VirtualisedFileSystem> _sharedSelf();
  // Records that the local copy of the path holds data not yet taken; the mark's number.
  uint64_t _markUnsentLocalEdits(hxc::String const& path);
  // Clears the mark when no later edit has replaced it.
  void _clearUnsentLocalEdits(hxc::String const& path, uint64_t mark);
  // Drops every mark at or below the path, or moves them to the new path.
  void _forgetUnsentLocalEdits(hxc::String const& path);
  void _moveUnsentLocalEdits(hxc::String const& from, hxc::String const& to);
  // The request of openFileAtPath, on the application queue.
  void _finishOpen(hxc::String const& path, Session const& session,
                   ItemCompletion const& completion);
  // Uploads the unsent local copy through the open session; null on success.
  Error _uploadLocalCopy(hxc::String const& path, Session const& session, uint64_t mark);
  // The save of synchroniseSavedDocumentAtPath, through a borrowed or an own session.
  void _saveThroughSession(hxc::String const& path, std::shared_ptr<hxc::Data> const& data,
                           uint64_t mark, ErrorCompletion const& completion);

  std::shared_ptr<VirtualisedFileSystemController> _controller;
  std::shared_ptr<VirtualisedFileSystemFileStateManager> _fileStateManager;

  std::mutex _alertMutex;
  std::set<hxc::String> _notifiedRemoteChangePaths; // guarded by _alertMutex; only grows
  AlertSink _alertSink;                             // guarded by _alertMutex

  std::mutex _editsMutex;
  std::map<hxc::String, uint64_t> _unsentLocalEdits; // guarded by _editsMutex: path -> mark
  uint64_t _lastEditMark = 0;                        // guarded by _editsMutex
};

} // namespace zd
