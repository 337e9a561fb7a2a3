// hxt::tool::KpsewhichAnswerCache: kpsewhich's answers kept with what they depend on.
#include "tools/KpsewhichAnswerCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform/PlatformFolders.h"

extern char** environ;

namespace hxt::tool {
namespace {

constexpr std::string_view kKpsewhichCacheHeader = "zendri kpsewhich answers 1";
// More things than this to check, and a start would not be cheaper than kpsewhich.
constexpr std::size_t kKpsewhichCacheMostDependencies = 4096;
// A change this close before the run (or after its start) is too fresh to be told apart later
// from one made within the same step of the file system's clock.
constexpr int64_t kKpsewhichCacheFreshness = 100'000'000; // ns

int64_t kpsewhichCacheNanoseconds(struct timespec const& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::string kpsewhichCacheSignature(struct stat const& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(kpsewhichCacheNanoseconds(info.st_mtim)) + ":" +
         std::to_string(kpsewhichCacheNanoseconds(info.st_ctim)) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mode);
}

// A 128-bit digest (two FNV-1a sums from different starts), as hexadecimal digits: enough to
// tell queries and environments apart, without a cryptographic library in every tool.
std::string kpsewhichCacheDigest(std::string const& bytes) {
  uint64_t first = 0xcbf29ce484222325ULL;
  uint64_t second = 0x84222325cbf29ce4ULL;
  for (unsigned char const byte : bytes) {
    first = (first ^ byte) * 0x100000001b3ULL;
    second = (second ^ byte ^ 0x5a) * 0x100000001b3ULL;
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(second));
  return text;
}

std::string kpsewhichCacheQueryDigest(std::vector<std::string> const& names, std::vector<std::string> const& options) {
  std::string key = "query";
  for (std::string const& option : options) {
    key.append(1, '\0').append(option);
  }
  key.append(1, '\0').append("--");
  for (std::string const& name : names) {
    key.append(1, '\0').append(name);
  }
  return kpsewhichCacheDigest(key);
}

// Variables that a shell sets for itself and changes as the user moves about (the folder it is
// in, the one before, the last command, its depth). kpsewhich reads a variable only when its
// configuration names it, or as one of a fixed few of its own (TEXMFCNF, HOME, ...); these count
// only when a configuration file of the run names one.
constexpr std::string_view kKpsewhichShellVariables[] = {"PWD", "OLDPWD", "_", "SHLVL"};

bool kpsewhichCacheIsShellVariable(std::string_view entry) {
  std::string_view const name = entry.substr(0, entry.find('='));
  return std::find(std::begin(kKpsewhichShellVariables), std::end(kKpsewhichShellVariables), name) !=
         std::end(kKpsewhichShellVariables);
}

// The environment, in a fixed order ("all": every variable; "kpathsea": all but the shell's own
// above): kpsewhich reads many variables (any name its configuration uses may be overridden from
// the environment).
std::string kpsewhichCacheEnvironmentDigest(std::string_view kind) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (kind == "all" || !kpsewhichCacheIsShellVariable(*entry)) {
      entries.emplace_back(*entry);
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string all;
  for (std::string const& entry : entries) {
    all.append(entry).append(1, '\0');
  }
  return std::string(kind) + " " + kpsewhichCacheDigest(all);
}

// Whether a configuration file the run read names one of the shell's variables.
bool kpsewhichCacheConfigurationNamesShellVariables(std::vector<KpsewhichAnswerCache::Dependency> const& dependencies) {
  for (KpsewhichAnswerCache::Dependency const& dependency : dependencies) {
    if (!dependency.path.ends_with("/texmf.cnf") || dependency.signature == "absent") {
      continue;
    }
    std::ifstream file(dependency.path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string const contents = text.str();
    // The name as a word of its own: a reference ($PWD, ${PWD}) or a setting (PWD = ...).
    auto const isNameCharacter = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::string_view const name : kKpsewhichShellVariables) {
      for (std::size_t at = contents.find(name); at != std::string::npos; at = contents.find(name, at + 1)) {
        std::size_t const after = at + name.size();
        if ((at == 0 || !isNameCharacter(contents[at - 1])) &&
            (after >= contents.size() || !isNameCharacter(contents[after]))) {
          return true;
        }
      }
    }
  }
  return false;
}

// The kpsewhich that a PATH lookup starts; empty when there is none.
std::string kpsewhichCacheProgram() {
  char const* const path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t const colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) {
      folder = ".";
    }
    std::string const candidate = folder + "/kpsewhich";
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) {
      return {};
    }
    folders.remove_prefix(colon + 1);
  }
}

// Collects dependencies, each path once, and the latest modification time among them.
class KpsewhichDependencyList {
public:
  bool add(std::string const& path) {
    if (!_seen.insert(path).second) {
      return true;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      _list.push_back({path, "absent"});
    } else {
      _list.push_back({path, kpsewhichCacheSignature(info)});
      _latest = std::max(_latest, kpsewhichCacheNanoseconds(info.st_mtim));
    }
    return _list.size() <= kKpsewhichCacheMostDependencies;
  }

  // The folder and every folder below it (through links too, each folder once).
  bool addTree(std::string const& folder) {
    if (!add(folder)) {
      return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        !_folders.emplace(info.st_dev, info.st_ino).second) {
      return true;
    }
    DIR* const listing = ::opendir(folder.c_str());
    if (!listing) {
      return true;
    }
    std::vector<std::string> below;
    while (dirent const* entry = ::readdir(listing)) {
      std::string_view const name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      bool isFolder = entry->d_type == DT_DIR;
      std::string const path = (folder.ends_with('/') ? folder : folder + "/") + std::string(name);
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat target {};
        isFolder = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
      }
      if (isFolder) {
        below.push_back(path);
      }
    }
    ::closedir(listing);
    for (std::string const& path : below) {
      if (!addTree(path)) {
        return false;
      }
    }
    return true;
  }

  std::vector<KpsewhichAnswerCache::Dependency> take() { return std::move(_list); }
  [[nodiscard]] int64_t latest() const { return _latest; }

private:
  std::vector<KpsewhichAnswerCache::Dependency> _list;
  std::set<std::string> _seen;
  std::set<std::pair<dev_t, ino_t>> _folders;
  int64_t _latest = 0;
};

// Adds what one search path's lookups depend on. `kind` is what the debug text calls the files
// ("cnf", "ls-R", "tfm", ...).
bool kpsewhichCacheAddPath(KpsewhichDependencyList& list, std::string_view kind, std::string_view path,
                           std::filesystem::path const& runFolder, bool databaseTreesOnDisk) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string element(path.substr(start, end - start));
    start = end + 1;
    if (element.empty()) {
      continue;
    }
    if (element.starts_with("!!")) {
      if (!databaseTreesOnDisk) {
        continue; // searched only through its file database, which the "ls-R" path covers
      }
      element.erase(0, 2);
    }
    // A leading "//" is one "/"; a later "//" asks for every folder below what precedes it.
    while (element.starts_with("//")) {
      element.erase(0, 1);
    }
    std::size_t const recursive = element.find("//");
    std::string base = recursive == std::string::npos ? element : element.substr(0, recursive);
    if (base.empty()) {
      base = "/";
    } else if (base.front() != '/') {
      base = (runFolder / base).lexically_normal().string();
      while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
      }
    }
    if (!(recursive == std::string::npos ? list.add(base) : list.addTree(base))) {
      return false;
    }
    // The files found along these two paths are read whole: their contents count too.
    std::string const folder = base.ends_with('/') ? base : base + "/";
    if (kind == "cnf") {
      if (!list.add(folder + "texmf.cnf")) {
        return false;
      }
    } else if (kind == "ls-R") {
      for (char const* name : {"ls-R", "ls-r", "aliases"}) {
        if (!list.add(folder + name)) {
          return false;
        }
      }
    }
  }
  return true;
}

// The dependencies and the latest modification time among them.
std::optional<std::pair<std::vector<KpsewhichAnswerCache::Dependency>, int64_t>> kpsewhichCacheCollect(
    std::string const& debugText, std::filesystem::path const& runFolder, bool databaseTreesOnDisk) {
  KpsewhichDependencyList list;
  std::string const program = kpsewhichCacheProgram();
  if (program.empty() || !list.add(program)) {
    return std::nullopt;
  }
  // "kdebug:Search path for <kind> files (from ...)" is followed by "kdebug:  = <path>".
  constexpr std::string_view heading = "kdebug:Search path for ";
  constexpr std::string_view value = "kdebug:  = ";
  std::istringstream lines(debugText);
  std::string line;
  std::string kind;
  bool any = false;
  while (std::getline(lines, line)) {
    if (line.starts_with(heading)) {
      std::string_view rest = std::string_view(line).substr(heading.size());
      std::size_t const space = rest.find(' ');
      kind = std::string(rest.substr(0, space));
      continue;
    }
    if (!kind.empty() && line.starts_with(value)) {
      if (!kpsewhichCacheAddPath(list, kind, std::string_view(line).substr(value.size()), runFolder,
                                 databaseTreesOnDisk)) {
        return std::nullopt;
      }
      any = true;
    }
    kind.clear();
  }
  if (!any) {
    return std::nullopt;
  }
  int64_t const latest = list.latest();
  return std::make_pair(list.take(), latest);
}

// Keeps the folder to the most recently written files: a query of its own is kept for each set
// of names a tool asks for (BibTeX's styles and databases differ from document to document).
// The file just written always stays.
void kpsewhichCacheTrim(std::filesystem::path const& folder, std::filesystem::path const& written) {
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() == ".answers" && it->path() != written) {
      std::error_code timeError;
      files.emplace_back(it->last_write_time(timeError), it->path());
    }
  }
  if (files.size() < KpsewhichAnswerCache::kMostFiles) {
    return;
  }
  std::sort(files.begin(), files.end());
  for (std::size_t index = 0; index + KpsewhichAnswerCache::kMostFiles <= files.size(); ++index) {
    std::filesystem::remove(files[index].second, ec);
  }
}

} // namespace

std::filesystem::path KpsewhichAnswerCache::defaultFolder() {
  std::string const caches = hxc::platformUserCachesFolder().getStdString();
  return caches.empty() ? std::filesystem::path() : std::filesystem::path(caches) / "zendri" / "kpsewhich";
}

std::filesystem::path KpsewhichAnswerCache::fileFor(std::filesystem::path const& folder,
                                                    std::vector<std::string> const& names,
                                                    std::vector<std::string> const& options) {
  if (folder.empty()) {
    return {};
  }
  std::string const digest = kpsewhichCacheQueryDigest(names, options);
  return digest.empty() ? std::filesystem::path() : folder / (digest.substr(0, 32) + ".answers");
}

int64_t KpsewhichAnswerCache::now() {
  struct timespec time {};
  ::clock_gettime(CLOCK_REALTIME, &time);
  return kpsewhichCacheNanoseconds(time);
}

std::string KpsewhichAnswerCache::signatureOf(std::filesystem::path const& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? kpsewhichCacheSignature(info) : std::string("absent");
}

std::optional<std::vector<KpsewhichAnswerCache::Dependency>> KpsewhichAnswerCache::dependenciesOf(
    std::string const& debugText, std::filesystem::path const& runFolder, bool databaseTreesOnDisk) {
  auto collected = kpsewhichCacheCollect(debugText, runFolder, databaseTreesOnDisk);
  if (!collected) {
    return std::nullopt;
  }
  return std::move(collected->first);
}

std::optional<std::vector<std::string>> KpsewhichAnswerCache::load(std::filesystem::path const& file,
                                                                   std::vector<std::string> const& names,
                                                                   std::vector<std::string> const& options) {
  if (file.empty()) {
    return std::nullopt;
  }
  std::ifstream stream(file, std::ios::binary);
  std::string line;
  if (!stream.is_open() || !std::getline(stream, line) || line != kKpsewhichCacheHeader) {
    return std::nullopt;
  }
  auto const field = [&](std::string_view name) -> std::optional<std::string> {
    if (!std::getline(stream, line) || !line.starts_with(name) || line.size() <= name.size() ||
        line[name.size()] != ' ') {
      return std::nullopt;
    }
    return line.substr(name.size() + 1);
  };
  std::optional<std::string> const query = field("query");
  if (!query || *query != kpsewhichCacheQueryDigest(names, options)) {
    return std::nullopt;
  }
  std::optional<std::string> const environment = field("environment");
  if (!environment || !(environment->starts_with("all ") || environment->starts_with("kpathsea ")) ||
      *environment != kpsewhichCacheEnvironmentDigest(environment->substr(0, environment->find(' ')))) {
    return std::nullopt;
  }
  std::optional<std::string> const answerCount = field("answers");
  if (!answerCount || *answerCount != std::to_string(names.size())) {
    return std::nullopt;
  }
  std::vector<std::string> answers;
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (!std::getline(stream, line)) {
      return std::nullopt;
    }
    answers.push_back(line);
  }
  std::optional<std::string> const dependencyCount = field("dependencies");
  if (!dependencyCount) {
    return std::nullopt;
  }
  std::size_t count = 0;
  for (char const c : *dependencyCount) {
    if (c < '0' || c > '9' || count > kKpsewhichCacheMostDependencies) {
      return std::nullopt;
    }
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  if (count == 0 || count > kKpsewhichCacheMostDependencies) {
    return std::nullopt;
  }
  for (std::size_t index = 0; index < count; ++index) {
    if (!std::getline(stream, line)) {
      return std::nullopt;
    }
    std::size_t const tab = line.find('\t');
    if (tab == std::string::npos || signatureOf(line.substr(tab + 1)) != line.substr(0, tab)) {
      return std::nullopt;
    }
  }
  if (!std::getline(stream, line) || line != "end" || std::getline(stream, line)) {
    return std::nullopt; // cut short or followed by something else
  }
  return answers;
}

bool KpsewhichAnswerCache::store(std::filesystem::path const& file, std::vector<std::string> const& names,
                                 std::vector<std::string> const& options, std::vector<std::string> const& answers,
                                 std::string const& debugText, std::filesystem::path const& runFolder,
                                 int64_t startedAt) {
  if (file.empty() || answers.size() != names.size()) {
    return false;
  }
  // With "-must-exist" a name that a tree's database does not list is looked for on its disk.
  bool const databaseTreesOnDisk =
      std::find(options.begin(), options.end(), std::string("-must-exist")) != options.end();
  auto const collected = kpsewhichCacheCollect(debugText, runFolder, databaseTreesOnDisk);
  if (!collected || collected->second >= startedAt - kKpsewhichCacheFreshness) {
    return false;
  }
  std::string text(kKpsewhichCacheHeader);
  text += "\nquery " + kpsewhichCacheQueryDigest(names, options);
  text += "\nenvironment " + kpsewhichCacheEnvironmentDigest(
                                 kpsewhichCacheConfigurationNamesShellVariables(collected->first) ? "all" : "kpathsea");
  text += "\nanswers " + std::to_string(answers.size()) + "\n";
  for (std::string const& answer : answers) {
    if (answer.find('\n') != std::string::npos) {
      return false;
    }
    text += answer + "\n";
  }
  text += "dependencies " + std::to_string(collected->first.size()) + "\n";
  for (Dependency const& dependency : collected->first) {
    if (dependency.path.find('\n') != std::string::npos) {
      return false;
    }
    text += dependency.signature + "\t" + dependency.path + "\n";
  }
  text += "end\n";
  // A fresh file of this process, moved over the old one.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path const fresh =
      file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  int const descriptor = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (descriptor < 0) {
    return false;
  }
  std::string_view left = text;
  bool written = true;
  while (!left.empty()) {
    ssize_t const count = ::write(descriptor, left.data(), left.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      written = false;
      break;
    }
    left.remove_prefix(static_cast<std::size_t>(count));
  }
  written = ::close(descriptor) == 0 && written;
  if (!written || ::rename(fresh.c_str(), file.c_str()) != 0) {
    (void)::unlink(fresh.c_str());
    return false;
  }
  kpsewhichCacheTrim(file.parent_path(), file);
  return true;
}

} // namespace hxt::tool
