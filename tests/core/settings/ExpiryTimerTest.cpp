// The trailing-edge expiry timer: bursts of events give one callback on the application queue,
// immediate mode and the test build mode call back at once, and a killed queue fires nothing.
#include "core/settings/ExpiryTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/platform/MainLoop.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

using namespace std::chrono_literals;

// Callbacks may run on several threads at once (immediate mode), so everything is atomic.
struct Recorder {
  std::atomic<int> calls{0};
  std::atomic<bool> onMainThread{true};
  std::atomic<std::chrono::steady_clock::rep> lastTicks{0};

  [[nodiscard]] std::chrono::steady_clock::time_point last() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastTicks.load()));
  }
};

std::shared_ptr<ExpiryTimer> makeTimer(std::shared_ptr<Recorder> const& recorder, double delay, bool debounce) {
  auto timer = std::make_shared<ExpiryTimer>();
  timer->safeInit([recorder] {
    if (!hxc::MainLoop::isMainThread()) {
      recorder->onMainThread = false;
    }
    recorder->lastTicks = std::chrono::steady_clock::now().time_since_epoch().count();
    ++recorder->calls;
  });
  timer->setDelay(delay);
  timer->setImmediateInTestBuildMode(!debounce);
  return timer;
}

TEST(ExpiryTimer, BurstOfEventsFiresOnceAfterTheDelayOnTheApplicationQueue) {
  auto recorder = std::make_shared<Recorder>();
  auto timer = makeTimer(recorder, 0.3, true);
  auto const start = std::chrono::steady_clock::now();
  auto lastEvent = start;
  for (int i = 0; i < 3; ++i) {
    // Taken before the event, so the delay measured from it is never short of the real one
    // (a loaded machine may oversleep, which the end of the loop cannot tell).
    lastEvent = std::chrono::steady_clock::now();
    timer->eventHappened();
    std::this_thread::sleep_for(60ms);
  }
  EXPECT_EQ(recorder->calls.load(), 0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
  test::runMainLoopFor(400ms); // no second firing follows
  EXPECT_EQ(recorder->calls.load(), 1);
  EXPECT_TRUE(recorder->onMainThread.load());
  EXPECT_GE(recorder->last() - lastEvent, 290ms);
  EXPECT_GE(recorder->last() - start, 400ms);
}

TEST(ExpiryTimer, EventsFartherApartThanTheDelayEachFire) {
  auto recorder = std::make_shared<Recorder>();
  auto timer = makeTimer(recorder, 0.05, true);
  timer->eventHappened();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
  timer->eventHappened();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 2; }));
}

TEST(ExpiryTimer, ZeroDelayStillDefersToTheApplicationQueue) {
  auto recorder = std::make_shared<Recorder>();
  auto timer = makeTimer(recorder, 0.0, true);
  timer->eventHappened();
  EXPECT_EQ(recorder->calls.load(), 0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
}

TEST(ExpiryTimer, ImmediateModeAndTheTestBuildModeCallBackOnTheCallingThread) {
  for (bool disabled : {true, false}) {
    auto recorder = std::make_shared<Recorder>();
    // Disabled timeout with debouncing asked for, or the test build mode's default.
    auto timer = makeTimer(recorder, 5.0, disabled);
    timer->setTimeoutDisabled(disabled);
    std::thread([&] {
      for (int i = 0; i < 3; ++i) {
        timer->eventHappened();
      }
    }).join();
    EXPECT_EQ(recorder->calls.load(), 3);
    EXPECT_FALSE(recorder->onMainThread.load());
  }
}

TEST(ExpiryTimer, DelayShortenedWithinABurstFiresOnceWhenTheLastExpiryComes) {
  auto recorder = std::make_shared<Recorder>();
  auto timer = makeTimer(recorder, 0.3, true);
  auto const start = std::chrono::steady_clock::now();
  timer->eventHappened(); // with 0.3 s, however late the timer's queue counts it
  timer->setDelay(0.02);
  timer->eventHappened();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
  EXPECT_GE(recorder->last() - start, 290ms); // the first event's expiry came last
  test::runMainLoopFor(100ms);
  EXPECT_EQ(recorder->calls.load(), 1);
}

TEST(ExpiryTimer, OwnerThatLetGoStillGetsItsCallback) {
  auto recorder = std::make_shared<Recorder>();
  makeTimer(recorder, 0.02, true)->eventHappened();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// Events from several threads while the owner changes the delay and the immediate mode on the
// application queue: the settings are atomics, the count lives on the timer's queue.
TEST(ExpiryTimerThreads, EventsFromManyThreadsWhileTheOwnerReconfigures) {
  auto recorder = std::make_shared<Recorder>();
  auto timer = makeTimer(recorder, 0.01, true);
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        timer->eventHappened();
      }
    });
  }
  std::thread joiner([&] {
    for (auto& thread : threads) {
      thread.join();
    }
    done = true;
  });
  for (int i = 0; !done.load(); ++i) {
    timer->setDelay(i % 2 == 0 ? 0.01 : 0.02);
    timer->setTimeoutDisabled(i % 7 == 0);
    test::runMainLoopFor(1ms);
  }
  joiner.join();
  timer->setTimeoutDisabled(false);
  timer->eventHappened(); // one last debounced event: the burst ends in a firing
  int const before = recorder->calls.load();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() > before; }));
}

} // namespace
} // namespace zd
