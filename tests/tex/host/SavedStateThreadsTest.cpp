/*
 * Four threads take blank states and give them back at the same moment, all through one pool. Each
 * thread notes its ids in its own slot of a vector sized beforehand, so the notes need no lock,
 * and they are compared only after every thread has been joined.
 */
#include "tex/host/SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "common/core/Data.h"

namespace hxt {
namespace {

TEST(SavedStateThreads, ConcurrentHandOutsAndGiveBacksNeverShareAStateOrAnId) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::vector<uint64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&ids, thread] {
      for (int round = 0; round < kRounds; ++round) {
        auto state = SavedState::getBlankState();
        // A state handed to two threads at once would show the other's bytes here.
        state->_data->append(static_cast<uint8_t>(thread));
        EXPECT_EQ(state->_data->size(), 1u);
        // The id has to be read before the state is moved into the pool on the next line.
        ids[thread].push_back(state->stateId());
        SavedState::recycleState(std::move(state));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::set<uint64_t> all;
  for (auto const& perThread : ids) {
    EXPECT_TRUE(std::is_sorted(perThread.begin(), perThread.end()));
    all.insert(perThread.begin(), perThread.end());
  }
  // 4 threads times 200 rounds make 800 hand-outs, so one id given twice would leave fewer than
  // 800 in the set.
  EXPECT_EQ(all.size(), size_t(kThreads * kRounds));
  EXPECT_EQ(*all.rbegin() - *all.begin() + 1, uint64_t(kThreads * kRounds)); // no gaps
}

} // namespace
} // namespace hxt
