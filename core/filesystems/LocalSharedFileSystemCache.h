// zd::LocalSharedFileSystemCache: the process-wide store of the locations the user granted (the
// shared locations), each held as a bookmark (platform/sandbox) under its virtual path (the
// standardised path of the granted URL). It keeps one record (CachedURL) per location, maps
// virtual and local disk paths to the location that covers them, counts access per location
// (nested users start the platform's access once and stop it once), checks a new location
// (conductHealthCheckOnURL), asks for background downloads of cloud-drive items (none here),
// and persists the records in "LocalSharedFileSystemCache.json" (LocalSharedFileSystemCacheFile.cpp).
//
// Paths: a path lies below a location only by whole components after "." and empty components
// are dropped; a path holding a ".." component or a NUL character is refused by every lookup
// ("Path is not acceptable: ..."), so "G/../x" never reaches x through G. The callers that touch
// the disk check besides that the real path (links resolved) stays inside the location
// (checkRealPathInsideGrant): a symbolic link inside a grant cannot lead out of it.
//
// Start-up (init): a record whose bookmark cannot be resolved (an unplugged disk, a removed
// folder) is kept, marked unavailable, and written back with its last bookmark data; lookups of
// its paths fail with "Location is unavailable: <reason>". A cache file that cannot be read
// (not JSON, no "urls" array) is moved aside and the cache starts empty. A stale bookmark (the
// item was replaced) is renewed and the file rewritten. Every write is atomic and its failure
// is reported to the caller, and a registration or removal whose write failed is undone in
// memory. Removing a location drops its access count with it; a location held by a document
// store (the document portal) is then withdrawn from the store too, unless another record still
// holds the same document.
//
// Lookups go through an index of the records' virtual paths and URL paths as UTF-8 text, so
// that a path is matched by looking up each of its leading runs of whole components instead of
// comparing it with every record; it gives the same answers as walking the records in table
// order (the first record that covers the path wins). The index is rebuilt on the first lookup
// after the table, or a record's URL or provenance, changed (_recordsChanged). A path whose
// UTF-8 form is not exact (it holds U+FFFD, which stands for code points UTF-8 cannot carry)
// is looked up by walking the records.
//
// Threads: one std::mutex guards both tables and the index; public operations take it and
// call their underscore twin, which never takes it again. The static operations take no lock.
// One instance per process (globalCache, made under std::call_once); more instances over
// other files serve tests and tools.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"
#include "platform/sandbox/SecurityScopedBookmarks.h"

namespace zd {

class LocalSharedFileSystemCache : public std::enable_shared_from_this<LocalSharedFileSystemCache>,
                                   public hxc::JSONSerialisable {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  using URLRef = sandbox::URLRef;

  // One registered location.
  class CachedURL : public hxc::JSONSerialisable {
  public:
    CachedURL() = default;

    // A null URL is refused; an empty virtual path becomes the URL's path; link date 0 is now.
    [[nodiscard]] Error init(hxc::String const& virtualPath, URLRef const& url, hxc::String const& provenance,
                             int64_t linkDate);

    // {"virtual_path", "physical_path", "provenance", "link_date", "data"} with bookmark data made
    // now; the last good bookmark data when none can be made (an unavailable location); null
    // (with a line) when there is neither.
    std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
    // Reads one element of "urls". A bookmark that does not resolve gives its error, but the
    // record is filled all the same (URL from the recorded path, marked unavailable), so that
    // the cache can keep it.
    [[nodiscard]] Error initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

    // The location's path outside the sandbox when its bookmark is a document store's (empty
    // otherwise, and when the store did not know it).
    [[nodiscard]] hxc::String hostPath() const;

    [[nodiscard]] static hxc::String standardisedURLPath(URLRef const& url);
    [[nodiscard]] static hxc::String pathByDecodingPenultimateComponentAsDropboxBase64Path(hxc::String const& path);
    [[nodiscard]] static std::pair<URLRef, Error> ssbURLFromData(std::shared_ptr<hxc::Data> const& data);
    [[nodiscard]] static std::pair<URLRef, Error> ssbURLFromHXCData(std::shared_ptr<hxc::Data> const& data);

    hxc::String virtualPath;
    URLRef url;
    int64_t linkDate = 0;
    hxc::String provenance;
    // Why the location cannot be used now (its bookmark did not resolve); null when it can.
    Error unavailable;
    // The bookmark data last made or read for the location.
    std::shared_ptr<hxc::Data> bookmarkData;
    // The bookmark read from the file was stale: the next refresh renews it.
    bool bookmarkWasStale = false;
  };

  struct RegisteredURLLookup {
    hxc::String virtualPath;
    URLRef url;
    URLRef rootURL; // null when the path is the registered location itself
    hxc::String provenance;
    Error error;
  };

  LocalSharedFileSystemCache() = default;
  LocalSharedFileSystemCache(LocalSharedFileSystemCache const&) = delete;
  LocalSharedFileSystemCache& operator=(LocalSharedFileSystemCache const&) = delete;

  // ---- The process-wide instance and its file ----
  [[nodiscard]] static std::shared_ptr<LocalSharedFileSystemCache> globalCache();
  // "LocalSharedFileSystemCache.json" in cloudFileSystemInternalDatabaseDirectory().
  [[nodiscard]] static hxc::String cachePath();

  // Reads cachePath() (init) or the given file, then renews stale bookmarks. Must already live
  // in a shared pointer. Fails only when the file cannot be moved aside or its folder made.
  [[nodiscard]] Error init();
  [[nodiscard]] Error init(hxc::String const& path);
  [[nodiscard]] hxc::String filePath() const { return _path; }

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] Error initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  [[nodiscard]] Error refreshStaleURLs();
  [[nodiscard]] static std::pair<URLRef, Error> _refreshURLIfGoneStale(URLRef const& url);
  [[nodiscard]] std::pair<hxc::String, Error> registerNewURL(URLRef const& url);
  [[nodiscard]] Error unregisterURL(URLRef const& url);

  // ---- Records and lookups ----
  [[nodiscard]] RegisteredURLLookup registeredURLForVirtualPath(hxc::String const& path);
  [[nodiscard]] RegisteredURLLookup registeredURLForLocalDiskPath(hxc::String const& path);
  // Copies of the records, in ascending order of virtual path.
  [[nodiscard]] std::vector<std::shared_ptr<CachedURL>> allCachedURLs();
  // The path the program may use for a path outside the sandbox: the granted location whose host
  // path is the longest to hold the path by whole components, with the rest appended; empty when
  // no available grant of a document store holds it.
  [[nodiscard]] hxc::String grantedPathForHostPath(hxc::String const& hostPath);

  // ---- Counted access ----
  [[nodiscard]] bool startAccessingURL(URLRef const& url);
  void stopAccessingURL(URLRef const& url);
  // The count of the location that covers the URL (0 when none or never started).
  [[nodiscard]] int64_t accessCountForURL(URLRef const& url);

  // ---- Provenance ----
  [[nodiscard]] static std::pair<hxc::String, Error> sniffProvenance(URLRef const& url);

  // ---- Health checks and background downloads ----
  [[nodiscard]] static std::pair<std::shared_ptr<sandbox::ResourceValue const>, Error> valueForAttributeOfURL(
      URLRef const& url, hxc::String const& key);
  [[nodiscard]] static bool isURLUbiquitous(URLRef const& url);
  // (the location is a folder, error).
  [[nodiscard]] static std::pair<bool, Error> conductHealthCheckOnURL(URLRef const& url);
  [[nodiscard]] Error startBackgroundDownloadForFileAtURL(URLRef const& url, bool alreadyAccessing);
  [[nodiscard]] Error startBackgroundDownloadForFolderAtURL(URLRef const& url, bool alreadyAccessing);

  // ---- Path rules ----
  // The path without "." and empty components (a leading "/" kept); nothing when it holds a
  // ".." component or a NUL character.
  [[nodiscard]] static std::optional<hxc::String> cleanPath(hxc::String const& path);
  // base.stringByAppendingPathComponent(component), held as UTF-8 text, which the lookups read
  // without converting it.
  [[nodiscard]] static hxc::String joinedPath(hxc::String const& base, hxc::String const& component);
  // Null when the real path of target lies at or below the real path of grantRoot. With
  // followFinalLink false the target's last component is taken as it is (a link there is the
  // link itself) and only its folder is resolved; a missing target is resolved through its
  // deepest existing folder. Errors: "Path is not acceptable: <path>", "Path leads out of its
  // shared location: <path>", "Shared location cannot be resolved: <root>".
  [[nodiscard]] static Error checkRealPathInsideGrant(hxc::String const& target, hxc::String const& grantRoot,
                                                      bool followFinalLink);

private:
  // The records in table order, with their virtual paths and URL paths as UTF-8 text.
  struct GrantIndex {
    struct Hash {
      using is_transparent = void;
      size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    struct Entry {
      hxc::String virtualPath;
      std::shared_ptr<CachedURL> record;
      bool dropbox = false;
      size_t virtualPathSize = 0; // of its UTF-8 form
      bool urlPathExact = false;  // the URL's path has an exact UTF-8 form, urlPath
      std::string urlPath;
    };
    using Ranks = std::unordered_map<std::string, size_t, Hash, std::equal_to<>>;
    using RankLists = std::unordered_map<std::string, std::vector<size_t>, Hash, std::equal_to<>>;
    static constexpr size_t kNoRank = static_cast<size_t>(-1);

    // The lowest rank of a record whose virtual path (not "/") followed by "/" begins the clean
    // path; dropbox 1 takes only Dropbox records, 0 only the others, -1 all. kNoRank if none.
    [[nodiscard]] size_t firstRecordAbove(std::string_view clean, int dropbox) const;

    std::vector<Entry> ranked;
    Ranks byVirtualPath;       // the rank of each virtual path
    RankLists byURLPath;       // the ranks, ascending, of the records whose URL has that path
    std::vector<bool> lengths; // the lengths of the virtual paths in byVirtualPath
    bool hasDropbox = false;
    bool stale = true;
  };

  RegisteredURLLookup _registeredURLForVirtualPath(hxc::String const& path);
  RegisteredURLLookup _registeredURLForLocalDiskPath(hxc::String const& path);
  // The same lookups by walking the records in table order.
  RegisteredURLLookup _scanRecordsForVirtualPath(hxc::String const& clean);
  RegisteredURLLookup _scanRecordsForLocalDiskPath(hxc::String const& clean);
  // Marks the index stale; called after every change of _records or of a record's url or
  // provenance.
  void _recordsChanged() { _index.stale = true; }
  GrantIndex const& _grantIndex();
  bool _startAccessingURL(URLRef const& url);
  void _stopAccessingURL(URLRef const& url);
  // The key of the location that covers the URL, and the URL its access is started on.
  std::tuple<hxc::String, URLRef, Error> _accessKeyForURL(URLRef const& url);
  std::pair<hxc::String, Error> _registerNewURL(URLRef const& url);
  Error _removeURL(URLRef const& url);
  // After a removal: withdraws the removed record's document from the document store, unless
  // another record still holds it.
  Error _withdrawDocumentOf(std::shared_ptr<CachedURL> const& removed);
  Error _serialise();
  void _updateCachedJSONRepresentation();
  Error _loadFile();

  std::mutex _mutex;
  hxc::String _path;                                  // the cache file
  std::shared_ptr<hxc::JSONObject> _cachedJSON;       // guarded by _mutex
  std::map<hxc::String, std::shared_ptr<CachedURL>> _records; // guarded by _mutex
  std::map<hxc::String, int64_t> _accessCounts;       // guarded by _mutex
  GrantIndex _index;                                  // guarded by _mutex
};

} // namespace zd
