// The cloud-project controller's set-up, identity, path scheme, listing and the wait for the
// mutation queue to drain.
#include "core/vanethfs/VanethFileSystemSyncController.h"

#include <chrono>
#include <thread>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "core/filesystems/FileSystemErrors.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"

namespace zd {

hxc::String const VanethFileSystemSyncController::kSignedOutIdentifier("user_deadbeef");

VanethFileSystemSyncController::Error VanethFileSystemSyncController::init(std::shared_ptr<VanethAccount> account) {
  if (!account) {
    return hxc::makeError("Account manager is nil.");
  }
  _account = std::move(account);
  auto const manager = projectManager();
  if (!manager || !manager->projectCache()) {
    return hxc::makeError("Failed to init Vaneth FS controller as the project manager is nil.");
  }
  _mountLocation = manager->projectCache()->projectFilesDirectory();
  if (auto error = hxc::ensureFolderExists(_mountLocation)) {
    hxc::cerr << "Failed to create the local projects' directory: " << error->message << std::endl;
    return hxc::makeError("Failed to create the local projects' directory.", error);
  }
  _rootItem = makeFileSystemItem(hxc::String(), fileSystemId());
  return nullptr;
}

std::shared_ptr<zdw::ProjectManager> VanethFileSystemSyncController::projectManager() const {
  return _account ? _account->projectManager() : nullptr;
}

hxc::String VanethFileSystemSyncController::fileSystemId() {
  if (_account && _account->signedIn()) {
    hxc::String const pubId = _account->userPubId();
    if (pubId.length() > 0) {
      return pubId;
    }
  }
  return kSignedOutIdentifier;
}

// ---- Paths ----

std::tuple<std::shared_ptr<FileSystemItem>, std::shared_ptr<zdw::Project>, VanethFileSystemSyncController::Error>
VanethFileSystemSyncController::_itemAndProjectFromPath(hxc::String const& path) {
  hxc::String rest = path;
  if (rest.hasPrefix(hxc::String("/"))) {
    // The mount location counts only as whole components ("/m/tmp2" is not under "/m/tmp").
    bool const underMount = _mountLocation.length() > 0 && rest.hasPrefix(_mountLocation) &&
                            (rest.length() == _mountLocation.length() ||
                             rest.at(_mountLocation.length()) == U'/');
    if (underMount) {
      rest = rest.substringFromIndex(_mountLocation.length());
    } else {
      rest = rest.substringFromIndex(1);
    }
  }
  if (rest.length() == 0) {
    return {_rootItem, nullptr, nullptr};
  }
  auto item = makeFileSystemItem(rest, fileSystemId());
  if (auto [project, error] = projectFromItem(item); project && !error) {
    return {item, project, nullptr};
  }
  return {nullptr, nullptr, hxc::makeError("No project corrsponding to given path.")};
}

std::pair<std::shared_ptr<FileSystemItem>, VanethFileSystemSyncController::Error>
VanethFileSystemSyncController::makeItemFromPath(hxc::String const& path) {
  auto [item, project, error] = _itemAndProjectFromPath(path);
  return {item, error};
}

std::pair<std::shared_ptr<zdw::Project>, VanethFileSystemSyncController::Error>
VanethFileSystemSyncController::projectFromItem(std::shared_ptr<FileSystemItem> const& item) {
  if (!item) {
    return {nullptr, hxc::makeError("File system item is nil.")};
  }
  auto const components = item->path.pathComponents();
  if (components.empty()) {
    return {nullptr, hxc::makeError("File system item path is blank.")};
  }
  auto const manager = projectManager();
  auto project = manager ? manager->projectByPubId(components.front()) : nullptr;
  if (!project) {
    return {nullptr,
            hxc::makeError("Project with identifier " + components.front() + " does not exist in the index.")};
  }
  return {project, nullptr};
}

std::pair<std::shared_ptr<zdw::Project>, VanethFileSystemSyncController::Error>
VanethFileSystemSyncController::projectAtPath(hxc::String const& path) {
  auto [item, error] = makeItemFromPath(path);
  if (error) {
    return {nullptr, error};
  }
  return projectFromItem(item);
}

hxc::String VanethFileSystemSyncController::projectChildPathFromFileSystemPath(
    std::shared_ptr<zdw::Project> const& project, hxc::String const& path) {
  if (!project) {
    return hxc::String();
  }
  hxc::String child = path;
  if (project->pub_id.length() > 0 && child.hasPrefix(project->pub_id)) {
    child = child.substringFromIndex(project->pub_id.length());
  }
  if (child.hasPrefix(hxc::String("/"))) {
    child = child.substringFromIndex(1);
  }
  return child;
}

std::tuple<std::shared_ptr<zdw::Project>, hxc::String, VanethFileSystemSyncController::Error>
VanethFileSystemSyncController::spliPathIntoProjectAndChildPath(hxc::String const& path) {
  auto [project, error] = projectAtPath(path);
  if (error || !project) {
    return {nullptr, hxc::String(), hxc::makeError("No project corrsponding to given path.")};
  }
  return {project, projectChildPathFromFileSystemPath(project, path), nullptr};
}

// ---- Listing ----

VirtualisedFileSystemController::ListResult VanethFileSystemSyncController::listFolder(hxc::String const& path) {
  auto const fail = [](hxc::String const& message) {
    return ListResult{makeFileSystemListError(message, EFileSystemListResult::folderNotFound), {}};
  };
  std::vector<FolderEntry> entries;
  if (path.length() == 0) {
    if (auto const manager = projectManager()) {
      for (auto const& project : manager->projects()) {
        entries.push_back(FolderEntry{project->pub_id, kAbsentNumber, kAbsentNumber, folder});
      }
    }
    return {nullptr, entries};
  }
  // One lookup of the project serves the item and the split (each lookup copies the project).
  auto [item, project, itemError] = _itemAndProjectFromPath(path);
  if (itemError || !item || item->fileSystemIdentifier != fileSystemId()) {
    return fail(hxc::String());
  }
  if (!project) {
    return fail(hxc::String("A Vaneth project could not be determined from the given path."));
  }
  hxc::String const childPath = projectChildPathFromFileSystemPath(project, item->path);
  auto [found, foundFolder, foundFile, searchError] = project->search(childPath);
  if (searchError) {
    return fail(searchError->message);
  }
  if (foundFile) {
    return {nullptr, entries};
  }
  if (!foundFolder) {
    return fail(hxc::String("No folder found at given path."));
  }
  for (auto const& subfolder : foundFolder->folders) {
    entries.push_back(FolderEntry{subfolder->name, kAbsentNumber, kAbsentNumber, folder});
  }
  for (auto const& child : foundFolder->files) {
    entries.push_back(FolderEntry{child->name, kAbsentNumber, kAbsentNumber, file});
  }
  return {nullptr, entries};
}

// ---- Waiting ----

bool VanethFileSystemSyncController::waitUntilIdleFor(double seconds) {
  auto const manager = projectManager();
  if (!manager || !manager->projectCache()) {
    return true;
  }
  auto const cache = manager->projectCache();
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Short steps: the queue is usually drained within a few answers of the service.
  while (cache->unsyncedMutations() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void VanethFileSystemSyncController::waitUntilIdle() {
  if (!waitUntilIdleFor(kDefaultIdleWaitSeconds)) {
    hxc::cerr << "VanethFileSystemSyncController::waitUntilIdle: changes are still waiting for the web service; "
                 "giving up the wait."
              << std::endl;
  }
}

std::shared_ptr<hxc::BaseError<>> VanethFileSystemSyncController::cleanupAfterUnlinking() { return nullptr; }

size_t VanethFileSystemSyncController::openSessionCount() {
  std::lock_guard<std::mutex> lock(_sessionsMutex);
  return _openSessions.size();
}

} // namespace zd
