// hxc::Channel: an unbounded, thread-safe first-in-first-out channel of values with blocking
// receive, a close that wakes every receiver, and closures run when it next becomes empty.
//
// Always owned by a shared pointer, shared by senders and receivers. Every operation may be
// called from any thread; the only lock is the channel's own mutex, and no caller's closure
// ever runs under it, so send may be called while other locks are held.
//
// Invariants (under the mutex):
//  1. Once closed, a channel stays closed; send then drops its value and answers false.
//  2. Values leave in the order they were sent, each taken by exactly one receive.
//  3. Empty blocks are only listed while values are pending; the receive that empties the
//     channel takes them all and runs them in arrival order after unlocking.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace hxc {

template <typename T>
class Channel {
public:
  Channel() = default;
  Channel(Channel const&) = delete;
  Channel& operator=(Channel const&) = delete;

  // Appends the value and wakes one receiver; false (value dropped) once the channel is closed.
  bool send(T value) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (!_open) {
        return false;
      }
      _values.push_back(std::move(value));
    }
    _condition.notify_one();
    return true;
  }

  // Blocks until a value is there or the channel is closed and empty; moves the oldest value
  // into out and answers true, or answers false (out untouched) for a closed, empty channel.
  // The receive that leaves the channel empty runs the pending empty blocks on this thread.
  bool receive(T& out) {
    std::vector<std::function<void()>> emptyBlocks;
    bool received = false;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _condition.wait(lock, [this] { return !_open || !_values.empty(); });
      if (!_values.empty()) {
        out = std::move(_values.front());
        _values.pop_front();
        received = true;
      }
      if (_values.empty()) {
        emptyBlocks.swap(_emptyBlocks);
      }
    }
    for (auto& block : emptyBlocks) {
      block();
    }
    return received;
  }

  // Refuses every later send and wakes every waiting receiver; values still held stay
  // receivable one by one.
  void close() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _open = false;
    }
    _condition.notify_all();
  }

  // Runs the block at once on this thread when the channel is empty; otherwise on the thread
  // whose receive takes the last value, after that receive has released the mutex. The block
  // must not be empty (std::bad_function_call on the thread that runs it).
  void callBlockWhenEmpty(std::function<void()> block) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (!_values.empty()) {
        _emptyBlocks.push_back(std::move(block));
        return;
      }
    }
    block();
  }

private:
  std::mutex _mutex;
  std::condition_variable _condition;
  // A deque rather than a vector: receive takes from the front, which must stay O(1) however
  // many values a burst of signals leaves pending.
  std::deque<T> _values;
  std::vector<std::function<void()>> _emptyBlocks;
  bool _open = true;
};

} // namespace hxc
