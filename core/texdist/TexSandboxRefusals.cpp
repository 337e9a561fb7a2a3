// zd::TexSandbox: the accesses a confined run was refused, as the preloaded library noted them,
// and why a path was kept from the run.
#include "core/texdist/TexSandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "common/core/RegularFile.h"
#include "common/platform/PlatformFolders.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace fs = std::filesystem;

namespace {

// The library stops its log there; what it holds past that is not read either.
constexpr size_t kRefusalLogLimit = size_t{1} << 20;

bool refusalIsBelowOrAt(std::string const& path, std::string const& folder) {
  return TexSandbox::isBelowOrAt(path, folder);
}

// Whether the path lies below the folder (not at it), with its part below it.
bool refusalBelow(std::string const& path, std::string const& folder, std::string& rest) {
  if (!refusalIsBelowOrAt(path, folder) || path == folder) {
    return false;
  }
  rest = folder == "/" ? path.substr(1) : path.substr(folder.size() + 1);
  return true;
}

// The folders a value of a TeX search variable names ("{~/texmf,!!/x//}:$HOME/.y"), with "~" and
// "$HOME" taken as each home.
std::vector<std::string> refusalVariableFolders(std::string const& value, std::vector<std::string> const& homes) {
  std::vector<std::string> folders;
  std::string word;
  auto const take = [&] {
    while (word.starts_with("!!")) {
      word = word.substr(2);
    }
    while (word.size() > 1 && word.back() == '/') {
      word.pop_back();
    }
    std::vector<std::string> expanded;
    if (word.starts_with("~/") || word == "~") {
      for (std::string const& home : homes) {
        expanded.push_back(home + word.substr(1));
      }
    } else if (word.starts_with("$HOME")) {
      for (std::string const& home : homes) {
        expanded.push_back(home + word.substr(5));
      }
    } else if (word.starts_with("/")) {
      expanded.push_back(word);
    }
    for (std::string const& folder : expanded) {
      folders.push_back(fs::path(folder).lexically_normal().string());
    }
    word.clear();
  };
  for (char const c : value) {
    if (c == ':' || c == ';' || c == ',' || c == '{' || c == '}') {
      take();
    } else {
      word.push_back(c);
    }
  }
  take();
  return folders;
}

// Whether the path is one of the places where the route's tools look for their own settings and
// caches in a home: fontconfig's, kpathsea's trees, LuaTeX's font names, R's start-up files
// (which R also looks for in the folder it starts in).
bool refusalIsToolProbe(std::string const& path, std::vector<std::string> const& homes,
                        std::vector<std::string> const& variableFolders, std::vector<std::string> const& startFolders) {
  std::string const name = fs::path(path).filename().string();
  if (name == ".Rprofile" || name == ".Renviron") {
    std::string const folder = fs::path(path).parent_path().string();
    for (std::string const& start : startFolders) {
      if (folder == start) {
        return true;
      }
    }
  }
  for (std::string const& folder : variableFolders) {
    if (refusalIsBelowOrAt(path, folder)) {
      return true;
    }
  }
  for (std::string const& home : homes) {
    std::string rest;
    if (!refusalBelow(path, home, rest)) {
      continue;
    }
    std::string const first = rest.substr(0, rest.find('/'));
    if (first.starts_with(".texlive") || first.starts_with(".texmf") || first == ".fonts.conf" ||
        first == ".fonts.conf.d" || first == ".fontconfig" || first == ".luatex-cache" || first == ".Rprofile" ||
        first == ".Renviron" || first == ".R") {
      return true;
    }
    for (char const* place : {".config/fontconfig", ".cache/fontconfig", ".cache/luatex-cache", ".local/share/fonts",
                              ".config/R", ".local/share/R", ".cache/R"}) {
      if (refusalIsBelowOrAt(rest, place)) {
        return true;
      }
    }
  }
  return false;
}

} // namespace

bool TexSandbox::Run::guardKeeps(std::string const& path) const {
  std::string const* root = nullptr;
  for (std::string const& folder : guardedRoots) {
    if (refusalIsBelowOrAt(path, folder) && (root == nullptr || folder.size() > root->size())) {
      root = &folder;
    }
  }
  if (root == nullptr) {
    return false;
  }
  for (std::string const& folder : guardExceptions) {
    if (folder.size() > root->size() && refusalIsBelowOrAt(path, folder)) {
      return false;
    }
  }
  // On the way to a folder given to the run, or to a root (a project in a hidden folder).
  for (auto const* folders : {&guardExceptions, &guardedRoots}) {
    for (std::string const& folder : *folders) {
      if (refusalIsBelowOrAt(folder, path)) {
        return false;
      }
    }
  }
  std::string rest;
  return refusalBelow(path, *root, rest) && hxt::namesHiddenComponent(rest);
}

hxt::EReadRefusal TexSandbox::Run::refusalOf(std::string const& path) const {
  auto const hiddenHere = [&](std::string const& real) {
    for (std::string const& place : masked) {
      if (refusalIsBelowOrAt(real, place)) {
        return true;
      }
    }
    if (guarded && guardKeeps(real)) {
      return true;
    }
    for (std::string const& folder : visibleFolders) {
      if (refusalIsBelowOrAt(real, folder)) {
        return false;
      }
    }
    for (std::string const& home : homeFolders) {
      std::string rest;
      if (refusalBelow(real, home, rest) && hxt::isHiddenComponent(rest.substr(0, rest.find('/')))) {
        return true;
      }
    }
    return false;
  };
  std::error_code error;
  std::string const normal = fs::path(path).lexically_normal().string();
  if (!fs::exists(fs::symlink_status(normal, error))) {
    return hxt::EReadRefusal::None;
  }
  fs::path const real = fs::canonical(normal, error);
  if (notFiles.count(normal) > 0 || (!error && notFiles.count(real.string()) > 0)) {
    return hxt::EReadRefusal::NotAFile;
  }
  if (hiddenHere(normal)) {
    return hxt::EReadRefusal::HiddenName;
  }
  return !error && real.string() != normal && hiddenHere(real.string()) ? hxt::EReadRefusal::HiddenTarget
                                                                       : hxt::EReadRefusal::None;
}

std::string TexSandbox::refusalLibraryPath() {
  std::string const program = hxc::platformExecutablePath().getStdString();
  if (program.empty()) {
    return std::string();
  }
  std::string const library = (fs::path(program).parent_path() / kRefusalLibraryName).string();
  return ::access(library.c_str(), R_OK) == 0 ? library : std::string();
}

void TexSandbox::addRefusalLog(Run& run) {
  std::string const library = refusalLibraryPath();
  // The loader splits LD_PRELOAD at blanks and colons.
  if (library.empty() || run.temporaryFolder.empty() || library.find_first_of(" \t:") != std::string::npos) {
    return;
  }
  // Out of sight in the sandbox (in a hidden folder, or in /run), the loader would complain at
  // every start.
  bool kept = refusalIsBelowOrAt(library, "/run");
  for (std::string const& place : run.masked) {
    kept = kept || refusalIsBelowOrAt(library, place);
  }
  bool shown = false;
  for (std::string const& folder : run.visibleFolders) {
    shown = shown || refusalIsBelowOrAt(library, folder);
  }
  if (kept || (!shown && hxt::namesHiddenComponent(library))) {
    return;
  }
  run.refusalLogPath = run.temporaryFolder + "/refusals.log";
  run.arguments.insert(run.arguments.end(),
                       {"--setenv", "LD_PRELOAD", library, "--setenv", kRefusalLogVariable, run.refusalLogPath});
  // One path a line: a root whose name holds a line break is not guarded (nor, then, any); an
  // exception of that kind is left out (what lies in it is refused).
  std::string roots;
  std::string exceptions;
  for (std::string const& folder : run.guardedRoots) {
    if (folder.find('\n') != std::string::npos) {
      return;
    }
    roots += (roots.empty() ? "" : "\n") + folder;
  }
  for (std::string const& folder : run.guardExceptions) {
    if (folder.find('\n') == std::string::npos) {
      exceptions += (exceptions.empty() ? "" : "\n") + folder;
    }
  }
  if (roots.empty()) {
    return;
  }
  run.arguments.insert(run.arguments.end(), {"--setenv", kGuardedRootsVariable, roots, "--setenv",
                                             kGuardExceptionsVariable, exceptions});
  run.guarded = true;
}

std::vector<TexSandbox::Run::LoggedRefusal> TexSandbox::Run::refusalsLogged() const {
  std::vector<LoggedRefusal> found;
  if (refusalLogPath.empty()) {
    return found;
  }
  // The run could have put anything there: only a regular file, never through a link.
  int const descriptor = ::open(refusalLogPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    return found;
  }
  std::string text;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    text.resize(kRefusalLogLimit);
    size_t filled = 0;
    while (filled < text.size()) {
      ssize_t const read = ::read(descriptor, text.data() + filled, text.size() - filled);
      if (read <= 0) {
        break;
      }
      filled += static_cast<size_t>(read);
    }
    text.resize(filled);
  }
  ::close(descriptor);

  std::vector<std::string> variableFolders;
  for (char const* name : {"TEXMFHOME", "TEXMFCONFIG", "TEXMFVAR", "TEXMFCACHE", "TEXMFSYSVAR", "TEXMFSYSCONFIG"}) {
    auto const value = environment.find(hxc::String(name));
    if (value != environment.end()) {
      for (std::string const& folder : refusalVariableFolders(value->second.getStdString(), homeFolders)) {
        variableFolders.push_back(folder);
      }
    }
  }
  std::vector<std::string> startFolders = visibleFolders; // the project, its output
  startFolders.push_back(workingFolder);
  // Whether a path that is not there lies in a hidden place of a home or of the project.
  auto const refusalMadeInHiddenPlace = [&](std::string const& path) {
    std::string rest;
    for (std::string const& home : homeFolders) {
      if (refusalBelow(path, home, rest) && hxt::isHiddenComponent(rest.substr(0, rest.find('/')))) {
        return true;
      }
    }
    return !projectFolder.empty() && refusalBelow(path, projectFolder, rest) && hxt::namesHiddenComponent(rest);
  };
  std::set<std::string> seen; // one refusal per file, the first the log noted
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      break; // a line the log's cap cut
    }
    std::string const line = text.substr(at, end - at);
    at = end + 1;
    size_t const tab = line.find('\t');
    if (tab == std::string::npos || tab + 1 >= line.size() || line[tab + 1] != '/') {
      continue;
    }
    std::string const operation = line.substr(0, tab);
    if (operation != "read" && operation != "write" && operation != "remove" && operation != "rename" &&
        operation != "truncate") {
      continue; // a folder made where one is already, or unknown
    }
    bool const write = operation != "read";
    std::string const path = fs::path(line.substr(tab + 1)).lexically_normal().string();
    if (seen.count(path) > 0 || refusalIsToolProbe(path, homeFolders, variableFolders, startFolders)) {
      continue;
    }
    LoggedRefusal refused;
    refused.write = write;
    refused.why = refusalOf(path);
    if (refused.why == hxt::EReadRefusal::None && !write) {
      // A device or pipe outside the project ("/dev/tty"), which the sandbox does not open.
      std::string const kind = hxc::nonRegularFileKindAtPath(path.c_str());
      if (!kind.empty() && kind != "a folder") {
        refused.why = hxt::EReadRefusal::NotAFile;
      }
    }
    if (refused.why == hxt::EReadRefusal::None) {
      // A visible file that a read-only mount kept the run from changing: in a home or in the
      // project (not in the run's writable folders), one the user may change outside.
      if (!write) {
        continue;
      }
      bool mine = false;
      for (std::string const& home : homeFolders) {
        mine = mine || (refusalIsBelowOrAt(path, home) && path != home);
      }
      mine = mine || (refusalIsBelowOrAt(path, projectFolder) && path != projectFolder);
      for (std::string const& folder : visibleFolders) {
        mine = mine && !(folder != projectFolder && refusalIsBelowOrAt(path, folder));
      }
      std::error_code error;
      bool const there = fs::exists(fs::symlink_status(path, error));
      if (!there && operation == "write") {
        // A file the run meant to make: listed where the user could have made it (the nearest
        // folder there is writable), hidden when a component below the home or the project is.
        fs::path folder = fs::path(path).parent_path();
        while (!folder.empty() && folder != folder.root_path() && !fs::exists(fs::symlink_status(folder, error))) {
          folder = folder.parent_path();
        }
        if (!mine || ::access(folder.c_str(), W_OK) != 0) {
          continue;
        }
        refused.why = refusalMadeInHiddenPlace(path) ? hxt::EReadRefusal::HiddenName : hxt::EReadRefusal::None;
      } else {
        bool const inFolder = operation == "remove" || operation == "rename";
        std::string const changed = inFolder ? fs::path(path).parent_path().string() : path;
        if (!mine || !there || ::access(changed.c_str(), W_OK) != 0) {
          continue;
        }
      }
    }
    std::error_code error;
    refused.real = fs::weakly_canonical(path, error).string();
    std::string rest;
    if (!projectFolder.empty() && refusalBelow(path, projectFolder, rest)) {
      refused.shown = rest;
    } else {
      refused.shown = path;
      for (std::string const& home : homeFolders) {
        if (refusalBelow(path, home, rest)) {
          refused.shown = "~/" + rest;
          break;
        }
      }
    }
    seen.insert(path);
    found.push_back(refused);
  }
  return found;
}

} // namespace zd
