// hxc::WakeWord: a worker thread's sleep on an atomic word, for a thread woken once a batch of
// work rather than once an item. The sleeper decides to sleep, and the waker decides to wake it,
// under a mutex of their own (typically from a flag saying "asleep" that the waker clears); the
// wait itself and the wake happen outside it. A wake then costs the sleeper's wait and the
// waker's one call, where a condition variable's wait adds a third call for the mutex it takes
// back.
//
// The sleeper reads the word before letting the mutex go, so a wake that comes after that (any
// wake its waker decided on under the mutex) ends the sleep at once, even one that comes before
// the wait begins. Like a condition variable, a sleep may also end for no reason: the sleeper
// checks its condition again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace hxc {

class WakeWord {
public:
  // Called with `lock` held: lets it go, waits for a wake made after the call began, takes it
  // again.
  void sleep(std::unique_lock<std::mutex>& lock) {
    uint32_t const seen = _word.load(std::memory_order_acquire);
    lock.unlock();
    _word.wait(seen, std::memory_order_acquire);
    lock.lock();
  }
  // Ends the sleep of one sleeper (of every one with `all`); best called without the mutex, so
  // that the woken thread does not wait for it at once.
  void wake(bool all = false) {
    _word.fetch_add(1, std::memory_order_release);
    if (all) {
      _word.notify_all();
    } else {
      _word.notify_one();
    }
  }

private:
  std::atomic<uint32_t> _word{0};
};

} // namespace hxc
