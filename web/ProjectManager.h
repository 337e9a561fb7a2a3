// zdw::ProjectManager: the entry point for the signed-in user's cloud projects. The account
// manager makes one after sign-in and destroys it at sign-out. It owns the project cache
// (ProjectCache.h), forwards every project, folder, file and collaboration operation to it, and
// adds the set-up and tear-down of the cache, the translation of local paths for search and the
// projects' addresses on the web app.
//
// Unsynced work is never deleted unasked: while changes wait in the queue (or are parked after
// failing) destroy refuses; the user can export them (and the working files) first and then
// discard them explicitly.
//
// Threads: any; the cache serialises its operations under its mutex. Always owned by shared
// pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"
#include "web/CacheManager.h"
#include "web/ProjectCache.h"

namespace zdw {

class APIClient;
class AssetManager;
class Collaboration;
class NotificationClient;
class Project;
class User;

class ProjectManager final : public CacheManager {
public:
  // Errors: "No web client specified.", the base's, "Failed to create a serialiser for the
  // project cache: " + cause. Starts a fetch of the project list.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<User> user, int32_t clientId,
                                                       std::shared_ptr<APIClient> apiClient,
                                                       hxc::String const& path,
                                                       hxc::Serialiser::Behaviour behaviour);
  // Erases the cache, the live documents' local copies (through the sync-content handler, then
  // the cache's sync folder), the asset store and the working files, stopping at the first
  // failure: "Failed to erase the project cache: ", "Failed to erase the local sync content: ",
  // "Failed to erase the local asset cache: " + cause. Refuses while unsynced work
  // exists: "There are changes that have not reached the web service yet (<n> waiting, <m> set
  // aside, <k> unsynced document commits); send or export them before signing out."
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> destroy();
  // Waiting or parked changes, or local commits of live documents not yet on the service.
  [[nodiscard]] bool hasUnsyncedWork();
  // The live documents' local commits not yet on the service: the files (hidden ones aside) in
  // the "unsynced" folders under the cache's sync folder.
  [[nodiscard]] size_t unsyncedCommitCount();
  // The folder of a live document that holds its local commits.
  static constexpr char const* kUnsyncedCommitsFolderName = "unsynced";
  // Writes "unsynced-changes.json" (the waiting and the parked changes), a copy of the working
  // files ("temporary_files") and one of the live documents' histories ("sync") into the folder,
  // which is made when missing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> exportUnsyncedWork(hxc::String const& folder);
  // Exports as above, then drops the waiting and parked changes and the live documents'
  // histories (they are fetched again at the next sign-in); nothing is dropped when the export
  // fails.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  exportAndDiscardUnsyncedWork(hxc::String const& folder);

  void runBlockWhenMutationsSynced(std::function<void()> block) override;
  void connectivityStatusChanged() override;
  [[nodiscard]] std::shared_ptr<AssetManager> assetManager() const;
  void notificationClient(std::shared_ptr<NotificationClient> client);
  [[nodiscard]] std::shared_ptr<NotificationClient> notificationClient();
  [[nodiscard]] std::vector<std::shared_ptr<Project>> projects() const;
  [[nodiscard]] std::shared_ptr<Project> projectByPubId(hxc::String const& pubId) const;
  // A local path inside the working-files folder is first made relative to it.
  [[nodiscard]] Project::SearchResult search(hxc::String const& path) const;
  // "/projects/" + pub id; empty for null.
  [[nodiscard]] hxc::String slugForProject(std::shared_ptr<Project> const& project) const;
  // The web app's base URL joined with "projects/" + pub id; the base URL for null; empty while
  // the deployment sets no web application.
  [[nodiscard]] hxc::String urlForProject(std::shared_ptr<Project> const& project) const;

  void createProject(hxc::String const& title, hxc::String const& description, bool isPublic,
                     hxc::String const& rootFileName, ProjectCache::Completion completion);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deleteProject(hxc::String const& pubId);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  updateProject(hxc::String const& pubId, hxc::String const& title, hxc::String const& description);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFolderCreateResult>>
  createFolderAtPath(hxc::String const& pubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFolderDeleteResult>>
  deleteFolderAtPath(hxc::String const& pubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFolderMoveResult>>
  moveFolder(hxc::String const& pubId, hxc::String const& path, hxc::String const& newPath);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createSyncFileAtPath(hxc::String const& pubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createAssetFileAtPath(hxc::String const& pubId, hxc::String const& path, hxc::String const& hash);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createTypesetOutputFileAtPath(hxc::String const& pubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileMoveResult>>
  moveFile(hxc::String const& pubId, hxc::String const& path, hxc::String const& newPath);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileDeleteResult>>
  deleteFileAtPath(hxc::String const& pubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileUpdateResult>>
  updateFile(hxc::String const& pubId, hxc::String const& path, hxc::String const& name,
             hxc::String const& hash);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  createCollaboration(std::shared_ptr<Project> const& project, hxc::String const& handle);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  deleteCollaboration(std::shared_ptr<Collaboration> const& collaboration);

  [[nodiscard]] std::shared_ptr<ProjectCache> projectCache() const { return _projectCache; }
  [[nodiscard]] int32_t clientId() const { return _clientId; }
  [[nodiscard]] hxc::String path() const { return _path; }

private:
  // The live documents' copies of the account: what destroy erases in its second step.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _eraseSyncContent();

  std::shared_ptr<ProjectCache> _projectCache;
  int32_t _clientId = 0;
  hxc::String _path;
};

} // namespace zdw
