// The bookmark cache's records, lookups, provenance, access counting and path rules.
#include "core/filesystems/LocalSharedFileSystemCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/core/UTF8StringStorage.h"

namespace zd {

namespace {

using Error = LocalSharedFileSystemCache::Error;

// The provenance texts and the needles sought in a location's bookmark data, in search order.
struct Provenance {
  char const* text;
  char const* needle;
};
// The first needle found decides, so order matters if a location's data holds two of them. The
// text "Dropbox" is also compared literally in standardisedURLPath, _grantIndex and
// _scanRecordsForLocalDiskPath; changing it here alone would switch off the path decoding there.
// iCloud has no entry because sniffProvenance settles it before any needle is sought.
constexpr std::array<Provenance, 6> kProvenances = {{
    {"Dropbox", "com.getdropbox.dropbox.fileprovider"},
    {"GoogleDrive", "com.google.drivefs.fpext"},
    {"oneDrive", "com.microsoft.OneDrive.FileProvider"},
    {"Working Copy", "com.appliedphasor.working-copy"},
    {"Documents by Readdle", "com.readdle.ReaddleDocsIPad"},
    {"devonthink", "devonthink"},
}};

// Cuts 8 of the 9 characters of "/private/", so the second slash stays and the result is still
// absolute: "/private/var/x" becomes "/var/x". On Apple systems /var and /tmp are links into
// /private, so both spellings name one item. "/private" by itself is left as it is.
hxc::String cacheDropPrivatePrefix(hxc::String const& path) {
  return path.hasPrefix(hxc::String("/private/")) ? path.substringFromIndex(8) : path;
}

// The real path of an existing item (links resolved), or nothing.
std::optional<std::string> realPathOf(std::string const& path) {
  // With a null buffer realpath allocates the result itself, which is why it has to be released
  // with free once it has been copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return std::nullopt;
  }
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// False when the UTF-8 form of a String may differ from its code points: code points UTF-8
// cannot carry become U+FFFD, so text holding U+FFFD is taken the slow way.
bool exactUTF8(std::string_view bytes) { return bytes.find("\xEF\xBF\xBD") == std::string_view::npos; }

// cleanPath over code points, for text whose UTF-8 form is not exact.
std::optional<hxc::String> cleanPathByComponents(hxc::String const& path) {
  // A NUL is refused because C calls such as realpath would stop reading there and act on a
  // shorter path than the one that was checked.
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

// A path examined as UTF-8 text: refused (a ".." component or a NUL), clean already (no "."
// or empty components, no trailing "/" but for "/" itself), or to be cleaned.
enum class PathState { refused, clean, unclean };

// Examples: "/a/b" and "" are clean, "a//b", "./a" and "a/" are unclean, "a/../b" is refused. A
// name such as "..." or "..a" is an ordinary component, since only the exact lengths 1 and 2 are
// tested for dots.
PathState examinePath(std::string_view bytes) {
  PathState state = PathState::clean;
  // One pass: each component ends at a "/" or at the end of the text.
  size_t start = 0;
  // The index runs one past the end, where a "/" is pretended, so the last component goes through
  // the same checks as the others.
  for (size_t index = 0; index <= bytes.size(); ++index) {
    char const c = index < bytes.size() ? bytes[index] : '/';
    if (c == '\0') {
      return PathState::refused;
    }
    if (c != '/') {
      continue;
    }
    size_t const length = index - start;
    if (length == 2 && bytes[start] == '.' && bytes[start + 1] == '.') {
      return PathState::refused;
    }
    // An empty component is fine only as the root's (before a leading "/") or as all of "".
    if ((length == 1 && bytes[start] == '.') || (length == 0 && start != 0)) {
      // No early return here: a ".." or a NUL further on must still turn the answer into refused.
      state = PathState::unclean;
    }
    start = index + 1;
  }
  // For "/" the loop sees an empty component after the slash and calls it unclean, so the root is
  // put right here.
  return bytes == "/" ? PathState::clean : state;
}

// cleanPath over UTF-8 text that is not refused: a leading "/" kept, then the components other
// than "." and empty ones joined by "/".
std::string cleanPathBytes(std::string_view bytes) {
  // "/a/./b//c/" comes out as "/a/b/c", and "." as the empty string. Since a slash is added only
  // before a further component, no trailing one can appear except in "/" itself.
  std::string result = !bytes.empty() && bytes.front() == '/' ? std::string("/") : std::string();
  result.reserve(bytes.size());
  size_t position = 0;
  while (position < bytes.size()) {
    size_t end = bytes.find('/', position);
    if (end == std::string_view::npos) {
      end = bytes.size();
    }
    std::string_view const component = bytes.substr(position, end - position);
    position = end + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    if (!result.empty() && result.back() != '/') {
      result += '/';
    }
    result += component;
  }
  return result;
}

// The UTF-8 form of a String, read in place when the String holds UTF-8 already.
class UTF8Text {
public:
  // _bytes is a view into the buffer that _storage owns, so _storage must stay declared first:
  // members are initialised in declaration order, and the shared pointer then keeps the buffer
  // alive as long as the view.
  explicit UTF8Text(hxc::String const& text)
      : _storage(text.getU8Storage()), _bytes(_storage->ptr(), _storage->storageSize()) {}
  [[nodiscard]] std::string_view bytes() const { return _bytes; }
  [[nodiscard]] bool exact() const { return exactUTF8(_bytes); }

private:
  std::shared_ptr<hxc::UTF8StringStorage> _storage;
  std::string_view _bytes;
};

// A path cleaned as UTF-8 text (see cleanPath), given exact UTF-8: the String and its bytes
// (the given ones when the path was clean already, else those of cleaned).
struct CleanPath {
  bool refused = false;
  std::string_view given;
  std::string cleaned;
  bool wasClean = false;
  hxc::String text;

  // The view is made on each call and not stored, because the struct is moved through a variant in
  // cleanedForIndex and moving a short std::string can put its characters at another address. When
  // wasClean is set, the view is good only while the caller's text lives.
  [[nodiscard]] std::string_view bytes() const { return wasClean ? given : std::string_view(cleaned); }
};

// On refusal text and cleaned stay empty, which looks just like the result for an empty path, so
// callers have to test refused before using either. A path that was clean already keeps its String
// and its bytes, with no new text built.
CleanPath cleanExactPath(hxc::String const& path, std::string_view bytes) {
  CleanPath clean;
  clean.given = bytes;
  switch (examinePath(bytes)) {
  case PathState::refused:
    clean.refused = true;
    break;
  case PathState::clean:
    clean.wasClean = true;
    clean.text = path;
    break;
  case PathState::unclean:
    clean.cleaned = cleanPathBytes(bytes);
    clean.text = hxc::String(clean.cleaned);
    break;
  }
  return clean;
}

// stringByAppendingPathComponent over UTF-8 text: "/" inserted between, or merged at the seam.
std::string joinedPathBytes(std::string_view base, std::string_view component) {
  // An empty side yields the other side unchanged. Otherwise "/a" with "b", "/a/" with "b" and
  // "/a/" with "/b" all give "/a/b". Only one slash is merged at the seam; neither side is
  // cleaned.
  if (base.empty()) {
    return std::string(component);
  }
  if (component.empty()) {
    return std::string(base);
  }
  bool const trailing = base.back() == '/';
  bool const leading = component.front() == '/';
  std::string joined;
  joined.reserve(base.size() + component.size() + 1);
  joined += base;
  if (trailing && leading) {
    component.remove_prefix(1);
  } else if (!trailing && !leading) {
    joined += '/';
  }
  joined += component;
  return joined;
}

// Calls visit(prefix) for each leading run of whole components of a clean path that a record's
// virtual path followed by "/" could begin: the text before each "/".
template <typename Visit>
void forEachFolderPrefix(std::string_view clean, Visit&& visit) {
  // For "/a/b/c" the visits are "", "/a" and "/a/b", shortest first. The whole path is not
  // visited, so an exact match has to be looked up separately, as both index lookups do.
  for (size_t slash = clean.find('/'); slash != std::string_view::npos; slash = clean.find('/', slash + 1)) {
    visit(clean.substr(0, slash));
  }
}

// The byte form of cacheDropPrivatePrefix. The two must keep the same rule, or the indexed lookup
// and the scan would disagree on "/private/" paths.
std::string_view withoutPrivatePrefix(std::string_view path) {
  return path.substr(0, 9) == "/private/" ? path.substr(8) : path;
}

} // namespace

// ---- Records ----

Error LocalSharedFileSystemCache::CachedURL::init(hxc::String const& path, URLRef const& newURL,
                                                  hxc::String const& newProvenance, int64_t date) {
  // Assigned before the check, so after a failure url is null while the other fields keep what
  // they had. On success an empty path falls back to the URL's own path, and a date of 0 means
  // now.
  url = newURL;
  if (!newURL) {
    return hxc::makeError("Cannot init a cached url object from a nil URL.");
  }
  virtualPath = path.length() == 0 ? newURL->path() : path;
  linkDate = date == 0 ? static_cast<int64_t>(hxc::currentTimestamp()) : date;
  provenance = newProvenance;
  return nullptr;
}

// Gives one spelling per location, which _accessKeyForURL uses as the key of the access counts.
// Two spellings of one folder would otherwise be counted apart. A null URL gives an empty path.
hxc::String LocalSharedFileSystemCache::CachedURL::standardisedURLPath(URLRef const& url) {
  if (!url) {
    return hxc::String("");
  }
  hxc::String path = cacheDropPrivatePrefix(sandbox::stringByStandardizingPath(url->path()));
  auto [provenance, error] = sniffProvenance(url);
  // A failed sniff only means that the origin is unknown; the path is then used without decoding.
  if (!error && provenance == hxc::String("Dropbox")) {
    path = pathByDecodingPenultimateComponentAsDropboxBase64Path(path);
  }
  // The length test keeps "/" from being stripped down to nothing.
  if (path.length() > 1) {
    path = path.stringByDeletingSuffix(hxc::String("/"));
  }
  return path;
}

hxc::String LocalSharedFileSystemCache::CachedURL::pathByDecodingPenultimateComponentAsDropboxBase64Path(
    hxc::String const& path) {
  // Handles paths whose last folder is named by the base64 of a whole path. With a folder named by
  // the base64 of "/Docs/report.txt", "/x/<that name>/report.txt" becomes "/x/Docs/report.txt":
  // the last two components go and the decoded text is appended. Whenever a check below fails, the
  // path is returned unchanged, so it can be called on paths that hold no such folder.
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
  // An ordinary folder name can happen to be valid base64. Requiring the decoded path to end in
  // the same file name as the outer path keeps such a folder from being rewritten.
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
  // Staleness is logged but is not an error: the URL still resolved and is returned, so a caller
  // cannot tell from the result that the bookmark needs renewing.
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
  // Asked first, because it answers without creating bookmark data.
  if (sandbox::isUbiquitousItemAtURL(url)) {
    return {hxc::String("iCloud"), nullptr};
  }
  auto [data, error] = sandbox::bookmarkDataForURL(url, sandbox::kBookmarkCreationWithSecurityScope);
  if (error || !data) {
    return {hxc::String(""), hxc::makeError("URL does not seem to have provenance set on it.")};
  }
  // The data is binary, so the string is built with an explicit size; a zero byte in it does not
  // end the search. The needles match case-sensitively.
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
  // Both branches follow the same rules and differ only in working on bytes or on code points. No
  // value means refused, whereas an empty String is a valid result, for instance for "" or ".".
  UTF8Text const bytes(path);
  if (!bytes.exact()) {
    return cleanPathByComponents(path);
  }
  CleanPath clean = cleanExactPath(path, bytes.bytes());
  if (clean.refused) {
    return std::nullopt;
  }
  return std::move(clean.text);
}

hxc::String LocalSharedFileSystemCache::joinedPath(hxc::String const& base, hxc::String const& component) {
  UTF8Text const baseBytes(base);
  UTF8Text const componentBytes(component);
  // If either side is not exact, its bytes might not carry the original code points, so the join
  // is done on the Strings themselves.
  if (!baseBytes.exact() || !componentBytes.exact()) {
    return base.stringByAppendingPathComponent(component);
  }
  if (component.length() == 0) {
    return base;
  }
  if (base.length() == 0) {
    return component;
  }
  return hxc::String(joinedPathBytes(baseBytes.bytes(), componentBytes.bytes()));
}

Error LocalSharedFileSystemCache::checkRealPathInsideGrant(hxc::String const& target, hxc::String const& grantRoot,
                                                           bool followFinalLink) {
  // A null Error means that the target lies at or below the grant root once links are resolved.
  // The target need not exist, so a path about to be created can be checked too, but it has to be
  // absolute.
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
  // When the final link is not followed, the last component is set aside unresolved, so a link is
  // judged by where it sits and not by where it points. Cleaning has removed any trailing slash,
  // so that component is not empty.
  if (!followFinalLink && base != "/") {
    size_t const slash = base.find_last_of('/');
    rest = base.substr(slash + 1);
    base = slash == 0 ? std::string("/") : base.substr(0, slash);
  }
  std::optional<std::string> resolved = realPathOf(base);
  // Each round moves the last component of base to the front of rest. If only /g exists, the
  // target "/g/new/f" ends with base "/g" and rest "new/f". The walk stops with an error at "/" at
  // the latest, so it cannot run forever.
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
  // The character after the shared prefix must be a slash: with the root "/data/share",
  // "/data/share/x" is inside but "/data/share2" is not. A root of "/" is tested on its own, since
  // its slash is already part of the prefix.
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
  // The public methods take the lock and the underscored ones expect it to be held. std::mutex is
  // not recursive, so code running under the lock must call the underscored form or it would
  // deadlock.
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

// Rebuilds the index from _records on the first lookup after it was marked stale, and otherwise
// hands it out as it is. A change to _records that leaves stale unset would go unseen by the
// lookups. The caller must hold the lock, as this writes to _index.
LocalSharedFileSystemCache::GrantIndex const& LocalSharedFileSystemCache::_grantIndex() {
  if (!_index.stale) {
    return _index;
  }
  _index = GrantIndex();
  _index.ranked.reserve(_records.size());
  for (auto const& [virtualPath, record] : _records) {
    // A record's rank is its position in the iteration order of _records. The lookups compare
    // ranks to pick the same record that a scan from the start would meet first.
    size_t const rank = _index.ranked.size();
    GrantIndex::Entry entry{virtualPath, record, record->provenance == hxc::String("Dropbox"), 0, false, {}};
    _index.hasDropbox = _index.hasDropbox || entry.dropbox;
    // Text that is not exact is left out: no path looked up through the index can match it.
    if (std::string bytes = virtualPath.getStdString(); exactUTF8(bytes)) {
      entry.virtualPathSize = bytes.size();
      if (_index.lengths.size() <= bytes.size()) {
        _index.lengths.resize(bytes.size() + 1);
      }
      // lengths marks which byte lengths occur among the virtual paths, so firstRecordAbove can
      // skip most map lookups. It is filled before bytes is moved into the map, since the size is
      // not reliable afterwards.
      _index.lengths[bytes.size()] = true;
      _index.byVirtualPath.emplace(std::move(bytes), rank);
    }
    if (record->url) {
      if (std::string bytes = record->url->path().getStdString(); exactUTF8(bytes)) {
        entry.urlPathExact = true;
        entry.urlPath = bytes;
        // Several records may share a URL path. Ranks are appended in rising order, so front() is
        // the first such record in the table.
        _index.byURLPath[std::move(bytes)].push_back(rank);
      }
    }
    _index.ranked.push_back(std::move(entry));
  }
  _index.stale = false;
  return _index;
}

// Returns the lowest rank among the records above the path, not the closest folder: with "/a" at
// rank 0 and "/a/b" at rank 1, "/a/b/c" gives 0. A negative dropbox takes any record, 0 only those
// that are not Dropbox, other values only Dropbox ones. The comparison relies on kNoRank being
// greater than any real rank.
size_t LocalSharedFileSystemCache::GrantIndex::firstRecordAbove(std::string_view clean, int dropbox) const {
  size_t best = kNoRank;
  forEachFolderPrefix(clean, [&](std::string_view prefix) {
    // The root record is passed over because "/" followed by "/" cannot begin a clean path. The
    // scans leave it out in the same way.
    if (prefix.size() >= lengths.size() || !lengths[prefix.size()] || prefix == "/") {
      return;
    }
    auto const found = byVirtualPath.find(prefix);
    if (found != byVirtualPath.end() && found->second < best &&
        (dropbox < 0 || ranked[found->second].dropbox == (dropbox != 0))) {
      best = found->second;
    }
  });
  return best;
}

namespace {

using RegisteredURLLookup = LocalSharedFileSystemCache::RegisteredURLLookup;
using CachedURL = LocalSharedFileSystemCache::CachedURL;

// The lookup of a path at or inside the record's location.
RegisteredURLLookup matchedLookup(CachedURL const& record, hxc::String const& virtualPath, sandbox::URLRef url,
                                  sandbox::URLRef root) {
  // An unavailable record still ends the search: the lookup fails with its stored cause and does
  // not go on to another record that might match. For a path that is the location itself, callers
  // pass a null root; _accessKeyForURL depends on that.
  if (record.unavailable) {
    return failedLookup(unavailableError(record));
  }
  return {virtualPath, std::move(url), std::move(root), record.provenance, nullptr};
}

// What both lookups do before the index: a blank or unacceptable path fails, and one that is not
// exact UTF-8 is cleaned by its components and found by scan; else the path cleaned for the
// index (its bytes those of the given text, which must outlive it).
template <class Scan>
std::variant<LocalSharedFileSystemCache::RegisteredURLLookup, CleanPath>
cleanedForIndex(hxc::String const& path, UTF8Text const& bytes, Scan const& scan) {
  if (path.length() == 0) {
    return failedLookup(hxc::makeError("Path is blank."));
  }
  if (!bytes.exact()) {
    auto const clean = cleanPathByComponents(path);
    if (!clean) {
      return failedLookup(hxc::makeError(hxc::String("Path is not acceptable: ") + path));
    }
    return scan(*clean);
  }
  CleanPath clean = cleanExactPath(path, bytes.bytes());
  if (clean.refused) {
    return failedLookup(hxc::makeError(hxc::String("Path is not acceptable: ") + path));
  }
  return clean;
}

} // namespace

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::_registeredURLForVirtualPath(
    hxc::String const& path) {
  UTF8Text const bytes(path);
  auto cleaned = cleanedForIndex(
      path, bytes, [this](hxc::String const& clean) { return _scanRecordsForVirtualPath(clean); });
  if (auto* const lookup = std::get_if<RegisteredURLLookup>(&cleaned)) {
    return std::move(*lookup);
  }
  CleanPath const& clean = std::get<CleanPath>(cleaned);
  GrantIndex const& index = _grantIndex();
  // An exact virtual path wins whatever its rank, so a record for "/a/b" answers for "/a/b" even
  // if "/a" comes earlier. Paths below a record go by rank instead.
  if (auto const found = index.byVirtualPath.find(clean.bytes()); found != index.byVirtualPath.end()) {
    auto const& entry = index.ranked[found->second];
    return matchedLookup(*entry.record, clean.text, entry.record->url, nullptr);
  }
  size_t const rank = index.firstRecordAbove(clean.bytes(), -1);
  if (rank == GrantIndex::kNoRank) {
    return failedLookup(hxc::makeError("URL not registered."));
  }
  auto const& entry = index.ranked[rank];
  URLRef const& root = entry.record->url;
  URLRef url;
  if (root && entry.urlPathExact) {
    // The + 1 skips the slash after the record's path. With the record "/Docs" (size 5) at "/g/x",
    // the path "/Docs/a/b" leaves "a/b" from byte 6 and gives "/g/x/a/b".
    url = std::make_shared<sandbox::URL const>(
        hxc::String(joinedPathBytes(entry.urlPath, clean.bytes().substr(entry.virtualPathSize + 1))));
  } else if (root) {
    // Here the offset counts String positions, not bytes, so virtualPathSize cannot stand in for
    // length() when the text is not ASCII.
    url = root->URLByAppendingPathComponent(clean.text.substringFromIndex(entry.virtualPath.length() + 1));
  }
  return matchedLookup(*entry.record, clean.text, std::move(url), root);
}

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::_registeredURLForLocalDiskPath(
    hxc::String const& path) {
  UTF8Text const bytes(path);
  auto cleaned = cleanedForIndex(path, bytes, [this](hxc::String const& clean) {
    return _scanRecordsForLocalDiskPath(clean);
  });
  if (auto* const lookup = std::get_if<RegisteredURLLookup>(&cleaned)) {
    return std::move(*lookup);
  }
  CleanPath const& clean = std::get<CleanPath>(cleaned);
  GrantIndex const& index = _grantIndex();
  // The path as the Dropbox records see it (decoded), when there are any.
  hxc::String decoded;
  std::string decodedBytes;
  // Decoding creates new text, which may itself not be exact UTF-8; then the index cannot be
  // trusted to match it and the scan takes over. Without Dropbox records the decoding is skipped
  // altogether.
  if (index.hasDropbox) {
    decoded = CachedURL::pathByDecodingPenultimateComponentAsDropboxBase64Path(cacheDropPrivatePrefix(clean.text));
    decodedBytes = decoded.getStdString();
    if (!exactUTF8(decodedBytes)) {
      return _scanRecordsForLocalDiskPath(clean.text);
    }
  }
  // The first record in table order that the path matches either way; a record that the path
  // matches both ways gives its exact match.
  size_t exact = GrantIndex::kNoRank;
  if (auto const found = index.byURLPath.find(clean.bytes()); found != index.byURLPath.end()) {
    exact = found->second.front();
  }
  // An exact match goes by the record's URL path, but this one goes by its virtual path, with the
  // "/private" prefix dropped or the Dropbox folder decoded. Each kind of record is tested only
  // against its own form of the path.
  size_t below = index.firstRecordAbove(withoutPrivatePrefix(clean.bytes()), 0);
  if (index.hasDropbox) {
    below = std::min(below, index.firstRecordAbove(decodedBytes, 1));
  }
  // The lower rank wins, and a tie goes to the exact match. With exact at 2 and below at 1, the
  // record at rank 1 answers as a containing folder.
  if (exact != GrantIndex::kNoRank && exact <= below) {
    auto const& entry = index.ranked[exact];
    return matchedLookup(*entry.record, entry.virtualPath, entry.record->url, nullptr);
  }
  if (below == GrantIndex::kNoRank) {
    return failedLookup(hxc::makeError("URL not registered."));
  }
  auto const& entry = index.ranked[below];
  // Only the virtual path is translated. The URL is built from the cleaned disk path, so it still
  // names the item where it really lies.
  return matchedLookup(*entry.record, entry.dropbox ? decoded : cacheDropPrivatePrefix(clean.text),
                       sandbox::URL::fileURLWithPath(clean.text), entry.record->url);
}

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::_scanRecordsForVirtualPath(
    hxc::String const& clean) {
  // The slow counterpart of the indexed lookup, for text that is not exact UTF-8. It must choose
  // the same record: the exact one first, then the first in table order that contains the path. A
  // change to either rule belongs in both places.
  if (auto found = _records.find(clean); found != _records.end()) {
    return matchedLookup(*found->second, clean, found->second->url, nullptr);
  }
  for (auto const& [virtualPath, record] : _records) {
    if (virtualPath != hxc::String("/") && clean.hasPrefix(virtualPath + hxc::String("/"))) {
      hxc::String const rest = clean.substringFromIndex(virtualPath.length() + 1);
      return matchedLookup(*record, clean, record->url ? record->url->URLByAppendingPathComponent(rest) : nullptr,
                           record->url);
    }
  }
  return failedLookup(hxc::makeError("URL not registered."));
}

LocalSharedFileSystemCache::RegisteredURLLookup LocalSharedFileSystemCache::_scanRecordsForLocalDiskPath(
    hxc::String const& clean) {
  for (auto const& [virtualPath, record] : _records) {
    // The exact test precedes the folder test within each record, which is what the tie rule of
    // the indexed lookup reproduces.
    if (record->url && clean == record->url->path()) {
      return matchedLookup(*record, virtualPath, record->url, nullptr);
    }
    hxc::String translated = cacheDropPrivatePrefix(clean);
    if (record->provenance == hxc::String("Dropbox")) {
      translated = CachedURL::pathByDecodingPenultimateComponentAsDropboxBase64Path(translated);
    }
    if (virtualPath != hxc::String("/") && translated.hasPrefix(virtualPath + hxc::String("/"))) {
      return matchedLookup(*record, translated, sandbox::URL::fileURLWithPath(clean), record->url);
    }
  }
  return failedLookup(hxc::makeError("URL not registered."));
}

hxc::String LocalSharedFileSystemCache::CachedURL::hostPath() const {
  sandbox::BookmarkRecord recorded;
  // An empty result stands for bookmark data that does not decode or is not a document record;
  // grantedPathForHostPath then skips the record.
  if (!sandbox::decodeBookmarkData(bookmarkData, recorded) || !recorded.document) {
    return hxc::String();
  }
  return recorded.hostPath;
}

hxc::String LocalSharedFileSystemCache::grantedPathForHostPath(hxc::String const& hostPath) {
  auto const clean = cleanPath(hostPath);
  if (!clean || !clean->hasPrefix(hxc::String("/"))) {
    return hxc::String();
  }
  std::lock_guard<std::mutex> lock(_mutex);
  hxc::String best;
  hxc::String bestHost;
  for (auto const& [virtualPath, record] : _records) {
    if (record->unavailable || !record->url) {
      continue;
    }
    hxc::String const host = record->hostPath();
    // Only a host path longer than the best so far is considered, so the deepest containing
    // location wins, whatever the table order. With "/h/docs" and "/h/docs/work", the path
    // "/h/docs/work/a.txt" is placed under the second record's URL path as "a.txt". If nothing
    // contains the path, the result is empty.
    if (host.length() == 0 || host.length() <= bestHost.length()) {
      continue;
    }
    if (*clean == host) {
      best = record->url->path();
      bestHost = host;
    } else if (host == hxc::String("/") || clean->hasPrefix(host + hxc::String("/"))) {
      best = joinedPath(record->url->path(), clean->substringFromIndex(host == hxc::String("/") ? 1 : host.length() + 1));
      bestHost = host;
    }
  }
  return best;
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
  // A location that cannot be looked up is reported as 0, the same as one that is not being
  // accessed.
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
  // Items inside a location are counted on the location's root, so starting two files of one
  // folder raises a single count to 2. url is dereferenced without a check and must not be null.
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
  // Only the first start claims the resource from the system; later ones just raise the count. An
  // entry can remain with a count of 0 after the last stop, so finding it is not enough and the
  // value is tested too.
  if (found != _accessCounts.end() && found->second != 0) {
    ++found->second;
    return true;
  }
  if (!accessURL || !accessURL->startAccessingSecurityScopedResource()) {
    hxc::cerr << "-- failed to start accessing URL with key: " << key.getStdString() << std::endl;
    // No count was added, so a start that returned false must not be paired with a stop.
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
  // The count is checked before the decrement, so a surplus stop is logged and leaves it at 0
  // instead of going negative.
  if (count->second == 0) {
    hxc::cerr << "Attempt to stop accessing URL when reference count is 0: " << url->path().getStdString()
              << std::endl;
    return;
  }
  // The system resource is released only when the last holder stops, as the count goes from 1 to
  // 0.
  if (count->second == 1 && record->second->url) {
    record->second->url->stopAccessingSecurityScopedResource();
  }
  --count->second;
}

} // namespace zd
