// hxc::InotifyWatcher: the platform half of the folder watcher: one inotify watch on one path,
// delivered through the main loop (MainLoop.h), standing in for a kernel event queue wrapped in
// a run-loop source. All watchers share the process's one inotify instance (the per-user limit
// of instances is small and shared with the desktop); watchers of the same item share the
// kernel's watch.
//
// What is reported: for a folder, an entry created, removed or renamed inside it; for a file, a
// write to it. Changes to the watched item itself (removal, renaming, attributes) are not.
// Every event pending when the main loop looks is read at once and gives one call, so writes
// that come before the loop calls back coalesce.
//
// States:
//   idle -> watching: start (success)
//   watching -> idle: stop, or destruction
// Invariants:
//  1. While watching, the inotify descriptor is registered with the main loop exactly once.
//  2. Once stop (or the destructor) has returned, the change handler is never called again:
//     on the main thread the main loop's removal guarantees it; on another thread stop waits
//     for a call under way to finish. (So a handler must not wait for a thread that is
//     stopping its own watcher.)
//
// Threads: start and stop may run on any thread, one at a time per watcher; the handler runs on
// the main thread. The descriptor is closed only when no call can still read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace hxc {

class InotifyWatcher {
public:
  // The step at which start failed, in the order the steps run.
  enum class Step : int32_t {
    Done = 0,          // watching
    OpeningPath = 1,   // the path cannot be opened
    CreatingQueue = 2, // no inotify instance could be made
    AddingWatch = 3,   // the kernel refused the watch
  };

  InotifyWatcher() = default;
  ~InotifyWatcher();
  InotifyWatcher(InotifyWatcher const&) = delete;
  InotifyWatcher& operator=(InotifyWatcher const&) = delete;

  // Starts watching the existing item at the path (UTF-8, symbolic links followed), calling
  // onChange on the main thread for each batch of changes. A watcher that is already watching
  // stops first.
  [[nodiscard]] Step start(char const* path, std::function<void()> onChange);
  void stop();

  [[nodiscard]] bool isWatching() const { return _state != nullptr; }
  // The kernel watches held on the shared instance (items watched by at least one watcher).
  [[nodiscard]] static size_t sharedWatchCount();

  struct State; // shared with the main loop's handler (InotifyWatcher.cpp)

private:
  std::shared_ptr<State> _state;
};

} // namespace hxc
