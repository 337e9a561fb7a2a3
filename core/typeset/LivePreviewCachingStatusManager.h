// zd::LivePreviewCachingStatusManager: whether the live preview keeps up with typing. Every live
// run is registered when it starts and deregistered when its completion has been handled; a run
// still going 0.2 seconds after it began is overdue. The status is true while at least one
// overdue run has not ended. It is reported to the status callback on the application queue
// whenever a run becomes overdue and whenever a run ends (also when it did not change: the
// receiver filters repeats); nothing is reported when a run begins.
//
// Always owned by a shared pointer: the delayed checks and the reports hold the manager. Every
// operation may be called from any thread; the manager takes only its own mutex and never calls
// back synchronously, so a caller may hold its own lock around begin and end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace hxc {
class Queue;
} // namespace hxc

namespace zd {

class LivePreviewCachingStatusManager : public std::enable_shared_from_this<LivePreviewCachingStatusManager> {
public:
  using StatusCallback = std::function<void(bool)>;
  static constexpr double kOverdueSeconds = 0.2;

  LivePreviewCachingStatusManager() = default;
  LivePreviewCachingStatusManager(LivePreviewCachingStatusManager const&) = delete;
  LivePreviewCachingStatusManager& operator=(LivePreviewCachingStatusManager const&) = delete;

  // Stores the callback; ids start at 0. Checks and reports go to `queue` (null: the
  // application queue).
  void safeInit(StatusCallback const& callback, std::shared_ptr<hxc::Queue> queue = nullptr);

  // A live run starts: its id, and a check of it 0.2 seconds later.
  [[nodiscard]] uint64_t beginLiveTypeset();
  // The run's completion was handled, whatever its outcome; reports the status.
  void endLiveTypeset(uint64_t identifier);
  // The delayed check: a run still running becomes overdue and the status is reported; a run
  // that already ended changes nothing.
  void typesetPotentiallyOutOfTime(uint64_t identifier);

private:
  void _updateCachingStatus();
  void _dispatch(double delay, std::function<void()> block);

  std::mutex _mutex;
  uint64_t _nextId = 0;
  std::set<uint64_t> _overdueIds;
  std::set<uint64_t> _runningIds;
  StatusCallback _statusCallback;
  std::shared_ptr<hxc::Queue> _queue;
};

} // namespace zd
