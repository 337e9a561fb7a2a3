// Tests of hxc::DispatchQueue and hxc::DispatchExecutor: serial order, independence of
// queues, lifetime of pending work, the timer heap and the main queue.
#include "common/platform/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/platform/MainLoop.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::DispatchExecutor;
using hxc::DispatchQueue;
using hxc::testing::TestGate;

// Waits for the blocks submitted so far by adding one more behind them, which a serial queue runs
// last. Delayed blocks count only once they have joined the queue. The gate is shared with the
// block so that it stays alive even if this function gives up waiting first.
bool flush(DispatchQueue& queue) {
  auto gate = std::make_shared<TestGate>();
  queue.async([gate] { gate->open(); });
  return gate->pass();
}

TEST(DispatchQueue, ManyQueuesEachRunTheirBlocksInOrderOneAtATime) {
  constexpr int kQueues = 8;
  constexpr int kBlocks = 2000;
  std::vector<std::shared_ptr<DispatchQueue>> queues;
  std::vector<std::vector<int>> orders(kQueues); // each touched only by its queue's blocks
  // Atomics can be neither copied nor moved, so the vector is built at its final size and never
  // grows.
  std::vector<std::atomic<int>> inFlight(kQueues);
  std::atomic<int> overlaps{0};
  for (int q = 0; q < kQueues; ++q) {
    // All queues exist before the first submitter starts, because growing this vector while other
    // threads index into it would be a data race.
    queues.push_back(DispatchQueue::createSerial());
  }
  // Submitted from several threads at once, one submitter per queue.
  std::vector<std::thread> submitters;
  for (int q = 0; q < kQueues; ++q) {
    submitters.emplace_back([&, q] {
      for (int i = 0; i < kBlocks; ++i) {
        queues[q]->async([&, q, i] {
          // The increment returns the new count, so a value above 1 means that another block of
          // the same queue is still between its increment and its decrement.
          if (++inFlight[q] > 1) {
            ++overlaps;
          }
          orders[q].push_back(i);
          --inFlight[q];
        });
      }
    });
  }
  for (auto& submitter : submitters) {
    // After the joins all blocks have been submitted, so the marker block of flush is certain to
    // come last. Without them it could overtake blocks still to be added.
    submitter.join();
  }
  for (int q = 0; q < kQueues; ++q) {
    ASSERT_TRUE(flush(*queues[q]));
    ASSERT_EQ(orders[q].size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
      ASSERT_EQ(orders[q][i], i);
    }
  }
  EXPECT_EQ(overlaps.load(), 0);
}

// Guards against a fixed-size worker pool: blocks that wait for another queue's block would
// take every worker and never be released.
TEST(DispatchQueue, BlockedQueuesNeverStarveAnotherQueue) {
  constexpr int kBlockedQueues = 64;
  auto release = std::make_shared<TestGate>();
  std::vector<std::shared_ptr<DispatchQueue>> blocked;
  std::atomic<int> waiting{0};
  for (int i = 0; i < kBlockedQueues; ++i) {
    blocked.push_back(DispatchQueue::createSerial());
    blocked.back()->async([release, &waiting] {
      ++waiting;
      EXPECT_TRUE(release->pass());
    });
  }
  // Going on only when all 64 blocks are inside their wait makes sure each one is holding up a
  // thread. With a pool of 64 workers, the block that opens the gate would then have nowhere to
  // run.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return waiting.load() == kBlockedQueues; }));
  auto other = DispatchQueue::createSerial();
  other->async([release] { release->open(); });
  for (auto& queue : blocked) {
    ASSERT_TRUE(flush(*queue));
  }
}

TEST(DispatchQueue, PendingBlocksRunAfterTheLastPointerIsReleased) {
  auto gate = std::make_shared<TestGate>();
  auto release = std::make_shared<TestGate>();
  std::weak_ptr<DispatchQueue> weakQueue;
  {
    auto queue = DispatchQueue::createSerial();
    weakQueue = queue;
    // Holds the queue busy until the only strong pointer here is gone, so the next block is
    // certain to be still pending at that moment.
    queue->async([release] { EXPECT_TRUE(release->pass()); });
    queue->async([gate] { gate->open(); });
    queue->after(std::chrono::milliseconds(1), [] {});
  }
  release->open();
  EXPECT_TRUE(gate->pass());
  // Once the blocks and the timer are done, nothing may keep the queue alive. The last reference
  // can be dropped on another thread, so the test polls for it.
  EXPECT_TRUE(hxc::testing::waitUntil([&] { return weakQueue.expired(); }));
}

TEST(DispatchQueue, IsCurrentOnlyInsideItsOwnBlocks) {
  auto queue = DispatchQueue::createSerial();
  auto other = DispatchQueue::createSerial();
  EXPECT_FALSE(queue->isCurrent());
  std::atomic<bool> inside{false};
  // Starts at the opposite of the expected value, as inside does, so a block that never ran cannot
  // pass the checks.
  std::atomic<bool> otherInside{true};
  queue->async([&] {
    inside = queue->isCurrent();
    otherInside = other->isCurrent();
  });
  ASSERT_TRUE(flush(*queue));
  EXPECT_TRUE(inside.load());
  EXPECT_FALSE(otherInside.load());
}

TEST(DispatchQueue, DelayedBlocksJoinTheirQueueByDeadlineThenSubmissionOrder) {
  auto executor = DispatchExecutor::createWithManualClock();
  auto queue = executor->createSerialQueue();
  std::vector<int> order; // touched only on the queue
  // Makes a block that records its number, copied in at the call; order is shared by reference and
  // has to outlive the queue's work.
  auto push = [&](int value) { return [&order, value] { order.push_back(value); }; };
  queue->after(std::chrono::seconds(3), push(3));
  queue->after(std::chrono::seconds(1), push(1));
  queue->after(std::chrono::seconds(3), push(4)); // same deadline: after the earlier submission
  queue->after(std::chrono::seconds(2), push(2));
  queue->after(std::chrono::seconds(0), push(0)); // no delay: at once
  ASSERT_TRUE(flush(*queue));
  EXPECT_EQ(order, (std::vector<int>{0}));
  // One millisecond short of the two-second deadline: the block due at 1 s runs, while the one due
  // at 2 s has to stay pending.
  executor->advanceManualClock(std::chrono::milliseconds(1999));
  ASSERT_TRUE(flush(*queue));
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  // The clock now stands at 6.999 s, past all remaining deadlines. The blocks due together must
  // still join by deadline, 2 s before 3 s, and the two at 3 s in the order they were submitted.
  executor->advanceManualClock(std::chrono::seconds(5));
  ASSERT_TRUE(flush(*queue));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(executor->pendingTimerCount(), 0u);
}

TEST(DispatchQueue, RealClockDelayNeverRunsEarly) {
  auto queue = DispatchQueue::createSerial();
  auto gate = std::make_shared<TestGate>();
  // Taken before the block is submitted, so the measured span can only be longer than the real
  // delay and a correct queue cannot fail the check.
  auto const start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ranAt;
  queue->after(std::chrono::milliseconds(100), [gate, &ranAt] {
    ranAt = std::chrono::steady_clock::now();
    gate->open();
  });
  ASSERT_TRUE(gate->pass());
  EXPECT_GE(ranAt - start, std::chrono::milliseconds(100));
}

TEST(DispatchQueue, MainQueueBlocksRunOnTheMainThreadWhileTheLoopRuns) {
  ASSERT_TRUE(hxc::MainLoop::isMainThread());
  auto const& main = DispatchQueue::main();
  EXPECT_TRUE(main->isMain());
  std::atomic<int> offMain{0};
  std::atomic<int> notCurrent{0};
  // A plain int is enough, since the blocks that raise it and the condition that reads it both run
  // on the main thread.
  int ran = 0; // main thread only
  std::thread([&] {
    for (int i = 0; i < 3; ++i) {
      main->async([&] {
        offMain += hxc::MainLoop::isMainThread() ? 0 : 1;
        notCurrent += main->isCurrent() ? 0 : 1;
        ++ran;
      });
    }
    // The delayed block is the fourth to count. The submitting thread is joined before the loop
    // starts, so the main thread runs blocks that another thread has already queued.
    main->after(std::chrono::milliseconds(5), [&] { ++ran; });
  }).join();
  ASSERT_TRUE(hxc::MainLoop::shared().runUntil([&] { return ran == 4; }, hxc::testing::kPatience));
  EXPECT_EQ(offMain.load(), 0);
  EXPECT_EQ(notCurrent.load(), 0);
}

} // namespace
