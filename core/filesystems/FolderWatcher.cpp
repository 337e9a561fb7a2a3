// The folder watcher's base and cached folders of zd::FileSystem.
#include "core/filesystems/FileSystem.h"

namespace zd {

// The observable is made only for a non-null item, so observers can be added only after init has
// returned null.
FileSystem::Error FileSystem::FolderWatcher::init(Item const& folderItem) {
  _folderItem = folderItem;
  if (!folderItem) {
    return hxc::makeError("Cannot set up an observer for a nil name.");
  }
  _observable = std::make_shared<hxc::BaseObservable<>>();
  return nullptr;
}

std::pair<std::shared_ptr<FileSystem::FolderWatcher>, FileSystem::Error> FileSystem::watcherForFolderAtPath(
    hxc::String const&) {
  return {nullptr, hxc::makeError("File system watchers are implemented per concrete file system.")};
}

std::pair<std::shared_ptr<FileSystem::CachedFolder>, FileSystem::Error> FileSystem::cachedFolderAtPath(
    hxc::String const& path) {
  auto [watcher, watcherError] = watcherForFolderAtPath(path);
  if (watcherError || !watcher) {
    hxc::String const reason = watcherError ? watcherError->message : hxc::String("");
    return {nullptr,
            hxc::makeError(hxc::String("Cannot create a cached folder as watcher could not be created: ") + reason)};
  }
  auto cachedFolder = std::make_shared<CachedFolder>();
  if (auto error = cachedFolder->init(watcher, shared_from_this())) {
    return {nullptr, error};
  }
  return {cachedFolder, nullptr};
}

FileSystem::Error FileSystem::CachedFolder::init(std::shared_ptr<FolderWatcher> const& watcher,
                                                 std::shared_ptr<FileSystem> const& fileSystem) {
  _watcher = watcher;
  _fileSystem = fileSystem;
  if (!watcher) {
    return hxc::makeError("Cannot set up an cached folder using nil watcher.");
  }
  // A null file system yields the default pair {false, false} and fails the same test as a missing
  // folder or a plain file.
  auto const [exists, isFolder] =
      fileSystem ? fileSystem->itemExistsAndIsDirectory(watcher->folderItem()) : std::pair<bool, bool>();
  if (!exists || !isFolder) {
    return hxc::makeError("Cannot set up an cached folder for a folder that does not exist.");
  }
  // The block holds a weak pointer, so the watcher does not keep this folder alive and a late
  // notification does nothing. The object must already be owned by a shared_ptr, or the pointer is
  // empty.
  std::weak_ptr<CachedFolder> weakSelf = weak_from_this();
  // Registered before the first update, so a change made during that listing still triggers
  // another one.
  _observerToken = watcher->observable()->addObserverBlock([weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->update();
    }
  });
  update();
  return nullptr;
}

// Rebuilds the list under the lock that files takes too, so no caller sees it half filled.
void FileSystem::CachedFolder::update() {
  std::lock_guard<std::mutex> lock(_mutex);
  _update();
}

FileSystem::Items FileSystem::CachedFolder::files() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _files;
}

void FileSystem::CachedFolder::_update() {
  // Cleared before listing, so after a failed listing files returns an empty list, not the
  // previous one.
  _files.clear();
  auto [entries, error] = _fileSystem->contentsOfDirectory(_watcher->folderItem());
  if (error) {
    return;
  }
  for (auto const& entry : entries) {
    if (!_fileSystem->itemExistsAtPathAndIsDirectory(entry->path).second) {
      _files.push_back(entry);
    }
  }
}

} // namespace zd
