// zd::TexRunResults: bringing a confined run's writes back from its overlay, and the record of
// what the route brought back.
#include "core/texdist/TexRunResults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/core/RegularFile.h"
#include "common/platform/PlatformFolders.h"
#include "common/system/FileUtilities.h"
#include "core/texdist/TexSandbox.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace fs = std::filesystem;

namespace {

std::mutex& resultsRecordMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string resultsJoin(std::string const& folder, std::string const& relative) {
  return relative.empty() ? folder : folder + "/" + relative;
}

bool resultsIsBelowOrAt(std::string const& path, std::string const& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

bool resultsIsWhiteout(struct stat const& status) {
  return S_ISCHR(status.st_mode) && status.st_rdev == makedev(0, 0);
}

// An upper folder that hides the lower one's entries (the run removed the folder and made it
// again): the overlay marks it so in its extended attributes.
bool resultsIsOpaque(std::string const& path) {
  for (char const* name : {"user.overlay.opaque", "trusted.overlay.opaque"}) {
    char value = 0;
    if (::lgetxattr(path.c_str(), name, &value, 1) == 1 && value == 'y') {
      return true;
    }
  }
  return false;
}

std::vector<std::string> resultsEntriesOf(std::string const& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string resultsLastComponent(std::string const& relative) {
  size_t const slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// A name free beside the path, hidden, for a copy on its way there.
std::string resultsTemporaryNameBeside(std::string const& path) {
  static std::atomic<uint64_t> counter{0};
  size_t const slash = path.rfind('/');
  std::string const folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return folder + "/.zendri-incoming-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Copies the entry (a regular file, a link or a folder of them) to a path that holds nothing;
// 0 or the error number.
int resultsCopy(std::string const& from, std::string const& to) {
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) {
    return errno;
  }
  std::error_code error;
  if (S_ISLNK(status.st_mode)) {
    fs::copy_symlink(from, to, error);
  } else if (S_ISDIR(status.st_mode)) {
    if (::mkdir(to.c_str(), status.st_mode & 07777) != 0) {
      return errno;
    }
    for (std::string const& name : resultsEntriesOf(from)) {
      if (int const failed = resultsCopy(from + "/" + name, to + "/" + name)) {
        return failed;
      }
    }
  } else {
    fs::copy_file(from, to, fs::copy_options::none, error);
    if (!error) {
      timespec const times[2] = {status.st_atim, status.st_mtim};
      ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }
  return error ? (error.value() != 0 ? error.value() : EIO) : 0;
}

// Renames from to to, over what is there when replacing, else only when nothing is (EEXIST).
int resultsRename(std::string const& from, std::string const& to, bool replace) {
  if (replace) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL) {
    return errno;
  }
  // A file system without the flag: as near as it gets.
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) {
    return EEXIST;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves the upper entry into its place at once: renamed, or, from another file system, copied to
// a temporary name beside its place and renamed; 0 or the error number.
int resultsMoveIn(std::string const& from, std::string const& to, bool replace) {
  int const renamed = resultsRename(from, to, replace);
  if (renamed != EXDEV) {
    return renamed;
  }
  std::string const temporary = resultsTemporaryNameBeside(to);
  int result = resultsCopy(from, temporary);
  if (result == 0) {
    result = resultsRename(temporary, to, replace);
  }
  if (result != 0) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
  }
  return result;
}

bool resultsSameBytes(std::string const& a, std::string const& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) {
    return false;
  }
  std::array<char, 65536> one{};
  std::array<char, 65536> two{};
  for (;;) {
    first.read(one.data(), one.size());
    second.read(two.data(), two.size());
    if (first.gcount() != second.gcount() ||
        std::memcmp(one.data(), two.data(), static_cast<size_t>(first.gcount())) != 0) {
      return false;
    }
    if (first.gcount() == 0 || !first) {
      return !second || second.peek() == std::char_traits<char>::eof();
    }
  }
}

std::string resultsCannotWrite(std::string const& relative, std::string const& why, std::string const& after) {
  return "I can't write on file `" + relative + "' (" + why + "): " + after;
}

// Why an entry of that name never comes back from a run: hidden, or a file a tool would run.
bool resultsKeptOut(std::string const& name) {
  return hxt::isHiddenComponent(name) || TexRunResults::isToolConfiguration(name);
}

std::string resultsKeptOutReason(std::string const& relative) {
  return hxt::isHiddenComponent(resultsLastComponent(relative)) ? "a hidden file" : "a file latexmk runs";
}

uint64_t resultsHash(std::string const& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char const c : text) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

std::set<std::string> resultsReadRecord(std::string const& project) {
  std::set<std::string> paths;
  std::ifstream stream(TexRunResults::recordPath(project));
  std::string line;
  if (!std::getline(stream, line) || line != project) {
    return paths; // none, or another project's (the same hash)
  }
  while (std::getline(stream, line)) {
    if (!line.empty()) {
      paths.insert(line);
    }
  }
  return paths;
}

// Writes the record of what is still in the project.
void resultsWriteRecord(std::string const& project, std::set<std::string> const& paths) {
  std::string const path = TexRunResults::recordPath(project);
  if (path.empty()) {
    return;
  }
  std::string text = project + "\n";
  for (std::string const& relative : paths) {
    struct stat status {};
    if (::lstat(resultsJoin(project, relative).c_str(), &status) == 0) {
      text += relative + "\n";
    }
  }
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  (void)hxc::writeStringAtomicallyToPath(hxc::String(text), hxc::String(path));
}

// One bring-back.
struct ResultsPass {
  std::string upper;
  std::string project;
  std::string realProject;
  std::string jobName;
  std::set<std::string> jobFiles;
  std::set<std::string> record;
  bool recordChanged = false;
  TexRunResults::Outcome outcome;

  bool namedAfterTheJob(std::string const& relative) const {
    std::string const name = resultsLastComponent(relative);
    return (!jobName.empty() && name.size() > jobName.size() && name.starts_with(jobName) &&
            std::strchr(".-_", name[jobName.size()]) != nullptr) ||
           jobFiles.count(relative) > 0;
  }

  bool mayReplace(std::string const& relative) const {
    return namedAfterTheJob(relative) || record.count(relative) > 0;
  }

  void brought(std::string const& relative) {
    outcome.broughtBack.push_back(relative);
    if (!namedAfterTheJob(relative) && relative.find('\n') == std::string::npos && record.insert(relative).second) {
      recordChanged = true;
    }
  }

  void removed(std::string const& relative) {
    recordChanged = record.erase(relative) > 0 || recordChanged;
  }

  void usersFile(std::string const& relative) {
    outcome.issues.push_back(
        resultsCannotWrite(relative, "a file of the project the run did not make", "it was left as it was."));
  }

  void failed(std::string const& relative, int error) {
    outcome.issues.push_back(resultsCannotWrite(relative, std::strerror(error), "it was not brought back."));
  }

  // Whether the link, once at its place in the project, leads to a place in it that is not hidden.
  bool linkStaysInside(std::string const& relative) const {
    std::error_code error;
    fs::path const target = fs::read_symlink(resultsJoin(upper, relative), error);
    if (error) {
      return false;
    }
    fs::path const place = fs::path(resultsJoin(project, relative)).parent_path();
    std::string const written = (target.is_absolute() ? target : place / target).lexically_normal().string();
    std::string const resolved = fs::weakly_canonical(written, error).string();
    if (error || !resultsIsBelowOrAt(written, project) || !resultsIsBelowOrAt(resolved, realProject)) {
      return false;
    }
    std::string const inside = resolved.substr(std::min(resolved.size(), realProject.size() + 1));
    return !hxt::namesHiddenComponent(inside) &&
           !hxt::namesHiddenComponent(written.substr(std::min(written.size(), project.size() + 1)));
  }

  // Takes out of a new folder of the upper what may not come back, listing it; the files kept.
  void clearNewFolder(std::string const& relative, std::vector<std::string>& kept) {
    for (std::string const& name : resultsEntriesOf(resultsJoin(upper, relative))) {
      std::string const inner = relative + "/" + name;
      std::string const path = resultsJoin(upper, inner);
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) {
        continue;
      }
      std::string issue;
      if (resultsIsWhiteout(status)) {
        // nothing to bring
      } else if (resultsKeptOut(name)) {
        issue = TexRunResults::hiddenEntryMadeText(inner);
      } else if (S_ISDIR(status.st_mode)) {
        clearNewFolder(inner, kept);
        continue;
      } else if (S_ISLNK(status.st_mode) && !linkStaysInside(inner)) {
        issue = resultsCannotWrite(inner, "a link leading out of the project", "it was not brought back.");
      } else if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
        issue = resultsCannotWrite(inner, hxc::nonRegularFileKindAtPath(path.c_str()), "it was not brought back.");
      } else {
        kept.push_back(inner);
        continue;
      }
      if (!issue.empty()) {
        outcome.issues.push_back(issue);
      }
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }

  // Deletes the project's entry the run deleted, where it might have replaced it; a file of the
  // user's it removed (or renamed) stays, and is listed as one it changed is.
  void deleteWhereAllowed(std::string const& relative) {
    std::string const path = resultsJoin(project, relative);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
      return;
    }
    if (!mayReplace(relative)) {
      usersFile(relative);
    } else if (::unlink(path.c_str()) == 0) {
      removed(relative);
    }
  }

  // The upper folder's entries at the relative path, where the project has a folder.
  void bringFolder(std::string const& relative) {
    std::vector<std::string> const names = resultsEntriesOf(resultsJoin(upper, relative));
    if (!relative.empty() && resultsIsOpaque(resultsJoin(upper, relative))) {
      for (std::string const& name : resultsEntriesOf(resultsJoin(project, relative))) {
        if (!std::binary_search(names.begin(), names.end(), name) && !hxt::isHiddenComponent(name)) {
          deleteWhereAllowed(relative + "/" + name);
        }
      }
    }
    for (std::string const& name : names) {
      bringEntry(relative.empty() ? name : relative + "/" + name);
    }
  }

  void bringEntry(std::string const& relative) {
    std::string const from = resultsJoin(upper, relative);
    std::string const to = resultsJoin(project, relative);
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) {
      return;
    }
    struct stat present {};
    bool there = ::lstat(to.c_str(), &present) == 0;
    if (resultsKeptOut(resultsLastComponent(relative))) {
      if (!resultsIsWhiteout(status)) {
        outcome.issues.push_back(there ? resultsCannotWrite(relative, resultsKeptOutReason(relative),
                                                            "it was left as it was.")
                                       : TexRunResults::hiddenEntryMadeText(relative));
      }
      return;
    }
    if (resultsIsWhiteout(status)) {
      if (there) {
        deleteWhereAllowed(relative);
      }
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      if (there && S_ISDIR(present.st_mode)) {
        bringFolder(relative);
        return;
      }
      if (there && !mayReplace(relative)) {
        usersFile(relative);
        return;
      }
      std::vector<std::string> kept;
      clearNewFolder(relative, kept);
      if (there && ::unlink(to.c_str()) != 0) {
        failed(relative, errno);
        return;
      }
      int const moved = resultsMoveIn(from, to, false);
      if (moved == EEXIST && ::lstat(to.c_str(), &present) == 0 && S_ISDIR(present.st_mode)) {
        bringFolder(relative); // made meanwhile
      } else if (moved != 0) {
        failed(relative, moved);
      } else {
        for (std::string const& file : kept) {
          brought(file);
        }
      }
      return;
    }
    if (S_ISLNK(status.st_mode) && !linkStaysInside(relative)) {
      outcome.issues.push_back(resultsCannotWrite(relative, "a link leading out of the project", "it was not brought back."));
      return;
    }
    if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
      outcome.issues.push_back(
          resultsCannotWrite(relative, hxc::nonRegularFileKindAtPath(from.c_str()), "it was not brought back."));
      return;
    }
    if (!there) {
      int const moved = resultsMoveIn(from, to, false);
      if (moved == 0) {
        brought(relative);
        return;
      }
      if (moved != EEXIST || ::lstat(to.c_str(), &present) != 0) {
        failed(relative, moved);
        return;
      }
      there = true; // made meanwhile: a change of it, then
    }
    if (S_ISDIR(present.st_mode)) {
      usersFile(relative);
      return;
    }
    if (!mayReplace(relative)) {
      if (!(S_ISREG(status.st_mode) && S_ISREG(present.st_mode) && resultsSameBytes(from, to))) {
        usersFile(relative);
      }
      return;
    }
    if (int const moved = resultsMoveIn(from, to, true)) {
      failed(relative, moved);
      return;
    }
    brought(relative);
  }
};

} // namespace

std::string TexRunResults::hiddenEntryMadeText(std::string const& relative) {
  return resultsCannotWrite(relative, resultsKeptOutReason(relative), "the run made it, and it was removed.");
}

bool TexRunResults::isToolConfiguration(std::string const& name) {
  return name == "latexmkrc";
}

std::string TexRunResults::recordPath(std::string const& project) {
  std::string const caches = hxc::platformUserCachesFolder().getStdString();
  if (caches.empty()) {
    return std::string();
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(resultsHash(project)));
  return caches + "/zendri/run-results/" + name + ".txt";
}

std::set<std::string> TexRunResults::recorded(std::string const& project) {
  std::lock_guard<std::mutex> lock(resultsRecordMutex());
  return resultsReadRecord(project);
}

TexRunResults::Outcome TexRunResults::bringBack(std::string const& upper, std::string const& project,
                                                std::string const& jobName, std::set<std::string> const& jobFiles) {
  std::lock_guard<std::mutex> lock(resultsRecordMutex());
  ResultsPass pass;
  pass.upper = upper;
  pass.project = project;
  std::error_code error;
  pass.realProject = fs::canonical(project, error).string();
  if (error) {
    pass.realProject = project;
  }
  pass.jobName = jobName;
  pass.jobFiles = jobFiles;
  pass.record = resultsReadRecord(project);
  pass.bringFolder(std::string());
  if (pass.recordChanged) {
    resultsWriteRecord(project, pass.record);
  }
  return pass.outcome;
}

std::set<std::string> TexRunResults::hiddenEntriesIn(std::vector<std::string> const& folders, std::string const& project) {
  std::set<std::string> found;
  size_t budget = TexSandbox::kWalkBudget;
  for (std::string const& folder : folders) {
    if (project.empty() || !resultsIsBelowOrAt(folder, project)) {
      continue;
    }
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator() && budget > 0; entry.increment(error), --budget) {
      std::string const name = entry->path().filename().string();
      // Our own saves' temporaries come and go beside their files whatever the run does: one
      // taken for the run's would be removed before its rename, and the save would fail.
      std::error_code statusError;
      if (resultsKeptOut(name) &&
          !(entry->is_regular_file(statusError) && hxc::isAtomicWriteTemporaryOfVisibleFile(name))) {
        found.insert(entry->path().string());
        entry.disable_recursion_pending();
      }
    }
  }
  return found;
}

TexRunResults::Outcome TexRunResults::sweepHiddenEntries(std::set<std::string> const& before,
                                                         std::set<std::string> const& now, std::string const& project) {
  Outcome outcome;
  for (std::string const& entry : now) {
    if (before.count(entry) == 0) {
      std::error_code ignored;
      (void)fs::remove_all(entry, ignored);
      outcome.issues.push_back(
          hiddenEntryMadeText(entry.starts_with(project + "/") ? entry.substr(project.size() + 1) : entry));
    }
  }
  return outcome;
}

} // namespace zd
