// Benchmarks of the serial queues: a burst of empty closures through a queue from createQueue
// (and through the bare dispatch queue under it), and the round trip of a closure from the
// main loop to a background queue and back. Yardstick: one std::thread draining a
// mutex-and-condition-variable queue of std::function, doing the same work.
//
// The round trips pump the main loop, so they must run on the process's first thread (Google
// Benchmark runs single-threaded benchmarks there).
//
// Typical figures (Release, 8 shared cores under heavy load, so compare rows, not machines):
// 1M empty closures through a created queue 275-325 ms (3.2-3.8 M/s), through the bare
// dispatch queue 105-190 ms, through the yardstick 135-280 ms; a round trip to a background
// queue and back to the main loop 15-37 us, the yardstick's 22-36 us.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/platform/Dispatch.h"
#include "common/platform/MainLoop.h"
#include "common/system/CounterSemaphore.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace {

// The yardstick: the simplest correct serial queue the standard library gives.
class StdThreadQueue {
public:
  StdThreadQueue() : _thread([this] { _run(); }) {}
  ~StdThreadQueue() {
    post(nullptr);
    _thread.join();
  }
  // A null closure ends the thread.
  void post(std::function<void()> closure) {
    std::lock_guard<std::mutex> lock(_mutex);
    _closures.push_back(std::move(closure));
    _condition.notify_one();
  }
  // Runs closures posted to this queue on the calling thread until one of them sets done.
  void runUntil(std::atomic<bool> const& done) {
    while (!done.load()) {
      std::function<void()> closure;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _condition.wait(lock, [this] { return !_closures.empty(); });
        closure = std::move(_closures.front());
        _closures.pop_front();
      }
      closure();
    }
  }

private:
  void _run() {
    for (;;) {
      std::function<void()> closure;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _condition.wait(lock, [this] { return !_closures.empty(); });
        closure = std::move(_closures.front());
        _closures.pop_front();
      }
      if (!closure) {
        return;
      }
      closure();
    }
  }

  std::mutex _mutex;
  std::condition_variable _condition;
  std::deque<std::function<void()>> _closures;
  std::thread _thread;
};

// A queue of closures the benchmark thread itself drains: the yardstick's "main loop".
class StdCallerQueue {
public:
  void post(std::function<void()> closure) {
    std::lock_guard<std::mutex> lock(_mutex);
    _closures.push_back(std::move(closure));
    _condition.notify_one();
  }
  void runOne() {
    std::function<void()> closure;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _condition.wait(lock, [this] { return !_closures.empty(); });
      closure = std::move(_closures.front());
      _closures.pop_front();
    }
    closure();
  }

private:
  std::mutex _mutex;
  std::condition_variable _condition;
  std::deque<std::function<void()>> _closures;
};

void BM_QueueDispatchEmptyClosures(benchmark::State& state) {
  auto const count = static_cast<uint64_t>(state.range(0));
  auto queue = hxc::QueueManager::createQueue();
  std::atomic<uint64_t> ran{0};
  for (auto _ : state) {
    auto done = hxc::CounterSemaphore::create();
    for (uint64_t i = 0; i < count; ++i) {
      queue->dispatch([] {});
    }
    queue->dispatch([done, &ran] {
      ran.fetch_add(1, std::memory_order_relaxed);
      done->signal();
    });
    done->wait(1);
  }
  if (ran.load() != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("the last closure did not run once per iteration");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_DispatchQueueAsyncEmptyBlocks(benchmark::State& state) {
  auto const count = static_cast<uint64_t>(state.range(0));
  auto queue = hxc::DispatchQueue::createSerial();
  for (auto _ : state) {
    auto done = hxc::CounterSemaphore::create();
    for (uint64_t i = 0; i < count; ++i) {
      queue->async([] {});
    }
    queue->async([done] { done->signal(); });
    done->wait(1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_StdThreadQueueEmptyClosures(benchmark::State& state) {
  auto const count = static_cast<uint64_t>(state.range(0));
  StdThreadQueue queue;
  for (auto _ : state) {
    auto done = hxc::CounterSemaphore::create();
    for (uint64_t i = 0; i < count; ++i) {
      queue.post([] {});
    }
    queue.post([done] { done->signal(); });
    done->wait(1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_MainLoopRoundTrip(benchmark::State& state) {
  if (!hxc::MainLoop::isMainThread()) {
    state.SkipWithError("needs the main thread");
    return;
  }
  auto background = hxc::QueueManager::createQueue();
  auto application = hxc::QueueManager::applicationQueue();
  uint64_t trips = 0;
  for (auto _ : state) {
    bool back = false; // set and read on the main thread only
    background->dispatch([application, &back] { application->dispatch([&back] { back = true; }); });
    if (!hxc::MainLoop::shared().runUntil([&back] { return back; })) {
      state.SkipWithError("the main loop did not run");
      return;
    }
    ++trips;
  }
  benchmark::DoNotOptimize(trips);
  state.SetItemsProcessed(static_cast<int64_t>(trips));
}

void BM_StdThreadRoundTrip(benchmark::State& state) {
  StdThreadQueue background;
  StdCallerQueue caller;
  uint64_t trips = 0;
  for (auto _ : state) {
    bool back = false;
    background.post([&caller, &back] { caller.post([&back] { back = true; }); });
    while (!back) {
      caller.runOne();
    }
    ++trips;
  }
  benchmark::DoNotOptimize(trips);
  state.SetItemsProcessed(static_cast<int64_t>(trips));
}

BENCHMARK(BM_QueueDispatchEmptyClosures)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->MinWarmUpTime(0.2)->UseRealTime();
BENCHMARK(BM_DispatchQueueAsyncEmptyBlocks)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->MinWarmUpTime(0.2)->UseRealTime();
BENCHMARK(BM_StdThreadQueueEmptyClosures)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->MinWarmUpTime(0.2)->UseRealTime();
BENCHMARK(BM_MainLoopRoundTrip)->MinWarmUpTime(0.2)->UseRealTime();
BENCHMARK(BM_StdThreadRoundTrip)->MinWarmUpTime(0.2)->UseRealTime();

} // namespace
