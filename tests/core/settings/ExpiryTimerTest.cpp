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

struct Recorder {
  std::atomic<int> calls{0};
  std::atomic<bool> onMainThread{true};
  std::chrono::steady_clock::time_point last;
};

std::shared_ptr<ExpiryTimer> makeTimer(std::shared_ptr<Recorder> const& recorder, double delay, bool debounce) {
  auto timer = std::make_shared<ExpiryTimer>();
  timer->safeInit([recorder] {
    recorder->onMainThread = recorder->onMainThread && hxc::MainLoop::isMainThread();
    recorder->last = std::chrono::steady_clock::now();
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
  for (int i = 0; i < 3; ++i) {
    timer->eventHappened();
    std::this_thread::sleep_for(60ms);
  }
  auto const lastEvent = std::chrono::steady_clock::now() - 60ms;
  EXPECT_EQ(recorder->calls.load(), 0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
  test::runMainLoopFor(400ms); // no second firing follows
  EXPECT_EQ(recorder->calls.load(), 1);
  EXPECT_TRUE(recorder->onMainThread.load());
  EXPECT_GE(recorder->last - lastEvent, 290ms);
  EXPECT_GE(recorder->last - start, 400ms);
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
  timer->eventHappened();
  std::this_thread::sleep_for(100ms); // the first event has reached the timer's queue, with 0.3 s
  timer->setDelay(0.02);
  timer->eventHappened();
  ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder->calls.load() == 1; }));
  EXPECT_GE(recorder->last - start, 290ms); // the first event's expiry came last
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
