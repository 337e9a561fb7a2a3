// Tests of hxc::MainLoop: conditions, wake-ups, sources and nested runs on the main thread.
#include "common/platform/MainLoop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Dispatch.h"
#include "tests/common/system/QueueTestSupport.h"

namespace {

using hxc::DispatchQueue;
using hxc::MainLoop;
using hxc::testing::kPatience;

// Drives the shared MainLoop from the main thread through runUntil, which serves sources and
// main-queue blocks until a condition holds or the timeout ends. A Pipe supplies a descriptor that
// turns readable on demand, and in the last two tests PollingDriver does the polling in the loop's
// place. The loop and the main queue outlive each test, while handlers and blocks capture locals
// by reference, so sources and drivers are taken off before those locals go away.
class Pipe {
public:
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void write(char c) { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
  // The pipe is blocking, so a read with nothing written would hang the test. Taking one byte per
  // call leaves any further bytes to make the descriptor readable again.
  char read() {
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    return c;
  }
  int fds[2] = {-1, -1};
};

TEST(MainLoop, RunUntilRefusesOtherThreadsAndGivesUpAtItsTimeout) {
  ASSERT_TRUE(MainLoop::isMainThread());
  std::atomic<bool> answered{true};
  // Both flags start at true, the value the test does not want, so a false has to come from the
  // thread.
  std::atomic<bool> offMain{true};
  std::thread([&] {
    offMain = MainLoop::isMainThread();
    // The condition already holds here, so a false answer can only be the refusal of a thread
    // other than the main one.
    answered = MainLoop::shared().runUntil([] { return true; });
  }).join();
  EXPECT_FALSE(offMain.load());
  EXPECT_FALSE(answered.load());
  EXPECT_FALSE(MainLoop::shared().runUntil([] { return false; }, std::chrono::milliseconds(5)));
  // Even with no time to wait the condition is looked at, and a true one wins over the expired
  // timeout.
  EXPECT_TRUE(MainLoop::shared().runUntil([] { return true; }, std::chrono::milliseconds(0)));
}

TEST(MainLoop, WakeFromAnotherThreadMakesTheLoopLookAgain) {
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The flag is set before the wake-up; the other way round, the loop could look, find false and
    // go back to sleep with nothing left to rouse it.
    flag = true;
    MainLoop::shared().wake();
  });
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return flag.load(); }, kPatience));
  setter.join();
}

TEST(MainLoop, SourceHandlerRunsOnTheMainThreadUntilRemoved) {
  Pipe pipe;
  std::vector<char> got; // main thread only
  std::atomic<int> offMain{0};
  auto id = MainLoop::shared().addSource(pipe.fds[0], POLLIN, [&](short revents) {
    EXPECT_TRUE(revents & POLLIN);
    offMain += MainLoop::isMainThread() ? 0 : 1;
    got.push_back(pipe.read());
  });
  std::thread([&] {
    pipe.write('a');
    pipe.write('b');
  }).join();
  // Both bytes are in the pipe by now and the handler takes one per call, so the source has to be
  // served twice.
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return got.size() == 2; }, kPatience));
  MainLoop::shared().removeSource(id);
  pipe.write('c');
  // The unread 'c' keeps the descriptor readable, so this wait would see a third call if the
  // source were still watched.
  EXPECT_FALSE(MainLoop::shared().runUntil([&] { return got.size() == 3; }, std::chrono::milliseconds(20)));
  EXPECT_EQ(got, (std::vector<char>{'a', 'b'}));
  EXPECT_EQ(offMain.load(), 0);
}

TEST(MainLoop, ZeroTimeoutRunsWhatIsReadyWithoutSleeping) {
  Pipe pipe;
  int handled = 0; // main thread only
  int blocks = 0;
  auto id = MainLoop::shared().addSource(pipe.fds[0], POLLIN, [&](short) {
    (void)pipe.read();
    ++handled;
  });
  pipe.write('r');
  DispatchQueue::main()->async([&] { ++blocks; });
  DispatchQueue::main()->async([&] { ++blocks; });
  // The condition cannot hold, so false is the expected answer of the timeout; the counts below
  // show that both blocks and the source were served before it.
  EXPECT_FALSE(MainLoop::shared().runUntil([] { return false; }, std::chrono::nanoseconds(0)));
  MainLoop::shared().removeSource(id);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(handled, 1);
}

TEST(MainLoop, NestedRunInsideAHandlerServesTheMainQueueButNotTheBusySource) {
  Pipe pipe;
  int handlerCalls = 0; // main thread only
  bool innerDone = false;
  uint64_t innerDepth = 0;
  auto id = MainLoop::shared().addSource(pipe.fds[0], POLLIN, [&](short) {
    ++handlerCalls;
    // The byte is still unread: a nested poll that watched this source would call it again.
    DispatchQueue::main()->async([&] {
      innerDepth = MainLoop::shared().nestingDepth();
      innerDone = true;
    });
    // The outer loop is held up in this handler, so the block queued above can run only from this
    // nested wait.
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return innerDone; }, kPatience));
    (void)pipe.read();
  });
  pipe.write('x');
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return innerDone && handlerCalls == 1; }, kPatience));
  MainLoop::shared().removeSource(id);
  EXPECT_EQ(handlerCalls, 1);
  // The outer run counts as one and the run inside the handler as two; once both have returned the
  // depth is back at zero.
  EXPECT_EQ(innerDepth, 2u);
  EXPECT_EQ(MainLoop::shared().nestingDepth(), 0u);
}

TEST(MainLoop, NestedRunInsideAMainQueueBlockRunsLaterBlocksInOrder) {
  std::vector<int> order; // main thread only
  auto const& main = DispatchQueue::main();
  main->async([&] {
    order.push_back(1);
    main->async([&] { order.push_back(3); });
    // Block 1 queues 3 behind the waiting 2, and this nested wait runs both while block 1 is still
    // unfinished. The size is then 3, the wait ends and 4 comes last.
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return order.size() == 3; }, kPatience));
    order.push_back(4);
  });
  main->async([&] { order.push_back(2); });
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return order.size() == 4; }, kPatience));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// A window system's loop in miniature: it polls the wake-up descriptor and the sources itself
// and calls back the main loop, as a toolkit's notifiers would.
class PollingDriver : public hxc::MainLoopDriver {
public:
  void processEvents(int timeoutMilliseconds) override {
    ++passes;
    MainLoop& loop = MainLoop::shared();
    std::vector<pollfd> fds{pollfd{loop.wakeDescriptor(), POLLIN, 0}};
    auto const sources = loop.sources();
    for (auto const& source : sources) {
      fds.push_back(pollfd{source.fd, source.events, 0});
    }
    // Zero means that the time ran out and a negative result that poll failed; either way there is
    // no event to hand back.
    if (::poll(fds.data(), fds.size(), timeoutMilliseconds) <= 0) {
      return;
    }
    if (fds[0].revents & POLLIN) {
      loop.performWakeUp();
    }
    // Entry 0 is the wake-up descriptor, so entry i belongs to sources[i - 1]: the first source
    // sits at fds[1].
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents != 0) {
        (void)loop.performSource(sources[i - 1].id);
      }
    }
  }
  int passes = 0;
};

TEST(MainLoop, WithADriverWaitsBlocksAndSourcesGoThroughIt) {
  PollingDriver driver;
  MainLoop& loop = MainLoop::shared();
  loop.setDriver(&driver);
  Pipe pipe;
  std::vector<std::string> order; // main thread only
  auto id = loop.addSource(pipe.fds[0], POLLIN, [&](short) {
    (void)pipe.read();
    order.push_back("source");
  });
  uint64_t const generation = loop.sourceGeneration();
  std::thread([&] {
    DispatchQueue::main()->async([&] { order.push_back("first"); });
    DispatchQueue::main()->async([&] { order.push_back("second"); });
    pipe.write('s');
  }).join();
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, kPatience));
  EXPECT_GT(driver.passes, 0);
  // Outside any wait a wake-up runs every pending block; inside one, only the oldest.
  DispatchQueue::main()->async([&] { order.push_back("third"); });
  DispatchQueue::main()->async([&] { order.push_back("fourth"); });
  loop.performWakeUp();
  EXPECT_EQ(order.size(), 5u);
  loop.removeSource(id);
  EXPECT_NE(loop.sourceGeneration(), generation);
  // The loop was given the address of a local, so it must be told to drop it before the test
  // returns.
  loop.setDriver(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "source", "third", "fourth"}));
}

TEST(MainLoop, WakeUpInsideAWaitRunsOneBlockSoTheConditionIsSeenBetweenBlocks) {
  PollingDriver driver;
  MainLoop& loop = MainLoop::shared();
  loop.setDriver(&driver);
  int ran = 0;
  // Minus one marks that the outer block has not run yet, which a count of zero could not tell
  // apart from a wake-up that ran nothing.
  int ranAfterWakeUp = -1;
  DispatchQueue::main()->async([&] {
    // Inside the wait below, as when a toolkit's notifier fires during a nested wait.
    DispatchQueue::main()->async([&] { ++ran; });
    DispatchQueue::main()->async([&] { ++ran; });
    loop.performWakeUp();
    ranAfterWakeUp = ran;
  });
  // The wake-up runs one of the two inner blocks, so 1 is noted; the other is left for this wait,
  // which ends when ran reaches 2.
  EXPECT_TRUE(loop.runUntil([&] { return ranAfterWakeUp >= 0 && ran == 2; }, kPatience));
  EXPECT_EQ(ranAfterWakeUp, 1);
  loop.setDriver(nullptr);
}

} // namespace
