// zd::FileSystemManager of FileSystemManager.h: the shared-location side. The generic
// shared-location file system ("shared") is made afresh at every grant or removal, so that its
// holders of the moment keep theirs while new lookups see the grants as they are now.
#include <string>

#include "common/core/Streams.h"
#include "core/filesystems/FileSystemManager.h"

namespace zd {

namespace {

// Ends with std::endl, so a line is flushed as soon as it is written.
void sharedLogLine(hxc::String const& line) {
  hxc::cerr << line.getStdString() << std::endl;
}

char const* const kSharedDescription = "Zendri allows you to open documents via the Files app. You "
                                       "can link files as well as folders offered by other "
                                       "apps with Zendri and work on them. Note that iCloud files "
                                       "are listed under their own storage section.";

} // namespace

// The manager must already be held by a shared pointer: otherwise weak_from_this gives an empty
// pointer and the observer below does nothing.
FileSystemManager::Error FileSystemManager::platformInit() {
  if (auto const sharedLocations = _services.sharedLocations) {
    if (auto const observable = sharedLocations->urlRegistrationObservable()) {
      // The manager keeps the observer's token, so a strong capture could keep the manager alive
      // through its own member. The block locks the weak pointer and holds the result for the
      // whole call, which keeps the plain pointer valid until the recomputation returns.
      std::weak_ptr<FileSystemManager> weak = weak_from_this();
      FileSystemManager* plain = this;
      _registrationObserverToken = observable->addObserverBlock([weak, plain](hxc::String const&) {
        auto strong = weak.lock();
        if (strong && plain) {
          plain->recomputeFileSystemsForFilesSharedByOtherApps();
        }
      });
    }
  }
  // Runs after the observer is installed, so a grant arriving in between is not missed, and the
  // file system is made without waiting for a first grant.
  recomputeFileSystemsForFilesSharedByOtherApps();
  return nullptr;
}

void FileSystemManager::recomputeFileSystemsForFilesSharedByOtherApps() {
  // Held from the making to the swap, so two concurrent changes cannot publish their file systems
  // in reverse order. The mutex is not recursive: firing the registration observable from inside
  // makeFileSystem would lock it twice on this thread.
  std::lock_guard<std::mutex> recompute(_sharedMutex);
  auto const sharedLocations = _services.sharedLocations;
  std::shared_ptr<FileSystem> made;
  Error error;
  if (!sharedLocations) {
    error = hxc::makeError("No shared locations are available.");
  } else {
    SharedLocationFileSystemSetup setup;
    setup.identifier = FileSystem::kIdentifierShared;
    setup.title = FileSystem::titleFromIdentifier(setup.identifier);
    setup.description = kSharedDescription;
    setup.mountLocation = sharedLocations->appGroupsURLPrefix();
    setup.excludedPrefixes = {sharedLocations->iCloudURLPrefix()};
    setup.icon = sharedLocations->sharedDocumentsIcon();
    std::tie(made, error) = sharedLocations->makeFileSystem(setup);
    // Success without a file system counts as a failure, so from here on a null error means that
    // made is set.
    if (!error && !made) {
      error = hxc::makeError("No file system was made.");
    }
  }
  if (error) {
    made.reset();
  }
  Entry entry = made ? _makeEntry(made, true) : Entry();
  std::shared_ptr<FileSystem> replaced; // released after the lock
  {
    std::unique_lock<std::shared_mutex> lock(_registryLock);
    // The member and the registry entry change under one lock, so no reader sees the new one
    // beside the old. After a failure the member is null even though lookups may still find the
    // earlier entry.
    replaced = std::move(_sharedFileSystem);
    _sharedFileSystem = made;
    // A failure leaves the earlier file system registered for the lookups.
    if (made) {
      _registerLocked(std::move(entry));
    }
  }
  if (error) {
    sharedLogLine("Failed to create the generic shared App Group file system: " + error->message);
  }
}

// Hands out a shared pointer copied under the lock, so the caller's file system outlives a later
// replacement.
std::shared_ptr<FileSystem> FileSystemManager::nonICloudFileSystem() const {
  std::shared_lock<std::shared_mutex> lock(_registryLock);
  return _sharedFileSystem;
}

std::pair<std::shared_ptr<FileSystem>, FileSystemManager::Error>
FileSystemManager::localSharedFileSystemByLocalPath(hxc::String const& path) const {
  // Taken once and returned on success, so the result is non-null even if a recomputation clears
  // the member meanwhile.
  auto const shared = nonICloudFileSystem();
  if (!shared) {
    return {nullptr, hxc::makeError("No SSB file systems available.")};
  }
  auto const [fileSystem, error] = fileSystemByLocalPath(path);
  if (error) {
    return {nullptr, hxc::makeError("Path '" + path + "' does not belong to any file system (1).")};
  }
  if (!fileSystem) {
    return {nullptr, hxc::makeError("Path '" + path + "' does not belong to any file system (2).")};
  }
  // Compares identifiers, not pointers, because a recomputation between the two lookups may have
  // swapped the instance. A path that no grant covers may resolve to "local", which differs from
  // "shared" and ends in the error below.
  if (fileSystem->identifier() == shared->identifier()) {
    return {shared, nullptr};
  }
  return {nullptr, hxc::makeError("Path '" + path + "' does not belong to an SSB file system.")};
}

// Call with neither _sharedMutex nor _registryLock held: registering and removing a grant both
// lead back into the recomputation, which takes them.
std::tuple<FileSystemManager::Item, bool, FileSystemManager::Error>
FileSystemManager::registerSecurityScopedURLData(std::shared_ptr<hxc::Data> const& data) {
  auto const sharedLocations = _services.sharedLocations;
  if (!sharedLocations) {
    return {nullptr, false, hxc::makeError("No shared locations are available.")};
  }
  // The cache registers the grant and fires the observable, which recomputes on this thread.
  auto const [virtualPath, error] = sharedLocations->registerSecurityScopedURLData(data);
  if (error) {
    return {nullptr, false, error};
  }
  // A grant that gives no item is of no use to the caller: it is not left registered.
  auto const fail = [&](hxc::String const& message) -> std::tuple<Item, bool, Error> {
    // The removal fires the observable too, so the shared file system is made again without the
    // grant. An error here is only logged, and the caller still gets the original cause.
    if (Error undoError = sharedLocations->unregisterVirtualPath(virtualPath)) {
      sharedLogLine("Failed to remove the grant of '" + virtualPath + "' again: " + undoError->message);
    }
    return {nullptr, false, hxc::makeError(message)};
  };
  auto const [fileSystem, lookupError] = localSharedFileSystemByLocalPath(virtualPath);
  if (lookupError) {
    return fail("Failed to find a valid file system for URL '" + virtualPath +
                "': " + lookupError->message);
  }
  auto const [item, itemError] = fileSystem->makeItemFromPath(virtualPath);
  if (itemError || !item) {
    hxc::String const cause = itemError ? itemError->message : hxc::String("no item");
    return fail("Failed to find a init a file system item for URL '" + virtualPath + "': " + cause);
  }
  // Existence does not decide the outcome: the item is returned either way, with the folder flag
  // as the file system reports it.
  auto const [exists, isDirectory] = fileSystem->itemExistsAndIsDirectory(item);
  (void)exists;
  return {item, isDirectory, nullptr};
}

} // namespace zd
