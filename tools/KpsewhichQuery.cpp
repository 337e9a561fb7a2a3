// hxt::tool::KpsewhichQuery: one run of kpsewhich over a list of names.
#include "tools/KpsewhichQuery.h"

#include "tools/KpsewhichAnswerCache.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hxt::tool {

// Either takes the kept answers or starts kpsewhich without waiting for it; found() later collects
// the output. A failed pipe or spawn leaves _child and _output unset, so found() then gives one
// empty string for each name.
KpsewhichQuery::KpsewhichQuery(std::vector<std::string> names, std::vector<std::string> const& options,
                               std::filesystem::path cacheFolder, std::filesystem::path runFolder)
    : _names(std::move(names)), _options(options), _runFolder(std::move(runFolder)) {
  if (_names.empty()) {
    return;
  }
  if (!cacheFolder.empty()) {
    // Without a cache folder _cacheFile stays empty, which also turns off the debug run and the
    // storing in found().
    _cacheFile = KpsewhichAnswerCache::fileFor(cacheFolder, _names, _options);
    if (std::optional<std::vector<std::string>> kept = KpsewhichAnswerCache::load(_cacheFile, _names, _options)) {
      _found = std::move(*kept);
      _done = true;
      _fromCache = true;
      return;
    }
  }
  int fds[2];
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy that dup2
  // makes on its standard output stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return;
  }
  // The search paths kpsewhich prints for the cache go to a file in memory: read only after the
  // program ends, they can never hold it up as a full pipe would.
  if (!_cacheFile.empty()) {
    // If this fails the descriptor is -1: the run goes on without "-debug=8" and its answers are
    // not kept.
    _debugOutput = ::memfd_create("kpsewhich-debug", MFD_CLOEXEC);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (_debugOutput >= 0) {
    posix_spawn_file_actions_adddup2(&actions, _debugOutput, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!_runFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, _runFolder.c_str());
  }
  std::vector<char*> argv{const_cast<char*>("kpsewhich")};
  if (_debugOutput >= 0) {
    argv.push_back(const_cast<char*>("-debug=8")); // the search paths, on the error stream
  }
  for (std::string const& option : _options) {
    argv.push_back(const_cast<char*>(option.c_str()));
  }
  // The names are names, never options, whatever they start with (a document names its styles
  // and databases).
  argv.push_back(const_cast<char*>("--"));
  for (std::string const& name : _names) {
    argv.push_back(const_cast<char*>(name.c_str()));
  }
  argv.push_back(nullptr);
  // Taken before the spawn, so that store() can refuse answers whose dependencies changed while
  // kpsewhich ran.
  _startedAt = KpsewhichAnswerCache::now();
  if (::posix_spawnp(&_child, "kpsewhich", &actions, nullptr, argv.data(), environ) != 0) {
    _child = -1;
  }
  // The parent's write end must go as well, or the reads in found() would never see the end of the
  // output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (_child < 0) {
    ::close(fds[0]);
    if (_debugOutput >= 0) {
      ::close(_debugOutput);
      _debugOutput = -1;
    }
    return;
  }
  _output = fds[0];
}

// Collects a run nobody asked about, so that no zombie or open descriptor is left; this can block
// until kpsewhich ends.
KpsewhichQuery::~KpsewhichQuery() { (void)found(); }

// The first call blocks until the child ends; later calls return the same stored answers.
std::vector<std::string> const& KpsewhichQuery::found() {
  if (_done) {
    return _found;
  }
  _done = true;
  std::string output;
  if (_output >= 0) {
    char buffer[4096];
    ssize_t count = 0;
    // Read to the end before waitpid: a child blocked on a full pipe would never exit.
    while ((count = ::read(_output, buffer, sizeof buffer)) != 0) {
      if (count < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(_output);
    _output = -1;
  }
  bool ended = false;
  if (_child >= 0) {
    int status = 0;
    while (::waitpid(_child, &status, 0) < 0 && errno == EINTR) {
    }
    _child = -1;
    // A name it does not find makes the exit code 1; a signal means the answers may be cut short.
    ended = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
  }
  _found = _matched(output);
  if (_debugOutput >= 0) {
    std::string debugText;
    char buffer[16384];
    ssize_t count = 0;
    off_t offset = 0;
    // The child wrote through a copy of this descriptor and so moved the shared file offset to the
    // end; pread with its own offset starts from 0 regardless.
    while ((count = ::pread(_debugOutput, buffer, sizeof buffer, offset)) != 0) {
      if (count < 0) {
        if (errno == EINTR) {
          continue;
        }
        // Search paths read only in part would miss dependencies, so the answers are returned but
        // not kept.
        ended = false;
        break;
      }
      debugText.append(buffer, static_cast<std::size_t>(count));
      offset += count;
    }
    ::close(_debugOutput);
    _debugOutput = -1;
    if (ended) {
      (void)KpsewhichAnswerCache::store(_cacheFile, _names, _options, _found, debugText,
                                        _runFolder.empty() ? std::filesystem::current_path() : _runFolder,
                                        _startedAt);
    }
  }
  return _found;
}

// Pairs output lines with names by file name, relying on both being in the same order. With names
// a.sty, b.sty, c.sty and the lines /t/a.sty and /t/c.sty, the second line skips b.sty, giving
// "/t/a.sty", "", "/t/c.sty".
std::vector<std::string> KpsewhichQuery::_matched(std::string const& output) const {
  std::vector<std::string> found(_names.size());
  std::size_t next = 0;
  std::size_t start = 0;
  while (start < output.size() && next < _names.size()) {
    std::size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end;
    std::string line = output.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      continue;
    }
    std::filesystem::path const name = std::filesystem::path(line).filename();
    while (next < _names.size() && name != std::filesystem::path(_names[next]).filename()) {
      ++next;
    }
    if (next < _names.size()) {
      // Moving past the matched name lets a name asked for twice take two successive lines.
      found[next++] = std::move(line);
    }
  }
  return found;
}

} // namespace hxt::tool
