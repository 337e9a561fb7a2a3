// hxt::tool::OrderedWork: closures run one after another, in the order given, on a thread of
// their own, so that their caller goes on meanwhile (hxt-tex writes each page into the PDF there
// while the engine typesets the next one).
//
// At most `most` closures wait at a time: give blocks while that many do, so that work that is
// handed over faster than it is done holds no more than that much memory. The work's thread
// starts on them once `batch` wait (or finish is called), and then runs all there are, so that
// the two threads wake each other once a batch, not once a closure, and only a thread that sleeps
// is woken. The closures must not throw.
//
// Ownership: owns its thread. Threads: give and finish from one thread (the owner's); the
// closures run on the work's thread, each after the one given before it has returned; what
// finish returns after, it sees all their effects. Destruction finishes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/system/WakeWord.h"

namespace hxt::tool {

class OrderedWork {
public:
  explicit OrderedWork(std::size_t most = 8, std::size_t batch = 4);
  OrderedWork(OrderedWork const&) = delete;
  OrderedWork& operator=(OrderedWork const&) = delete;
  ~OrderedWork();

  // Runs the closure on the work's thread after those given before it; without a thread (none
  // could be made, or the process runs on one processor), here and now.
  void give(std::function<void()> closure);
  // Waits until every closure given has returned.
  void finish();

private:
  void run();
  // Changes the word the work's thread sleeps on, ending its wait.
  void _wakeWork();

  std::size_t const _most;
  std::size_t const _batch;
  std::mutex _mutex;
  // What the giver waits for: room, or the work done (finish).
  std::condition_variable _changed;
  // The work's thread sleeps on this, not on the condition variable.
  hxc::WakeWord _wake;
  bool _sleeping = false; // the work's thread waits on _wake and nobody has woken it yet
  std::deque<std::function<void()>> _waiting;
  bool _running = false; // a closure taken from _waiting has not returned yet
  bool _stopping = false;
  bool _finishing = false; // finish waits: the work's thread runs what there is
  bool _threaded = false;
  std::thread _thread; // last: it starts once the rest is made
};

} // namespace hxt::tool
