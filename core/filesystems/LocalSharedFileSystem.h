// zd::LocalSharedFileSystem: the file system over the shared locations, the folders and files
// the user granted (held by the bookmark cache, LocalSharedFileSystemCache). An item's path is
// relative to the mount location; its virtual path is the mount location joined with it, and
// the cache maps that to the physical path on disk. Folders above registered locations exist
// by implication (folderExistenceImplied) and list the next components towards them.
//
// Every operation that touches the disk looks the grant up, starts counted access through the
// cache, checks that the real path stays inside the grant, does the work and stops the access
// again before it returns (openFileAtPath keeps one access until closeItem). Writes and removals
// never follow a final symbolic link: a link inside a grant is replaced or removed itself.
//
// Implemented in LocalSharedFileSystem.cpp (registration, items, listing),
// LocalSharedFileSystemItems.cpp (reading, writing and changing items) and
// LocalSharedFileSystemFolderWatcher.cpp (the watcher).
//
// Threads: no lock of its own and no queue; every operation runs on the calling thread and
// calls its completion before it returns. The registration observable is process-wide, made
// under std::call_once, and notifies on the registering thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/filesystems/LocalFileSystem.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"

namespace zd {

class LocalSharedFileSystem : public LocalFileSystem {
public:
  using URLRef = sandbox::URLRef;

  // One registered location as the interface lists it.
  struct URL {
    hxc::String path;            // the virtual path
    hxc::String fileSystemMount; // empty when listed from the whole cache
    int64_t linkDate = 0;
    int32_t type = 1;            // 0 a folder on disk, 1 otherwise
    bool available = true;       // false while the location cannot be reached (unplugged)
    hxc::String hostPath;        // outside the sandbox, for a document store's grant; else empty

    [[nodiscard]] hxc::String linkDateString() const;
    [[nodiscard]] hxc::String relativePath() const;
  };

  LocalSharedFileSystem() = default;

  // Over the process-wide cache.
  [[nodiscard]] Error init(hxc::String const& identifier, hxc::String const& title, hxc::String const& description,
                           hxc::String const& mountLocation, std::vector<hxc::String> const& excludedPrefixes,
                           std::shared_ptr<Image> const& icon);
  // Over the given cache (tests, tools).
  [[nodiscard]] Error init(hxc::String const& identifier, hxc::String const& title, hxc::String const& description,
                           hxc::String const& mountLocation, std::vector<hxc::String> const& excludedPrefixes,
                           std::shared_ptr<Image> const& icon, std::shared_ptr<LocalSharedFileSystemCache> const& cache);

  [[nodiscard]] std::shared_ptr<LocalSharedFileSystemCache> const& cache() const { return _cache; }
  [[nodiscard]] hxc::String fileSystemDescription() const { return _fileSystemDescription; }
  [[nodiscard]] std::vector<hxc::String> excludedPrefixes() const { return _excludedPrefixes; }

  // ---- Class settings ----
  [[nodiscard]] static hxc::String rootLocalPathAsMountLocation() { return "/"; }
  [[nodiscard]] static hxc::String defaultAppGroupsURLPrefix() { return "/"; }
  [[nodiscard]] static hxc::String defaultICloudURLPrefix() { return "/"; }
  [[nodiscard]] static uint64_t bookmarkResolutionOptions() { return sandbox::kBookmarkResolutionWithSecurityScope; }
  [[nodiscard]] static uint64_t bookmarkCreationOptions() { return sandbox::kBookmarkCreationWithSecurityScope; }

  // ---- Registration ----
  // The process-wide observable: the new virtual path after a registration, "" after a removal.
  [[nodiscard]] static std::shared_ptr<hxc::BaseObservable<hxc::String>> urlRegistrationObservable();
  [[nodiscard]] static std::pair<std::shared_ptr<hxc::Data>, Error> createBookmarkDataForURL(URLRef const& url);
  // Resolves, checks and registers the location in the process-wide cache, then notifies.
  [[nodiscard]] static std::pair<hxc::String, Error> registerSecurityScopedURLData(
      std::shared_ptr<hxc::Data> const& data);
  // The same against the given cache.
  [[nodiscard]] static std::pair<hxc::String, Error> registerSecurityScopedURLData(
      std::shared_ptr<hxc::Data> const& data, std::shared_ptr<LocalSharedFileSystemCache> const& cache);
  [[nodiscard]] static Error unregisterSecurityScopedURL(URL const& record);
  [[nodiscard]] static Error unregisterSecurityScopedURL(URL const& record,
                                                         std::shared_ptr<LocalSharedFileSystemCache> const& cache);
  [[nodiscard]] static std::vector<URL> allRegisteredURLs();
  [[nodiscard]] static std::vector<URL> allRegisteredURLs(std::shared_ptr<LocalSharedFileSystemCache> const& cache);
  [[nodiscard]] std::vector<URL> registeredURLsMatchingCriteria(hxc::String const& base,
                                                                std::vector<hxc::String> const& excluded) const;
  [[nodiscard]] std::vector<URL> registeredURLs() const;

  // ---- Items ----
  [[nodiscard]] static std::shared_ptr<Image> sharedDocumentsIcon();
  [[nodiscard]] hxc::String virtualPathForItem(Item const& item) const;
  [[nodiscard]] bool doesItemHaveValidSSB(Item const& item);
  [[nodiscard]] bool folderExistenceImplied(hxc::String const& path);

  std::shared_ptr<Image> icon() const override { return _fileSystemIcon; }
  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override;
  // Empty when no grant covers the item or its folder leads out of the grant on disk.
  hxc::String localDiskPathForItem(Item const& item) const override;
  std::pair<std::shared_ptr<FolderWatcher>, Error> watcherForFolderAtPath(hxc::String const& path) override;
  bool isItemAccessible(Item const& item) override;
  std::pair<bool, bool> itemExistsAndIsDirectory(Item const& item) override;
  std::pair<std::shared_ptr<FileSystemItemMetadata>, Error> metadataForItem(Item const& item) override;
  std::pair<Items, Error> contentsOfDirectoryImpl(Item const& folderItem) override;

  // ---- Reading, writing and changing ----
  Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) override;
  Error closeItem(Item const& item, ErrorCompletion const& completion) override;
  void writeData(std::shared_ptr<hxc::Data> const& data, hxc::String const& path, bool overwrite,
                 ErrorCompletion const& completion) override;
  // None: every copied file goes through writeData and its checks against the grants.
  std::shared_ptr<WriteBatch> makeWriteBatch() override { return nullptr; }
  // The path as a physical one (a disk path under a grant), else as an item path.
  void readData(hxc::String const& path, DataCompletion const& completion) override;
  Error createFileAtPath(hxc::String const& path) override;
  Error createDirectoryAtPath(hxc::String const& path) override;
  Error removeItem(Item const& item) override;
  // Always the copy-then-remove of the abstract file system, through the checked operations
  // above (never the local file system's rename on unchecked disk paths).
  void moveItem(Item const& item, std::shared_ptr<FileSystem> const& sourceFileSystem,
                hxc::String const& destinationPath, ErrorCompletion const& completion) override;
  Error createProject(hxc::String const& rootFileName, hxc::String const& title, hxc::String const& description,
                      ItemCompletion const& completion) override;
  Error createFileInProject(hxc::String const& folderPath, hxc::String const& name,
                            ItemCompletion const& completion) override;
  Error createFolderInProject(hxc::String const& folderPath, hxc::String const& name,
                              ItemCompletion const& completion) override;

  // Null when the lookup's item lies inside its grant on disk (see checkRealPathInsideGrant).
  [[nodiscard]] static Error checkLookupStaysInGrant(LocalSharedFileSystemCache::RegisteredURLLookup const& lookup,
                                                     bool followFinalLink);

private:
  std::shared_ptr<Image> _fileSystemIcon;
  std::vector<hxc::String> _excludedPrefixes;
  hxc::String _fileSystemDescription;
  std::shared_ptr<LocalSharedFileSystemCache> _cache;
};

} // namespace zd
