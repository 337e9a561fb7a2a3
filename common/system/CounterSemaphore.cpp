// hxc::CounterSemaphore: a count kept as the values pending in a channel of bools.
#include "common/system/CounterSemaphore.h"

namespace hxc {

std::shared_ptr<CounterSemaphore> CounterSemaphore::create() {
  auto semaphore = std::make_shared<CounterSemaphore>();
  semaphore->safeInit();
  return semaphore;
}

void CounterSemaphore::safeInit() { _channel = std::make_shared<Channel<bool>>(); }

void CounterSemaphore::signal() { (void)_channel->send(true); }

void CounterSemaphore::wait(uint64_t n) {
  bool value = false;
  for (uint64_t i = 0; i < n; ++i) {
    // The channel is never closed, so receive only returns with a value.
    (void)_channel->receive(value);
  }
}

} // namespace hxc
