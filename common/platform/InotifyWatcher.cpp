// hxc::InotifyWatcher: an inotify instance with one watch, read on the main loop.
#include "common/platform/InotifyWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "common/platform/MainLoop.h"

namespace hxc {

// Lives as long as the main loop may still call it: the loop's handler holds it.
struct InotifyWatcher::State {
  int queueFd = -1;
  uint32_t mask = 0;
  std::function<void()> handler;
  std::mutex callMutex; // held while the handler runs (invariant 2)
  std::atomic<bool> stopped{false};

  State() = default;
  State(State const&) = delete;
  State& operator=(State const&) = delete;
  ~State() {
    if (queueFd >= 0) {
      ::close(queueFd);
    }
  }

  void onReadable();
};

namespace {

// A folder reports changes of its entries; a file reports writes to it.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kFileMask = IN_MODIFY;

// Reads every pending event; true when one of them is a reported change. IN_IGNORED (the item
// itself went away) is not one; a lost-events overflow is, since anything may have changed.
// A read error other than "nothing more" counts as a change, as a missed event would.
bool drainEvents(int fd, uint32_t mask) {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  for (;;) {
    ssize_t const n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN) {
      return true;
    }
    if (n <= 0) {
      return changed;
    }
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + offset, sizeof event);
      changed = changed || (event.mask & (mask | IN_Q_OVERFLOW)) != 0;
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

// Adds the watch to the item the descriptor holds, so that the item checked is the item
// watched even if the path changes meanwhile; without /proc, by the path itself.
int addWatch(int queueFd, int pathFd, char const* path, uint32_t mask) {
  std::string const held = "/proc/self/fd/" + std::to_string(pathFd);
  int const watch = ::inotify_add_watch(queueFd, held.c_str(), mask);
  if (watch >= 0 || errno != ENOENT) {
    return watch;
  }
  return ::inotify_add_watch(queueFd, path, mask);
}

} // namespace

void InotifyWatcher::State::onReadable() {
  if (!drainEvents(queueFd, mask)) {
    return;
  }
  std::lock_guard<std::mutex> lock(callMutex);
  if (!stopped.load()) {
    handler();
  }
}

InotifyWatcher::~InotifyWatcher() { stop(); }

InotifyWatcher::Step InotifyWatcher::start(char const* path, std::function<void()> onChange) {
  stop();
  // O_PATH opens for naming only: it needs no read permission on the item.
  int const pathFd = ::open(path, O_PATH | O_CLOEXEC);
  if (pathFd < 0) {
    return Step::OpeningPath;
  }
  struct stat info {};
  bool const isFolder = ::fstat(pathFd, &info) == 0 && S_ISDIR(info.st_mode);
  int const queueFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (queueFd < 0) {
    ::close(pathFd);
    return Step::CreatingQueue;
  }
  uint32_t const mask = isFolder ? kFolderMask : kFileMask;
  int const watch = addWatch(queueFd, pathFd, path, mask);
  // The watch needs no open descriptor, and holding one would keep the volume busy.
  ::close(pathFd);
  if (watch < 0) {
    ::close(queueFd);
    return Step::AddingWatch;
  }
  auto state = std::make_shared<State>();
  state->queueFd = queueFd;
  state->mask = mask;
  state->handler = std::move(onChange);
  _sourceId = MainLoop::shared().addSource(queueFd, POLLIN, [state](short) { state->onReadable(); });
  _state = std::move(state);
  return Step::Done;
}

void InotifyWatcher::stop() {
  if (!_state) {
    return;
  }
  MainLoop::shared().removeSource(_sourceId);
  _state->stopped.store(true);
  if (!MainLoop::isMainThread()) {
    // A call that the main loop had already begun finishes before this returns.
    std::lock_guard<std::mutex> wait(_state->callMutex);
  }
  _state.reset();
  _sourceId = 0;
}

} // namespace hxc
