// The ordered work of the command-line tools: its closures run one after another in the order
// given, on a thread other than the giver's (on the giver's, in turn, where the process has one
// processor), finish sees all they did, no more closures wait at once than it allows, and
// destroying it runs what was given.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "common/system/PlatformThread.h"
#include "tools/OrderedWork.h"

namespace hxt::tool {
namespace {

TEST(OrderedWorkThreads, RunsItsClosuresInTurnOnItsOwnThreadAndFinishSeesThemAll) {
  OrderedWork work;
  std::vector<int> seen; // the work's thread alone touches it until finish
  std::vector<std::thread::id> threads;
  for (int index = 0; index < 200; ++index) {
    work.give([&seen, &threads, index] {
      seen.push_back(index);
      threads.push_back(std::this_thread::get_id());
    });
  }
  work.finish();
  ASSERT_EQ(seen.size(), 200u);
  bool const apart = hxc::PlatformThread::processorsAvailable() > 1;
  for (int index = 0; index < 200; ++index) {
    EXPECT_EQ(seen[size_t(index)], index);
    EXPECT_EQ(threads[size_t(index)] != std::this_thread::get_id(), apart);
  }
  // It takes more after a finish.
  work.give([&seen] { seen.push_back(200); });
  work.finish();
  EXPECT_EQ(seen.back(), 200);
}

TEST(OrderedWorkThreads, HoldsNoMoreWaitingClosuresThanItAllows) {
  for (std::size_t const most : {std::size_t(1), std::size_t(2), std::size_t(5)}) {
    OrderedWork work(most);
    std::atomic<std::size_t> given{0};
    std::vector<std::size_t> givenAtStart;
    for (std::size_t index = 0; index < 300; ++index) {
      work.give([&given, &givenAtStart] { givenAtStart.push_back(given.load()); });
      given.fetch_add(1);
    }
    work.finish();
    ASSERT_EQ(givenAtStart.size(), 300u);
    for (std::size_t index = 0; index < givenAtStart.size(); ++index) {
      // As closure k starts, those after it that were given wait: `most` of them at the most.
      EXPECT_LE(givenAtStart[index], index + most + 1) << "most " << most << ", closure " << index;
    }
  }
}

TEST(OrderedWorkThreads, DestructionRunsWhatWasGiven) {
  std::atomic<int> ran{0};
  {
    OrderedWork work(3);
    for (int index = 0; index < 50; ++index) {
      work.give([&ran] { ran.fetch_add(1); });
    }
  }
  EXPECT_EQ(ran.load(), 50);
}

} // namespace
} // namespace hxt::tool
