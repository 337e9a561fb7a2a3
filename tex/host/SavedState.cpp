// hxt::SavedState: the process-wide pool of blank engine images and the counter of state ids.
#include "tex/host/SavedState.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "common/core/Data.h"

namespace hxt {
namespace {

struct StatePool {
  std::mutex mutex;
  std::vector<std::shared_ptr<SavedState>> states;
};

// Never destroyed, so that a state recycled during static destruction finds its pool.
StatePool& statePool() {
  static StatePool* const pool = new StatePool();
  return *pool;
}

std::atomic<uint64_t>& largestImageBytes() {
  static std::atomic<uint64_t> largest{0};
  return largest;
}

uint64_t nextStateId() {
  static std::mutex mutex;
  static uint64_t counter = 0;
  std::lock_guard<std::mutex> lock(mutex);
  return ++counter;
}

} // namespace

SavedState::SavedState() : _data(std::make_shared<hxc::Data>()) {}

uint64_t SavedState::imageBytes() const {
  return _image.empty() && _data ? _data->size() : _image.size();
}

std::shared_ptr<SavedState> SavedState::getBlankState() {
  uint64_t const id = nextStateId();
  std::shared_ptr<SavedState> state;
  {
    StatePool& pool = statePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.states.empty()) {
      state = std::move(pool.states.back());
      pool.states.pop_back();
    }
  }
  if (state) {
    state->_data->clear();
    state->_image.clear();
    state->_syncIds.clear();
  } else {
    state = std::make_shared<SavedState>();
  }
  uint64_t const expected = largestImageBytes().load(std::memory_order_relaxed);
  if (expected > 0) {
    state->_data->reserve(expected + expected / 16);
  }
  state->_stateId = id;
  return state;
}

void SavedState::noteImageBytes(uint64_t bytes) {
  std::atomic<uint64_t>& largest = largestImageBytes();
  uint64_t seen = largest.load(std::memory_order_relaxed);
  while (bytes > seen && !largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
  }
}

bool SavedState::recycleState(std::shared_ptr<SavedState> state) {
  // The only holder is this argument: nobody can take a new reference to the state any more
  // (states are never held weakly), so the count cannot grow behind this test.
  if (!state || state.use_count() != 1) {
    return false;
  }
  StatePool& pool = statePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.states.size() < kMaximumPooledStates) {
    pool.states.push_back(std::move(state));
    return true;
  }
  return false;
}

} // namespace hxt
