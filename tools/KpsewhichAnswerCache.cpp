// hxt::tool::KpsewhichAnswerCache: kpsewhich's answers kept with what they depend on.
#include "tools/KpsewhichAnswerCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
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

constexpr std::string_view kKpsewhichCacheHeader = "zendri kpsewhich answers 2";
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

// The variables kpathsea reads: those its configuration files set or use ("TEXINPUTS = ...",
// "$TEXMFHOME"; any of them may be overridden from the environment, also for one program,
// "TEXINPUTS.pdftex" or "TEXINPUTS_pdftex"), HOME (for "~"), and any variable of its own
// families (TEXMFCNF, TEXFONTS, KPATHSEA_DEBUG, SELFAUTOLOC ...). Nothing else in the
// environment can move an answer, so callers whose environments differ elsewhere (the
// application and a tool run from a shell, a profiler's variables, the shell's own PWD) share
// the answers.
constexpr std::string_view kKpsewhichFamilyPrefixes[] = {"TEX", "KPSE", "KPATHSEA", "SELFAUTO"};

bool kpsewhichCacheIsFamilyVariable(std::string_view name) {
  return name == "HOME" || std::any_of(std::begin(kKpsewhichFamilyPrefixes), std::end(kKpsewhichFamilyPrefixes),
                                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

bool kpsewhichCacheIsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The names a configuration file's text sets ("NAME = ", "NAME.program = ") or uses ("$NAME",
// "${NAME}"), comments left out.
void kpsewhichCacheConfigurationNames(std::string const& contents, std::set<std::string>& names) {
  std::istringstream lines(contents);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('%'));
    std::size_t at = line.find_first_not_of(" \t");
    std::size_t end = at;
    while (end < line.size() && kpsewhichCacheIsNameCharacter(line[end])) {
      ++end;
    }
    if (end > at && at != std::string::npos) {
      std::size_t after = end;
      if (after < line.size() && line[after] == '.') {
        while (++after < line.size() && line[after] != '=' && line[after] != ' ' && line[after] != '\t') {
        }
      }
      after = line.find_first_not_of(" \t", after);
      if (after != std::string::npos && line[after] == '=') {
        names.insert(line.substr(at, end - at));
      }
    }
    for (std::size_t dollar = line.find('$'); dollar != std::string::npos; dollar = line.find('$', dollar + 1)) {
      std::size_t from = dollar + 1;
      if (from < line.size() && line[from] == '{') {
        ++from;
      }
      std::size_t to = from;
      while (to < line.size() && kpsewhichCacheIsNameCharacter(line[to])) {
        ++to;
      }
      if (to > from) {
        names.insert(line.substr(from, to - from));
      }
    }
  }
}

// The variables of the environment the answers depend on: every name the configuration files
// of the run set or use, and those of the environment that are of kpathsea's families or
// override a configuration name for one program.
std::vector<std::string> kpsewhichCacheVariables(std::vector<KpsewhichAnswerCache::Dependency> const& dependencies) {
  std::set<std::string> names{"HOME"};
  for (KpsewhichAnswerCache::Dependency const& dependency : dependencies) {
    if (!dependency.path.ends_with("/texmf.cnf") || dependency.signature == "absent") {
      continue;
    }
    std::ifstream file(dependency.path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    kpsewhichCacheConfigurationNames(text.str(), names);
  }
  std::set<std::string> const configured = names;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view const text = *entry;
    std::string_view const name = text.substr(0, text.find('='));
    bool forOneProgram = false;
    for (std::size_t cut = name.find_first_of("._"); !forOneProgram && cut != std::string_view::npos;
         cut = name.find_first_of("._", cut + 1)) {
      forOneProgram = cut > 0 && configured.count(std::string(name.substr(0, cut))) > 0;
    }
    if (kpsewhichCacheIsFamilyVariable(name) || forOneProgram) {
      names.emplace(name);
    }
  }
  return {names.begin(), names.end()};
}

// The values of the variables now, with those of kpathsea's families the environment holds
// beyond them (a variable set since the answers were kept), as one digest. An unset variable
// counts apart from an empty one.
std::string kpsewhichCacheEnvironmentDigest(std::vector<std::string> const& variables) {
  std::set<std::string> names(variables.begin(), variables.end());
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view const text = *entry;
    std::string_view const name = text.substr(0, text.find('='));
    if (kpsewhichCacheIsFamilyVariable(name)) {
      names.emplace(name);
    }
  }
  std::string all;
  for (std::string const& name : names) {
    all.append(name);
    if (char const* value = std::getenv(name.c_str())) {
      all.append(1, '=').append(value);
    } else {
      all.append(1, '\x01');
    }
    all.append(1, '\0');
  }
  return kpsewhichCacheDigest(all);
}

// One kept answer set: the variables it depends on (names only: no value is ever written
// out), the digest of their values, the answers and the files and folders they depend on.
struct KpsewhichCacheRecord {
  std::vector<std::string> variables;
  std::string environment;
  std::vector<std::string> answers;
  std::vector<KpsewhichAnswerCache::Dependency> dependencies;
};

// The records of a file of this query, or nullopt when it is not one (another query's, an older
// form, damaged or cut short).
std::optional<std::vector<KpsewhichCacheRecord>> kpsewhichCacheRead(std::filesystem::path const& file,
                                                                    std::string const& queryDigest) {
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
  auto const count = [&](std::string_view name, std::size_t most) -> std::optional<std::size_t> {
    std::optional<std::string> const text = field(name);
    if (!text || text->empty() || text->size() > 6) {
      return std::nullopt;
    }
    std::size_t value = 0;
    for (char const c : *text) {
      if (c < '0' || c > '9') {
        return std::nullopt;
      }
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value <= most ? std::optional<std::size_t>(value) : std::nullopt;
  };
  std::optional<std::string> const query = field("query");
  std::optional<std::size_t> const recordCount = count("records", KpsewhichAnswerCache::kMostRecords);
  if (!query || *query != queryDigest || !recordCount) {
    return std::nullopt;
  }
  std::vector<KpsewhichCacheRecord> records(*recordCount);
  for (KpsewhichCacheRecord& record : records) {
    std::optional<std::size_t> const variables = count("variables", kKpsewhichCacheMostDependencies);
    if (!variables) {
      return std::nullopt;
    }
    for (std::size_t index = 0; index < *variables; ++index) {
      if (!std::getline(stream, line)) {
        return std::nullopt;
      }
      record.variables.push_back(line);
    }
    std::optional<std::string> const environment = field("environment");
    std::optional<std::size_t> const answers = count("answers", kKpsewhichCacheMostDependencies);
    if (!environment || !answers) {
      return std::nullopt;
    }
    record.environment = *environment;
    for (std::size_t index = 0; index < *answers; ++index) {
      if (!std::getline(stream, line)) {
        return std::nullopt;
      }
      record.answers.push_back(line);
    }
    std::optional<std::size_t> const dependencies = count("dependencies", kKpsewhichCacheMostDependencies);
    if (!dependencies || *dependencies == 0) {
      return std::nullopt;
    }
    for (std::size_t index = 0; index < *dependencies; ++index) {
      std::size_t tab = std::string::npos;
      if (!std::getline(stream, line) || (tab = line.find('\t')) == std::string::npos) {
        return std::nullopt;
      }
      record.dependencies.push_back({line.substr(tab + 1), line.substr(0, tab)});
    }
    if (!std::getline(stream, line) || line != "end") {
      return std::nullopt;
    }
  }
  if (std::getline(stream, line)) {
    return std::nullopt; // followed by something else
  }
  return records;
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
  std::optional<std::vector<KpsewhichCacheRecord>> const records =
      kpsewhichCacheRead(file, kpsewhichCacheQueryDigest(names, options));
  if (!records) {
    return std::nullopt;
  }
  for (KpsewhichCacheRecord const& record : *records) {
    if (record.answers.size() != names.size() ||
        record.environment != kpsewhichCacheEnvironmentDigest(record.variables)) {
      continue;
    }
    bool const holds = std::all_of(record.dependencies.begin(), record.dependencies.end(),
                                   [](Dependency const& dependency) {
                                     return signatureOf(dependency.path) == dependency.signature;
                                   });
    if (holds) {
      return record.answers;
    }
  }
  return std::nullopt;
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
  KpsewhichCacheRecord made;
  made.variables = kpsewhichCacheVariables(collected->first);
  made.environment = kpsewhichCacheEnvironmentDigest(made.variables);
  made.answers = answers;
  made.dependencies = collected->first;
  auto const writable = [](std::string const& text) { return text.find('\n') == std::string::npos; };
  if (!std::all_of(answers.begin(), answers.end(), writable) ||
      !std::all_of(made.dependencies.begin(), made.dependencies.end(),
                   [&](Dependency const& dependency) { return writable(dependency.path); }) ||
      !std::all_of(made.variables.begin(), made.variables.end(), writable)) {
    return false;
  }
  // The answers for other environments stay beside these, the most recent first; those kept
  // for this same environment give way.
  std::string const query = kpsewhichCacheQueryDigest(names, options);
  std::vector<KpsewhichCacheRecord> records{made};
  for (KpsewhichCacheRecord& kept : kpsewhichCacheRead(file, query).value_or(std::vector<KpsewhichCacheRecord>{})) {
    if (records.size() < kMostRecords && kept.environment != made.environment) {
      records.push_back(std::move(kept));
    }
  }
  std::string text(kKpsewhichCacheHeader);
  text += "\nquery " + query + "\nrecords " + std::to_string(records.size()) + "\n";
  for (KpsewhichCacheRecord const& record : records) {
    text += "variables " + std::to_string(record.variables.size()) + "\n";
    for (std::string const& variable : record.variables) {
      text += variable + "\n";
    }
    text += "environment " + record.environment + "\nanswers " + std::to_string(record.answers.size()) + "\n";
    for (std::string const& answer : record.answers) {
      text += answer + "\n";
    }
    text += "dependencies " + std::to_string(record.dependencies.size()) + "\n";
    for (Dependency const& dependency : record.dependencies) {
      text += dependency.signature + "\t" + dependency.path + "\n";
    }
    text += "end\n";
  }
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
