// hxc::InotifyWatcher: one watch on the process's shared inotify instance, read on the main loop.
#include "common/platform/InotifyWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "common/platform/MainLoop.h"

namespace hxc {

// Lives as long as a watcher or a delivery under way holds it.
struct InotifyWatcher::State {
  int watch = -1;
  uint32_t mask = 0;
  std::function<void()> handler;
  std::mutex callMutex; // held while the handler runs (invariant 2)
  std::atomic<bool> stopped{false};

  State() = default;
  State(State const&) = delete;
  State& operator=(State const&) = delete;
};

namespace {

// A folder reports changes of its entries; a file reports writes to it.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kFileMask = IN_MODIFY;

// The process's one inotify instance (the per-user limit of instances is small and shared with
// the whole desktop): every watcher is one watch on it. Two watchers of the same item share the
// kernel's watch, which goes when the last of them stops. The instance is registered with the
// main loop once, when it is made, and stays for the life of the process.
class InotifyHub {
public:
  using StatePtr = std::shared_ptr<InotifyWatcher::State>;

  static InotifyHub& shared() {
    static auto* hub = new InotifyHub(); // never destroyed: the main loop may still call it
    return *hub;
  }

  // Adds the state's watch; the step that failed, or Done.
  InotifyWatcher::Step add(StatePtr const& state, int pathFd, char const* path) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_fd < 0) {
      int const fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd < 0) {
        return InotifyWatcher::Step::CreatingQueue;
      }
      _fd = fd;
      (void)MainLoop::shared().addSource(_fd, POLLIN, [](short) { InotifyHub::shared().onReadable(); });
    }
    // Adds to the mask of a watch another watcher may already hold on the same item.
    int const watch = addWatch(pathFd, path, state->mask | IN_MASK_ADD);
    if (watch < 0) {
      return InotifyWatcher::Step::AddingWatch;
    }
    state->watch = watch;
    _byWatch[watch].push_back(state);
    return InotifyWatcher::Step::Done;
  }

  void remove(StatePtr const& state) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto const found = _byWatch.find(state->watch);
    if (found == _byWatch.end()) {
      return; // the item went away and the kernel dropped the watch already
    }
    auto& states = found->second;
    states.erase(std::remove(states.begin(), states.end(), state), states.end());
    if (states.empty()) {
      _byWatch.erase(found);
      (void)::inotify_rm_watch(_fd, state->watch);
    }
  }

  // Reads every pending event and calls each watcher with a reported change once. IN_IGNORED
  // (the item itself went away) is no change; a lost-events overflow is one for everybody, as
  // is a read error other than "nothing more", since a missed event would be.
  void onReadable() {
    std::vector<StatePtr> toCall;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      alignas(inotify_event) char buffer[4096];
      bool everybody = false;
      for (;;) {
        ssize_t const n = ::read(_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n < 0 && errno != EAGAIN) {
          everybody = true;
          break;
        }
        if (n <= 0) {
          break;
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
          inotify_event event;
          std::memcpy(&event, buffer + offset, sizeof event);
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
          if ((event.mask & IN_Q_OVERFLOW) != 0) {
            everybody = true;
            continue;
          }
          auto const found = _byWatch.find(event.wd);
          if (found == _byWatch.end()) {
            continue;
          }
          for (auto const& state : found->second) {
            if ((event.mask & state->mask) != 0) {
              toCall.push_back(state);
            }
          }
          if ((event.mask & IN_IGNORED) != 0) {
            _byWatch.erase(found);
          }
        }
      }
      if (everybody) {
        for (auto const& [watch, states] : _byWatch) {
          toCall.insert(toCall.end(), states.begin(), states.end());
        }
      }
    }
    std::sort(toCall.begin(), toCall.end());
    toCall.erase(std::unique(toCall.begin(), toCall.end()), toCall.end());
    for (auto const& state : toCall) {
      std::lock_guard<std::mutex> lock(state->callMutex);
      if (!state->stopped.load()) {
        state->handler();
      }
    }
  }

  [[nodiscard]] size_t watchCount() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _byWatch.size();
  }

private:
  InotifyHub() = default;

  // Adds the watch to the item the descriptor holds, so that the item checked is the item
  // watched even if the path changes meanwhile; without /proc, by the path itself.
  int addWatch(int pathFd, char const* path, uint32_t mask) const {
    std::string const held = "/proc/self/fd/" + std::to_string(pathFd);
    int const watch = ::inotify_add_watch(_fd, held.c_str(), mask);
    if (watch >= 0 || errno != ENOENT) {
      return watch;
    }
    return ::inotify_add_watch(_fd, path, mask);
  }

  std::mutex _mutex;
  int _fd = -1;
  std::map<int, std::vector<StatePtr>> _byWatch; // guarded by _mutex
};

} // namespace

size_t InotifyWatcher::sharedWatchCount() { return InotifyHub::shared().watchCount(); }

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
  auto state = std::make_shared<State>();
  state->mask = isFolder ? kFolderMask : kFileMask;
  state->handler = std::move(onChange);
  Step const step = InotifyHub::shared().add(state, pathFd, path);
  // The watch needs no open descriptor, and holding one would keep the volume busy.
  ::close(pathFd);
  if (step == Step::Done) {
    _state = std::move(state);
  }
  return step;
}

void InotifyWatcher::stop() {
  if (!_state) {
    return;
  }
  InotifyHub::shared().remove(_state);
  _state->stopped.store(true);
  if (!MainLoop::isMainThread()) {
    // A call that the main loop had already begun finishes before this returns.
    std::lock_guard<std::mutex> wait(_state->callMutex);
  }
  _state.reset();
}

} // namespace hxc
