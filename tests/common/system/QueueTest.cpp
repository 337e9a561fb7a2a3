// Tests of hxc::Queue over both backends: order, refusal after a kill, settling before the
// kill closure, second kills, destruction and the deadlocks a kill must not cause.
#include "common/system/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::BackgroundTask;
using hxc::DispatchQueue;
using hxc::Queue;
using hxc::QueueManager;
using hxc::testing::completesWithin;
using hxc::testing::TestGate;

// One way to make a queue, with a name that SCOPED_TRACE adds to a failure so that it shows which
// backend was under test.
struct QueueKind {
  char const* name;
  std::function<std::shared_ptr<Queue>(std::shared_ptr<QueueManager>)> make;
};

std::vector<QueueKind> const& queueKinds() {
  // Built once, at the first call. The factories still make a new serial queue or a new pool for
  // each queue, so no test meets threads or tasks left by another.
  static std::vector<QueueKind> const kinds = {
      {"dispatch backend",
       [](std::shared_ptr<QueueManager> manager) {
         return hxc::testing::makeDispatchBackedQueue(std::move(manager), DispatchQueue::createSerial());
       }},
      {"thread-pool backend",
       [](std::shared_ptr<QueueManager> manager) {
         return hxc::testing::makePoolBackedQueue(std::move(manager), std::make_shared<hxc::PThreadQueueCore>());
       }},
  };
  return kinds;
}

// Waits until every closure dispatched so far has run.
bool queueFlush(Queue& queue) {
  // Works because a queue runs its closures in order: when this one runs, the earlier ones are
  // over. A killed queue drops the closure, and the answer is then false. The gate is shared so
  // that a late closure finds it alive.
  auto gate = std::make_shared<TestGate>();
  queue.dispatch([gate] { gate->open(); });
  return gate->pass();
}

// Only for queues over the dispatch backend; the cast gives null for the thread-pool one.
std::shared_ptr<DispatchQueue> platformQueueOf(Queue& queue) {
  return std::dynamic_pointer_cast<hxc::LibDispatchQueueBackend>(queue.backend())->platformQueue();
}

TEST(Queue, RunsClosuresInOrderNeverTwoAtOnce) {
  for (auto const& kind : queueKinds()) {
    SCOPED_TRACE(kind.name);
    auto queue = kind.make(std::make_shared<QueueManager>());
    std::vector<int> order; // touched only by the queue's closures: the queue serialises them
    std::atomic<int> inFlight{0};
    std::atomic<int> overlaps{0};
    for (int i = 0; i < 300; ++i) {
      queue->dispatch([&, i] {
        // The increment counts this closure too, so a result of 2 means that two were inside at
        // once.
        if (++inFlight > 1) {
          ++overlaps;
        }
        order.push_back(i);
        --inFlight;
      });
    }
    ASSERT_TRUE(queueFlush(*queue));
    // Has to stop the test when it fails, because the loop below reads 300 elements by index.
    ASSERT_EQ(order.size(), 300u);
    for (int i = 0; i < 300; ++i) {
      EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(overlaps.load(), 0);
  }
}

TEST(Queue, DispatchKillRunsAcceptedBlocksThenClosureOnItsQueueAndDropsLaterOnes) {
  auto manager = std::make_shared<QueueManager>();
  auto queue = hxc::testing::makeDispatchBackedQueue(manager, DispatchQueue::createSerial());
  auto platform = platformQueueOf(*queue);
  TestGate release;
  TestGate settled;
  std::vector<std::string> log; // touched only on the platform queue until settled opens
  std::atomic<int> offQueue{0};
  auto record = [&](std::string const& entry) {
    offQueue += platform->isCurrent() ? 0 : 1;
    log.push_back(entry);
  };
  // Holds the queue, so that the two blocks after it and the kill are all waiting when the late
  // block arrives.
  queue->dispatch([&] {
    EXPECT_TRUE(release.pass());
    record("1");
  });
  queue->dispatch([&] { record("2"); });
  queue->dispatch([&] { record("3"); });
  // Returns at once although the first block is still held: the dispatch kill never blocks.
  queue->killAndCall([&] {
    record("fn");
    settled.open();
  });
  // Comes after the kill and is dropped, although the blocks accepted earlier have not run yet.
  queue->dispatch([&] { record("late"); });
  EXPECT_TRUE(queue->isKilled());
  release.open();
  ASSERT_TRUE(settled.pass());
  auto flushed = std::make_shared<TestGate>();
  // Goes past the Queue straight to the platform queue, which still takes work. It lines up behind
  // anything the late block could have put there, so once it has run the log is complete.
  platform->async([flushed] { flushed->open(); });
  ASSERT_TRUE(flushed->pass());
  EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3", "fn"}));
  EXPECT_EQ(offQueue.load(), 0);
  EXPECT_TRUE(manager->registeredQueues().empty());
}

TEST(Queue, PoolKillDropsWaitingTasksCancelsAndAwaitsRunningOneThenCallsOnCaller) {
  auto manager = std::make_shared<QueueManager>();
  auto pool = std::make_shared<hxc::PThreadQueueCore>();
  auto queue = hxc::testing::makePoolBackedQueue(manager, pool);
  TestGate started;
  TestGate release;
  std::atomic<int> cancels{0};
  std::atomic<int> laterRuns{0};
  std::atomic<bool> firstReturned{false};
  // The task waits at a gate that its own cancel block opens. The kill has to cancel first and
  // wait second: the other way round the task would not return in time.
  queue->dispatchTask(BackgroundTask{0,
                                     [&] {
                                       started.open();
                                       EXPECT_TRUE(release.pass());
                                       firstReturned = true;
                                     },
                                     [&] {
                                       ++cancels;
                                       release.open();
                                     }});
  // This task is still waiting at the kill. It is dropped without its cancel block being called,
  // so cancels ends at 1 and not 2.
  queue->dispatchTask(BackgroundTask{0, [&] { ++laterRuns; }, [&] { ++cancels; }});
  queue->dispatch([&] { ++laterRuns; });
  // If the first task had not started, the kill would drop it like the others and nothing would be
  // cancelled.
  ASSERT_TRUE(started.pass());
  std::thread::id calledOn;
  bool sawFirstReturned = false;
  // The closure runs on this thread before the call returns, so plain variables are enough for
  // what it saw.
  queue->killAndCall([&] {
    calledOn = std::this_thread::get_id();
    sawFirstReturned = firstReturned.load();
  });
  EXPECT_EQ(calledOn, std::this_thread::get_id());
  EXPECT_TRUE(sawFirstReturned);
  EXPECT_EQ(cancels.load(), 1);
  queue->dispatch([&] { ++laterRuns; });
  EXPECT_EQ(pool->taskCount(), 0u);
  EXPECT_EQ(laterRuns.load(), 0);
  EXPECT_TRUE(manager->registeredQueues().empty());
}

// Guards against a pool kill reporting its queue settled while a task without a cancel block
// still runs: the closure used to run at once, before the task had returned.
TEST(Queue, PoolKillAwaitsRunningTaskThatHasNoCancelBlock) {
  auto queue = hxc::testing::makePoolBackedQueue(nullptr, std::make_shared<hxc::PThreadQueueCore>());
  TestGate started;
  TestGate release;
  std::atomic<bool> taskReturned{false};
  // Without a cancel block nothing but the test can open the gate, so the kill is made on another
  // thread and the gate is opened from here.
  queue->dispatch([&] {
    started.open();
    EXPECT_TRUE(release.pass());
    taskReturned = true;
  });
  ASSERT_TRUE(started.pass());
  std::atomic<bool> sawTaskReturned{false};
  std::thread killer([&] { queue->killAndCall([&] { sawTaskReturned = taskReturned.load(); }); });
  // Gives the killer time to reach its wait while the task is held. The result does not hang on
  // it: a kill that starts later finds the task still running or already over, and passes too.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.open();
  killer.join();
  EXPECT_TRUE(sawTaskReturned.load());
}

TEST(Queue, SecondKillCallsItsClosureAtOnceOnTheCallingThread) {
  for (auto const& kind : queueKinds()) {
    SCOPED_TRACE(kind.name);
    auto queue = kind.make(std::make_shared<QueueManager>());
    queue->dispatch([] {});
    std::atomic<int> firstCalls{0};
    queue->killAndCall([&] { ++firstCalls; });
    std::thread::id secondOn;
    // The second kill does not wait for the first one's closure, which over the dispatch backend
    // may still be on its way.
    queue->killAndCall([&] { secondOn = std::this_thread::get_id(); });
    EXPECT_EQ(secondOn, std::this_thread::get_id());
    // Also keeps firstCalls alive until the first closure, which refers to it, has run.
    ASSERT_TRUE(hxc::testing::waitUntil([&] { return firstCalls.load() == 1; }));
    // Exactly once: nothing calls it again later.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(firstCalls.load(), 1);
  }
}

TEST(Queue, StartsKilledWhenItsManagerWasKilled) {
  for (auto const& kind : queueKinds()) {
    SCOPED_TRACE(kind.name);
    auto manager = std::make_shared<QueueManager>();
    TestGate managerDone;
    manager->killAndCall([&] { managerDone.open(); });
    // Waits until the kill is through, so the queue below is made for a manager that is already
    // dead.
    ASSERT_TRUE(managerDone.pass());
    auto queue = kind.make(manager);
    EXPECT_TRUE(queue->isKilled());
    // A queue that starts killed is not entered in the manager's list.
    EXPECT_TRUE(manager->registeredQueues().empty());
    std::atomic<bool> ran{false};
    queue->dispatch([&] { ran = true; });
    bool called = false;
    // With nothing to settle the closure is called before killAndCall returns, over either
    // backend.
    queue->killAndCall([&] { called = true; });
    EXPECT_TRUE(called);
    // The backend was never handed the closure: the backend still runs its own work, in order.
    auto backendDone = std::make_shared<TestGate>();
    queue->backend()->dispatchTask(BackgroundTask{0, [backendDone] { backendDone->open(); }, nullptr});
    ASSERT_TRUE(backendDone->pass());
    EXPECT_FALSE(ran.load());
  }
}

// Guards against a deadlock: the pool kill holds the queue's mutex while it waits for the
// running task, and that task dispatching to its own queue used to wait for the same mutex.
TEST(Queue, TaskDispatchingToItsOwnQueueDuringPoolKillIsDroppedWithoutDeadlock) {
  auto queue = hxc::testing::makePoolBackedQueue(nullptr, std::make_shared<hxc::PThreadQueueCore>());
  // The task gets only a weak pointer, so it does not itself keep the queue alive.
  std::weak_ptr<Queue> weakQueue = queue;
  TestGate started;
  auto release = std::make_shared<TestGate>();
  std::atomic<bool> lateRan{false};
  // The cancel block opens the gate, so the task goes on only when the kill is under way, and its
  // dispatch falls into the time in which the kill waits for it.
  queue->dispatchTask(BackgroundTask{0,
                                     [&, release] {
                                       started.open();
                                       EXPECT_TRUE(release->pass());
                                       if (auto self = weakQueue.lock()) {
                                         self->dispatch([&] { lateRan = true; });
                                       }
                                     },
                                     [release] { release->open(); }});
  ASSERT_TRUE(started.pass());
  // The closure holds its own pointer to the queue, so a kill that got stuck would still have a
  // living queue under it.
  EXPECT_TRUE(completesWithin([queue] { queue->killAndCall([] {}); }));
  EXPECT_FALSE(lateRan.load());
}

TEST(Queue, ReleasingPoolQueueDropsWaitingTasksAndBlocksUntilRunningTaskReturns) {
  auto pool = std::make_shared<hxc::PThreadQueueCore>();
  auto queue = hxc::testing::makePoolBackedQueue(nullptr, pool);
  TestGate started;
  auto release = std::make_shared<TestGate>();
  std::atomic<bool> firstReturned{false};
  std::atomic<bool> secondRan{false};
  queue->dispatchTask(BackgroundTask{0,
                                     [&, release] {
                                       started.open();
                                       EXPECT_TRUE(release->pass());
                                       firstReturned = true;
                                     },
                                     [release] { release->open(); }});
  // Waits behind the first task and is dropped when the queue goes away.
  queue->dispatch([&] { secondRan = true; });
  ASSERT_TRUE(started.pass());
  // This is the last pointer, so the destructor runs here. It cancels the running task, which
  // opens the gate, and waits for it. That is why the flags can be checked straight after.
  queue.reset();
  EXPECT_TRUE(firstReturned.load());
  EXPECT_FALSE(secondRan.load());
  EXPECT_EQ(pool->taskCount(), 0u);
}

// Guards against a deadlock: a pool task holding the last pointer to its own queue destroyed
// it from inside the task, and the destruction's kill waited for that very task.
TEST(Queue, PoolTaskReleasingTheLastPointerToItsQueueDoesNotWaitForItself) {
  auto pool = std::make_shared<hxc::PThreadQueueCore>();
  auto queue = hxc::testing::makePoolBackedQueue(nullptr, pool);
  auto release = std::make_shared<TestGate>();
  std::atomic<bool> secondRan{false};
  // The closure holds a strong pointer to its own queue and is itself held by the pool while it
  // runs.
  queue->dispatch([queue, release] { EXPECT_TRUE(release->pass()); });
  queue->dispatch([&secondRan] { secondRan = true; }); // dropped by the destruction
  std::weak_ptr<Queue> weakQueue = queue;
  // Must come before the gate opens. Then the task has the last pointer, and the queue is
  // destroyed on the pool's thread as the task ends. The other way round the destructor could run
  // here and the case would be missed.
  queue.reset();
  release->open();
  // The destruction happens on the pool's thread, so the test has to look repeatedly. An empty
  // pool shows that the second task has been dropped as well.
  EXPECT_TRUE(hxc::testing::waitUntil([&] { return weakQueue.expired() && pool->taskCount() == 0; }));
  EXPECT_FALSE(secondRan.load());
  // The pool still serves others afterwards.
  auto other = hxc::testing::makePoolBackedQueue(nullptr, pool);
  EXPECT_TRUE(queueFlush(*other));
}

TEST(Queue, DelayedBlockAcceptedBeforeDispatchKillStillRunsAfterTheClosure) {
  // With a manual clock time moves only when the test advances it, so the delay takes no real
  // waiting and the closure surely comes first.
  auto executor = hxc::DispatchExecutor::createWithManualClock();
  auto queue = hxc::testing::makeDispatchBackedQueue(std::make_shared<QueueManager>(), executor->createSerialQueue());
  std::vector<std::string> log;
  std::mutex logMutex;
  auto append = [&](char const* entry) {
    std::lock_guard<std::mutex> lock(logMutex);
    log.push_back(entry);
  };
  queue->dispatchAfter(2.0, [&] { append("delayed"); });
  TestGate settled;
  queue->killAndCall([&] {
    append("fn");
    settled.open();
  });
  // The kill's closure does not wait for the delayed block, although that one was accepted
  // earlier.
  ASSERT_TRUE(settled.pass());
  // The delay of 2.0 seconds is 2000 ms. After 1999 the timer is still pending, and the one
  // millisecond that follows makes it due.
  executor->advanceManualClock(std::chrono::milliseconds(1999));
  EXPECT_EQ(executor->pendingTimerCount(), 1u);
  executor->advanceManualClock(std::chrono::milliseconds(1));
  // The timer only hands the block to its queue, so it may run a little after the clock was moved.
  // Hence the repeated look under the lock.
  ASSERT_TRUE(hxc::testing::waitUntil([&] {
    std::lock_guard<std::mutex> lock(logMutex);
    return log.size() == 2;
  }));
  EXPECT_EQ(log, (std::vector<std::string>{"fn", "delayed"}));
}

} // namespace
