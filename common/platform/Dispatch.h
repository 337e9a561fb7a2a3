// hxc::DispatchQueue and hxc::DispatchExecutor: our own stand-in for the platform's dispatch
// library: serial queues run by an elastic pool of worker threads, a timer heap for delayed
// blocks, and the main queue, whose blocks the main loop (MainLoop.h) runs on the main thread.
//
// Guarantees kept (the ones the queue backends rely on):
//  1. A serial queue runs its blocks one at a time, in submission order. Everything a block
//     did is visible to the next block of the same queue.
//  2. A delayed block joins the end of its queue once its time has passed, never earlier.
//  3. A queue outlives the blocks pending on it (pending work and timers hold it), so a
//     caller may release its last pointer right after submitting.
//  4. The main queue's blocks run on the main thread, between events of the main loop; a
//     nested run of the loop inside one of its blocks runs later blocks (re-entrantly).
// Not promised: which worker thread runs a non-main queue; it may change between blocks.
//
// Workers: a queue with work takes one worker until it is empty again; a new worker is started
// whenever a queue gets work and no worker is idle, so a block that blocks never starves
// another queue. Idle workers end after a few seconds. An exception escaping a block ends the
// process, as it would with the platform's library.
//
// Ownership: queues and executors are always owned by shared pointers. The process-wide
// executor and the main queue are made on first use and never destroyed. An executor with a
// manual clock (tests) fires its timers only when advanceManualClock moves its clock; a timer
// left pending holds its queue, which holds the executor, so such a test lets its timers fire
// (advancing to nanoseconds::max() fires every one) before it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hxc {

class DispatchExecutor;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
  using Block = std::function<void()>;

  // Only the executor makes queues (the token keeps the constructor out of reach).
  struct PrivateToken {
    explicit PrivateToken() = default;
  };
  DispatchQueue(PrivateToken, std::shared_ptr<DispatchExecutor> executor, bool isMain);
  DispatchQueue(DispatchQueue const&) = delete;
  DispatchQueue& operator=(DispatchQueue const&) = delete;

  // A new anonymous serial queue on the process-wide executor.
  [[nodiscard]] static std::shared_ptr<DispatchQueue> createSerial();
  // The queue whose blocks the main loop runs on the main thread.
  [[nodiscard]] static std::shared_ptr<DispatchQueue> const& main();

  // Appends the block; any thread. The block must not be empty (std::bad_function_call where it
  // would run).
  void async(Block block);
  // Appends the block once the delay has passed on the executor's clock; a delay of zero or
  // less is async.
  void after(std::chrono::nanoseconds delay, Block block);

  [[nodiscard]] bool isMain() const { return _isMain; }
  // True while one of this queue's blocks runs on the calling thread.
  [[nodiscard]] bool isCurrent() const;
  [[nodiscard]] std::shared_ptr<DispatchExecutor> const& executor() const { return _executor; }

  // The main loop's hook: runs the oldest pending block, if any, on the calling thread (the
  // main thread); false when nothing was pending.
  bool performNextBlock();
  // The executor's hook: runs blocks on the calling worker until the queue is empty.
  void drain();

private:
  std::shared_ptr<DispatchExecutor> const _executor;
  bool const _isMain;
  std::mutex _mutex;
  std::deque<Block> _blocks; // guarded by _mutex
  bool _scheduled = false;   // guarded by _mutex: handed to the executor and not yet drained
};

class DispatchExecutor : public std::enable_shared_from_this<DispatchExecutor> {
public:
  struct PrivateToken {
    explicit PrivateToken() = default;
  };
  DispatchExecutor(PrivateToken, bool manualClock);
  DispatchExecutor(DispatchExecutor const&) = delete;
  DispatchExecutor& operator=(DispatchExecutor const&) = delete;

  // The process-wide executor on the monotonic clock.
  [[nodiscard]] static std::shared_ptr<DispatchExecutor> const& shared();
  // A private executor whose clock stands still until advanceManualClock moves it (tests
  // drive delays with it instead of sleeping).
  [[nodiscard]] static std::shared_ptr<DispatchExecutor> createWithManualClock();

  [[nodiscard]] std::shared_ptr<DispatchQueue> createSerialQueue();

  // The executor's clock: the monotonic clock, or the manual one.
  [[nodiscard]] std::chrono::nanoseconds now();
  // Manual clock only (ignored otherwise): moves the clock on and, before returning, appends
  // every block whose time has come to its queue, earliest first.
  void advanceManualClock(std::chrono::nanoseconds step);

  // Blocks whose time has not yet come, for tests.
  [[nodiscard]] uint64_t pendingTimerCount();
  // Worker threads alive (busy or idle), for tests.
  [[nodiscard]] uint64_t workerCount();

  // DispatchQueue's hooks: the queue has work and no worker; a delayed block.
  void schedule(std::shared_ptr<DispatchQueue> queue);
  void addTimer(std::chrono::nanoseconds delay, std::shared_ptr<DispatchQueue> queue,
                DispatchQueue::Block block);

private:
  struct IdleWorker {
    std::condition_variable condition;
    bool claimed = false;
  };
  struct Timer {
    int64_t deadline; // nanoseconds on the executor's clock
    uint64_t sequence; // ties keep submission order
    std::shared_ptr<DispatchQueue> queue;
    DispatchQueue::Block block;
  };
  struct LaterTimerFirst {
    bool operator()(Timer const& a, Timer const& b) const;
  };

  static void _workerLoop(std::shared_ptr<DispatchExecutor> executor);
  void _startWorker();
  void _timerLoop();
  std::vector<Timer> _takeDueTimers(int64_t now); // caller holds _timerMutex

  bool const _manualClock;

  // Workers. Invariant: an idle worker is listed in _idle exactly while it waits unclaimed.
  std::mutex _mutex;
  std::deque<std::shared_ptr<DispatchQueue>> _ready;
  std::vector<IdleWorker*> _idle;
  uint64_t _workerCount = 0;

  // Timers; never held together with _mutex or a queue's mutex.
  std::mutex _timerMutex;
  std::condition_variable _timerCondition;
  std::vector<Timer> _timers; // a heap under LaterTimerFirst: the earliest deadline on top
  uint64_t _timerSequence = 0;
  bool _timerThreadStarted = false;
  int64_t _manualNow = 0;
};

} // namespace hxc
