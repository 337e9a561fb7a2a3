// zdw::ProjectCache (ProjectCache.h): the project, collaboration, folder and file operations. Each
// checks the change against the optimistic view under the cache mutex, builds its mutation,
// queues it (written at once), and announces it after releasing the mutex.
#include <atomic>
#include <tuple>

#include "common/system/ConnectivityProvider.h"
#include "web/APIClient.h"
#include "web/Collaboration.h"
#include "web/Mutation.h"
#include "web/ProjectCache.h"
#include "web/Records.h"

namespace zdw {

namespace {

// Shared by every ProjectCache in the process, while each cache locks only its own mutex, so the
// counter has to be atomic. It starts again from 0 with each run, although projects named from
// earlier numbers may still be in a restored list; _createProject therefore tests each candidate
// instead of relying on the number alone.
std::atomic<int64_t> gTemporaryProjectCounter{0};

// The last component and the parent path of a path in a project.
hxc::String operationParentPath(hxc::String const& path) {
  // A path without a slash gives an empty parent path, which stands for the project's root folder:
  // "chapters/intro.tex" gives "chapters", "intro.tex" gives an empty string.
  return path.findSubstring(hxc::String("/")) < 0 ? hxc::String()
                                                  : path.stringByDeletingLastPathComponent();
}

} // namespace

// ------------------------------------------------------------------------------------ projects

void ProjectCache::createProject(hxc::String const& title, hxc::String const& description,
                                 bool isPublic, hxc::String const& rootFileName,
                                 Completion completion) {
  // Declared outside the locked block because the mutation is still needed for the announcement
  // once the lock is gone. The other operations in this file follow the same pattern.
  std::shared_ptr<Mutation> mutation;
  std::shared_ptr<hxc::BaseError<>> error;
  {
    // _cacheMutex is a plain std::mutex and cannot be taken twice by one thread. Code under this
    // lock must therefore call the underscore methods, which expect the mutex to be held, and not
    // public operations that lock it themselves.
    std::lock_guard<std::mutex> lock(_cacheMutex);
    std::tie(mutation, error) =
        _createProject(title, description, isPublic, rootFileName, completion);
  }
  if (error) {
    if (completion) {
      // Runs after the block above has released the mutex, so a completion may call back into the
      // cache without deadlocking. The empty string takes the place of the project id, since no
      // project was queued. On success the completion is not called here: it stays in the
      // registered request until the answer arrives.
      completion(hxc::String(), error);
    }
    return;
  }
  mutationAdded(mutation);
}

// Works under the mutex held by createProject and returns either a queued mutation or an error,
// never both. The steps run from the connection check through the choice of a temporary id, the
// building of the mutation and the queueing to the registration of the completion, so a failure at
// any step leaves no request behind waiting for an answer.
std::pair<std::shared_ptr<Mutation>, std::shared_ptr<hxc::BaseError<>>>
ProjectCache::_createProject(hxc::String const& title, hxc::String const& description,
                             bool isPublic, hxc::String const& rootFileName,
                             Completion const& completion) {
  // A missing client or connectivity provider counts as offline. The folder and file operations
  // below have no such test and can be queued without a connection; creating a project and
  // changing collaborations cannot.
  auto const connectivity = _apiClient ? _apiClient->connectivityProvider() : nullptr;
  if (!connectivity || connectivity->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
    return {nullptr, hxc::makeError("You must be online to create new projects.")};
  }
  // The view already includes creations that are queued but unconfirmed, so their temporary ids
  // count as taken too.
  auto const projects = _listOfProjectsResolvingMutations();
  hxc::String candidate;
  // Tries numbers until one gives an id that no project in the view has. If the counter stands at
  // 0 and the view holds the ids made from 1 and 2, the first two passes find them taken and the
  // third settles on 3. The increment comes before the use, so the first number tried in a run is
  // 1, and a number that was tried is not offered again even if the creation fails later.
  for (bool taken = true; taken;) {
    candidate = newProjectUnsyncedPubIdForInteger(_user ? _user->pubId : hxc::String(),
                                                  ++gTemporaryProjectCounter);
    taken = false;
    for (auto const& project : projects) {
      taken = taken || project->pub_id == candidate;
    }
  }
  // The candidate goes into the mutation and is also the key of the outstanding request below. The
  // two must stay the same, or the completion could not be found from the mutation.
  auto [mutation, factoryError] = Mutation::makeProjectCreateMutation(
      _user, candidate, title, description, isPublic, rootFileName);
  if (factoryError) {
    return {nullptr,
            hxc::makeError("Failed to make a project create mutation: " + factoryError->message)};
  }
  if (auto addError = _addMutation(mutation)) {
    return {nullptr, hxc::makeError("Failed to add the new project request: " + addError->message)};
  }
  // Registered only once queued: a creation that failed to queue is answered once, at once.
  auto request = std::make_shared<ProjectCreateRequest>();
  request->projectPubId = candidate;
  // Calling an empty std::function throws std::bad_function_call. A callback that does nothing
  // replaces a missing one, so a registered request can be completed without testing for it.
  request->completion =
      completion ? completion : Completion([](hxc::String, std::shared_ptr<hxc::BaseError<>>) {});
  // createProject still holds the mutex at this point and calls mutationAdded only afterwards, so
  // the request is registered before the mutation is announced.
  _outstandingProjectCreations.emplace(candidate, request);
  return {mutation, nullptr};
}

// Needs no connection: the deletion is queued like any other change. The project is looked up in
// the optimistic view, so one whose creation is still waiting in the queue can be found by its
// temporary id. A null result means that the deletion was queued, not that the service has carried
// it out.
std::shared_ptr<hxc::BaseError<>> ProjectCache::deleteProject(hxc::String const& pubId) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    // Tested before the lookup, so a blank id gets its own message instead of being reported as a
    // project that was not found.
    if (pubId.length() == 0) {
      return hxc::makeError("Cannot delete a project with blank id.");
    }
    auto const project = _projectByPubId(pubId);
    if (!project) {
      return hxc::makeError("Cannot delete a project not found in the cache.");
    }
    // The factory's pair is unpacked with std::tie because mutation already exists outside the
    // block. A structured binding here would declare a second mutation that ends with the block,
    // and the announcement below would receive a null pointer.
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeProjectDeleteMutation(project);
    if (factoryError) {
      return hxc::makeError("Failed to make a project delete mutation: " + factoryError->message);
    }
    // When queueing fails, the method returns before mutationAdded, so observers are not told of a
    // change that is not in the queue. The lock guard releases the mutex on this and every other
    // early return.
    if (auto error = _addMutation(mutation)) {
      return hxc::makeError("Failed to add a project delete mutation: " + error->message);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// Both texts are handed to the mutation factory as given; no check is made here for blank or
// unchanged values. As with deletion, no connection is required, and null only means that the
// update is queued.
std::shared_ptr<hxc::BaseError<>> ProjectCache::updateProject(hxc::String const& pubId,
                                                              hxc::String const& title,
                                                              hxc::String const& description) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    auto const project = _projectByPubId(pubId);
    if (!project) {
      return hxc::makeError("Cannot update a project not found in the cache.");
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeProjectUpdateMutation(project, title, description);
    if (factoryError) {
      return hxc::makeError("Failed to make a project update mutation: " + factoryError->message);
    }
    if (auto error = _addMutation(mutation)) {
      return hxc::makeError("Failed to add a project update mutation: " + error->message);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// The checks run in a fixed order: blank handle, connection, then null project. The first that
// fails decides the message, so an offline caller who also passes a null project is told about the
// connection. The project object is used as the caller supplied it and is not looked up again in
// the view.
std::shared_ptr<hxc::BaseError<>>
ProjectCache::createCollaboration(std::shared_ptr<Project> const& project,
                                  hxc::String const& handle) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (handle.length() == 0) {
      return hxc::makeError("Username and email are blank.");
    }
    // A missing client, a missing provider and an offline status all end in the same message.
    auto const connectivity = _apiClient ? _apiClient->connectivityProvider() : nullptr;
    if (!connectivity || connectivity->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
      return hxc::makeError("You're not currently logged in.");
    }
    if (!project) {
      return hxc::makeError("Cannot add a collaborator to a nil project.");
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeCollaborationCreateMutation(project, handle);
    if (factoryError) {
      return hxc::makeError("Failed to make a collaboration create mutation: " + factoryError->message);
    }
    if (auto error = _addMutation(mutation)) {
      return hxc::makeError("Failed to add a collaboration create mutation: " + error->message);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// The collaboration itself identifies what to delete, so neither a project id nor a lookup in the
// view is involved. The null test comes before the connection test, the reverse of the order in
// createCollaboration.
std::shared_ptr<hxc::BaseError<>>
ProjectCache::deleteCollaboration(std::shared_ptr<Collaboration> const& collaboration) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (!collaboration) {
      return hxc::makeError("Cannot delete a nil collaboration.");
    }
    auto const connectivity = _apiClient ? _apiClient->connectivityProvider() : nullptr;
    if (!connectivity || connectivity->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
      return hxc::makeError("You're not currently logged in.");
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeCollaborationDeleteMutation(collaboration);
    if (factoryError) {
      return hxc::makeError("Failed to make a collaboration delete mutation: " + factoryError->message);
    }
    if (auto error = _addMutation(mutation)) {
      return hxc::makeError("Failed to add a collaboration delete mutation: " + error->message);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// ----------------------------------------------------------------------------- folders, files

std::pair<std::shared_ptr<Mutation>, std::shared_ptr<hxc::BaseError<EFolderCreateResult>>>
ProjectCache::_createFolderAtPath(hxc::String const& projectPubId, hxc::String const& givenPath) {
  // A folder path may end in a slash: "figures/" is handled as "figures". The blank test has to
  // follow this step, because a lone "/" becomes empty only here. From here on the trimmed path is
  // used for the checks, the messages and the mutation.
  hxc::String const path = givenPath.stringByDeletingSuffix(hxc::String("/"));
  if (path.length() == 0) {
    return {nullptr, makeFolderCreateError(hxc::String("Cannot create a folder with no name."),
                                           kFolderCreateBlankPath)};
  }
  auto const project = _projectByPubId(projectPubId);
  if (!project) {
    return {nullptr,
            makeFolderCreateError(hxc::String("Cannot create a folder with inexistent project."),
                                  kFolderCreateNoProject)};
  }
  // A path of one component goes straight into the root folder. For a longer one the parent must
  // already exist in the view: "a/b/c" needs "a/b", and missing folders in between are not
  // created. Since the view includes queued creations, "a", "a/b" and "a/b/c" can be created one
  // after another before the service confirms any of them.
  auto parent = project->contents;
  if (path.pathComponents().size() >= 2) {
    auto [found, error] = project->folderAtPath(operationParentPath(path));
    if (error || !found) {
      return {nullptr, makeFolderCreateError("Parent folder of '" + path + "' does not exist.",
                                             kFolderCreateNoParent)};
    }
    parent = found;
  }
  // The name is judged against the parent that will receive it, so the parent must be settled
  // first. An invalid name and a taken one share an error code here and differ only in the
  // message; a caller that has to tell them apart cannot do so by code. Any other result falls to
  // the default branch and is accepted.
  switch (parent->validateNameForNewChildItem(path.lastPathComponent())) {
  case kNameInvalid:
    return {nullptr, makeFolderCreateError("Item has invalid name: " + path,
                                           kFolderCreateNameTakenOrInvalid)};
  case kNameMultiComponent:
    return {nullptr, makeFolderCreateError("Item has multi-component name: " + path,
                                           kFolderCreateMultiComponentName)};
  case kNameTaken:
    return {nullptr, makeFolderCreateError("Item with name already exists: " + path,
                                           kFolderCreateNameTakenOrInvalid)};
  default:
    break;
  }
  auto [mutation, factoryError] = Mutation::makeFolderCreateMutation(project, parent, path);
  if (factoryError) {
    return {nullptr, makeFolderCreateError("Failed to make a folder create mutation: " +
                                               factoryError->message,
                                           kFolderCreateMutationFailed)};
  }
  if (auto error = _addMutation(mutation)) {
    return {nullptr,
            makeFolderCreateError("Failed to add the folder create mutation: " + error->message,
                                  kFolderCreateMutationFailed)};
  }
  // The mutation is returned so that the caller can announce it. This method must not do so
  // itself, because the mutex is still held.
  return {mutation, nullptr};
}

// Holds the lock only around the checks and the queueing done by _createFolderAtPath, then
// announces the mutation. Code that already holds the mutex has to use the underscore method
// instead.
std::shared_ptr<hxc::BaseError<EFolderCreateResult>>
ProjectCache::createFolderAtPath(hxc::String const& projectPubId, hxc::String const& path) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    auto [made, error] = _createFolderAtPath(projectPubId, path);
    if (error) {
      return error;
    }
    mutation = made;
  }
  mutationAdded(mutation);
  return nullptr;
}

// Follows the same steps as _createFolderAtPath, with two differences: the path is used as given,
// without trimming a trailing slash, and the file's type and asset hash are passed on to the
// factory. Whether type and hash suit each other is not checked here; the three typed wrappers
// below supply matching pairs.
std::pair<std::shared_ptr<Mutation>, std::shared_ptr<hxc::BaseError<EFileCreateResult>>>
ProjectCache::_createFileAtPath(hxc::String const& projectPubId, File::EType type,
                                hxc::String const& path, hxc::String const& assetHash) {
  if (path.length() == 0) {
    return {nullptr, makeFileCreateError(hxc::String("Cannot create a file with no name."),
                                         kFileCreateBlankPath)};
  }
  auto const project = _projectByPubId(projectPubId);
  if (!project) {
    return {nullptr,
            makeFileCreateError(hxc::String("Cannot create a file with inexistent project."),
                                kFileCreateNoProject)};
  }
  auto parent = project->contents;
  // Only a path with a folder part needs the lookup: "main.tex" keeps the root folder as parent,
  // while "src/main.tex" requires "src" to exist in the view.
  if (path.pathComponents().size() >= 2) {
    auto [found, error] = project->folderAtPath(operationParentPath(path));
    if (error || !found) {
      return {nullptr, makeFileCreateError("Parent folder of '" + path + "' does not exist.",
                                           kFileCreateNoParent)};
    }
    parent = found;
  }
  switch (parent->validateNameForNewChildItem(path.lastPathComponent())) {
  case kNameInvalid:
    return {nullptr,
            makeFileCreateError("Item has invalid name: " + path, kFileCreateNameTakenOrInvalid)};
  case kNameMultiComponent:
    return {nullptr, makeFileCreateError("Item has multi-component name: " + path,
                                         kFileCreateMultiComponentName)};
  case kNameTaken:
    return {nullptr, makeFileCreateError("Item with name already exists: " + path,
                                         kFileCreateNameTakenOrInvalid)};
  default:
    break;
  }
  // The factory receives the whole path as well as the parent found for it, so both must describe
  // the same place. A failure here and a failure to queue return the same code and are told apart
  // by the message.
  auto [mutation, factoryError] =
      Mutation::makeFileCreateMutation(project, parent, type, path, assetHash);
  if (factoryError) {
    return {nullptr,
            makeFileCreateError("Failed to make a file create mutation: " + factoryError->message,
                                kFileCreateMutationFailed)};
  }
  if (auto error = _addMutation(mutation)) {
    return {nullptr,
            makeFileCreateError("Failed to add the file create mutation: " + error->message,
                                kFileCreateMutationFailed)};
  }
  return {mutation, nullptr};
}

// The three typed creates end up here, so locking and announcing for single file creations happen
// in one place.
std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectCache::createFileAtPath(hxc::String const& projectPubId, File::EType type,
                               hxc::String const& path, hxc::String const& assetHash) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    auto [made, error] = _createFileAtPath(projectPubId, type, path, assetHash);
    if (error) {
      return error;
    }
    mutation = made;
  }
  mutationAdded(mutation);
  return nullptr;
}

std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectCache::createSyncFileAtPath(hxc::String const& projectPubId, hxc::String const& path) {
  // A sync file has no asset, hence the empty hash. updateFile later uses an empty hash to tell
  // the two kinds apart.
  return createFileAtPath(projectPubId, File::kTypeSync, path, hxc::String());
}

std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectCache::createAssetFileAtPath(hxc::String const& projectPubId, hxc::String const& path,
                                    hxc::String const& assetHash) {
  return createFileAtPath(projectPubId, File::kTypeAsset, path, assetHash);
}

std::shared_ptr<hxc::BaseError<EFileCreateResult>>
ProjectCache::createTypesetOutputFileAtPath(hxc::String const& projectPubId,
                                            hxc::String const& path) {
  // Typeset output is also created without an asset hash; it is the type that distinguishes it
  // from a sync file.
  return createFileAtPath(projectPubId, File::kTypeTypesetOutput, path, hxc::String());
}

// Deletes by path, but the mutation is built from the folder object found there. Only the folder
// itself is named; no separate mutations are queued for what it contains.
std::shared_ptr<hxc::BaseError<EFolderDeleteResult>>
ProjectCache::deleteFolderAtPath(hxc::String const& projectPubId, hxc::String const& path) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (path.length() == 0) {
      return makeFolderDeleteError(hxc::String("Cannot delete a folder with no name."),
                                   kFolderDeleteBlankPath);
    }
    auto const project = _projectByPubId(projectPubId);
    if (!project) {
      return makeFolderDeleteError(hxc::String("Cannot delete a folder with inexistent project."),
                                   kFolderDeleteNoProject);
    }
    auto [folder, error] = project->folderAtPath(path);
    if (error || !folder) {
      return makeFolderDeleteError(hxc::String("No folder exists at given path."),
                                   kFolderDeleteNothingAtPath);
    }
    // Two signs mark the root folder: a parent id of 0, or being the very object the project holds
    // as its contents. The pointer comparison works because the folder was found through this same
    // project object.
    if (folder->parent == 0 || folder == project->contents) {
      return makeFolderDeleteError(hxc::String("Cannot delete the root folder of a project."),
                                   kFolderDeleteRootItem);
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeFolderDeleteMutation(folder);
    if (factoryError) {
      return makeFolderDeleteError("Failed to make the folder delete mutation: " + factoryError->message,
                                   kFolderDeleteMutationFailed);
    }
    if (auto addError = _addMutation(mutation)) {
      return makeFolderDeleteError("Failed to add the folder delete mutation: " + addError->message,
                                   kFolderDeleteMutationFailed);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// Covers both moving and renaming: the destination path holds the new parent and the new name.
// Moving "a/figs" to "b/plots" looks up "b" as the parent and takes "plots" as the name, while a
// destination of "a/plots" only renames.
std::shared_ptr<hxc::BaseError<EFolderMoveResult>>
ProjectCache::moveFolder(hxc::String const& projectPubId, hxc::String const& sourcePath,
                         hxc::String const& destinationPath) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (sourcePath.length() == 0 || destinationPath.length() == 0) {
      return makeFolderMoveError(hxc::String("Folder paths are blank."), kFolderMoveBlankPath);
    }
    auto const project = _projectByPubId(projectPubId);
    if (!project) {
      return makeFolderMoveError(hxc::String("Cannot move a folder with inexistent project."),
                                 kFolderMoveNoProject);
    }
    auto [folder, error] = project->folderAtPath(sourcePath);
    if (error || !folder) {
      return makeFolderMoveError(hxc::String("No folder exists at given path."),
                                 kFolderMoveNothingAtPath);
    }
    if (folder->parent == 0 || folder == project->contents) {
      return makeFolderMoveError(hxc::String("Cannot move the root folder."), kFolderMoveRootItem);
    }
    // For a destination without a slash the parent path is empty, and folderAtPath is asked to
    // resolve that; the creates instead take project->contents directly. Only the folder of the
    // result is kept, so each reason for not finding a parent ends in the same error.
    auto const newParent = project->folderAtPath(operationParentPath(destinationPath)).first;
    if (!newParent) {
      return makeFolderMoveError(hxc::String("Cannot move a folder to a nil parent."),
                                 kFolderMoveNothingAtPath);
    }
    // A folder put inside itself would leave the tree with everything in it.
    if (newParent->pub_id == folder->pub_id || folder->subfolderWithPubId(newParent->pub_id).first) {
      // Moving "a" to "a/b" makes "a" its own parent, which the comparison of ids catches. Moving
      // "a" to "a/b/c" names "a/b" as parent, which is found among the subfolders. This code is
      // also used for a missing source and a missing parent, so only the message separates the
      // three.
      return makeFolderMoveError(hxc::String("Cannot move a folder into itself or a folder below it."),
                                 kFolderMoveNothingAtPath);
    }
    // When the destination yields no last component, the folder keeps its current name. The
    // fallback must come before the validation, which checks the name the folder will really have
    // under its new parent.
    hxc::String newName = destinationPath.lastPathComponent();
    if (newName.length() == 0) {
      newName = folder->name.lastPathComponent();
    }
    switch (newParent->validateNameForNewChildItem(newName)) {
    // The codes are grouped differently from those for creation: invalid and multi-component names
    // share one code, and a taken name has its own.
    case kNameInvalid:
      return makeFolderMoveError("Item has invalid name: " + newName, kFolderMoveInvalidName);
    case kNameMultiComponent:
      return makeFolderMoveError("Item has multi-component name: " + newName,
                                 kFolderMoveInvalidName);
    case kNameTaken:
      return makeFolderMoveError("Item with name already exists: " + newName, kFolderMoveNameTaken);
    default:
      break;
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeFolderMoveMutation(folder, newParent, newName);
    if (factoryError) {
      return makeFolderMoveError("Failed to make a folder move mutation: " + factoryError->message,
                                 kFolderMoveMutationFailed);
    }
    if (auto addError = _addMutation(mutation)) {
      return makeFolderMoveError("Failed to add the folder move mutation: " + addError->message,
                                 kFolderMoveMutationFailed);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// Works like the folder deletion, but the protected item is the project's root file, marked by a
// flag on the file and not by its position in the tree.
std::shared_ptr<hxc::BaseError<EFileDeleteResult>>
ProjectCache::deleteFileAtPath(hxc::String const& projectPubId, hxc::String const& path) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (path.length() == 0) {
      return makeFileDeleteError(hxc::String("Cannot delete a file with no name."),
                                 kFileDeleteBlankPath);
    }
    auto const project = _projectByPubId(projectPubId);
    if (!project) {
      return makeFileDeleteError(hxc::String("Cannot delete a file with inexistent project."),
                                 kFileDeleteNoProject);
    }
    auto [file, error] = project->fileAtPath(path);
    if (error || !file) {
      return makeFileDeleteError(hxc::String("No file exists at given path."),
                                 kFileDeleteNothingAtPath);
    }
    // A file in the root folder is not necessarily the root file. Any other file there can be
    // deleted.
    if (file->root) {
      return makeFileDeleteError(hxc::String("Cannot delete the root file of a project."),
                                 kFileDeleteRootItem);
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeFileDeleteMutation(file);
    if (factoryError) {
      return makeFileDeleteError("Failed to make a file delete mutation: " + factoryError->message,
                                 kFileDeleteMutationFailed);
    }
    if (auto addError = _addMutation(mutation)) {
      return makeFileDeleteError("Failed to add the file delete mutation: " + addError->message,
                                 kFileDeleteMutationFailed);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// Moves and renames files in the way moveFolder does for folders. No test for moving into itself
// is needed, since a file cannot contain the destination, but the root file has a restriction of
// its own.
std::shared_ptr<hxc::BaseError<EFileMoveResult>>
ProjectCache::moveFile(hxc::String const& projectPubId, hxc::String const& sourcePath,
                       hxc::String const& destinationPath) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (sourcePath.length() == 0 || destinationPath.length() == 0) {
      return makeFileMoveError(hxc::String("File paths are blank."), kFileMoveBlankPath);
    }
    auto const project = _projectByPubId(projectPubId);
    if (!project) {
      return makeFileMoveError(hxc::String("Cannot move a file with inexistent project."),
                               kFileMoveNoProject);
    }
    auto [file, error] = project->fileAtPath(sourcePath);
    if (error || !file) {
      return makeFileMoveError(hxc::String("No file exists at given path."),
                               kFileMoveNothingAtPath);
    }
    // The root file may be renamed but has to stay directly in the root folder: "main.tex" to
    // "paper.tex" passes with one component, "main.tex" to "src/main.tex" is refused with two. The
    // test looks only at the destination, before any parent is looked up.
    if (file->root && destinationPath.pathComponents().size() >= 2) {
      return makeFileMoveError(
          hxc::String("Cannot move the root file of a project out of the root folder."),
          kFileMoveRootFileOutOfRoot);
    }
    auto const newParent = project->folderAtPath(operationParentPath(destinationPath)).first;
    // Unlike moveFolder, a missing parent has a code of its own here, separate from a missing
    // source file.
    if (!newParent) {
      return makeFileMoveError(hxc::String("Cannot move a file to a nil parent."),
                               kFileMoveNoParent);
    }
    hxc::String newName = destinationPath.lastPathComponent();
    if (newName.length() == 0) {
      newName = file->name.lastPathComponent();
    }
    switch (newParent->validateNameForNewChildItem(newName)) {
    case kNameInvalid:
      return makeFileMoveError("Item has invalid name: " + newName, kFileMoveInvalidName);
    case kNameMultiComponent:
      return makeFileMoveError("Item has multi-component name: " + newName, kFileMoveInvalidName);
    case kNameTaken:
      return makeFileMoveError("Item with name already exists: " + newName, kFileMoveNameTaken);
    default:
      break;
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeFileMoveMutation(file, newParent, newName);
    if (factoryError) {
      return makeFileMoveError("Failed to make a file move mutation: " + factoryError->message,
                               kFileMoveMutationFailed);
    }
    if (auto addError = _addMutation(mutation)) {
      return makeFileMoveError("Failed to add the file move mutation: " + addError->message,
                               kFileMoveMutationFailed);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

// Changes a file's name or asset in place; its parent folder stays the same, and changing that is
// the task of moveFile. The new name is passed to the factory without a check against the
// neighbouring files here.
std::shared_ptr<hxc::BaseError<EFileUpdateResult>>
ProjectCache::updateFile(hxc::String const& projectPubId, hxc::String const& path,
                         hxc::String const& newName, hxc::String const& assetHash) {
  std::shared_ptr<Mutation> mutation;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (path.length() == 0) {
      return makeFileUpdateError(hxc::String("Cannot update a file with no name."),
                                 kFileUpdateBlankPath);
    }
    auto const project = _projectByPubId(projectPubId);
    if (!project) {
      return makeFileUpdateError(hxc::String("Cannot update a file with inexistent project."),
                                 kFileUpdateNoProject);
    }
    auto [file, error] = project->fileAtPath(path);
    if (error || !file) {
      return makeFileUpdateError(hxc::String("No file exists at given path."),
                                 kFileUpdateNothingAtPath);
    }
    // The two tests together require that the file has an asset exactly when a hash is given.
    // Renaming an asset file therefore means passing a hash as well, its current one if the
    // content stays the same, and a file without an asset must be updated with an empty hash.
    if (file->asset.length() == 0 && assetHash.length() > 0) {
      return makeFileUpdateError(hxc::String("Cannot mutate a sync file into an asset one."),
                                 kFileUpdateKindChange);
    }
    if (file->asset.length() > 0 && assetHash.length() == 0) {
      return makeFileUpdateError(hxc::String("Cannot mutate an asset file into a sync one."),
                                 kFileUpdateKindChange);
    }
    std::shared_ptr<hxc::BaseError<>> factoryError;
    std::tie(mutation, factoryError) = Mutation::makeFileUpdateMutation(file, newName, assetHash);
    if (factoryError) {
      return makeFileUpdateError("Failed to make a file update mutation: " + factoryError->message,
                                 kFileUpdateMutationFailed);
    }
    if (auto addError = _addMutation(mutation)) {
      return makeFileUpdateError("Failed to add the file update mutation: " + addError->message,
                                 kFileUpdateMutationFailed);
    }
  }
  mutationAdded(mutation);
  return nullptr;
}

} // namespace zdw
