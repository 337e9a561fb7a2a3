// The shared-location file system: registration, items, existence, metadata and listing.
#include "core/filesystems/LocalSharedFileSystem.h"

#include <map>
#include <mutex>

#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "core/settings/Image.h"

namespace zd {

namespace {

using Lookup = LocalSharedFileSystemCache::RegisteredURLLookup;

// The index 8 is the length of "/private", so the slash after it stays: "/private/var/x" becomes
// "/var/x". A path that is exactly "/private" has no second slash and comes back unchanged.
hxc::String dropPrivatePrefix(hxc::String const& path) {
  return path.hasPrefix(hxc::String("/private/")) ? path.substringFromIndex(8) : path;
}

// The path "/" becomes the empty string here, so a caller for which the root is a valid value has
// to set it apart first, as init does.
hxc::String withoutTrailingSlash(hxc::String const& path) { return path.stringByDeletingSuffix(hxc::String("/")); }

} // namespace

// ---- The record of a registered location ----

hxc::String LocalSharedFileSystem::URL::linkDateString() const {
  return hxc::standardFormatStringFromTimestamp(static_cast<uint64_t>(linkDate));
}

// With the mount "/shared", the path "/shared/docs/a" is cut to "/docs/a" and then to "docs/a";
// with the mount "/", the first cut already gives the relative form. An empty mount returns the
// path whole, leading slash included. A path outside the mount loses only its leading slash.
hxc::String LocalSharedFileSystem::URL::relativePath() const {
  if (fileSystemMount.length() == 0) {
    return path;
  }
  hxc::String relative = path.hasPrefix(fileSystemMount) ? path.substringFromIndex(fileSystemMount.length()) : path;
  return relative.hasPrefix(hxc::String("/")) ? relative.substringFromIndex(1) : relative;
}

// ---- Set-up and registration ----

FileSystem::Error LocalSharedFileSystem::init(hxc::String const& identifier, hxc::String const& title,
                                              hxc::String const& description, hxc::String const& mountLocation,
                                              std::vector<hxc::String> const& excludedPrefixes,
                                              std::shared_ptr<Image> const& icon) {
  return init(identifier, title, description, mountLocation, excludedPrefixes, icon,
              LocalSharedFileSystemCache::globalCache());
}

FileSystem::Error LocalSharedFileSystem::init(hxc::String const& identifier, hxc::String const& title,
                                              hxc::String const& description, hxc::String const& mountLocation,
                                              std::vector<hxc::String> const& excludedPrefixes,
                                              std::shared_ptr<Image> const& icon,
                                              std::shared_ptr<LocalSharedFileSystemCache> const& cache) {
  // The fields are set before the checks, so after a failed init they already hold the new values;
  // only the base class has not been initialised.
  _excludedPrefixes = excludedPrefixes;
  _fileSystemDescription = description;
  _fileSystemIcon = icon;
  _cache = cache;
  // The designated base is "/", so this accepts every absolute mount location and refuses an empty
  // or relative one.
  if (!mountLocation.hasPrefix(rootLocalPathAsMountLocation())) {
    return hxc::makeError(hxc::String("Local shared file system may only be mounted within the designated base "
                                      "directory '") +
                          rootLocalPathAsMountLocation() + hxc::String("'."));
  }
  if (!cache) {
    return hxc::makeError("Local shared file system needs a bookmark cache.");
  }
  // "/shared/" is stored as "/shared", so that what remains after cutting the mount off a virtual
  // path starts with a slash or is empty. The root is left alone because stripping it would leave
  // an empty mount.
  hxc::String mount = mountLocation;
  if (mount != hxc::String("/")) {
    mount = withoutTrailingSlash(mount);
  }
  // The empty last argument is the projects folder: this file system keeps none, and the base init
  // then makes none.
  return LocalFileSystem::init(identifier, title, mount, hxc::String(""));
}

std::shared_ptr<hxc::BaseObservable<hxc::String>> LocalSharedFileSystem::urlRegistrationObservable() {
  // One observable serves every cache, including one handed in by a test or tool. A failure to set
  // it up ends in a panic, so callers use the result without a null check.
  static std::once_flag once;
  static std::shared_ptr<hxc::BaseObservable<hxc::String>> observable;
  std::call_once(once, [] {
    observable = std::make_shared<hxc::BaseObservable<hxc::String>>();
    if (auto error = observable->safeInit()) {
      hxc::panic(hxc::makeError("Failed to create an observable for local shared file system cache: ", error));
    }
  });
  return observable;
}

std::pair<std::shared_ptr<hxc::Data>, FileSystem::Error> LocalSharedFileSystem::createBookmarkDataForURL(
    URLRef const& url) {
  // The result of the start call is kept because starts and stops must balance: a stop without a
  // successful start would give up an access that someone else still holds. The stop comes before
  // the error checks, so every return path has released it.
  bool const accessing = url && url->startAccessingSecurityScopedResource();
  auto [data, error] = sandbox::bookmarkDataForURL(url, bookmarkCreationOptions());
  if (accessing) {
    url->stopAccessingSecurityScopedResource();
  }
  if (error) {
    return {nullptr, error};
  }
  // Null data without an error is turned into an error here, so a caller that finds no error can
  // rely on having data.
  if (!data) {
    return {nullptr, hxc::makeError("bookmarkDataWithOptions returned nill data and error")};
  }
  return {data, nullptr};
}

std::pair<hxc::String, FileSystem::Error> LocalSharedFileSystem::registerSecurityScopedURLData(
    std::shared_ptr<hxc::Data> const& data) {
  return registerSecurityScopedURLData(data, LocalSharedFileSystemCache::globalCache());
}

std::pair<hxc::String, FileSystem::Error> LocalSharedFileSystem::registerSecurityScopedURLData(
    std::shared_ptr<hxc::Data> const& data, std::shared_ptr<LocalSharedFileSystemCache> const& cache) {
  // The order matters: the bookmark is resolved, the location is checked, and only then does it
  // enter the cache. A failure at any step returns an empty path with the error, and nobody is
  // notified.
  auto [url, error] = LocalSharedFileSystemCache::CachedURL::ssbURLFromHXCData(data);
  if (error) {
    return {hxc::String(""), error};
  }
  if (!url) {
    return {hxc::String(""), hxc::makeError("URL data is nil.")};
  }
  auto [isFolder, healthError] = LocalSharedFileSystemCache::conductHealthCheckOnURL(url);
  (void)isFolder;
  if (healthError) {
    return {hxc::String(""), healthError};
  }
  auto [virtualPath, registerError] = cache->registerNewURL(url);
  if (registerError) {
    return {hxc::String(""), hxc::makeError(hxc::String("Failed to register url '") + url->path() +
                                            hxc::String("': ") + registerError->message)};
  }
  // Notifying after the registration means that an observer which rereads the cache in its
  // callback finds the new location there.
  urlRegistrationObservable()->notify(virtualPath);
  return {virtualPath, nullptr};
}

FileSystem::Error LocalSharedFileSystem::unregisterSecurityScopedURL(URL const& record) {
  return unregisterSecurityScopedURL(record, LocalSharedFileSystemCache::globalCache());
}

FileSystem::Error LocalSharedFileSystem::unregisterSecurityScopedURL(
    URL const& record, std::shared_ptr<LocalSharedFileSystemCache> const& cache) {
  // Records come in two forms. One from allRegisteredURLs has no mount and its path is used as it
  // is; one from registeredURLs has its mount, and "/shared" with the path "/shared/docs" is taken
  // apart and joined to "/shared/docs" again.
  hxc::String const virtualPath = record.fileSystemMount.length() == 0
                                      ? record.path
                                      : record.fileSystemMount.stringByAppendingPathComponent(record.relativePath());
  if (virtualPath.length() == 0) {
    return hxc::makeError("Cannot unregister blank URL under an SSB file system.");
  }
  Lookup const lookup = cache->registeredURLForVirtualPath(virtualPath);
  // Three cases follow. A failed lookup may still be a known but unavailable location, a lookup
  // with a rootURL is an item below a grant, and one without is the registered location itself,
  // which can be removed directly.
  sandbox::URLRef url = lookup.url;
  if (lookup.error) {
    // A location that cannot be reached now can still be given up.
    for (auto const& cached : cache->allCachedURLs()) {
      if (cached->unavailable && cached->virtualPath == virtualPath) {
        url = cached->url;
      }
    }
    // Neither the lookup nor the unavailable entries know the path, so there is nothing to remove.
    // The cache is untouched and no notification is sent.
    if (!url) {
      hxc::cerr << "Cannot unregister URL '" << virtualPath.getStdString()
                << "': " << lookup.error->message.getStdString() << std::endl;
      return hxc::makeError(hxc::String("Path '") + virtualPath +
                            hxc::String("' does not have a previously opened SSB URL."));
    }
  } else if (lookup.rootURL) {
    // If "/a/docs" was registered, "/a/docs/x" also resolves, but it has no grant of its own to
    // give up. The request is refused rather than applied to the parent location.
    hxc::cerr << "We can only unregister URL initially registered '" << lookup.rootURL->path().getStdString()
              << "' and not its child '" << lookup.url->path().getStdString() << "'" << std::endl;
    return hxc::makeError("We can only unregister URL initially registered.");
  }
  Error error = cache->unregisterURL(url);
  if (error) {
    hxc::cerr << "Failed to unregister url '" << virtualPath.getStdString() << "': " << error->message.getStdString()
              << std::endl;
  }
  // This is sent whatever unregisterURL returned, so observers should reread the registered
  // locations instead of taking the empty string as proof that one has gone.
  urlRegistrationObservable()->notify(hxc::String(""));
  return error;
}

std::vector<LocalSharedFileSystem::URL> LocalSharedFileSystem::allRegisteredURLs() {
  return allRegisteredURLs(LocalSharedFileSystemCache::globalCache());
}

std::vector<LocalSharedFileSystem::URL> LocalSharedFileSystem::allRegisteredURLs(
    std::shared_ptr<LocalSharedFileSystemCache> const& cache) {
  std::vector<URL> records;
  for (auto const& cached : cache->allCachedURLs()) {
    URL record;
    record.path = cached->virtualPath;
    record.linkDate = cached->linkDate;
    // The order of the conditions keeps the disk check away from unavailable locations and null
    // URLs. Such a location is therefore listed with type 1 even if it is a folder when reachable.
    bool const folder =
        !cached->unavailable && cached->url && sandbox::fileExistsAtPathIsDirectory(cached->url->path()).second;
    record.type = folder ? 0 : 1;
    record.available = !cached->unavailable;
    record.hostPath = cached->hostPath();
    records.push_back(record);
  }
  return records;
}

std::vector<LocalSharedFileSystem::URL> LocalSharedFileSystem::registeredURLsMatchingCriteria(
    hxc::String const& base, std::vector<hxc::String> const& excluded) const {
  std::vector<URL> matching;
  // A base that is not absolute matches nothing and gives an empty list, not an error.
  if (!base.hasPrefix(rootLocalPathAsMountLocation())) {
    return matching;
  }
  // The record is taken by value because its mount is filled in below; allRegisteredURLs leaves
  // that field empty.
  for (URL record : allRegisteredURLs(_cache)) {
    if (!record.path.hasPrefix(base)) {
      continue;
    }
    bool skipped = false;
    // One matching prefix is enough to leave the location out. With the base "/" and the excluded
    // prefix "/x/", "/x/a" is dropped and "/y/a" is kept.
    for (auto const& prefix : excluded) {
      skipped = skipped || record.path.hasPrefix(prefix);
    }
    if (!skipped) {
      // The mount is what lets relativePath shorten the path, and unregisterSecurityScopedURL
      // later rebuilds the virtual path from the two.
      record.fileSystemMount = base;
      matching.push_back(record);
    }
  }
  return matching;
}

std::vector<LocalSharedFileSystem::URL> LocalSharedFileSystem::registeredURLs() const {
  return registeredURLsMatchingCriteria(mountLocation(), _excludedPrefixes);
}

// ---- Items ----

std::shared_ptr<Image> LocalSharedFileSystem::sharedDocumentsIcon() {
  static std::once_flag once;
  static std::shared_ptr<Image> icon;
  // The image is looked up once per process; whatever that first call returns, null included, is
  // what later calls get.
  std::call_once(once, [] { icon = Image::imageNamed(hxc::String("modules/ios-file-storages/osx-sharedDocumentsIcon")); });
  return icon;
}

hxc::String LocalSharedFileSystem::virtualPathForItem(Item const& item) const {
  if (!item) {
    return hxc::String("");
  }
  // Joined as UTF-8 text, which the cache's lookups read in place.
  return LocalSharedFileSystemCache::joinedPath(mountLocation(), item->path);
}

// True for a registered location and for anything the cache resolves below one. It says only that
// the lookup succeeded; whether the real path stays inside the grant is a separate check, which
// the operations make themselves.
bool LocalSharedFileSystem::doesItemHaveValidSSB(Item const& item) {
  return !_cache->registeredURLForVirtualPath(virtualPathForItem(item)).error;
}

hxc::String LocalSharedFileSystem::localDiskPathForItem(Item const& item) const {
  if (!item) {
    return hxc::String("");
  }
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  // The result of checkLookupStaysInGrant is an error, so non-null means that the item leads out
  // of its grant. The final link is not followed, so an item that is itself a link still gets its
  // own path. Callers must test for the empty string before they use the result.
  if (lookup.error || !lookup.url || checkLookupStaysInGrant(lookup, false)) {
    return hxc::String("");
  }
  return lookup.url->path();
}

FileSystem::Error LocalSharedFileSystem::checkLookupStaysInGrant(Lookup const& lookup, bool followFinalLink) {
  if (lookup.error) {
    return lookup.error;
  }
  // A lookup without a rootURL is for the registered location itself, which is then compared with
  // its own path. For an item below it, the rootURL is the boundary.
  sandbox::URLRef const root = lookup.rootURL ? lookup.rootURL : lookup.url;
  if (!root || !lookup.url) {
    return hxc::makeError("URL not registered.");
  }
  // Pass true for followFinalLink when the work goes through to a link's target, as listing does,
  // and false when the link itself is meant.
  return LocalSharedFileSystemCache::checkRealPathInsideGrant(lookup.url->path(), root->path(), followFinalLink);
}

std::pair<FileSystem::Item, FileSystem::Error> LocalSharedFileSystem::makeItemFromPath(hxc::String const& path) {
  // This comes before everything else because a relative path is accepted below without any
  // lookup.
  if (!LocalSharedFileSystemCache::cleanPath(path)) {
    return {nullptr, hxc::makeError(hxc::String("Path is not acceptable: ") + path)};
  }
  // A relative path is already an item path. The item is made without asking the cache, so having
  // one proves neither a grant nor existence.
  if (!path.hasPrefix(hxc::String("/"))) {
    return {makeFileSystemItem(path, identifier()), nullptr};
  }
  // An absolute path is read as a virtual path first and as a physical one only if that fails. The
  // "/private" prefix is ignored when testing against the mount, but the lookup gets the path as
  // it was passed.
  Lookup lookup = _cache->registeredURLForVirtualPath(path);
  if (lookup.error && dropPrivatePrefix(path).hasPrefix(mountLocation())) {
    lookup = _cache->registeredURLForLocalDiskPath(path);
  }
  hxc::String resolved;
  if (!lookup.error) {
    resolved = lookup.virtualPath;
  } else if (folderExistenceImplied(path)) {
    resolved = dropPrivatePrefix(path);
  } else {
    return {nullptr, hxc::makeError("Path not registered.")};
  }
  // The cache may be shared by several mounts, so a successful lookup can still belong to another
  // one. Without this test the cut below would take characters off an unrelated path.
  if (!resolved.hasPrefix(mountLocation())) {
    return {nullptr, hxc::makeError("Path appears to be absolute, but does not reside on this file system.")};
  }
  // With the mount "/shared", "/shared/docs/x" leaves "/docs/x" and the slash goes next; with the
  // mount "/", "docs/x" is left at once. The mount itself gives an empty path, the root item.
  hxc::String relative = resolved.substringFromIndex(mountLocation().length());
  if (relative.hasPrefix(hxc::String("/"))) {
    relative = relative.substringFromIndex(1);
  }
  return {makeFileSystemItem(relative, identifier()), nullptr};
}

bool LocalSharedFileSystem::folderExistenceImplied(hxc::String const& path) {
  hxc::String folder = virtualPathForItem(makeFileSystemItem(path, identifier()));
  // The slash makes the comparison end at a whole component, so "/a/docs/x" does not imply a
  // folder "/a/doc". It also means that a location registered at exactly this path does not count;
  // the normal lookup finds that one.
  if (!folder.hasSuffix(hxc::String("/"))) {
    folder = folder + hxc::String("/");
  }
  // The whole cache is searched, unavailable locations included, so the folders above an unplugged
  // location do not disappear with it.
  for (auto const& record : _cache->allCachedURLs()) {
    if (record->virtualPath.hasPrefix(folder)) {
      return true;
    }
  }
  return false;
}

std::pair<bool, bool> LocalSharedFileSystem::itemExistsAndIsDirectory(Item const& item) {
  std::string const id = identifier().getStdString();
  if (!item) {
    hxc::cerr << "Shared FS (" << id << "): Item is nil." << std::endl;
    return {false, false};
  }
  // Without a grant the disk is not consulted. An implied item is by nature a folder, so both
  // answers are the same.
  if (!doesItemHaveValidSSB(item)) {
    bool const implied = folderExistenceImplied(item->path);
    return {implied, implied};
  }
  // The lookup is repeated because doesItemHaveValidSSB keeps only the yes or no, and its error is
  // tested again since the cache may have changed between the two calls.
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  if (lookup.error) {
    hxc::cerr << "Shared FS (" << id << "): Path does not have a valid SSB URL: " << item->identifier().getStdString()
              << std::endl;
    return {false, false};
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    hxc::cerr << "Shared FS (" << id << ") failed to access the SSB URL for item: " << item->identifier().getStdString()
              << std::endl;
    return {false, false};
  }
  // Created only once the start has succeeded, this balances it on every return below. The URL is
  // captured by value so that the stop gets the same one as the start.
  hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
  // The final link is followed, so a link whose target lies outside the grant is reported as not
  // existing.
  if (Error escape = checkLookupStaysInGrant(lookup, true)) {
    hxc::cerr << "Shared FS (" << id << "): " << escape->message.getStdString() << std::endl;
    return {false, false};
  }
  auto [exists, isFolder] = sandbox::fileExistsAtPathIsDirectory(lookup.url->path());
  // If the disk check does not report a folder, the URL's own attribute gets a second say. It can
  // only turn the folder answer to true; the existence answer stays as it was.
  if (!isFolder) {
    auto [value, error] =
        LocalSharedFileSystemCache::valueForAttributeOfURL(lookup.url, hxc::String(sandbox::kURLIsDirectoryKey));
    if (!error && value && value->kind == sandbox::ResourceValue::Kind::number) {
      isFolder = value->number != 0;
    }
  }
  return {exists, isFolder};
}

std::pair<std::shared_ptr<FileSystemItemMetadata>, FileSystem::Error> LocalSharedFileSystem::metadataForItem(
    Item const& item) {
  auto metadata = std::make_shared<FileSystemItemMetadata>();
  std::string const id = identifier().getStdString();
  // Folders are finished here with a date and size of zero. The existence half of the answer is
  // ignored, so a missing item goes on as if it were a file.
  if (itemExistsAndIsDirectory(item).second) {
    metadata->safeInit(true, 0, 0);
    return {metadata, nullptr};
  }
  // These zeros are what the early returns below hand out. They log the reason but return no
  // error, so a caller cannot tell a failed lookup from a file without date and size by the error
  // alone.
  metadata->safeInit(false, 0, 0);
  hxc::String const diskPath = localDiskPathForItem(item);
  Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(item));
  if (lookup.error) {
    hxc::cerr << "Shared FS (" << id << "): Path does not have a valid SSB URL: " << diskPath.getStdString()
              << std::endl;
    return {metadata, nullptr};
  }
  if (!_cache->startAccessingURL(lookup.url)) {
    hxc::cerr << "Shared FS (" << id << ") failed to access the SSB URL to check its metadata for item / 2: "
              << item->identifier().getStdString() << std::endl;
    return {metadata, nullptr};
  }
  // itemExistsAndIsDirectory has already ended its own access, so reading the attributes needs
  // this second one.
  hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
  if (Error escape = checkLookupStaysInGrant(lookup, true)) {
    hxc::cerr << "Shared FS (" << id << "): " << escape->message.getStdString() << std::endl;
    return {metadata, nullptr};
  }
  int64_t date = 0;
  auto [dateValue, dateError] = LocalSharedFileSystemCache::valueForAttributeOfURL(
      lookup.url, hxc::String(sandbox::kURLAttributeModificationDateKey));
  // The kind is tested before the field is read. A missing or differently typed value leaves the
  // zero and does not stop the size from being read.
  if (!dateError && dateValue && dateValue->kind == sandbox::ResourceValue::Kind::date) {
    date = static_cast<int64_t>(dateValue->date);
  }
  int64_t size = 0;
  auto [sizeValue, sizeError] =
      LocalSharedFileSystemCache::valueForAttributeOfURL(lookup.url, hxc::String(sandbox::kURLFileSizeKey));
  if (!sizeError && sizeValue && sizeValue->kind == sandbox::ResourceValue::Kind::number) {
    size = sizeValue->number;
  }
  metadata->safeInit(false, date, size);
  return {metadata, nullptr};
}

std::pair<FileSystem::Items, FileSystem::Error> LocalSharedFileSystem::contentsOfDirectoryImpl(Item const& folder) {
  hxc::String const id = identifier();
  if (!folder || folder->fileSystemIdentifier != id) {
    return {Items(), hxc::makeError("Cannot determine children of item that does not belong to this file system.")};
  }
  // The root is tested first because its children are the registered locations and not the entries
  // of a disk folder. Stripping the slash makes "" and "/" equal.
  if (withoutTrailingSlash(folder->path) == withoutTrailingSlash(rootItem()->path)) {
    std::map<hxc::String, Item> byName;
    for (auto const& record : registeredURLs()) {
      // One location that cannot be made into an item is logged and left out, so it does not cost
      // the caller the rest of the list.
      auto [item, error] = makeItemFromPath(record.path);
      if (error) {
        hxc::cerr << "Failed to create an item for url '" << record.path.getStdString() << "' on " << id.getStdString()
                  << ": " << error->message.getStdString() << std::endl;
        continue;
      }
      // The map orders the locations by their last component. emplace keeps the first entry for a
      // name: of "/a/docs" and "/b/docs", only the one that comes first from the cache is listed.
      byName.emplace(record.path.lastPathComponent(), item);
    }
    Items items;
    for (auto const& entry : byName) {
      items.push_back(entry.second);
    }
    return {items, nullptr};
  }
  if (doesItemHaveValidSSB(folder)) {
    Lookup const lookup = _cache->registeredURLForVirtualPath(virtualPathForItem(folder));
    if (lookup.error) {
      return {Items(), hxc::makeError(hxc::String("Shared FS (") + id +
                                      hxc::String(") folder URL not previously registered."))};
    }
    if (!_cache->startAccessingURL(lookup.url)) {
      return {Items(), hxc::makeError(hxc::String("Shared FS (") + id +
                                      hxc::String(") failed to access the folder URL to lookup its children."))};
    }
    // The access has to last through the listing and the making of the items, and ends at
    // whichever return is taken.
    hxc::Deferred const stop([this, url = lookup.url] { _cache->stopAccessingURL(url); });
    if (Error escape = checkLookupStaysInGrant(lookup, true)) {
      return {Items(), hxc::makeError(hxc::String("Shared FS (") + id + hxc::String(") cannot list the folder"), escape)};
    }
    auto [entries, listError] = hxc::contentsOfDirectoryAtPath(lookup.url->path());
    if (listError) {
      return {Items(), hxc::makeError(hxc::String("Shared FS (") + id + hxc::String(") cannot list the folder"),
                                      listError)};
    }
    Items items;
    for (auto const& entry : entries) {
      hxc::String const name = entry.lastPathComponent();
      if (name == hxc::String(".") || name == hxc::String("..")) {
        continue;
      }
      // An absolute entry is a path on disk; makeItemFromPath maps it back through the cache to a
      // path relative to the mount.
      auto [item, error] = makeItemFromPath(entry);
      if (error) {
        hxc::cerr << "Failed to make an item from a subURL: " << error->message.getStdString() << std::endl;
        continue;
      }
      items.push_back(item);
    }
    (void)_cache->startBackgroundDownloadForFolderAtURL(lookup.url, true);
    // The access ends here, after the background download was requested. That request's result is
    // discarded, so a failure to start it does not affect the list.
    return {items, nullptr};
  }
  if (folderExistenceImplied(folder->path)) {
    hxc::String prefix = virtualPathForItem(folder);
    if (!prefix.hasSuffix(hxc::String("/"))) {
      prefix = prefix + hxc::String("/");
    }
    Items items;
    for (auto const& record : _cache->allCachedURLs()) {
      if (!record->virtualPath.hasPrefix(prefix)) {
        continue;
      }
      // Only the next component towards each location becomes a child. For the folder "a" and the
      // locations "/a/b/c", "/a/b/d" and "/a/e", the first components are "b", "b" and "e", which
      // gives the items "a/b" and "a/e".
      auto const rest = record->virtualPath.substringFromIndex(prefix.length()).pathComponents();
      if (rest.empty()) {
        continue;
      }
      Item child = makeFileSystemItem(folder->path.stringByAppendingPathComponent(rest.front()), id);
      // Several locations can share the next component, so a child already in the list is not
      // added again. The items keep the order of the cache.
      bool seen = false;
      for (auto const& item : items) {
        seen = seen || item->path == child->path;
      }
      if (!seen) {
        items.push_back(child);
      }
    }
    return {items, nullptr};
  }
  // An unknown folder is an error, so that a caller does not mistake it for an empty one.
  return {Items(),
          hxc::makeError("Cannot determine children of item that has no SSB, and for which no existence is implied.")};
}

} // namespace zd
