/*
 * Writes the item at a URL's path as bookmark bytes and later turns such bytes back into a URL.
 * bookmarkDataForURL checks the path and the item first, then picks the record's form: a document
 * record when the path lies under the process's store's mount, a plain one with device and inode
 * otherwise. resolveBookmarkData decodes either form into a BookmarkRecord, and both ways end in
 * the same check that the item is still there and of the recorded kind. The write order of each
 * form must match its decoder's read order. The store is fetched anew for each call; the only
 * state kept here is the pair of access counters.
 */
#include "platform/sandbox/SecurityScopedBookmarks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sandbox/DocumentStore.h"

namespace zd::sandbox {

namespace {

constexpr char kMagic[] = "ZDBOOKMARK1"; // with its NUL: 12 bytes
// sizeof counts the terminating NUL, so writing and comparing this many bytes includes it: a
// longer word that merely begins with the magic does not match.
constexpr size_t kMagicSize = sizeof(kMagic);
constexpr char kDocumentMagic[] = "ZDPORTALDOC1"; // with its NUL: 13 bytes
constexpr size_t kDocumentMagicSize = sizeof(kDocumentMagic);
constexpr uint8_t kKindFile = 1;
constexpr uint8_t kKindFolder = 2;

// Relaxed order is enough for both counters: they are plain tallies and no other data is published
// through them.
std::atomic<uint64_t> startCount{0};
std::atomic<uint64_t> stopCount{0};

// The UTF-8 bytes of a path the system can take: absolute, without NUL or "..".
bool usablePath(hxc::String const& path, std::string& native) {
  // The output is filled before the checks, so it holds the path's bytes even when the answer is
  // false; resourceValueForKey looks at it after a refusal.
  native = path.getStdString();
  if (native.empty() || native.front() != '/' || native.find('\0') != std::string::npos) {
    return false;
  }
  // Whole components are compared: "/a/../b" is refused, while "/a/..b" passes.
  for (auto const& component : path.pathComponents()) {
    if (component == hxc::String("..")) {
      return false;
    }
  }
  return true;
}

// Gives 0 for whatever is neither a folder nor a regular file. The decoders accept only 1 and 2,
// so 0 never equals a decoded record's kind.
uint8_t kindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) {
    return kKindFolder;
  }
  return S_ISREG(mode) ? kKindFile : 0;
}

// Lowest byte first, whatever the machine's own byte order: 258 in width 4 becomes 02 01 00 00.
void appendInteger(std::string& bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// The caller must have checked that the bytes are there; no bound is tested here.
uint64_t readInteger(uint8_t const* bytes, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    // Widened before the shift: a byte promoted only to int could not be shifted by up to 56 bits.
    value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  }
  return value;
}

hxc::String reasonOf(int error) { return hxc::String(std::strerror(error)); }

// "ab" becomes 02 00 00 00 61 62, and an empty text is just four zero bytes, so an absent host
// path still takes its place in the record.
void appendText(std::string& bytes, std::string const& text) {
  appendInteger(bytes, text.size(), 4);
  bytes += text;
}

// Reads a length and its text at the offset; false when the bytes end first.
bool readText(std::shared_ptr<hxc::Data> const& data, size_t& offset, std::string& text) {
  if (data->size() < offset + 4) {
    return false;
  }
  uint64_t const length = readInteger(data->ptr() + offset, 4);
  offset += 4;
  // Compared by subtraction, which cannot wrap because the check above proved that the offset is
  // within the data. With 10 bytes, an offset of 8 and a length of 5, 2 < 5 refuses the text.
  if (data->size() - offset < length) {
    return false;
  }
  text.assign(reinterpret_cast<char const*>(data->ptr() + offset), length);
  offset += length;
  return true;
}

// The host path of a path below a document's folder: the folder holding the document outside the
// sandbox, joined with the path (whose first component is the document's own name).
hxc::String hostPathBelow(hxc::String const& documentHost, hxc::String const& relative) {
  // For a granted folder "/home/u/Proj" and the relative path "Proj/src/x.c", the folder is
  // "/home/u" and the result "/home/u/Proj/src/x.c". Appending to the document's own host path
  // instead would repeat "Proj".
  hxc::String const folder = documentHost.stringByDeletingLastPathComponent();
  return (folder.length() > 0 ? folder : hxc::String("/")).stringByAppendingPathComponent(relative);
}

// The record of a document of the store, for an item of that kind at a path under its mount.
std::pair<std::shared_ptr<hxc::Data>, Error> documentBookmarkData(DocumentStore& store, DocumentPath const& document,
                                                                 hxc::String const& path, uint8_t kind) {
  auto const [hosts, error] = store.hostPaths({document.id});
  if (error) {
    return {nullptr, hxc::makeError(hxc::String("Cannot make bookmark data of '") + path + hxc::String("': "), error)};
  }
  // Absence from the map means no grant, so no record is made. A document that is present with an
  // empty host path is still granted and is recorded below with an empty string.
  auto const found = hosts.find(document.id);
  if (found == hosts.end()) {
    return {nullptr, hxc::makeError(hxc::String("Cannot make bookmark data of '") + path +
                                    hxc::String("': the document portal does not grant it."))};
  }
  std::string bytes(kDocumentMagic, kDocumentMagicSize);
  // Kind, id, relative path, host path: decodeDocumentRecord reads them in exactly this order.
  bytes.push_back(static_cast<char>(kind));
  appendText(bytes, document.id.getStdString());
  appendText(bytes, document.relative.getStdString());
  appendText(bytes, found->second.length() > 0 ? hostPathBelow(found->second, document.relative).getStdString()
                                                : std::string());
  return {std::make_shared<hxc::Data>(bytes.data(), bytes.size()), nullptr};
}

// The output record is touched only after all checks pass, so decodeBookmarkData can go on to try
// the plain form after a false.
bool decodeDocumentRecord(std::shared_ptr<hxc::Data> const& data, BookmarkRecord& record) {
  // The size is tested before memcmp and before the kind byte is read, so neither reaches past the
  // end of short data.
  if (!data || data->size() < kDocumentMagicSize + 1 ||
      std::memcmp(data->ptr(), kDocumentMagic, kDocumentMagicSize) != 0) {
    return false;
  }
  uint8_t const kind = data->ptr()[kDocumentMagicSize];
  size_t offset = kDocumentMagicSize + 1;
  std::string id;
  std::string relative;
  std::string host;
  // The || chain runs left to right, which makes the three reads follow the written order and stop
  // at the first failure. The last test refuses bytes left over after the host path.
  if ((kind != kKindFile && kind != kKindFolder) || !readText(data, offset, id) || !readText(data, offset, relative) ||
      !readText(data, offset, host) || offset != data->size()) {
    return false;
  }
  // The id and the inner path must stay below the mount: one component, then clean components.
  if (id.empty() || id.find('/') != std::string::npos || id == "." || id == ".." ||
      id.find('\0') != std::string::npos) {
    return false;
  }
  hxc::String const inner(relative);
  std::string check;
  // usablePath accepts only absolute paths, so the inner path is tested with a "/" in front; the
  // text it fills in is not used.
  if (relative.empty() || relative.front() == '/' || !usablePath(hxc::String("/") + inner, check)) {
    return false;
  }
  // Clears what the caller's record held before, so that no device, inode or path from an earlier
  // decode remains.
  record = BookmarkRecord();
  record.document = true;
  record.kind = kind;
  record.documentId = hxc::String(id);
  record.documentRelative = inner;
  record.hostPath = hxc::String(host);
  // The path is built from the mount as it is now, not read from the record. Without a store or a
  // mount it stays empty and decoding still succeeds, which lets resolveDocumentRecord report an
  // unreachable portal rather than bad data.
  if (auto const store = documentStore()) {
    hxc::String const mount = store->mountPoint();
    if (mount.length() > 0) {
      // Mount "/mnt/doc", id "ab12" and inner path "Proj/src" give "/mnt/doc/ab12/Proj/src".
      record.path = mount.stringByAppendingPathComponent(record.documentId).stringByAppendingPathComponent(inner);
    }
  }
  return true;
}

// What a document record resolves to now (see the header).
// The item a record names, as it is now: false (and the reason in `error`) when it is gone or
// has been replaced by a link or an item of another kind.
bool bookmarkedItemIsThere(BookmarkRecord const& record, struct stat& status, Error& error) {
  // lstat looks at the last component itself, so a link put in the item's place is seen as a link;
  // links among the parent folders are still followed.
  if (::lstat(record.path.getStdString().c_str(), &status) != 0) {
    error = hxc::makeError(hxc::String("The bookmarked item '") + record.path + hxc::String("' does not exist: ") +
                           reasonOf(errno));
    return false;
  }
  if (S_ISLNK(status.st_mode) || kindOfMode(status.st_mode) != record.kind) {
    error = hxc::makeError(hxc::String("The bookmarked item '") + record.path +
                           hxc::String("' has been replaced by an item of another kind."));
    return false;
  }
  return true;
}

ResolvedBookmark resolveDocumentRecord(BookmarkRecord const& record) {
  ResolvedBookmark resolved;
  // Messages name the item by the host path, which the user knows; the path below the document's
  // folder stands in when none was recorded.
  hxc::String const named = record.hostPath.length() > 0 ? record.hostPath : record.documentRelative;
  auto const store = documentStore();
  if (!store || record.path.length() == 0) {
    resolved.error = hxc::makeError(hxc::String("The document portal cannot be reached to resolve the grant of '") +
                                    named + hxc::String("'."));
    return resolved;
  }
  // The store is asked before the file system, so a withdrawn grant is reported as such and not as
  // a missing item.
  auto const [hosts, error] = store->hostPaths({record.documentId});
  if (error) {
    resolved.error =
        hxc::makeError(hxc::String("The document portal could not be asked about the grant of '") + named +
                           hxc::String("'"),
                       error);
    return resolved;
  }
  auto const found = hosts.find(record.documentId);
  if (found == hosts.end()) {
    resolved.error = hxc::makeError(hxc::String("The grant of '") + named +
                                    hxc::String("' is no longer held by the document portal."));
    return resolved;
  }
  struct stat status {};
  if (!bookmarkedItemIsThere(record, status, resolved.error)) {
    return resolved;
  }
  resolved.url = URL::fileURLWithPath(record.path);
  hxc::String const host = found->second.length() > 0 ? hostPathBelow(found->second, record.documentRelative) : hxc::String();
  // An unknown present host path proves no move, so it never marks the bookmark stale. A recorded
  // "/home/u/a.txt" that is now "/home/u/old/a.txt" does, and so does an empty recorded path once
  // the store knows one.
  resolved.stale = host.length() > 0 && !(host == record.hostPath);
  return resolved;
}

} // namespace

URLRef URL::fileURLWithPath(hxc::String const& path) {
  if (path.length() == 0) {
    return nullptr;
  }
  return std::make_shared<URL const>(path);
}

URLRef URL::URLByAppendingPathComponent(hxc::String const& component) const {
  return std::make_shared<URL const>(_path.stringByAppendingPathComponent(component));
}

bool URL::startAccessingSecurityScopedResource() const {
  std::string native;
  struct stat status {};
  // The order matters: usablePath fills the native path that lstat then takes, and the status is
  // read only when lstat succeeded.
  if (!usablePath(_path, native) || ::lstat(native.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) {
    return false;
  }
  // On a folder, read permission lists the names and execute permission lets the process reach
  // what is inside.
  int const mode = S_ISDIR(status.st_mode) ? (R_OK | X_OK) : R_OK;
  if (::access(native.c_str(), mode) != 0) {
    return false;
  }
  // Counted only once all checks have passed, so a refused start leaves the count as it was.
  startCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Counts each call, even one without a successful start before it, so the two counters agree only
// if callers pair their calls.
void URL::stopAccessingSecurityScopedResource() const { stopCount.fetch_add(1, std::memory_order_relaxed); }

std::pair<std::shared_ptr<hxc::Data>, Error> bookmarkDataForURL(URLRef const& url, uint64_t) {
  if (!url) {
    return {nullptr, hxc::makeError("Cannot make bookmark data of a nil URL.")};
  }
  hxc::String const& path = url->path();
  // Tested ahead of usablePath, which would refuse a relative path too, so that it gets its own
  // message.
  if (!path.hasPrefix(hxc::String("/"))) {
    return {nullptr, hxc::makeError(hxc::String("Cannot make bookmark data of a relative path: ") + path)};
  }
  std::string native;
  if (!usablePath(path, native)) {
    return {nullptr, hxc::makeError(hxc::String("Cannot make bookmark data of '") + path +
                                    hxc::String("': the path holds a NUL character or a '..' component."))};
  }
  struct stat status {};
  if (::lstat(native.c_str(), &status) != 0) {
    return {nullptr, hxc::makeError(hxc::String("Cannot make bookmark data of '") + path + hxc::String("': ") +
                                    reasonOf(errno))};
  }
  if (S_ISLNK(status.st_mode)) {
    return {nullptr, hxc::makeError(hxc::String("Cannot make bookmark data of a symbolic link: ") + path)};
  }
  uint8_t const kind = kindOfMode(status.st_mode);
  if (kind == 0) {
    return {nullptr,
            hxc::makeError(hxc::String("Cannot make bookmark data of an item that is neither a file nor a folder: ") +
                           path)};
  }
  // Once the path is recognised as a document's, a failure of the store is returned and no plain
  // record is made instead. The mount itself or a bare "<mount>/<id>" is not a document path and
  // goes on to the plain record.
  if (auto const store = documentStore()) {
    if (auto const document = documentPathUnder(store->mountPoint(), path)) {
      return documentBookmarkData(*store, *document, path, kind);
    }
  }
  // For the path "/tmp/a" this gives 12 + 1 + 8 + 8 + 4 = 33 bytes of header and 6 of path, 39 in
  // all.
  std::string bytes(kMagic, kMagicSize);
  bytes.push_back(static_cast<char>(kind));
  appendInteger(bytes, static_cast<uint64_t>(status.st_dev), 8);
  appendInteger(bytes, static_cast<uint64_t>(status.st_ino), 8);
  appendInteger(bytes, native.size(), 4);
  bytes += native;
  return {std::make_shared<hxc::Data>(bytes.data(), bytes.size()), nullptr};
}

bool decodeBookmarkData(std::shared_ptr<hxc::Data> const& data, BookmarkRecord& record) {
  // The two magics differ in their third character, so no bytes fit both forms and the order of
  // the attempts does not change the result.
  if (decodeDocumentRecord(data, record)) {
    return true;
  }
  size_t const header = kMagicSize + 1 + 8 + 8 + 4;
  if (!data || data->size() < header || std::memcmp(data->ptr(), kMagic, kMagicSize) != 0) {
    return false;
  }
  uint8_t const* bytes = data->ptr();
  uint8_t const kind = bytes[kMagicSize];
  // The length follows the kind (1), the device (8) and the inode (8), hence 17 bytes after the
  // magic.
  uint64_t const length = readInteger(bytes + kMagicSize + 17, 4);
  // The size must match exactly: both a cut-off path and extra bytes behind it are refused.
  if ((kind != kKindFile && kind != kKindFolder) || data->size() != header + length) {
    return false;
  }
  std::string const native(reinterpret_cast<char const*>(bytes + header), length);
  hxc::String path(native);
  std::string check;
  // The path must also come back from hxc::String byte for byte; otherwise the record would
  // resolve to a name other than the one stored.
  if (!usablePath(path, check) || check != native) {
    return false;
  }
  // Only these four fields are written; the document fields keep what the caller passed, so pass a
  // fresh record as resolveBookmarkData does.
  record.path = path;
  record.kind = kind;
  record.device = readInteger(bytes + kMagicSize + 1, 8);
  record.inode = readInteger(bytes + kMagicSize + 9, 8);
  return true;
}

ResolvedBookmark resolveBookmarkData(std::shared_ptr<hxc::Data> const& data, uint64_t) {
  ResolvedBookmark resolved;
  BookmarkRecord record;
  if (!decodeBookmarkData(data, record)) {
    resolved.error = hxc::makeError("The bookmark data is not in a recognised format.");
    return resolved;
  }
  if (record.document) {
    return resolveDocumentRecord(record);
  }
  struct stat status {};
  if (!bookmarkedItemIsThere(record, status, resolved.error)) {
    return resolved;
  }
  resolved.url = URL::fileURLWithPath(record.path);
  // A changed identity is no error: if inode 507 was recorded and the path now has 812, the URL is
  // returned with stale set. Either number differing is enough, since inode numbers are unique
  // only within one device.
  resolved.stale = static_cast<uint64_t>(status.st_dev) != record.device ||
                   static_cast<uint64_t>(status.st_ino) != record.inode;
  return resolved;
}

std::pair<std::shared_ptr<ResourceValue const>, Error> resourceValueForKey(URLRef const& url, hxc::String const& key) {
  if (!url) {
    return {nullptr, hxc::makeError("No URL to read a resource value of.")};
  }
  std::string native;
  struct stat status {};
  if (!usablePath(url->path(), native) || ::stat(native.c_str(), &status) != 0) {
    int const reason = native.empty() || native.front() != '/' ? ENOENT : errno;
    return {nullptr, hxc::makeError(url->path() + hxc::String(": ") + reasonOf(reason))};
  }
  // A new value has the kind number, so the two numeric branches below set only the number.
  auto value = std::make_shared<ResourceValue>();
  if (key == kURLIsDirectoryKey) {
    value->number = S_ISDIR(status.st_mode) ? 1 : 0;
  } else if (key == kURLFileSizeKey) {
    value->number = static_cast<int64_t>(status.st_size);
  } else if (key == kURLAttributeModificationDateKey) {
    value->kind = ResourceValue::Kind::date;
    // Seconds and nanoseconds are joined into one fraction: 10 s and 500000000 ns give 10.5.
    value->date = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
  } else if (key == kURLNameKey) {
    value->kind = ResourceValue::Kind::string;
    // The name comes from the path, not from the status: a link "/a/l" to "/b/f" is named "l",
    // though its size is that of "/b/f".
    value->string = url->path().lastPathComponent();
  } else {
    // Neither value nor error: callers must test the value for null as well. The status was read
    // first, so a missing item is an error even under an unknown key.
    return {nullptr, nullptr};
  }
  return {value, nullptr};
}

bool isUbiquitousItemAtURL(URLRef const&) { return false; }

Error startDownloadingUbiquitousItemAtURL(URLRef const&) { return nullptr; }

std::pair<bool, bool> fileExistsAtPathIsDirectory(hxc::String const& path) {
  std::string native = path.getStdString();
  struct stat status {};
  // A NUL would end the C string early and make stat test a shorter path. Relative paths and ".."
  // are allowed here, unlike in usablePath, and a link whose target is gone counts as not
  // existing.
  if (native.empty() || native.find('\0') != std::string::npos || ::stat(native.c_str(), &status) != 0) {
    return {false, false};
  }
  return {true, S_ISDIR(status.st_mode)};
}

hxc::String stringByStandardizingPath(hxc::String const& path) {
  if (path.length() == 0) {
    return path;
  }
  // Expanded first, because the result decides whether the path counts as absolute.
  hxc::String expanded = path.hasPrefix(hxc::String("~")) ? path.stringByExpandingTilde() : path;
  bool const absolute = expanded.hasPrefix(hxc::String("/"));
  std::vector<hxc::String> kept;
  for (auto const& component : expanded.pathComponents()) {
    if (component == hxc::String(".")) {
      continue;
    }
    // Only absolute paths have ".." resolved; "a/../b" keeps it. The step is purely textual, so
    // "/link/../b" becomes "/b" wherever the link points.
    if (component == hxc::String("..") && absolute) {
      if (!kept.empty()) {
        kept.pop_back();
      }
      continue;
    }
    kept.push_back(component);
  }
  // Starting again from "/" keeps the root even when ".." has removed it from the kept components:
  // "/a/../../b" drops "a", then "/", keeps "b" and gives "/b".
  hxc::String result = absolute ? hxc::String("/") : hxc::String("");
  for (auto const& component : kept) {
    result = result.stringByAppendingPathComponent(component);
  }
  return result;
}

// The two counts are loaded separately, so while other threads start and stop access they need not
// belong to the same moment.
uint64_t accessStartCount() { return startCount.load(std::memory_order_relaxed); }
uint64_t accessStopCount() { return stopCount.load(std::memory_order_relaxed); }

} // namespace zd::sandbox
