// zd::FileSystemManager: the process-wide registry of live file systems. An item names its file
// system by identifier only, so every holder of an item asks the manager for the file system
// registered under it. The manager registers the local file system ("local") when it starts, the
// cloud-project file system of the signed-in account while one is signed in (following the
// account's change observable), and the generic shared-location file system ("shared"), made
// afresh at every grant or removal (following the registration observable). It also finds the file
// system that holds a local path, provides the application's special folders and items' icons, and
// turns new bookmark data into an item.
//
// What it needs of the account, the cloud-project file system, the artwork and the shared
// locations comes through the interfaces of FileSystemManagerServices.h; the process-wide manager
// takes the services set by setGlobalServices before its first use, the shared locations being
// LocalSharedLocationServices over the process-wide bookmark cache unless others are set.
//
// Always held by a shared pointer; the observers it installs hold it weakly, so a change that
// arrives after it is gone does nothing.
//
// Threads: any thread may call every operation. One reader-writer lock (_registryLock) guards the
// registry, the three file-system members and the special-folder caches: lookups share it, changes
// take it alone for the moment of the swap, and no file system or service is ever called while it
// is held (a file system's operations may come back to the manager). Account updates are
// serialised by _accountMutex and shared-location recomputations by _sharedMutex; both are held
// while the services make or clean up file systems, so a service must not fire the observable
// that led to it from inside that call.
//
// Invariants (under _registryLock):
//   1. Nothing null is registered; a file system is registered under its own identifier, and its
//      entry's mount location is that file system's.
//   2. _localFileSystem and _cloudFileSystem are registered while they are non-null; no other
//      cloud-project file system is registered.
//   3. A special-folder cache holding an item, a non-empty path and no error never changes again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/filesystems/CloudFileSystemDatabases.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemManagerServices.h"

namespace hxc {
class Keychain;
}

namespace zd {

class LocalFileSystem;

class FileSystemManager : public std::enable_shared_from_this<FileSystemManager> {
public:
  using Error = FileSystem::Error;
  using Item = FileSystem::Item;
  // A special folder: its item, its local path and the error of finding or making it.
  using FolderResult = std::tuple<Item, hxc::String, Error>;

  struct Services {
    // The process-wide web account, asked afresh at every update; may give null.
    std::function<std::shared_ptr<FileSystemAccount>()> account;
    std::shared_ptr<CloudFileSystemFactory> cloudFileSystems;
    std::shared_ptr<FileSystemIcons> icons;
    std::shared_ptr<SharedLocationServices> sharedLocations;
    // Whether the application runs in the sandbox; empty: macOSSandboxEnabled.
    std::function<bool()> sandboxEnabled;
    // The keychain's service name, a reverse-domain identifier ending in "."; empty: the
    // application's (defaultKeychainIdentifier).
    hxc::String keychainIdentifier;
  };

  FileSystemManager() = default;
  FileSystemManager(FileSystemManager const&) = delete;
  FileSystemManager& operator=(FileSystemManager const&) = delete;
  ~FileSystemManager();

  // The services of the process-wide manager; they count only when set before its first use.
  static void setGlobalServices(Services services);
  // The process-wide manager, made and set up by the first call; null for good when that failed
  // (the line "Failed to create the global file system manager: " + message).
  [[nodiscard]] static std::shared_ptr<FileSystemManager> globalManager();

  // Sets the manager up; it must already be held by a shared pointer. Errors: "Keychain
  // identifier must start with '<prefix>'; given '<identifier>'".
  [[nodiscard]] Error init(Services services);

  // Follows the account: makes the cloud-project file system of a newly signed-in user, keeps the
  // one of the same user, and drops (and cleans up after) the one of a signed-out account.
  void updateAccountManager();

  // Registers a further file system (another storage provider) under its identifier, replacing
  // an earlier one of that identifier. Errors: "No file system given." and "The identifier '<id>'
  // is the manager's own." for "local", "shared" and the signed-in account's.
  [[nodiscard]] Error registerFileSystem(std::shared_ptr<FileSystem> const& fileSystem);

  [[nodiscard]] std::shared_ptr<FileSystem>
  fileSystemByIdentifier(hxc::String const& identifier) const;
  [[nodiscard]] std::shared_ptr<LocalFileSystem> localFileSystem() const;
  // Null while no account is signed in.
  [[nodiscard]] std::shared_ptr<FileSystem> vanethFileSystem() const;
  [[nodiscard]] bool isItemVanethItem(Item const& item) const;
  // The file system holding an absolute local path: a shared-location file system with a grant
  // covering it (inside the sandbox only); else the registered file system whose mount location
  // holds the path by whole components, the deepest one first (equal depths: the smaller
  // identifier in plain code-point order); else the local file system (null when it failed to
  // set up). The error is null.
  [[nodiscard]] std::pair<std::shared_ptr<FileSystem>, Error>
  fileSystemByLocalPath(hxc::String const& path) const;

  [[nodiscard]] static hxc::String imagesFolderName();
  [[nodiscard]] static hxc::String subfilesFolderName();

  // "Zendri-Custom-Packages", its "Bibtex" folder, and "Editor-Archive" of the application-support
  // folder, made when missing. A result with an item, a path and no error is kept and handed out
  // again without looking at the disk; anything else is worked out again at the next call.
  [[nodiscard]] FolderResult customTexIncludeDirectory() const;
  [[nodiscard]] FolderResult customBibtexIncludeDirectory() const;
  [[nodiscard]] FolderResult recentDocumentsArchiveDirectory() const;

  // The icon of an item: the platform's folder icon, the platform's icon of a file's local disk
  // path, or the unknown-file artwork when the item, its file system or the item on disk is
  // missing. Null without an icon service.
  [[nodiscard]] std::shared_ptr<Image> iconForItem(Item const& item) const;

  // ---- Shared locations ----

  // Observes the registration observable and makes the generic shared-location file system.
  // Always null.
  [[nodiscard]] Error platformInit();
  // Makes the generic shared-location file system afresh and registers it; on failure the member
  // is null and the registry keeps its earlier entry (the line "Failed to create the generic shared
  // App Group file system: " + message).
  void recomputeFileSystemsForFilesSharedByOtherApps();
  [[nodiscard]] std::shared_ptr<FileSystem> nonICloudFileSystem() const;
  // The generic shared-location file system when it holds the path; otherwise an error: "No SSB
  // file systems available.", "Path '<path>' does not belong to any file system (2).", "Path
  // '<path>' does not belong to an SSB file system.".
  [[nodiscard]] std::pair<std::shared_ptr<FileSystem>, Error>
  localSharedFileSystemByLocalPath(hxc::String const& path) const;
  // Registers the grant of the bookmark data and gives the item of the granted location and
  // whether it is a folder. The bookmark cache's error passes unchanged; "Failed to find a valid
  // file system for URL '<path>': " + cause and "Failed to find a init a file system item for URL
  // '<path>': " + cause come after the grant is removed again.
  [[nodiscard]] std::tuple<Item, bool, Error>
  registerSecurityScopedURLData(std::shared_ptr<hxc::Data> const& data);

  // The application's keychain identifier and the prefix that every one must begin with.
  [[nodiscard]] static hxc::String defaultKeychainIdentifier();
  [[nodiscard]] static hxc::String keychainIdentifierPrefix();

private:
  struct Entry {
    hxc::String identifier;
    std::string mountLocation; // UTF-8, resolved, without a trailing "/" (except "/" itself)
    size_t depth = 0;          // the mount location's number of components
    std::shared_ptr<FileSystem> fileSystem;
    bool sharedLocation = false;
  };
  struct FolderCache {
    Item item;
    hxc::String path;
    Error error;
    [[nodiscard]] bool complete() const { return !error && item && path.length() > 0; }
  };

  // Asks the file system for its identity, so with no lock held.
  [[nodiscard]] static Entry _makeEntry(std::shared_ptr<FileSystem> const& fileSystem,
                                        bool sharedLocation);
  // With the lock held alone.
  void _registerLocked(Entry entry);
  void _unregisterLocked(std::shared_ptr<FileSystem> const& fileSystem);

  // Runs compute outside the lock unless the cache is complete, and keeps what it gives unless
  // another thread completed the cache meanwhile.
  FolderResult _cachedFolder(FolderCache& cache,
                             std::function<void(FolderCache&)> const& compute) const;
  // Makes the item of the path through the file system and creates the folder when missing.
  static void _findOrCreateFolder(std::shared_ptr<FileSystem> const& fileSystem,
                                  hxc::String const& path, FolderCache& result);
  void _computeApplicationFolder(FolderCache& result, char const* name,
                                 char const* operation) const;
  [[nodiscard]] bool _sandboxEnabled() const;

  // Set by init before the manager is shared; read-only afterwards.
  Services _services;

  mutable std::shared_mutex _registryLock;
  std::map<hxc::String, Entry> _registry;            // guarded by _registryLock
  std::shared_ptr<LocalFileSystem> _localFileSystem; // guarded by _registryLock
  std::shared_ptr<FileSystem> _cloudFileSystem;      // guarded by _registryLock
  hxc::String _cloudIdentifier;                      // guarded by _registryLock; its identifier
  std::shared_ptr<FileSystem> _sharedFileSystem;     // guarded by _registryLock
  mutable FolderCache _customTexCache;               // guarded by _registryLock
  mutable FolderCache _customBibtexCache;            // guarded by _registryLock
  mutable FolderCache _archiveCache;                 // guarded by _registryLock

  std::shared_ptr<hxc::Deferred> _accountObserverToken;
  std::mutex _accountMutex; // serialises updateAccountManager
  std::mutex _sharedMutex;  // serialises recomputeFileSystemsForFilesSharedByOtherApps
  std::shared_ptr<hxc::Deferred> _registrationObserverToken;
  std::shared_ptr<hxc::Keychain> _keychain;
};

// The icon of an item through the process-wide manager (the unknown-file artwork's place is
// null when there is no manager).
[[nodiscard]] std::shared_ptr<Image>
iconForFileSystemItem(std::shared_ptr<FileSystemItem> const& item);

} // namespace zd
