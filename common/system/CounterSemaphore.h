// hxc::CounterSemaphore: lets a thread wait until other threads have signalled a given number
// of times; signals given before the wait stay counted.
//
// Always owned by a shared pointer, shared by the waiter and the signalling closures. Every
// operation may be called from any thread. signal never blocks beyond a short mutex, so it may
// be called while other locks are held (a queue's mutex, the thread pool's mutex).
#pragma once

#include <cstdint>
#include <memory>

#include "common/system/Channel.h"

namespace hxc {

class CounterSemaphore {
public:
  // make_shared and safeInit in one step.
  [[nodiscard]] static std::shared_ptr<CounterSemaphore> create();

  // Starts with a count of 0. Cannot fail.
  void safeInit();

  // Adds one to the count and wakes one waiter.
  void signal();

  // Blocks until n signals have been taken (each signal releases exactly one waiter's one
  // count); n = 0 returns at once. Cannot time out.
  void wait(uint64_t n);

private:
  std::shared_ptr<Channel<bool>> _channel;
};

} // namespace hxc
