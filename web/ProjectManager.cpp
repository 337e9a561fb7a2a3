// zdw::ProjectManager of ProjectManager.h.
#include "web/ProjectManager.h"

#include <algorithm>
#include <filesystem>

#include "common/system/FileUtilities.h"
#include "common/system/ServerTable.h"
#include "web/APIClient.h"
#include "web/AssetManager.h"
#include "web/Mutation.h"
#include "web/NotificationClient.h"
#include "web/RecordJSON.h"
#include "web/Records.h"
#include "web/SyncContentHandler.h"

namespace zdw {

// Builds the cache in a local variable and stores it in _projectCache only after its own init has
// succeeded, so a failed call does not leave a half-made cache behind. The other methods use
// _projectCache to tell whether the manager is ready.
std::shared_ptr<hxc::BaseError<>> ProjectManager::init(std::shared_ptr<User> user, int32_t clientId,
                                                       std::shared_ptr<APIClient> apiClient,
                                                       hxc::String const& path,
                                                       hxc::Serialiser::Behaviour behaviour) {
  if (!apiClient) {
    return hxc::makeError("No web client specified.");
  }
  if (auto error = CacheManager::init(apiClient)) {
    return error;
  }
  auto cache = std::make_shared<ProjectCache>();
  // The user is moved into the cache here and must not be used further down. The client id changes
  // from signed to unsigned on the way.
  if (auto error = cache->init(path, behaviour, std::move(user), static_cast<uint32_t>(clientId),
                               apiClient)) {
    return hxc::makeError("Failed to create a serialiser for the project cache: " + error->message);
  }
  _projectCache = cache;
  _clientId = clientId;
  _path = path;
  // Writes a first cache file at once if the behaviour permits creating one and none exists yet.
  // The result is dropped, so a failed write does not fail init.
  if (behaviour == hxc::Serialiser::MayCreateMissingFile &&
      !hxc::fileExistsAtPath(cache->cachePath())) {
    (void)cache->serialise();
  }
  // Comes last, when the cache is already reachable through the manager.
  cache->syncProjectList();
  return nullptr;
}

// True if work is held in any of three places: mutations still queued, mutations set aside as dead
// letters, or document commits on disk. The commit count walks a directory tree, so it is tested
// last and skipped when either of the others already answers. Without a cache the answer is false.
bool ProjectManager::hasUnsyncedWork() {
  return _projectCache && (_projectCache->unsyncedMutations() > 0 ||
                           !_projectCache->deadLetters().empty() || unsyncedCommitCount() > 0);
}

// Counts files on disk instead of asking the live-document store, so commits left by an earlier
// session are found even if no store has been made in this one.
size_t ProjectManager::unsyncedCommitCount() {
  if (!_projectCache) {
    return 0;
  }
  std::error_code error;
  std::filesystem::path const root(_projectCache->syncDirectory().getStdString());
  size_t count = 0;
  // The error_code forms of the constructor and of increment are used so that a file system
  // failure ends the loop through error instead of throwing.
  for (std::filesystem::recursive_directory_iterator
           walk(root, std::filesystem::directory_options::skip_permission_denied, error),
       end;
       !error && walk != end; walk.increment(error)) {
    std::filesystem::path const& path = walk->path();
    std::error_code kindError;
    // Counts an entry lying directly in a folder of that name, unless its own name starts with a
    // dot. Given "a", ".b" and a subfolder "c" there, the result is 1. An entry whose kind cannot
    // be read is counted too, so doubt adds to the count.
    if (path.parent_path().filename() == kUnsyncedCommitsFolderName &&
        !path.filename().string().starts_with(".") &&
        (walk->is_regular_file(kindError) || kindError)) {
      ++count;
    }
  }
  // A walk that failed part way cannot vouch for the rest: at least one commit is assumed, so
  // that nothing is deleted on its word.
  if (error && std::filesystem::exists(root)) {
    // A count of 0 becomes 1 and a count of 5 stays 5. A root that does not exist also sets error,
    // but it fails the exists test above and leaves the count at 0.
    count = std::max<size_t>(count, 1);
  }
  return count;
}

// Erases the local data of the signed-in user: first the project cache, then the live documents,
// the assets and the working files. It stops at the first error, and steps already done are not
// undone. Without a cache there is nothing to erase and it succeeds.
std::shared_ptr<hxc::BaseError<>> ProjectManager::destroy() {
  if (!_projectCache) {
    return nullptr;
  }
  // All three counts are taken before the test so that the message can show them together, for
  // example 2 waiting, 0 set aside, 1 unsynced. One nonzero count is enough to refuse, and nothing
  // has been erased at that point.
  size_t const waiting = _projectCache->unsyncedMutations();
  size_t const parked = _projectCache->deadLetters().size();
  size_t const commits = unsyncedCommitCount();
  if (waiting > 0 || parked > 0 || commits > 0) {
    return hxc::makeError("There are changes that have not reached the web service yet (" +
                          hxc::String(static_cast<int64_t>(waiting)) + " waiting, " +
                          hxc::String(static_cast<int64_t>(parked)) + " set aside, " +
                          hxc::String(static_cast<int64_t>(commits)) +
                          " unsynced document commits); send or export them before signing out.");
  }
  if (auto error = _projectCache->erase()) {
    return hxc::makeError("Failed to erase the project cache: " + error->message);
  }
  if (auto error = _eraseSyncContent()) {
    return hxc::makeError("Failed to erase the local sync content: " + error->message);
  }
  if (auto assets = _projectCache->assetManager()) {
    if (auto error = assets->tearDown()) {
      return hxc::makeError("Failed to erase the local asset cache: " + error->message);
    }
  }
  hxc::String const files = _projectCache->projectFilesDirectory();
  // A path shorter than 6 characters, such as "/" or "/home", is not deleted, which keeps an empty
  // or very short directory value from wiping a broad folder. A short path or a missing folder
  // counts as success.
  if (files.length() >= 6 && hxc::folderExistsAtPath(files) && !hxc::deletePath(files)) {
    return hxc::makeError("Failed to deleted temporary project files root.");
  }
  return nullptr;
}

// Called by destroy, which has already checked that _projectCache is set; this method relies on
// that.
std::shared_ptr<hxc::BaseError<>> ProjectManager::_eraseSyncContent() {
  // The live-document store lets go of its documents and erases its copies first, so that
  // nothing of it writes into the folder while it goes.
  if (auto handler = _projectCache->syncContentHandler()) {
    if (auto error = handler->handleUserSignout()) {
      return error;
    }
  }
  // Whatever is left (no store was ever made this session, or it kept its documents elsewhere)
  // goes too, unless commits not yet on the service turned up meanwhile.
  hxc::String const histories = _projectCache->syncDirectory();
  // The same length limit as for the working files in destroy. Here too, a missing folder means
  // there is nothing left to do.
  if (histories.length() < 6 || !hxc::folderExistsAtPath(histories)) {
    return nullptr;
  }
  // Counted again because time has passed since the check in destroy, and the store may have
  // written commits while it was closing its documents.
  if (size_t const commits = unsyncedCommitCount(); commits > 0) {
    return hxc::makeError(hxc::String(static_cast<int64_t>(commits)) +
                          " unsynced document commits are kept in " + histories);
  }
  if (!hxc::deletePath(histories)) {
    return hxc::makeError("Failed to delete the live documents' folder: " + histories);
  }
  return nullptr;
}

// Writes the queued and set-aside mutations to one JSON file and copies the working files and the
// histories next to it. It reads from the cache without removing anything; the discarding is left
// to exportAndDiscardUnsyncedWork.
std::shared_ptr<hxc::BaseError<>> ProjectManager::exportUnsyncedWork(hxc::String const& folder) {
  if (!_projectCache) {
    return hxc::makeError("No project cache.");
  }
  if (auto error = hxc::ensureFolderExists(folder)) {
    return hxc::makeError("Failed to create the export folder: " + error->message);
  }
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  auto waiting = std::make_shared<hxc::JSONArray>();
  for (auto const& mutation : _projectCache->allMutations()) {
    waiting->elements.push_back(mutation->jsonRepresentation());
  }
  auto parked = std::make_shared<hxc::JSONArray>();
  for (auto const& letter : _projectCache->deadLetters()) {
    // A dead letter is wrapped in a dictionary with its reason, while a waiting mutation is stored
    // bare. A reader of the file has to treat the two arrays differently.
    auto entry = std::make_shared<hxc::JSONDictionary>();
    entry->members[hxc::String("mutation")] = letter.mutation->jsonRepresentation();
    recordjson::putText(*entry, "reason", letter.reason);
    parked->elements.push_back(entry);
  }
  dictionary->members[hxc::String("mutations")] = waiting;
  dictionary->members[hxc::String("dead_letters")] = parked;
  auto [text, printError] = hxc::jsonObjectToString(dictionary);
  if (printError) {
    return printError;
  }
  // Written atomically, so an interrupted export does not leave a truncated JSON file under this
  // name.
  if (auto error = hxc::writeStringAtomicallyToPath(
          text, folder.stringByAppendingPathComponent(hxc::String("unsynced-changes.json")))) {
    return hxc::makeError("Failed to write the unsynced changes: " + error->message);
  }
  hxc::String const files = _projectCache->projectFilesDirectory();
  hxc::String const copy = folder.stringByAppendingPathComponent(hxc::String("temporary_files"));
  if (hxc::folderExistsAtPath(files) && !hxc::fileExistsAtPath(copy)) {
    if (auto error = hxc::copyPath(files, copy)) {
      return hxc::makeError("Failed to copy the working files: " + error->message);
    }
  }
  hxc::String const histories = _projectCache->syncDirectory();
  hxc::String const historiesCopy = folder.stringByAppendingPathComponent(hxc::String("sync"));
  if (hxc::folderExistsAtPath(histories) && !hxc::fileExistsAtPath(historiesCopy)) {
    if (auto error = hxc::copyPath(histories, historiesCopy)) {
      return hxc::makeError("Failed to copy the live documents' histories: " + error->message);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>>
ProjectManager::exportAndDiscardUnsyncedWork(hxc::String const& folder) {
  // Nothing is discarded unless the export reported success. This call also covers a missing
  // cache, because exportUnsyncedWork returns an error for it, so _projectCache can be used below.
  if (auto error = exportUnsyncedWork(folder)) {
    return error;
  }
  if (auto error = _projectCache->discardUnsyncedWork()) {
    return error;
  }
  // The histories are deleted as a folder, which also removes the commits that unsyncedCommitCount
  // would find, and the folder is then created again, empty.
  hxc::String const histories = _projectCache->syncDirectory();
  if (hxc::folderExistsAtPath(histories) && !hxc::deletePath(histories)) {
    return hxc::makeError("Failed to discard the live documents' histories: " + histories);
  }
  (void)hxc::ensureFolderExists(histories);
  return nullptr;
}

// Without a cache there are no mutations to wait for, so the block runs at once on the calling
// thread. A caller waiting on the block is therefore not left hanging, and an empty block is
// ignored in that case.
void ProjectManager::runBlockWhenMutationsSynced(std::function<void()> block) {
  if (_projectCache) {
    _projectCache->runBlockWhenMutationsSynced(std::move(block));
  } else if (block) {
    block();
  }
}

void ProjectManager::connectivityStatusChanged() {
  CacheManager::connectivityStatusChanged();
}

// Null before init has succeeded; callers have to check, as destroy does.
std::shared_ptr<AssetManager> ProjectManager::assetManager() const {
  return _projectCache ? _projectCache->assetManager() : nullptr;
}

// The client is handed to the cache and not kept here, so a call made before init has no effect
// and has to be repeated afterwards.
void ProjectManager::notificationClient(std::shared_ptr<NotificationClient> client) {
  if (_projectCache) {
    _projectCache->notificationClient(std::move(client));
  }
}

std::shared_ptr<NotificationClient> ProjectManager::notificationClient() {
  return _projectCache ? _projectCache->notificationClient() : nullptr;
}

// Needs a successful init, since it goes straight to the cache. projectByPubId below can be called
// earlier and then returns null.
std::vector<std::shared_ptr<Project>> ProjectManager::projects() const {
  return _projectCache->allProjects();
}

std::shared_ptr<Project> ProjectManager::projectByPubId(hxc::String const& pubId) const {
  return _projectCache ? _projectCache->projectByPubId(pubId) : nullptr;
}

// Accepts a path on disk as well as one inside the projects. With a files directory of "/w/files",
// the path "/w/files/p/main.tex" is searched as "/p/main.tex"; a path that does not start with the
// directory is passed on unchanged. Needs a successful init.
Project::SearchResult ProjectManager::search(hxc::String const& path) const {
  hxc::String const files = _projectCache->projectFilesDirectory();
  return _projectCache->search(path.hasPrefix(files) ? path.stringByDeletingPrefix(files) : path);
}

// A project whose pub_id is "ab12" gives "/projects/ab12", and a null project gives an empty
// string.
hxc::String ProjectManager::slugForProject(std::shared_ptr<Project> const& project) const {
  return project ? "/projects/" + project->pub_id : hxc::String();
}

// Falls back to the bare web app address for a null project, and to an empty string when no
// address is configured, so that a slug is not returned without a host.
hxc::String ProjectManager::urlForProject(std::shared_ptr<Project> const& project) const {
  hxc::String const base = hxc::WebappURL();
  if (!project || base.length() == 0) {
    return base;
  }
  // The slug begins with a slash, so one at the end of the base is taken off first to avoid a
  // double slash in the joined address.
  return base.stringByDeletingSuffix(hxc::String("/")) + slugForProject(project);
}

// The outcome arrives through completion, which gets the new project's id and an error.
// ProjectCache::importProject uses the cache's version of this call in the same way and waits for
// that answer.
void ProjectManager::createProject(hxc::String const& title, hxc::String const& description,
                                   bool isPublic, hxc::String const& rootFileName,
                                   ProjectCache::Completion completion) {
  _projectCache->createProject(title, description, isPublic, rootFileName, std::move(completion));
}

// From here down the methods hand their arguments to the cache unchanged and return its result as
// it is. They need a successful init, because _projectCache is used without a check.
std::shared_ptr<hxc::BaseError<>> ProjectManager::deleteProject(hxc::String const& pubId) {
  return _projectCache->deleteProject(pubId);
}

std::shared_ptr<hxc::BaseError<>> ProjectManager::updateProject(hxc::String const& pubId,
                                                                hxc::String const& title,
                                                                hxc::String const& description) {
  return _projectCache->updateProject(pubId, title, description);
}

std::shared_ptr<hxc::BaseError<EFolderCreateResult>>
ProjectManager::createFolderAtPath(hxc::String const& pubId, hxc::String const& path) {
  return _projectCache->createFolderAtPath(pubId, path);
}

std::shared_ptr<hxc::BaseError<EFolderDeleteResult>>
ProjectManager::deleteFolderAtPath(hxc::String const& pubId, hxc::String const& path) {
  return _projectCache->deleteFolderAtPath(pubId, path);
}

std::shared_ptr<hxc::BaseError<EFolderMoveResult>>
ProjectManager::moveFolder(hxc::String const& pubId, hxc::String const& path,
                           hxc::String const& newPath) {
  return _projectCache->moveFolder(pubId, path, newPath);
}

std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectManager::createSyncFileAtPath(hxc::String const& pubId, hxc::String const& path) {
  return _projectCache->createSyncFileAtPath(pubId, path);
}

// The hash names content that is already uploaded: _importPath, for instance, gets it from the
// asset manager before it creates the file. The sync file and typeset output variants take no
// hash.
std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectManager::createAssetFileAtPath(hxc::String const& pubId, hxc::String const& path,
                                      hxc::String const& hash) {
  return _projectCache->createAssetFileAtPath(pubId, path, hash);
}

std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectManager::createTypesetOutputFileAtPath(hxc::String const& pubId, hxc::String const& path) {
  return _projectCache->createTypesetOutputFileAtPath(pubId, path);
}

std::shared_ptr<hxc::BaseError<EFileMoveResult>>
ProjectManager::moveFile(hxc::String const& pubId, hxc::String const& path,
                         hxc::String const& newPath) {
  return _projectCache->moveFile(pubId, path, newPath);
}

std::shared_ptr<hxc::BaseError<EFileDeleteResult>>
ProjectManager::deleteFileAtPath(hxc::String const& pubId, hxc::String const& path) {
  return _projectCache->deleteFileAtPath(pubId, path);
}

std::shared_ptr<hxc::BaseError<EFileUpdateResult>>
ProjectManager::updateFile(hxc::String const& pubId, hxc::String const& path,
                           hxc::String const& name, hxc::String const& hash) {
  return _projectCache->updateFile(pubId, path, name, hash);
}

std::shared_ptr<hxc::BaseError<>>
ProjectManager::createCollaboration(std::shared_ptr<Project> const& project,
                                    hxc::String const& handle) {
  return _projectCache->createCollaboration(project, handle);
}

std::shared_ptr<hxc::BaseError<>>
ProjectManager::deleteCollaboration(std::shared_ptr<Collaboration> const& collaboration) {
  return _projectCache->deleteCollaboration(collaboration);
}

} // namespace zdw
