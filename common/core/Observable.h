// hxc::BaseObservable: a list of observer closures that an owner notifies of a change.
//
// Ownership: an observable is held by a shared pointer (made with hxc::makeShared or
// hxc::make) and owns the only lasting strong reference to its state, so the state dies
// with it. Each observer stays registered exactly as long as some copy of the token
// returned by addObserverBlock is held; a token may outlive its observable.
//
// Threads: addObserverBlock, token release and notify may run on any thread at once. The
// state's mutex guards only the id counter and the map; it is never held while an observer
// runs or while a stored closure is destroyed, so an observer may add observers, drop
// tokens (its own included) or notify again from inside its call. Observers run on the
// notifying thread, in registration order.
//
// Invariants of ObservableState:
//   1. lastId only grows; ids start at 1 and are never reused.
//   2. An observer is in the map from addObserverBlock until its token's last release.
//   3. Observer::registered is true exactly while the observer is in the map.
// Removal: registered -> removed: the token's closure (erases, clears the flag).
// Once removed, an observer is called by no notification whose call to it starts later on
// the same thread, nor by any that copies the list afterwards. A removal on another thread
// does not wait for a call already running (observers may be slow); such an observer can
// still see one late call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"

namespace hxc {

template <typename... Args>
class BaseObservable {
public:
  using Block = std::function<void(Args...)>;

  BaseObservable() : _state(std::make_shared<ObservableState>()) {}
  BaseObservable(BaseObservable const&) = delete;
  BaseObservable& operator=(BaseObservable const&) = delete;

  // The state is made by the constructor, so that an observable is never left without one;
  // initialisation therefore cannot fail.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit() { return nullptr; }

  // Stores a copy of block and returns the token that keeps it registered. An empty block
  // would throw when notified, so it is not stored: the token returned does nothing.
  [[nodiscard]] std::shared_ptr<Deferred> addObserverBlock(Block const& block);

  // Calls every registered block with the arguments, synchronously, before returning. Each
  // call receives its own copy of by-value arguments.
  void notify(Args... args);

  // The id given to the most recent observer (0 before the first).
  [[nodiscard]] uint64_t lastObserverId() const;
  [[nodiscard]] std::size_t observerCount() const;

private:
  struct Observer {
    explicit Observer(Block b) : block(std::move(b)) {}
    Block const block;
    std::atomic<bool> registered{true};
  };

  struct ObservableState {
    std::mutex mutex; // plain, not recursive: guards the two fields below
    uint64_t lastId = 0;
    std::map<uint64_t, std::shared_ptr<Observer>> observers;
  };

  static void _removeObserver(std::weak_ptr<ObservableState> const& weakState, uint64_t id);

  std::shared_ptr<ObservableState> _state;
};

template <typename... Args>
std::shared_ptr<Deferred> BaseObservable<Args...>::addObserverBlock(Block const& block) {
  if (!block) {
    return std::make_shared<Deferred>(std::function<void()>());
  }
  auto observer = std::make_shared<Observer>(block);
  std::weak_ptr<ObservableState> weakState = _state;
  // Declared before the lock so that, should the insertion throw, the lock is released
  // before the token's removal closure runs and takes it again.
  std::shared_ptr<Deferred> token;
  std::lock_guard<std::mutex> lock(_state->mutex);
  uint64_t const id = ++_state->lastId;
  token = std::make_shared<Deferred>(
      std::function<void()>([weakState, id]() { _removeObserver(weakState, id); }));
  _state->observers.emplace(id, std::move(observer));
  return token;
}

template <typename... Args>
void BaseObservable<Args...>::_removeObserver(std::weak_ptr<ObservableState> const& weakState,
                                              uint64_t id) {
  std::shared_ptr<ObservableState> state = weakState.lock();
  if (!state) {
    return; // the observable is gone
  }
  // Destroyed after the lock is released: the block's captures may release other tokens of
  // this observable, which would otherwise lock the mutex twice.
  std::shared_ptr<Observer> removed;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->observers.find(id);
    if (it == state->observers.end()) {
      return;
    }
    removed = std::move(it->second);
    state->observers.erase(it);
    removed->registered.store(false, std::memory_order_release);
  }
}

template <typename... Args>
void BaseObservable<Args...>::notify(Args... args) {
  std::vector<std::shared_ptr<Observer>> snapshot;
  {
    std::lock_guard<std::mutex> lock(_state->mutex);
    snapshot.reserve(_state->observers.size());
    for (auto const& entry : _state->observers) {
      snapshot.push_back(entry.second);
    }
  }
  // From here on only locals are touched: an observer may release the observable itself.
  for (auto const& observer : snapshot) {
    if (observer->registered.load(std::memory_order_acquire)) {
      observer->block(args...);
    }
  }
}

template <typename... Args>
uint64_t BaseObservable<Args...>::lastObserverId() const {
  std::lock_guard<std::mutex> lock(_state->mutex);
  return _state->lastId;
}

template <typename... Args>
std::size_t BaseObservable<Args...>::observerCount() const {
  std::lock_guard<std::mutex> lock(_state->mutex);
  return _state->observers.size();
}

// The value-less form serves nearly every notification; it is compiled once, in
// Observable.cpp.
extern template class BaseObservable<>;

} // namespace hxc
