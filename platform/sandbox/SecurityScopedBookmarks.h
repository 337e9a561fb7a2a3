// zd::sandbox: the application sandbox's security-scoped bookmarks on a system without a
// sandbox. A URL names an absolute local path; bookmark data is our own small record of the
// location, resolved back to a URL; access to a location is started and stopped per URL; the
// cloud-drive (ubiquitous item) queries answer that nothing is a cloud-drive item; resource
// values (folder flag, size, modification date) come from the file's status.
//
// The bookmark record, little-endian: the magic "ZDBOOKMARK1\0" (12 bytes), the kind (one byte:
// 1 file, 2 folder), the device and inode numbers (8 bytes each), the path's UTF-8 length (4
// bytes) and the path itself (absolute, no NUL). Resolving it:
//   - bytes that are not such a record, or a path that is relative or holds "..": an error;
//   - nothing at the path (an unplugged disk, a removed folder): an error;
//   - something of another kind at the path, a symbolic link included: an error (a grant never
//     follows a link put in place of the granted item);
//   - the same kind under another device or inode (the item was replaced, e.g. by an atomic
//     save): the URL of the path, marked stale, so that the caller renews the bookmark.
// In a sandbox whose process has a document store (DocumentStore.h: the document portal), a URL
// under the store's mount is bookmarked as the store's document instead, since its path there is
// only as good as the store's grant: the magic "ZDPORTALDOC1\0" (13 bytes), the kind (one byte),
// then three strings, each a 4-byte length and its UTF-8 bytes: the document's id, the path below
// the mount's document folder ("name" or "name/inner/parts") and the host path (empty when the
// store did not know it). Resolving such a record asks the store:
//   - no store, or one that cannot be reached or asked: an error (the grant is kept, unavailable);
//   - a document the store no longer grants: an error;
//   - otherwise the path under the store's current mount, checked as a plain record's path is,
//     and marked stale when the store now gives another host path (the item moved outside).
// Starting access checks that the item is still there, is not a symbolic link, and can be read
// (a folder also entered); stopping does nothing. Both are counted process-wide for tests.
//
// Everything here keeps no state but the two counters and runs on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/String.h"

namespace zd::sandbox {

using Error = std::shared_ptr<hxc::BaseError<>>;

// The creation and resolution options of security-scoped bookmarks; recorded, not needed here.
inline constexpr uint64_t kBookmarkCreationWithSecurityScope = 2048;
inline constexpr uint64_t kBookmarkResolutionWithSecurityScope = 1024;

class URL;
using URLRef = std::shared_ptr<URL const>;

// An immutable file URL: an absolute path as given (not standardised).
class URL {
public:
  explicit URL(hxc::String path) : _path(std::move(path)) {}

  // Null for an empty path; a relative path is taken as given.
  [[nodiscard]] static URLRef fileURLWithPath(hxc::String const& path);

  [[nodiscard]] hxc::String const& path() const { return _path; }
  // The path with the component appended ("/" inserted or merged at the seam).
  [[nodiscard]] URLRef URLByAppendingPathComponent(hxc::String const& component) const;

  // True when the item is there, is no symbolic link and can be read (a folder also entered).
  [[nodiscard]] bool startAccessingSecurityScopedResource() const;
  // Nothing to give back here; counted only.
  void stopAccessingSecurityScopedResource() const;

private:
  hxc::String const _path;
};

// The bookmark record of the item at the URL's path (links not followed). Errors: "Cannot
// make bookmark data of a nil URL.", "Cannot make bookmark data of a relative path: <path>",
// "Cannot make bookmark data of '<path>': <reason>" (nothing there, or a NUL or ".." in it),
// "Cannot make bookmark data of a symbolic link: <path>", "Cannot make bookmark data of an item
// that is neither a file nor a folder: <path>".
[[nodiscard]] std::pair<std::shared_ptr<hxc::Data>, Error> bookmarkDataForURL(URLRef const& url,
                                                                             uint64_t options);

struct ResolvedBookmark {
  URLRef url;         // null on error
  bool stale = false; // the item at the path is another one of the same kind
  Error error;
};

// See the rules above. Errors: "The bookmark data is not in a recognised format.", "The
// bookmarked item '<path>' does not exist: <reason>", "The bookmarked item '<path>' has been
// replaced by an item of another kind."
[[nodiscard]] ResolvedBookmark resolveBookmarkData(std::shared_ptr<hxc::Data> const& data, uint64_t options);

// What a bookmark record holds; false when the bytes are not one.
struct BookmarkRecord {
  hxc::String path; // for a document, under the store's mount now (empty without a store)
  uint64_t device = 0;
  uint64_t inode = 0;
  uint8_t kind = 0; // 1 file, 2 folder
  // A document of the process's document store.
  bool document = false;
  hxc::String documentId;
  hxc::String documentRelative;
  hxc::String hostPath;
};
[[nodiscard]] bool decodeBookmarkData(std::shared_ptr<hxc::Data> const& data, BookmarkRecord& record);

// Resource values of a URL, by the platform's key names.
inline constexpr char const* kURLIsDirectoryKey = "NSURLIsDirectoryKey";
inline constexpr char const* kURLFileSizeKey = "NSURLFileSizeKey";
inline constexpr char const* kURLAttributeModificationDateKey = "NSURLAttributeModificationDateKey";
inline constexpr char const* kURLNameKey = "NSURLNameKey";
inline constexpr char const* kURLUbiquitousItemDownloadingStatusKey = "NSURLUbiquitousItemDownloadingStatusKey";
inline constexpr char const* kURLUbiquitousItemDownloadingStatusCurrent = "NSURLUbiquitousItemDownloadingStatusCurrent";

struct ResourceValue {
  enum class Kind { number, date, string };
  Kind kind = Kind::number;
  int64_t number = 0; // numbers; booleans are 0 and 1
  double date = 0;    // seconds since 1970
  hxc::String string;
};

// The value and no error; no value for a key the item has none for (every cloud-drive key, and
// unknown keys); an error "<path>: <reason>" when the item's status cannot be read (links
// followed).
[[nodiscard]] std::pair<std::shared_ptr<ResourceValue const>, Error> resourceValueForKey(URLRef const& url,
                                                                                        hxc::String const& key);

// Never a cloud-drive item here.
[[nodiscard]] bool isUbiquitousItemAtURL(URLRef const& url);
// Nothing to download: success at once.
[[nodiscard]] Error startDownloadingUbiquitousItemAtURL(URLRef const& url);

// Whether something exists at the path (links followed) and whether it is a folder.
[[nodiscard]] std::pair<bool, bool> fileExistsAtPathIsDirectory(hxc::String const& path);

// The path with "~" expanded, "." and empty components dropped, ".." resolved textually and one
// trailing "/" removed (the platform's standardising; links are not resolved).
[[nodiscard]] hxc::String stringByStandardizingPath(hxc::String const& path);

// How often access was started (successfully) and stopped in this process.
[[nodiscard]] uint64_t accessStartCount();
[[nodiscard]] uint64_t accessStopCount();

} // namespace zd::sandbox
