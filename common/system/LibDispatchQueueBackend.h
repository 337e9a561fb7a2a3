// hxc::LibDispatchQueueBackend: the queue backend over one serial dispatch queue: the main
// queue for the application queue, an anonymous serial queue for every other queue.
//
// Blocks run one at a time in submission order, on whatever thread the dispatch queue uses
// (the main thread for the main queue). A kill lets every block already submitted run, then
// calls the kill closures on the dispatch queue itself, without blocking the caller.
//
// States (mutex-guarded): running (0) -> killing (1): first killAndCall, which queues the
// clean-up behind the submitted blocks -> killed (2): handleCleanup, which calls the collected
// closures in order. A kill closure given to a killed backend runs on a new thread.
// Always owned by shared pointers: the clean-up block holds the backend until it has run.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/system/QueueBackend.h"

namespace hxc {

class DispatchQueue;

class LibDispatchQueueBackend : public QueueBackend,
                                public std::enable_shared_from_this<LibDispatchQueueBackend> {
public:
  LibDispatchQueueBackend() = default;
  LibDispatchQueueBackend(LibDispatchQueueBackend const&) = delete;
  LibDispatchQueueBackend& operator=(LibDispatchQueueBackend const&) = delete;

  // Keeps the dispatch queue; status running. Cannot fail.
  void safeInit(std::shared_ptr<DispatchQueue> platformQueue);

  // Submits the block at once, or after the delay (seconds, truncated to whole nanoseconds);
  // takes no lock and ignores the status and the cancel block.
  void dispatchTask(BackgroundTask const& task) override;
  void killAndCall(std::function<void()> fn) override;
  [[nodiscard]] int status() override;

  // The clean-up step, run on the dispatch queue behind every block submitted before the kill.
  void handleCleanup();

  [[nodiscard]] std::shared_ptr<DispatchQueue> const& platformQueue() const { return _platformQueue; }

private:
  std::shared_ptr<DispatchQueue> _platformQueue;
  std::mutex _mutex;
  int _status = kStatusRunning;                 // guarded by _mutex
  std::vector<std::function<void()>> _closures; // guarded by _mutex
};

} // namespace hxc
