// zd::TexSandbox: bubblewrap's command line for a confined run, its probe, its environment and
// the names of hidden files a run's messages mention.
#include "core/texdist/TexSandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "common/core/RegularFile.h"
#include "common/core/StringPath.h"
#include "common/platform/PlatformFolders.h"
#include "common/system/FileUtilities.h"
#include "core/texdist/TexRunResults.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace fs = std::filesystem;

namespace {

constexpr char const* kSystemFolders[] = {"/usr/bin", "/bin", "/usr/local/bin", "/usr/sbin", "/sbin"};

std::string sandboxTrimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

bool sandboxIsBelowOrAt(std::string const& path, std::string const& folder) {
  return TexSandbox::isBelowOrAt(path, folder);
}

bool sandboxIsDirectory(std::string const& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// Removes the tree, its folders made searchable and writable first (the overlay's work folder
// leaves one that is neither).
void sandboxRemoveTree(std::string const& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) {
    return;
  }
  ::chmod(path.c_str(), 0700);
  for (fs::recursive_directory_iterator it(path, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    std::error_code statusError;
    if (it->is_directory(statusError) && !it->is_symlink(statusError)) {
      ::chmod(it->path().c_str(), 0700);
    }
  }
  fs::remove_all(path, error);
}

// The place where overlay folders are made, made when missing and private; empty when it
// cannot be, or is not a folder of this account's.
std::string sandboxOverlayPlace(std::string const& place) {
  if (place.empty() || place.front() != '/') {
    return std::string();
  }
  std::error_code error;
  fs::create_directories(place, error);
  struct stat status {};
  if (::lstat(place.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
    return std::string();
  }
  ::chmod(place.c_str(), 0700);
  return place;
}

// Makes the run's overlay folder (its upper and work folders) in the plan's first place on the
// project's file system, else in its first place that can be made; false when none can.
bool sandboxMakeOverlay(TexSandboxPlan const& plan, TexSandbox::Run& run, std::string& place) {
  struct stat project {};
  if (::stat(plan.projectFolder.c_str(), &project) != 0) {
    return false;
  }
  std::string chosen;
  for (std::string const& candidate : plan.overlayPlaces) {
    std::string const trimmed = sandboxTrimmed(candidate);
    // An upper folder in the lower one is refused by the kernel (and would be seen by the run).
    if (trimmed.empty() || sandboxIsBelowOrAt(trimmed, plan.projectFolder)) {
      continue;
    }
    std::string const folder = sandboxOverlayPlace(trimmed);
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0) {
      continue;
    }
    if (status.st_dev == project.st_dev) {
      chosen = folder;
      break;
    }
    if (chosen.empty()) {
      chosen = folder;
    }
  }
  if (chosen.empty()) {
    return false;
  }
  // A run's folder outlives it only when the application did not: those of a day ago go.
  {
    std::error_code error;
    auto const dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (fs::directory_iterator it(chosen, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      std::error_code timeError;
      if (it->path().filename().string().starts_with("run-") && it->last_write_time(timeError) < dayAgo && !timeError) {
        sandboxRemoveTree(it->path().string());
      }
    }
  }
  std::string pattern = chosen + "/run-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return false;
  }
  std::error_code error;
  fs::create_directory(pattern + "/upper", error);
  fs::create_directory(pattern + "/work", error);
  if (!sandboxIsDirectory(pattern + "/upper") || !sandboxIsDirectory(pattern + "/work")) {
    sandboxRemoveTree(pattern);
    return false;
  }
  run.overlayFolder = pattern;
  run.overlayUpper = pattern + "/upper";
  place = chosen;
  return true;
}

// The options every confined run has (also those of the probe): no network, user, process,
// host-name or IPC namespace shared; no capability; gone when the application goes. The task
// starts bubblewrap in a session of its own, without a terminal the run could type into, and
// the sandbox's processes stay in its process group: a session bubblewrap made for them would
// put them out of a cancel's reach whenever the cancel came before bubblewrap had tied them to
// its own end (an endless run cancelled at once went on in the background for good).
std::vector<std::string> sandboxIsolationOptions() {
  return {"--unshare-all", "--die-with-parent", "--cap-drop", "ALL"};
}

// The last line a program printed, trimmed.
std::string sandboxLastLine(std::string const& text) {
  std::string last;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    if (!line.empty()) {
      last = line;
    }
    start = end + 1;
  }
  return last;
}

bool sandboxKeepsVariable(std::string const& name) {
  static std::set<std::string> const exact{
      "PATH", "HOME", "USER", "LOGNAME", "LANG", "LANGUAGE", "TZ", "TERM", "SHELL", "SOURCE_DATE_EPOCH",
      "FORCE_SOURCE_DATE", "LD_LIBRARY_PATH", "ZENDRI_ROOTFILE", "ZENDRI_ROOTFILE_NO_EXT", "ZENDRI_TEMPDIR"};
  if (exact.count(name) > 0) {
    return true;
  }
  for (char const* prefix : {"LC_", "TEX", "KPSE", "MF", "MP", "BIB", "BST", "XDG_", "GS_", "DVIPS", "R_", "PERL",
                             "PYTHON", "JAVA_"}) {
    if (name.starts_with(prefix)) {
      return true;
    }
  }
  for (char const* suffix : {"INPUTS", "FONTS"}) {
    if (name.ends_with(suffix)) {
      return true;
    }
  }
  // kpathsea's settings are lowercase (openin_any, max_print_line, main_memory, ...); proxies,
  // lowercase too, name hosts and often a password, and the run has no network anyway.
  bool lowercase = !name.empty();
  for (char const c : name) {
    lowercase = lowercase && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  }
  return lowercase && !name.ends_with("_proxy");
}

// A bind of the path onto itself.
void sandboxBind(std::vector<std::string>& arguments, char const* option, std::string const& path) {
  arguments.insert(arguments.end(), {option, path, path});
}

// Makes the path unreadable: an empty read-only folder over a folder; over anything else the
// null device, which the sandbox's mounts (nodev) refuse to open.
void sandboxMask(std::vector<std::string>& arguments, std::vector<std::string>& readOnlyLater, std::string const& path) {
  if (sandboxIsDirectory(path)) {
    arguments.insert(arguments.end(), {"--tmpfs", path});
    readOnlyLater.push_back(path);
  } else {
    arguments.insert(arguments.end(), {"--ro-bind", "/dev/null", path});
  }
}

// The folders, each followed by its real path where that differs and is there.
std::vector<std::string> sandboxWithRealPaths(std::vector<std::string> const& folders) {
  std::vector<std::string> both;
  for (std::string const& folder : folders) {
    both.push_back(folder);
    std::error_code error;
    std::string const real = fs::canonical(folder, error).string();
    if (!error && real != folder) {
      both.push_back(real);
    }
  }
  return both;
}

// The run's guarded roots (the homes and the project) and their exceptions: of the folders in
// sight, those below a root (the distribution's trees are many), each once, a root itself (the
// project, given to the run) none; each with its real path too.
void sandboxGuard(TexSandboxPlan const& plan, std::vector<std::string> const& visible, TexSandbox::Run& run) {
  std::vector<std::string> roots = plan.homeFolders;
  if (!plan.projectFolder.empty()) {
    roots.push_back(plan.projectFolder);
  }
  run.guardedRoots = sandboxWithRealPaths(roots);
  auto const isRoot = [&](std::string const& folder) {
    return std::find(run.guardedRoots.begin(), run.guardedRoots.end(), folder) != run.guardedRoots.end();
  };
  std::vector<std::string> exceptions;
  for (std::string const& folder : sandboxWithRealPaths(visible)) {
    if (!isRoot(folder)) {
      exceptions.push_back(folder);
    }
  }
  for (std::string const& folder : exceptions) {
    bool const inRoot = std::any_of(run.guardedRoots.begin(), run.guardedRoots.end(),
                                    [&](std::string const& root) { return sandboxIsBelowOrAt(folder, root); });
    bool const inOther = std::any_of(exceptions.begin(), exceptions.end(), [&](std::string const& other) {
      return other != folder && sandboxIsBelowOrAt(folder, other);
    });
    bool const known =
        std::find(run.guardExceptions.begin(), run.guardExceptions.end(), folder) != run.guardExceptions.end();
    if (inRoot && !inOther && !known) {
      run.guardExceptions.push_back(folder);
    }
  }
}

// What the walk of the project finds.
struct SandboxWalk {
  std::vector<std::string> hidden;                                // to mask
  std::vector<std::pair<std::string, std::string>> irregular;     // relative path, kind
  std::vector<std::string> configurations;                        // the tools would run them
  bool cut = false;                                               // the budget ended it
};

// The first hidden component of a real path, as a path (empty when none), unless the path
// lies in a folder kept visible.
std::string sandboxHiddenPlaceOf(std::string const& real, std::vector<std::string> const& visible) {
  for (std::string const& folder : visible) {
    if (sandboxIsBelowOrAt(real, folder)) {
      return std::string();
    }
  }
  std::string prefix;
  for (auto const& part : fs::path(real)) {
    std::string const name = part.string();
    if (name == "/") {
      continue;
    }
    prefix += "/" + name;
    if (hxt::isHiddenComponent(name)) {
      return prefix;
    }
  }
  return std::string();
}

SandboxWalk sandboxWalkProject(std::string const& project, std::vector<std::string> const& writable,
                               std::vector<std::string> const& visible) {
  SandboxWalk walk;
  std::error_code error;
  fs::recursive_directory_iterator it(project, fs::directory_options::skip_permission_denied, error);
  size_t budget = TexSandbox::kWalkBudget;
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (budget-- == 0) {
      walk.cut = true;
      break;
    }
    std::string const path = it->path().string();
    bool onTheWayToWritable = false;
    bool insideWritable = false;
    for (std::string const& folder : writable) {
      onTheWayToWritable = onTheWayToWritable || sandboxIsBelowOrAt(folder, path);
      insideWritable = insideWritable || (folder != project && sandboxIsBelowOrAt(path, folder));
    }
    if (insideWritable) {
      it.disable_recursion_pending(); // the run's own output
      continue;
    }
    std::error_code statusError;
    fs::file_status const status = it->symlink_status(statusError);
    std::string const name = it->path().filename().string();
    // A link is masked where it leads (a mount over the link itself would land on its target,
    // wherever that is): only when that is a hidden place.
    // Our own atomic writes' temporaries of visible files are not masked: one is renamed over
    // its file moments later, and a mask mounted on it would go with it, over the file.
    bool const saveTemporary = fs::is_regular_file(status) && hxc::isAtomicWriteTemporaryOfVisibleFile(name);
    if (hxt::isHiddenComponent(name) && !onTheWayToWritable && !fs::is_symlink(status) && !saveTemporary) {
      walk.hidden.push_back(path);
      it.disable_recursion_pending();
      continue;
    }
    if (TexRunResults::isToolConfiguration(name) && fs::is_regular_file(status)) {
      walk.configurations.push_back(path);
    }
    if (fs::is_symlink(status)) {
      std::error_code resolveError;
      fs::path const target = fs::canonical(it->path(), resolveError);
      std::string const place = resolveError ? std::string() : sandboxHiddenPlaceOf(target.string(), visible);
      if (!place.empty()) {
        walk.hidden.push_back(place);
      }
      continue;
    }
    if (!fs::is_directory(status) && !fs::is_regular_file(status)) {
      std::string const kind = hxc::nonRegularFileKindAtPath(path.c_str());
      if (!kind.empty()) {
        walk.hidden.push_back(path);
        walk.irregular.emplace_back(fs::path(path).lexically_relative(project).string(), kind);
      }
    }
  }
  return walk;
}

} // namespace

TexSandboxPlan TexSandboxPlan::forProject(std::string const& projectFolder, std::vector<std::string> const& writableFolders,
                                          std::string const& workingFolder) {
  TexSandboxPlan plan;
  plan.projectFolder = sandboxTrimmed(projectFolder);
  for (std::string const& folder : writableFolders) {
    plan.writableFolders.push_back(sandboxTrimmed(folder));
  }
  plan.workingFolder = sandboxTrimmed(workingFolder);
  for (hxc::String const& home : {hxc::platformHomeFolder(), hxc::homeFolderPath()}) {
    std::string const path = sandboxTrimmed(home.getStdString());
    if (!path.empty() && path != "/" && path.front() == '/' && sandboxIsDirectory(path) &&
        std::find(plan.homeFolders.begin(), plan.homeFolders.end(), path) == plan.homeFolders.end()) {
      plan.homeFolders.push_back(path);
    }
  }
  std::string const caches = hxc::platformUserCachesFolder().getStdString();
  if (!caches.empty()) {
    plan.cacheFolder = caches + "/zendri/texlive";
    plan.overlayPlaces.push_back(caches + "/zendri/runs");
  }
  plan.overlaysProject = true;
  std::string const temporaryRoot = sandboxTrimmed(hxc::platformTemporaryFolder().getStdString());
  plan.overlayPlaces.push_back((temporaryRoot == "/" ? std::string() : temporaryRoot) + "/.zendri-overlays-" +
                               std::to_string(::getuid()));
  for (std::string const& home : plan.homeFolders) {
    for (char const* fonts : {"/.fonts", "/.local/share/fonts"}) {
      if (sandboxIsDirectory(home + fonts)) {
        plan.readableFolders.push_back(home + fonts);
      }
    }
  }
  return plan;
}

std::vector<std::pair<std::string, std::string>> TexSandbox::irregularFilesOf(std::string const& projectFolder,
                                                                            std::vector<std::string> const& writableFolders) {
  std::vector<std::string> writable;
  for (std::string const& folder : writableFolders) {
    writable.push_back(sandboxTrimmed(folder));
  }
  return sandboxWalkProject(sandboxTrimmed(projectFolder), writable, {}).irregular;
}

std::string TexSandbox::shownPath(std::string const& path) {
  bool const home = path.starts_with("~/");
  std::string normal = fs::path(home ? path.substr(2) : path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') {
    normal.pop_back();
  }
  if (normal.empty() || normal == ".") {
    return home ? std::string("~") : std::string();
  }
  return home ? "~/" + normal : normal;
}

bool TexSandbox::isBelowOrAt(std::string const& path, std::string const& folder) {
  if (folder.empty()) {
    return false;
  }
  if (folder == "/") {
    return true;
  }
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

std::string TexSandbox::programPath() {
  if (char const* named = std::getenv(kProgramVariable)) {
    return named;
  }
  for (char const* folder : kSystemFolders) {
    std::string const path = std::string(folder) + "/bwrap";
    if (::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::string();
}

namespace {

// Runs /bin/true under bubblewrap with the mounts and the isolation of every run: empty when it
// ran, else why not ("cannot make a sandbox here: <bubblewrap's last line>").
std::string sandboxProbe(std::string const& program, std::vector<std::string> const& mounts) {
  SystemTask probe;
  probe.safeInit();
  probe.executablePath = hxc::String(program);
  probe.logStandardError = true;
  probe.timeout = 30;
  std::vector<std::string> arguments{"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
  arguments.insert(arguments.end(), mounts.begin(), mounts.end());
  for (std::string const& option : sandboxIsolationOptions()) {
    arguments.push_back(option);
  }
  arguments.insert(arguments.end(), {"--", "/bin/true"});
  for (std::string const& argument : arguments) {
    probe.arguments.emplace_back(argument);
  }
  if (auto error = probe.execute()) {
    return "could not be started: " + error->message.getStdString();
  }
  if (probe.exitStatus == 0) {
    return std::string();
  }
  std::string said = sandboxLastLine(probe.output.getStdString());
  while (!said.empty() && said.back() == '.') {
    said.pop_back(); // the reason is set inside a sentence
  }
  return "cannot make a sandbox here" + (said.empty() ? std::string() : ": " + said);
}

} // namespace

namespace {

// What the probe found for the program, found once per program path; the map and its mutex are
// the caller's own, one pair for each kind of probe.
std::string sandboxProbedOnce(std::mutex& mutex, std::map<std::string, std::string>& reasons,
                              std::string (*probe)(std::string const& program)) {
  std::string const program = TexSandbox::programPath();
  std::lock_guard<std::mutex> lock(mutex);
  auto const known = reasons.find(program);
  if (known != reasons.end()) {
    return known->second;
  }
  std::string reason = probe(program);
  reasons[program] = reason;
  return reason;
}

} // namespace

std::string TexSandbox::unavailableReason() {
  static std::mutex mutex;
  static std::map<std::string, std::string> reasons;
  return sandboxProbedOnce(mutex, reasons, [](std::string const& program) {
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
      return std::string("bubblewrap (Debian's package \"bubblewrap\") is not installed");
    }
    std::string const said = sandboxProbe(program, {});
    return said.empty() ? said : "bubblewrap " + said;
  });
}

std::string TexSandbox::overlayUnavailableReason() {
  std::string const unavailable = unavailableReason();
  if (!unavailable.empty()) {
    return unavailable;
  }
  static std::mutex mutex;
  static std::map<std::string, std::string> reasons;
  return sandboxProbedOnce(mutex, reasons, [](std::string const& program) {
    std::string const temporaryRoot = hxc::platformTemporaryFolder().getStdString();
    std::string pattern = (temporaryRoot == "/" ? std::string() : temporaryRoot) + "/zendri-overlay-probe-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      return "no folder could be made in " + temporaryRoot + " to try an overlay";
    }
    std::error_code ignored;
    for (char const* part : {"/lower", "/upper", "/work"}) {
      fs::create_directory(pattern + part, ignored);
    }
    std::string const said = sandboxProbe(program, {"--overlay-src", pattern + "/lower", "--overlay", pattern + "/upper",
                                                    pattern + "/work", pattern + "/lower"});
    sandboxRemoveTree(pattern);
    return said.empty() ? said : "bubblewrap " + said;
  });
}

namespace {

std::mutex& sandboxRefusedOverlaysMutex() {
  static std::mutex mutex;
  return mutex;
}

// The program and project folder pairs whose overlay bubblewrap could not mount.
std::set<std::pair<std::string, std::string>>& sandboxRefusedOverlays() {
  static std::set<std::pair<std::string, std::string>> refused;
  return refused;
}

bool sandboxOverlayRefused(std::string const& projectFolder) {
  std::lock_guard<std::mutex> lock(sandboxRefusedOverlaysMutex());
  return sandboxRefusedOverlays().count({TexSandbox::programPath(), sandboxTrimmed(projectFolder)}) > 0;
}

} // namespace

void TexSandbox::noteOverlayRefused(std::string const& projectFolder) {
  std::lock_guard<std::mutex> lock(sandboxRefusedOverlaysMutex());
  sandboxRefusedOverlays().insert({programPath(), sandboxTrimmed(projectFolder)});
}

Environment TexSandbox::confinedEnvironment(Environment const& environment) {
  Environment kept;
  for (auto const& [name, value] : environment) {
    if (sandboxKeepsVariable(name.getStdString())) {
      kept[name] = value;
    }
  }
  return kept;
}

TexSandbox::Run::~Run() {
  if (!temporaryFolder.empty()) {
    std::error_code ignored;
    fs::remove_all(temporaryFolder, ignored);
  }
  if (!overlayFolder.empty()) {
    sandboxRemoveTree(overlayFolder);
  }
}

std::unique_ptr<TexSandbox::Run> TexSandbox::prepare(TexSandboxPlan const& plan, std::string const& executable,
                                                     std::vector<std::string> const& arguments,
                                                     Environment const& environment, bool keepErrorStream,
                                                     std::string* problem) {
  auto run = std::make_unique<Run>();
  std::string const temporaryRoot = hxc::platformTemporaryFolder().getStdString();
  std::string pattern = (temporaryRoot == "/" ? std::string() : temporaryRoot) + "/zendri-sandbox-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    if (problem) {
      *problem = "cannot make the sandbox's temporary folder in " + temporaryRoot;
    }
    return nullptr;
  }
  run->temporaryFolder = pattern;
  run->program = programPath();
  run->projectFolder = plan.projectFolder;
  run->workingFolder = plan.workingFolder;
  run->homeFolders = plan.homeFolders;
  std::error_code ignored;
  if (!plan.cacheFolder.empty()) {
    fs::create_directories(plan.cacheFolder, ignored);
    ::chmod(plan.cacheFolder.c_str(), 0700);
  }
  for (std::string const& folder : plan.writableFolders) {
    fs::create_directories(folder, ignored);
  }
  // Made before /tmp is looked at, so that its hidden place there is masked with the others.
  std::string overlayPlace;
  bool const overlaid = plan.overlaysProject && !plan.projectFolder.empty() && sandboxIsDirectory(plan.projectFolder) &&
                        std::find(plan.writableFolders.begin(), plan.writableFolders.end(), plan.projectFolder) !=
                            plan.writableFolders.end() &&
                        overlayUnavailableReason().empty() && !sandboxOverlayRefused(plan.projectFolder) &&
                        sandboxMakeOverlay(plan, *run, overlayPlace);

  std::vector<std::string>& options = run->arguments;
  std::vector<std::string> readOnlyLater;
  options = {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
  // The desktop's session bus, its sockets and the user's runtime files.
  if (sandboxIsDirectory("/run")) {
    options.insert(options.end(), {"--tmpfs", "/run"});
    readOnlyLater.emplace_back("/run");
  }
  // A later bind over a folder hides what was mounted inside it: a home in the project (or in
  // its output) is left to the project's walk, which masks its hidden entries as the project's.
  std::vector<std::string> boundLater = plan.readableFolders;
  boundLater.push_back(plan.projectFolder);
  boundLater.insert(boundLater.end(), plan.writableFolders.begin(), plan.writableFolders.end());
  auto const coveredLater = [&](std::string const& path) {
    return std::any_of(boundLater.begin(), boundLater.end(),
                       [&](std::string const& folder) { return sandboxIsBelowOrAt(path, folder); });
  };
  for (std::string const& home : plan.homeFolders) {
    if (coveredLater(home)) {
      continue;
    }
    options.insert(options.end(), {"--tmpfs", home});
    readOnlyLater.push_back(home);
    std::error_code error;
    for (fs::directory_iterator it(home, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      std::string const name = it->path().filename().string();
      if (hxt::isHiddenComponent(name)) {
        continue;
      }
      std::error_code statusError;
      if (it->is_symlink(statusError)) {
        std::error_code linkError;
        fs::path const target = fs::read_symlink(it->path(), linkError);
        if (!linkError) {
          options.insert(options.end(), {"--symlink", target.string(), it->path().string()});
        }
        continue;
      }
      sandboxBind(options, "--ro-bind", it->path().string());
    }
  }
  std::vector<std::string> visible = plan.readableFolders;
  if (!plan.cacheFolder.empty()) {
    visible.push_back(plan.cacheFolder);
  }
  visible.push_back(run->temporaryFolder);
  visible.push_back(plan.projectFolder);
  visible.insert(visible.end(), plan.writableFolders.begin(), plan.writableFolders.end());
  run->visibleFolders = visible;
  // The hidden entries of /tmp: the X server's and the desktop's sockets.
  {
    std::error_code error;
    for (fs::directory_iterator it("/tmp", error); !error && it != fs::directory_iterator(); it.increment(error)) {
      std::string const path = it->path().string();
      bool holdsVisible = false;
      for (std::string const& folder : visible) {
        holdsVisible = holdsVisible || sandboxIsBelowOrAt(folder, path);
      }
      std::error_code statusError;
      if (hxt::isHiddenComponent(it->path().filename().string()) && !holdsVisible && !coveredLater(path) &&
          !it->is_symlink(statusError)) {
        sandboxMask(options, readOnlyLater, path);
      }
    }
  }
  for (std::string const& folder : plan.readableFolders) {
    // Elsewhere the root's read-only bind shows it already.
    if (!sandboxHiddenPlaceOf(folder, {}).empty() && sandboxIsDirectory(folder)) {
      sandboxBind(options, "--ro-bind", folder);
    }
  }
  if (!plan.cacheFolder.empty() && sandboxIsDirectory(plan.cacheFolder)) {
    sandboxBind(options, "--bind", plan.cacheFolder);
  }
  sandboxBind(options, "--bind", run->temporaryFolder);
  if (overlaid) {
    // The overlays of every run of the account, this one's too, are out of sight (those in a
    // home masked with it are already).
    bool const maskedWithAHome = std::any_of(plan.homeFolders.begin(), plan.homeFolders.end(), [&](std::string const& home) {
      return sandboxIsBelowOrAt(overlayPlace, home) && !coveredLater(home);
    });
    if (!maskedWithAHome) {
      options.insert(options.end(), {"--tmpfs", overlayPlace});
      readOnlyLater.push_back(overlayPlace);
    }
    options.insert(options.end(), {"--overlay-src", plan.projectFolder, "--overlay", run->overlayUpper,
                                   run->overlayFolder + "/work", plan.projectFolder});
  } else if (!plan.projectFolder.empty() && sandboxIsDirectory(plan.projectFolder)) {
    sandboxBind(options, "--ro-bind", plan.projectFolder);
  }
  for (std::string const& folder : plan.writableFolders) {
    if (sandboxIsDirectory(folder) && !(overlaid && folder == plan.projectFolder)) {
      sandboxBind(options, "--bind", folder);
    }
  }
  if (!plan.projectFolder.empty()) {
    std::vector<std::string> kept = plan.readableFolders;
    if (!plan.cacheFolder.empty()) {
      kept.push_back(plan.cacheFolder);
    }
    SandboxWalk const walk = sandboxWalkProject(plan.projectFolder, plan.writableFolders, kept);
    run->walkCut = walk.cut;
    for (auto const& irregular : walk.irregular) {
      run->notFiles.insert(plan.projectFolder + "/" + irregular.first);
    }
    for (std::string const& path : walk.hidden) {
      if (run->masked.insert(path).second) {
        sandboxMask(options, readOnlyLater, path);
      }
    }
    // Bound writable (no overlay to keep the run's writes apart), the project's own "latexmkrc"
    // stays as the user wrote it: read-only in place.
    if (!overlaid) {
      for (std::string const& path : walk.configurations) {
        bool const writable = std::any_of(plan.writableFolders.begin(), plan.writableFolders.end(),
                                          [&](std::string const& folder) { return sandboxIsBelowOrAt(path, folder); });
        if (writable) {
          sandboxBind(options, "--ro-bind", path);
        }
      }
    }
    // The hidden entries of the folders the project lies in (~/work/.env beside ~/work/paper),
    // as far as a home or the root: a document reads "../" as TeX Live lets it, not what is kept
    // there. A home's own are out of sight already; folders holding a visible one stay.
    for (fs::path folder = fs::path(plan.projectFolder).parent_path();
         !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
      std::string const place = folder.string();
      if (std::find(plan.homeFolders.begin(), plan.homeFolders.end(), place) != plan.homeFolders.end()) {
        break;
      }
      std::error_code error;
      for (fs::directory_iterator it(place, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string const path = it->path().string();
        std::error_code statusError;
        std::string const name = it->path().filename().string();
        if (!hxt::isHiddenComponent(name) || it->is_symlink(statusError) || coveredLater(path) ||
            (it->is_regular_file(statusError) && hxc::isAtomicWriteTemporaryOfVisibleFile(name))) {
          continue;
        }
        bool const holdsVisible = std::any_of(visible.begin(), visible.end(), [&](std::string const& shown) {
          return sandboxIsBelowOrAt(shown, path);
        });
        if (!holdsVisible && run->masked.insert(path).second) {
          sandboxMask(options, readOnlyLater, path);
        }
      }
    }
  }
  for (std::string const& folder : readOnlyLater) {
    options.insert(options.end(), {"--remount-ro", folder});
  }
  for (std::string const& option : sandboxIsolationOptions()) {
    options.push_back(option);
  }
  if (!plan.workingFolder.empty()) {
    options.insert(options.end(), {"--chdir", plan.workingFolder});
  }
  // What the masks leave in sight (a home's other folders, a project deeper than its walk went)
  // the library keeps from the run by name.
  sandboxGuard(plan, visible, *run);
  addRefusalLog(*run);
  options.push_back("--");
  if (keepErrorStream) {
    run->errorsPath = run->temporaryFolder + "/errors.txt";
    options.insert(options.end(), {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" 2>>\"$f\"", "sh", run->errorsPath});
  }
  options.push_back(executable);
  options.insert(options.end(), arguments.begin(), arguments.end());

  run->environment = confinedEnvironment(environment);
  run->environment[hxc::String("TMPDIR")] = hxc::String(run->temporaryFolder);
  if (!plan.cacheFolder.empty()) {
    run->environment[hxc::String("TEXMFVAR")] = hxc::String(plan.cacheFolder + "/texmf-var");
    run->environment[hxc::String("XDG_CACHE_HOME")] = hxc::String(plan.cacheFolder + "/cache");
  }
  return run;
}

std::vector<std::pair<std::string, hxt::EReadRefusal>>
TexSandbox::Run::refusedFilesNamedIn(std::string const& text, bool everyWord, std::vector<std::string>* paths) const {
  std::vector<std::pair<std::string, hxt::EReadRefusal>> found;
  std::set<std::string> seen;
  auto const delimiter = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '`' || c == '(' ||
           c == ')' || c == '{' || c == '}' || c == '[' || c == ']' || c == '<' || c == '>' || c == ',' || c == ';' ||
           c == '=' || c == '|' || c == '\\';
  };
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && delimiter(text[at])) {
      ++at;
    }
    size_t end = at;
    while (end < text.size() && !delimiter(text[end])) {
      ++end;
    }
    std::string token = text.substr(at, end - at);
    at = end;
    while (!token.empty() && (token.back() == '.' || token.back() == ':' || token.back() == '/' || token.back() == '!')) {
      token.pop_back();
    }
    size_t const tilde = token.find("~/");
    if (tilde != std::string::npos) {
      token = token.substr(tilde); // "\string~/.ssh": the path begins at the tilde
    }
    token = shownPath(token); // "./.env" is ".env"
    if (token == "~") {
      continue;
    }
    bool const dotted = token.starts_with(".") || token.find("/.") != std::string::npos;
    if (token.empty() || token == "." || token == ".." || (!everyWord && !dotted) || seen.count(token) > 0 ||
        token.size() > 4096) {
      continue;
    }
    seen.insert(token);
    std::vector<std::pair<std::string, std::string>> candidates; // shown, path
    if (token.starts_with("~/")) {
      for (std::string const& home : homeFolders) {
        candidates.emplace_back(token, home + token.substr(1));
      }
    } else if (token.front() == '/') {
      candidates.emplace_back(token, token);
      for (std::string const& home : homeFolders) {
        candidates.emplace_back(token, home + token); // a path built on the home ("$HOME" .. "/.ssh")
      }
    } else if (!projectFolder.empty()) {
      candidates.emplace_back(token, projectFolder + "/" + token);
      if (everyWord && fs::path(token).extension().empty()) {
        candidates.emplace_back(token + ".tex", projectFolder + "/" + token + ".tex"); // TeX's default extension
      }
    }
    for (auto const& [shown, path] : candidates) {
      hxt::EReadRefusal const why = refusalOf(path);
      if (why != hxt::EReadRefusal::None) {
        found.emplace_back(shown, why);
        if (paths) {
          std::error_code error;
          paths->push_back(fs::weakly_canonical(fs::path(path).lexically_normal(), error).string());
        }
        break;
      }
    }
  }
  return found;
}

} // namespace zd
