// zdw::ProjectCache of ProjectCache.h: set-up, index file, warning files, the project list and its
// reconciliation, notifications, and the absorbing of the service's answers. The operations are
// in ProjectCacheOperations.cpp.
#include "web/ProjectCache.h"

#include <cmath>
#include <set>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/ServerTable.h"
#include "web/APIClient.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/AssetManager.h"
#include "web/Collaboration.h"
#include "web/Mutation.h"
#include "web/MutationQueue.h"
#include "web/NotificationClient.h"
#include "web/RecordJSON.h"
#include "web/Records.h"

namespace zdw {

namespace {

void projectCacheLine(hxc::String const& text) {
  hxc::cerr << text << '\n';
  hxc::cerr.flush();
}

} // namespace

hxc::String const ProjectCache::kWarningFileName("__WARNING.txt");
// Text of the warning file. A file already on disk is rewritten when the stored version differs
// from the 2 in ensureWarningFilesAreUpToDate, so a change to this text reaches existing
// directories only if that number changes too, in the comparison and in the assignment.
hxc::String const
    ProjectCache::kWarningFileContents("Do not modify the contents of this directory directly. "
                                       "Files in this directory are written internally by Zendri "
                                       "and any external modification by the user will result in "
                                       "corruption of your account and/or project data within "
                                       "Zendri Vaneth.");

// Builds the cache in dependency order: root path, root folder, the base cache with its index,
// user, asset manager, sub-folders, then the observer for project creates. The object must already
// be owned by a shared pointer, because shared_from_this is used near the end. A failure in the
// steps up to the asset manager ends the set-up with an error; a failure to make the sub-folders
// does not.
std::shared_ptr<hxc::BaseError<>> ProjectCache::init(hxc::String const& root,
                                                     hxc::Serialiser::Behaviour behaviour,
                                                     std::shared_ptr<User> user, uint32_t clientId,
                                                     std::shared_ptr<APIClient> apiClient) {
  // No view has been built yet, so the first reader of the project list has to build one.
  _resolvedListStale = true;
  // Must be set before cachePath() is used below, since the paths of the index, project files and
  // sync folder are all derived from _root.
  _root = root;
  _clientId = clientId;
  if (auto error = hxc::ensureFolderExists(root)) {
    return hxc::makeError("Failed create the root directory for project data: " + error->message);
  }
  if (auto error = Cache::init(cachePath(), behaviour, apiClient)) {
    return error;
  }
  if (!user) {
    return hxc::makeError("Nil user.");
  }
  _user = user;
  auto assets = std::make_shared<AssetManager>();
  hxc::String const assetServer = hxc::AssetServerURL();
  hxc::String const assetRoot = root.stringByAppendingPathComponent(hxc::String("assets"));
  // With an empty server address the manager is set up from the local folder alone. The API client
  // is dereferenced only in the other branch, so it must not be null when an address is
  // configured.
  if (auto error = assetServer.length() > 0 ? assets->init(assetServer, assetRoot, apiClient->connectivityProvider())
                                            : assets->initWithoutServer(assetRoot)) {
    return hxc::makeError("Failed to create the asset client: " + error->message);
  }
  {
    std::lock_guard<std::mutex> lock(_assetManagerMutex);
    _assetManager = assets;
  }
  (void)hxc::ensureFolderExists(projectFilesDirectory());
  (void)hxc::ensureFolderExists(syncDirectory());
  (void)hxc::ensureFolderExists(root.stringByAppendingPathComponent(hxc::String("assets")));
  (void)ensureWarningFilesAreUpToDate();
  // The observer holds the cache weakly: the cache keeps the token, and a strong pointer in the
  // block could keep the cache alive through its own subscription. Once the cache is gone the
  // block does nothing.
  std::weak_ptr<ProjectCache> weakSelf = std::static_pointer_cast<ProjectCache>(shared_from_this());
  _createResponseToken = observable->addObserverBlock(
      [weakSelf](std::shared_ptr<hxc::BaseError<>> error, std::shared_ptr<Mutation> mutation) {
        if (auto self = weakSelf.lock()) {
          self->_projectCreateAnswered(error, mutation);
        }
      });
  return nullptr;
}

// Guarded by a mutex of its own, so it does not wait for _cacheMutex. The caller gets a shared
// pointer, which keeps that manager alive even if setAssetManager replaces it meanwhile.
std::shared_ptr<AssetManager> ProjectCache::assetManager() const {
  std::lock_guard<std::mutex> lock(_assetManagerMutex);
  return _assetManager;
}

// Replaces the manager for later calls of assetManager(); a null one is refused and the current
// manager stays.
std::shared_ptr<hxc::BaseError<>>
ProjectCache::setAssetManager(std::shared_ptr<AssetManager> assetManager) {
  if (!assetManager) {
    return hxc::makeError(hxc::String("Asset manager is nil."));
  }
  std::lock_guard<std::mutex> lock(_assetManagerMutex);
  _assetManager = std::move(assetManager);
  return nullptr;
}

hxc::String ProjectCache::cachePath() const {
  return _root.stringByAppendingPathComponent(hxc::String(kIndexFileName));
}

hxc::String ProjectCache::projectFilesDirectory() const {
  return _root.stringByAppendingPathComponent(hxc::String(kProjectFilesFolderName));
}

hxc::String ProjectCache::syncDirectory() const {
  return _root.stringByAppendingPathComponent(hxc::String("sync"));
}

std::vector<hxc::String> ProjectCache::warningsFiles() const {
  return {_root.stringByAppendingPathComponent(kWarningFileName)};
}

// Writes the warning file when it is missing or the stored version is not 2. For example, an index
// without a version is read as 0, so an existing file is written again; with 2 stored and the file
// present nothing is written. A failed write is only logged, and the result is null in every case.
std::shared_ptr<hxc::BaseError<>> ProjectCache::ensureWarningFilesAreUpToDate() {
  int64_t version = 0;
  {
    // The version is copied out and the lock released, so the file writes below run without
    // holding up other users of the cache. The mutex is taken again to store the new version.
    std::lock_guard<std::mutex> lock(_cacheMutex);
    version = _warningFilesVersion;
  }
  for (auto const& path : warningsFiles()) {
    if ((!hxc::fileExistsAtPath(path) || version != 2) &&
        hxc::writeStringAtomicallyToPath(kWarningFileContents, path) != nullptr) {
      projectCacheLine("Failed to write warning file to path: " + path);
    }
  }
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _warningFilesVersion = 2;
  (void)_serialise();
  return nullptr;
}

// A null handler is accepted: _update and _didMarkMutationResolved both test for it and then skip
// the hand-over to open documents.
void ProjectCache::setSyncContentHandler(std::shared_ptr<SyncContentHandler> handler) {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _syncContentHandler = std::move(handler);
}

std::shared_ptr<SyncContentHandler> ProjectCache::syncContentHandler() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _syncContentHandler;
}

// Takes no lock although it reads _projects and the warning version, so the caller has to keep
// them from changing. It writes the service's list, not the optimistic view; the view is rebuilt
// from this list and the queued mutations.
std::shared_ptr<hxc::JSONObject> ProjectCache::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "warning_files_version", _warningFilesVersion);
  // The counter belongs to File and not to this cache; it is stored here so that
  // initWithJSONRepresentation can raise it again after a restart.
  recordjson::putInteger(*dictionary, "unsynced_id_high_water", File::unsyncedIdHighWater());
  auto array = std::make_shared<hxc::JSONArray>();
  array->elements.reserve(_projects.size());
  for (auto const& project : _projects) {
    array->elements.push_back(project->jsonRepresentation());
  }
  dictionary->members[hxc::String("projects")] = array;
  auto const base = Cache::jsonRepresentation();
  // emplace leaves an existing key alone, so if the base used one of the keys set above, the value
  // of this class would win.
  for (auto const& [key, value] : std::static_pointer_cast<hxc::JSONDictionary>(base)->members) {
    dictionary->members.emplace(key, value);
  }
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
ProjectCache::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  // The projects first: the base replays the journal, whose answers are absorbed into them.
  std::shared_ptr<hxc::BaseError<>> error;
  auto const value = objectForKey(json, hxc::String("projects"), error);
  if (error) {
    return error;
  }
  if (!recordjson::isArray(value)) {
    return hxc::makeError("Projects data is of bad type: " +
                          hxc::String(recordjson::kindNumber(value)));
  }
  // Projects are collected in a local list and adopted only when every element has been read. One
  // unreadable project fails the whole load and leaves _projects as it was.
  std::vector<std::shared_ptr<Project>> projects;
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(value)->elements) {
    auto project = std::make_shared<Project>();
    if (auto readError = project->initWithJSONRepresentation(element)) {
      hxc::cout << readError->message << '\n';
      hxc::cout.flush();
      return hxc::makeError("Failed to retrieve a valid project object from its data: " +
                            readError->message);
    }
    projects.push_back(project);
  }
  _projects = std::move(projects);
  _resolvedListStale = true;
  if (auto baseError = Cache::initWithJSONRepresentation(json)) {
    return baseError;
  }
  // A missing or unreadable version does not fail the load. It counts as 0, which differs from 2
  // and makes ensureWarningFilesAreUpToDate write the file again.
  _warningFilesVersion = integerForKey(json, hxc::String("warning_files_version"), error);
  if (error) {
    _warningFilesVersion = 0;
  }
  // Ids for files created here never repeat one handed out before the restart.
  int64_t const highWater = integerForKey(json, hxc::String("unsynced_id_high_water"), error);
  if (!error) {
    File::raiseUnsyncedIdHighWater(highWater);
  }
  // Mutations still in the queue may carry ids above the stored mark. With a mark of 10 and a
  // queued create whose original_id is 14, the counter is asked to rise to 14 as well.
  for (auto const& mutation : _mutationQueue->mutations()) {
    _didReplayAddedMutation(mutation);
  }
  // Marked stale a second time because the base's replay runs after the first mark, and a view
  // built during it would lack the final state of the queue.
  _resolvedListStale = true;
  return nullptr;
}

// Raises File's id counter to the mutation's original_id. A mutation without that parameter, or
// with one that is not a number, is passed over without an error.
void ProjectCache::_didReplayAddedMutation(std::shared_ptr<Mutation> const& mutation) {
  // Also for a mutation the journal shows resolved later: its id was handed out all the same.
  if (auto found = mutation->requestParameters.find(hxc::String("original_id"));
      found != mutation->requestParameters.end()) {
    std::shared_ptr<hxc::BaseError<>> numberError;
    double const number = hxc::doubleFromJSONObject(found->second, numberError);
    if (!numberError) {
      // JSON numbers arrive as doubles; truncation turns 14.0 into 14 before the cast to an
      // integer.
      File::raiseUnsyncedIdHighWater(static_cast<int64_t>(std::trunc(number)));
    }
  }
}

// ----------------------------------------------------------------------- list and notifications

void ProjectCache::syncProjectList() {
  auto request = std::make_shared<APIRequest>();
  request->safeInit(hxc::HTTPMethodGET, kAPIVerbIndex);
  submitNonMutatingRequest(request);
}

// Returns the service's list with the queued mutations applied in queue order, cached until
// _resolvedListStale is set. The caller must hold _cacheMutex, which is not taken here. The
// returned projects are the cache's own objects, so they must be copied before they leave the
// lock.
std::vector<std::shared_ptr<Project>> ProjectCache::_listOfProjectsResolvingMutations() {
  if (_resolvedListStale) {
    _optimisticView.reset(_projects);
    for (auto const& mutation : _mutationQueue->mutations()) {
      _optimisticView.apply(mutation);
      // Once the view reports that it has stopped, the remaining mutations are not applied; the
      // list then shows the state reached so far.
      if (_optimisticView.stopped()) {
        break;
      }
    }
    _resolvedProjects = _optimisticView.projects();
    _resolvedListStale = false;
  }
  return _resolvedProjects;
}

// Keeps a current view current by applying just the new mutation instead of replaying the queue.
void ProjectCache::_mutationDidAdd(std::shared_ptr<Mutation> const& mutation) {
  // A stale view is rebuilt from the whole queue on the next read, so applying the mutation to it
  // now would be wasted work.
  if (_resolvedListStale) {
    return;
  }
  _optimisticView.apply(mutation);
  _resolvedProjects = _optimisticView.projects();
}

std::vector<std::shared_ptr<Project>> ProjectCache::allProjects() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  // Callers get copies: the view is the cache's and may be rebuilt under them.
  std::vector<std::shared_ptr<Project>> copies;
  for (auto const& project : _listOfProjectsResolvingMutations()) {
    // A project that cannot be copied is left out of the result, so the list may be shorter than
    // the view.
    if (auto copied = project->copy().first) {
      copies.push_back(copied);
    }
  }
  return copies;
}

// The service's list as last adopted, without the queued local changes that allProjects()
// includes. The projects are deep copies here too.
std::vector<std::shared_ptr<Project>> ProjectCache::serverProjects() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  std::vector<std::shared_ptr<Project>> copies;
  for (auto const& project : _projects) {
    if (auto copied = project->copy().first) {
      copies.push_back(copied);
    }
  }
  return copies;
}

// Looks in the optimistic view, so a project created or renamed locally is found in its local
// state. Null means either that no project has this id or that the copy failed.
std::shared_ptr<Project> ProjectCache::projectByPubId(hxc::String const& pubId) {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  auto const found = _projectByPubId(pubId);
  return found ? found->copy().first : nullptr;
}

// Returns the cache's own object and takes no lock; callers hold _cacheMutex and copy the project
// before handing it out.
std::shared_ptr<Project> ProjectCache::_projectByPubId(hxc::String const& pubId) {
  for (auto const& project : _listOfProjectsResolvingMutations()) {
    if (project->pub_id == pubId) {
      return project;
    }
  }
  return nullptr;
}

// Gives one result for each path, in the order of the paths; a path that fails gets an error in
// its own slot and does not stop the others. The first component is the project's pub_id and the
// rest is looked up in its tree: "p1/figs/a.tex" searches project "p1" for "figs/a.tex".
std::vector<Project::SearchResult> ProjectCache::search(std::vector<hxc::String> const& paths) {
  std::vector<Project::SearchResult> results;
  if (paths.empty()) {
    return results;
  }
  std::vector<std::shared_ptr<Project>> projects;
  {
    // The projects are copied once for the whole batch, so all paths are answered from the same
    // state and the searches run without the lock.
    std::lock_guard<std::mutex> lock(_cacheMutex);
    for (auto const& project : _listOfProjectsResolvingMutations()) {
      if (auto copied = project->copy().first) {
        projects.push_back(copied);
      }
    }
  }
  for (auto const& path : paths) {
    auto const components = path.pathComponents();
    if (components.empty()) {
      results.emplace_back(nullptr, nullptr, nullptr, hxc::makeError("Path is blank."));
      continue;
    }
    std::shared_ptr<Project> match;
    for (auto const& project : projects) {
      if (project->pub_id == components[0]) {
        match = project;
        break;
      }
    }
    if (!match) {
      results.emplace_back(
          nullptr, nullptr, nullptr,
          hxc::makeError("No project matching the root path directory of " + components[0]));
      continue;
    }
    // A path that names just the project leaves nothing here, and the empty text makes
    // Project::search answer with the root folder.
    std::vector<hxc::String> const rest(components.begin() + 1, components.end());
    results.push_back(match->search(hxc::stringByJoiningStrings(rest, hxc::String("/"))));
  }
  return results;
}

Project::SearchResult ProjectCache::search(hxc::String const& path) {
  // One path yields exactly one result, even when it is an error, so front() has an element to
  // return.
  return search(std::vector<hxc::String>{path}).front();
}

// Moves the subscriptions to the current notification client. The old tokens are dropped first, so
// with no client set the cache is left without them. It takes _cacheMutex near the end and must
// not be called with that mutex held.
void ProjectCache::notificationClientUpdated() {
  _userNotificationToken = nullptr;
  _projectNotificationToken = nullptr;
  auto const client = notificationClient();
  if (!client) {
    return;
  }
  std::weak_ptr<ProjectCache> weakSelf = std::static_pointer_cast<ProjectCache>(shared_from_this());
  _userNotificationToken = client->accountObservable()->addObserverBlock([weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->_refreshAfterNotification();
    }
  });
  // The project id in the notification is ignored: any project's change leads to a refresh of the
  // whole list, as an account change does.
  _projectNotificationToken = client->projectObservable()->addObserverBlock([weakSelf](long long) {
    if (auto self = weakSelf.lock()) {
      self->_refreshAfterNotification();
    }
  });
  // The new client has not been told which projects to watch, so it gets the ids of the current
  // list now and not only at the next answer of the service.
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _registerForProjectNotifications(_projects);
}

// Requests the list at once when the delay is zero or negative, otherwise after the delay on the
// work queue.
void ProjectCache::_refreshAfterNotification() {
  double const delay = syncDelayAfterReceivingNotification();
  if (delay <= 0) {
    if (apiClient()) {
      syncProjectList();
    }
    return;
  }
  // A strong pointer, unlike in the observers: it keeps the cache alive until the delayed block
  // has run, after which it is released.
  auto self = std::static_pointer_cast<ProjectCache>(shared_from_this());
  workQueue()->dispatchAfter(delay, [self] {
    // Tested again when the block runs, because the API client may have been removed during the
    // delay.
    if (self->apiClient()) {
      self->syncProjectList();
    }
  });
}

// Sends the numeric ids, not the pub_ids, of the given projects. An empty list is sent too. A
// failure is logged and does not affect the adopted list.
void ProjectCache::_registerForProjectNotifications(
    std::vector<std::shared_ptr<Project>> const& projects) {
  if (!_notificationClient) {
    return;
  }
  std::vector<int64_t> ids;
  ids.reserve(projects.size());
  for (auto const& project : projects) {
    ids.push_back(project->id);
  }
  if (auto error = _notificationClient->updateProjectIds(ids)) {
    projectCacheLine("Failed to subscribe to project notifications: " + error->message);
  }
}

hxc::String ProjectCache::localPathForProject(hxc::String const& pubId) const {
  return projectFilesDirectory().stringByAppendingPathComponent(pubId);
}

// Builds the temporary id of a project the service has not confirmed: prefix "c5" and number 3
// give "c5_temp_project_3". Uniqueness rests on the caller's choice of prefix and number.
hxc::String ProjectCache::newProjectUnsyncedPubIdForInteger(hxc::String const& prefix,
                                                            int64_t number) {
  return prefix + "_temp_project_" + hxc::String(number);
}

// Compares the new list with the current one, tells the sync handler about moved and deleted
// files, then adopts the new list. If the handler reports an error the function returns before the
// assignment, so _projects stays as it was. The caller must hold _cacheMutex.
std::shared_ptr<hxc::BaseError<>>
ProjectCache::_update(std::vector<std::shared_ptr<Project>> const& projects) {
  _mutationDidAddOrResolve();
  using FileEntry = std::pair<int64_t, hxc::String>;
  // Every file's and folder's path in one walk of each tree (a search per file would make a
  // large list cost the square of its size on every answer).
  auto fileTable = [this](std::vector<std::shared_ptr<Project>> const& list) {
    std::map<hxc::String, FileEntry> files;
    std::map<hxc::String, std::shared_ptr<Folder>> folders;
    for (auto const& project : list) {
      if (!project->contents) {
        continue;
      }
      hxc::String const local = localPathForProject(project->pub_id);
      std::vector<std::pair<std::shared_ptr<Folder>, hxc::String>> pending{
          {project->contents, project->contents->name}};
      while (!pending.empty()) {
        // Copied, not bound by reference: the next line removes the element, and pushing
        // sub-folders may move the vector's storage.
        auto const [folder, path] = pending.back();
        pending.pop_back();
        for (auto const& file : folder->files) {
          files.emplace(file->pub_id,
                        FileEntry{file->id, local.stringByAppendingPathComponent(
                                                path.stringByAppendingPathComponent(file->name))});
        }
        for (auto const& sub : folder->folders) {
          // The root folder is not entered in the table, only those below it. Files directly in a
          // root are still covered by the file table.
          folders.emplace(sub->pub_id, sub);
          pending.emplace_back(sub, path.stringByAppendingPathComponent(sub->name));
        }
      }
    }
    return std::make_pair(files, folders);
  };
  auto const [newFiles, newFolders] = fileTable(projects);
  auto const [oldFiles, oldFolders] = fileTable(_projects);
  std::map<hxc::String, SyncContentHandler::RemoteFilePathUpdate> pathChanges;
  std::vector<int64_t> deleted;
  // Files are matched by pub_id. One that is gone counts as deleted; one with the same numeric id
  // and another path counts as moved. If file 7 goes from "a.tex" to "b.tex", the entry is {7, old
  // path, new path}. The paths include the folder names and the project's pub_id, so renaming a
  // folder moves every file beneath it.
  for (auto const& [pubId, entry] : oldFiles) {
    auto const found = newFiles.find(pubId);
    if (found == newFiles.end()) {
      deleted.push_back(entry.first);
    } else if (found->second.first == entry.first && found->second.second != entry.second) {
      pathChanges[entry.second] = {entry.first, entry.second, found->second.second};
    }
  }
  for (auto const& [pubId, folder] : oldFolders) {
    if (newFolders.find(pubId) == newFolders.end()) {
      for (auto const& [path, file] : folder->recursiveContentsByPaths()) {
        deleted.push_back(file->id);
      }
    }
  }
  if (_syncContentHandler) {
    std::vector<SyncContentHandler::RemoteFilePathUpdate> updates;
    for (auto const& [path, update] : pathChanges) {
      updates.push_back(update);
    }
    // Path changes go to the handler before deletions, and an error here means that the deletions
    // are not reported.
    if (auto error = _syncContentHandler->handleRemoteFilePathUpdates(updates)) {
      return hxc::makeError("File is open in the editor and its new path could not be updated: " +
                            error->message);
    }
    if (auto error = _syncContentHandler->handleRemotelyDeletedFiles(deleted)) {
      return hxc::makeError("Failed to handle remotely deleted files that may be open in editor: " +
                            error->message);
    }
  }
  _projects = projects;
  // After the assignment, so that the notification client watches the projects of the list just
  // adopted.
  _registerForProjectNotifications(_projects);
  return nullptr; // persisted by the caller, with the rest of the answer
}

// ------------------------------------------------------------------------ answers of the service

std::shared_ptr<hxc::BaseError<>>
ProjectCache::_absorbResponseData(std::shared_ptr<APIResponseData> const& data) {
  auto [projects, error] = data->projects();
  if (error) {
    auto const wrapped = hxc::makeError("No projects in response data: " + error->message);
    projectCacheLine(wrapped->message);
    return wrapped;
  }
  if (auto updateError = _update(projects)) {
    auto const wrapped =
        hxc::makeError("Failed to update project cache from server data: " + updateError->message);
    projectCacheLine(wrapped->message);
    return wrapped;
  }
  std::vector<std::shared_ptr<File>> sources;
  for (auto const& project : _projects) {
    for (auto const& file : project->sourceFiles()) {
      // Observers receive copies, so they cannot reach the records that the cache keeps using.
      // Files with an asset hash are not among them.
      if (auto copied = file->copy().first) {
        sources.push_back(copied);
      }
    }
  }
  fileListObservable->notify(sources);
  return nullptr;
}

// After a file create is confirmed, finds the file in the adopted list and passes its firm id to
// the sync handler. Other mutations, a file no longer listed, an asset and a missing handler all
// end in a null error with nothing to do. Called with _cacheMutex held, after _update has adopted
// the answer.
std::shared_ptr<hxc::BaseError<>>
ProjectCache::_didMarkMutationResolved(std::shared_ptr<Mutation> const& mutation) {
  if (!mutation || mutation->type != Mutation::kCreate || mutation->objectType != "file") {
    return nullptr;
  }
  // The file was just confirmed, so the service's list (just adopted) holds it; the view would
  // cost a rebuild for every answer.
  std::shared_ptr<Project> project;
  for (auto const& candidate : _projects) {
    if (mutation->parentType == "project" && candidate->pub_id == mutation->parentPubId) {
      project = candidate;
      break;
    }
    // A folder parent does not name its project, so each project's tree is asked for the folder.
    if (mutation->parentType == "folder" &&
        candidate->folderWithPubId(mutation->parentPubId).first) {
      project = candidate;
      break;
    }
  }
  if (!project) {
    return hxc::makeError("Parent not found when resolving mutation for " + mutation->objectPubId);
  }
  auto const file = project->fileWithPubId(mutation->objectPubId).first;
  if (!file) {
    return nullptr;
  }
  auto [path, pathError] = project->filePath(file->pub_id);
  if (pathError) {
    return hxc::makeError("Failed to find the full path of the file in the updated project in the "
                          "index after mutating "
                          "the file " +
                          mutation->objectPubId);
  }
  hxc::String assetHash;
  // A file with an asset hash has no live document, so there is no offline id to exchange.
  if (mutation->stringParameter(Mutation::kParameterNameAssetHash, assetHash) &&
      assetHash.length() > 0) {
    return nullptr;
  }
  auto const absolute = mutation->requestParameters.find(Mutation::kParameterNameAbsolutePath);
  if (absolute == mutation->requestParameters.end()) {
    return hxc::makeError("Parameter 'abs_path' not found in the new file mutation.");
  }
  std::shared_ptr<hxc::BaseError<>> readError;
  hxc::String const requestedPath = hxc::stringFromJSONObject(absolute->second, readError);
  if (readError) {
    return hxc::makeError("Error reading mutation parameters (file/abs_path): " +
                          readError->message);
  }
  auto const original = mutation->requestParameters.find(hxc::String("original_id"));
  if (original == mutation->requestParameters.end()) {
    return hxc::makeError("Parameter 'original_id' not found in the new file mutation.");
  }
  double const originalValue = hxc::doubleFromJSONObject(original->second, readError);
  if (readError) {
    return hxc::makeError("Error reading mutation parameters (file/original_id): " +
                          readError->message);
  }
  // Read from the field directly: syncContentHandler() would lock _cacheMutex again, and a
  // std::mutex cannot be taken twice by one thread.
  auto const handler = _syncContentHandler;
  if (!handler) {
    return nullptr;
  }
  // Handed over on the work queue, in the order the answers came, without the cache mutex.
  hxc::String const local = localPathForProject(project->pub_id);
  // Compares only the last component. If "notes/a.tex" was requested and the service named the
  // file "a-2.tex", the handler must first move the document to the new path.
  bool const renamed = file->name != requestedPath.lastPathComponent();
  SyncContentHandler::RemoteFilePathUpdate const update{
      file->id, local.stringByAppendingPathComponent(requestedPath),
      local.stringByAppendingPathComponent(path)};
  hxc::String const projectPubId = project->pub_id;
  int64_t const offlineId = static_cast<int64_t>(std::trunc(originalValue));
  int64_t const firmId = file->id;
  hxc::String const accessKey = file->access_key;
  // The block captures values and the handler's shared pointer, not the cache or its records, so a
  // later answer may replace _projects before it runs.
  workQueue()->dispatch([handler, renamed, update, projectPubId, offlineId, firmId, accessKey,
                         path] {
    if (renamed) {
      if (auto error = handler->handleRemoteFilePathUpdates({update})) {
        projectCacheLine(
            "File is open in the editor and its conflicted path could not be updated: " +
            error->message);
        // The firm id is passed on together with the new path, so it is withheld when the document
        // could not be moved there.
        return;
      }
    }
    if (auto error =
            handler->offlineFileDidGainFirmId(projectPubId, offlineId, firmId, accessKey, path)) {
      projectCacheLine("Failed to hand the firm id over to the live document: " + error->message);
    }
  });
  return nullptr;
}

// Ends a project create by calling the completion stored for it. An error without a mutation is
// only logged, because nothing then tells which request it belongs to.
void ProjectCache::_projectCreateAnswered(std::shared_ptr<hxc::BaseError<>> const& error,
                                          std::shared_ptr<Mutation> const& mutation) {
  if (error) {
    projectCacheLine("Project create response error: " + error->message);
  }
  if (!mutation || mutation->type != Mutation::kCreate || mutation->objectType != "project") {
    return;
  }
  std::shared_ptr<ProjectCreateRequest> request;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    // Requests are filed under the temporary pub_id the project had at creation; objectPubId may
    // by now hold the service's id.
    auto const found = _outstandingProjectCreations.find(mutation->initialObjectPubId);
    if (found != _outstandingProjectCreations.end()) {
      request = found->second;
      // Removed under the lock, so a second answer for the same mutation finds no request and the
      // completion is not called twice.
      _outstandingProjectCreations.erase(found);
    }
  }
  if (!request) {
    projectCacheLine("Failed to find outstanding project create request for " +
                     mutation->initialObjectPubId);
    return;
  }
  // Called after the lock is released, so the completion may call methods of the cache that take
  // _cacheMutex. On failure the id is empty.
  request->completion(error ? hxc::String() : mutation->objectPubId, error);
}

size_t ProjectCache::outstandingProjectCreations() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _outstandingProjectCreations.size();
}

// Counts the changes of one project that the service has not accepted: those still queued and
// those among the dead letters. An empty id gives 0.
size_t ProjectCache::unsyncedMutationsForProject(hxc::String const& pubId) {
  if (pubId.length() == 0) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(_cacheMutex);
  // Changes to existing folders, files and collaborations name only the object: its project is
  // the one whose tree holds it, in the service's list (a queued delete takes it out of the view)
  // or in the view (an object whose create was answered but not yet listed again).
  std::set<hxc::String> owned;
  auto const collectOwned = [&](std::vector<std::shared_ptr<Project>> const& projects) {
    for (auto const& project : projects) {
      if (!project || project->pub_id != pubId) {
        continue;
      }
      for (auto const& folder : project->allFolders()) {
        if (folder) {
          owned.insert(folder->pub_id);
        }
      }
      for (auto const& file : project->allFiles()) {
        if (file) {
          owned.insert(file->pub_id);
        }
      }
      for (auto const& collaboration : project->collaborations) {
        if (collaboration) {
          owned.insert(collaboration->pub_id);
        }
      }
    }
  };
  collectOwned(_projects);
  collectOwned(_listOfProjectsResolvingMutations());
  // Records without a pub_id would put an empty text in the set, and a mutation without an object
  // id would then match this project.
  owned.erase(hxc::String());
  // Decides from the most direct evidence to the least: the project itself, a project id among the
  // parameters, the project id inside an offline id, and last the set of owned ids. The first test
  // that applies settles it, so a mutation naming another project is not counted even if its
  // object is in the set.
  auto const belongs = [&](std::shared_ptr<Mutation> const& mutation) {
    if (!mutation) {
      return false;
    }
    if (mutation->objectType == hxc::String("project")) {
      return mutation->objectPubId == pubId;
    }
    hxc::String named;
    if (mutation->stringParameter(Mutation::kParameterNameProjectPubId, named)) {
      return named == pubId;
    }
    if (Mutation::isStringOfflineId(mutation->objectPubId)) {
      auto const [project, error] = Mutation::projectIdFromOfflineId(mutation->objectPubId);
      return !error && project == pubId;
    }
    return owned.count(mutation->objectPubId) > 0;
  };
  size_t count = 0;
  for (auto const& mutation : _mutationQueue->mutations()) {
    count += belongs(mutation) ? 1 : 0;
  }
  for (auto const& letter : _deadLetters) {
    count += belongs(letter.mutation) ? 1 : 0;
  }
  return count;
}

} // namespace zdw
