// zd::LocalSharedFileSystemFolderWatcher: the folder watcher of the shared-location file system.
// It watches the folder's physical path (the common library's kernel-event watcher, on the main
// thread) only while the folder is accessible: covered by a grant and, on disk, inside it. While
// it watches it holds one counted access on the grant. It follows every registration and removal
// of a grant (the registration observable): it starts watching when the folder has become
// accessible, and stops (giving the access back) when it no longer is, firing its observable
// once after every grant change that leaves it unwatched.
//
// States: Idle (no backend, no access held) and Watching (backend, one access). Destroying a
// Watching watcher gives its access back. Threads: grants change and events arrive on the main
// thread; the watcher has no lock, and its closures hold it weakly.
#pragma once

#include <memory>

#include "core/filesystems/LocalSharedFileSystem.h"

namespace hxc {
class CoreFoundationLocalFileSystemWatcher;
}

namespace zd {

class LocalSharedFileSystemFolderWatcher : public FileSystem::FolderWatcher {
public:
  LocalSharedFileSystemFolderWatcher() = default;
  ~LocalSharedFileSystemFolderWatcher();

  // Must already live in a shared pointer.
  [[nodiscard]] FileSystem::Error init(FileSystem::Item const& item,
                                       std::shared_ptr<LocalSharedFileSystem> const& fileSystem);
  void refreshWatcher();
  [[nodiscard]] bool isWatching() const { return _backend != nullptr; }

private:
  void _stopWatching();

  std::shared_ptr<hxc::CoreFoundationLocalFileSystemWatcher> _backend;
  std::weak_ptr<LocalSharedFileSystem> _fileSystem;
  FileSystem::Item _item;
  std::shared_ptr<hxc::Deferred> _registrationToken;
  // The grant cache and the URL the held access was started with, to give it back.
  std::shared_ptr<LocalSharedFileSystemCache> _cache;
  sandbox::URLRef _accessURL;
};

} // namespace zd
