// Tests of hxc::RunLoopWait: order of start and stop, counted stops, waits on and off the main
// thread, and nested waits.
#include "common/platform/RunLoopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/platform/Dispatch.h"
#include "common/platform/MainLoop.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::DispatchQueue;
using hxc::MainLoop;
using hxc::RunLoopWait;
using hxc::testing::completesWithin;

// Every test here waits on the main thread unless it says otherwise; a wait that never ends
// would hang, so each arranges its stops before starting.

TEST(RunLoopWait, StopBeforeStartReturnsAtOnceWithoutRunningTheLoop) {
  RunLoopWait wait;
  wait.stopRunloop();
  EXPECT_EQ(wait.count(), -1);
  bool blockRan = false;
  DispatchQueue::main()->async([&] { blockRan = true; });
  wait.startRunloop();
  EXPECT_FALSE(blockRan); // the loop never ran
  EXPECT_EQ(wait.count(), 0);
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return blockRan; }, hxc::testing::kPatience));
}

TEST(RunLoopWait, StopFromAnotherThreadEndsAWaitOnTheMainThread) {
  ASSERT_TRUE(MainLoop::isMainThread());
  RunLoopWait wait;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    wait.stopRunloop();
  });
  wait.startRunloop();
  stopper.join();
  EXPECT_EQ(wait.count(), 0);
}

TEST(RunLoopWait, StopCountOfTwoWaitsForTheSecondStop) {
  RunLoopWait wait;
  bool ranInsideWait = false;
  DispatchQueue::main()->async([&] {
    wait.stopRunloop();
    DispatchQueue::main()->async([&] {
      // Still inside the wait after the first stop.
      ranInsideWait = MainLoop::shared().nestingDepth() == 1 && wait.count() == 1;
      wait.stopRunloop();
    });
  });
  wait.startRunloopStopCount(2);
  EXPECT_TRUE(ranInsideWait);
  EXPECT_EQ(wait.count(), 0);
}

TEST(RunLoopWait, WaitOffTheMainThreadNeedsNoMainLoop) {
  RunLoopWait wait;
  std::atomic<bool> started{false};
  EXPECT_TRUE(completesWithin([&] {
    std::thread stopper([&] {
      EXPECT_TRUE(hxc::testing::waitUntil([&] { return wait.count() == 1; }));
      wait.stopRunloop();
    });
    started = true;
    wait.startRunloop();
    stopper.join();
  }));
  EXPECT_TRUE(started.load());
}

// Guards against a wait started inside another wait's callback leaving the earlier wait
// hanging: one stored loop was stopped, and only the latest.
TEST(RunLoopWait, WaitStartedInsideAnotherWaitsCallbackLetsBothComplete) {
  RunLoopWait& wait = RunLoopWait::shared();
  ASSERT_EQ(wait.count(), 0);
  bool innerDone = false;
  std::thread stopper;
  DispatchQueue::main()->async([&] {
    // Both completions arrive once the inner wait runs inside the outer one.
    stopper = std::thread([&wait] {
      EXPECT_TRUE(hxc::testing::waitUntil([&wait] { return wait.count() == 2; }));
      wait.stopRunloop();
      wait.stopRunloop();
    });
    wait.startRunloop();
    innerDone = true;
  });
  wait.startRunloop();
  stopper.join();
  EXPECT_TRUE(innerDone);
  EXPECT_EQ(wait.count(), 0);
}

TEST(RunLoopWait, NestedWaitsOnSeparateInstancesEndIndependently) {
  RunLoopWait outer;
  RunLoopWait inner;
  std::vector<char const*> order; // main thread only
  std::thread stopper;
  DispatchQueue::main()->async([&] {
    // The outer completion arrives while the inner wait still runs; it must not be lost.
    outer.stopRunloop();
    stopper = std::thread([&inner] { inner.stopRunloop(); });
    inner.startRunloop();
    order.push_back("inner");
  });
  outer.startRunloop();
  order.push_back("outer");
  stopper.join();
  EXPECT_EQ(order, (std::vector<char const*>{"inner", "outer"}));
}

TEST(RunLoopWait, WaitsOffTheMainThreadStartedDuringAnotherWaitAllEnd) {
  RunLoopWait wait;
  std::atomic<int> ended{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      wait.startRunloop();
      ++ended;
    });
  }
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return wait.count() == 3; }));
  for (int i = 0; i < 3; ++i) {
    wait.stopRunloop();
  }
  for (auto& waiter : waiters) {
    waiter.join();
  }
  EXPECT_EQ(ended.load(), 3);
}

TEST(RunLoopWait, TimedRunLoopEndsAfterItsDelay) {
  RunLoopWait wait;
  auto const start = std::chrono::steady_clock::now();
  wait.startTimedRunLoop(0.01);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
  EXPECT_EQ(wait.count(), 0);
}

} // namespace
