// Tests of hxc::QueueManager: registration, the kill of every queue, the factories and
// runBlockInBackground. Kills use private managers: killing the shared one would leave every
// later test of the process with dead queues.
#include "common/system/QueueManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/MainLoop.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::DispatchQueue;
using hxc::Queue;
using hxc::QueueManager;
using hxc::testing::TestGate;

// Each queue gets a serial dispatch queue of its own, so a block held on one queue does not hold
// up the others of the same manager.
std::shared_ptr<Queue> makeQueue(std::shared_ptr<QueueManager> manager) {
  return hxc::testing::makeDispatchBackedQueue(std::move(manager), DispatchQueue::createSerial());
}

// Compares pointers: what counts is whether this very queue is listed.
bool contains(std::vector<std::shared_ptr<Queue>> const& queues, std::shared_ptr<Queue> const& queue) {
  return std::find(queues.begin(), queues.end(), queue) != queues.end();
}

TEST(QueueManager, ListsLiveQueuesInOrderAndUnregistersOnlyTheGivenOne) {
  auto manager = std::make_shared<QueueManager>();
  auto first = makeQueue(manager);
  auto second = makeQueue(manager);
  auto third = makeQueue(manager);
  second.reset(); // its entry goes at the next clean-up
  // The manager does not keep its queues alive: second is gone although it was registered. The
  // returned vector does hold them, but only until the end of this statement.
  EXPECT_EQ(manager->registeredQueues(), (std::vector<std::shared_ptr<Queue>>{first, third}));
  manager->unregisterQueue(first);
  EXPECT_EQ(manager->registeredQueues(), (std::vector<std::shared_ptr<Queue>>{third}));
}

TEST(QueueManager, KillCallsClosureOnItsOwnThreadOnceEveryQueueHasSettled) {
  auto manager = std::make_shared<QueueManager>();
  auto first = makeQueue(manager);
  auto second = makeQueue(manager);
  TestGate release;
  std::atomic<int> blocksRun{0};
  // Both blocks are held at the gate, so neither queue can settle before the test allows it.
  first->dispatch([&] {
    EXPECT_TRUE(release.pass());
    ++blocksRun;
  });
  second->dispatch([&] {
    EXPECT_TRUE(release.pass());
    ++blocksRun;
  });
  TestGate done;
  // The value -1 stands for "closure not called yet", which 0 could not, as that is also the count
  // before a block has finished.
  std::atomic<int> blocksRunAtClosure{-1};
  std::thread::id calledOn;
  manager->killAndCall([&] {
    calledOn = std::this_thread::get_id();
    blocksRunAtClosure = blocksRun.load();
    // Opened last, because the test thread reads calledOn as soon as it gets through the gate.
    done.open();
  });
  EXPECT_TRUE(manager->isKilled());
  EXPECT_TRUE(first->isKilled());
  EXPECT_TRUE(second->isKilled());
  // Both blocks are still held here: the queues already refuse new work, while the closure has to
  // wait.
  EXPECT_EQ(blocksRunAtClosure.load(), -1);
  release.open();
  ASSERT_TRUE(done.pass());
  EXPECT_EQ(blocksRunAtClosure.load(), 2);
  EXPECT_NE(calledOn, std::this_thread::get_id());
  // Without this check the one above would also pass with an id that was never set.
  EXPECT_NE(calledOn, std::thread::id());
}

TEST(QueueManager, KillWithNoLiveQueueStillCallsClosureOnANewThread) {
  auto manager = std::make_shared<QueueManager>();
  // The queue is registered and released within this statement, which leaves the manager without a
  // live queue.
  makeQueue(manager).reset();
  TestGate done;
  std::thread::id calledOn;
  manager->killAndCall([&] {
    calledOn = std::this_thread::get_id();
    done.open();
  });
  ASSERT_TRUE(done.pass());
  EXPECT_NE(calledOn, std::this_thread::get_id());
}

TEST(QueueManager, LaterKillCallsItsClosureOnlyAfterTheFirstKillHasSettled) {
  auto manager = std::make_shared<QueueManager>();
  auto queue = makeQueue(manager);
  TestGate release;
  // Keeps the first kill from settling until both kills have been made. The closures may run on
  // other threads, hence the mutex around order.
  queue->dispatch([&] { EXPECT_TRUE(release.pass()); });
  std::vector<std::string> order;
  std::mutex orderMutex;
  auto append = [&](char const* entry) {
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(entry);
  };
  manager->killAndCall([&] { append("first"); });
  manager->killAndCall([&] { append("second"); }); // the first kill is still settling
  {
    std::lock_guard<std::mutex> lock(orderMutex);
    EXPECT_TRUE(order.empty());
  }
  release.open();
  // The closures are called on another thread after the gate opens, so the test looks again and
  // again, under the lock, until both have arrived.
  ASSERT_TRUE(hxc::testing::waitUntil([&] {
    std::lock_guard<std::mutex> lock(orderMutex);
    return order.size() == 2;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // Settled now: a third kill calls at once, on the calling thread.
  std::thread::id calledOn;
  manager->killAndCall([&] { calledOn = std::this_thread::get_id(); });
  EXPECT_EQ(calledOn, std::this_thread::get_id());
}

TEST(QueueManager, CreatedQueueRunsThreeBlocksThenKillClosureOnItsQueueAndIsUnlisted) {
  auto queue = QueueManager::createQueue();
  EXPECT_TRUE(contains(QueueManager::sharedManager()->registeredQueues(), queue));
  // The cast works only for a queue with a dispatch backend. The platform queue behind it can tell
  // whether the running closure is on it, which offQueue counts.
  auto platform = std::dynamic_pointer_cast<hxc::LibDispatchQueueBackend>(queue->backend())->platformQueue();
  std::vector<std::string> log; // touched only on the queue until done opens
  std::atomic<int> offQueue{0};
  for (char const* name : {"a", "b", "c"}) {
    // The name is captured by value because the loop variable changes before the block runs.
    queue->dispatch([&, name] {
      offQueue += platform->isCurrent() ? 0 : 1;
      log.push_back(name);
    });
  }
  TestGate done;
  // The kill does not drop "a", "b" and "c": they were accepted before it, so its closure lines up
  // behind them.
  queue->killAndCall([&] {
    offQueue += platform->isCurrent() ? 0 : 1;
    log.push_back("fn");
    done.open();
  });
  ASSERT_TRUE(done.pass());
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "fn"}));
  EXPECT_EQ(offQueue.load(), 0);
  EXPECT_FALSE(contains(QueueManager::sharedManager()->registeredQueues(), queue));
}

TEST(QueueManager, EveryCreatedQueueIsNew) {
  // Both queues are held at the same time, so two equal pointers could not come from memory that
  // was used again.
  auto first = QueueManager::createQueue();
  auto second = QueueManager::createQueue();
  EXPECT_NE(first, second);
  EXPECT_EQ(QueueManager::applicationQueue(), QueueManager::applicationQueue());
  EXPECT_EQ(QueueManager::sharedManager(), QueueManager::sharedManager());
}

TEST(QueueManager, BackgroundBlockRunsAlthoughItsQueueIsReleasedAtOnce) {
  // The block shares the gate, so it may run even after the test has given up waiting.
  auto done = std::make_shared<TestGate>();
  hxc::runBlockInBackground([done] { done->open(); });
  EXPECT_TRUE(done->pass());
}

TEST(QueueManager, ApplicationQueueRunsItsClosuresOnTheMainThreadInOrder) {
  ASSERT_TRUE(hxc::MainLoop::isMainThread());
  std::vector<int> order;
  std::atomic<int> offMain{0};
  // Dispatched from another thread, as results usually come back.
  std::thread([&] {
    for (int i = 0; i < 5; ++i) {
      QueueManager::applicationQueue()->dispatch([&, i] {
        offMain += hxc::MainLoop::isMainThread() ? 0 : 1;
        order.push_back(i);
      });
    }
  }).join();
  // The dispatching thread has ended, but the closures run only when the main loop is turned, and
  // this call turns it on the main thread. So order is touched by one thread only and needs no
  // lock.
  ASSERT_TRUE(hxc::MainLoop::shared().runUntil([&] { return order.size() == 5; }, hxc::testing::kPatience));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(offMain.load(), 0);
}

} // namespace
