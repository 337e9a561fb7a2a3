// zdw::ProjectCache: the signed-in account's local store of its cloud projects. Keeps the last
// project list the web service sent, persists it with the queue of unconfirmed mutations (and
// the parked ones) in one index file, "index.json", under its root folder, and shows every
// reader the optimistic view: the service's list with every queued mutation applied in order.
// Every change (create, delete, update or move of a project, folder, file or collaboration) is
// checked against that view, becomes a mutation, is queued and written at once, and is sent by
// the cache base (Cache.h) one request at a time.
//
// Folder layout under the root R: R/index.json, R/assets (the asset manager's store), R/sync
// (live documents), R/temporary_files/<project pub id> (working files), R/__WARNING.txt.
//
// The list is fetched again ("index") whenever the notification client reports a change of the
// user or of one of the projects; a new list is reconciled with the previous one (files renamed,
// moved or deleted on the service are reported to the sync-content handler) before it replaces
// it.
//
// Threads: operations from any thread, serialised by the cache mutex; completions of project
// creations and observers run with the mutex released; hand-overs to the sync-content handler of
// firm ids run on the cache's serial work queue, in the order the answers came. Always owned by
// shared pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"
#include "web/Cache.h"
#include "web/Folder.h"
#include "web/MutationProcessor.h"
#include "web/OperationResults.h"
#include "web/Project.h"
#include "web/SyncContentHandler.h"

namespace zdw {

class AssetManager;
class Collaboration;
class User;

class ProjectCache final : public Cache {
public:
  using Completion = std::function<void(hxc::String, std::shared_ptr<hxc::BaseError<>>)>;
  using FileListObservable = hxc::BaseObservable<std::vector<std::shared_ptr<File>> const&>;

  struct ProjectCreateRequest {
    hxc::String projectPubId;
    Completion completion;
  };

  static hxc::String const kWarningFileName; // "__WARNING.txt"
  static constexpr char const* kIndexFileName = "index.json";
  // The working files' folder (zdw::workingCopyOwner recognises paths in it).
  static constexpr char const* kProjectFilesFolderName = "temporary_files";
  static hxc::String const kWarningFileContents;

  // Makes the folders and the asset manager, reads the index file when present, writes the
  // warning file. Errors: "Failed create the root directory for project data: " + cause, the
  // base's, "Nil user.", "Failed to create the asset client: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  init(hxc::String const& root, hxc::Serialiser::Behaviour behaviour, std::shared_ptr<User> user,
       uint32_t clientId, std::shared_ptr<APIClient> apiClient);

  [[nodiscard]] hxc::String cachePath() const;
  [[nodiscard]] hxc::String projectFilesDirectory() const;
  // R/sync: the live documents' histories, each document's local commits not yet on the
  // service in an "unsynced" folder of its own.
  [[nodiscard]] hxc::String syncDirectory() const;
  [[nodiscard]] std::vector<hxc::String> warningsFiles() const;
  std::shared_ptr<hxc::BaseError<>> ensureWarningFilesAreUpToDate();
  [[nodiscard]] hxc::String identifier() const override { return hxc::String("Project Cache"); }
  // The asset manager the cache's own uploads use (an import's assets); one made for the
  // configured asset server unless another was set.
  [[nodiscard]] std::shared_ptr<AssetManager> assetManager() const;
  // Shares one asset manager with the rest of the account (the file system's edit sessions);
  // null is refused ("Asset manager is nil.").
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  setAssetManager(std::shared_ptr<AssetManager> assetManager);
  [[nodiscard]] uint32_t clientId() const { return _clientId; }
  // The live-document store told of renamed, deleted and confirmed files; null: nobody.
  void setSyncContentHandler(std::shared_ptr<SyncContentHandler> handler);
  [[nodiscard]] std::shared_ptr<SyncContentHandler> syncContentHandler();

  // "warning_files_version", "unsynced_id_high_water", "projects", then the base's keys.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;
  [[nodiscard]] bool _journalsAnswers() const override { return true; }
  void _didReplayAddedMutation(std::shared_ptr<Mutation> const& mutation) override;

  // ------------------------------------------------------------------ list, search, notices

  // Asks the service for the project list (GET "index").
  void syncProjectList();
  [[nodiscard]] std::vector<std::shared_ptr<Project>> _listOfProjectsResolvingMutations();
  [[nodiscard]] std::vector<std::shared_ptr<Project>> allProjects();
  // The service's list as last received, without queued mutations (copies).
  [[nodiscard]] std::vector<std::shared_ptr<Project>> serverProjects();
  [[nodiscard]] std::shared_ptr<Project> projectByPubId(hxc::String const& pubId);
  [[nodiscard]] std::shared_ptr<Project> _projectByPubId(hxc::String const& pubId);
  // Paths of the form project pub id "/" path in the project: "Path is blank.", "No project
  // matching the root path directory of " + first component, or the project's search.
  [[nodiscard]] std::vector<Project::SearchResult> search(std::vector<hxc::String> const& paths);
  [[nodiscard]] Project::SearchResult search(hxc::String const& path);
  void notificationClientUpdated() override;
  void _registerForProjectNotifications(std::vector<std::shared_ptr<Project>> const& projects);
  // Reconciles a new list from the service with the previous one and adopts it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  _update(std::vector<std::shared_ptr<Project>> const& projects);
  [[nodiscard]] hxc::String localPathForProject(hxc::String const& pubId) const;
  [[nodiscard]] static hxc::String newProjectUnsyncedPubIdForInteger(hxc::String const& prefix,
                                                                     int64_t number);

  // ---------------------------------------------------------------- answers of the service

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  _absorbResponseData(std::shared_ptr<APIResponseData> const& data) override;
  void _fetchAgainAfterStaleAnswer() override { syncProjectList(); }
  void _mutationDidAddOrResolve() override { _resolvedListStale = true; }
  // A valid view is extended by the new mutation instead of being built again.
  void _mutationDidAdd(std::shared_ptr<Mutation> const& mutation) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  _didMarkMutationResolved(std::shared_ptr<Mutation> const& mutation) override;

  // ---------------------------------------------------- project and collaboration operations

  // The completion runs once, with the mutex released: at once with an error when the project
  // cannot be queued ("You must be online to create new projects.", "Failed to make a project
  // create mutation: ", "Failed to add the new project request: " + cause), or when the
  // service has answered, with the project's firm pub id.
  void createProject(hxc::String const& title, hxc::String const& description, bool isPublic,
                     hxc::String const& rootFileName, Completion completion);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deleteProject(hxc::String const& pubId);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  updateProject(hxc::String const& pubId, hxc::String const& title, hxc::String const& description);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  createCollaboration(std::shared_ptr<Project> const& project, hxc::String const& handle);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  deleteCollaboration(std::shared_ptr<Collaboration> const& collaboration);
  // The project creations still waiting for the service's answer.
  [[nodiscard]] size_t outstandingProjectCreations();
  // The changes to one project that have not reached the service: those waiting in the queue
  // and those parked, as the account's count (unsyncedMutations plus deadLetters) reckons them.
  // A change names its project directly, through an offline identifier, or through a folder,
  // file or collaboration of the project's tree, as the service sent it or as the queue leaves
  // it. 0 for an empty or unknown id.
  [[nodiscard]] size_t unsyncedMutationsForProject(hxc::String const& pubId);

  // ------------------------------------------------------------- folder and file operations

  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFolderCreateResult>>
  createFolderAtPath(hxc::String const& projectPubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFolderDeleteResult>>
  deleteFolderAtPath(hxc::String const& projectPubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFolderMoveResult>>
  moveFolder(hxc::String const& projectPubId, hxc::String const& sourcePath,
             hxc::String const& destinationPath);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createFileAtPath(hxc::String const& projectPubId, File::EType type, hxc::String const& path,
                   hxc::String const& assetHash);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createSyncFileAtPath(hxc::String const& projectPubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createAssetFileAtPath(hxc::String const& projectPubId, hxc::String const& path,
                        hxc::String const& assetHash);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileCreateResult>>
  createTypesetOutputFileAtPath(hxc::String const& projectPubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileDeleteResult>>
  deleteFileAtPath(hxc::String const& projectPubId, hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileMoveResult>>
  moveFile(hxc::String const& projectPubId, hxc::String const& sourcePath,
           hxc::String const& destinationPath);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<EFileUpdateResult>>
  updateFile(hxc::String const& projectPubId, hxc::String const& path, hxc::String const& newName,
             hxc::String const& assetHash);
  // The checks and queueing of the two creates, mutex held, nothing announced.
  [[nodiscard]] std::pair<std::shared_ptr<Mutation>,
                          std::shared_ptr<hxc::BaseError<EFolderCreateResult>>>
  _createFolderAtPath(hxc::String const& projectPubId, hxc::String const& path);
  [[nodiscard]] std::pair<std::shared_ptr<Mutation>,
                          std::shared_ptr<hxc::BaseError<EFileCreateResult>>>
  _createFileAtPath(hxc::String const& projectPubId, File::EType type, hxc::String const& path,
                    hxc::String const& assetHash);

  // ------------------------------------------------------------------- importing a project

  // One sync file whose text is written once the service has confirmed it.
  struct SyncFileImport {
    int64_t fileId = 0;
    hxc::String accessKey;
    hxc::String projectPubId;
    hxc::String localPath;
    hxc::String path;
  };
  // Makes a new project of local files and folders and writes the sync files' texts once the
  // service has confirmed every create; the completion reports the project's published id, or
  // code 5 and the first failure. Blocks until done: never call it on the thread that handles
  // the service's answers. Nothing made before a failure is undone.
  void importProject(Project::ImportRequest request);
  // One entry (a folder with everything in it), queued without being sent; the caller holds
  // the cache mutex. The completion is called once before returning.
  [[nodiscard]] std::vector<std::shared_ptr<SyncFileImport>>
  _importPath(hxc::String const& projectPubId, std::shared_ptr<Project::PathImport> const& entry,
              std::function<void(std::shared_ptr<hxc::BaseError<EImportResult>>)> const& completion);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  commitSyncFileImportToVanethStorage(std::shared_ptr<SyncFileImport> const& import);

  std::shared_ptr<FileListObservable> fileListObservable = std::make_shared<FileListObservable>();

private:
  [[nodiscard]] std::pair<std::shared_ptr<Mutation>, std::shared_ptr<hxc::BaseError<>>>
  _createProject(hxc::String const& title, hxc::String const& description, bool isPublic,
                 hxc::String const& rootFileName, Completion const& completion);
  void _projectCreateAnswered(std::shared_ptr<hxc::BaseError<>> const& error,
                              std::shared_ptr<Mutation> const& mutation);
  void _refreshAfterNotification();

  hxc::String _root;
  std::map<hxc::String, std::shared_ptr<ProjectCreateRequest>> _outstandingProjectCreations;
  mutable std::mutex _assetManagerMutex; // guards _assetManager alone
  std::shared_ptr<AssetManager> _assetManager;
  std::shared_ptr<SyncContentHandler> _syncContentHandler;
  std::shared_ptr<User> _user;
  uint32_t _clientId = 0;
  int64_t _warningFilesVersion = 0;
  std::vector<std::shared_ptr<Project>> _projects;
  OptimisticView _optimisticView;
  std::vector<std::shared_ptr<Project>> _resolvedProjects;
  bool _resolvedListStale = true;
  std::shared_ptr<hxc::Deferred> _userNotificationToken;
  std::shared_ptr<hxc::Deferred> _projectNotificationToken;
  std::shared_ptr<hxc::Deferred> _createResponseToken;
};

} // namespace zdw
