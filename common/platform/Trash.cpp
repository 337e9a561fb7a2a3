// The freedesktop.org home trash behind Trash.h.
#include "common/platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/platform/PlatformFolders.h"
#include "common/system/FileUtilities.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

namespace {

// Past this many taken names something is wrong with the trash; give up rather than loop.
constexpr int kMaxNameAttempts = 10000;

std::shared_ptr<BaseError<>> trashError(std::string const& what, int errorNumber) {
  String message(what);
  message.appendString(String(": "));
  message.appendString(systemErrorDescription(errorNumber));
  return makeError(message);
}

// The absolute form of a path (relative to the current folder), without trailing separators.
std::string absolutePath(std::string path) {
  if (path.empty() || path.front() != '/') {
    char* const folder = ::getcwd(nullptr, 0);
    if (folder != nullptr) {
      std::string base(folder);
      std::free(folder);
      path = base + (base.back() == '/' ? "" : "/") + path;
    }
  }
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The Path value of a .trashinfo file: RFC 2396 escaping of every byte but the unreserved ones
// and the separator.
std::string escapedPath(std::string const& path) {
  static char const digits[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char const c : path) {
    bool const plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(digits[c >> 4]);
      escaped.push_back(digits[c & 15]);
    }
  }
  return escaped;
}

std::string trashInfoText(std::string const& originalPath) {
  std::time_t const now = std::time(nullptr);
  std::tm local{};
  char date[32] = "1970-01-01T00:00:00";
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  }
  return "[Trash Info]\nPath=" + escapedPath(originalPath) + "\nDeletionDate=" + date + "\n";
}

// The n-th name to try for an item: the name itself, then "stem 2.ext", "stem 3.ext" ...
std::string candidateName(std::string const& name, int attempt) {
  if (attempt == 1) {
    return name;
  }
  size_t const dot = name.find_last_of('.');
  bool const hasExtension = dot != std::string::npos && dot > 0;
  std::string const stem = hasExtension ? name.substr(0, dot) : name;
  std::string const extension = hasExtension ? name.substr(dot) : std::string();
  return stem + " " + std::to_string(attempt) + extension;
}

bool makePrivateFolder(std::string const& path) {
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAllTo(int descriptor, std::string const& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t const written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Claims a free name: its info file is created exclusively and written, and no item of that
// name lies in files/ (a leftover without info). Answers the name, or empty with errno set.
std::string claimName(std::string const& trash, std::string const& name, std::string const& info) {
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    std::string const candidate = candidateName(name, attempt);
    std::string const infoPath = trash + "/info/" + candidate + ".trashinfo";
    int const descriptor = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return std::string();
    }
    struct stat status {};
    bool const taken = ::lstat((trash + "/files/" + candidate).c_str(), &status) == 0;
    bool const written = !taken && writeAllTo(descriptor, info) && ::fsync(descriptor) == 0;
    int const failure = errno;
    ::close(descriptor);
    if (written) {
      return candidate;
    }
    ::unlink(infoPath.c_str());
    if (!taken) {
      errno = failure;
      return std::string();
    }
  }
  errno = EEXIST;
  return std::string();
}

} // namespace

String homeTrashFolder() {
  std::vector<String> const folders = platformUserDataFolders();
  if (folders.empty()) {
    return String();
  }
  return folders.front().stringByAppendingPathComponent(String("Trash"));
}

std::shared_ptr<BaseError<>> moveItemToTrash(String const& path) {
  std::string native;
  std::string trash;
  if (!nativePath(path, native) || native.empty()) {
    return trashError("Cannot move the item to the Trash", EINVAL);
  }
  if (!nativePath(homeTrashFolder(), trash) || trash.empty()) {
    return makeError(String("There is no Trash folder: the home folder is unknown"));
  }
  std::string const original = absolutePath(native);
  struct stat status {};
  if (::lstat(original.c_str(), &status) != 0) {
    return trashError("Cannot move '" + original + "' to the Trash", errno);
  }
  bool const foldersReady = ensureFolderExists(String(trash)) == nullptr &&
                            makePrivateFolder(trash + "/files") &&
                            makePrivateFolder(trash + "/info");
  if (!foldersReady) {
    return trashError("Cannot make the Trash folder '" + trash + "'", errno != 0 ? errno : EIO);
  }
  std::string const name = original.substr(original.find_last_of('/') + 1);
  std::string const claimed = claimName(trash, name, trashInfoText(original));
  if (claimed.empty()) {
    return trashError("Cannot record '" + original + "' in the Trash", errno);
  }
  std::string const target = trash + "/files/" + claimed;
  std::string const infoPath = trash + "/info/" + claimed + ".trashinfo";
  if (::rename(original.c_str(), target.c_str()) == 0) {
    return nullptr;
  }
  int const failure = errno;
  if (failure != EXDEV) {
    ::unlink(infoPath.c_str());
    return trashError("Cannot move '" + original + "' to the Trash", failure);
  }
  // Another volume: the home trash still takes it, as a copy; the original goes only once the
  // copy is complete, so nothing is lost when either step fails.
  if (std::shared_ptr<BaseError<>> const copyError = copyPath(String(original), String(target))) {
    ::unlink(infoPath.c_str());
    return makeError(String("Cannot copy '" + original + "' into the Trash"), copyError);
  }
  if (!deletePath(String(original))) {
    return makeError(
        String("Copied '" + original + "' into the Trash but could not remove the original"));
  }
  return nullptr;
}

} // namespace hxc
