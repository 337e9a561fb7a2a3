// zd::FileSystemManager of FileSystemManager.h: creation, the registry, the account and the
// lookups. The shared-location side is in FileSystemManagerShared.cpp.
#include "core/filesystems/FileSystemManager.h"

#include <mutex>
#include <string>
#include <vector>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/BuildMode.h"
#include "common/system/Keychain.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "common/system/ServerTable.h"
#include "core/settings/SandboxFlag.h"

namespace zd {

namespace {

void logLine(hxc::String const& line) {
  hxc::cerr << line.getStdString() << std::endl;
}

// A function-local static is built on first use, so this also works when called from another
// file's static initialiser.
std::mutex& globalServicesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold globalServicesMutex while they use the returned reference.
FileSystemManager::Services& globalServices() {
  static FileSystemManager::Services services;
  return services;
}

// Whether the path has an empty, "." or ".." component (or a trailing "/") to resolve.
bool needsResolving(std::string const& path) {
  size_t start = 0;
  // The bound includes path.size() so that a trailing "/" yields one last empty component: "/a/"
  // splits into "", "a" and "".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string_view const component(path.data() + start, end - start);
    // The empty piece before the first "/" of an absolute path is normal and needs no resolving.
    bool const leading = start == 0 && end == 0 && !path.empty();
    if ((component.empty() && !leading) || component == "." || component == "..") {
      // The root alone also ends in an empty component but is already in its final form.
      return path != "/";
    }
    start = end + 1;
  }
  return false;
}

// The path with empty and "." components dropped and ".." cancelling the component before it (at
// the top of an absolute path it stays at "/"); without a trailing "/".
std::string resolvedPath(std::string const& path) {
  if (!needsResolving(path)) {
    return path;
  }
  bool const absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string component = path.substr(start, end - start);
    if (component == "..") {
      // A ".." removes a real component but not another "..", so the relative path "a/../../b"
      // becomes "../b". In an absolute path there is nothing above the root, so "/../a" becomes
      // "/a".
      if (!components.empty() && components.back() != "..") {
        components.pop_back();
      } else if (!absolute) {
        components.push_back(component);
      }
    } else if (!component.empty() && component != ".") {
      components.push_back(std::move(component));
    }
    start = end + 1;
  }
  // The root "/" is already in the result, so the first component is added without a separator.
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < components.size(); ++i) {
    result += (i == 0 ? "" : "/") + components[i];
  }
  return result;
}

// Whether a mount location holds a resolved path, by whole components.
bool mountHolds(std::string const& mount, std::string const& path) {
  if (mount.empty()) {
    return false;
  }
  // Handled apart because the boundary test below would look for a "/" right after the mount,
  // which "/a" does not have at that position.
  if (mount == "/") {
    return !path.empty() && path[0] == '/';
  }
  // The mount must end where a component ends: "/a/b" holds "/a/b" and "/a/b/c" but not "/a/bc".
  return path.size() >= mount.size() && path.compare(0, mount.size(), mount) == 0 &&
         (path.size() == mount.size() || path[mount.size()] == '/');
}

// Counts the places where a component starts: 2 for "/a/b", 0 for "/".
size_t componentCount(std::string const& resolved) {
  size_t count = 0;
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (resolved[i] != '/' && (i == 0 || resolved[i - 1] == '/')) {
      ++count;
    }
  }
  return count;
}

} // namespace

FileSystemManager::~FileSystemManager() = default;

// ---- Creation ----

void FileSystemManager::setGlobalServices(Services services) {
  std::lock_guard<std::mutex> lock(globalServicesMutex());
  // Takes effect only before the first globalManager call, which copies the services once.
  globalServices() = std::move(services);
}

// Creates the manager on the first call and returns the same one afterwards. If init fails the
// once flag is still spent, so later calls return null without trying again.
std::shared_ptr<FileSystemManager> FileSystemManager::globalManager() {
  static std::once_flag once;
  static std::shared_ptr<FileSystemManager> manager;
  std::call_once(once, [] {
    Services services;
    {
      // The services are copied out so that init, which calls into them, does not run under this
      // mutex.
      std::lock_guard<std::mutex> lock(globalServicesMutex());
      services = globalServices();
    }
    if (!services.sharedLocations) {
      services.sharedLocations = std::make_shared<LocalSharedLocationServices>();
    }
    // Must be owned by a shared pointer before init, which takes a weak pointer to itself for the
    // account observer.
    auto created = std::make_shared<FileSystemManager>();
    if (Error error = created->init(std::move(services))) {
      logLine("Failed to create the global file system manager: " + error->message);
      return;
    }
    manager = created;
  });
  return manager;
}

hxc::String FileSystemManager::keychainIdentifierPrefix() {
  return "com.zendri.";
}

hxc::String FileSystemManager::defaultKeychainIdentifier() {
  return keychainIdentifierPrefix() + hxc::currentAppNamespace().dottedName + ".";
}

// Registers the local file system, connects the account, opens the keychain and then runs the
// platform's part. A local file system that cannot be set up is logged and left out; a keychain
// identifier with the wrong prefix makes init fail.
FileSystemManager::Error FileSystemManager::init(Services services) {
  _services = std::move(services);

  auto local = std::make_shared<LocalFileSystem>();
  if (Error error = local->init()) {
    logLine("Failed to set up local file system: " + error->message);
    local.reset();
  }
  if (local) {
    // Built before locking because _makeEntry calls into the file system.
    Entry entry = _makeEntry(local, false);
    std::unique_lock<std::shared_mutex> lock(_registryLock);
    _localFileSystem = local;
    _registerLocked(std::move(entry));
  }

  // A missing account is neither observed nor asked (updateAccountManager reports it).
  if (auto account = _services.account ? _services.account() : nullptr) {
    if (auto observable = account->accountChangeObservable()) {
      // The observer block holds the manager weakly so that it does not keep it alive; the lock
      // inside the block keeps it alive for the length of the update.
      std::weak_ptr<FileSystemManager> weak = weak_from_this();
      FileSystemManager* plain = this;
      _accountObserverToken = observable->addObserverBlock([weak, plain] {
        auto strong = weak.lock();
        if (strong && plain) {
          plain->updateAccountManager();
        }
      });
    }
  }
  // Takes in the account's present state once, without waiting for a change to be announced.
  updateAccountManager();

  hxc::String const identifier = _services.keychainIdentifier.length() > 0
                                     ? _services.keychainIdentifier
                                     : defaultKeychainIdentifier();
  hxc::String const prefix = keychainIdentifierPrefix();
  if (!identifier.hasPrefix(prefix)) {
    return hxc::makeError("Keychain identifier must start with '" + prefix + "'; given '" +
                          identifier + "'");
  }
  auto keychain = std::make_shared<hxc::Keychain>();
  (void)keychain->safeInit(identifier);
  _keychain = keychain;

  return platformInit();
}

// ---- The registry ----

FileSystemManager::Entry
FileSystemManager::_makeEntry(std::shared_ptr<FileSystem> const& fileSystem, bool sharedLocation) {
  Entry entry;
  entry.identifier = fileSystem->identifier();
  std::string const mount = fileSystem->mountLocation().getStdString();
  // Stored resolved because lookups compare it with resolved paths: "/a/./b/" is kept as "/a/b",
  // with depth 2.
  entry.mountLocation = mount.empty() ? mount : resolvedPath(mount);
  entry.depth = componentCount(entry.mountLocation);
  entry.fileSystem = fileSystem;
  // A LocalSharedFileSystem is marked as a shared location whatever the caller passed.
  entry.sharedLocation =
      sharedLocation || std::dynamic_pointer_cast<LocalSharedFileSystem>(fileSystem) != nullptr;
  return entry;
}

// The caller holds _registryLock exclusively. An entry with the same identifier is replaced.
void FileSystemManager::_registerLocked(Entry entry) {
  hxc::String const identifier = entry.identifier;
  _registry[identifier] = std::move(entry);
}

// The caller holds _registryLock exclusively. The search goes by pointer, so another file system
// that has taken over the same identifier is not removed by mistake.
void FileSystemManager::_unregisterLocked(std::shared_ptr<FileSystem> const& fileSystem) {
  for (auto it = _registry.begin(); it != _registry.end(); ++it) {
    if (it->second.fileSystem == fileSystem) {
      _registry.erase(it);
      return;
    }
  }
}

FileSystemManager::Error
FileSystemManager::registerFileSystem(std::shared_ptr<FileSystem> const& fileSystem) {
  if (!fileSystem) {
    return hxc::makeError("No file system given.");
  }
  Entry entry = _makeEntry(fileSystem, false);
  std::unique_lock<std::shared_mutex> lock(_registryLock);
  // Replacing one of these entries would leave the registry out of step with the manager's own
  // members. The cloud identifier counts only while a cloud file system is held. Other identifiers
  // may be registered again, and the newest wins.
  bool const own = entry.identifier == FileSystem::kIdentifierLocal ||
                   entry.identifier == FileSystem::kIdentifierShared ||
                   (_cloudFileSystem && entry.identifier == _cloudIdentifier);
  if (own) {
    return hxc::makeError("The identifier '" + entry.identifier + "' is the manager's own.");
  }
  _registerLocked(std::move(entry));
  return nullptr;
}

std::shared_ptr<FileSystem>
FileSystemManager::fileSystemByIdentifier(hxc::String const& identifier) const {
  std::shared_lock<std::shared_mutex> lock(_registryLock);
  auto it = _registry.find(identifier);
  return it == _registry.end() ? nullptr : it->second.fileSystem;
}

std::shared_ptr<LocalFileSystem> FileSystemManager::localFileSystem() const {
  std::shared_lock<std::shared_mutex> lock(_registryLock);
  return _localFileSystem;
}

std::shared_ptr<FileSystem> FileSystemManager::vanethFileSystem() const {
  std::shared_lock<std::shared_mutex> lock(_registryLock);
  return _cloudFileSystem;
}

bool FileSystemManager::isItemVanethItem(Item const& item) const {
  if (!item) {
    return false;
  }
  // Reads the member directly below instead of calling vanethFileSystem, since a thread must not
  // lock a shared_mutex it already holds.
  std::shared_lock<std::shared_mutex> lock(_registryLock);
  if (!_cloudFileSystem) {
    return false;
  }
  auto it = _registry.find(item->fileSystemIdentifier);
  return it != _registry.end() && it->second.fileSystem == _cloudFileSystem;
}

// A function given in the services takes precedence over the platform's own answer.
bool FileSystemManager::_sandboxEnabled() const {
  return _services.sandboxEnabled ? _services.sandboxEnabled() : macOSSandboxEnabled();
}

// Chooses in three steps: a shared location that grants access to the path (only under the
// sandbox), then the deepest mount holding it, then the local file system. The error is null on
// every path, while the file system can be null if the local one was not set up.
std::pair<std::shared_ptr<FileSystem>, FileSystemManager::Error>
FileSystemManager::fileSystemByLocalPath(hxc::String const& path) const {
  std::string const resolved = resolvedPath(path.getStdString());
  std::vector<std::shared_ptr<FileSystem>> sharedLocations;
  std::shared_ptr<FileSystem> deepest;
  std::shared_ptr<FileSystem> local;
  {
    // Shared pointers are copied out under the lock, so the chosen file systems stay alive after
    // it is released.
    std::shared_lock<std::shared_mutex> lock(_registryLock);
    local = _localFileSystem;
    Entry const* best = nullptr;
    for (auto const& [identifier, entry] : _registry) {
      if (entry.fileSystem == local) {
        continue; // the fallback
      }
      if (entry.sharedLocation) {
        sharedLocations.push_back(entry.fileSystem);
      } else if (mountHolds(entry.mountLocation, resolved) &&
                 (!best || entry.depth > best->depth ||
                  (entry.depth == best->depth &&
                   hxc::String::orderedAlphabetically(identifier, best->identifier)))) {
        best = &entry;
      }
    }
    if (best) {
      deepest = best->fileSystem;
    }
  }
  // A grant is asked about outside the lock: the file system consults its bookmark cache.
  if (!sharedLocations.empty() && _sandboxEnabled()) {
    for (auto const& fileSystem : sharedLocations) {
      if (fileSystem->isItemAccessible(makeFileSystemItem(path, fileSystem->identifier()))) {
        return {fileSystem, nullptr};
      }
    }
  }
  return {deepest ? deepest : std::shared_ptr<FileSystem>(local), nullptr};
}

// ---- The account ----

void FileSystemManager::updateAccountManager() {
  // Serialises whole updates, while _registryLock is taken only for short stretches inside, so
  // lookups are not held up while a file system is made or cleaned up.
  std::lock_guard<std::mutex> update(_accountMutex);
  std::shared_ptr<FileSystemAccount> const account =
      _services.account ? _services.account() : nullptr;
  if (!account) {
    // Without an account the signed-in state is unknown: whatever is held stays. A deployment
    // with no cloud service has no account by design; with one, a missing account is the
    // program's fault, worth one line.
    static std::once_flag reported;
    if (hxc::VanethServerURL().length() > 0) {
      std::call_once(reported, [] { logLine("Vaneth account manager found to be nil in file system manager."); });
    }
    return;
  }
  std::shared_ptr<CloudFileSystemFactory> const factory = _services.cloudFileSystems;
  std::shared_ptr<FileSystem> held = vanethFileSystem();

  if (account->signedIn()) {
    // The same user again: the file system (with its open sessions and local mirror) stays.
    if (held && factory) {
      hxc::String const identifier = factory->fileSystemIdentifierForAccount(account);
      // An empty identifier is not accepted as a match, so the file system is then made anew.
      if (identifier.length() > 0 && identifier == held->identifier()) {
        return;
      }
    }
    std::shared_ptr<FileSystem> made;
    Error error;
    if (!factory) {
      error = hxc::makeError("No cloud-project file systems are available.");
    } else {
      std::tie(made, error) = factory->makeFileSystem(account);
      if (!error && !made) {
        error = hxc::makeError("No file system was made.");
      }
    }
    // With an error the result is dropped even if a file system came along with it, so the code
    // below sees one or the other.
    if (error) {
      made.reset();
    }
    {
      // Without a new file system the entry is blank, which also clears _cloudIdentifier below.
      Entry entry = made ? _makeEntry(made, false) : Entry();
      // The old entry, the members and the new entry change under one lock, so a lookup sees the
      // state before or after the switch, never a mixture.
      std::unique_lock<std::shared_mutex> lock(_registryLock);
      // Another user's file system is not left behind in the registry.
      if (held) {
        _unregisterLocked(held);
      }
      _cloudFileSystem = made;
      _cloudIdentifier = entry.identifier;
      if (made) {
        _registerLocked(std::move(entry));
      }
    }
    if (error) {
      logLine("Failed to set up vaneth file system: " + error->message);
    }
    return; // a replaced file system is released here, without clean-up
  }

  if (!held) {
    return;
  }
  {
    // Taken out of the registry before the clean-up, so lookups no longer hand it out; held keeps
    // it alive until the factory is done with it.
    std::unique_lock<std::shared_mutex> lock(_registryLock);
    _unregisterLocked(held);
    if (_cloudFileSystem == held) {
      _cloudFileSystem.reset();
      _cloudIdentifier = hxc::String();
    }
  }
  if (factory) {
    if (Error error = factory->cleanupAfterUnlinking(held)) {
      logLine(error->message);
    }
  }
}

// ---- Special folders ----

hxc::String FileSystemManager::imagesFolderName() {
  return "images";
}
hxc::String FileSystemManager::subfilesFolderName() {
  return "subfiles";
}

// Returns the cached result when it is complete; otherwise computes into a private copy and stores
// that. Callers may compute at the same time, but the first complete result stays and is returned
// to the others too.
FileSystemManager::FolderResult
FileSystemManager::_cachedFolder(FolderCache& cache,
                                 std::function<void(FolderCache&)> const& compute) const {
  FolderCache working;
  {
    std::shared_lock<std::shared_mutex> lock(_registryLock);
    if (cache.complete()) {
      return {cache.item, cache.path, cache.error};
    }
    working = cache;
  }
  // Must run without _registryLock, because the compute functions call lookups that lock it
  // themselves.
  compute(working);
  std::unique_lock<std::shared_mutex> lock(_registryLock);
  if (!cache.complete()) {
    cache = working;
  }
  return {cache.item, cache.path, cache.error};
}

// Turns the path into an item and makes sure a folder exists there. On return result.error is null
// when the folder was present or has been made; result.path is left to the caller.
void FileSystemManager::_findOrCreateFolder(std::shared_ptr<FileSystem> const& fileSystem,
                                            hxc::String const& path, FolderCache& result) {
  auto [item, error] = fileSystem->makeItemFromPath(path);
  result.item = item;
  result.error = error;
  if (error) {
    return;
  }
  auto const [exists, isDirectory] = fileSystem->itemExistsAndIsDirectory(item);
  // A file at this path is neither replaced nor accepted as the folder.
  if (exists && !isDirectory) {
    result.error = FileSystem::ErrorFromErrorCode(
        FileSystem::failedToCreateFolder, "A file is in the way of the folder '" + path + "'");
    return;
  }
  if (exists) {
    return;
  }
  result.error = fileSystem->createDirectoryAtPath(item->path);
  if (result.error) {
    // Another caller may have made it meanwhile.
    auto const [nowExists, nowDirectory] = fileSystem->itemExistsAndIsDirectory(item);
    if (nowExists && nowDirectory) {
      result.error = nullptr;
    }
  }
}

void FileSystemManager::_computeApplicationFolder(FolderCache& result, char const* name,
                                                  char const* operation) const {
  hxc::String const support = hxc::applicationSupportDirectory();
  if (support.length() == 0) {
    result.path = hxc::String("");
    result.error =
        hxc::makeError(hxc::String("No application-support folder (") + operation + ").");
    return;
  }
  // Set before the local file system is looked up, so the caller gets the path even when the
  // result carries an error.
  result.path = support.stringByAppendingPathComponent(name);
  auto const local = localFileSystem();
  if (!local) {
    result.error =
        hxc::makeError(hxc::String("Local file system found to be nil (") + operation + ").");
    return;
  }
  _findOrCreateFolder(local, result.path, result);
}

FileSystemManager::FolderResult FileSystemManager::customTexIncludeDirectory() const {
  return _cachedFolder(_customTexCache, [this](FolderCache& result) {
    _computeApplicationFolder(result, "Zendri-Custom-Packages", "customTexIncludeDirectory");
  });
}

FileSystemManager::FolderResult FileSystemManager::recentDocumentsArchiveDirectory() const {
  return _cachedFolder(_archiveCache, [this](FolderCache& result) {
    _computeApplicationFolder(result, "Editor-Archive", "recentDocumentsArchiveDirectory");
  });
}

FileSystemManager::FolderResult FileSystemManager::customBibtexIncludeDirectory() const {
  return _cachedFolder(_customBibtexCache, [this](FolderCache& result) {
    // Makes sure the parent folder exists first, through its own cache; this nested call is
    // possible because compute runs unlocked.
    auto const [texItem, texPath, texError] = customTexIncludeDirectory();
    if (texError) {
      result.error = texError;
      logLine("customBibtexIncludeDirectory(): folder not found: " + texError->message);
      return;
    }
    if (!texItem || texPath.length() == 0) {
      result.item = nullptr;
      result.path = hxc::String("");
      result.error =
          hxc::makeError("customTexIncludeDirectory failed to provide a bibtex directory.");
      return;
    }
    result.path = texPath.stringByAppendingPathComponent("Bibtex");
    // Uses the file system that holds the parent folder, found through the item's identifier, so
    // both folders lie in the same one.
    auto const fileSystem = fileSystemByIdentifier(texItem->fileSystemIdentifier);
    if (!fileSystem) {
      logLine("TeX includes directory '" + texItem->identifier() +
              "' does not seem to belong to a file system.");
      result.item = nullptr;
      result.path = hxc::String("");
      result.error =
          hxc::makeError("Local file system found to be nil (customBibtexIncludeDirectory).");
      return;
    }
    _findOrCreateFolder(fileSystem, result.path, result);
  });
}

// ---- Icons ----

std::shared_ptr<Image> FileSystemManager::iconForItem(Item const& item) const {
  auto const icons = _services.icons;
  // Null is the answer when there is no icon service; an item that is null, unregistered or absent
  // gets the unknown-file icon instead.
  if (!icons) {
    return nullptr;
  }
  if (!item) {
    return icons->unknownFileIcon();
  }
  auto const fileSystem = fileSystemByIdentifier(item->fileSystemIdentifier);
  if (!fileSystem) {
    return icons->unknownFileIcon();
  }
  auto const [exists, isDirectory] = fileSystem->itemExistsAndIsDirectory(item);
  if (!exists) {
    return icons->unknownFileIcon();
  }
  // The local disk path is asked for only for a file; a folder gets the common icon without it.
  return isDirectory ? icons->folderIcon()
                     : icons->iconForFile(fileSystem->localDiskPathForItem(item));
}

// May be the call that creates the global manager; returns null when that creation failed.
std::shared_ptr<Image> iconForFileSystemItem(std::shared_ptr<FileSystemItem> const& item) {
  auto const manager = FileSystemManager::globalManager();
  return manager ? manager->iconForItem(item) : nullptr;
}

} // namespace zd
