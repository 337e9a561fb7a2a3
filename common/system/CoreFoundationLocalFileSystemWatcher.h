// hxc::CoreFoundationLocalFileSystemWatcher: watches one existing local file or folder and
// calls a handler on the main thread whenever something is written to it: for a file, a write
// to the file; for a folder, an entry created, removed or renamed inside it. Changes of the
// watched item itself (removal, renaming, attributes) are not reported, and changes that come
// before the main loop calls back coalesce into one call.
//
// States:
//   idle -> watching: init (success)
//   idle -> idle: init (failure; the handler is then never called)
//   watching -> stopped: destruction
// The platform half (InotifyWatcher) owns the descriptors and the main-loop registration.
//
// Ownership: held by shared pointer (made with hxc::makeShared). Threads: init may run on any
// thread; the handler runs on the main thread while the main loop runs (MainLoop.h). Once the
// destructor has returned the handler is never called again; a watcher destroyed off the main
// thread waits for a call already under way (so the handler must not wait for that thread).
// The watcher takes no other lock.
#pragma once

#include <functional>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class InotifyWatcher;

class CoreFoundationLocalFileSystemWatcher {
public:
  // Empty path and handler; nothing is watched.
  CoreFoundationLocalFileSystemWatcher();
  ~CoreFoundationLocalFileSystemWatcher();
  CoreFoundationLocalFileSystemWatcher(CoreFoundationLocalFileSystemWatcher const&) = delete;
  CoreFoundationLocalFileSystemWatcher& operator=(CoreFoundationLocalFileSystemWatcher const&) = delete;

  // Keeps the path and the handler (also on failure) and starts watching. Errors, checked in
  // this order: "Cannot watch blank path.", "Cannot watch a path when there is not change
  // handler.", "Cannot watch a path that does not exist.", then "Failed to setup the watcher
  // (5)." (the item cannot be opened), "(4)." (no event queue), "(3)." (the watch is refused).
  // The platform's "(2)." and "(1)." (wrapping the queue for the run loop) cannot arise here:
  // registering with the main loop does not fail.
  // Called once per watcher; a second call stops the first watch before anything else.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(String const& path, std::function<void()> handler);

  [[nodiscard]] String const& path() const { return _path; }
  [[nodiscard]] bool isWatching() const;

private:
  String _path;
  std::function<void()> _handler;
  std::unique_ptr<InotifyWatcher> _watcher; // declared last: stops before the handler goes
};

} // namespace hxc
