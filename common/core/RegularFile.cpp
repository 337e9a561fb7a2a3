// hxc::openRegularFileForReading (see RegularFile.h).
#include "common/core/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hxc {

namespace {

// Sorts files by their stat mode and hands out a descriptor only for a regular one. The same
// sorting runs on the path before the open and on the descriptor after it; an empty string means
// regular, so both checks refuse on a non-empty answer.
std::string regularFileKindOfMode(mode_t mode) {
  if (S_ISREG(mode)) {
    return std::string();
  }
  if (S_ISFIFO(mode)) {
    return "a named pipe";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  if (S_ISDIR(mode)) {
    return "a folder";
  }
  return "not a file";
}

int refuseNonRegular(std::string const& kind, std::string* problem) {
  if (problem) {
    *problem = "not a regular file (" + kind + ")";
  }
  // Set after the message is built, since allocating the string may change errno.
  errno = EINVAL;
  return -1;
}

} // namespace

std::string nonRegularFileKindAtPath(char const* path) {
  struct stat status {};
  // A failed stat also answers empty, so for a missing path the open that follows reports the
  // reason.
  if (path == nullptr || ::stat(path, &status) != 0) {
    return std::string();
  }
  return regularFileKindOfMode(status.st_mode);
}

int openRegularFileForReading(char const* path, std::string* problem) {
  if (path == nullptr) {
    errno = ENOENT;
    if (problem) {
      *problem = "cannot open: no path";
    }
    return -1;
  }
  if (std::string const kind = nonRegularFileKindAtPath(path); !kind.empty()) {
    return refuseNonRegular(kind, problem);
  }
  // O_NOCTTY keeps a terminal put at the path after the check from becoming the controlling
  // terminal.
  int const descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    if (problem) {
      *problem = std::string("cannot open: ") + std::strerror(errno);
    }
    return -1;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    // close may overwrite errno, so fstat's value is kept across it.
    int const saved = errno;
    ::close(descriptor);
    errno = saved;
    if (problem) {
      *problem = std::string("cannot open: ") + std::strerror(saved);
    }
    return -1;
  }
  if (std::string const kind = regularFileKindOfMode(status.st_mode); !kind.empty()) {
    ::close(descriptor);
    return refuseNonRegular(kind, problem);
  }
  // Reads of a regular file never wait anyway; the flag goes so that the descriptor behaves as
  // any other for whoever is handed it.
  int const flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) {
    (void)::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
  return descriptor;
}

} // namespace hxc
