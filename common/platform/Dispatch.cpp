// hxc::DispatchQueue and hxc::DispatchExecutor: serial queues over an elastic worker pool, a
// timer heap and the main queue.
#include "common/platform/Dispatch.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

#include "common/core/Streams.h"
#include "common/platform/MainLoop.h"

namespace hxc {

namespace {

// How long an idle worker waits for work before it ends.
constexpr std::chrono::seconds kIdleWorkerLifetime{5};
// The timer thread never sleeps longer than this at once, so a deadline far in the future
// never reaches the clock arithmetic of the condition variable.
constexpr std::chrono::hours kLongestTimerSleep{1};

// The queue whose block runs on this thread, for isCurrent; restored after nested runs.
thread_local DispatchQueue const* tCurrentQueue = nullptr;

class CurrentQueueScope {
public:
  explicit CurrentQueueScope(DispatchQueue const* queue) : _previous(tCurrentQueue) {
    tCurrentQueue = queue;
  }
  ~CurrentQueueScope() { tCurrentQueue = _previous; }
  CurrentQueueScope(CurrentQueueScope const&) = delete;
  CurrentQueueScope& operator=(CurrentQueueScope const&) = delete;

private:
  DispatchQueue const* _previous;
};

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

} // namespace

// ---- DispatchQueue ----

DispatchQueue::DispatchQueue(PrivateToken, std::shared_ptr<DispatchExecutor> executor, bool isMain)
    : _executor(std::move(executor)), _isMain(isMain) {}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial() {
  return DispatchExecutor::shared()->createSerialQueue();
}

std::shared_ptr<DispatchQueue> const& DispatchQueue::main() {
  // Never destroyed: blocks may still arrive from detached threads while the process exits.
  static auto* const queue = new std::shared_ptr<DispatchQueue>(
      std::make_shared<DispatchQueue>(PrivateToken(), DispatchExecutor::shared(), true));
  return *queue;
}

void DispatchQueue::async(Block block) {
  bool needsWorker = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _blocks.push_back(std::move(block));
    if (!_isMain && !_scheduled) {
      _scheduled = true;
      needsWorker = true;
    }
  }
  if (_isMain) {
    MainLoop::shared().wake();
  } else if (needsWorker) {
    _executor->schedule(shared_from_this());
  }
}

void DispatchQueue::after(std::chrono::nanoseconds delay, Block block) {
  if (delay.count() <= 0) {
    async(std::move(block));
    return;
  }
  _executor->addTimer(delay, shared_from_this(), std::move(block));
}

bool DispatchQueue::isCurrent() const { return tCurrentQueue == this; }

bool DispatchQueue::performNextBlock() {
  Block block;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_blocks.empty()) {
      return false;
    }
    block = std::move(_blocks.front());
    _blocks.pop_front();
  }
  CurrentQueueScope scope(this);
  block();
  // Released before the scope ends, so what the block captured dies "on" this queue.
  block = nullptr;
  return true;
}

void DispatchQueue::drain() {
  CurrentQueueScope scope(this);
  std::deque<Block> batch;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_blocks.empty()) {
        _scheduled = false;
        return;
      }
      batch.swap(_blocks);
    }
    // Blocks submitted meanwhile (even by these blocks) wait in _blocks for the next batch,
    // which keeps the order of submission.
    while (!batch.empty()) {
      Block block = std::move(batch.front());
      batch.pop_front();
      block();
    }
  }
}

// ---- DispatchExecutor ----

bool DispatchExecutor::LaterTimerFirst::operator()(Timer const& a, Timer const& b) const {
  if (a.deadline != b.deadline) {
    return a.deadline > b.deadline;
  }
  return a.sequence > b.sequence;
}

DispatchExecutor::DispatchExecutor(PrivateToken, bool manualClock) : _manualClock(manualClock) {}

std::shared_ptr<DispatchExecutor> const& DispatchExecutor::shared() {
  static auto* const executor =
      new std::shared_ptr<DispatchExecutor>(std::make_shared<DispatchExecutor>(PrivateToken(), false));
  return *executor;
}

std::shared_ptr<DispatchExecutor> DispatchExecutor::createWithManualClock() {
  return std::make_shared<DispatchExecutor>(PrivateToken(), true);
}

std::shared_ptr<DispatchQueue> DispatchExecutor::createSerialQueue() {
  return std::make_shared<DispatchQueue>(DispatchQueue::PrivateToken(), shared_from_this(), false);
}

std::chrono::nanoseconds DispatchExecutor::now() {
  if (_manualClock) {
    std::lock_guard<std::mutex> lock(_timerMutex);
    return std::chrono::nanoseconds(_manualNow);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

uint64_t DispatchExecutor::pendingTimerCount() {
  std::lock_guard<std::mutex> lock(_timerMutex);
  return _timers.size();
}

uint64_t DispatchExecutor::workerCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _workerCount;
}

void DispatchExecutor::schedule(std::shared_ptr<DispatchQueue> queue) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _ready.push_back(std::move(queue));
    if (!_idle.empty()) {
      IdleWorker* worker = _idle.back();
      _idle.pop_back();
      worker->claimed = true;
      worker->condition.notify_one();
      return;
    }
    ++_workerCount;
  }
  _startWorker();
}

void DispatchExecutor::_startWorker() {
  try {
    std::thread(&DispatchExecutor::_workerLoop, shared_from_this()).detach();
  } catch (std::system_error const& error) {
    // The work stays listed; a busy worker, or the worker started for the next queue that
    // gets work, takes it up.
    {
      std::lock_guard<std::mutex> lock(_mutex);
      --_workerCount;
    }
    cerr << "DispatchExecutor::schedule: unable to start a worker thread: " << error.what() << '\n';
  }
}

void DispatchExecutor::_workerLoop(std::shared_ptr<DispatchExecutor> executor) {
  IdleWorker self;
  std::unique_lock<std::mutex> lock(executor->_mutex);
  for (;;) {
    if (!executor->_ready.empty()) {
      std::shared_ptr<DispatchQueue> queue = std::move(executor->_ready.front());
      executor->_ready.pop_front();
      lock.unlock();
      queue->drain();
      queue.reset();
      lock.lock();
      continue;
    }
    self.claimed = false;
    executor->_idle.push_back(&self);
    if (!self.condition.wait_for(lock, kIdleWorkerLifetime, [&self] { return self.claimed; })) {
      // Unclaimed, so still listed: unlist before the record on this stack goes away.
      auto& idle = executor->_idle;
      idle.erase(std::find(idle.begin(), idle.end(), &self));
      --executor->_workerCount;
      return;
    }
  }
}

void DispatchExecutor::addTimer(std::chrono::nanoseconds delay, std::shared_ptr<DispatchQueue> queue,
                                DispatchQueue::Block block) {
  std::chrono::nanoseconds const current = now();
  bool startThread = false;
  {
    std::lock_guard<std::mutex> lock(_timerMutex);
    int64_t const deadline = saturatingAdd(current.count(), delay.count());
    _timers.push_back(Timer{deadline, ++_timerSequence, std::move(queue), std::move(block)});
    std::push_heap(_timers.begin(), _timers.end(), LaterTimerFirst());
    if (!_manualClock && !_timerThreadStarted) {
      _timerThreadStarted = true;
      startThread = true;
    }
  }
  _timerCondition.notify_one();
  if (startThread) {
    // Holds the executor for good; only the process-wide executor runs on the real clock.
    std::thread([executor = shared_from_this()] { executor->_timerLoop(); }).detach();
  }
}

std::vector<DispatchExecutor::Timer> DispatchExecutor::_takeDueTimers(int64_t now) {
  std::vector<Timer> due;
  while (!_timers.empty() && _timers.front().deadline <= now) {
    std::pop_heap(_timers.begin(), _timers.end(), LaterTimerFirst());
    due.push_back(std::move(_timers.back()));
    _timers.pop_back();
  }
  return due;
}

void DispatchExecutor::_timerLoop() {
  std::unique_lock<std::mutex> lock(_timerMutex);
  for (;;) {
    if (_timers.empty()) {
      _timerCondition.wait(lock);
      continue;
    }
    auto const current = std::chrono::steady_clock::now();
    int64_t const nowCount =
        std::chrono::duration_cast<std::chrono::nanoseconds>(current.time_since_epoch()).count();
    std::vector<Timer> due = _takeDueTimers(nowCount);
    if (due.empty()) {
      auto const wait = std::min<std::chrono::nanoseconds>(
          std::chrono::nanoseconds(_timers.front().deadline - nowCount), kLongestTimerSleep);
      _timerCondition.wait_for(lock, wait);
      continue;
    }
    lock.unlock();
    for (Timer& timer : due) {
      timer.queue->async(std::move(timer.block));
    }
    due.clear();
    lock.lock();
  }
}

void DispatchExecutor::advanceManualClock(std::chrono::nanoseconds step) {
  if (!_manualClock) {
    return;
  }
  std::vector<Timer> due;
  {
    std::lock_guard<std::mutex> lock(_timerMutex);
    _manualNow = saturatingAdd(_manualNow, step.count());
    due = _takeDueTimers(_manualNow);
  }
  for (Timer& timer : due) {
    timer.queue->async(std::move(timer.block));
  }
}

} // namespace hxc
