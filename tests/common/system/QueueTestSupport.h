// Helpers for the tests of queues, threads and loops: bounded waits on conditions, so a fault
// fails a test instead of hanging it, and never a check that something was fast.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "common/platform/Dispatch.h"
#include "common/system/LibDispatchQueueBackend.h"
#include "common/system/PThreadQueueBackend.h"
#include "common/system/PThreadQueueCore.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace hxc::testing {

// Generous: only a broken queue takes this long.
inline constexpr std::chrono::seconds kPatience{10};

// Polls the condition until it holds or the patience runs out; answers whether it held.
inline bool waitUntil(std::function<bool()> const& condition, std::chrono::nanoseconds patience = kPatience) {
  auto const deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the work on a thread of its own and answers whether it returned within the patience.
// A thread that does not return is left behind (the test has failed by then).
inline bool completesWithin(std::function<void()> work, std::chrono::nanoseconds patience = kPatience) {
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
  std::future<void> done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  return done.wait_for(patience) == std::future_status::ready;
}

// A queue over a dispatch backend on the given dispatch queue, registered with the manager
// (tests use a private manager: killing the shared one would end every later test's queues).
inline std::shared_ptr<Queue> makeDispatchBackedQueue(std::shared_ptr<QueueManager> manager,
                                                      std::shared_ptr<DispatchQueue> platformQueue) {
  auto backend = std::make_shared<LibDispatchQueueBackend>();
  backend->safeInit(std::move(platformQueue));
  auto queue = std::make_shared<Queue>();
  queue->safeInit(backend, std::move(manager));
  return queue;
}

// A queue over a thread-pool backend on the given pool.
inline std::shared_ptr<Queue> makePoolBackedQueue(std::shared_ptr<QueueManager> manager,
                                                  std::shared_ptr<PThreadQueueCore> pool,
                                                  uint64_t stackSize = PThreadQueueBackend::kDefaultStackSize) {
  auto backend = std::make_shared<PThreadQueueBackend>();
  backend->safeInit(stackSize, std::move(pool));
  auto queue = std::make_shared<Queue>();
  queue->safeInit(backend, std::move(manager));
  return queue;
}

// A one-shot gate a test opens to let a blocked closure go on.
class TestGate {
public:
  // Notifies under the lock: a passer may destroy the gate as soon as it can see it open.
  void open() {
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
    _condition.notify_all();
  }
  // False when the gate stayed shut for the whole patience.
  bool pass(std::chrono::nanoseconds patience = kPatience) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _condition.wait_for(lock, patience, [this] { return _open; });
  }

private:
  std::mutex _mutex;
  std::condition_variable _condition;
  bool _open = false;
};

} // namespace hxc::testing
