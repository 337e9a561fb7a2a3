// Temporary paths and items, and the per-process temporary folder with its purge of folders
// left by processes that are gone (see TemporaryFiles.h for the rules).
//
// The process-wide folder, owner pid and path counter live behind one mutex; the folder object
// is replaced (never shared outside the lock) when it vanishes or after a fork.
#include "common/system/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/Descriptors.h"
#include "common/system/FileUtilities.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

namespace {

constexpr char kRootName[] = "zendritemp";
constexpr char kRootLockName[] = ".lock";
constexpr char kFolderLockName[] = "lock";
constexpr char kFolderPrefix[] = "proc-";

std::shared_ptr<BaseError<>> systemError(std::string const& what, int errorNumber) {
  return makeError(String(what + ": " + systemErrorDescription(errorNumber).getStdString()));
}

// Whether the folder of that name belongs to a process that is gone: ours by owner, and its
// lock file is missing (a maker that died before locking; folders are made under the root lock)
// or free.
bool belongsToGoneProcess(int root, std::string const& name) {
  struct stat status {};
  if (::fstatat(root, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
    return false;
  }
  OwnedDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    return false;
  }
  OwnedDescriptor lock(::openat(folder.get(), kFolderLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (lock.get() < 0) {
    return errno == ENOENT;
  }
  // Taking it proves the owner is gone; closing it right after lets it go again, which is
  // harmless: the folder is removed under the root lock, so no new owner can appear.
  return lockDescriptorExclusively(lock.get(), false);
}

void purgeGoneProcesses(int root, String const& rootPath) {
  for (std::string const& name : folderEntriesWithPrefix(root, kFolderPrefix)) {
    if (belongsToGoneProcess(root, name)) {
      (void)file_detail::removeItemWithoutGuards(
          rootPath.stringByAppendingPathComponent(String(name)));
    }
  }
}

// Opens the shared root, making it when missing, and checks that it is a private folder of ours.
int openRoot(String const& rootPath, std::shared_ptr<BaseError<>>& error) {
  std::string native;
  if (!nativePath(rootPath, native) || native.empty()) {
    error = makeError(String("the temporary root is not a usable path"));
    return -1;
  }
  String const parent = rootPath.stringByDeletingLastPathComponent();
  if (parent.length() > 0) {
    (void)ensureFolderExists(parent);
  }
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
    error = systemError("cannot make '" + native + "'", errno);
    return -1;
  }
  OwnedDescriptor root(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) {
    int const failure = errno;
    bool const notAFolder = failure == ELOOP || failure == ENOTDIR;
    error =
        notAFolder
            ? makeError(String("refusing '" + native + "': it is a symbolic link or not a folder"))
            : systemError("cannot open '" + native + "'", failure);
    return -1;
  }
  struct stat status {};
  if (::fstat(root.get(), &status) != 0) {
    error = systemError("cannot examine '" + native + "'", errno);
    return -1;
  }
  if (status.st_uid != ::geteuid()) {
    error = makeError(String("refusing '" + native + "': it belongs to another user"));
    return -1;
  }
  if ((status.st_mode & 07777) != 0700 && ::fchmod(root.get(), 0700) != 0) {
    error = systemError("cannot make '" + native + "' private", errno);
    return -1;
  }
  return root.release();
}

} // namespace

// ---- TemporaryFileSystemItem ----

TemporaryFileSystemItem::~TemporaryFileSystemItem() {
  (void)deletePath(_path);
}

// ---- ProcessTemporaryFolder ----

ProcessTemporaryFolder::~ProcessTemporaryFolder() {
  if (_owned) {
    // Removed while the lock is still held, so no purge races this removal.
    (void)file_detail::removeItemWithoutGuards(_path);
  }
  abandon();
}

void ProcessTemporaryFolder::abandon() {
  if (_lock >= 0) {
    ::close(_lock);
  }
  _lock = -1;
  _owned = false;
  _path = String();
}

std::shared_ptr<BaseError<>> ProcessTemporaryFolder::safeInit(String const& rootPath) {
  std::shared_ptr<BaseError<>> error;
  OwnedDescriptor root(openRoot(rootPath, error));
  if (root.get() < 0) {
    return error;
  }
  OwnedDescriptor rootLock(
      ::openat(root.get(), kRootLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (rootLock.get() < 0 || !lockDescriptorExclusively(rootLock.get(), true)) {
    return systemError("cannot lock the temporary root", errno);
  }
  purgeGoneProcesses(root.get(), rootPath);
  return _makeOwnFolder(root.get(), rootPath);
  // The root lock goes with rootLock's descriptor.
}

std::shared_ptr<BaseError<>> ProcessTemporaryFolder::_makeOwnFolder(int root,
                                                                    String const& rootPath) {
  std::string name;
  int made = -1;
  for (int attempt = 0; attempt < 16 && made != 0; ++attempt) {
    name = kFolderPrefix + std::to_string(::getpid()) + "-" + randomHexSuffix();
    made = ::mkdirat(root, name.c_str(), 0700);
    if (made != 0 && errno != EEXIST) {
      break;
    }
  }
  if (made != 0) {
    return systemError("cannot make a folder in the temporary root", errno);
  }
  OwnedDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  OwnedDescriptor lock(folder.get() < 0
                      ? -1
                      : ::openat(folder.get(), kFolderLockName,
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lock.get() < 0 || !lockDescriptorExclusively(lock.get(), false)) {
    int const failure = errno;
    (void)file_detail::removeItemWithoutGuards(
        rootPath.stringByAppendingPathComponent(String(name)));
    return systemError("cannot lock the process's temporary folder", failure);
  }
  abandon();
  _lock = lock.release();
  _owned = true;
  _path = rootPath.stringByAppendingPathComponent(String(name));
  return nullptr;
}

std::shared_ptr<BaseError<>>
ProcessTemporaryFolder::safeInitStandalone(String const& parentFolder) {
  std::string pattern;
  if (!nativePath(
          parentFolder.stringByAppendingPathComponent(String(std::string(kRootName) + "-XXXXXX")),
          pattern)) {
    return makeError(String("the temporary folder is not a usable path"));
  }
  if (::mkdtemp(pattern.data()) == nullptr) {
    return systemError("cannot make a private temporary folder", errno);
  }
  abandon();
  // No other process purges a standalone folder, so it needs no lock.
  _owned = true;
  _path = String(pattern);
  return nullptr;
}

// ---- Process-wide temporary paths ----

namespace {

struct TemporaryPathState {
  std::mutex mutex;
  ProcessTemporaryFolder* folder = nullptr; // guarded by mutex; owned, never shared
  pid_t owner = 0;                          // guarded by mutex; the process that made folder
  uint64_t counter = 0;                     // guarded by mutex; paths generated so far
};

TemporaryPathState& temporaryPathState() {
  // Never destroyed: temporary items may be released during the process's exit.
  static auto* const state = new TemporaryPathState();
  return *state;
}

String processFolderLocked(TemporaryPathState& state) {
  if (state.folder != nullptr && state.owner == ::getpid() &&
      folderExistsAtPath(state.folder->path())) {
    return state.folder->path();
  }
  if (state.folder != nullptr) {
    // Vanished, or the parent's: in either case not ours to remove.
    state.folder->abandon();
    delete state.folder;
    state.folder = nullptr;
  }
  String const temporary = platformSpecificTemporaryDirectory();
  String const root = temporary.stringByAppendingPathComponent(String(kRootName));
  auto* folder = new ProcessTemporaryFolder();
  if (std::shared_ptr<BaseError<>> const error = folder->safeInit(root)) {
    cerr << "Failed to create the root folder for temporary files: " << error->message << '\n';
    if (folder->safeInitStandalone(temporary) != nullptr) {
      delete folder;
      return root;
    }
  }
  state.folder = folder;
  state.owner = ::getpid();
  return folder->path();
}

} // namespace

String processTemporaryFolderPath() {
  TemporaryPathState& state = temporaryPathState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return processFolderLocked(state);
}

String generateTemporaryPath(String const& extension) {
  TemporaryPathState& state = temporaryPathState();
  std::lock_guard<std::mutex> lock(state.mutex);
  String const folder = processFolderLocked(state);
  String tag("-");
  tag.appendString(String(static_cast<unsigned long long>(currentTimestamp())));
  tag.appendString(String("-"));
  tag.appendString(String(static_cast<unsigned long long>(++state.counter)));
  String name;
  if (extension.length() == 0) {
    name = String("folder") + tag;
  } else {
    name = (String("file") + tag).stringByAppendingPathExtension(extension);
  }
  return folder.stringByAppendingPathComponent(name);
}

std::shared_ptr<TemporaryFileSystemItem> getTemporaryFile(String const& extension) {
  String const path = generateTemporaryPath(extension);
  (void)deletePath(path);
  return std::make_shared<TemporaryFileSystemItem>(path);
}

} // namespace hxc
