// hxc::QueueTicker: calls a closure on a queue at a fixed interval, first one interval after
// safeInit; each next tick is dispatched after the closure returns, so the period is the
// interval plus the closure's running time.
//
// Always owned by shared pointers; the pending tick holds the ticker only weakly. Ticking
// stops when the last pointer to the ticker is released or when its queue is killed (the next
// dispatch is dropped). The block runs on the queue's thread.
#pragma once

#include <functional>
#include <memory>

namespace hxc {

class Queue;

class QueueTicker : public std::enable_shared_from_this<QueueTicker> {
public:
  QueueTicker() = default;
  QueueTicker(QueueTicker const&) = delete;
  QueueTicker& operator=(QueueTicker const&) = delete;

  // Stores the three values and schedules the first tick. Needs a shared owner
  // (std::bad_weak_ptr otherwise). Cannot fail.
  void safeInit(std::shared_ptr<Queue> queue, double interval, std::function<void()> block);

  // With fire, calls the block on the calling thread; then schedules the next tick.
  void tick(bool fire);

private:
  std::shared_ptr<Queue> _queue;
  double _interval = 0;
  std::function<void()> _block;
};

} // namespace hxc
