#include "core/vanethfs/VanethFileSystem.h"

#include <chrono>
#include <future>
#include <vector>

#include "common/core/Streams.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"

namespace zd {

// ---- The folder watcher ----

FileSystem::Error VanethFolderWatcher::init(std::shared_ptr<zdw::ProjectManager> const& projectManager,
                                            FileSystem::Item const& item, std::shared_ptr<zdw::Project> const&,
                                            std::shared_ptr<zdw::Folder> const&) {
  if (auto error = FolderWatcher::init(item)) {
    return error;
  }
  auto const cache = projectManager ? projectManager->projectCache() : nullptr;
  if (!cache) {
    return nullptr;
  }
  std::weak_ptr<FolderWatcher> const weakSelf = weak_from_this();
  auto const fire = [weakSelf](std::shared_ptr<hxc::BaseError<>>, std::shared_ptr<zdw::Mutation>) {
    if (auto const self = weakSelf.lock()) {
      if (auto const observable = self->observable()) {
        observable->notify();
      }
    }
  };
  if (cache->observable) {
    _completionToken = cache->observable->addObserverBlock(fire);
  }
  if (cache->newMutationObservable) {
    _additionToken = cache->newMutationObservable->addObserverBlock(fire);
  }
  return nullptr;
}

// ---- Set-up and identity ----

FileSystem::Error VanethFileSystem::init(std::shared_ptr<VanethAccount> account) {
  if (!account) {
    return hxc::makeError("Account manager is nil.");
  }
  if (!account->signedIn()) {
    return hxc::makeError("User not signed into Zendri Vaneth.");
  }
  auto controller = std::make_shared<VanethFileSystemSyncController>();
  if (auto error = controller->init(account)) {
    hxc::cerr << "Failed to create an account manager (2)." << std::endl;
    return hxc::makeError("Failed to create an account manager (2).");
  }
  if (auto error = VirtualisedFileSystem::init(controller->fileSystemId(), hxc::String("Zendri Vaneth"),
                                               controller->mountLocation(), controller)) {
    return hxc::makeError("Failed to create an account manager (3).", error);
  }
  _controller = controller;
  return nullptr;
}

std::shared_ptr<VanethAccount> VanethFileSystem::accountManager() const {
  return _controller ? _controller->account() : nullptr;
}

void VanethFileSystem::setIcon(std::shared_ptr<Image> icon) {
  std::lock_guard<std::mutex> lock(_settingsMutex);
  _icon = std::move(icon);
}

std::shared_ptr<Image> VanethFileSystem::icon() const {
  std::lock_guard<std::mutex> lock(_settingsMutex);
  return _icon;
}

void VanethFileSystem::setProjectCreationDeadline(double seconds) {
  std::lock_guard<std::mutex> lock(_settingsMutex);
  _projectCreationSeconds = seconds;
}

hxc::String VanethFileSystem::displayTitleForItem(Item const& item) {
  if (!item) {
    return hxc::String();
  }
  if (item->fileSystemIdentifier.length() == 0) {
    return FileSystem::displayTitleForItem(item);
  }
  auto [project, error] = projectFromItem(item);
  // The project's own folder, named with a leading "/" or without.
  std::vector<hxc::String> components;
  for (auto const& component : item->path.pathComponents()) {
    if (component.length() != 0 && component != "/") components.push_back(component);
  }
  if (project && !error && components.size() == 1 && components.front() == project->pub_id) {
    return project->title;
  }
  return FileSystem::displayTitleForItem(item);
}

// ---- Items and projects ----

std::pair<FileSystem::Item, FileSystem::Error> VanethFileSystem::makeItemFromPath(hxc::String const& path) {
  return _controller->makeItemFromPath(path);
}

std::pair<std::shared_ptr<zdw::Project>, FileSystem::Error> VanethFileSystem::projectFromItem(Item const& item) {
  return _controller->projectFromItem(item);
}

std::pair<FileSystem::Item, FileSystem::Error>
VanethFileSystem::itemFromProject(std::shared_ptr<zdw::Project> const& project) {
  if (!project) {
    return {nullptr, hxc::makeError("Project is nil.")};
  }
  return makeItemFromPath(project->pub_id);
}

std::pair<FileSystem::Item, FileSystem::Error>
VanethFileSystem::rootFileItemForPathInProject(hxc::String const& path) {
  auto const manager = _controller->projectManager();
  if (!manager) {
    return {nullptr, hxc::makeError("Given path does not belong to a project.")};
  }
  auto [project, folder, file, searchError] = manager->search(path);
  if (searchError) {
    return {nullptr, searchError};
  }
  if (project) {
    if (auto const root = project->rootFile()) {
      auto [rootPath, pathError] = project->filePath(root->pub_id);
      if (pathError) {
        return {nullptr, pathError};
      }
      return {makeFileSystemItem(project->pub_id + "/" + rootPath, identifier()), nullptr};
    }
  }
  return {nullptr, hxc::makeError("Given path does not belong to a project.")};
}

std::pair<std::shared_ptr<FileSystem::FolderWatcher>, FileSystem::Error>
VanethFileSystem::watcherForFolderAtPath(hxc::String const& path) {
  auto const account = accountManager();
  auto const manager = _controller->projectManager();
  if (!account || !account->signedIn() || !manager) {
    return {nullptr, hxc::makeError("Cannot watch Vaneth paths when not signed in.")};
  }
  auto [item, itemError] = makeItemFromPath(path);
  if (itemError) {
    return {nullptr, hxc::makeError("Failed to discern an item out of the path on this file system.", itemError)};
  }
  auto [project, folder, file, searchError] = manager->search(item->path);
  if (searchError) {
    return {nullptr, searchError};
  }
  if (!project || !folder) {
    return {nullptr, hxc::makeError("Given path does not belong to a project or is not a folder.")};
  }
  auto watcher = std::make_shared<VanethFolderWatcher>();
  if (auto error = watcher->init(manager, item, project, folder)) {
    return {nullptr, hxc::makeError("Failed to create a watcher for the folder.", error)};
  }
  return {watcher, nullptr};
}

// ---- Creating projects and items ----

FileSystem::Error VanethFileSystem::createProject(hxc::String const& rootFileName, hxc::String const& title,
                                                  hxc::String const& description, ItemCompletion const& completion) {
  auto const finish = [&completion](Item item, Error error) {
    if (completion) {
      completion(std::move(item), error);
    }
    return error;
  };
  if (rootFileName.length() == 0) {
    return finish(nullptr, hxc::makeError("Root file name is nil."));
  }
  auto const manager = _controller->projectManager();
  if (!manager) {
    return finish(nullptr, hxc::makeError("Failed to create project: not signed in."));
  }
  // What the project manager's completion reports; it may run on another thread at any moment.
  struct Outcome {
    std::mutex mutex;
    Error error;
    std::promise<hxc::String> promise;
    bool fulfilled = false;
  };
  auto const outcome = std::make_shared<Outcome>();
  std::future<hxc::String> future = outcome->promise.get_future();
  manager->createProject(title, description, false, rootFileName.lastPathComponent(),
                         [outcome](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                           std::lock_guard<std::mutex> lock(outcome->mutex);
                           if (outcome->fulfilled) {
                             return;
                           }
                           outcome->fulfilled = true;
                           if (error) {
                             outcome->error = hxc::makeError("Failed to create project: " + error->message);
                             outcome->promise.set_value(hxc::String());
                           } else {
                             outcome->error = nullptr;
                             outcome->promise.set_value(pubId);
                           }
                         });
  {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    if (outcome->fulfilled && outcome->error) {
      return finish(nullptr, outcome->error);
    }
  }
  double seconds = kDefaultProjectCreationSeconds;
  {
    std::lock_guard<std::mutex> lock(_settingsMutex);
    seconds = _projectCreationSeconds;
  }
  if (future.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
    return finish(nullptr, hxc::makeError("Timed out waiting for the web service to create the project."));
  }
  hxc::String const pubId = future.get();
  if (pubId.length() == 0) {
    return finish(nullptr, hxc::makeError("Project created but has blank id."));
  }
  auto [item, itemError] = makeItemFromPath(pubId + "/" + rootFileName);
  if (itemError) {
    hxc::cerr << "Project " << pubId << " created, but a file system item for its root file could not be created: "
              << itemError->message << std::endl;
    return finish(nullptr, hxc::makeError("Project created " + pubId +
                                          " but a file system item for its root file could not be created."));
  }
  return finish(item, nullptr);
}

FileSystem::Error VanethFileSystem::_createInProject(hxc::String const& projectPath, hxc::String const& path,
                                                     bool folder, ItemCompletion const& completion) {
  auto [project, projectError] = _controller->projectAtPath(projectPath);
  if (projectError || !project) {
    return hxc::makeError("No project corrsponding to given path.");
  }
  auto const item = makeFileSystemItem(project->pub_id + "/" + path, identifier());
  Error const error = folder ? createDirectoryAtPath(item->path) : createFileAtPath(item->path);
  if (completion) {
    completion(error ? nullptr : item, error);
  }
  return nullptr;
}

FileSystem::Error VanethFileSystem::createFileInProject(hxc::String const& projectPath, hxc::String const& path,
                                                        ItemCompletion const& completion) {
  return _createInProject(projectPath, path, false, completion);
}

FileSystem::Error VanethFileSystem::createFolderInProject(hxc::String const& projectPath, hxc::String const& path,
                                                          ItemCompletion const& completion) {
  return _createInProject(projectPath, path, true, completion);
}

} // namespace zd
