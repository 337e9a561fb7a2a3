// hxc::ZDTask: posix_spawn into a session and process group of its own, a pipe drained with poll, and
// reaping that never leaves a signallable id behind.
#include "common/platform/ZDTask.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/core/Streams.h"
#include "common/core/UTF32StringStorage.h"
#include "common/system/SystemErrorText.h"

extern char** environ;

namespace hxc {

// Everything here is guarded by mutex. pid stays valid (unreaped) exactly while running holds.
struct ZDTask::Child {
  std::mutex mutex;
  pid_t pid = 0;
  bool running = false;
  TerminationReason reason = TerminationReason::None;
  int32_t status = 0;
  // Cancelling: requested (also before the launch), when SIGKILL becomes due, whether it went.
  bool cancelRequested = false;
  bool launchRefused = false;
  bool killed = false;
  double graceSeconds = ZDTask::kDefaultTerminationGrace;
  std::chrono::steady_clock::time_point killDeadline{};
};

namespace {

constexpr char const* kYetToRun = "Yet to run";
constexpr char const* kNoOutputInDetachedMode = "No output in detached mode";
// A grandchild may keep the pipe open long after the child has ended; while the pipe stays
// quiet, the reader looks this often whether the child itself is still there.
constexpr int kExitCheckMilliseconds = 100;
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// The first signal goes to the group; a child that left its group still gets it itself.
// False when neither could be signalled.
bool signalChild(pid_t pid, int signalNumber) {
  return ::kill(-pid, signalNumber) == 0 || ::kill(pid, signalNumber) == 0;
}

// True once the child has ended (or cannot be waited for at all); it is not reaped here.
bool childHasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid == pid;
}

// A cancelled child that outlives its grace period gets SIGKILL, with its whole group.
void killIfGraceIsOver(ZDTask::Child& child) {
  std::lock_guard<std::mutex> lock(child.mutex);
  if (child.running && child.cancelRequested && !child.killed &&
      std::chrono::steady_clock::now() >= child.killDeadline) {
    (void)signalChild(child.pid, SIGKILL);
    child.killed = true;
  }
}

// Waits for the child to end without reaping it (a pidfd wakes the wait at once; cancel is
// looked at every tenth of a second), then reaps it under the record's lock, so that cancel
// (which takes the same lock) never signals an id the system may have reused. What is left of
// a cancelled child's group is killed first, while the unreaped child still holds the group id.
void reap(ZDTask::Child& child) {
  pid_t pid = 0;
  {
    std::lock_guard<std::mutex> lock(child.mutex);
    pid = child.pid;
  }
  int const pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  while (!childHasEnded(pid)) {
    killIfGraceIsOver(child);
    if (pidFd >= 0) {
      pollfd entry{pidFd, POLLIN, 0};
      (void)::poll(&entry, 1, 100);
    } else {
      (void)::poll(nullptr, 0, 10);
    }
  }
  if (pidFd >= 0) {
    ::close(pidFd);
  }
  std::lock_guard<std::mutex> lock(child.mutex);
  if (child.cancelRequested) {
    (void)::kill(-pid, SIGKILL);
  }
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  child.running = false;
  if (got != pid) {
    return; // someone else collected it: the reason stays None
  }
  if (WIFEXITED(status)) {
    child.reason = ZDTask::TerminationReason::Exit;
    child.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    child.reason = ZDTask::TerminationReason::UncaughtSignal;
    child.status = WTERMSIG(status);
  }
}

void startReaperThread(std::shared_ptr<ZDTask::Child> child) {
  try {
    std::thread([child = std::move(child)] { reap(*child); }).detach();
  } catch (std::system_error const& error) {
    cerr << "ZDTask::execute: unable to start the thread that collects a detached child: "
         << error.what() << '\n';
  }
}

// A descriptor numbered 3 or above, so that the child's dup2 onto 0, 1 or 2 always copies
// (a parent started with those closed could otherwise get them for the pipe).
bool moveAboveStandardDescriptors(int& fd) {
  if (fd > STDERR_FILENO) {
    return true;
  }
  int const moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  fd = moved;
  return moved >= 0;
}

bool openPipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  bool const readOk = moveAboveStandardDescriptors(fds[0]);
  bool const writeOk = moveAboveStandardDescriptors(fds[1]);
  if (readOk && writeOk) {
    return true;
  }
  int const saved = errno;
  if (fds[0] >= 0) {
    ::close(fds[0]);
  }
  if (fds[1] >= 0) {
    ::close(fds[1]);
  }
  errno = saved;
  return false;
}

// Whatever the pipe holds right now, without waiting for more.
void appendAvailableBytes(int fd, std::string& bytes) {
  int available = 0;
  if (::ioctl(fd, FIONREAD, &available) != 0 || available <= 0) {
    return;
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t const start = bytes.size();
  bytes.resize(start + static_cast<std::size_t>(available));
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(available)) {
    ssize_t const n = ::read(fd, bytes.data() + start + got, static_cast<std::size_t>(available) - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  bytes.resize(start + got);
}

// Keeps the last limit bytes (limit 0: all), counting what goes; trims only once the text is
// twice the limit, so that a chatty child costs amortised constant time per byte.
void keepLastBytes(std::string& bytes, std::size_t limit, uint64_t& dropped, bool finalTrim) {
  if (limit == 0 || bytes.size() <= limit || (!finalTrim && bytes.size() < 2 * limit)) {
    return;
  }
  std::size_t const excess = bytes.size() - limit;
  bytes.erase(0, excess);
  dropped += excess;
}

// Moves the head out of the bytes read so far once they hold more than headLimit bytes: up to
// the last line end within the first headLimit bytes (all of them when that line end is in the
// head's first half: a very long line is cut rather than dropped).
void takeHead(std::string& bytes, std::string& head, std::size_t headLimit, bool& headTaken) {
  if (headTaken || headLimit == 0 || bytes.size() <= headLimit) {
    return;
  }
  std::size_t const lineEnd = bytes.rfind('\n', headLimit - 1);
  std::size_t const length = lineEnd == std::string::npos || lineEnd < headLimit / 2 ? headLimit : lineEnd + 1;
  head.assign(bytes, 0, length);
  bytes.erase(0, length);
  headTaken = true;
}

// Reads the pipe until every writer has closed it, or until the child has ended and what it
// left in the pipe is read: a grandchild that keeps the pipe open never holds the caller up.
// With a head limit, the first bytes are kept whole and the limit applies to the rest.
std::string readUntilChildEnds(int fd, ZDTask::Child& child, pid_t pid, std::size_t limit, std::size_t headLimit,
                               uint64_t& dropped) {
  std::string head;
  bool headTaken = false;
  std::string bytes;
  std::string buffer(kReadChunkBytes, '\0');
  for (;;) {
    killIfGraceIsOver(child);
    takeHead(bytes, head, headLimit, headTaken);
    // Past the head, one byte more than the tail is kept until the end, so that the final cut
    // can tell whether it falls at a line's start.
    keepLastBytes(bytes, headTaken && limit > 0 ? limit + 1 : 0, dropped, false);
    pollfd entry{fd, POLLIN, 0};
    int const ready = ::poll(&entry, 1, kExitCheckMilliseconds);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      break;
    }
    if (ready == 0) {
      if (childHasEnded(pid)) {
        appendAvailableBytes(fd, bytes);
        break;
      }
      continue;
    }
    ssize_t const n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  if (headLimit == 0) {
    keepLastBytes(bytes, limit, dropped, true);
    return bytes;
  }
  if (!headTaken && (limit == 0 || bytes.size() <= headLimit + limit)) {
    return bytes; // it all fits
  }
  takeHead(bytes, head, headLimit, headTaken);
  if (limit > 0 && bytes.size() > limit) {
    // The tail starts at a line's start, as the head ends at a line's end (but for a line end
    // past the tail's first half).
    std::size_t cut = bytes.size() - limit;
    if (bytes[cut - 1] != '\n') {
      std::size_t const lineEnd = bytes.find('\n', cut);
      if (lineEnd != std::string::npos && lineEnd < cut + limit / 2) {
        cut = lineEnd + 1;
      }
    }
    bytes.erase(0, cut);
    dropped += cut;
  }
  if (dropped == 0) {
    return head + bytes;
  }
  std::string marker = "[" + std::to_string(dropped) + " bytes of output left out here]\n";
  if (!head.empty() && head.back() != '\n') {
    marker.insert(marker.begin(), '\n');
  }
  return head + marker + bytes;
}

// Texts for the child's exec call, kept alive while the pointers are used.
struct NativeTexts {
  std::vector<std::string> texts;
  std::vector<char*> pointers; // NUL-terminated list into texts

  void seal() {
    pointers.clear();
    for (std::string& text : texts) {
      pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
  }
};

bool taskHoldsNul(std::string const& text) { return text.find('\0') != std::string::npos; }

// Destroys the spawn descriptions on every path out of the launch.
struct SpawnDescriptions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int status = 0;

  SpawnDescriptions() {
    status = ::posix_spawn_file_actions_init(&actions);
    if (status == 0 && (status = ::posix_spawnattr_init(&attributes)) != 0) {
      ::posix_spawn_file_actions_destroy(&actions);
    }
  }
  ~SpawnDescriptions() {
    if (status == 0) {
      ::posix_spawnattr_destroy(&attributes);
      ::posix_spawn_file_actions_destroy(&actions);
    }
  }
  SpawnDescriptions(SpawnDescriptions const&) = delete;
  SpawnDescriptions& operator=(SpawnDescriptions const&) = delete;
};

// Standard input from /dev/null, output to the pipe, the child's folder; a session of its own
// (its group is then its own too, and it has no terminal to type into), no blocked signals and
// default dispositions (ignored ones would survive exec). A sandbox's processes stay in that
// group, so a cancel reaches them however far the sandbox had got with its set-up.
int describeChild(SpawnDescriptions& spawn, int outputFd, bool logStdError,
                  std::string const& folder) {
  int result = ::posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (result == 0 && outputFd >= 0) {
    result = ::posix_spawn_file_actions_adddup2(&spawn.actions, outputFd, STDOUT_FILENO);
    if (result == 0 && logStdError) {
      result = ::posix_spawn_file_actions_adddup2(&spawn.actions, outputFd, STDERR_FILENO);
    }
  }
  if (result == 0 && !folder.empty()) {
    result = ::posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());
  }
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  short const flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (result == 0) {
    result = ::posix_spawnattr_setflags(&spawn.attributes, flags);
  }
  if (result == 0) {
    result = ::posix_spawnattr_setsigmask(&spawn.attributes, &noSignals);
  }
  if (result == 0) {
    result = ::posix_spawnattr_setsigdefault(&spawn.attributes, &allSignals);
  }
  return result;
}

std::shared_ptr<BaseError<>> launchFailure(std::string const& path, String const& reason) {
  return makeError(String("ZDTask::execute: unable to launch '" + path + "': ") + reason);
}

} // namespace

ZDTask::ZDTask(String executablePath, String currentDirectory, bool logStdError,
               std::optional<std::map<String, String>> environment, std::vector<String> arguments)
    : _executablePath(std::move(executablePath)),
      _currentDirectory(std::move(currentDirectory)),
      _logStdError(logStdError),
      _environment(std::move(environment)),
      _arguments(std::move(arguments)),
      _child(std::make_shared<Child>()),
      _output(kYetToRun) {}

int32_t ZDTask::execute() {
  if (_executeCalled.exchange(true)) {
    return _fail(makeError("ZDTask::execute: the task has already been executed"));
  }
  if (_runDetached.load()) {
    if (auto error = _launch(true, -1)) {
      return _fail(error);
    }
    startReaperThread(_child);
    std::lock_guard<std::mutex> lock(_mutex);
    _output = String(kNoOutputInDetachedMode);
    return 0;
  }
  int fds[2] = {-1, -1};
  if (!openPipe(fds)) {
    return _fail(makeError(String("ZDTask::execute: unable to create the output pipe: ") +
                           systemErrorDescription(errno)));
  }
  auto error = _launch(false, fds[1]);
  ::close(fds[1]); // the child holds its own copy; our reads end when the child's copies close
  if (error) {
    ::close(fds[0]);
    return _fail(error);
  }
  uint64_t dropped = 0;
  std::string const bytes =
      readUntilChildEnds(fds[0], *_child, static_cast<pid_t>(processIdentifier()), _outputLimit.load(),
                         _outputHeadLimit.load(), dropped);
  _droppedOutputBytes.store(dropped);
  ::close(fds[0]);
  reap(*_child);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Linux tools write UTF-8 (a file name such as "thèse.tex" in a log); a byte that is not
    // reads as Latin-1, so decoding never fails. Kept as UTF-32, whose code points are reached
    // at once: callers cut the output into lines, and the lines of a UTF-8 text would each be
    // found again from its start (a tool may print megabytes).
    _output = String(String::stringFromUTF8WithLatin1Fallback(bytes.data(), bytes.size()).getU32Storage());
  }
  std::lock_guard<std::mutex> lock(_child->mutex);
  // A status that could not be collected is no success.
  return _child->reason == TerminationReason::None ? -1 : _child->status;
}

std::shared_ptr<BaseError<>> ZDTask::_launch(bool detached, int outputFd) {
  std::string const path = _executablePath.getStdString();
  std::string const folder = _currentDirectory.getStdString();
  if (path.empty()) {
    return makeError("ZDTask::execute: no executable path was given");
  }
  NativeTexts argv;
  argv.texts.push_back(path);
  for (String const& argument : _arguments) {
    argv.texts.push_back(argument.getStdString());
  }
  NativeTexts envp;
  if (_environment) {
    for (auto const& [name, value] : *_environment) {
      std::string nativeName = name.getStdString();
      if (nativeName.empty() || nativeName.find('=') != std::string::npos || taskHoldsNul(nativeName)) {
        return launchFailure(path, "the environment name '" + name + String("' is not valid"));
      }
      envp.texts.push_back(nativeName + "=" + value.getStdString());
    }
  }
  bool nul = taskHoldsNul(path) || taskHoldsNul(folder);
  for (std::string const& text : argv.texts) {
    nul = nul || taskHoldsNul(text);
  }
  for (std::string const& text : envp.texts) {
    nul = nul || taskHoldsNul(text);
  }
  if (nul) {
    return launchFailure(path, "the command holds the character U+0000");
  }
  argv.seal();
  envp.seal();

  SpawnDescriptions spawn;
  int result = spawn.status;
  if (result == 0) {
    result = describeChild(spawn, detached ? -1 : outputFd, _logStdError, folder);
  }
  if (result != 0) {
    return launchFailure(path, systemErrorDescription(result));
  }
  // Under the record's lock, so that cancel sees either no child or a recorded one.
  std::lock_guard<std::mutex> lock(_child->mutex);
  if (_child->cancelRequested) {
    _child->launchRefused = true;
    return makeError(String("ZDTask::execute: '" + path + "' was cancelled before it was launched"));
  }
  pid_t pid = 0;
  result = ::posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attributes, argv.pointers.data(),
                         _environment ? envp.pointers.data() : environ);
  if (result != 0) {
    return launchFailure(path, systemErrorDescription(result));
  }
  _child->pid = pid;
  _child->running = true;
  return nullptr;
}

int32_t ZDTask::_fail(std::shared_ptr<BaseError<>> error) {
  std::lock_guard<std::mutex> lock(_mutex);
  _launchError = std::move(error);
  return -1;
}

String ZDTask::output() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _output;
}

void ZDTask::cancel() {
  std::lock_guard<std::mutex> lock(_child->mutex);
  if (_child->pid == 0) {
    _child->cancelRequested = true; // not launched yet: the launch will be refused
    return;
  }
  if (!_child->running || _child->cancelRequested) {
    return;
  }
  _child->cancelRequested = true;
  _child->killDeadline = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(_child->graceSeconds));
  bool const interrupted = signalChild(_child->pid, SIGINT);
  bool const terminated = signalChild(_child->pid, SIGTERM);
  if (!interrupted || !terminated) {
    // An unreaped child can be signalled even once it has ended: something else in the process
    // has collected it, or it is no longer ours to signal. It is left to end by itself.
    cerr << "Exception when cancelling task '" << _executablePath << "'\n";
  }
}

bool ZDTask::wasCancelledBeforeLaunch() const {
  std::lock_guard<std::mutex> lock(_child->mutex);
  return _child->launchRefused;
}

void ZDTask::setTerminationGrace(double seconds) {
  std::lock_guard<std::mutex> lock(_child->mutex);
  _child->graceSeconds = seconds > 0 ? seconds : 0;
}

bool ZDTask::isRunning() const {
  std::lock_guard<std::mutex> lock(_child->mutex);
  return _child->running;
}

int32_t ZDTask::processIdentifier() const {
  std::lock_guard<std::mutex> lock(_child->mutex);
  return _child->pid;
}

ZDTask::TerminationReason ZDTask::terminationReason() const {
  std::lock_guard<std::mutex> lock(_child->mutex);
  return _child->reason;
}

int32_t ZDTask::terminationStatus() const {
  std::lock_guard<std::mutex> lock(_child->mutex);
  return _child->status;
}

String ZDTask::terminationReasonString() const {
  switch (terminationReason()) {
  case TerminationReason::Exit:
    return String("NSTaskTerminationReasonExit");
  case TerminationReason::UncaughtSignal:
    return String("NSTaskTerminationReasonUncaughtSignal");
  case TerminationReason::None:
    break;
  }
  return String();
}

std::shared_ptr<BaseError<>> ZDTask::launchError() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _launchError;
}

} // namespace hxc
