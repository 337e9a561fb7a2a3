// copyPath and deletePath of FileUtilities.h: copying and removing whole trees.
//
// Neither follows a symbolic link inside the tree: a copy recreates the link, a removal
// unlinks it. Removal works relative to open folder descriptors, so a folder swapped for a
// link while the removal runs cannot lead it outside the tree. Stateless; any thread.
#include "common/system/FileUtilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/platform/PlatformBridge.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

namespace {

// The entry names of an open folder, "." and ".." left out; false when it cannot be read.
bool entryNames(int folder, std::vector<std::string>& names) {
  // Reading a stream moves its position and closedir closes its descriptor, so the stream gets a
  // duplicate and the caller's descriptor stays open. A duplicate shares its file position with
  // the original, hence the rewind before the first entry is read.
  int const copy = ::dup(folder);
  DIR* const stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (stream == nullptr) {
    if (copy >= 0) {
      ::close(copy);
    }
    return false;
  }
  ::rewinddir(stream);
  while (dirent* const entry = ::readdir(stream)) {
    std::string const name(entry->d_name);
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(stream);
  return true;
}

// Removes everything inside the open folder; true when all of it went.
bool removeFolderContents(int folder) {
  // The names are collected before anything is removed, so the listing is not read while its
  // folder changes.
  std::vector<std::string> names;
  if (!entryNames(folder, names)) {
    return false;
  }
  bool removedAll = true;
  for (std::string const& name : names) {
    // Without AT_REMOVEDIR, unlinkat takes away files and links but refuses folders. An entry that
    // has already gone counts as removed.
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) {
      continue;
    }
    // EISDIR and EPERM are the two answers a folder may give to a plain unlink, so these entries
    // go on to be opened as folders. Any other error marks the result as failed, and the remaining
    // entries are still tried.
    if (errno != EISDIR && errno != EPERM) {
      removedAll = false;
      continue;
    }
    int const child =
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      removedAll = false;
      continue;
    }
    bool const emptied = removeFolderContents(child);
    ::close(child);
    // The earlier result stands last in the chain on purpose: an emptied child folder is removed
    // even when a sibling has already failed.
    removedAll = emptied && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && removedAll;
  }
  return removedAll;
}

// Removes the item at a path (no guards); true when everything went.
bool removeItem(std::string const& path) {
  struct stat status {};
  // lstat looks at the item itself, so a link to a folder takes the unlink branch and its target
  // stays untouched. A missing path answers false.
  if (::lstat(path.c_str(), &status) != 0) {
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    return ::unlink(path.c_str()) == 0;
  }
  int const folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    return false;
  }
  bool const emptied = removeFolderContents(folder);
  ::close(folder);
  return emptied && ::rmdir(path.c_str()) == 0;
}

// ---- Copying ----

struct CopyFailure {
  std::string item; // the path that failed, source side
  int errorNumber = 0;
};

// The folder made for the copy's root: a folder copied into itself must not copy its copy.
struct CopyGuard {
  // Device and inode together identify the folder however its path is spelled; they mean nothing
  // until set is true.
  dev_t device = 0;
  ino_t inode = 0;
  bool set = false;
};

// Records what went wrong and answers false, so that callers can write "return ok || fail(...)".
// An error number of 0 becomes EIO, which keeps the message from describing a success.
bool fail(CopyFailure& failure, std::string const& item, int errorNumber) {
  failure.item = item;
  failure.errorNumber = errorNumber != 0 ? errorNumber : EIO;
  return false;
}

// Copies from the current positions of both descriptors to the end of the source. It tries
// copy_file_range first and falls back to read and write when the kernel or file system refuses
// that call.
bool treeCopyBytes(int from, int to) {
  bool plain = false;
  for (;;) {
    ssize_t moved = 0;
    if (!plain) {
      // The null offsets make the call use and advance the descriptors' own positions, so a switch
      // to plain reading carries on where the last chunk ended. One call moves at most 1 GiB; the
      // loop ends when a call moves nothing.
      moved = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
      if (moved < 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        plain = true;
        continue;
      }
    } else {
      char buffer[65536];
      moved = ::read(from, buffer, sizeof buffer);
      // write may take less than it was given. With 65536 bytes read and 40000 written, the next
      // round writes the remaining 25536; an interrupted write adds nothing and is repeated.
      for (ssize_t done = 0; moved > 0 && done < moved;) {
        ssize_t const written = ::write(to, buffer + done, static_cast<size_t>(moved - done));
        if (written < 0 && errno != EINTR) {
          return false;
        }
        done += written > 0 ? written : 0;
      }
    }
    if (moved == 0) {
      return true;
    }
    if (moved < 0 && errno != EINTR) {
      return false;
    }
  }
}

bool copyFile(std::string const& from, std::string const& to, struct stat const& status,
              CopyFailure& failure) {
  int const source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0) {
    return fail(failure, from, errno);
  }
  // O_EXCL makes creation fail if anything has appeared at the target, so a copy never writes into
  // an existing file.
  int const target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            (status.st_mode & 07777) | S_IWUSR);
  if (target < 0) {
    int const error = errno;
    ::close(source);
    return fail(failure, to, error);
  }
  timespec const times[2] = {status.st_atim, status.st_mtim};
  // The order matters: writing would change the modification time again, so the times are set
  // last. fchmod is needed because the umask may have narrowed the mode given to open.
  bool ok = treeCopyBytes(source, target) && ::fchmod(target, status.st_mode & 07777) == 0 &&
            ::futimens(target, times) == 0;
  int const error = errno;
  ::close(source);
  // The close stands first in the condition so that it runs after a failed copy as well.
  ok = ::close(target) == 0 && ok;
  return ok || fail(failure, from, error);
}

bool copyLink(std::string const& from, std::string const& to, CopyFailure& failure) {
  std::string target(4096, '\0');
  ssize_t const length = ::readlink(from.c_str(), target.data(), target.size());
  // readlink cuts a long target without saying so. A result that fills all 4096 bytes may be
  // incomplete and is refused rather than turned into a wrong link.
  if (length < 0 || static_cast<size_t>(length) >= target.size()) {
    return fail(failure, from, length < 0 ? errno : ENAMETOOLONG);
  }
  target.resize(static_cast<size_t>(length));
  // The target text is copied as it stands, so a relative link is resolved from its new place.
  return ::symlink(target.c_str(), to.c_str()) == 0 || fail(failure, to, errno);
}

// Declared ahead because copyFolder and copyItem call each other, one level of the tree at a time.
bool copyItem(std::string const& from, std::string const& to, struct stat const& status,
              CopyGuard& guard, CopyFailure& failure);

bool copyFolder(std::string const& from, std::string const& to, struct stat const& status,
                CopyGuard& guard, CopyFailure& failure) {
  // Owner-only until the contents are in, then the source's permissions.
  if (::mkdir(to.c_str(), 0700) != 0) {
    return fail(failure, to, errno);
  }
  struct stat made {};
  // The first folder made is the root of the copy, since a folder is created before its children
  // are visited. Folders made later find the guard set and leave it alone.
  if (!guard.set && ::lstat(to.c_str(), &made) == 0) {
    guard = CopyGuard{made.st_dev, made.st_ino, true};
  }
  int const folder = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<std::string> names;
  bool const listed = folder >= 0 && entryNames(folder, names);
  int const error = errno;
  if (folder >= 0) {
    ::close(folder);
  }
  if (!listed) {
    return fail(failure, from, error);
  }
  for (std::string const& name : names) {
    std::string const child = from + "/" + name;
    struct stat childStatus {};
    if (::lstat(child.c_str(), &childStatus) != 0) {
      return fail(failure, child, errno);
    }
    // When /a is copied to /a/b, the new b turns up in the listing of /a. Its device and inode
    // match the guard, so it is skipped; otherwise the copy would descend into itself without end.
    if (guard.set && childStatus.st_dev == guard.device && childStatus.st_ino == guard.inode) {
      continue;
    }
    if (!copyItem(child, to + "/" + name, childStatus, guard, failure)) {
      return false;
    }
  }
  // Creating entries changes a folder's modification time, and a source mode without write
  // permission could block their creation, so both are applied after the children.
  timespec const times[2] = {status.st_atim, status.st_mtim};
  bool const finished = ::chmod(to.c_str(), status.st_mode & 07777) == 0 &&
                        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
  return finished || fail(failure, to, errno);
}

bool copyItem(std::string const& from, std::string const& to, struct stat const& status,
              CopyGuard& guard, CopyFailure& failure) {
  if (S_ISREG(status.st_mode)) {
    return copyFile(from, to, status, failure);
  }
  if (S_ISDIR(status.st_mode)) {
    return copyFolder(from, to, status, guard, failure);
  }
  if (S_ISLNK(status.st_mode)) {
    return copyLink(from, to, failure);
  }
  if (S_ISFIFO(status.st_mode)) {
    // A pipe is made anew and never opened, as opening one can block until another process opens
    // the other end.
    return ::mkfifo(to.c_str(), status.st_mode & 07777) == 0 || fail(failure, to, errno);
  }
  // Devices and sockets are not content that a copy could carry.
  return fail(failure, from, ENOTSUP);
}

std::shared_ptr<BaseError<>> copyError(std::string const& from, std::string const& to,
                                       CopyFailure const& failure) {
  std::string message = "Could not copy '" + from + "' to '" + to + "': ";
  message += systemErrorDescription(failure.errorNumber).getStdString();
  // The failing item is named only when it is neither end of the copy: a failure at /a/x while
  // copying /a to /b appends " ('/a/x')".
  if (!failure.item.empty() && failure.item != from && failure.item != to) {
    message += " ('" + failure.item + "')";
  }
  return makeError(String(message));
}

} // namespace

std::shared_ptr<BaseError<>> copyPath(String const& source, String const& destination) {
  std::string from;
  std::string to;
  CopyFailure failure;
  if (!nativePath(source, from) || !nativePath(destination, to) || from.empty() || to.empty()) {
    return copyError(from, to, CopyFailure{std::string(), EINVAL});
  }
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) {
    return copyError(from, to, CopyFailure{from, errno});
  }
  struct stat existing {};
  // lstat also finds a link whose target is missing, so such a link counts as an existing
  // destination.
  if (::lstat(to.c_str(), &existing) == 0) {
    return copyError(from, to, CopyFailure{to, EEXIST});
  }
  CopyGuard guard;
  // EEXIST on the destination itself means that something else took the name after the check
  // above. That item is not part of this copy and is left in place.
  if (!copyItem(from, to, status, guard, failure)) {
    // Only what this copy made is removed: the destination did not exist before, and every
    // item in it was created exclusively.
    if (failure.item != to || failure.errorNumber != EEXIST) {
      (void)removeItem(to);
    }
    return copyError(from, to, failure);
  }
  return nullptr;
}

namespace file_detail {

// Leaves out the length check and the check for a path of slashes that deletePath makes; an empty
// or unusable path still answers false.
bool removeItemWithoutGuards(String const& path) {
  std::string native;
  return nativePath(path, native) && !native.empty() && removeItem(native);
}

} // namespace file_detail

bool deletePath(String const& path) {
  uint64_t const units = utf16LengthOfString(path);
  // Refuses a path of six or more UTF-16 units whose unit count differs from length(). Counts of
  // 11 and 10 are refused, while 5 and 4 pass.
  if (units != path.length() && units >= 6) {
    syslog(LOG_WARNING, "suspicious looking conversion in delete, aborting");
    return false;
  }
  std::string native;
  // An empty path and one made of slashes alone, such as "/" or "//", both give npos here, so the
  // root folder is never handed to removeItem.
  if (!nativePath(path, native) || native.find_first_not_of('/') == std::string::npos) {
    return false;
  }
  return removeItem(native);
}

} // namespace hxc
