// hxc::QueueManager: the registry of serial queues, which kills them all at once when the
// application quits, and the factories of the application queue and of new serial queues.
//
// Every operation may be called from any thread. One process-wide instance (sharedManager),
// made on first use and never destroyed; private instances serve tests. Always owned by shared
// pointers. The manager holds its queues weakly and never calls a queue while holding its own
// mutex (a queue may call the manager while holding the queue's mutex).
//
// States: running -> killing: killAndCall (from now on registerQueue answers false, so every
// queue made later starts killed) -> killed: every queue that existed at the kill has settled
// and the kill's closure has run.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hxc {

class Queue;

class QueueManager : public std::enable_shared_from_this<QueueManager> {
public:
  QueueManager() = default;
  QueueManager(QueueManager const&) = delete;
  QueueManager& operator=(QueueManager const&) = delete;

  [[nodiscard]] static std::shared_ptr<QueueManager> sharedManager();
  // The queue whose closures run on the main thread, between events of the main loop; made
  // once, registered with the shared manager, never destroyed.
  [[nodiscard]] static std::shared_ptr<Queue> applicationQueue();
  // A new serial queue on its own anonymous dispatch queue, registered with the shared manager.
  [[nodiscard]] static std::shared_ptr<Queue> createQueue();

  // False once the manager has been killed; otherwise lists the queue (weakly) and says true.
  [[nodiscard]] bool registerQueue(std::shared_ptr<Queue> const& queue);
  // Removes the first entry of this queue; the others keep their order.
  void unregisterQueue(std::shared_ptr<Queue> const& queue);

  // Kills every registered queue (on the calling thread, without the manager's lock; a
  // thread-pool queue blocks the caller until its running task returns), then calls fn on a
  // new detached thread once all of them have settled. A later call finds the manager killed:
  // its fn runs at once on the calling thread when the first kill has settled, else right
  // after the first kill's fn on that thread. std::system_error when no thread can be started.
  void killAndCall(std::function<void()> fn);

  // The registered queues still alive, in registration order.
  [[nodiscard]] std::vector<std::shared_ptr<Queue>> registeredQueues();
  [[nodiscard]] bool isKilled();

private:
  void _cleanupQueues(); // caller holds _mutex
  void _finishKill(std::function<void()> const& fn);

  std::mutex _mutex;
  bool _killed = false;  // guarded by _mutex; never cleared
  bool _settled = false; // guarded by _mutex; the first kill's closure has been called
  std::vector<std::weak_ptr<Queue>> _queues;               // guarded by _mutex
  std::vector<std::function<void()>> _closuresAfterSettle; // guarded by _mutex
};

// Runs the block on a new serial queue of its own and releases the queue at once; the block
// still runs. Blocks of different calls may run at the same time.
void runBlockInBackground(std::function<void()> block);

} // namespace hxc
