// hxc::PThreadQueueCore: the process-wide pool of POSIX threads behind every thread-pool
// queue. Threads are started on demand with the stack size their tasks need, shared by every
// queue of that stack size, reused, and never ended.
//
// Rules, all under the pool's mutex:
//  1. A thread only runs tasks of exactly its own stack size.
//  2. No queue ever has two running tasks: a thread takes the first waiting task, in the order
//     tasks were enqueued, whose queue has nothing running.
//  3. After every enqueue, each queue with waiting work and nothing running gets an idle thread
//     of its stack size woken, or a new thread started; a thread that finds nothing to take
//     marks itself idle and sleeps on its wake semaphore (which keeps early signals).
//  4. Cancelling a queue drops its waiting tasks unrun; its running task, if any, has its
//     cancel block called (under the pool's mutex, so it must be short and must not touch any
//     thread-pool queue) and is then waited for through a gate that the worker opens once the
//     task's block has returned and been released.
// Worker threads take only the pool's mutex, never while a task's block runs.
//
// Lock order: a queue's mutex, then a backend's mutex, then this pool's mutex.
// Always owned by shared pointers; singleton() is made on first use and never destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/system/QueueBackend.h"

namespace hxc {

class CounterSemaphore;
class PlatformThread;

class PThreadQueueCore : public std::enable_shared_from_this<PThreadQueueCore> {
public:
  PThreadQueueCore() = default;
  PThreadQueueCore(PThreadQueueCore const&) = delete;
  PThreadQueueCore& operator=(PThreadQueueCore const&) = delete;

  [[nodiscard]] static std::shared_ptr<PThreadQueueCore> singleton();

  // A new queue identifier: 1 for the first backend, counting up.
  [[nodiscard]] uint64_t nextQueueIdentifier();
  // Lists the task (waiting) and schedules threads.
  void enqueueTask(uint64_t queueIdentifier, uint64_t stackSize, BackgroundTask const& task);
  // Drops the queue's waiting tasks and cancels its running one (rule 4). Answers the gate to
  // wait on (wait(1) returns once the running task is over), or null when nothing of the queue
  // was running, or when it runs on the calling thread itself, which cannot wait for itself.
  [[nodiscard]] std::shared_ptr<CounterSemaphore> cancelTasksForQueue(uint64_t queueIdentifier);

  // For tests: threads ever started, those idle now, tasks listed (waiting or running).
  [[nodiscard]] uint64_t threadCount();
  [[nodiscard]] uint64_t idleThreadCount();
  [[nodiscard]] uint64_t taskCount();

private:
  struct ThreadRecord {
    uint64_t stackSize;
    bool idle;
    std::shared_ptr<CounterSemaphore> wake;
    std::shared_ptr<PlatformThread> thread;
  };
  struct TaskEntry {
    BackgroundTask task;
    uint64_t queueIdentifier;
    uint64_t stackSize;
    uint64_t taskNumber;
    bool running;
  };
  struct TakenTask {
    std::function<void()> block;
    uint64_t taskNumber;
  };

  // The inner steps; each says whether it expects the pool's mutex held or takes it itself.
  void _scheduleThreads();                      // caller holds _mutex
  void _runThread(std::size_t index);           // caller holds _mutex
  std::optional<TakenTask> _takeTask(std::size_t index); // takes _mutex
  void _finishTask(uint64_t taskNumber);        // takes _mutex
  static void _workerLoop(std::shared_ptr<PThreadQueueCore> pool, std::size_t index,
                          std::shared_ptr<CounterSemaphore> wake);

  std::mutex _mutex;
  std::vector<ThreadRecord> _threads;
  std::vector<TaskEntry> _tasks;
  std::map<uint64_t, std::shared_ptr<CounterSemaphore>> _gates;
  uint64_t _queueCounter = 0;
  uint64_t _taskCounter = 0;
};

} // namespace hxc
