// The bookmark cache's resource values, health check and background downloads of cloud-drive
// items (none here: the platform stand-in knows no cloud-drive items).
#include "core/filesystems/LocalSharedFileSystemCache.h"

#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"

namespace zd {

using Error = LocalSharedFileSystemCache::Error;

// Refuses a null URL or an empty key before asking the platform, and wraps a platform error with
// the key's name. A null error alone does not settle the matter: the callers here also test the
// value for null and for the kind they expect.
std::pair<std::shared_ptr<sandbox::ResourceValue const>, Error> LocalSharedFileSystemCache::valueForAttributeOfURL(
    URLRef const& url, hxc::String const& key) {
  if (!url) {
    return {nullptr, hxc::makeError("Cannot lookup attributes of a nil URL.")};
  }
  if (key.length() == 0) {
    return {nullptr, hxc::makeError("Cannot lookup blank attribute of a URL.")};
  }
  auto [value, error] = sandbox::resourceValueForKey(url, key);
  if (error) {
    return {nullptr, hxc::makeError(hxc::String("Failed to find value for attribute '") + key +
                                    hxc::String("': [Error 1] = '(null)', [Error 2] = '") + error->message +
                                    hxc::String("'"))};
  }
  return {value, nullptr};
}

// A null URL counts as not ubiquitous. Both download operations ask this first and return null on
// false, so for ordinary files they take no access and do no work.
bool LocalSharedFileSystemCache::isURLUbiquitous(URLRef const& url) {
  return url && sandbox::isUbiquitousItemAtURL(url);
}

// The flag has meaning only when the error is null: (false, null) is an existing file, (true,
// null) a folder that could be listed. A refused start of access is not an error in itself; the
// tests below then show whether the item can be reached without it.
std::pair<bool, Error> LocalSharedFileSystemCache::conductHealthCheckOnURL(URLRef const& url) {
  if (!url) {
    return {false, hxc::makeError("URL does not seem to exist on disk according to iOS file manager.")};
  }
  bool const accessing = url->startAccessingSecurityScopedResource();
  // Runs on each return below and stops access only if the start succeeded, so starts and stops
  // stay in balance.
  hxc::Deferred const stop([url, accessing] {
    if (accessing) {
      url->stopAccessingSecurityScopedResource();
    }
  });
  auto const [exists, isFolder] = sandbox::fileExistsAtPathIsDirectory(url->path());
  if (!exists) {
    return {false, hxc::makeError("URL does not seem to exist on disk according to iOS file manager.")};
  }
  if (!isFolder) {
    return {false, nullptr};
  }
  // The folder flag from the file manager is checked against the URL's own attribute, and the two
  // must agree: a missing value, one that is not a number, or 0 fails the check.
  hxc::String const key(sandbox::kURLIsDirectoryKey);
  auto [value, error] = valueForAttributeOfURL(url, key);
  if (error) {
    hxc::cerr << "For SSB URL, failed to find attribute " << key.getStdString() << error->message.getStdString()
              << std::endl;
    return {false, hxc::makeError(hxc::String("Failed to query the URL to determine if it is a file or a folder: ") +
                                  error->message)};
  }
  if (!value || value->kind != sandbox::ResourceValue::Kind::number) {
    return {false, hxc::makeError(
                       "Failed to query the URL to determine if it is a file or a folder: Property value is not a "
                       "boolean.")};
  }
  if (value->number == 0) {
    return {false,
            hxc::makeError("URL claims to be a folder, but no folder exist on disk according to iOS file manager.")};
  }
  // Only the success of the listing counts, and the entries are not looked at, so an empty folder
  // passes.
  auto [entries, listError] = hxc::contentsOfDirectoryAtPath(url->path());
  if (listError) {
    return {false, hxc::makeError(hxc::String("URL claims to be a folder, but iOS file manager fails to report its "
                                              "contents '") +
                                  listError->message + hxc::String("'."))};
  }
  return {true, nullptr};
}

// Must not be called while the global cache's mutex is held, because the access calls below lock
// it. With alreadyAccessing true the caller's own access is relied on and no count is taken.
Error LocalSharedFileSystemCache::startBackgroundDownloadForFileAtURL(URLRef const& url, bool alreadyAccessing) {
  if (!isURLUbiquitous(url)) {
    return nullptr;
  }
  std::shared_ptr<LocalSharedFileSystemCache> const global = globalCache();
  if (!alreadyAccessing && !global->startAccessingURL(url)) {
    return hxc::makeError("Failed to access file URL while trying to download its contents.");
  }
  // Set up after the start has been checked, so a refused start is never followed by a stop.
  hxc::Deferred const stop([global, url, alreadyAccessing] {
    if (!alreadyAccessing) {
      global->stopAccessingURL(url);
    }
  });
  auto [value, error] = valueForAttributeOfURL(url, hxc::String(sandbox::kURLUbiquitousItemDownloadingStatusKey));
  if (error) {
    return hxc::makeError(
        "Cannot start background download of an item as failed to query the URL to determine if it is a file or a "
        "folder");
  }
  if (!value || value->kind != sandbox::ResourceValue::Kind::string) {
    return hxc::makeError(
        "Failed to query the URL to determine if it is a file or a folder: Status is not string-valued.");
  }
  // An item whose local copy is current needs no request, and this counts as success.
  if (value->string == hxc::String(sandbox::kURLUbiquitousItemDownloadingStatusCurrent)) {
    return nullptr;
  }
  if (Error downloadError = sandbox::startDownloadingUbiquitousItemAtURL(url)) {
    return hxc::makeError(hxc::String("Failed to start downloading iCloud file in the background (ERROR: ") +
                          downloadError->message + hxc::String(")"));
  }
  return nullptr;
}

// Walks the tree depth first and ends at the first child that fails; downloads already asked for
// are not cancelled. Unlike the file operation, it goes on when access is refused.
Error LocalSharedFileSystemCache::startBackgroundDownloadForFolderAtURL(URLRef const& url, bool alreadyAccessing) {
  if (!isURLUbiquitous(url)) {
    return nullptr;
  }
  std::shared_ptr<LocalSharedFileSystemCache> const global = globalCache();
  bool const accessing = !alreadyAccessing && global->startAccessingURL(url);
  hxc::Deferred const stop([global, url, accessing] {
    if (accessing) {
      global->stopAccessingURL(url);
    }
  });
  auto const [exists, isFolder] = sandbox::fileExistsAtPathIsDirectory(url->path());
  // A folder that is gone has nothing to download, so this is success here, whereas
  // conductHealthCheckOnURL reports it as an error.
  if (!exists) {
    return nullptr;
  }
  if (!isFolder) {
    return startBackgroundDownloadForFileAtURL(url, false);
  }
  auto [entries, listError] = hxc::contentsOfDirectoryAtPath(url->path());
  for (auto const& entry : entries) {
    hxc::String const name = entry.lastPathComponent();
    // Following "." would enter the same folder again without end, and ".." would climb out of it.
    if (name == hxc::String(".") || name == hxc::String("..")) {
      continue;
    }
    URLRef const child = sandbox::URL::fileURLWithPath(entry);
    hxc::String const key(sandbox::kURLIsDirectoryKey);
    auto [value, error] = valueForAttributeOfURL(child, key);
    if (error) {
      return hxc::makeError(hxc::String("For SSB URL, failed to find attribute '") + key + hxc::String("': ") +
                            error->message);
    }
    if (!value || value->kind != sandbox::ResourceValue::Kind::number) {
      return hxc::makeError(hxc::String("Failed to query the URL '") + child->path() +
                            hxc::String("' to determine if it is a file or a folder: Property value is not a boolean."));
    }
    // Each child takes and releases its own count while this folder's is still held. If one
    // location covers both, its count goes from 1 to 2 and back to 1, and the platform's access
    // stays on throughout.
    Error childError = value->number != 0 ? startBackgroundDownloadForFolderAtURL(child, false)
                                          : startBackgroundDownloadForFileAtURL(child, false);
    if (childError) {
      return childError;
    }
  }
  return nullptr;
}

} // namespace zd
