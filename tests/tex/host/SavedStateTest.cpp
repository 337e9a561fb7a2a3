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
  auto first = SavedState::getBlankState();
  uint64_t const firstId = first->stateId();
  SavedState const* const firstAddress = first.get();
  EXPECT_TRUE(SavedState::recycleState(std::move(first)));
  auto const pooled = SavedState::getBlankState();
  auto const fresh = SavedState::getBlankState();
  EXPECT_EQ(pooled.get(), firstAddress);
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
  std::vector<SavedState const*> addresses;
  for (int index = 0; index < 4; ++index) {
    auto state = SavedState::getBlankState();
    state->_data->appendBytes("image", 5);
    state->_syncIds[1] = "/p/main.tex";
    state->_logLength = 100 + index;
    state->_stoppingPoint = StoppingPoint(7, "main.tex", StoppingPoint::kLine, StoppingPoint::kSnapshot);
    addresses.push_back(state.get());
    given.push_back(state);
  }
  std::weak_ptr<SavedState> const fourth = given[3];
  for (auto& state : given) {
    SavedState::recycleState(std::move(state));
  }
  EXPECT_TRUE(fourth.expired()); // the full pool did not keep it

  std::vector<std::shared_ptr<SavedState>> handed; // kept, so that no address is reused
  for (int index = 2; index >= 0; --index) { // last given back, first handed out
    auto const state = handed.emplace_back(SavedState::getBlankState());
    EXPECT_EQ(state.get(), addresses[static_cast<size_t>(index)]);
    EXPECT_EQ(state->_data->size(), 0u);
    EXPECT_TRUE(state->_syncIds.empty());
    // Point and log length stay until the next snapshot overwrites them.
    EXPECT_EQ(state->_logLength, uint64_t(100 + index));
    EXPECT_EQ(state->_stoppingPoint.line, 7u);
  }
  auto const fresh = SavedState::getBlankState();
  EXPECT_TRUE(std::find(handed.begin(), handed.end(), fresh) == handed.end());
}

// Fault guarded: a state given back while someone else still held it (a job running from it, a
// result) went into the pool, and the next snapshot emptied and overwrote the image under its
// reader. Only a state that nobody else holds is pooled; the others are merely released.
TEST(SavedState, StateStillHeldElsewhereIsNeverPooledNorOverwritten) {
  auto const taken = drainPool();
  auto state = SavedState::getBlankState();
  state->_data->appendBytes("image", 5);
  std::shared_ptr<SavedState> const reader = state; // e.g. the starting state of a running job
  EXPECT_FALSE(SavedState::recycleState(std::move(state)));
  auto const next = SavedState::getBlankState();
  EXPECT_NE(next, reader);
  EXPECT_EQ(reader->_data->size(), 5u);
  EXPECT_FALSE(SavedState::recycleState(nullptr));
}

} // namespace
} // namespace hxt
