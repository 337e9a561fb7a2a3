// The bookmark cache's records, lookups, provenance, access counting and path rules.
#include "core/filesystems/LocalSharedFileSystemCache.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/core/Streams.h"
#include "common/core/Time.h"

namespace zd {

namespace {

using Error = LocalSharedFileSystemCache::Error;

// The provenance texts and the needles sought in a location's bookmark data, in search order.
struct Provenance {
  char const* text;
  char const* needle;
};
constexpr std::array<Provenance, 6> kProvenances = {{
    {"Dropbox", "com.getdropbox.dropbox.fileprovider"},
    {"GoogleDrive", "com.google.drivefs.fpext"},
    {"oneDrive", "com.microsoft.OneDrive.FileProvider"},
    {"Working Copy", "com.appliedphasor.working-copy"},
    {"Documents by Readdle", "com.readdle.ReaddleDocsIPad"},
    {"devonthink", "devonthink"},
}};

hxc::String dropPrivatePrefix(hxc::String const& path) {
  return path.hasPrefix(hxc::String("/private/")) ? path.substringFromIndex(8) : path;
}

// The real path of an existing item (links resolved), or nothing.
std::optional<std::string> realPathOf(std::string const& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return std::nullopt;
  }
  std::string result(resolved);
  std::free(resolved);
  return result;
}

} // namespace

// ---- Records ----

Error LocalSharedFileSystemCache::CachedURL::init(hxc::String const& path, URLRef const& newURL,
                                                  hxc::String const& newProvenance, int64_t date) {
  url = newURL;
  if (!newURL) {
    return hxc::makeError("Cannot init a cached url object from a nil URL.");
  }
  virtualPath = path.length() == 0 ? newURL->path() : path;
  linkDate = date == 0 ? static_cast<int64_t>(hxc::currentTimestamp()) : date;
  provenance = newProvenance;
  return nullptr;
}

hxc::String LocalSharedFileSystemCache::CachedURL::standardisedURLPath(URLRef const& url) {
  if (!url) {
    return hxc::String("");
  }
  hxc::String path = dropPrivatePrefix(sandbox::stringByStandardizingPath(url->path()));
  auto [provenance, error] = sniffProvenance(url);
  if (!error && provenance == hxc::String("Dropbox")) {
    path = pathByDecodingPenultimateComponentAsDropboxBase64Path(path);
  }
  if (path.length() > 1) {
    path = path.stringByDeletingSuffix(hxc::String("/"));
  }
  return path;
}

hxc::String LocalSharedFileSystemCache::CachedURL::pathByDecodingPenultimateComponentAsDropboxBase64Path(
    hxc::String const& path) {
  auto const components = path.pathComponents();
  if (components.size() < 3) {
    return path;
  }
  auto const decoded = hxc::Data::dataFromBase64(components[components.size() - 2]);
  if (!decoded) {
    return path;
  }
  hxc::String text;
  if (!text.loadDataToUTF8Storage(decoded->ptr(), decoded->size()) || decoded->size() == 0) {
    return path;
  }
  // A decoded path may not bring a ".." or a NUL of its own.
  if (!cleanPath(text)) {
    return path;
  }
  if (text.lastPathComponent() != components.back()) {
    return path;
  }
  return path.stringByDeletingLastPathComponent().stringByDeletingLastPathComponent().stringByAppendingPathComponent(
      text);
}

std::pair<LocalSharedFileSystemCache::URLRef, Error> LocalSharedFileSystemCache::CachedURL::ssbURLFromData(
    std::shared_ptr<hxc::Data> const& data) {
  sandbox::ResolvedBookmark resolved =
      sandbox::resolveBookmarkData(data, sandbox::kBookmarkResolutionWithSecurityScope);
  if (resolved.error) {
    return {nullptr, resolved.error};
  }
  if (resolved.stale && resolved.url) {
    hxc::dout << "Bookmark data has become stale; it must be renewed (1) to " << resolved.url->path().getStdString()
              << std::endl;
  }
  return {resolved.url, nullptr};
}

std::pair<LocalSharedFileSystemCache::URLRef, Error> LocalSharedFileSystemCache::CachedURL::ssbURLFromHXCData(
    std::shared_ptr<hxc::Data> const& data) {
  if (!data) {
    return {nullptr, hxc::makeError("URL data is nil.")};
  }
  return ssbURLFromData(data);
}

// ---- Provenance ----

std::pair<hxc::String, Error> LocalSharedFileSystemCache::sniffProvenance(URLRef const& url) {
  if (!url) {
    return {hxc::String(""), hxc::makeError("Nil URL cannot seem to have provenance set on it.")};
  }
  if (sandbox::isUbiquitousItemAtURL(url)) {
    return {hxc::String("iCloud"), nullptr};
  }
  auto [data, error] = sandbox::bookmarkDataForURL(url, sandbox::kBookmarkCreationWithSecurityScope);
  if (error || !data) {
    return {hxc::String(""), hxc::makeError("URL does not seem to have provenance set on it.")};
  }
  std::string const bytes(reinterpret_cast<char const*>(data->ptr()), data->size());
  for (auto const& provenance : kProvenances) {
    if (bytes.find(provenance.needle) != std::string::npos) {
      return {hxc::String(provenance.text), nullptr};
    }
  }
  return {hxc::String(""), hxc::makeError("URL does not seem to have provenance set on it.")};
}

// ---- Path rules ----

std::optional<hxc::String> LocalSharedFileSystemCache::cleanPath(hxc::String const& path) {
  if (path.findCharacter(U'\0') >= 0) {
    return std::nullopt;
  }
  hxc::String result = path.hasPrefix(hxc::String("/")) ? hxc::String("/") : hxc::String("");
  for (auto const& component : path.pathComponents()) {
    if (component == hxc::String("..")) {
      return std::nullopt;
    }
    if (component == hxc::String(".")) {
      continue;
    }
    result = result.stringByAppendingPathComponent(component);
  }
  return result;
}

Error LocalSharedFileSystemCache::checkRealPathInsideGrant(hxc::String const& target, hxc::String const& grantRoot,
                                                           bool followFinalLink) {
  auto const cleanTarget = cleanPath(target);
  if (!cleanTarget || !cleanTarget->hasPrefix(hxc::String("/"))) {
    return hxc::makeError(hxc::String("Path is not acceptable: ") + target);
  }
  auto const root = realPathOf(grantRoot.getStdString());
  if (!root) {
    return hxc::makeError(hxc::String("Shared location cannot be resolved: ") + grantRoot);
  }
  // Resolve the deepest existing folder (or the target itself when links are followed) and put
  // the components below it back as they are.
  std::string base = cleanTarget->getStdString();
  std::string rest;
  if (!followFinalLink && base != "/") {
    size_t const slash = base.find_last_of('/');
    rest = base.substr(slash + 1);
    base = slash == 0 ? std::string("/") : base.substr(0, slash);
  }
  std::optional<std::string> resolved = realPathOf(base);
  while (!resolved) {
    struct stat status {};
    // Something that exists but does not resolve (a dangling link, a loop) is not walked past.
    if (::lstat(base.c_str(), &status) == 0 || errno != ENOENT || base == "/") {
      return hxc::makeError(hxc::String("Path leads out of its shared location: ") + target);
    }
    size_t const slash = base.find_last_of('/');
    rest = base.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
    base = slash == 0 ? std::string("/") : base.substr(0, slash);
    resolved = realPathOf(base);
  }
  std::string real = *resolved;
  if (!rest.empty()) {
    real += (real == "/" ? "" : "/") + rest;
  }
  std::string const& top = *root;
  bool const inside =
      real == top || top == "/" || (real.size() > top.size() && real.compare(0, top.size(), top) == 0 &&
                                    real[top.size()] == '/');
  if (!inside) {
    return hxc::makeError(hxc::String("Path leads out of its shared location: ") + target);
  }
  return nullptr;
}

// ---- Lookups ----

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::registeredURLForVirtualPath(
    hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _registeredURLForVirtualPath(path);
}

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::registeredURLForLocalDiskPath(
    hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _registeredURLForLocalDiskPath(path);
}

namespace {

LocalSharedFileSystemCache::RegisteredURLLookup failedLookup(Error error) {
  LocalSharedFileSystemCache::RegisteredURLLookup lookup;
  lookup.error = std::move(error);
  return lookup;
}

Error unavailableError(LocalSharedFileSystemCache::CachedURL const& record) {
  return hxc::makeError(hxc::String("Location is unavailable: ") + record.virtualPath, record.unavailable);
}

} // namespace

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::_registeredURLForVirtualPath(
    hxc::String const& path) {
  if (path.length() == 0) {
    return failedLookup(hxc::makeError("Path is blank."));
  }
  auto const clean = cleanPath(path);
  if (!clean) {
    return failedLookup(hxc::makeError(hxc::String("Path is not acceptable: ") + path));
  }
  auto const match = [&](std::shared_ptr<CachedURL> const& record, URLRef url,
                         URLRef root) -> RegisteredURLLookup {
    if (record->unavailable) {
      return failedLookup(unavailableError(*record));
    }
    return {*clean, std::move(url), std::move(root), record->provenance, nullptr};
  };
  if (auto found = _records.find(*clean); found != _records.end()) {
    return match(found->second, found->second->url, nullptr);
  }
  for (auto const& [virtualPath, record] : _records) {
    if (virtualPath != hxc::String("/") && clean->hasPrefix(virtualPath + hxc::String("/"))) {
      hxc::String const rest = clean->substringFromIndex(virtualPath.length() + 1);
      return match(record, record->url ? record->url->URLByAppendingPathComponent(rest) : nullptr, record->url);
    }
  }
  return failedLookup(hxc::makeError("URL not registered."));
}

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::_registeredURLForLocalDiskPath(
    hxc::String const& path) {
  if (path.length() == 0) {
    return failedLookup(hxc::makeError("Path is blank."));
  }
  auto const clean = cleanPath(path);
  if (!clean) {
    return failedLookup(hxc::makeError(hxc::String("Path is not acceptable: ") + path));
  }
  for (auto const& [virtualPath, record] : _records) {
    if (record->url && *clean == record->url->path()) {
      if (record->unavailable) {
        return failedLookup(unavailableError(*record));
      }
      return {virtualPath, record->url, nullptr, record->provenance, nullptr};
    }
    hxc::String translated = dropPrivatePrefix(*clean);
    if (record->provenance == hxc::String("Dropbox")) {
      translated = CachedURL::pathByDecodingPenultimateComponentAsDropboxBase64Path(translated);
    }
    if (virtualPath != hxc::String("/") && translated.hasPrefix(virtualPath + hxc::String("/"))) {
      if (record->unavailable) {
        return failedLookup(unavailableError(*record));
      }
      return {translated, sandbox::URL::fileURLWithPath(*clean), record->url, record->provenance, nullptr};
    }
  }
  return failedLookup(hxc::makeError("URL not registered."));
}

std::vector<std::shared_ptr<LocalSharedFileSystemCache::CachedURL>> LocalSharedFileSystemCache::allCachedURLs() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Copies: a record's fields change under the lock only, so callers get a stable snapshot.
  std::vector<std::shared_ptr<CachedURL>> records;
  records.reserve(_records.size());
  for (auto const& entry : _records) {
    records.push_back(std::make_shared<CachedURL>(*entry.second));
  }
  return records;
}

// ---- Counted access ----

bool LocalSharedFileSystemCache::startAccessingURL(URLRef const& url) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _startAccessingURL(url);
}

void LocalSharedFileSystemCache::stopAccessingURL(URLRef const& url) {
  std::lock_guard<std::mutex> lock(_mutex);
  _stopAccessingURL(url);
}

int64_t LocalSharedFileSystemCache::accessCountForURL(URLRef const& url) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto [key, accessURL, error] = _accessKeyForURL(url);
  if (error) {
    return 0;
  }
  auto const found = _accessCounts.find(key);
  return found == _accessCounts.end() ? 0 : found->second;
}

std::tuple<hxc::String, LocalSharedFileSystemCache::URLRef, Error> LocalSharedFileSystemCache::_accessKeyForURL(
    URLRef const& url) {
  RegisteredURLLookup const lookup = _registeredURLForLocalDiskPath(url->path());
  if (lookup.error) {
    return {hxc::String(""), nullptr, lookup.error};
  }
  URLRef const accessURL = lookup.rootURL ? lookup.rootURL : lookup.url;
  return {CachedURL::standardisedURLPath(accessURL), accessURL, nullptr};
}

bool LocalSharedFileSystemCache::_startAccessingURL(URLRef const& url) {
  if (!url) {
    return false;
  }
  auto [key, accessURL, error] = _accessKeyForURL(url);
  if (error) {
    hxc::cerr << "Cannot start URL Access: Failed to lookup URL '" << url->path().getStdString()
              << "' in cache: " << error->message.getStdString() << std::endl;
    return false;
  }
  auto const found = _accessCounts.find(key);
  if (found != _accessCounts.end() && found->second != 0) {
    ++found->second;
    return true;
  }
  if (!accessURL || !accessURL->startAccessingSecurityScopedResource()) {
    hxc::cerr << "-- failed to start accessing URL with key: " << key.getStdString() << std::endl;
    return false;
  }
  _accessCounts[key] = 1;
  return true;
}

void LocalSharedFileSystemCache::_stopAccessingURL(URLRef const& url) {
  if (!url) {
    return;
  }
  auto [key, accessURL, error] = _accessKeyForURL(url);
  (void)accessURL;
  if (error) {
    hxc::cerr << "Cannot stop URL Access: Failed to lookup URL '" << url->path().getStdString()
              << "' in cache: " << error->message.getStdString() << std::endl;
    return;
  }
  auto const count = _accessCounts.find(key);
  if (count == _accessCounts.end()) {
    hxc::cerr << "-- cannot find URL key to stop accessing it (1): " << key.getStdString() << std::endl;
    return;
  }
  auto const record = _records.find(key);
  if (record == _records.end()) {
    hxc::cerr << "-- cannot find URL key to stop accessing it (2): " << key.getStdString() << std::endl;
    return;
  }
  if (count->second == 0) {
    hxc::cerr << "Attempt to stop accessing URL when reference count is 0: " << url->path().getStdString()
              << std::endl;
    return;
  }
  if (count->second == 1 && record->second->url) {
    record->second->url->stopAccessingSecurityScopedResource();
  }
  --count->second;
}

} // namespace zd
