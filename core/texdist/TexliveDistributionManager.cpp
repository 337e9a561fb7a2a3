// zd::TexliveDistributionManager: candidates, Ghostscript, selection and Biber's cache folder.
#include "core/texdist/TexliveDistributionManager.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "common/core/CharacterSet.h"
#include "common/core/Streams.h"
#include "common/platform/UserDefaults.h"
#include "common/system/FileUtilities.h"
#include "common/system/ProcessEnvironment.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd {

namespace {

// The folder of the program "which" finds, when it finds one by an absolute path.
hxc::String texdistFolderOfWhich(hxc::String const& whichPath, hxc::String const& program, Environment environment) {
  SystemTask which;
  which.safeInit();
  // The PATH in this environment decides which folders are searched, so the caller chooses between
  // the plain process PATH and an enhanced one.
  which.environment = std::move(environment);
  which.executablePath = whichPath;
  which.arguments = {program};
  if (which.execute() || which.exitStatus != 0) {
    return hxc::String();
  }
  hxc::String const found = which.output.stringByTrimming(hxc::CharacterSet::newlineSet());
  if (!found.pathIsAbsolute()) {
    return hxc::String(); // a relative PATH element answered: never trust it
  }
  // For "/usr/bin/pdflatex" this is "/usr/bin". Only the text is cut: when the program is a
  // symbolic link, the result is the link's folder, not its target's.
  return found.stringByDeletingLastPathComponent();
}

// A year folder's name: four digits, optionally followed by "basic".
int texliveYearOfFolderName(hxc::String const& name) {
  std::string text = name.getStdString();
  // "2023basic" has 9 characters and is cut to "2023", giving 2023. "texmf-local" and "2023beta"
  // fail the next test and give 0, which callers read as "not a year folder".
  if (text.size() == 9 && text.compare(4, 5, "basic") == 0) {
    text.resize(4);
  }
  if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return std::atoi(text.c_str());
}

bool texdistOwnedFolderNotLink(hxc::String const& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link to a folder fails S_ISDIR. A folder that
  // belongs to another user fails too.
  return ::lstat(path.getStdString().c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace

TexliveDistributionManager::TexliveDistributionManager(hxc::UserDefaults& defaults, Locations locations)
    : _defaults(defaults), _locations(std::move(locations)), _observable(std::make_shared<hxc::BaseObservable<>>()) {}

// Concurrent first callers wait in call_once until safeInit has ended. Nothing that safeInit runs
// may call this method, since it would wait for itself. The pointer is never deleted, so threads
// still running at program exit do not lose the manager.
std::shared_ptr<TexliveDistributionManager> TexliveDistributionManager::defaultManager() {
  static std::once_flag once;
  static std::shared_ptr<TexliveDistributionManager>* manager = nullptr;
  std::call_once(once, [] {
    manager = new std::shared_ptr<TexliveDistributionManager>(create(hxc::UserDefaults::standard(), Locations()));
    (*manager)->safeInit();
  });
  return *manager;
}

std::shared_ptr<TexliveDistributionManager> TexliveDistributionManager::create(hxc::UserDefaults& defaults,
                                                                               Locations locations) {
  // The object belongs to a shared_ptr from the start, which weak_from_this in
  // userTexDefaultsWasChanged depends on.
  return std::shared_ptr<TexliveDistributionManager>(new TexliveDistributionManager(defaults, std::move(locations)));
}

// Each selection reads the candidates collected before it. Ghostscript must be selected before the
// distribution, because its folder is handed to the new record, which looks for ps2pdf there only
// once.
void TexliveDistributionManager::safeInit() {
  mineCandidateGhostscriptInstallations();
  mineCandidateDistributions();
  selectActiveGhostscriptInstallation();
  selectActiveDistribution();
}

std::vector<hxc::String> TexliveDistributionManager::texliveArchitectureFolders(hxc::String const& architecture) {
  std::string machine = architecture.getStdString();
  if (machine.empty()) {
    struct utsname names {};
    if (::uname(&names) == 0) {
      machine = names.machine;
    }
  }
  if (machine == "i686" || machine == "i586" || machine == "i486") {
    // rfind with position 0 tests for a prefix, so "armv7l" becomes "armhf" and the result is
    // "armhf-linux" and "armhf-linuxmusl". Names not listed here, such as "x86_64", pass
    // unchanged.
    machine = "i386";
  } else if (machine.rfind("armv7", 0) == 0 || machine.rfind("armv6", 0) == 0) {
    machine = "armhf";
  } else if (machine == "arm64") {
    machine = "aarch64";
  }
  return {hxc::String(machine + "-linux"), hxc::String(machine + "-linuxmusl")};
}

// Collects folders in order of preference: the one on PATH, then the fixed folders, then the TeX
// Live year folders. selectActiveDistribution takes the first valid one, so changing this order
// changes the default distribution.
void TexliveDistributionManager::mineCandidateDistributions() {
  std::vector<hxc::String> found;
  hxc::String const onPath = texdistFolderOfWhich(_locations.whichPath, hxc::String("pdflatex"), hxc::processEnvironment());
  if (onPath.length() > 0) {
    found.push_back(onPath);
  }
  for (hxc::String const& folder : _locations.fixedFolders) {
    if (hxc::folderExistsAtPath(folder)) {
      found.push_back(folder);
    }
  }
  // (year, root index, year folder) for every year folder of every TeX Live root.
  struct YearFolder {
    int year;
    std::size_t root;
    bool basic;
    hxc::String path;
  };
  std::vector<YearFolder> years;
  for (std::size_t root = 0; root < _locations.texliveRoots.size(); ++root) {
    auto const [entries, error] = hxc::contentsOfDirectoryAtPath(_locations.texliveRoots[root]);
    for (hxc::String const& entry : entries) {
      int const year = texliveYearOfFolderName(entry.lastPathComponent());
      if (year > 0 && hxc::folderExistsAtPath(entry)) {
        // Only "2023" and "2023basic" shapes get a year above 0, so a name longer than 4
        // characters must be a basic one.
        years.push_back({year, root, entry.lastPathComponent().length() > 4, entry});
      }
    }
  }
  // A "<year>basic" folder counts only where the root has no full installation of that year.
  std::erase_if(years, [&years](YearFolder const& basic) {
    return basic.basic && std::any_of(years.begin(), years.end(), [&basic](YearFolder const& full) {
             return !full.basic && full.year == basic.year && full.root == basic.root;
           });
  });
  // Newer years come first, whatever their root: 2024 in the second root goes before 2023 in the
  // first. Within a year the earlier root wins.
  std::sort(years.begin(), years.end(), [](YearFolder const& a, YearFolder const& b) {
    if (a.year != b.year) {
      return a.year > b.year;
    }
    if (a.root != b.root) {
      return a.root < b.root;
    }
    return !a.basic && b.basic;
  });
  std::vector<hxc::String> const architectures = texliveArchitectureFolders(_locations.architecture);
  for (YearFolder const& year : years) {
    for (hxc::String const& architecture : architectures) {
      hxc::String const folder =
          year.path.stringByAppendingPathComponent(hxc::String("bin")).stringByAppendingPathComponent(architecture);
      if (hxc::folderExistsAtPath(folder)) {
        found.push_back(folder);
      }
    }
  }
  // Taken only after the child process and the folder scans have ended, so readers of the
  // candidates never wait for them.
  std::lock_guard<std::mutex> lock(_mutex);
  _candidates.clear();
  int number = 0;
  for (hxc::String const& folder : found) {
    // Numbers start at 1 and follow the order of preference. A folder found in two ways keeps both
    // numbers.
    _candidates[++number] = folder;
  }
}

void TexliveDistributionManager::mineCandidateGhostscriptInstallations() {
  hxc::String const texbin = _defaults.stringForKey(texBaseDirectoryUserDefaultsKey());
  // The search uses the enhanced PATH, so ps2pdf can also be found in the stored TeX folder, but
  // the fixed system folders are tried before it.
  hxc::String const folder = texdistFolderOfWhich(
      _locations.whichPath, hxc::String("ps2pdf"),
      TexliveDistribution::enhancedEnvironmentDictionaryWithTexbin(texbin, hxc::processEnvironment()));
  std::lock_guard<std::mutex> lock(_mutex);
  _ghostscriptCandidates.clear();
  if (folder.length() > 0) {
    _ghostscriptCandidates[1] = folder;
  }
}

void TexliveDistributionManager::selectActiveGhostscriptInstallation() {
  std::lock_guard<std::mutex> lock(_mutex);
  _activeGhostscript = _ghostscriptCandidates.empty() ? hxc::String() : _ghostscriptCandidates.begin()->second;
}

bool TexliveDistributionManager::isTexBaseDirectoryValid(hxc::String const& folder) {
  // pdflatex stands for the whole distribution: a folder without it is refused even if other tools
  // are there. The path must be absolute, so the answer does not depend on the working directory.
  return folder.pathIsAbsolute() && hxc::fileExistsAtPath(folder.stringByAppendingPathComponent(hxc::String("pdflatex")));
}

void TexliveDistributionManager::selectActiveDistribution() {
  // Held for the whole selection, so two selections cannot mix their reads and writes of the
  // stored folder. _mutex is taken only briefly inside it, because filling a record runs child
  // processes. Code that needs both must take this one first.
  std::lock_guard<std::mutex> selecting(_selectionMutex);
  // The active record stays until the new one replaces it: a typeset started meanwhile uses the
  // distribution that was active, never none.
  hxc::String const ghostscript = activeGhostscriptDirectory();
  std::shared_ptr<TexliveDistribution> chosen;
  hxc::String const stored = _defaults.stringForKey(texBaseDirectoryUserDefaultsKey());
  if (stored.length() > 0) {
    // A valid stored folder wins over every candidate, even a newer year. An invalid one is
    // removed, and the search below starts as if nothing had been stored.
    if (isTexBaseDirectoryValid(stored)) {
      chosen = std::make_shared<TexliveDistribution>();
      chosen->safeInit(stored, ghostscript);
    } else {
      _defaults.removeKey(texBaseDirectoryUserDefaultsKey());
    }
  }
  if (!chosen) {
    for (hxc::String const& folder : candidateDistributionDirectories()) {
      if (isTexBaseDirectoryValid(folder)) {
        chosen = std::make_shared<TexliveDistribution>();
        chosen->safeInit(folder, ghostscript);
        // Storing the fallback makes the next selection take the same folder, as long as it stays
        // valid.
        _defaults.setString(texBaseDirectoryUserDefaultsKey(), folder);
        break;
      }
    }
  }
  // A failed write is only reported; the chosen distribution still becomes active for this run.
  if (auto error = _defaults.synchronize()) {
    hxc::cerr << "[TexliveDistributionManager selectActiveDistribution] " << error->message << "\n";
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // chosen is null when no folder was valid. Threads that hold the previous record keep it alive
    // through their own shared_ptr.
    _active = chosen;
    // Reset under the same lock as the swap, so biberCachePath cannot return the old
    // distribution's cache folder for the new one.
    _biberCacheKnown = false;
  }
  // _mutex is free again here, so an observer may ask for the active distribution. _selectionMutex
  // is still held, so an observer must not start a selection directly from its callback.
  _observable->notify();
}

void TexliveDistributionManager::userTexDefaultsWasChanged(std::function<void()> completion) {
  std::shared_ptr<hxc::Queue> queue;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_queue) {
      _queue = hxc::QueueManager::createQueue();
    }
    queue = _queue;
  }
  // A weak pointer keeps waiting work from prolonging the manager's life. If the manager is gone,
  // the selection is skipped but completion still runs, on the queue's side and not in the caller.
  // Candidates are not collected again.
  std::weak_ptr<TexliveDistributionManager> weakSelf = weak_from_this();
  queue->dispatch([weakSelf, completion = std::move(completion)] {
    if (auto self = weakSelf.lock()) {
      self->selectActiveDistribution();
    }
    if (completion) {
      completion();
    }
  });
}

std::shared_ptr<TexliveDistribution> TexliveDistributionManager::activeDistribution() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _active;
}

hxc::String TexliveDistributionManager::activeGhostscriptDirectory() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _activeGhostscript;
}

std::vector<hxc::String> TexliveDistributionManager::candidateDistributionDirectories() const {
  std::lock_guard<std::mutex> lock(_mutex);
  // Returns a copy, so selectActiveDistribution can spend a long time on each folder without
  // holding _mutex.
  std::vector<hxc::String> folders;
  for (auto const& [number, folder] : _candidates) {
    folders.push_back(folder);
  }
  return folders;
}

bool TexliveDistributionManager::isAcceptableBiberCachePath(hxc::String const& path) {
  // A path that simplifying would change is refused, because the checks below compare its parts as
  // text.
  if (!path.pathIsAbsolute() || path.stringBySimplifyingPath() != path) {
    return false;
  }
  // The accepted shape is temporary folder, "par-" folder, "cache-" folder: "/tmp/par-x/cache-y"
  // gives the parent "/tmp/par-x" and the temporary folder "/tmp".
  hxc::String const parFolder = path.stringByDeletingLastPathComponent();
  if (!path.lastPathComponent().hasPrefix(hxc::String("cache-")) ||
      !parFolder.lastPathComponent().hasPrefix(hxc::String("par-"))) {
    return false;
  }
  hxc::String const temporary = parFolder.stringByDeletingLastPathComponent();
  std::vector<hxc::String> temporaryFolders{hxc::String("/tmp"), hxc::String("/var/tmp")};
  for (char const* name : {"PAR_GLOBAL_TMPDIR", "TMPDIR", "TEMPDIR", "TEMP", "TMP"}) {
    if (char const* value = std::getenv(name); value && *value) {
      temporaryFolders.push_back(hxc::String(value).stringBySimplifyingPath());
    }
  }
  // The match must be exact, so "/tmp/a/par-x/cache-y" is refused unless one of the variables
  // names "/tmp/a".
  if (std::find(temporaryFolders.begin(), temporaryFolders.end(), temporary) == temporaryFolders.end()) {
    return false;
  }
  return texdistOwnedFolderNotLink(parFolder) && texdistOwnedFolderNotLink(path);
}

hxc::String TexliveDistributionManager::biberCachePath() {
  auto const manager = defaultManager();
  std::shared_ptr<TexliveDistribution> distribution;
  {
    std::lock_guard<std::mutex> lock(manager->_mutex);
    // The flag is separate from the path because an empty path is an answer too: a failed lookup
    // is remembered and biber is not started again until the next selection.
    if (manager->_biberCacheKnown) {
      return manager->_biberCache;
    }
    distribution = manager->_active;
  }
  hxc::String const path = biberCachePathOf(distribution);
  std::lock_guard<std::mutex> lock(manager->_mutex);
  // biber ran without the lock, so another distribution may have become active meanwhile. The path
  // is then returned to this caller but not kept.
  if (manager->_active == distribution) {
    manager->_biberCache = path;
    manager->_biberCacheKnown = true;
  }
  return path;
}

hxc::String TexliveDistributionManager::biberCachePathOf(std::shared_ptr<TexliveDistribution> const& distribution) {
  // Number 9 is biber. The lookup ends here when there is no active distribution or it has no
  // biber.
  if (!distribution || distribution->toolPath(9).length() == 0) {
    return hxc::String();
  }
  SystemTask biber;
  biber.safeInit();
  biber.executablePath = distribution->toolPath(9);
  biber.arguments = {hxc::String("--cache")};
  if (biber.execute() || biber.exitStatus != 0) {
    return hxc::String();
  }
  hxc::String const path = biber.output.stringByTrimming(hxc::CharacterSet::newlineSet());
  // The program's output is only a proposal; a path that fails the checks is reported as empty,
  // the same as a failed run.
  return isAcceptableBiberCachePath(path) ? path : hxc::String();
}

} // namespace zd
