#include "core/filesystems/LocalSharedFileSystemFolderWatcher.h"

#include "common/core/Streams.h"
#include "common/system/CoreFoundationLocalFileSystemWatcher.h"

namespace zd {

LocalSharedFileSystemFolderWatcher::~LocalSharedFileSystemFolderWatcher() { _stopWatching(); }

FileSystem::Error LocalSharedFileSystemFolderWatcher::init(FileSystem::Item const& item,
                                                           std::shared_ptr<LocalSharedFileSystem> const& fileSystem) {
  if (FileSystem::Error error = FolderWatcher::init(item)) {
    return error;
  }
  _item = item;
  _fileSystem = fileSystem;
  std::weak_ptr<LocalSharedFileSystemFolderWatcher> weakSelf =
      std::static_pointer_cast<LocalSharedFileSystemFolderWatcher>(shared_from_this());
  _registrationToken = LocalSharedFileSystem::urlRegistrationObservable()->addObserverBlock([weakSelf](hxc::String) {
    auto self = weakSelf.lock();
    if (!self) {
      return;
    }
    self->refreshWatcher();
    if (!self->_backend) {
      self->observable()->notify();
    }
  });
  refreshWatcher();
  return nullptr;
}

void LocalSharedFileSystemFolderWatcher::refreshWatcher() {
  auto fileSystem = _fileSystem.lock();
  if (!fileSystem) {
    return;
  }
  hxc::String const diskPath = fileSystem->localDiskPathForItem(_item);
  // Accessible: covered by a grant, and the folder itself inside it on disk.
  bool accessible = diskPath.length() > 0 && fileSystem->isItemAccessible(_item);
  if (accessible) {
    auto const lookup = fileSystem->cache()->registeredURLForVirtualPath(fileSystem->virtualPathForItem(_item));
    accessible = !LocalSharedFileSystem::checkLookupStaysInGrant(lookup, true);
  }
  if (accessible && !_backend) {
    auto const cache = fileSystem->cache();
    sandbox::URLRef const url = sandbox::URL::fileURLWithPath(diskPath);
    if (!cache->startAccessingURL(url)) {
      return;
    }
    std::weak_ptr<LocalSharedFileSystemFolderWatcher> weakSelf =
        std::static_pointer_cast<LocalSharedFileSystemFolderWatcher>(shared_from_this());
    auto backend = std::make_shared<hxc::CoreFoundationLocalFileSystemWatcher>();
    FileSystem::Error error = backend->init(diskPath, [weakSelf] {
      if (auto self = weakSelf.lock()) {
        self->observable()->notify();
      }
    });
    if (error) {
      hxc::cerr << "LocalSharedFileSystemFolderWatcher:init(): Failed to create a folder watcher backend: "
                << error->message.getStdString() << std::endl;
      // No watching, so no access held either.
      cache->stopAccessingURL(url);
      return;
    }
    _backend = backend;
    _cache = cache;
    _accessURL = url;
  } else if (!accessible && _backend) {
    _stopWatching();
  }
}

void LocalSharedFileSystemFolderWatcher::_stopWatching() {
  if (!_backend) {
    return;
  }
  _backend.reset();
  // A grant that is gone took its count with it: nothing left to give back.
  if (_cache && _accessURL && !_cache->registeredURLForLocalDiskPath(_accessURL->path()).error) {
    _cache->stopAccessingURL(_accessURL);
  }
  _cache.reset();
  _accessURL.reset();
}

} // namespace zd
