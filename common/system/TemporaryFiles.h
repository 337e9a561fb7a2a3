// Temporary paths and items: hxc::generateTemporaryPath, hxc::getTemporaryFile and
// hxc::TemporaryFileSystemItem, and hxc::ProcessTemporaryFolder, the private folder of one
// process below the shared root "zendritemp" in the user's temporary folder.
//
// Many processes share the root (two instances of the application, parallel test runs), so
// nothing there is trusted or wiped wholesale:
//  1. The root is made 0700; a root that is a symbolic link, not a folder, or owned by another
//     user is refused (the process then uses a private folder of its own beside it).
//  2. Each process works in a folder of its own, "proc-<pid>-<random>", made 0700 with an
//     exclusive name, holding the file "lock" on which the process keeps an flock for its
//     whole life.
//  3. A process purges only the folders whose lock it can take, that is, of processes that are
//     gone. Making a folder and purging both hold the root's ".lock", so a purge never sees a
//     folder whose lock is not yet held.
// Paths inside a process's folder are "folder-T-N" or "file-T-N.ext" (T the time in seconds, N
// the count of paths this process generated, from 1).
//
// Threads: generateTemporaryPath and getTemporaryFile may be called from any thread; the
// process-wide state is guarded by one mutex. A ProcessTemporaryFolder is used by one thread at
// a time. A TemporaryFileSystemItem is immutable; its last owner's release deletes the path.
#pragma once

#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

// A unique temporary path owned by shared pointers; whatever exists at the path when the last
// owner lets go (a file, or a folder with its contents) is deleted with deletePath. Nothing is
// created at the path by the item itself.
class TemporaryFileSystemItem {
public:
  explicit TemporaryFileSystemItem(String path) : _path(std::move(path)) {}
  ~TemporaryFileSystemItem();
  TemporaryFileSystemItem(TemporaryFileSystemItem const&) = delete;
  TemporaryFileSystemItem& operator=(TemporaryFileSystemItem const&) = delete;

  [[nodiscard]] String const& path() const { return _path; }

private:
  String const _path;
};

// One process's private folder for temporary items. States: empty -> ready: safeInit or
// safeInitStandalone; ready -> empty: destruction (the folder and its contents are removed) or
// abandon (the folder is left alone).
class ProcessTemporaryFolder {
public:
  ProcessTemporaryFolder() = default;
  ~ProcessTemporaryFolder();
  ProcessTemporaryFolder(ProcessTemporaryFolder const&) = delete;
  ProcessTemporaryFolder& operator=(ProcessTemporaryFolder const&) = delete;

  // Opens (or makes) the shared root, purges the folders of processes that are gone and makes
  // this one's folder, as the file head describes. The error says why the root was refused or
  // the folder could not be made.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(String const& rootPath);
  // The fallback without a shared root: a fresh 0700 folder "zendritemp-XXXXXX" in the given
  // folder. No other process will purge it, so a crash leaves it behind.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInitStandalone(String const& parentFolder);

  // The process's folder; empty before a successful init.
  [[nodiscard]] String const& path() const { return _path; }
  // Lets go of the folder without removing it: after a fork, the child must not remove the
  // parent's folder, and a folder that vanished needs no removal.
  void abandon();

private:
  [[nodiscard]] std::shared_ptr<BaseError<>> _makeOwnFolder(int root, String const& rootPath);

  String _path;
  int _lock = -1;      // the flock held on the folder's "lock" file; -1 when none
  bool _owned = false; // the folder is ours to remove on destruction
};

// This process's temporary folder, made on first use and made again when it has vanished (a
// cleaner of the temporary folder, a test's folder removed) or the process is a fork of the
// one that made it. When the shared root is refused, one line "Failed to create the root
// folder for temporary files: " and the reason goes to hxc::cerr and a standalone folder is
// used; when that fails too, the root path itself is answered.
[[nodiscard]] String processTemporaryFolderPath();

// A fresh path in this process's temporary folder; nothing is created at it. An empty extension
// asks for a folder ("folder-T-N"), any other for a file ("file-T-N" with the extension).
[[nodiscard]] String generateTemporaryPath(String const& extension);

// A fresh path as generateTemporaryPath gives it, with anything at it deleted, held by a new
// item.
[[nodiscard]] std::shared_ptr<TemporaryFileSystemItem> getTemporaryFile(String const& extension);

} // namespace hxc
