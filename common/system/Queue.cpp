// hxc::Queue: the serial queue's refusal of work after a kill, and its kill and destruction.
#include "common/system/Queue.h"

#include "common/system/QueueManager.h"

namespace hxc {

void Queue::safeInit(std::shared_ptr<QueueBackend> backend, std::shared_ptr<QueueManager> manager) {
  std::shared_ptr<Queue> self = shared_from_this();
  // Held across the registration: a manager's kill that already sees this queue waits here
  // until the queue knows whether it was accepted.
  std::lock_guard<std::mutex> lock(_mutex);
  _backend = std::move(backend);
  _manager = std::move(manager);
  _killed = false;
  if (_manager) {
    _killed = !_manager->registerQueue(self);
  }
  _killedHint.store(_killed);
}

void Queue::dispatch(Closure block) {
  dispatchTask(BackgroundTask{0, std::move(block), nullptr});
}

void Queue::dispatchAfter(double seconds, Closure block) {
  dispatchTask(BackgroundTask{seconds, std::move(block), nullptr});
}

void Queue::dispatchTask(BackgroundTask const& task) {
  if (_killedHint.load()) {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_killed && _backend) {
    _backend->dispatchTask(task);
  }
}

void Queue::killAndCall(Closure fn) {
  std::lock_guard<std::mutex> lock(_mutex);
  Closure const call = fn;
  if (_killed || !_backend) {
    // A queue never initialised has accepted nothing, so it is settled already.
    _killed = true;
    _killedHint.store(true);
    call();
    return;
  }
  _killed = true;
  _killedHint.store(true);
  Closure handedOn = call;
  if (_backend->status() == QueueBackend::kStatusRunning && _manager) {
    // Keeps the queue alive until the wrapper has run and been destroyed.
    handedOn = [self = shared_from_this(), manager = _manager, call] {
      manager->unregisterQueue(self);
      call();
    };
  }
  _backend->killAndCall(std::move(handedOn));
}

bool Queue::isKilled() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _killed;
}

std::shared_ptr<QueueBackend> Queue::backend() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _backend;
}

Queue::~Queue() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_killed && _backend) {
      _backend->killAndCall([] {});
      _killed = true;
      _killedHint.store(true);
    }
  }
  // Not unregistered: the manager's weak entry dies with the queue and goes at the next cleanup.
  _manager.reset();
  _backend.reset();
}

} // namespace hxc
