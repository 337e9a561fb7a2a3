// hxt::mayWriteBelow, hxt::writeCheckBelow, hxt::reallyLiesBelow and hxt::readRefusal: where a
// typesetting run may write, and what it may read.
#include "tex/files/FolderConfinement.h"
#include "tex/files/DiskNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <system_error>
#include <utility>

namespace hxt {

namespace {

// The components of a path between its "/" separators, empty ones dropped.
std::vector<std::string> confinementComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t const end = path.find('/', start);
    std::string_view const part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) {
      parts.emplace_back(part);
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return parts;
}

// The folder above a real path ("/" stays "/").
std::string confinementParent(std::string const& path) {
  size_t const slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Links followed on one name at most, as the system follows them before it gives up (ELOOP).
constexpr int kMostLinksFollowed = 40;

} // namespace

bool isHiddenComponent(std::string_view component) {
  return component.size() > 1 && component.front() == '.' && component != "..";
}

bool namesHiddenComponent(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t const end = std::min(path.find('/', start), path.size());
    if (isHiddenComponent(path.substr(start, end - start))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

EReadRefusal documentReadRefusal(std::string const& folder, std::string const& realFolder, std::string const& path,
                                 bool checkWritten, std::string* resolved) {
  if (resolved) {
    resolved->clear();
  }
  if (path.empty()) {
    return EReadRefusal::None;
  }
  std::string written = folder;
  while (written.size() > 1 && written.back() == '/') {
    written.pop_back();
  }
  if (path.front() != '/') {
    return realFolder.empty() ? EReadRefusal::None : readRefusal(realFolder, path, checkWritten, resolved);
  }
  std::string const prefix = written.empty() || written == "/" ? std::string() : written + "/";
  if (!prefix.empty() && !realFolder.empty() && path.rfind(prefix, 0) == 0) {
    return readRefusal(realFolder, path.substr(prefix.size()), checkWritten, resolved);
  }
  return readRefusal("/", path, checkWritten, resolved);
}

char const* readRefusalReason(EReadRefusal refusal) {
  switch (refusal) {
  case EReadRefusal::HiddenName:
    return "a hidden file";
  case EReadRefusal::HiddenTarget:
    return "a link to a hidden file";
  case EReadRefusal::NotAFile:
    return "not a file";
  case EReadRefusal::None:
    break;
  }
  return "";
}

std::string realFolder(std::string const& folder) {
  char resolved[PATH_MAX];
  if (folder.empty() || ::realpath(folder.c_str(), resolved) == nullptr) {
    return {};
  }
  return resolved;
}

EReadRefusal readRefusal(std::string const& folder, std::string const& name, bool checkWritten, std::string* resolved) {
  if (resolved) {
    resolved->clear();
  }
  if (name.empty()) {
    return EReadRefusal::None;
  }
  if (checkWritten && namesHiddenComponent(name)) {
    return EReadRefusal::HiddenName;
  }
  // The name is followed a component at a time as the system follows it: `current` is always a
  // real path (no link on its way), a link's target takes the link's place, and ".." climbs
  // from where the links led.
  std::string current = folder;
  if (name.front() == '/') {
    current = "/";
  } else if (current.empty() || current.front() != '/') {
    current = realFolder(current.empty() ? std::string(".") : current);
  }
  if (current.empty()) {
    return EReadRefusal::None;
  }
  std::deque<std::string> pending;
  for (std::string& part : confinementComponents(name)) {
    pending.push_back(std::move(part));
  }
  int links = 0;
  struct stat status {};
  bool known = false; // status describes current
  while (!pending.empty()) {
    std::string const part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") {
      continue;
    }
    known = false;
    if (part == "..") {
      current = confinementParent(current);
      continue;
    }
    std::string const next = current == "/" ? "/" + part : current + "/" + part;
    if (::lstat(next.c_str(), &status) != 0) {
      return EReadRefusal::None; // nothing there to read
    }
    if (!S_ISLNK(status.st_mode)) {
      current = next;
      known = true;
      continue;
    }
    if (++links > kMostLinksFollowed) {
      return EReadRefusal::None; // the open fails on its own
    }
    char target[PATH_MAX];
    ssize_t const length = ::readlink(next.c_str(), target, sizeof target - 1);
    if (length <= 0) {
      return EReadRefusal::None;
    }
    std::string const text(target, static_cast<size_t>(length));
    if (namesHiddenComponent(text)) {
      return EReadRefusal::HiddenTarget;
    }
    if (text.front() == '/') {
      current = "/";
    }
    std::vector<std::string> parts = confinementComponents(text);
    pending.insert(pending.begin(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  }
  if (!known && ::stat(current.c_str(), &status) != 0) {
    return EReadRefusal::None;
  }
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    return EReadRefusal::NotAFile;
  }
  if (resolved) {
    *resolved = current;
  }
  return EReadRefusal::None;
}

bool mayWriteBelow(std::filesystem::path const& folder, std::string const& name) {
  std::filesystem::path const relative(name);
  if (name.empty() || relative.is_absolute()) {
    return false;
  }
  for (auto const& part : relative) {
    if (part == "..") {
      return false;
    }
  }
  // Never a hidden name, as reads never are: a ".latexmkrc" or ".envrc" a run wrote would be
  // run by the next tool that looks for it, and ".git/..." is the repository's own.
  if (namesHiddenComponent(name)) {
    return false;
  }
  std::error_code ec;
  std::filesystem::path const target = folder / relative;
  std::filesystem::file_type const type = std::filesystem::symlink_status(target, ec).type();
  if (type == std::filesystem::file_type::directory ||
      (type == std::filesystem::file_type::symlink &&
       (std::filesystem::is_directory(target, ec) || !std::filesystem::exists(target, ec)))) {
    return false; // a folder, or a link to one or to nowhere (writing would create its target)
  }
  // A name right in the folder that is not a link names a file in the folder, wherever the
  // folder itself lies: the common case (a run writes thousands of files) asks the disk once.
  if (std::next(relative.begin()) == relative.end() &&
      (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular)) {
    return true;
  }
  // Every existing step on the way (the file itself included) must really lie in the folder.
  std::filesystem::path const realFolder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) {
    return true; // the folder is not there yet: nothing in it can lead outside
  }
  std::filesystem::path const real = std::filesystem::weakly_canonical(target, ec);
  if (ec) {
    return false;
  }
  std::filesystem::path const inside = real.lexically_relative(realFolder);
  return !inside.empty() && *inside.begin() != "..";
}

FileSystemProxy::WriteCheck writeCheckBelow(std::vector<std::filesystem::path> folders) {
  return [folders = std::move(folders)](hxc::String const& path, EWrittenNameForm form) {
    std::string name = path.getStdString();
    while (name.rfind("./", 0) == 0) {
      name.erase(0, 2);
    }
    if (!name.empty() && name.front() == '|') {
      return false;
    }
    for (std::filesystem::path const& folder : folders) {
      // Judged by the file that will be written: the one the name's bytes name.
      if (!mayWriteBelow(folder, diskWriteName(name, form))) {
        return false;
      }
    }
    return true;
  };
}

bool reallyLiesBelow(std::filesystem::path const& folder, std::filesystem::path const& path) {
  std::error_code ec;
  std::filesystem::path const realFolder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) {
    return false;
  }
  std::filesystem::path const real = std::filesystem::weakly_canonical(path, ec);
  if (ec) {
    return false;
  }
  std::filesystem::path const inside = real.lexically_relative(realFolder);
  return !inside.empty() && *inside.begin() != "..";
}

} // namespace hxt
