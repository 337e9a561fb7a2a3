/*
 * Turns a signal from the controller's observable into two fresh folder listings and publishes
 * them together. The subfiles listing runs first, its callback starts the images listing, and that
 * one's callback dispatches both results to the application queue. A listing that cannot be made
 * still reaches its callback, as an empty list, so the chain goes on and old entries are replaced.
 * Call init before updatePathCache, since publishing uses the observable created there.
 */
#include "core/workspace/WorkspaceFileManager.h"

#include <set>

#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

bool WorkspaceFileManager::isIntermediateExtension(hxc::String const& extension) {
  // Entries are lower case without a dot because the lookup lowercases its input: "AUX" becomes
  // "aux" and matches, while ".aux" would not.
  static std::set<hxc::String> const kIntermediate = {
      "aux", "log", "toc", "lot", "lof", "loa", "bbl", "blg", "bcf", "out", "nlo", "nls",
      "brf", "lol", "idx", "ilg", "ind", "glo", "snm", "nav", "xyc", "bb", "gnuplot", "table"};
  return kIntermediate.count(extension.lowercase()) > 0;
}

std::shared_ptr<hxc::BaseError<>> WorkspaceFileManager::init(
    std::shared_ptr<WorkspaceController> const& controller, std::shared_ptr<hxc::BaseObservable<>> const& controllerObservable) {
  // The observer block is kept by an observable this object holds, so capturing a shared pointer
  // would form a cycle and keep the manager alive.
  std::weak_ptr<WorkspaceFileManager> weak = shared_from_this();
  _controller = controller;
  _controllerObservable = controllerObservable;
  _observable = std::make_shared<hxc::BaseObservable<>>();
  if (_controllerObservable) {
    _observerToken = _controllerObservable->addObserverBlock([weak] {
      if (auto manager = weak.lock()) {
        manager->updatePathCache();
      }
    });
  }
  return nullptr;
}

WorkspaceFileManager::Items WorkspaceFileManager::subfiles() const {
  // The copy is made under the lock, so a caller can iterate it while a later update replaces the
  // member.
  std::lock_guard lock(_listMutex);
  return _subfiles;
}

WorkspaceFileManager::Items WorkspaceFileManager::images() const {
  std::lock_guard lock(_listMutex);
  return _images;
}

void WorkspaceFileManager::updatePathCache() {
  auto self = shared_from_this();
  std::weak_ptr<WorkspaceFileManager> weak = self;
  calculateAllRelativeFilePaths(kWorkspaceFileManagerSubfiles, [weak](Items subfiles) {
    auto manager = weak.lock();
    if (!manager) {
      return;
    }
    manager->calculateAllRelativeFilePaths(kWorkspaceFileManagerImages, [weak, subfiles](Items images) {
      hxc::QueueManager::applicationQueue()->dispatch([weak, subfiles, images] {
        auto again = weak.lock();
        if (!again) {
          return;
        }
        {
          // One lock covers both assignments, so the pair changes together. The scope ends before
          // notify because std::mutex is not recursive: an observer calling subfiles() or images()
          // on this thread would otherwise deadlock.
          std::lock_guard lock(again->_listMutex);
          again->_subfiles = subfiles;
          again->_images = images;
        }
        again->_observable->notify();
      });
    });
  });
}

void WorkspaceFileManager::calculateAllRelativeFilePaths(WorkspaceFileManagerSubfileType type,
                                                         std::function<void(Items)> const& callback) {
  Items result;
  // Capturing by reference works because finish runs only before this method returns.
  auto finish = [&callback, &result] {
    if (callback) {
      callback(result);
    }
  };
  auto controller = _controller.lock();
  auto workspace = controller ? controller->workspace() : nullptr;
  if (!workspace || workspace->unsavedWorkspace()) {
    finish();
    return;
  }
  auto rootItem = workspace->item();
  auto fileSystem = FileSystemManager::globalManager()->fileSystemByIdentifier(rootItem->fileSystemIdentifier);
  if (!fileSystem) {
    hxc::cerr << "[WorkspaceFileManager calculateAllRelativeFilePaths] (1) File system nil for " << rootItem->identifier()
              << std::endl;
    finish();
    return;
  }
  // The folder is a sibling of the root file: for /p/main.tex it is /p/ plus the images or
  // subfiles folder name.
  hxc::String const folder = rootItem->path.stringByDeletingLastPathComponent().stringByAppendingPathComponent(
      type == kWorkspaceFileManagerImages ? FileSystemManager::imagesFolderName() : FileSystemManager::subfilesFolderName());
  auto [folderItem, error] = fileSystem->makeItemFromPath(folder);
  if (error || !folderItem) {
    hxc::cerr << "[WorkspaceFileManager calculateAllRelativeFilePaths] (2) File system nil for " << rootItem->identifier()
              << std::endl;
    finish();
    return;
  }
  auto [entries, listError] = fileSystem->contentsOfDirectory(folderItem);
  if (listError) {
    entries.clear();
  }
  auto root = controller->rootDocumentCommon();
  std::set<hxc::String> taken;
  for (auto const& entry : entries) {
    if (!entry || isIntermediateExtension(entry->path.pathExtension()) || !root) {
      continue;
    }
    // The relative path serves only as a filter key; the result keeps the item itself. An empty
    // path is dropped, and of two equal paths the first listed wins.
    hxc::String const relative = root->pathRelativeToMyDirectory(fileSystem->localDiskPathForItem(entry));
    if (relative.length() == 0 || !taken.insert(relative).second) {
      continue;
    }
    result.push_back(entry);
  }
  finish();
}

} // namespace zd
