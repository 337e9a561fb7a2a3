// zd::TexDistributionIndex: kpsewhich's answers and the distribution's file map, made once per
// machine state on the index's own thread and kept in the user's cache folder.
#include "core/texdist/TexDistributionIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "common/core/Data.h"
#include "common/core/RegularFile.h"
#include "common/platform/PlatformFolders.h"
#include "common/system/BuildMode.h"
#include "common/system/FileUtilities.h"
#include "common/system/Log.h"
#include "tex/files/TexMFCacheManager.h"

extern char** environ;

namespace zd {

namespace {

// A kpsewhich that has not answered in this time is given up (its kinds answer nothing).
constexpr auto kTexIndexKpsewhichPatience = std::chrono::seconds(30);

// The configuration question asked beside the kinds.
constexpr char kTexIndexConfigurationKind[] = "-all texmf.cnf";

// The work of every index ends before the process does: its end waits for the threads under
// way, which give up at their next step once told. What the threads use lives as long as the
// process (never destroyed, so no object they touch goes before they end).
std::atomic<bool> texIndexStopping{false};
struct TexIndexWorkers {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0; // guarded by mutex
};
TexIndexWorkers& texIndexWorkers() {
  static auto* const workers = new TexIndexWorkers();
  return *workers;
}

void texIndexWaitForWorkersAtExit() {
  texIndexStopping = true;
  TexIndexWorkers& workers = texIndexWorkers();
  std::unique_lock<std::mutex> lock(workers.mutex);
  workers.ended.wait_for(lock, std::chrono::seconds(10), [&] { return workers.running == 0; });
}

std::string texIndexFindOnPath(char const* name) {
  char const* const path = std::getenv("PATH");
  std::string const elements = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= elements.size()) {
    size_t end = elements.find(':', start);
    if (end == std::string::npos) {
      end = elements.size();
    }
    std::string const folder = elements.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder.front() != '/') {
      continue; // a relative element would let the working folder's files stand in
    }
    std::string const candidate = folder + "/" + name;
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::string();
}

// Runs the program once per question, all at once (each spends its time reading the
// configuration), and reads them in turn. A question that cannot start, or does not end in
// time, answers status -1.
std::vector<TexDistributionAnswer> texIndexAsk(std::string const& program, std::vector<std::vector<std::string>> const& questions) {
  struct Child {
    pid_t pid = -1;
    int output = -1;
  };
  std::vector<Child> children(questions.size());
  std::vector<TexDistributionAnswer> answers(questions.size());
  for (size_t index = 0; index < questions.size(); ++index) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      continue;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string const& argument : questions[index]) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&children[index].pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      children[index].pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (children[index].pid < 0) {
      ::close(fds[0]);
    } else {
      children[index].output = fds[0];
    }
  }
  auto const deadline = std::chrono::steady_clock::now() + kTexIndexKpsewhichPatience;
  for (size_t index = 0; index < questions.size(); ++index) {
    Child& child = children[index];
    bool timedOut = false;
    if (child.output >= 0) {
      std::array<char, 4096> buffer{};
      while (true) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poll{child.output, POLLIN, 0};
        int const ready = left.count() > 0 && !texIndexStopping ? ::poll(&poll, 1, static_cast<int>(std::min<int64_t>(left.count(), 200))) : -1;
        if (ready == 0) {
          continue;
        }
        if (ready < 0 && errno == EINTR && left.count() > 0 && !texIndexStopping) {
          continue;
        }
        if (ready < 0) {
          timedOut = true;
          break;
        }
        ssize_t const count = ::read(child.output, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
          continue;
        }
        if (count <= 0) {
          break;
        }
        answers[index].output.append(buffer.data(), static_cast<size_t>(count));
      }
      ::close(child.output);
    }
    if (child.pid >= 0) {
      if (timedOut) {
        ::kill(child.pid, SIGKILL);
      }
      int status = 0;
      while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
      }
      answers[index].status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return answers;
}

// The scan of the search folders into a map of file names. A folder whose whole tree was
// scanned already (a folder of "tex/latex//" met again inside "tex//") is not read twice: the
// first folder keeps a name, so a second reading could add nothing.
class TexIndexScan {
public:
  explicit TexIndexScan(TexDistributionIndexRecord& record) : _record(record) {}

  // The files found, as a name table: each name once, with the first folder that held it.
  [[nodiscard]] std::shared_ptr<hxt::NameTable const> files() const {
    std::vector<std::pair<std::string_view, uint32_t>> names;
    names.reserve(_files.size());
    for (auto const& [name, folder] : _files) {
      names.emplace_back(name, folder);
    }
    return hxt::NameTable::ofBytes(hxt::NameTable::build(_fileFolders, names));
  }

  void scan(std::string folder) {
    bool const recursive = folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "//") == 0;
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    TexDistributionStamp const stamp = TexDistributionStamp::of(folder, true);
    if (!stamp.exists) {
      _record.folders.push_back(stamp); // made later, it holds files
      return;
    }
    _read(folder, recursive);
  }
  [[nodiscard]] bool stopped() const { return texIndexStopping; }

private:
  void _read(std::string const& folder, bool recursive) {
    if (texIndexStopping || _walked.count(folder) > 0 || (!recursive && _listed.count(folder) > 0)) {
      return;
    }
    bool const list = _listed.insert(folder).second;
    if (recursive) {
      _walked.insert(folder);
    }
    int const descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
      return;
    }
    struct stat status {};
    if (list && ::fstat(descriptor, &status) == 0) {
      TexDistributionStamp stamp;
      stamp.path = folder;
      stamp.folder = true;
      stamp.exists = true;
      stamp.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
      stamp.inode = static_cast<uint64_t>(status.st_ino);
      _record.folders.push_back(stamp);
    }
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
      ::close(descriptor);
      return;
    }
    uint32_t folderIndex = UINT32_MAX;
    // Entries in the order the folder lists them, each sub-folder read where it is met, as a
    // recursive directory walk goes.
    while (dirent* entry = ::readdir(directory)) {
      char const* const name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        continue;
      }
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat own {};
        if (::fstatat(descriptor, name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
        type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISLNK(own.st_mode) ? DT_LNK : S_ISREG(own.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      bool file = type == DT_REG;
      if (type == DT_LNK) {
        // A link counts as the file it leads to (the distribution links many of its files); a
        // linked folder is not entered.
        struct stat target {};
        file = ::fstatat(descriptor, name, &target, 0) == 0 && S_ISREG(target.st_mode);
      }
      if (type == DT_DIR && recursive) {
        _read(folder + "/" + name, true);
      } else if (file && list && _names.insert(name).second) {
        if (folderIndex == UINT32_MAX) {
          folderIndex = static_cast<uint32_t>(_fileFolders.size());
          _fileFolders.push_back(folder);
        }
        _files.emplace_back(name, folderIndex);
      }
    }
    ::closedir(directory);
  }

  TexDistributionIndexRecord& _record;
  std::vector<std::string> _fileFolders;                  // the folder of each file, by index
  std::vector<std::pair<std::string, uint32_t>> _files;   // name, index into _fileFolders
  std::unordered_set<std::string> _walked; // whole trees read
  std::unordered_set<std::string> _listed; // folders whose files were taken
  std::unordered_set<std::string> _names;
};

std::string texIndexTrimmedLineEnds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

} // namespace

std::vector<std::string> const& TexDistributionIndex::kinds() {
  static auto const* const kinds = new std::vector<std::string>{
      "tex", "tfm", "vf", "type1 fonts", "enc files", "map", "opentype fonts", "truetype fonts", "bib", "bst", "ist"};
  return *kinds;
}

namespace {

std::string texIndexFileName(std::string const& program) {
  // One file per program; the name tells them apart without the path's own characters.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char const c : program) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "distribution-index-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

// Whether the folder is one of this user's own that no one else may enter or change.
bool texIndexFolderIsPrivate(std::string const& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & 077) == 0;
}

} // namespace

std::string TexDistributionIndex::cacheFileFor(std::string const& program) {
  hxc::String const caches = hxc::platformUserCachesFolder();
  if (caches.length() == 0 || program.empty()) {
    return std::string();
  }
  return caches.stringByAppendingPathComponent(hxc::currentAppNamespace().displayName)
      .stringByAppendingPathComponent(hxc::String(texIndexFileName(program)))
      .getStdString();
}

std::string TexDistributionIndex::sharedCacheFileFor(std::string const& program) {
  hxc::String const temporary = hxc::platformTemporaryFolder();
  if (temporary.length() == 0 || program.empty()) {
    return std::string();
  }
  std::string const folder = temporary
                                 .stringByAppendingPathComponent(hxc::currentAppNamespace().displayName + "-" +
                                                                 hxc::String(std::to_string(::geteuid())))
                                 .getStdString();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::string();
  }
  return texIndexFolderIsPrivate(folder) ? folder + "/" + texIndexFileName(program) : std::string();
}

std::shared_ptr<TexDistributionIndex> TexDistributionIndex::forKpsewhich(std::string const& program) {
  static std::mutex mutex;
  // Never destroyed: the indexes live as long as the process, and their threads end first.
  static auto* const indexes = new std::map<std::string, std::shared_ptr<TexDistributionIndex>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto& index = (*indexes)[program];
  if (!index) {
    index = std::make_shared<TexDistributionIndex>(
        Options{program, cacheFileFor(program), std::chrono::milliseconds(2000), sharedCacheFileFor(program)});
  }
  return index;
}

namespace {

std::mutex texIndexSharedMutex;
std::shared_ptr<TexDistributionIndex>* texIndexSharedInstead = nullptr; // guarded by texIndexSharedMutex

} // namespace

std::shared_ptr<TexDistributionIndex> TexDistributionIndex::shared() {
  {
    std::lock_guard<std::mutex> lock(texIndexSharedMutex);
    if (texIndexSharedInstead != nullptr && *texIndexSharedInstead) {
      return *texIndexSharedInstead;
    }
  }
  static std::string const program = texIndexFindOnPath("kpsewhich");
  return forKpsewhich(program);
}

void TexDistributionIndex::useAsShared(std::shared_ptr<TexDistributionIndex> index) {
  std::lock_guard<std::mutex> lock(texIndexSharedMutex);
  if (texIndexSharedInstead == nullptr) {
    texIndexSharedInstead = new std::shared_ptr<TexDistributionIndex>(); // lives as long as the process
  }
  *texIndexSharedInstead = std::move(index);
}

TexDistributionIndex::TexDistributionIndex(Options options)
    : _options(std::move(options)), _stateSet(std::make_shared<hxt::TexMFCacheStateSet>()) {
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    (void)kinds();
    (void)texIndexWorkers();
    std::atexit(texIndexWaitForWorkersAtExit);
  });
}

TexDistributionIndex::~TexDistributionIndex() = default;

void TexDistributionIndex::start() {
  std::lock_guard<std::mutex> lock(_mutex);
  _startLocked(true);
}

void TexDistributionIndex::refresh() {
  std::lock_guard<std::mutex> lock(_mutex);
  // A check under way, or just ended, has seen the machine as it is.
  if (_working || (_answersReady && std::chrono::steady_clock::now() - _lastCheckEnded < _options.quietAfterCheck)) {
    return;
  }
  _refreshWanted = _answersReady;
  _startLocked(_filesWanted);
}

void TexDistributionIndex::_startLocked(bool files) {
  _filesWanted = _filesWanted || files;
  if (_working || texIndexStopping) {
    return;
  }
  if (_answersReady && !_refreshWanted && (!_filesWanted || _filesReady)) {
    return;
  }
  _working = true;
  {
    std::lock_guard<std::mutex> workers(texIndexWorkers().mutex);
    ++texIndexWorkers().running;
  }
  std::thread([self = shared_from_this()] {
    self->_work();
    TexIndexWorkers& workers = texIndexWorkers();
    std::lock_guard<std::mutex> lock(workers.mutex);
    --workers.running;
    workers.ended.notify_all();
  }).detach();
}

namespace {

std::pair<std::optional<TexDistributionIndexRecord>, hxc::String> texIndexReadRecord(std::string const& file);

} // namespace

void TexDistributionIndex::_work() {
  while (true) {
    TexDistributionIndexRecord record;
    bool files = false;
    bool readCache = false;
    bool published = false;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      files = _filesWanted;
      _refreshWanted = false;
      readCache = !_cacheRead;
      _cacheRead = true;
      record = _record;
      published = _filesReady;
    }
    if (readCache) {
      record = _readCache();
    }
    bool changed = false;
    _makeAnswers(record, changed);
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _record = record;
      _answersReady = true;
    }
    _changed.notify_all();
    if (files && !texIndexStopping) {
      bool const scanned = _makeFiles(record);
      changed = changed || scanned;
      if ((scanned || !published) && record.hasFiles) {
        _publishFiles(record);
      }
    }
    if (changed && !texIndexStopping && _writeCache(record) && record.files && record.files->ownsBytes()) {
      // From now on the map is read from the file just written, in place, instead of from memory.
      auto const kept = texIndexReadRecord(_options.cacheFile).first;
      if (kept && kept->files && kept->files->nameCount() == record.files->nameCount() &&
          kept->files->folderCount() == record.files->folderCount()) {
        record.files = kept->files;
        if (files) {
          _publishFiles(record);
        }
      }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _record = record;
    _filesReady = _filesReady || (files && record.hasFiles);
    _lastCheckEnded = std::chrono::steady_clock::now();
    if (texIndexStopping || !(_refreshWanted || (_filesWanted && !_filesReady))) {
      _working = false;
      _changed.notify_all();
      return;
    }
  }
}

void TexDistributionIndex::_makeAnswers(TexDistributionIndexRecord& record, bool& changed) {
  TexDistributionStamp const program = TexDistributionStamp::of(_options.kpsewhich, false);
  auto const environment = TexDistributionIndexRecord::kpathseaEnvironment(environ);
  if (_options.kpsewhich.empty() || !program.exists) {
    if (!record.answers.empty() || record.hasFiles) {
      changed = true;
    }
    record = TexDistributionIndexRecord();
    record.program = program;
    return;
  }
  if (record.answersHold(program, environment)) {
    return;
  }
  std::vector<std::vector<std::string>> questions;
  for (std::string const& kind : kinds()) {
    questions.push_back({"--show-path=" + kind});
  }
  questions.push_back({"-all", "texmf.cnf"});
  std::vector<TexDistributionAnswer> const answers = texIndexAsk(_options.kpsewhich, questions);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _statistics.kpsewhichRuns += static_cast<int>(questions.size());
  }
  TexDistributionIndexRecord made;
  made.program = program;
  made.environment = environment;
  for (size_t index = 0; index < kinds().size(); ++index) {
    made.answers[kinds()[index]] = answers[index];
  }
  std::istringstream configuration(answers.back().output);
  std::unordered_set<std::string> seenFolders;
  for (std::string file; std::getline(configuration, file);) {
    if (file.empty() || file.front() != '/') {
      continue;
    }
    made.configuration.push_back(TexDistributionStamp::of(file, false));
    std::string const folder = file.substr(0, file.rfind('/'));
    if (seenFolders.insert(folder).second) {
      made.configuration.push_back(TexDistributionStamp::of(folder, true));
    }
  }
  // The file map stands only when the folders it was made from are still the ones to scan.
  if (foldersOfAnswers(made.answers) == foldersOfAnswers(record.answers)) {
    made.hasFiles = record.hasFiles;
    made.folders = std::move(record.folders);
    made.files = std::move(record.files);
  }
  record = std::move(made);
  changed = true;
}

bool TexDistributionIndex::_makeFiles(TexDistributionIndexRecord& record) {
  if (record.filesHold()) {
    return false;
  }
  record.hasFiles = false;
  record.folders.clear();
  record.files.reset();
  TexIndexScan scan(record);
  for (std::string const& folder : foldersOfAnswers(record.answers)) {
    scan.scan(folder);
  }
  if (scan.stopped()) {
    return false;
  }
  record.files = scan.files();
  if (!record.files) {
    return false; // more than a name table holds: no map, as without a distribution
  }
  record.hasFiles = true;
  std::lock_guard<std::mutex> lock(_mutex);
  ++_statistics.scans;
  return true;
}

void TexDistributionIndex::_publishFiles(TexDistributionIndexRecord const& record) {
  _stateSet->setCurrentState(std::make_shared<hxt::TexMFCacheState const>(record.files));
}

namespace {

// The record kept in a file; none (and the reason) when there is none or it cannot be read.
std::pair<std::optional<TexDistributionIndexRecord>, hxc::String> texIndexReadRecord(std::string const& file) {
  if (file.empty()) {
    return {std::nullopt, hxc::String()};
  }
  // The record is read up to its file map, which is not read here but at each lookup, from the
  // file (a few small reads for each name), however many files the distribution has. (Mapped, a
  // read brings whole large pages of the file into the process.) The cache file is only ever
  // replaced whole (written beside it and renamed), so the bytes never change under the reader.
  int const descriptor = hxc::openRegularFileForReading(file.c_str());
  if (descriptor < 0) {
    return {std::nullopt, hxc::String()};
  }
  auto const readAt = [descriptor](uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    size_t done = 0;
    while (done < count) {
      ssize_t const got = ::pread(descriptor, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  };
  std::string const first = readAt(0, TexDistributionIndexRecord::startBytes());
  uint64_t const mapOffset = TexDistributionIndexRecord::fileMapOffset(first);
  struct stat status {};
  bool const sized = ::fstat(descriptor, &status) == 0 && mapOffset <= static_cast<uint64_t>(status.st_size);
  std::string const bytes = sized && mapOffset > 0 ? readAt(0, static_cast<size_t>(mapOffset)) : first;
  ::close(descriptor);
  auto [record, error] = TexDistributionIndexRecord::decode(bytes, file);
  if (error) {
    return {std::nullopt, error->message};
  }
  return {std::move(record), hxc::String()};
}

std::shared_ptr<hxc::BaseError<>> texIndexWriteRecord(std::string const& file, std::string const& bytes) {
  hxc::String const path(file);
  auto data = std::make_shared<hxc::Data>(bytes.data(), bytes.size());
  std::shared_ptr<hxc::BaseError<>> error = hxc::ensureFolderExists(path.stringByDeletingLastPathComponent());
  return error ? error : hxc::writeAtomicallyToPath(data, path);
}

// HOME as a record names it, without a trailing "/".
std::string texIndexCurrentHome() {
  char const* value = std::getenv("HOME");
  std::string home = value ? std::string(value) : std::string();
  while (home.size() > 1 && home.back() == '/') {
    home.pop_back();
  }
  return home;
}

} // namespace

TexDistributionIndexRecord TexDistributionIndex::_readCache() {
  auto [own, error] = texIndexReadRecord(_options.cacheFile);
  if (error.length() > 0) {
    ZDErr("TexDistributionIndex: the cached index %@ is not used: %@", hxc::String(_options.cacheFile), error);
  }
  std::string const home = texIndexCurrentHome();
  if (!own || own->home() != home) {
    // No record of this home's own: the one another home of the user's made, for this home.
    std::string const folder = _options.sharedCacheFile.substr(0, _options.sharedCacheFile.rfind('/'));
    if (!_options.sharedCacheFile.empty() && texIndexFolderIsPrivate(folder)) {
      auto const kept = texIndexReadRecord(_options.sharedCacheFile).first;
      if (auto moved = kept ? kept->forHome(home) : std::nullopt) {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_statistics.cacheReads;
        return std::move(*moved);
      }
    }
  }
  if (!own) {
    return TexDistributionIndexRecord();
  }
  std::lock_guard<std::mutex> lock(_mutex);
  ++_statistics.cacheReads;
  return std::move(*own);
}

bool TexDistributionIndex::_writeCache(TexDistributionIndexRecord const& record) {
  if (_options.cacheFile.empty()) {
    return false;
  }
  std::string const bytes = record.encode();
  if (auto error = texIndexWriteRecord(_options.cacheFile, bytes)) {
    // Only the next start's time is lost: it asks and scans again.
    ZDErr("TexDistributionIndex: the index could not be kept in %@: %@", hxc::String(_options.cacheFile), error->message);
    return false;
  }
  // A home without search folders of its own makes the record every such home can take.
  std::string const folder = _options.sharedCacheFile.substr(0, _options.sharedCacheFile.rfind('/'));
  if (!_options.sharedCacheFile.empty() && record.homeHoldsNoSearchFolder() && texIndexFolderIsPrivate(folder)) {
    (void)texIndexWriteRecord(_options.sharedCacheFile, bytes);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  ++_statistics.cacheWrites;
  return true;
}

TexDistributionAnswer TexDistributionIndex::answer(std::string const& kind) {
  std::unique_lock<std::mutex> lock(_mutex);
  _startLocked(false);
  _changed.wait(lock, [&] { return _answersReady || (!_working && texIndexStopping); });
  auto const found = _record.answers.find(kind);
  return found == _record.answers.end() ? TexDistributionAnswer() : found->second;
}

std::vector<std::string> TexDistributionIndex::folders() {
  std::unique_lock<std::mutex> lock(_mutex);
  _startLocked(false);
  _changed.wait(lock, [&] { return _answersReady || (!_working && texIndexStopping); });
  return foldersOfAnswers(_record.answers);
}

bool TexDistributionIndex::foldersHold(std::vector<std::string> const& folders, std::string const& path) {
  size_t const slash = path.rfind('/');
  std::string_view const parent(path.data(), slash == std::string::npos ? 0 : slash);
  for (std::string_view folder : folders) {
    bool const below = folder.ends_with("//");
    while (folder.size() > 1 && folder.back() == '/') {
      folder.remove_suffix(1);
    }
    if (below ? path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/'
              : parent == folder) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<hxt::TexMFCacheStateSet> TexDistributionIndex::stateSet() {
  std::lock_guard<std::mutex> lock(_mutex);
  _startLocked(true);
  return _stateSet;
}

void TexDistributionIndex::waitForFiles() {
  std::unique_lock<std::mutex> lock(_mutex);
  _startLocked(true);
  _changed.wait(lock, [&] { return _filesReady || (!_working && texIndexStopping); });
}

bool TexDistributionIndex::waitForFilesFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(_mutex);
  _startLocked(true);
  _changed.wait_for(lock, limit, [&] { return _filesReady || !_working; });
  return _filesReady;
}

bool TexDistributionIndex::filesReady() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _filesReady;
}

bool TexDistributionIndex::working() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _working;
}

TexDistributionIndex::Statistics TexDistributionIndex::statistics() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _statistics;
}

std::vector<std::string> TexDistributionIndex::foldersOfAnswers(std::map<std::string, TexDistributionAnswer> const& answers) {
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  for (std::string const& kind : kinds()) {
    auto const found = answers.find(kind);
    if (found == answers.end() || found->second.status != 0) {
      continue;
    }
    std::string const paths = texIndexTrimmedLineEnds(found->second.output);
    size_t start = 0;
    while (start <= paths.size()) {
      size_t end = paths.find(':', start);
      if (end == std::string::npos) {
        end = paths.size();
      }
      std::string folder = paths.substr(start, end - start);
      start = end + 1;
      // The trees kpsewhich reads through their ls-R databases are scanned as any other.
      while (!folder.empty() && folder.front() == '!') {
        folder.erase(0, 1);
      }
      if (folder.empty() || folder == "." || !seen.insert(folder).second) {
        continue;
      }
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

} // namespace zd
