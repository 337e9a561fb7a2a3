// zd::VanethFileSystem: the signed-in account's cloud projects as one file system, titled
// "Zendri Vaneth" and identified by the user's published id. Paths, listings, contents and
// changes go through the virtualised base to the cloud-project controller
// (VanethFileSystemSyncController.h); this class adds its identity and appearance, the
// conversions between items and web projects, creating a web project and items inside one,
// finding a project's root file, and the folder watcher.
//
// zd::VanethFolderWatcher fires its change observable whenever a mutation joins the project
// cache's queue or the web service's answer to one has been processed, whatever project it
// concerns: the cached folders that observe it list their folder again.
//
// Threads: as the virtualised base. createProject blocks its caller until the web service has
// answered the project creation (at most the deadline given), so it must not run on the thread
// that handles the service's answers. Always owned by a shared pointer.
#pragma once

#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "core/filesystems/VirtualisedFileSystem.h"
#include "core/vanethfs/VanethAccount.h"
#include "core/vanethfs/VanethFileSystemSyncController.h"

namespace zdw {
class Folder;
class Project;
class ProjectManager;
} // namespace zdw

namespace zd {

class VanethFolderWatcher final : public FileSystem::FolderWatcher {
public:
  VanethFolderWatcher() = default;
  ~VanethFolderWatcher() = default;

  // The base's set-up with the item, then observers on the project cache's two mutation
  // observables (none without a project manager). The project and folder are not used.
  [[nodiscard]] FileSystem::Error init(std::shared_ptr<zdw::ProjectManager> const& projectManager,
                                       FileSystem::Item const& item, std::shared_ptr<zdw::Project> const& project,
                                       std::shared_ptr<zdw::Folder> const& folder);

private:
  std::shared_ptr<hxc::Deferred> _completionToken;
  std::shared_ptr<hxc::Deferred> _additionToken;
};

class VanethFileSystem final : public VirtualisedFileSystem {
public:
  static constexpr double kDefaultProjectCreationSeconds = 150.0;

  VanethFileSystem() = default;
  ~VanethFileSystem() = default;

  // Errors: "Account manager is nil.", "User not signed into Zendri Vaneth.", "Failed to create
  // an account manager (2)." (the controller failed), "Failed to create an account manager (3)."
  // + the base's error.
  [[nodiscard]] Error init(std::shared_ptr<VanethAccount> account);

  [[nodiscard]] std::shared_ptr<VanethFileSystemSyncController> syncController() const { return _controller; }
  [[nodiscard]] std::shared_ptr<VanethAccount> accountManager() const;
  // The icon the interface gives (the cloud-project artwork); null until set.
  void setIcon(std::shared_ptr<Image> icon);
  // How long createProject waits for the web service's answer.
  void setProjectCreationDeadline(double seconds);

  [[nodiscard]] std::pair<std::shared_ptr<zdw::Project>, Error> projectFromItem(Item const& item);
  [[nodiscard]] std::pair<Item, Error> rootFileItemForPathInProject(hxc::String const& path);
  [[nodiscard]] std::pair<Item, Error> itemFromProject(std::shared_ptr<zdw::Project> const& project);

  // ---- FileSystem ----
  std::shared_ptr<Image> icon() const override;
  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override;
  std::pair<std::shared_ptr<FolderWatcher>, Error> watcherForFolderAtPath(hxc::String const& path) override;
  EFileBrowseAccessType fileBrowseAccessType() const override { return notBrowsable; }
  hxc::String displayTitleForItem(Item const& item) override;
  // Creates a web project with its root file; the completion gets the root file's item.
  // Errors: "Root file name is nil.", "Failed to create project: " + cause, "Project created but
  // has blank id.", "Timed out waiting for the web service to create the project.", "Project
  // created <id> but a file system item for its root file could not be created.".
  Error createProject(hxc::String const& rootFileName, hxc::String const& title, hxc::String const& description,
                      ItemCompletion const& completion) override;
  // The project is the one of the first path's project; the second is the path inside it.
  Error createFileInProject(hxc::String const& projectPath, hxc::String const& path,
                            ItemCompletion const& completion) override;
  Error createFolderInProject(hxc::String const& projectPath, hxc::String const& path,
                              ItemCompletion const& completion) override;
  bool needsManualSynchronising() const override { return false; }

private:
  Error _createInProject(hxc::String const& projectPath, hxc::String const& path, bool folder,
                         ItemCompletion const& completion);

  std::shared_ptr<VanethFileSystemSyncController> _controller;
  mutable std::mutex _settingsMutex;
  std::shared_ptr<Image> _icon;                                   // guarded by _settingsMutex
  double _projectCreationSeconds = kDefaultProjectCreationSeconds; // guarded by _settingsMutex
};

} // namespace zd
