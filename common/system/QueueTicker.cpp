// hxc::QueueTicker: the self-rescheduling tick.
#include "common/system/QueueTicker.h"

#include "common/system/Queue.h"

namespace hxc {

void QueueTicker::safeInit(std::shared_ptr<Queue> queue, double interval, std::function<void()> block) {
  _queue = std::move(queue);
  _interval = interval;
  _block = std::move(block);
  tick(false);
}

void QueueTicker::tick(bool fire) {
  if (fire) {
    _block();
  }
  _queue->dispatchAfter(_interval, [weakSelf = std::weak_ptr<QueueTicker>(shared_from_this())] {
    // The locked pointer keeps the ticker alive until tick returns, even when the block drops the
    // last other owner, so the rescheduling after the block still reads valid members.
    if (auto self = weakSelf.lock()) {
      self->tick(true);
    }
  });
}

} // namespace hxc
