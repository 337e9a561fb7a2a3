// The file functions of FileUtilities.h that act on one item: information, reading whole,
// atomic writing, creating folders, moving and recycling, and the per-thread current folder.
//
// Stateless apart from one flag per thread (whether it has a current folder of its own) and
// the fallback lock of executeAtPath.
#include "common/system/FileUtilities.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/RegularFile.h"
#include "common/core/UTF8StringStorage.h"
#include "common/platform/Dispatch.h"
#include "common/platform/PlatformFolders.h"
#include "common/platform/RunLoopWait.h"
#include "common/platform/Trash.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

namespace {

// Follows links, so callers learn about the target of a link. A path that nativePath rejects is
// answered like a missing one.
bool statPath(String const& path, struct stat& status) {
  std::string native;
  return nativePath(path, native) && ::stat(native.c_str(), &status) == 0;
}

// Closes a descriptor when it goes out of scope.
class ScopedDescriptor {
public:
  explicit ScopedDescriptor(int descriptor) : _descriptor(descriptor) {}
  ~ScopedDescriptor() {
    // A negative descriptor is allowed, so the result of a failed open can be wrapped first and
    // tested through get() afterwards.
    if (_descriptor >= 0) {
      ::close(_descriptor);
    }
  }
  ScopedDescriptor(ScopedDescriptor const&) = delete;
  ScopedDescriptor& operator=(ScopedDescriptor const&) = delete;

  [[nodiscard]] int get() const { return _descriptor; }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  [[nodiscard]] bool close() {
    int const descriptor = _descriptor;
    // Given up before the call, so that the destructor does not close the same number again; by
    // then it could belong to another file.
    _descriptor = -1;
    return ::close(descriptor) == 0;
  }

private:
  int _descriptor;
};


// Succeeds only when exactly count bytes arrive. An end of file before that is a failure, and an
// interrupted read is repeated.
bool readAll(int descriptor, uint8_t* bytes, uint64_t count) {
  while (count > 0) {
    ssize_t const got = ::read(descriptor, bytes, count);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    bytes += got;
    count -= static_cast<uint64_t>(got);
  }
  return true;
}

std::string randomHex(size_t byteCount) {
  unsigned char bytes[16] = {};
  // At most 16 bytes are produced, two digits for each: a request for 8 gives 16 digits, the
  // length that isAtomicWriteTemporaryOfVisibleFile looks for.
  byteCount = byteCount > sizeof bytes ? sizeof bytes : byteCount;
  if (getrandom(bytes, byteCount, 0) != static_cast<ssize_t>(byteCount)) {
    // No entropy source: uniqueness still comes from O_EXCL and the retries.
    static std::atomic<uint64_t> fallback{0};
    // The process number fills the upper half and a counter changes the lower one, so successive
    // calls in one process give different names, as do calls in different processes.
    uint64_t const value = (static_cast<uint64_t>(::getpid()) << 32) ^ fallback.fetch_add(1);
    std::memcpy(bytes, &value, sizeof value < byteCount ? sizeof value : byteCount);
  }
  static char const digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < byteCount; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

// "~" and "~/..." become the platform's home folder (HOME first, as the desktop's own expansion
// does), "~user" and "~user/..." that user's home; anything else, or an unknown user, stays.
String expandTildeLikeThePlatform(String const& path) {
  if (path.length() == 0 || path.at(0) != U'~') {
    return path;
  }
  int64_t const separator = path.findCharacter(U'/');
  // The second argument is a count. In "~bob/docs" the separator is at 4, so 3 characters from
  // position 1 give "bob"; without a separator, everything after the tilde is the user.
  String const user = path.substring(1, separator < 0 ? path.length() - 1 : separator - 1);
  String home;
  if (user.length() == 0) {
    home = platformHomeFolder();
  } else {
    std::string name;
    if (!nativePath(user, name)) {
      return path;
    }
    // getpwnam_r keeps the strings of its answer in this buffer, and pw_dir points into it, so the
    // buffer must live until the home folder has been read.
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
      return path;
    }
    home = String(found->pw_dir);
  }
  if (home.length() == 0) {
    return path;
  }
  return separator < 0
             ? home
             : home.stringByAppendingPathComponent(path.substringFromIndex(separator + 1));
}

// Wraps the cause in an outer error naming the operation, so failures of the atomic writers share
// one shape.
std::shared_ptr<BaseError<>> atomicWriteError(String const& description) {
  return makeError(String("writeAtomicallyToPath()"), makeError(description));
}

// The folder a path's item lies in, as the system should be given it.
std::string parentFolderOf(std::string const& native) {
  // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". The root needs its own case
  // because the text before its slash is empty.
  size_t const slash = native.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : native.substr(0, slash);
}

// Opens a fresh file beside the target: ".<name>.<random>.tmp", created exclusively.
int openAuxiliaryFile(std::string const& folder, std::string const& name, std::string& auxiliary) {
  // A name at the file system's limit must not push the auxiliary name over it.
  std::string const stem = name.size() > 64 ? name.substr(0, 64) : name;
  for (int attempt = 0; attempt < 32; ++attempt) {
    // The file must lie in the target's own folder, because a rename cannot cross file systems.
    // With the stem cut at 64 bytes the name has at most 1 + 64 + 1 + 16 + 4 = 86 bytes.
    auxiliary = folder + "/." + stem + "." + randomHex(8) + ".tmp";
    int const descriptor =
        ::open(auxiliary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only a name collision is worth another attempt. Any other failure is returned at once with
    // errno still describing it, and callers read errno after a negative result.
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  errno = EEXIST;
  return -1;
}

// Makes a preceding rename durable by flushing the folder's entries. It is a best effort: failures
// are not reported, as the new file is already in place.
void flushFolder(std::string const& folder) {
  int const descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    // Some file systems refuse to flush a folder (EINVAL); the rename has happened regardless.
    (void)::fsync(descriptor);
    ::close(descriptor);
  }
}

} // namespace

// ---- Existence and information ----

bool fileExistsAtPath(String const& path) {
  // Any kind of item counts, folders included. Links are followed, so one whose target is missing
  // answers false.
  struct stat status {};
  return statPath(path, status);
}

bool folderExistsAtPath(String const& path) {
  struct stat status {};
  return statPath(path, status) && S_ISDIR(status.st_mode);
}

bool itemExistsAtPath(String const& path) {
  return fileExistsAtPath(path) || folderExistsAtPath(path);
}

// Whole seconds since the epoch. The flag tells a failure from a real time of 0.
std::pair<int64_t, bool> fileModificationDate(String const& path) {
  struct stat status {};
  if (!statPath(path, status)) {
    return {0, false};
  }
  return {static_cast<int64_t>(status.st_mtim.tv_sec), true};
}

namespace {

FileStamp fileStampOfStatus(struct stat const& status) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(status.st_dev);
  stamp.inode = static_cast<uint64_t>(status.st_ino);
  stamp.size = static_cast<int64_t>(status.st_size);
  // Widened to 64 bits before the multiplication: 2 seconds and 5 nanoseconds become 2000000005.
  stamp.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return stamp;
}

} // namespace

FileStamp fileStamp(String const& path) {
  struct stat status {};
  return statPath(path, status) ? fileStampOfStatus(status) : FileStamp{};
}

// Describes the file that is open, even if another one has since been renamed over its path. A
// negative descriptor gives the stamp that does not exist.
FileStamp fileStampOfDescriptor(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 ? fileStampOfStatus(status) : FileStamp{};
}

std::pair<int64_t, bool> fileCreationDate(String const& path) {
  std::string native;
  struct statx status {};
  if (!nativePath(path, native) ||
      statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_CTIME, &status) != 0) {
    return {0, false};
  }
  // statx can succeed without a birth time when the file system keeps none, so the mask has to be
  // asked before the field is used.
  if ((status.stx_mask & STATX_BTIME) != 0) {
    return {static_cast<int64_t>(status.stx_btime.tv_sec), true};
  }
  int64_t const modified = status.stx_mtime.tv_sec;
  int64_t const changed = status.stx_ctime.tv_sec;
  // Without a birth time the earlier of the two remaining times is the closest bound: modified at
  // 100 and changed at 250 gives 100.
  return {modified < changed ? modified : changed, true};
}

std::pair<int64_t, bool> fileSize(String const& path) {
  struct stat status {};
  if (!statPath(path, status)) {
    return {0, false};
  }
  return {static_cast<int64_t>(status.st_size), true};
}

bool isLittleEndian() {
  return std::endian::native == std::endian::little;
}

String platformSpecificTemporaryDirectory() {
  return platformTemporaryFolder();
}

// ---- Reading and writing ----

std::shared_ptr<Data> readFromPath(String const& path) {
  std::string native;
  if (!nativePath(path, native)) {
    return nullptr;
  }
  ScopedDescriptor file(openRegularFileForReading(native.c_str()));
  if (file.get() < 0) {
    return nullptr;
  }
  // The size is taken from the open descriptor, so it belongs to the very file that is read,
  // whatever happens to the path meanwhile.
  off_t const end = ::lseek(file.get(), 0, SEEK_END);
  if (end < 0 || ::lseek(file.get(), 0, SEEK_SET) != 0) {
    return nullptr;
  }
  try {
    auto data = std::make_shared<Data>(nullptr, static_cast<uint64_t>(end));
    // Reads just the size measured above. A file that shrinks meanwhile gives null, and bytes
    // appended later are left out. An empty file gives an empty Data, not null, so callers can
    // tell it from a failure.
    if (end > 0 && !readAll(file.get(), data->ptr(), data->size())) {
      return nullptr;
    }
    return data;
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}

// The flag is false when the file cannot be read; otherwise text and flag are those of the
// decoder.
std::pair<String, bool> stringFromPathWithEncoding(String const& path, Encoding encoding) {
  std::shared_ptr<Data> const data = readFromPath(path);
  if (!data) {
    return {String(), false};
  }
  return String::stringFromDataWithEncoding(data, encoding);
}

std::shared_ptr<FileReader> readerFromPath(String const& path) {
  auto reader = std::make_shared<FileReader>();
  if (!reader->initWithPath(path)) {
    return nullptr;
  }
  return reader;
}

bool isAtomicWriteTemporaryOfVisibleFile(std::string_view name) {
  // A second dot means that the target's own name began with one, so the temporary of a hidden
  // file answers false here.
  if (name.size() < 2 || name[0] != '.' || name[1] == '.') {
    return false;
  }
  // Position 1 would put the infix right after the leading dot, with no file name between them,
  // hence the demand for more than 1.
  if (size_t const save = name.find(kSaveTemporaryInfix); save != std::string_view::npos && save > 1) {
    return true;
  }
  // ".<name>." + 16 hex digits + ".tmp"
  constexpr size_t kHex = 16;
  std::string_view constexpr kTail = ".tmp";
  // The shortest match has 1 + 1 + 1 + 16 + 4 = 23 characters, as in ".a.0123456789abcdef.tmp".
  // There hexStart is 3 and the dot before the digits sits at 2. The check also keeps the
  // subtraction below from wrapping round.
  if (name.size() < 1 + 1 + 1 + kHex + kTail.size() || !name.ends_with(kTail)) {
    return false;
  }
  size_t const hexStart = name.size() - kTail.size() - kHex;
  if (name[hexStart - 1] != '.') {
    return false;
  }
  for (size_t k = hexStart; k < hexStart + kHex; ++k) {
    // isxdigit is undefined for negative values, which a plain char above 127 may have, hence the
    // cast.
    if (!std::isxdigit(static_cast<unsigned char>(name[k]))) {
      return false;
    }
  }
  return hexStart - 1 > 1; // a name of its own between the leading "." and the digits
}

std::shared_ptr<BaseError<>> writeAtomicallyToPath(std::shared_ptr<Data> const& data,
                                                   String const& path) {
  if (!data) {
    // Null is refused rather than written as an empty file; a Data of size 0 does write one.
    return atomicWriteError(String("no data to write"));
  }
  std::string_view const whole(reinterpret_cast<char const*>(data->ptr()), data->size());
  return writePartsAtomicallyToPath(std::span<std::string_view const>(&whole, 1), path);
}

// Writes the parts one after another into an auxiliary file, flushes it and renames it over the
// target. Readers therefore see either the former file or the complete new one, and a failure
// before the rename leaves the former one untouched.
std::shared_ptr<BaseError<>> writePartsAtomicallyToPath(std::span<std::string_view const> parts,
                                                        String const& path) {
  std::string native;
  if (!nativePath(path, native) || native.empty()) {
    return atomicWriteError(String("not a usable path"));
  }
  // Without a slash npos + 1 wraps to 0 and the whole text is the name. A path ending in a slash
  // leaves no name and is reported as a folder.
  std::string const name = native.substr(native.find_last_of('/') + 1);
  if (name.empty()) {
    return atomicWriteError(systemErrorDescription(EISDIR));
  }
  std::string const folder = parentFolderOf(native);
  std::string auxiliary;
  ScopedDescriptor file(openAuxiliaryFile(folder, name, auxiliary));
  if (file.get() < 0) {
    return atomicWriteError(systemErrorDescription(errno));
  }
  struct stat existing {};
  bool ok = true;
  // The rename puts a new file in place of the old one, so the old permissions are carried over
  // first. A new target keeps the mode that the umask allows.
  if (::stat(native.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ok = ::fchmod(file.get(), existing.st_mode & 07777) == 0;
  }
  for (std::string_view const part : parts) {
    ok = ok && writeAllToDescriptor(file.get(), part.data(), part.size());
  }
  // The flush makes the bytes durable before the rename makes them visible under the name.
  ok = ok && ::fsync(file.get()) == 0;
  // close stands first so that it runs even after a failure; its own error also prevents the
  // rename.
  ok = file.close() && ok;
  ok = ok && ::rename(auxiliary.c_str(), native.c_str()) == 0;
  if (!ok) {
    // Saved before the unlink, which may overwrite errno.
    int const failure = errno;
    ::unlink(auxiliary.c_str());
    return atomicWriteError(systemErrorDescription(failure));
  }
  flushFolder(folder);
  return nullptr;
}

// ---- Batched writes ----

namespace {

std::shared_ptr<BaseError<>> batchError(std::string const& path, int failure) {
  return makeError(String("BatchedFileWrites: ") + String(path) + String(": ") + systemErrorDescription(failure));
}

// syncfs on the file system that holds the folder.
int flushFileSystemOf(std::string const& folder) {
  // syncfs acts on the file system behind any descriptor, so opening the folder is enough. The
  // answer is 0 or an error number.
  ScopedDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.get() < 0) {
    return errno;
  }
  return ::syncfs(descriptor.get()) == 0 ? 0 : errno;
}

// Renames without replacing anything at the target. Where the file system cannot promise that
// (RENAME_NOREPLACE unsupported), the target is checked first.
int moveWithoutReplacing(std::string const& from, std::string const& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // These three errors mean that the flag is not supported here. Others, EEXIST among them, are
  // real answers and go back to the caller.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return errno;
  }
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) {
    return EEXIST;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

// Files still pending were never moved into place, so dropping a batch without finish, or after a
// failed flush, leaves no temporaries behind.
BatchedFileWrites::~BatchedFileWrites() {
  for (auto const& pending : _pending) {
    ::unlink(pending.auxiliary.c_str());
  }
}

std::shared_ptr<BaseError<>> BatchedFileWrites::add(std::shared_ptr<Data> const& data, String const& path) {
  if (!data) {
    return batchError(path.getStdString(), EINVAL);
  }
  return addFrom(
      [&data](int descriptor) -> std::shared_ptr<BaseError<>> {
        // The lambda may hold data by reference because addFrom calls it before returning and does
        // not store it.
        return writeAllToDescriptor(descriptor, data->ptr(), data->size()) ? nullptr
                                                               : makeError(systemErrorDescription(errno));
      },
      path);
}

std::shared_ptr<BaseError<>> BatchedFileWrites::addFrom(Filler const& fill, String const& path) {
  std::string native;
  if (!fill || !nativePath(path, native) || native.empty()) {
    return batchError(path.getStdString(), EINVAL);
  }
  return addFromNativePath(fill, native);
}

// Prepares one file: creates the auxiliary, lets fill write it, closes it and notes it as pending.
// Nothing appears under the target name and nothing is flushed here; both are left to finish.
std::shared_ptr<BaseError<>> BatchedFileWrites::addFromNativePath(Filler const& fill, std::string const& native) {
  if (!fill || native.empty()) {
    return batchError(native, EINVAL);
  }
  std::string const name = native.substr(native.find_last_of('/') + 1);
  if (name.empty()) {
    return batchError(native, EISDIR);
  }
  std::string const folder = parentFolderOf(native);
  std::string auxiliary;
  ScopedDescriptor file(openAuxiliaryFile(folder, name, auxiliary));
  if (file.get() < 0) {
    return batchError(native, errno);
  }
  struct stat status {};
  bool ok = ::fstat(file.get(), &status) == 0;
  struct stat existing {};
  // Permissions are taken over only in a batch that may replace files; otherwise an existing
  // target makes the later move fail anyway.
  if (ok && _replace && ::stat(native.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ok = ::fchmod(file.get(), existing.st_mode & 07777) == 0;
  }
  int failure = ok ? 0 : errno;
  std::shared_ptr<BaseError<>> filled = ok ? fill(file.get()) : nullptr;
  ok = ok && !filled;
  // Closed whether or not filling worked, but a close error is recorded only when nothing failed
  // earlier, so the first cause is the one reported.
  if (!file.close() && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(auxiliary.c_str());
    if (filled) {
      return makeError(String("BatchedFileWrites: ") + String(native), filled);
    }
    return batchError(native, failure);
  }
  // Taken only for the bookkeeping. The slow part above works on local state, so several threads
  // can fill files of one batch at the same time.
  std::lock_guard<std::mutex> lock(_mutex);
  _pending.push_back({auxiliary, native});
  auto const device = static_cast<uint64_t>(status.st_dev);
  bool known = false;
  // One folder is kept for each device, as one syncfs covers all files on it: three files on two
  // file systems leave two entries.
  for (auto const& fileSystem : _fileSystems) {
    known = known || fileSystem.first == device;
  }
  if (!known) {
    _fileSystems.emplace_back(device, folder);
  }
  return nullptr;
}

// Works in three steps: flush the contents, move each file to its name, then flush the names. The
// lock is held throughout, so add waits until the batch is done.
std::shared_ptr<BaseError<>> BatchedFileWrites::finish() {
  std::lock_guard<std::mutex> lock(_mutex);
  // A few files are flushed one by one, as writeAtomicallyToPath flushes them: flushing a
  // whole file system for them could wait on much more than they wrote.
  constexpr size_t kFewFiles = 8;
  // Eight pending files are still flushed singly; with nine, each file system involved is flushed
  // as a whole.
  bool const few = _pending.size() <= kFewFiles;
  std::shared_ptr<BaseError<>> first;
  auto const flushFileSystems = [&] {
    for (auto const& fileSystem : _fileSystems) {
      // A failure does not stop the loop; the remaining file systems are flushed too, and the
      // first error is kept.
      if (int const failure = flushFileSystemOf(fileSystem.second); failure != 0 && !first) {
        first = batchError(fileSystem.second, failure);
      }
    }
  };
  // The contents are on the disk before any of them appears under its name.
  if (few) {
    for (auto const& pending : _pending) {
      // The writing descriptor was closed when the file was added. fsync works on the file, not on
      // the descriptor that wrote it, so opening it again for reading is enough.
      ScopedDescriptor file(::open(pending.auxiliary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if ((file.get() < 0 || ::fsync(file.get()) != 0) && !first) {
        first = batchError(pending.target, errno);
      }
    }
  } else {
    flushFileSystems();
  }
  // Nothing has been renamed at this point, so a failed flush leaves all targets as they were.
  if (first) {
    return first; // the destructor removes the temporaries
  }
  std::vector<std::string> folders;
  // The batch is not atomic as a whole: after a failed move the others still go ahead, and those
  // already done stay. The caller gets the first error.
  for (auto const& pending : _pending) {
    int const failure = _replace ? (::rename(pending.auxiliary.c_str(), pending.target.c_str()) == 0 ? 0 : errno)
                                 : moveWithoutReplacing(pending.auxiliary, pending.target);
    if (failure != 0) {
      ::unlink(pending.auxiliary.c_str());
      if (!first) {
        first = batchError(pending.target, failure);
      }
    } else if (few) {
      std::string folder = parentFolderOf(pending.target);
      // Each folder is noted once, so five files in one folder cost a single folder flush.
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
      }
    }
  }
  // Each entry has been moved or unlinked by now, so the destructor has nothing left to remove.
  _pending.clear();
  if (few) {
    for (auto const& folder : folders) {
      flushFolder(folder);
    }
  } else {
    // The second flush covers the renames, which the first came too early to include.
    flushFileSystems();
  }
  return first;
}

std::shared_ptr<BaseError<>> writeStringAtomicallyToPath(String const& text, String const& path) {
  // From the text's own UTF-8 when it is held so (a backup of a large source): no copy of it.
  std::shared_ptr<UTF8StringStorage> const utf8 = text.length() > 0 ? text.getU8Storage() : nullptr;
  // The view only points at the text's bytes; the local shared pointer keeps them alive until the
  // write returns. An empty text writes an empty file.
  std::string_view const whole = utf8 ? std::string_view(utf8->ptr(), utf8->storageSize()) : std::string_view();
  return writePartsAtomicallyToPath(std::span<std::string_view const>(&whole, 1), path);
}

// ---- Folders and items ----

std::shared_ptr<BaseError<>> ensureFolderExists(String const& path) {
  String const expanded = expandTildeLikeThePlatform(path);
  std::string native;
  if (!nativePath(expanded, native) || native.empty()) {
    return makeError(String("Failed to create directory: ") + String("not a usable path"));
  }
  struct stat status {};
  // Follows links, so a link to a folder is accepted as the folder.
  if (::stat(native.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      return nullptr;
    }
    return makeError(String("A file exists at the given path, so a directory cannot be created."));
  }
  // Each prefix ending before a separator, then the whole path.
  for (size_t end = native.find('/', 1);; end = native.find('/', end + 1)) {
    // The search starts at 1 to pass over the root slash: "/a/b" gives "/a" and then "/a/b".
    // EEXIST is accepted because most prefixes exist already, or another thread may have just made
    // them.
    std::string const prefix = end == std::string::npos ? native : native.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      String description = systemErrorDescription(errno);
      description.appendString(String(" (" + prefix + ")"));
      return makeError(String("Failed to create directory: ") + description);
    }
    if (end == std::string::npos) {
      break;
    }
  }
  if (::stat(native.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    // Something other than a folder took a component's place meanwhile.
    return makeError(String("Failed to create directory: ") + systemErrorDescription(ENOTDIR));
  }
  return nullptr;
}

// Goes down from the base one component at a time, making and opening each relative to the
// descriptor of its parent. The base must exist and may be reached through a link; below it no
// link is followed, so the new folders stay inside.
std::shared_ptr<BaseError<>> ensureFolderExistsWithin(String const& base, String const& relative) {
  std::string root;
  std::string const path = relative.getStdString();
  if (!nativePath(expandTildeLikeThePlatform(base), root) || root.empty() || path.empty() ||
      path.front() == '/') {
    return makeError(String("Failed to create directory: ") + String("not a usable path"));
  }
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    return makeError(String("Failed to create directory: ") + systemErrorDescription(errno) +
                     String(" (" + root + ")"));
  }
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string const name = path.substr(start, end - start);
    start = end + 1;
    // Repeated slashes and "." add no level: "a//b/./c" makes a, b and c.
    if (name.empty() || name == ".") {
      continue;
    }
    // ".." would climb out of the folder just opened, so it is refused before any call is made
    // with it.
    int failure = name == ".." ? EINVAL : 0;
    // A folder removed meanwhile takes no new entries: mkdirat in it fails.
    if (failure == 0 && ::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
      failure = errno;
    }
    // Opening is also the check that an entry accepted through EEXIST is a real folder; a file or
    // a link fails here.
    int const next = failure == 0 ? ::openat(folder, name.c_str(),
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                  : -1;
    if (failure == 0 && next < 0) {
      failure = errno == ELOOP ? ENOTDIR : errno;
    }
    ::close(folder);
    if (failure != 0) {
      // The message ends at the component that failed, so a failure at b in "a/b/c" shows the base
      // followed by "/a/b".
      return makeError(String("Failed to create directory: ") + systemErrorDescription(failure) +
                       String(" (" + root + "/" + path.substr(0, end) + ")"));
    }
    // The parent was closed above and the child takes its place, so the loop holds one descriptor
    // between rounds, however deep the path goes.
    folder = next;
  }
  ::close(folder);
  return nullptr;
}

namespace {

// Looks at the destination again only to choose the wording; a link without a target is therefore
// reported as a file.
std::shared_ptr<BaseError<>> existingDestinationError(String const& destination) {
  if (folderExistsAtPath(destination)) {
    return makeError(String("hxc::movePath: Folder already exists at path ") + destination);
  }
  return makeError(String("hxc::movePath: File already exists at path ") + destination);
}

std::shared_ptr<BaseError<>> moveFailedError() {
  return makeError(String("hxc::movePath: Failed to move file (-1)."));
}

} // namespace

namespace file_detail {

// Moves without replacing on file systems whose rename cannot refuse. It relies on mkdir and link,
// which fail in one step when the destination name is taken.
std::shared_ptr<BaseError<>> moveWithoutReplacingByLinking(String const& source,
                                                           String const& destination) {
  std::string from;
  std::string to;
  struct stat status {};
  if (!nativePath(source, from) || !nativePath(destination, to) ||
      ::lstat(from.c_str(), &status) != 0) {
    return moveFailedError();
  }
  if (S_ISDIR(status.st_mode)) {
    // mkdir fails when anything is there; the rename then may only replace our own empty
    // folder, and fails (ENOTEMPTY) should anyone have put something into it meanwhile.
    if (::mkdir(to.c_str(), 0700) != 0) {
      return errno == EEXIST ? existingDestinationError(destination) : moveFailedError();
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
      ::rmdir(to.c_str());
      return moveFailedError();
    }
    return nullptr;
  }
  // For a moment the file has both names. link refuses an existing destination, where a plain
  // rename would replace it.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? existingDestinationError(destination) : moveFailedError();
  }
  // If the old name cannot be removed, the new one is taken back, so a failed move leaves the file
  // where it was.
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return moveFailedError();
  }
  return nullptr;
}

} // namespace file_detail

std::shared_ptr<BaseError<>> movePath(String const& source, String const& destination,
                                      bool overwrite) {
  std::string from;
  std::string to;
  if (!overwrite && fileExistsAtPath(destination)) {
    return existingDestinationError(destination);
  }
  if (!nativePath(source, from) || !nativePath(destination, to)) {
    return moveFailedError();
  }
  if (overwrite) {
    // Replaces the destination in one step. Source and destination must lie on the same file
    // system, as nothing here falls back to copying.
    return ::rename(from.c_str(), to.c_str()) == 0 ? nullptr : moveFailedError();
  }
  // The check above only gives the clearer message; the refusing rename is what keeps an item
  // that appears meanwhile from being replaced.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return nullptr;
  }
  int const failure = errno;
  // The destination appeared after the first check, or is a link without a target, which that
  // check does not see.
  if (failure == EEXIST) {
    return existingDestinationError(destination);
  }
  if (failure == EINVAL || failure == ENOSYS || failure == ENOTSUP) {
    // The file system cannot refuse in the rename itself.
    return file_detail::moveWithoutReplacingByLinking(source, destination);
  }
  return moveFailedError();
}

// Runs moveItemToTrash on a queue of its own while the caller waits in a run loop, and turns the
// outcome into a plain return value.
std::shared_ptr<BaseError<>> recyclePath(String const& path) {
  // The completion's state outlives this frame only by a shared owner, never by reference.
  struct Request {
    RunLoopWait wait;
    std::shared_ptr<BaseError<>> result;
  };
  auto request = std::make_shared<Request>();
  DispatchQueue::createSerial()->async([request, path] {
    std::shared_ptr<BaseError<>> const error = moveItemToTrash(path);
    if (error) {
      String message("recyclePath(): Failed to delete path: ");
      message.appendString(path);
      message.appendString(String(": "));
      message.appendString(error->message);
      // Written before stopRunloop, because the waiting caller reads the result as soon as its
      // loop ends. On success it stays null.
      request->result = makeError(message);
    }
    request->wait.stopRunloop();
  });
  request->wait.startRunloop();
  return request->result;
}

// ---- Current folder ----

namespace {

// Whether this thread has a current folder of its own yet.
thread_local bool threadHasOwnFolder = false;

bool giveThreadItsOwnFolder() {
  if (threadHasOwnFolder) {
    return true;
  }
  // On Linux the current folder normally belongs to the whole process. unshare gives this thread a
  // private copy for the rest of its life, so the flag lets later calls skip the system call.
  if (::unshare(CLONE_FS) == 0) {
    threadHasOwnFolder = true;
    return true;
  }
  static std::atomic<bool> reported{false};
  // exchange lets only the first failing thread write the log line; every caller still gets false
  // and uses the shared lock.
  if (!reported.exchange(true)) {
    int const failure = errno;
    syslog(LOG_WARNING,
           "hxc::executeAtPath: no per-thread current folder (%s); changing the process's",
           systemErrorDescription(failure).getStdString().c_str());
  }
  return false;
}

std::string currentFolder() {
  // With a null buffer and size 0, glibc allocates as much as the path needs, and the result must
  // be released with free.
  char* const text = ::getcwd(nullptr, 0);
  if (text == nullptr) {
    return std::string();
  }
  std::string folder(text);
  std::free(text);
  return folder;
}

// fn runs even when the folder cannot be entered, and then works in the folder that was current
// before.
void runInFolder(std::string const& folder, std::function<void()> const& fn) {
  std::string const remembered = currentFolder();
  (void)::chdir(folder.c_str());
  fn();
  // The name is empty when the former folder could not be determined, and then there is nothing to
  // go back to.
  if (!remembered.empty()) {
    (void)::chdir(remembered.c_str());
  }
}

} // namespace

void executeAtPath(String const& path, std::function<void()> const& fn) {
  // Checked first, so an empty function throws before the folder or the thread's state is touched.
  if (!fn) {
    throw std::bad_function_call();
  }
  std::string native;
  if (!nativePath(path, native)) {
    native.clear(); // chdir("") fails, leaving the folder unchanged, as for any bad path
  }
  if (giveThreadItsOwnFolder()) {
    runInFolder(native, fn);
    return;
  }
  // Recursive: fn may itself run something in another folder.
  static std::recursive_mutex processFolderLock;
  // Held while fn runs, since the folder now changes for the whole process and two callers would
  // otherwise move each other.
  std::lock_guard<std::recursive_mutex> lock(processFolderLock);
  runInFolder(native, fn);
}

// Repeats write until all bytes are taken, as one call may accept only some of them. On failure
// errno still holds the cause, which callers turn into their message; a count of 0 succeeds
// without a write.
bool writeAllToDescriptor(int descriptor, void const* bytes, uint64_t count) {
  auto const* next = static_cast<uint8_t const*>(bytes);
  while (count > 0) {
    ssize_t const written = ::write(descriptor, next, count);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    next += written;
    count -= static_cast<uint64_t>(written);
  }
  return true;
}

} // namespace hxc
