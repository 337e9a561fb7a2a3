// hxc::QueueManager: registration, the kill of every queue, and the queue factories.
#include "common/system/QueueManager.h"

#include <algorithm>
#include <thread>

#include "common/platform/Dispatch.h"
#include "common/system/CounterSemaphore.h"
#include "common/system/LibDispatchQueueBackend.h"
#include "common/system/Queue.h"

namespace hxc {

namespace {

// Once the shared manager has been killed, safeInit leaves the new queue killed: the caller still
// gets a valid pointer, but whatever it dispatches is dropped.
std::shared_ptr<Queue> queueOnDispatchQueue(std::shared_ptr<DispatchQueue> platformQueue) {
  auto backend = std::make_shared<LibDispatchQueueBackend>();
  backend->safeInit(std::move(platformQueue));
  auto queue = std::make_shared<Queue>();
  queue->safeInit(backend, QueueManager::sharedManager());
  return queue;
}

} // namespace

std::shared_ptr<QueueManager> QueueManager::sharedManager() {
  // Never destroyed: queues may still unregister from detached threads while the process exits.
  static auto* const manager = new std::shared_ptr<QueueManager>(std::make_shared<QueueManager>());
  return *manager;
}

std::shared_ptr<Queue> QueueManager::applicationQueue() {
  static auto* const queue = new std::shared_ptr<Queue>(queueOnDispatchQueue(DispatchQueue::main()));
  return *queue;
}

std::shared_ptr<Queue> QueueManager::createQueue() {
  return queueOnDispatchQueue(DispatchQueue::createSerial());
}

// The caller holds _mutex. expired() makes no owning pointer, so no queue can be destroyed in
// here.
void QueueManager::_cleanupQueues() {
  _queues.erase(std::remove_if(_queues.begin(), _queues.end(),
                               [](std::weak_ptr<Queue> const& entry) { return entry.expired(); }),
                _queues.end());
}

bool QueueManager::registerQueue(std::shared_ptr<Queue> const& queue) {
  std::lock_guard<std::mutex> lock(_mutex);
  _cleanupQueues();
  // Tested under the same lock as the insertion, so a queue is either in the list that killAndCall
  // copies or refused here; none slips between.
  if (_killed) {
    return false;
  }
  _queues.push_back(queue);
  return true;
}

void QueueManager::unregisterQueue(std::shared_ptr<Queue> const& queue) {
  std::lock_guard<std::mutex> lock(_mutex);
  _cleanupQueues();
  // Compared by owner, without lock(): a pointer made here could be the queue's last and
  // destroy it under the manager's mutex, against the lock order.
  auto found = std::find_if(_queues.begin(), _queues.end(), [&queue](std::weak_ptr<Queue> const& entry) {
    // Two pointers have the same owner when neither orders before the other.
    return !entry.owner_before(queue) && !queue.owner_before(entry);
  });
  if (found != _queues.end()) {
    _queues.erase(found);
  }
}

void QueueManager::killAndCall(std::function<void()> fn) {
  std::function<void()> const call = fn;
  std::vector<std::weak_ptr<Queue>> entries;
  {
    std::unique_lock<std::mutex> lock(_mutex);
    _cleanupQueues();
    if (_killed) {
      // A kill is still under way: the closure waits for _finishKill. Once settled, it runs on the
      // calling thread, after the unlock so that it may call the manager again.
      if (!_settled) {
        _closuresAfterSettle.push_back(call);
        return;
      }
      lock.unlock();
      call();
      return;
    }
    _killed = true;
    // Copied so that the queues are killed without _mutex: a queue's kill can come back through
    // unregisterQueue on this very thread, which would then deadlock.
    entries = _queues;
  }
  auto semaphore = CounterSemaphore::create();
  uint64_t count = 0;
  for (auto const& entry : entries) {
    // Queues that have died are not counted, as they would never signal: of three entries with one
    // expired, the wait is for 2. A queue killed earlier runs its closure at once and still
    // counts.
    if (std::shared_ptr<Queue> queue = entry.lock()) {
      queue->killAndCall([semaphore] { semaphore->signal(); });
      ++count;
    }
  }
  // Waiting on a separate thread keeps the caller free, which may itself be running a task of one
  // of these queues; self keeps the manager alive until the end.
  std::thread([self = shared_from_this(), semaphore, count, call] {
    semaphore->wait(count);
    self->_finishKill(call);
  }).detach();
}

void QueueManager::_finishKill(std::function<void()> const& fn) {
  fn();
  std::vector<std::function<void()>> later;
  {
    // Setting _settled and taking the list under one lock means that a closure given meanwhile is
    // either in later or finds _settled true and runs at its caller, never both or neither. They
    // run after fn, outside the mutex.
    std::lock_guard<std::mutex> lock(_mutex);
    _settled = true;
    later.swap(_closuresAfterSettle);
  }
  for (auto const& closure : later) {
    closure();
  }
}

std::vector<std::shared_ptr<Queue>> QueueManager::registeredQueues() {
  std::vector<std::weak_ptr<Queue>> entries;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    entries = _queues;
  }
  // Locked outside the mutex, for the reason given in unregisterQueue.
  std::vector<std::shared_ptr<Queue>> alive;
  for (auto const& entry : entries) {
    if (auto queue = entry.lock()) {
      alive.push_back(std::move(queue));
    }
  }
  return alive;
}

bool QueueManager::isKilled() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _killed;
}

void runBlockInBackground(std::function<void()> block) {
  // The queue's only owner here is this temporary, released as soon as the block is handed over; a
  // dispatch-backed queue still runs blocks it accepted before its destruction.
  QueueManager::createQueue()->dispatch(std::move(block));
}

} // namespace hxc
