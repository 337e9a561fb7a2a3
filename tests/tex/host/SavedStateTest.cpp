#include "tex/host/SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/core/Data.h"

namespace hxt {
namespace {

// Takes enough states that the pool, whatever earlier tests left in it, is empty.
std::vector<std::shared_ptr<SavedState>> drainPool() {
  std::vector<std::shared_ptr<SavedState>> taken;
  for (size_t index = 0; index < SavedState::kMaximumPooledStates; ++index) {
    taken.push_back(SavedState::getBlankState());
  }
  return taken;
}

TEST(SavedState, EveryBlankStateHasTheNextIdWhetherPooledOrNew) {
  auto const taken = drainPool();
  auto const first = SavedState::getBlankState();
  uint64_t const firstId = first->stateId();
  SavedState::recycleState(first);
  auto const pooled = SavedState::getBlankState();
  auto const fresh = SavedState::getBlankState();
  EXPECT_EQ(pooled, first);
  EXPECT_EQ(pooled->stateId(), firstId + 1);
  EXPECT_EQ(fresh->stateId(), firstId + 2);
  ASSERT_NE(fresh->_data, nullptr);
  EXPECT_EQ(fresh->_data->size(), 0u);
  EXPECT_EQ(fresh->_logLength, 0u);
  EXPECT_EQ(fresh->_stoppingPoint, StoppingPoint());
}

TEST(SavedState, PoolKeepsThreeStatesAndHandsThemBackEmptied) {
  auto const taken = drainPool();
  std::vector<std::shared_ptr<SavedState>> given;
  for (int index = 0; index < 4; ++index) {
    auto state = SavedState::getBlankState();
    state->_data->appendBytes("image", 5);
    state->_syncIds[1] = "/p/main.tex";
    state->_logLength = 100 + index;
    state->_stoppingPoint = StoppingPoint(7, "main.tex", StoppingPoint::kLine, StoppingPoint::kSnapshot);
    given.push_back(state);
  }
  for (auto const& state : given) {
    SavedState::recycleState(state);
  }
  std::weak_ptr<SavedState> const fourth = given[3];
  given[3].reset();
  EXPECT_TRUE(fourth.expired()); // the full pool did not keep it

  for (int index = 2; index >= 0; --index) { // last given back, first handed out
    auto const state = SavedState::getBlankState();
    EXPECT_EQ(state, given[index]);
    EXPECT_EQ(state->_data->size(), 0u);
    EXPECT_TRUE(state->_syncIds.empty());
    // Point and log length stay until the next snapshot overwrites them.
    EXPECT_EQ(state->_logLength, uint64_t(100 + index));
    EXPECT_EQ(state->_stoppingPoint.line, 7u);
  }
  auto const fresh = SavedState::getBlankState();
  EXPECT_EQ(std::find(given.begin(), given.end(), fresh), given.end());
}

} // namespace
} // namespace hxt
