// Tests of hxc::CounterSemaphore: early signals stay counted, waits take exactly n.
#include "common/system/CounterSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::testing::completesWithin;

TEST(CounterSemaphore, SignalsGivenBeforeTheWaitStayCounted) {
  auto semaphore = hxc::CounterSemaphore::create();
  for (int i = 0; i < 3; ++i) {
    semaphore->signal();
  }
  // The lambda holds its own copy of the semaphore handle, so it doesn't depend on the test's
  // local variable. All three signals precede the wait, so wait(3) can return only if each one was
  // counted.
  EXPECT_TRUE(completesWithin([semaphore] { semaphore->wait(3); }));
}

TEST(CounterSemaphore, WaitWithZeroReturnsAtOnce) {
  auto semaphore = hxc::CounterSemaphore::create();
  EXPECT_TRUE(completesWithin([semaphore] { semaphore->wait(0); }));
}

TEST(CounterSemaphore, WaitBlocksUntilItsLastSignalAndSurplusStaysCounted) {
  auto semaphore = hxc::CounterSemaphore::create();
  // Atomic because the waiter thread writes it while the test thread reads it.
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    semaphore->wait(2);
    done = true;
  });
  semaphore->signal();
  // Only a positive finding would be wrong here; a slow machine cannot make this fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  semaphore->signal();
  // This third signal is the surplus: wait(2) takes two of the three, and the one left lets the
  // final wait(1) return without a further signal.
  semaphore->signal();
  waiter.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(completesWithin([semaphore] { semaphore->wait(1); }));
}

TEST(CounterSemaphore, EachSignalReleasesOneOfSeveralWaiters) {
  auto semaphore = hxc::CounterSemaphore::create();
  std::atomic<int> released{0};
  std::thread first([&] {
    semaphore->wait(1);
    ++released;
  });
  std::thread second([&] {
    semaphore->wait(1);
    ++released;
  });
  semaphore->signal();
  // Holding back the second signal until one waiter has got through shows that a single signal is
  // enough for one thread. Either thread may be first, so the test counts releases and doesn't
  // check which came through.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return released.load() == 1; }));
  semaphore->signal();
  first.join();
  second.join();
  EXPECT_EQ(released.load(), 2);
}

} // namespace
