// Tests of hxc::PThreadQueueBackend and its pool hxc::PThreadQueueCore: threads per stack
// size, reuse, order, real stack sizes, and the waiting kill. Each test uses a pool of its
// own, so thread counts start from zero.
#include "common/system/PThreadQueueBackend.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/system/PlatformThread.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::BackgroundTask;
using hxc::PThreadQueueBackend;
using hxc::PThreadQueueCore;
using hxc::QueueBackend;
using hxc::testing::TestGate;

// Makes the backend first and then gives it the stack size and the pool through safeInit, so no
// test handles one that lacks either. Backends made from the same pool share its threads, which
// the thread counts below rely on. The pool comes by value and is moved on, so the caller's own
// pointer stays good for reading threadCount().
std::shared_ptr<PThreadQueueBackend> pthreadQueueBackendMakeBackend(std::shared_ptr<PThreadQueueCore> pool,
                                                 uint64_t stackSize = PThreadQueueBackend::kDefaultStackSize) {
  auto backend = std::make_shared<PThreadQueueBackend>();
  backend->safeInit(stackSize, std::move(pool));
  return backend;
}

// Runs the block as a task and waits until it has run.
bool runTask(PThreadQueueBackend& backend, std::function<void()> block) {
  // The task owns a share of the gate. If pass() answers false before the task has run, the task
  // can still open a living gate later. The block is copied too, but whatever it captures by
  // reference must outlive the task.
  auto gate = std::make_shared<TestGate>();
  backend.dispatchTask(BackgroundTask{0,
                                      [gate, block] {
                                        // The block ends before the gate opens, so a caller may
                                        // read plain variables the block wrote once runTask has
                                        // answered true. The task itself is not quite over then:
                                        // its thread has still to return to the pool, which is why
                                        // some tests also wait for idleThreadCount().
                                        block();
                                        gate->open();
                                      },
                                      nullptr});
  return gate->pass();
}

// Names the thread that calls it, so it has to be called inside the task. The zeroed buffer leaves
// an empty name if the call fails, and then the comparison with the expected name fails.
std::string currentThreadName() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Measures the calling thread, and answers 0 when its attributes cannot be read, so that a
// lower-bound check fails instead of passing by accident. The attribute object is destroyed only
// after a successful read, because only then has it been set up.
uint64_t currentStackSize() {
  pthread_attr_t attributes;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

// Uses about depth KiB of stack; the volatile buffers keep the frames from being optimised away.
// Answers the bytes between the outermost and the innermost frame.
__attribute__((noinline)) uint64_t recurse(unsigned depth, char const* outermost) {
  // Each level keeps at least these 1024 bytes in its frame. A start depth of 4096 gives 4097
  // frames, and the innermost buffer then lies at least 4096 * 1024 = 4194304 bytes from the
  // outermost one.
  volatile char buffer[1024];
  buffer[0] = static_cast<char>(depth);
  buffer[sizeof buffer - 1] = static_cast<char>(depth);
  // Only the first call passes nullptr. It takes its own buffer as the reference point and hands
  // that address down unchanged.
  if (outermost == nullptr) {
    outermost = const_cast<char const*>(&buffer[0]);
  }
  // The stack grows towards lower addresses, so the outermost address is the larger one and the
  // difference is not negative. Every level but the innermost replaces its own span with the
  // answer from below, so the full distance comes back up.
  uint64_t span = static_cast<uint64_t>(outermost - const_cast<char const*>(&buffer[0]));
  if (depth > 0) {
    span = recurse(depth - 1, outermost);
  }
  // The added term is zero, but reading the volatile buffer after the recursive call keeps this
  // frame in use. Without it the call could become a tail call that reuses one frame, and the
  // stack would not grow.
  return span + static_cast<uint64_t>(buffer[sizeof buffer - 1] & 0);
}

TEST(PThreadQueueBackend, QueueIdentifiersCountUpFromOne) {
  auto pool = std::make_shared<PThreadQueueCore>();
  // Each backend is released at the end of its own statement, and the next one still gets the
  // following number, so a number does not become free again with its backend.
  EXPECT_EQ(pthreadQueueBackendMakeBackend(pool)->queueIdentifier(), 1u);
  EXPECT_EQ(pthreadQueueBackendMakeBackend(pool)->queueIdentifier(), 2u);
}

TEST(PThreadQueueBackend, SecondBackendGetsASecondThreadWhileTheFirstRunsAndBothAreNamed) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto first = pthreadQueueBackendMakeBackend(pool);
  auto second = pthreadQueueBackendMakeBackend(pool);
  TestGate firstStarted;
  TestGate release;
  std::string firstName;
  // The task refers to locals of the test, so the test may not end while it runs. It holds its
  // thread until release opens, which keeps that thread from serving the second backend.
  first->dispatchTask(BackgroundTask{0,
                                     [&] {
                                       firstName = currentThreadName();
                                       firstStarted.open();
                                       EXPECT_TRUE(release.pass());
                                     },
                                     nullptr});
  ASSERT_TRUE(firstStarted.pass());
  std::string secondName;
  // With a single thread this task would sit behind the first one, which is opened only further
  // down, and runTask would answer false.
  EXPECT_TRUE(runTask(*second, [&] { secondName = currentThreadName(); })); // while the first still runs
  // Counted now: once both are done, a thread between tasks is still counted busy, and a later
  // enqueue may start a spare thread.
  EXPECT_EQ(pool->threadCount(), 2u);
  release.open();
  EXPECT_TRUE(runTask(*first, [] {})); // the first task is over before its gate goes away
  // The name depends on the stack size alone, so both threads carry the same one. It also ties the
  // default size to 524288 bytes, which is 512 KiB.
  std::string const expected = hxc::PlatformThread::platformThreadNameForStackSize(524288);
  EXPECT_EQ(firstName, expected);
  EXPECT_EQ(secondName, expected);
}

TEST(PThreadQueueBackend, TasksOfOneBackendRunInOrderNeverTwoAtOnce) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto backend = pthreadQueueBackendMakeBackend(pool);
  std::vector<int> order; // touched only by the tasks, which the pool serialises
  std::atomic<int> inFlight{0};
  std::atomic<int> overlaps{0};
  for (int i = 0; i < 3; ++i) {
    backend->dispatchTask(BackgroundTask{0,
                                         [&, i] {
                                           // The increment answers the count with this task
                                           // included, so 2 means that another task was inside at
                                           // the same moment. The yield further down gives a
                                           // second thread the chance to step in.
                                           if (++inFlight > 1) {
                                             ++overlaps;
                                           }
                                           std::this_thread::yield();
                                           order.push_back(i);
                                           --inFlight;
                                         },
                                         nullptr});
  }
  // The empty task is queued last. As the tasks of one backend run in order, its end means that
  // the three before it have finished, and order can be read without a lock.
  ASSERT_TRUE(runTask(*backend, [] {}));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(PThreadQueueBackend, EngineStackBackendStartsItsOwnEightMebibyteThread) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto small = pthreadQueueBackendMakeBackend(pool);
  ASSERT_TRUE(runTask(*small, [] {}));
  // The small thread has to be idle first. Otherwise a second thread could be explained by the
  // first being busy, and the count of 2 would say nothing about stack sizes.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return pool->idleThreadCount() == 1; }));
  auto large = pthreadQueueBackendMakeBackend(pool, PThreadQueueBackend::kEngineStackSize);
  uint64_t stack = 0;
  std::string name;
  ASSERT_TRUE(runTask(*large, [&] {
    stack = currentStackSize();
    name = currentThreadName();
  }));
  EXPECT_EQ(pool->threadCount(), 2u);
  // A lower bound, because the system may give a thread more stack than it was asked for. The size
  // in the name is exact: 8 * 1024 * 1024 = 8388608.
  EXPECT_GE(stack, PThreadQueueBackend::kEngineStackSize);
  EXPECT_EQ(name, hxc::PlatformThread::platformThreadNameForStackSize(8388608));
}

TEST(PThreadQueueBackend, EightMebibyteThreadHoldsFourMebibytesOfFrames) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto backend = pthreadQueueBackendMakeBackend(pool, PThreadQueueBackend::kEngineStackSize);
  uint64_t span = 0;
  // Depth 4096 with 1024 bytes a level reaches the 4194304 bytes checked below, about half of the
  // thread's stack.
  ASSERT_TRUE(runTask(*backend, [&] { span = recurse(4096, nullptr); }));
  EXPECT_GE(span, 4u * 1024 * 1024);
}

TEST(PThreadQueueBackendDeathTest, DefaultStackOverflowsOnFourMebibytesOfFrames) {
  // In this style the death test runs its statement in a newly started copy of the test program
  // instead of a bare fork, which matters because the statement starts threads and the process may
  // already have some.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Four mebibytes of frames are eight times the default stack of 524288 bytes, so the child dies
  // inside recurse. Should the recursion come back, the child exits with 0, which does not count
  // as a death, and the test fails.
  EXPECT_DEATH(
      {
        auto pool = std::make_shared<PThreadQueueCore>();
        auto backend = pthreadQueueBackendMakeBackend(pool);
        uint64_t span = 0;
        (void)runTask(*backend, [&] { span = recurse(4096, nullptr); });
        std::fprintf(stderr, "survived %llu\n", static_cast<unsigned long long>(span));
        std::exit(0);
      },
      "");
}

TEST(PThreadQueueBackend, IdleThreadIsWokenForTheNextTaskOfAnyBackendOfItsSize) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto first = pthreadQueueBackendMakeBackend(pool);
  std::thread::id firstThread;
  ASSERT_TRUE(runTask(*first, [&] { firstThread = std::this_thread::get_id(); }));
  // The gate opens inside the task, before its thread is idle again. Without this wait the second
  // backend could find the thread still busy and be given a new one.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return pool->idleThreadCount() == 1; }));
  auto second = pthreadQueueBackendMakeBackend(pool);
  std::thread::id secondThread;
  ASSERT_TRUE(runTask(*second, [&] { secondThread = std::this_thread::get_id(); }));
  EXPECT_EQ(firstThread, secondThread);
  EXPECT_EQ(pool->threadCount(), 1u);
}

TEST(PThreadQueueBackend, KillWithNothingRunningCallsAtOnceAndSecondKillToo) {
  auto backend = pthreadQueueBackendMakeBackend(std::make_shared<PThreadQueueCore>());
  bool first = false;
  // The closure runs before killAndCall returns, so a plain bool is enough here.
  backend->killAndCall([&] { first = true; });
  EXPECT_TRUE(first);
  EXPECT_EQ(backend->status(), QueueBackend::kStatusKilled);
  std::thread::id secondOn;
  backend->killAndCall([&] { secondOn = std::this_thread::get_id(); });
  // A default-constructed id equals no running thread, so this also proves that the closure was
  // called.
  EXPECT_EQ(secondOn, std::this_thread::get_id());
}

TEST(PThreadQueueBackend, KillWhileRunningCollectsLaterKillsAndCallsThemInOrder) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto backend = pthreadQueueBackendMakeBackend(pool);
  TestGate started;
  auto release = std::make_shared<TestGate>();
  std::atomic<int> cancels{0};
  backend->dispatchTask(BackgroundTask{0,
                                       [&, release] {
                                         started.open();
                                         EXPECT_TRUE(release->pass());
                                       },
                                       [&] { ++cancels; }});
  // The task must be running before the kill. A kill that finds nothing running calls its closure
  // at once and has no later kills to collect.
  ASSERT_TRUE(started.pass());
  std::vector<std::string> order;
  std::mutex orderMutex;
  auto append = [&](char const* entry) {
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(entry);
  };
  // This kill blocks until the running task has returned, so it needs a thread of its own: the
  // test thread has to stay free to open the gate the task waits at.
  std::thread killer([&] { backend->killAndCall([&] { append("first"); }); });
  // Seeing the killing state proves that the first kill is already under way, which fixes the
  // order "first", "second" checked at the end.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return backend->status() == QueueBackend::kStatusKilling; }));
  backend->killAndCall([&] { append("second"); }); // joins the kill under way, returns at once
  {
    std::lock_guard<std::mutex> lock(orderMutex);
    EXPECT_TRUE(order.empty());
  }
  release->open();
  killer.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // Two kills were made, but the running task is cancelled once.
  EXPECT_EQ(cancels.load(), 1);
}

// Guards against a delayed task entering the pool after its backend was killed and running
// after the kill had reported the queue settled.
TEST(PThreadQueueBackend, DelayedTaskIsDroppedWhenTheBackendIsKilledBeforeItsTime) {
  auto pool = std::make_shared<PThreadQueueCore>();
  auto backend = pthreadQueueBackendMakeBackend(pool);
  std::atomic<bool> ran{false};
  backend->dispatchTask(BackgroundTask{0.05, [&] { ran = true; }, nullptr});
  // The delay of 0.05 seconds has not passed yet, so the kill has no running task to wait for and
  // the timer fires on a killed backend.
  backend->killAndCall([] {});
  std::weak_ptr<PThreadQueueBackend> weakBackend = backend;
  backend.reset();
  // The timer thread holds the backend until it has fired.
  ASSERT_TRUE(hxc::testing::waitUntil([&] { return weakBackend.expired(); }));
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(pool->taskCount(), 0u);
}

TEST(PThreadQueueBackend, DelayedTaskRunsAfterItsDelay) {
  auto backend = pthreadQueueBackendMakeBackend(std::make_shared<PThreadQueueCore>());
  auto gate = std::make_shared<TestGate>();
  // Taken before the dispatch, so the measured time covers the whole delay of 20 ms. There is no
  // upper bound, since a busy machine may run the task much later.
  auto const start = std::chrono::steady_clock::now();
  backend->dispatchTask(BackgroundTask{0.02, [gate] { gate->open(); }, nullptr});
  ASSERT_TRUE(gate->pass());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

// Guards against a kill issued from inside the running task waiting for that very task.
TEST(PThreadQueueBackend, KillFromInsideItsOwnRunningTaskDoesNotWaitForItself) {
  auto backend = pthreadQueueBackendMakeBackend(std::make_shared<PThreadQueueCore>());
  std::atomic<bool> called{false};
  // The gate opens only after the block has returned. A kill that waited for its own task would
  // never return, and runTask would answer false.
  EXPECT_TRUE(runTask(*backend, [&] { backend->killAndCall([&] { called = true; }); }));
  EXPECT_TRUE(called.load());
  EXPECT_EQ(backend->status(), QueueBackend::kStatusKilled);
}

} // namespace
