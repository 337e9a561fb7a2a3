// hxc::RunLoopWait: the counted wait over the main loop or a condition variable.
#include "common/platform/RunLoopWait.h"

#include <chrono>
#include <limits>

#include "common/core/StringFormat.h"
#include "common/core/Streams.h"
#include "common/platform/Dispatch.h"
#include "common/platform/MainLoop.h"
#include "common/core/Time.h"

namespace hxc {

namespace {

int64_t waitSaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

} // namespace

RunLoopWait& RunLoopWait::shared() {
  static auto* const instance = new RunLoopWait();
  return *instance;
}

int64_t RunLoopWait::count() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _count;
}

void RunLoopWait::_adjustCount(int64_t delta, uint64_t& generationBefore, bool& settled) {
  // Caller holds _mutex. settled: the count fell from above zero to zero or below.
  bool const wasPending = _count > 0;
  generationBefore = _generation;
  _count = waitSaturatingAdd(_count, delta);
  settled = wasPending && _count <= 0;
  if (settled) {
    ++_generation;
  }
}

bool RunLoopWait::_generationMovedFrom(uint64_t generation) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _generation != generation;
}

void RunLoopWait::startRunloop() { startRunloopStopCount(1); }

void RunLoopWait::startRunloopStopCount(int64_t n) {
  std::unique_lock<std::mutex> lock(_mutex);
  uint64_t generation = 0;
  bool settled = false;
  _adjustCount(n, generation, settled);
  if (settled) {
    // A negative n settled the waits in progress; this call has nothing to wait for.
    lock.unlock();
    _condition.notify_all();
    MainLoop::shared().wake();
    return;
  }
  if (_count <= 0) {
    return;
  }
  generation = _generation;
  if (MainLoop::isMainThread()) {
    lock.unlock();
    (void)MainLoop::shared().runUntil([this, generation] { return _generationMovedFrom(generation); });
    return;
  }
  _condition.wait(lock, [this, generation] { return _generation != generation; });
}

void RunLoopWait::stopRunloop() {
  uint64_t generation = 0;
  bool settled = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _adjustCount(-1, generation, settled);
    if (settled) {
      // Under the lock: a waiter that sees the count settle may destroy a private instance.
      _condition.notify_all();
    }
  }
  if (settled) {
    // The main loop looks at its conditions again once it has run this block.
    DispatchQueue::main()->async([] {});
  }
}

void RunLoopWait::startTimedRunLoop(double seconds) {
  cerr << sprintF(String("%f second delay start"), seconds).getStdString() << '\n';
  DispatchQueue::main()->after(nanosecondsFromSeconds(seconds), [this, seconds] {
    cerr << sprintF(String("%f second delay stop"), seconds).getStdString() << '\n';
    stopRunloop();
  });
  startRunloop();
}

} // namespace hxc
