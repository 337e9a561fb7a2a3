// The engine-run markers: the process folder and its lock, the run files, and the crash records
// made from what gone processes left (the rules are in EngineRunMarkers.h).
#include "core/typeset/EngineRunMarkers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/Descriptors.h"
#include "common/system/FileUtilities.h"
#include "common/system/SHA512.h"
#include "common/system/SystemErrorText.h"

namespace zd {

namespace {

// Keeps on disk the trace of engine runs that a process did not survive. setFolder comes first:
// under the root lock it turns what gone processes left into crash records, then makes and locks
// this process's own folder. beginRun then puts a run file there, and the returned Run unlinks it
// when destroyed; crashedDuringRun and forgetCrash look a project up by the digest of its root
// path. These calls share one mutex; the private helpers take no lock and expect it to be held.
// endInOrder removes the folder and ends the marking.
constexpr char kRootLockName[] = ".lock";
constexpr char kFolderLockName[] = "lock";
constexpr char kFolderPrefix[] = "proc-";
constexpr char kRunPrefix[] = "run-";
constexpr char kCrashFolderName[] = "crashed";

std::shared_ptr<hxc::BaseError<>> markerSystemError(std::string const& what, int errorNumber) {
  return hxc::makeError(hxc::String("EngineRunMarkers: " + what + ": " +
                                    hxc::systemErrorDescription(errorNumber).getStdString()));
}

// Whether the process folder belongs to a process that is gone: ours by owner, and its lock file
// missing (a maker that died before locking) or free. Taking the lock and closing it at once is
// harmless: the folder is read and removed under the root lock, so no new owner can appear.
bool markerFolderIsOfGoneProcess(int root, std::string const& name) {
  struct stat status {};
  // The name itself is examined, not what a link points to, so a symbolic link to a folder is
  // turned down.
  if (::fstatat(root, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return false;
  }
  hxc::OwnedDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    return false;
  }
  hxc::OwnedDescriptor lock(::openat(folder.get(), kFolderLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (lock.get() < 0) {
    // A lock file that exists but cannot be opened proves nothing, so its folder counts as still
    // in use.
    return errno == ENOENT;
  }
  return hxc::lockDescriptorExclusively(lock.get(), false);
}

} // namespace

EngineRunMarkers::Run::~Run() {
  std::string const path = _path.getStdString();
  (void)::unlink(path.c_str());
}

std::shared_ptr<EngineRunMarkers> const& EngineRunMarkers::shared() {
  // Never destroyed: engine runs may still let go of their markers while the process exits.
  static auto* const markers = new std::shared_ptr<EngineRunMarkers>(std::make_shared<EngineRunMarkers>());
  return *markers;
}

// Closing the descriptor lets the flock go but leaves the folder. Without endInOrder before it,
// run files still in there are read as crashes by a later setFolder.
EngineRunMarkers::~EngineRunMarkers() {
  if (_lock >= 0) {
    ::close(_lock);
  }
}

std::shared_ptr<hxc::BaseError<>> EngineRunMarkers::setFolder(hxc::String const& folder) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_folder.length() > 0) {
    return hxc::makeError("EngineRunMarkers: the folder is set already");
  }
  if (folder.length() == 0) {
    return hxc::makeError("EngineRunMarkers: no folder");
  }
  if (auto error = hxc::ensureFolderExists(folder)) {
    return error;
  }
  std::string const native = folder.getStdString();
  hxc::OwnedDescriptor root(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) {
    return markerSystemError("cannot open '" + native + "'", errno);
  }
  hxc::OwnedDescriptor rootLock(::openat(root.get(), kRootLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (rootLock.get() < 0 || !hxc::lockDescriptorExclusively(rootLock.get(), true)) {
    return markerSystemError("cannot lock '" + native + "'", errno);
  }
  // Set before the next call, which builds the record paths from it.
  _folder = folder;
  _recordCrashesOfGoneProcesses(root.get());

  std::string name;
  int made = -1;
  // A name already taken (EEXIST) leads to a new random suffix, up to 16 tries; any other error
  // ends the loop at once, leaving errno for the message.
  for (int attempt = 0; attempt < 16 && made != 0; ++attempt) {
    name = kFolderPrefix + std::to_string(::getpid()) + "-" + hxc::randomHexSuffix();
    made = ::mkdirat(root.get(), name.c_str(), 0700);
    if (made != 0 && errno != EEXIST) {
      break;
    }
  }
  if (made != 0) {
    return markerSystemError("cannot make a folder in '" + native + "'", errno);
  }
  hxc::OwnedDescriptor own(::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  hxc::OwnedDescriptor ownLock(own.get() < 0 ? -1
                                         : ::openat(own.get(), kFolderLockName,
                                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  hxc::String const ownPath = folder.stringByAppendingPathComponent(hxc::String(name));
  if (ownLock.get() < 0 || !hxc::lockDescriptorExclusively(ownLock.get(), false)) {
    // Saved first, since the removal below may change errno.
    int const failure = errno;
    (void)hxc::file_detail::removeItemWithoutGuards(ownPath);
    return markerSystemError("cannot lock the process's folder", failure);
  }
  // release keeps the descriptor from being closed when this function returns; the flock lasts as
  // long as _lock stays open. _processFolder is filled last, so beginRun goes on returning null
  // unless the folder was made and locked.
  _lock = ownLock.release();
  _processFolder = ownPath;
  return nullptr;
  // The root lock goes with rootLock's descriptor.
}

// The caller holds _mutex and the root lock. Records are written before the folder goes: if the
// program dies in between, the next launch finds the same run files and writes the same records
// again.
void EngineRunMarkers::_recordCrashesOfGoneProcesses(int folder) {
  for (std::string const& name : hxc::folderEntriesWithPrefix(folder, kFolderPrefix)) {
    if (!markerFolderIsOfGoneProcess(folder, name)) {
      continue;
    }
    hxc::String const path = _folder.stringByAppendingPathComponent(hxc::String(name));
    hxc::OwnedDescriptor gone(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool recorded = true;
    for (std::string const& run : gone.get() < 0 ? std::vector<std::string>{} : hxc::folderEntriesWithPrefix(gone.get(), kRunPrefix)) {
      auto [root, decoded] = hxc::stringFromPathWithEncoding(path.stringByAppendingPathComponent(hxc::String(run)),
                                                             hxc::Encoding::UTF8);
      // beginRun ends the path with a line feed. It must go before hashing: crashedDuringRun
      // hashes the bare root, so a digest taken with the line feed would name a record it never
      // finds.
      root = root.stringByDeletingSuffix("\n");
      if (!decoded || root.length() == 0) {
        continue;
      }
      hxc::String const record = _crashRecordPath(root);
      auto error = hxc::ensureFolderExists(record.stringByDeletingLastPathComponent());
      if (!error) {
        error = hxc::writeStringAtomicallyToPath(root + "\n", record);
      }
      if (error) {
        // The evidence stays where it is for the next launch to read.
        hxc::cerr << "EngineRunMarkers: the crash during a run of " << root << " could not be recorded: "
                  << error->message << std::endl;
        // One failure keeps the whole folder, runs already recorded included. With run-1 recorded
        // and run-2 failing, the next launch handles both again.
        recorded = false;
      }
    }
    if (recorded) {
      (void)hxc::file_detail::removeItemWithoutGuards(path);
    }
  }
}

// The digest gives one flat file name for a path that holds slashes. It depends on the exact
// spelling: /home/u/doc and /home/u/doc/ have different records, so callers must pass the root in
// the same form each time.
hxc::String EngineRunMarkers::_crashRecordPath(hxc::String const& projectRoot) const {
  auto const [digest, error] = hxc::sha512FromString(projectRoot);
  return _folder.stringByAppendingPathComponent(kCrashFolderName).stringByAppendingPathComponent(digest);
}

std::shared_ptr<EngineRunMarkers::Run> EngineRunMarkers::beginRun(hxc::String const& projectRoot) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_processFolder.length() == 0 || projectRoot.length() == 0) {
    return nullptr;
  }
  std::string const number = std::to_string(++_runs);
  hxc::String const path = _processFolder.stringByAppendingPathComponent(hxc::String(kRunPrefix + number));
  // The staging name lacks the run- prefix, so a process that dies before the rename leaves
  // nothing the next launch would take for a run.
  hxc::String const staging = _processFolder.stringByAppendingPathComponent(hxc::String("." + number + ".tmp"));
  // Not flushed to the disk: the marker is to outlive the process, not the machine, and a live
  // run is marked at every pause in typing.
  std::string const stagingPath = staging.getStdString();
  std::string const text = (projectRoot + "\n").getStdString();
  bool written = false;
  {
    hxc::OwnedDescriptor file(::open(stagingPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A short write counts as a failure, so a cut-off path is not renamed into place.
    written = file.get() >= 0 && ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  std::string const finalPath = path.getStdString();
  written = written && ::rename(stagingPath.c_str(), finalPath.c_str()) == 0;
  if (!written) {
    int const failure = errno;
    (void)::unlink(stagingPath.c_str());
    if (!_writeFailureSaid) {
      _writeFailureSaid = true;
      hxc::cerr << "EngineRunMarkers: engine runs cannot be marked in " << _processFolder << ": "
                << hxc::systemErrorDescription(failure) << std::endl;
    }
    return nullptr;
  }
  return std::make_shared<Run>(path);
}

// Needs _folder but not _processFolder, so it still answers after endInOrder.
bool EngineRunMarkers::crashedDuringRun(hxc::String const& projectRoot) const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _folder.length() > 0 && projectRoot.length() > 0 && hxc::fileExistsAtPath(_crashRecordPath(projectRoot));
}

void EngineRunMarkers::forgetCrash(hxc::String const& projectRoot) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_folder.length() == 0 || projectRoot.length() == 0) {
    return;
  }
  std::string const path = _crashRecordPath(projectRoot).getStdString();
  (void)::unlink(path.c_str());
}

// The folder goes while the flock is still held: were the lock let go first, another process
// starting up could take it and record the remaining runs as crashes. A second call does nothing.
void EngineRunMarkers::endInOrder() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_processFolder.length() > 0) {
    (void)hxc::file_detail::removeItemWithoutGuards(_processFolder);
    _processFolder = hxc::String();
  }
  if (_lock >= 0) {
    ::close(_lock);
    // Keeps the destructor from closing a descriptor number that may since belong to another file.
    _lock = -1;
  }
}

} // namespace zd
