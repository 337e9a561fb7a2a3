// Tests of hxc::LibDispatchQueueBackend: the queued kill, its states and delayed tasks.
#include "common/system/LibDispatchQueueBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::BackgroundTask;
using hxc::LibDispatchQueueBackend;
using hxc::QueueBackend;
using hxc::testing::TestGate;

std::shared_ptr<LibDispatchQueueBackend> makeBackend(std::shared_ptr<hxc::DispatchQueue> platform) {
  auto backend = std::make_shared<LibDispatchQueueBackend>();
  backend->safeInit(std::move(platform));
  return backend;
}

bool flush(hxc::DispatchQueue& platform) {
  auto gate = std::make_shared<TestGate>();
  platform.async([gate] { gate->open(); });
  return gate->pass();
}

TEST(LibDispatchQueueBackend, KillReturnsAtOnceAndClosuresRunInCallOrderAfterSubmittedBlocks) {
  auto platform = hxc::DispatchQueue::createSerial();
  auto backend = makeBackend(platform);
  EXPECT_EQ(backend->status(), QueueBackend::kStatusRunning);
  TestGate release;
  std::vector<std::string> log; // touched only on the platform queue
  std::atomic<int> offQueue{0};
  auto record = [&](char const* entry) {
    offQueue += platform->isCurrent() ? 0 : 1;
    log.push_back(entry);
  };
  backend->dispatchTask(BackgroundTask{0, [&] {
                                         EXPECT_TRUE(release.pass());
                                         record("1");
                                       },
                                       nullptr});
  backend->dispatchTask(BackgroundTask{0, [&] { record("2"); }, nullptr});
  backend->dispatchTask(BackgroundTask{-1, [&] { record("3"); }, nullptr});
  backend->killAndCall([&] { record("fn1"); });
  EXPECT_EQ(backend->status(), QueueBackend::kStatusKilling);
  std::atomic<int> statusInSecond{-1};
  backend->killAndCall([&] {
    record("fn2");
    statusInSecond = backend->status(); // outside the mutex: asking is allowed
  });
  release.open();
  ASSERT_TRUE(flush(*platform));
  EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3", "fn1", "fn2"}));
  EXPECT_EQ(offQueue.load(), 0);
  EXPECT_EQ(statusInSecond.load(), QueueBackend::kStatusKilled);
}

TEST(LibDispatchQueueBackend, KillAfterCleanupRunsClosureOnANewThread) {
  auto platform = hxc::DispatchQueue::createSerial();
  auto backend = makeBackend(platform);
  TestGate first;
  backend->killAndCall([&] { first.open(); });
  ASSERT_TRUE(first.pass());
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return backend->status() == QueueBackend::kStatusKilled; }));
  TestGate second;
  std::thread::id calledOn;
  std::atomic<bool> onQueue{true};
  backend->killAndCall([&] {
    calledOn = std::this_thread::get_id();
    onQueue = platform->isCurrent();
    second.open();
  });
  ASSERT_TRUE(second.pass());
  EXPECT_NE(calledOn, std::this_thread::get_id());
  EXPECT_FALSE(onQueue.load());
  EXPECT_EQ(backend->status(), QueueBackend::kStatusKilled);
}

TEST(LibDispatchQueueBackend, DelayedTaskWaitsForItsTimeAndCancelBlockIsNeverCalled) {
  auto executor = hxc::DispatchExecutor::createWithManualClock();
  auto platform = executor->createSerialQueue();
  auto backend = makeBackend(platform);
  std::atomic<int> runs{0};
  std::atomic<int> cancels{0};
  backend->dispatchTask(BackgroundTask{0.5, [&] { ++runs; }, [&] { ++cancels; }});
  executor->advanceManualClock(std::chrono::nanoseconds(499'999'999));
  ASSERT_TRUE(flush(*platform));
  EXPECT_EQ(runs.load(), 0);
  executor->advanceManualClock(std::chrono::nanoseconds(1));
  ASSERT_TRUE(flush(*platform));
  EXPECT_EQ(runs.load(), 1);
  TestGate killed;
  backend->killAndCall([&] { killed.open(); });
  ASSERT_TRUE(killed.pass());
  EXPECT_EQ(cancels.load(), 0);
}

TEST(LibDispatchQueueBackend, DelaysThatAreNotPositiveRunAtOnceAndHugeOnesNeverComeDue) {
  struct Case {
    double delay;
    bool runsWithoutClock;
  };
  double const inf = std::numeric_limits<double>::infinity();
  std::vector<Case> const cases = {
      {0, true}, {-3, true}, {-inf, true}, {std::nan(""), true}, {1e-12, true}, {1e300, false}, {inf, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.delay);
    auto executor = hxc::DispatchExecutor::createWithManualClock();
    auto platform = executor->createSerialQueue();
    auto backend = makeBackend(platform);
    std::atomic<bool> ran{false};
    backend->dispatchTask(BackgroundTask{c.delay, [&] { ran = true; }, nullptr});
    ASSERT_TRUE(flush(*platform));
    EXPECT_EQ(ran.load(), c.runsWithoutClock);
    // A century later a huge delay is still pending: its deadline saturated, not wrapped.
    executor->advanceManualClock(std::chrono::hours(24 * 365 * 100));
    ASSERT_TRUE(flush(*platform));
    EXPECT_EQ(ran.load(), c.runsWithoutClock);
    // The end of time lets the pending timer go, and with it the queue and the executor it holds.
    executor->advanceManualClock(std::chrono::nanoseconds::max());
    ASSERT_TRUE(flush(*platform));
    EXPECT_TRUE(ran.load());
  }
}

} // namespace
