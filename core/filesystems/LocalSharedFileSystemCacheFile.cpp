// The bookmark cache's file, start-up, stale renewal, registration and removal.
#include "core/filesystems/LocalSharedFileSystemCache.h"

#include <mutex>

#include "common/core/JSONFiles.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "core/filesystems/CloudFileSystemDatabases.h"
#include "platform/sandbox/DocumentStore.h"

namespace zd {

namespace {

using Error = LocalSharedFileSystemCache::Error;

// Both the path that has a fresh bookmark and the one that falls back on stored data build their
// element here, so the file has one layout. physical_path is written for the record's present URL,
// empty when it has none, but CachedURL::initWithJSONRepresentation does not read it back: a
// location is restored from data and virtual_path.
std::shared_ptr<hxc::JSONObject> recordJSON(LocalSharedFileSystemCache::CachedURL const& record,
                                            hxc::String const& base64) {
  hxc::JSONDictionary::Members members;
  members[hxc::String("virtual_path")] = std::make_shared<hxc::JSONString>(record.virtualPath);
  members[hxc::String("physical_path")] =
      std::make_shared<hxc::JSONString>(record.url ? record.url->path() : hxc::String(""));
  members[hxc::String("provenance")] = std::make_shared<hxc::JSONString>(record.provenance);
  members[hxc::String("link_date")] = std::make_shared<hxc::JSONNumber>(record.linkDate);
  members[hxc::String("data")] = std::make_shared<hxc::JSONString>(base64);
  return std::make_shared<hxc::JSONDictionary>(std::move(members));
}

} // namespace

// Threads that arrive during the first call wait in call_once until init has finished. The pointer
// is set after init succeeds, so no caller gets a half-loaded cache. Nothing that init runs may
// call globalCache, because entering call_once again on the same flag from inside it deadlocks.
std::shared_ptr<LocalSharedFileSystemCache> LocalSharedFileSystemCache::globalCache() {
  static std::once_flag once;
  static std::shared_ptr<LocalSharedFileSystemCache> cache;
  std::call_once(once, [] {
    auto made = std::make_shared<LocalSharedFileSystemCache>();
    if (Error error = made->init()) {
      hxc::panic(hxc::makeError("Failed to create local shared file system cache: ", error));
    }
    cache = made;
  });
  return cache;
}

hxc::String LocalSharedFileSystemCache::cachePath() {
  return cloudFileSystemInternalDatabaseDirectory().stringByAppendingPathComponent(
      hxc::String("LocalSharedFileSystemCache.json"));
}

Error LocalSharedFileSystemCache::init() { return init(cachePath()); }

// The lock is held for the load and released at the end of the inner block, because
// refreshStaleURLs takes the same non-recursive mutex. Clearing the tables first lets one instance
// be pointed at another file without mixing in old records or counts.
Error LocalSharedFileSystemCache::init(hxc::String const& path) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
    _recordsChanged();
    _accessCounts.clear();
    _path = path;
    if (Error error = _loadFile()) {
      hxc::cerr << "LocalSharedFileSystemCache: serialiser could not be inited at '" << path.getStdString()
                << "':" << error->message.getStdString() << std::endl;
      return hxc::makeError(hxc::String("LocalSharedFileSystemCache: serialiser could not be inited: ") +
                            error->message);
    }
  }
  // A failed renewal is logged and init still succeeds: the records are already in memory and can
  // serve lookups, even if the file could not be rewritten.
  if (Error error = refreshStaleURLs()) {
    hxc::cerr << "refreshStaleURLs() failed on init: " << error->message.getStdString() << std::endl;
  }
  return nullptr;
}

// Runs with _mutex held. Null means that the cache can be used, not that a file was read: a
// missing file, as on a first start, and a bad file that was moved aside both give null with an
// empty table. A file holding {"urls": 5} parses, fails the array test in
// initWithJSONRepresentation and so goes aside.
Error LocalSharedFileSystemCache::_loadFile() {
  if (!hxc::fileExistsAtPath(_path)) {
    return nullptr;
  }
  auto [tree, parseError] = hxc::parseJsonFromPath(_path);
  Error readError = parseError;
  if (!readError) {
    readError = initWithJSONRepresentation(tree);
  }
  if (!readError) {
    return nullptr;
  }
  // Never written over: the file goes aside, and the cache starts empty.
  _records.clear();
  // The reader may have filled part of the table or none of it, so the index is marked stale
  // whichever way it failed.
  _recordsChanged();
  hxc::String const aside =
      _path + hxc::String(".corrupt-") + hxc::String(static_cast<long long>(hxc::currentTimestamp()));
  // The move must succeed before the cache may go on. If the bad file stayed at _path, the next
  // _serialise would replace it with the new, almost empty table.
  if (Error moveError = hxc::movePath(_path, aside, false)) {
    return hxc::makeError(hxc::String("Could not move aside the unreadable cache file (") +
                              readError->message + hxc::String(")"),
                          moveError);
  }
  hxc::cerr << "LocalSharedFileSystemCache: the cache file could not be read (" << readError->message.getStdString()
            << "); moved aside to '" << aside.getStdString() << "', starting empty." << std::endl;
  return nullptr;
}

// Takes no lock, since _loadFile calls it with _mutex held. The old records are dropped after
// "urls" has proved to be an array, so a wrong document leaves the table as it was. A single bad
// element is logged and skipped and does not fail the whole load.
Error LocalSharedFileSystemCache::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  Error error;
  auto const urls = objectForKey(json, hxc::String("urls"), error);
  if (error) {
    return error;
  }
  if (!urls || urls->type() != hxc::JSONObject::Type::Array) {
    long long const code = urls ? static_cast<long long>(urls->type()) : 2;
    return hxc::makeError(hxc::String("URLs data is of bad type: ") + hxc::String(code));
  }
  _records.clear();
  _recordsChanged();
  auto const* array = static_cast<hxc::JSONArray const*>(urls.get());
  for (auto const& element : array->elements) {
    auto record = std::make_shared<CachedURL>();
    Error recordError = record->initWithJSONRepresentation(element);
    // The record's unavailable field decides here, not the error alone. An error without it means
    // that the element was unusable, such as one with no link_date, and it is dropped. An error
    // with it means that the bookmark is sound but its item cannot be reached, and the record is
    // kept.
    if (recordError && !record->unavailable) {
      hxc::cerr << "ERROR: Failed to retrieve a valid SSB url object from its data (URL '"
                << (record->url ? record->url->path().getStdString() : std::string()) << "' will be ignored): "
                << recordError->message.getStdString() << std::endl;
      continue;
    }
    if (record->unavailable) {
      hxc::cerr << "LocalSharedFileSystemCache: keeping the unavailable location '"
                << record->virtualPath.getStdString() << "': " << recordError->message.getStdString() << std::endl;
    }
    if (record->url && record->url->path().findSubstring(hxc::String("com~apple~CloudDocs/.Trash")) >= 0) {
      hxc::cerr << "LocalSharedFileSystemCache::initWithJSONRepresentation: removing url from the cache as it seems "
                   "to be in icloud trash: "
                << record->url->path().getStdString() << std::endl;
      continue;
    }
    // Registration stores an empty provenance when sniffing fails, so each load tries again for
    // such records. An unavailable location is passed over, as there is nothing reachable to
    // sniff.
    if (record->provenance.length() == 0 && !record->unavailable) {
      auto [provenance, provenanceError] = sniffProvenance(record->url);
      if (!provenanceError) {
        record->provenance = provenance;
      }
    }
    // emplace does not replace, so if two elements carry the same virtual path, the one earlier in
    // the file wins.
    _records.emplace(record->virtualPath, record);
    _recordsChanged();
  }
  return nullptr;
}

// Provenance and virtual_path may be missing, as both have a fallback; link_date and data are
// required. Each return before unavailable is set makes the cache drop the element.
Error LocalSharedFileSystemCache::CachedURL::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  Error error;
  provenance = stringForKey(json, hxc::String("provenance"), error);
  if (error) {
    provenance = hxc::String("");
  }
  Error dateError;
  linkDate = integerForKey(json, hxc::String("link_date"), dateError);
  if (dateError) {
    return hxc::makeError(hxc::String("Failed to read link_date from json: ") + dateError->message);
  }
  Error dataError;
  hxc::String const base64 = stringForKey(json, hxc::String("data"), dataError);
  if (dataError) {
    return hxc::makeError(hxc::String("Failed to read data from json:") + dataError->message);
  }
  auto const data = hxc::Data::dataFromBase64(base64);
  sandbox::ResolvedBookmark const resolved =
      sandbox::resolveBookmarkData(data, sandbox::kBookmarkResolutionWithSecurityScope);
  Error pathError;
  hxc::String const storedPath = stringForKey(json, hxc::String("virtual_path"), pathError);
  if (resolved.error) {
    // A bookmark of ours whose item cannot be reached now (an unplugged disk): kept, unavailable.
    sandbox::BookmarkRecord recorded;
    Error const failure = hxc::makeError(hxc::String("Unable to unarchive SSB for URL data (error '") +
                                         resolved.error->message + hxc::String("'): ") + base64);
    // Data that does not even decode as a bookmark record cannot be retried later, so the error
    // goes back with unavailable still null and the element is dropped.
    if (!sandbox::decodeBookmarkData(data, recorded)) {
      return failure;
    }
    // A document store's record names no path while the store cannot be reached: the stored one.
    url = sandbox::URL::fileURLWithPath(recorded.path.length() > 0 ? recorded.path : storedPath);
    virtualPath = pathError ? recorded.path : storedPath;
    if (!url) {
      return failure;
    }
    // Keeping the original data lets refreshStaleURLs resolve it again later and lets the next
    // write put the same bookmark back in the file.
    bookmarkData = data;
    unavailable = resolved.error;
    return failure;
  }
  if (!resolved.url) {
    return hxc::makeError(hxc::String("Unable to dearchive SSB URL for when no error found: ") + base64);
  }
  // A stale bookmark still gives a usable URL. It is noted in bookmarkWasStale here, and the
  // renewal waits for refreshStaleURLs, which rewrites the file once for all records.
  if (resolved.stale) {
    hxc::dout << "Bookmark data has become stale; it must be renewed (1) to " << resolved.url->path().getStdString()
              << std::endl;
  }
  url = resolved.url;
  bookmarkData = data;
  bookmarkWasStale = resolved.stale;
  virtualPath = pathError ? standardisedURLPath(url) : storedPath;
  return nullptr;
}

// A new bookmark replaces bookmarkData only when it was really made. On failure the earlier data
// stays and is encoded instead, so one bad attempt does not cost the user the grant.
std::shared_ptr<hxc::JSONObject> LocalSharedFileSystemCache::CachedURL::jsonRepresentation() {
  if (!unavailable) {
    auto [data, error] = sandbox::bookmarkDataForURL(url, sandbox::kBookmarkCreationWithSecurityScope);
    if (error || !data) {
      hxc::cerr << "LocalSharedFileSystemCache::CachedURL: bookmarkDataWithOptions returned error: "
                << (error ? error->message.getStdString() : std::string("no data")) << std::endl;
    } else {
      bookmarkData = data;
    }
  }
  if (!bookmarkData) {
    return nullptr;
  }
  hxc::String const base64 = bookmarkData->encodeAsBase64();
  if (base64.length() == 0) {
    hxc::cerr << "LocalSharedFileSystemCache::CachedURL: failed to encode URL data in Base 64." << std::endl;
    return nullptr;
  }
  return recordJSON(*this, base64);
}

// Builds nothing: the tree is the one last made by _updateCachedJSONRepresentation, so changes to
// the table since then do not show in it.
std::shared_ptr<hxc::JSONObject> LocalSharedFileSystemCache::jsonRepresentation() { return _cachedJSON; }

// Needs _mutex held, and therefore uses the underscore twins for access; the public ones would
// lock the mutex a second time. Elements come out in ascending order of virtual path, the order of
// the map. Each record is stopped right after its bookmark is made, and a record that yields no
// JSON is left out of the array.
void LocalSharedFileSystemCache::_updateCachedJSONRepresentation() {
  hxc::JSONArray::Elements elements;
  for (auto const& [virtualPath, record] : _records) {
    // Access is taken around a fresh bookmark where it can be; a location that cannot be
    // reached keeps its last bookmark data, so the file never loses it.
    bool const accessing = !record->unavailable && _startAccessingURL(record->url);
    std::shared_ptr<hxc::JSONObject> json;
    if (accessing) {
      json = record->jsonRepresentation();
      _stopAccessingURL(record->url);
    } else if (record->bookmarkData) {
      json = recordJSON(*record, record->bookmarkData->encodeAsBase64());
    }
    if (json) {
      elements.push_back(json);
    }
  }
  hxc::JSONDictionary::Members members;
  members[hxc::String("urls")] = std::make_shared<hxc::JSONArray>(std::move(elements));
  _cachedJSON = std::make_shared<hxc::JSONDictionary>(std::move(members));
}

// Rebuilds the whole file from the table on each call, with _mutex held. Each step runs only if
// the ones before it succeeded, so a tree that cannot be printed never touches the existing file.
// An empty _path, as before init, is an error, so a registration made then is undone.
Error LocalSharedFileSystemCache::_serialise() {
  if (_path.length() == 0) {
    return hxc::makeError("Serialiser is nil. Cannot save the cache to disk.");
  }
  _updateCachedJSONRepresentation();
  auto [text, printError] = hxc::jsonObjectToString(_cachedJSON);
  Error error = printError;
  if (!error) {
    error = hxc::ensureFolderExists(_path.stringByDeletingLastPathComponent());
  }
  if (!error) {
    error = hxc::writeStringAtomicallyToPath(text, _path);
  }
  if (error) {
    return hxc::makeError(hxc::String("Failed to write the shared-location cache to '") + _path + hxc::String("'"),
                          error);
  }
  return nullptr;
}

// There are three outcomes: an error when the location can no longer be bookmarked or resolved, a
// URL when the resolved bookmark is stale and the record must take the new URL, and two nulls when
// the present URL is still good.
std::pair<LocalSharedFileSystemCache::URLRef, Error> LocalSharedFileSystemCache::_refreshURLIfGoneStale(
    URLRef const& url) {
  auto [data, error] = sandbox::bookmarkDataForURL(url, sandbox::kBookmarkCreationWithSecurityScope);
  if (error || !data) {
    return {nullptr, hxc::makeError("Failed to retrieve data from URL: ", error)};
  }
  sandbox::ResolvedBookmark const resolved =
      sandbox::resolveBookmarkData(data, sandbox::kBookmarkResolutionWithSecurityScope);
  if (resolved.error) {
    return {nullptr, resolved.error};
  }
  return {resolved.stale ? resolved.url : nullptr, nullptr};
}

Error LocalSharedFileSystemCache::refreshStaleURLs() {
  std::lock_guard<std::mutex> lock(_mutex);
  bool changed = false;
  for (auto const& [virtualPath, record] : _records) {
    // An unavailable record is tried again from its stored data, since its URL was built from a
    // bare path and not from a resolved bookmark. While it still fails, the record is left as it
    // is and does not cause a write.
    if (record->unavailable) {
      // A location that has come back (the disk is plugged in again) is taken up again.
      auto [url, error] = CachedURL::ssbURLFromHXCData(record->bookmarkData);
      if (!error && url) {
        record->url = url;
        _recordsChanged();
        record->unavailable = nullptr;
        changed = true;
      }
      continue;
    }
    auto [renewed, error] = _refreshURLIfGoneStale(record->url);
    if (error) {
      // Gone since it was read: kept, unavailable, with the bookmark data it had.
      record->unavailable = error;
      changed = true;
      continue;
    }
    if (renewed) {
      record->url = renewed;
      _recordsChanged();
    }
    // The bookmark tested above was made just now, so it can be good while the one in the file is
    // old. bookmarkWasStale carries that fact over from the load and forces the rewrite that
    // stores fresh data.
    if (renewed || record->bookmarkWasStale) {
      record->bookmarkWasStale = false;
      changed = true;
    }
  }
  if (!changed) {
    return nullptr;
  }
  if (Error error = _serialise()) {
    return hxc::makeError(hxc::String("Failed to serialise after renewing stale URLs: ") + error->message);
  }
  return nullptr;
}

// The earlier record is remembered before _registerNewURL runs, because that call may replace an
// unavailable one. If the write fails, the old record is put back, or the new one erased when
// there was none. The path is then returned together with the error, so callers must test the
// error and not the path.
std::pair<hxc::String, Error> LocalSharedFileSystemCache::registerNewURL(URLRef const& url) {
  std::lock_guard<std::mutex> lock(_mutex);
  hxc::String const virtualPath = url ? CachedURL::standardisedURLPath(url) : hxc::String("");
  auto const previous = _records.find(virtualPath) == _records.end() ? nullptr : _records[virtualPath];
  auto [registered, error] = _registerNewURL(url);
  if (error) {
    return {hxc::String(""), error};
  }
  if (Error writeError = _serialise()) {
    // What the file does not hold is not kept either.
    if (previous) {
      _records[registered] = previous;
    } else {
      _records.erase(registered);
    }
    _recordsChanged();
    return {registered, writeError};
  }
  return {registered, nullptr};
}

std::pair<hxc::String, Error> LocalSharedFileSystemCache::_registerNewURL(URLRef const& url) {
  if (!url) {
    return {hxc::String(""), hxc::makeError("Cannot register nil URL.")};
  }
  hxc::String const virtualPath = CachedURL::standardisedURLPath(url);
  // The root folder, relative paths and paths that cleanPath refuses are turned away: a grant of
  // "/" would cover every path, and lookups could never reach a record under a path they refuse
  // themselves.
  if (!cleanPath(virtualPath) || !virtualPath.hasPrefix(hxc::String("/")) || virtualPath == hxc::String("/")) {
    return {hxc::String(""), hxc::makeError(hxc::String("Cannot register the path: ") + url->path())};
  }
  auto [provenance, provenanceError] = sniffProvenance(url);
  auto record = std::make_shared<CachedURL>();
  if (Error error = record->init(virtualPath, url, provenanceError ? hxc::String("") : provenance,
                                 static_cast<int64_t>(hxc::currentTimestamp()))) {
    return {hxc::String(""), error};
  }
  // Registering a location that is present and available succeeds without changing it: the new
  // record is discarded, and the old link date and provenance stay.
  auto const existing = _records.find(virtualPath);
  // A record that could not be reached gives way to the location granted anew.
  if (existing == _records.end() || existing->second->unavailable) {
    _records[virtualPath] = record;
    _recordsChanged();
  }
  return {virtualPath, nullptr};
}

// The order matters. The record is copied out before _removeURL erases it, so that it can be put
// back if the write fails. The document store is told last, once the file no longer holds the
// record, because a withdrawn document could not be restored with it.
Error LocalSharedFileSystemCache::unregisterURL(URLRef const& url) {
  std::lock_guard<std::mutex> lock(_mutex);
  hxc::String const key = url ? CachedURL::standardisedURLPath(url) : hxc::String("");
  auto const found = _records.find(key);
  auto const removed = found == _records.end() ? nullptr : found->second;
  if (Error error = _removeURL(url)) {
    return error;
  }
  if (Error writeError = _serialise()) {
    _records[key] = removed;
    _recordsChanged();
    return writeError;
  }
  return _withdrawDocumentOf(removed);
}

// Does nothing for a plain bookmark or one that does not decode. Two virtual paths can hold the
// same document, and revoking it for one would break the other, so the remaining records are
// compared by document id first; the removed record must already be out of the table.
Error LocalSharedFileSystemCache::_withdrawDocumentOf(std::shared_ptr<CachedURL> const& removed) {
  sandbox::BookmarkRecord recorded;
  if (!removed || !sandbox::decodeBookmarkData(removed->bookmarkData, recorded) || !recorded.document) {
    return nullptr;
  }
  for (auto const& [virtualPath, record] : _records) {
    sandbox::BookmarkRecord other;
    if (sandbox::decodeBookmarkData(record->bookmarkData, other) && other.document &&
        other.documentId == recorded.documentId) {
      return nullptr; // still granted through another record
    }
  }
  auto const store = sandbox::documentStore();
  Error const error = store ? store->revoke(recorded.documentId)
                            : hxc::makeError("The document portal cannot be reached.");
  // By now the removal is done and written. This error reports just that the store's side is still
  // in place, and the record is not brought back.
  if (error) {
    return hxc::makeError(hxc::String("The grant of '") + removed->virtualPath +
                              hxc::String("' was removed from Zendri, but the document portal still holds it"),
                          error);
  }
  return nullptr;
}

Error LocalSharedFileSystemCache::_removeURL(URLRef const& url) {
  if (!url) {
    return hxc::makeError("Cannot unregister nil URL.");
  }
  auto const found = _records.find(CachedURL::standardisedURLPath(url));
  if (found == _records.end()) {
    return hxc::makeError("Cannot unregister a URL that has not been previously registered.");
  }
  // Its count goes with it, so that a location granted again starts afresh.
  auto const count = _accessCounts.find(found->first);
  if (count != _accessCounts.end()) {
    // Nested users share one platform start, so one stop is enough whatever the count: with a
    // count of 3, access is stopped once and the 3 is thrown away. This must come before the erase
    // below, which invalidates found.
    if (count->second > 0 && found->second->url) {
      found->second->url->stopAccessingSecurityScopedResource();
    }
    _accessCounts.erase(count);
  }
  _records.erase(found);
  _recordsChanged();
  return nullptr;
}

} // namespace zd
