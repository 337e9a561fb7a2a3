// hxc::RunLoopWait: a counted wait for asynchronous completions. A caller starts the work,
// whose completion calls stopRunloop, then calls startRunloop, which returns once the stops
// have come, whatever the order of start and stop. On the main thread the wait runs the main
// loop (so the main queue and the sources are served meanwhile); elsewhere it sleeps on a
// condition variable.
//
// The count is starts added minus stops received. When it falls from above zero to zero or
// below, every wait then in progress on the instance ends: a wait started inside another
// (nested on the main thread, or on another thread) never leaves the earlier one hanging, and
// no wait ends before the stops owed to every wait in progress have arrived. Independent waits
// that must not hold each other up use separate instances.
//
// Threads: every operation may be called from any thread. Ownership: shared() lives for the
// whole process. A private instance must outlive every call on it, except that the waiter may
// destroy it as soon as its wait returns: the stop that ended the wait no longer touches it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hxc {

class RunLoopWait {
public:
  RunLoopWait() = default;
  RunLoopWait(RunLoopWait const&) = delete;
  RunLoopWait& operator=(RunLoopWait const&) = delete;

  // The process-wide instance, made on first use.
  [[nodiscard]] static RunLoopWait& shared();

  // startRunloopStopCount(1).
  void startRunloop();
  // Adds n to the count; when it is then above zero, waits until it falls to zero or below.
  // Returns at once when enough stops had already arrived.
  void startRunloopStopCount(int64_t n);
  // Subtracts one; when that brings the count from above zero to zero, ends every wait in
  // progress (posting to the main queue so a waiting main loop looks again). Never blocks
  // beyond a short mutex.
  void stopRunloop();
  // Logs "%f second delay start", arranges a stop on the main queue after that many seconds
  // (logging "%f second delay stop"), then waits for it. A debugging aid.
  void startTimedRunLoop(double seconds);

  // Starts minus stops, for tests.
  [[nodiscard]] int64_t count();

private:
  void _adjustCount(int64_t delta, uint64_t& generationBefore, bool& settled);
  [[nodiscard]] bool _generationMovedFrom(uint64_t generation);

  std::mutex _mutex;
  std::condition_variable _condition;
  int64_t _count = 0;       // guarded by _mutex
  uint64_t _generation = 0; // guarded by _mutex; moves on each time the count settles
};

} // namespace hxc
