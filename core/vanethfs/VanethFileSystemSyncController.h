// zd::VanethFileSystemSyncController: the back end of the cloud-project file system. It maps
// the paths of that file system onto the signed-in account's web projects and answers from the
// project cache, whose lookups already show the queued, not yet confirmed changes:
//
//   ""                    the root; its children are the projects, named by published id
//   P                     the root folder of the project whose published id is P
//   P/a/b.tex             the file (or folder) a/b.tex inside project P
//
// A path may carry one leading "/"; an item made from a local disk path under the mount
// location keeps it. Creating, deleting and moving items become mutations queued by the
// project manager (VanethFileSystemSyncControllerChanges.cpp); files open as edit sessions
// (VanethFileSystemEditSession.h, VanethFileSystemSyncControllerSessions.cpp) whose contents
// live by file type: sync files in the live-document store, assets in the asset store, the
// typeset output on the local disk under the project's temporary-files folder.
//
// Threads: every operation may be called from any thread. Lookups and changes take no lock of
// the controller (the project cache guards itself); the list of open sessions is guarded by
// _sessionsMutex, which is never held while a manager is called or a completion runs except as
// described at openFile. Always made by a shared pointer (makeController).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/VirtualisedFileSystemController.h"
#include "core/vanethfs/VanethAccount.h"

namespace zdw {
class File;
class Project;
class ProjectManager;
} // namespace zdw

namespace zd {

class VanethFileSystemEditSession;

class VanethFileSystemSyncController final : public VirtualisedFileSystemController,
                                             public std::enable_shared_from_this<VanethFileSystemSyncController> {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  using ReadResult =
      std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<EFileSystemReadResult>>>;
  using WriteError = std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>>;

  // The identifier while nobody is signed in.
  static hxc::String const kSignedOutIdentifier; // "user_deadbeef"
  // How long waitUntilIdle waits for the mutation queue to drain by default.
  static constexpr double kDefaultIdleWaitSeconds = 120.0;

  VanethFileSystemSyncController() = default;
  ~VanethFileSystemSyncController() = default;

  // Errors: "Account manager is nil.", "Failed to init Vaneth FS controller as the project
  // manager is nil.", "Failed to create the local projects' directory." + cause.
  [[nodiscard]] Error init(std::shared_ptr<VanethAccount> account);

  [[nodiscard]] std::shared_ptr<VanethAccount> account() const { return _account; }
  [[nodiscard]] hxc::String mountLocation() const { return _mountLocation; }
  [[nodiscard]] std::shared_ptr<FileSystemItem> rootItem() const { return _rootItem; }
  [[nodiscard]] std::shared_ptr<zdw::ProjectManager> projectManager() const;

  // ---- Paths ----
  [[nodiscard]] std::pair<std::shared_ptr<FileSystemItem>, Error> makeItemFromPath(hxc::String const& path);
  [[nodiscard]] std::pair<std::shared_ptr<zdw::Project>, Error>
  projectFromItem(std::shared_ptr<FileSystemItem> const& item);
  [[nodiscard]] std::pair<std::shared_ptr<zdw::Project>, Error> projectAtPath(hxc::String const& path);
  [[nodiscard]] std::tuple<std::shared_ptr<zdw::Project>, hxc::String, Error>
  spliPathIntoProjectAndChildPath(hxc::String const& path);
  [[nodiscard]] static hxc::String projectChildPathFromFileSystemPath(std::shared_ptr<zdw::Project> const& project,
                                                                      hxc::String const& path);

  // Waits until the project cache has no unconfirmed mutation, or the seconds have passed;
  // whether the queue drained. Returns at once without a project manager.
  bool waitUntilIdleFor(double seconds);

  // ---- VirtualisedFileSystemController ----
  hxc::String fileSystemId() override;
  std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>> createFile(hxc::String const& path) override;
  std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>> createFolder(hxc::String const& path) override;
  std::shared_ptr<hxc::BaseError<EFileSystemDeleteResult>> deleteEntity(hxc::String const& path) override;
  std::shared_ptr<hxc::BaseError<EFileSystemMoveResult>> moveEntity(hxc::String const& fromPath,
                                                                   hxc::String const& toPath) override;
  // Failures found at once and typeset outputs complete before the call returns; sync and
  // asset files complete later, on a background queue. The completion of a typeset output runs
  // with the session list's mutex held, so it must not open or close a file of this controller
  // on its own thread.
  void openFile(hxc::String const& path, EventHandler const& eventHandler,
                OpenCompletion const& completion) override;
  void closeFile(std::shared_ptr<VirtualisedFileSystemEditSession> session) override;
  // waitUntilIdleFor(kDefaultIdleWaitSeconds); a line on the error stream when it gives up.
  void waitUntilIdle() override;
  std::shared_ptr<hxc::BaseError<>> cleanupAfterUnlinking() override;
  ListResult listFolder(hxc::String const& path) override;

  // ---- Contents, for the edit sessions ----
  [[nodiscard]] ReadResult getContents(VanethFileSystemEditSession const& session);
  [[nodiscard]] WriteError writeContents(std::shared_ptr<hxc::Data> const& data,
                                         VanethFileSystemEditSession& session);

  // How many sessions are open (for tests and diagnostics).
  [[nodiscard]] size_t openSessionCount();

private:
  // The item of the path and the project it lies in (null for the root item), with one lookup.
  std::tuple<std::shared_ptr<FileSystemItem>, std::shared_ptr<zdw::Project>, Error>
  _itemAndProjectFromPath(hxc::String const& path);
  // Makes and initialises a session; null and init's error on failure.
  std::pair<std::shared_ptr<VanethFileSystemEditSession>, Error>
  _makeSession(std::shared_ptr<zdw::File> const& file, hxc::String const& projectPubId,
               hxc::String const& pathInProject, hxc::String const& temporaryFolder,
               EventHandler const& handler);
  // Whether a session of a file with that published id is open; _sessionsMutex held.
  [[nodiscard]] bool _isOpenLocked(hxc::String const& filePubId) const;
  // The background end of a sync or asset open: checks again that the file is not open, makes
  // the session, appends it and completes.
  void _finishBackgroundOpen(std::shared_ptr<zdw::File> const& file, hxc::String const& projectPubId,
                             hxc::String const& pathInProject, hxc::String const& temporaryFolder,
                             EventHandler const& handler, OpenCompletion const& completion,
                             char const* failurePrefix);

  std::shared_ptr<VanethAccount> _account;
  std::shared_ptr<FileSystemItem> _rootItem;
  hxc::String _mountLocation;
  std::mutex _sessionsMutex;
  std::vector<std::shared_ptr<VanethFileSystemEditSession>> _openSessions; // guarded by _sessionsMutex
};

} // namespace zd
