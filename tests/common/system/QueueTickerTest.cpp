// Tests of hxc::QueueTicker, driven by a dispatch executor with a manual clock.
#include "common/system/QueueTicker.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::testing::TestGate;

class QueueTickerClock {
public:
  QueueTickerClock()
      : executor(hxc::DispatchExecutor::createWithManualClock()),
        queue(hxc::testing::makeDispatchBackedQueue(std::make_shared<hxc::QueueManager>(),
                                                    executor->createSerialQueue())) {}

  // Moves the clock on, then waits until whatever fell due has run on the queue.
  bool advance(double seconds) {
    executor->advanceManualClock(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
    auto gate = std::make_shared<TestGate>();
    queue->dispatch([gate] { gate->open(); });
    return gate->pass();
  }

  std::shared_ptr<hxc::DispatchExecutor> executor;
  std::shared_ptr<hxc::Queue> queue;
};

std::shared_ptr<hxc::QueueTicker> makeTicker(std::shared_ptr<hxc::Queue> queue, double interval,
                                             std::function<void()> block) {
  auto ticker = std::make_shared<hxc::QueueTicker>();
  ticker->safeInit(std::move(queue), interval, std::move(block));
  return ticker;
}

TEST(QueueTicker, FirstTickComesOneIntervalAfterInitAndReleaseStopsTicking) {
  QueueTickerClock clock;
  std::atomic<int> ticks{0};
  auto ticker = makeTicker(clock.queue, 900, [&] { ++ticks; });
  ASSERT_TRUE(clock.advance(899.5));
  EXPECT_EQ(ticks.load(), 0);
  ASSERT_TRUE(clock.advance(0.5));
  EXPECT_EQ(ticks.load(), 1);
  ASSERT_TRUE(clock.advance(900));
  EXPECT_EQ(ticks.load(), 2);
  ticker.reset();
  ASSERT_TRUE(clock.advance(900));
  ASSERT_TRUE(clock.advance(900));
  EXPECT_EQ(ticks.load(), 2);
  EXPECT_EQ(clock.executor->pendingTimerCount(), 0u);
}

TEST(QueueTicker, NextTickIsCountedFromTheEndOfTheBlock) {
  QueueTickerClock clock;
  std::atomic<int> ticks{0};
  auto executor = clock.executor;
  // The block itself "takes" 100 s of the clock.
  auto ticker = makeTicker(clock.queue, 10, [&] {
    ++ticks;
    executor->advanceManualClock(std::chrono::seconds(100));
  });
  ASSERT_TRUE(clock.advance(10));
  EXPECT_EQ(ticks.load(), 1);
  ASSERT_TRUE(clock.advance(9));
  EXPECT_EQ(ticks.load(), 1);
  ASSERT_TRUE(clock.advance(1));
  EXPECT_EQ(ticks.load(), 2);
  // A pending timer holds its queue, which holds the executor: let it fire, finding no ticker.
  ticker.reset();
  ASSERT_TRUE(clock.advance(10));
  EXPECT_EQ(clock.executor->pendingTimerCount(), 0u);
}

TEST(QueueTicker, KillingItsQueueStopsTicking) {
  QueueTickerClock clock;
  std::atomic<int> ticks{0};
  auto ticker = makeTicker(clock.queue, 5, [&] { ++ticks; });
  ASSERT_TRUE(clock.advance(5));
  EXPECT_EQ(ticks.load(), 1);
  TestGate killed;
  clock.queue->killAndCall([&] { killed.open(); });
  ASSERT_TRUE(killed.pass());
  // The tick already scheduled still fires (the dispatch backend keeps accepted delayed work),
  // but its own next dispatch is dropped.
  auto platform = std::dynamic_pointer_cast<hxc::LibDispatchQueueBackend>(clock.queue->backend())->platformQueue();
  for (int i = 0; i < 3; ++i) {
    clock.executor->advanceManualClock(std::chrono::seconds(5));
    auto gate = std::make_shared<TestGate>();
    platform->async([gate] { gate->open(); });
    ASSERT_TRUE(gate->pass());
  }
  EXPECT_EQ(ticks.load(), 2);
  EXPECT_EQ(clock.executor->pendingTimerCount(), 0u);
}

} // namespace
