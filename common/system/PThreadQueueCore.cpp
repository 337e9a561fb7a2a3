// hxc::PThreadQueueCore: scheduling, taking, finishing and cancelling the pool's tasks.
#include "common/system/PThreadQueueCore.h"

#include <set>

#include "common/core/Streams.h"
#include "common/system/CounterSemaphore.h"
#include "common/system/PlatformThread.h"

namespace hxc {

namespace {

// The task a pool thread is running, so that a kill from inside that very task (directly, or
// by releasing its queue's last pointer) does not wait for itself.
thread_local PThreadQueueCore const* tRunningPool = nullptr;
thread_local uint64_t tRunningTaskNumber = 0;

} // namespace

std::shared_ptr<PThreadQueueCore> PThreadQueueCore::singleton() {
  // Never destroyed: its threads hold it and run until the process ends.
  static auto* const pool = new std::shared_ptr<PThreadQueueCore>(std::make_shared<PThreadQueueCore>());
  return *pool;
}

uint64_t PThreadQueueCore::nextQueueIdentifier() {
  std::lock_guard<std::mutex> lock(_mutex);
  return ++_queueCounter;
}

void PThreadQueueCore::enqueueTask(uint64_t queueIdentifier, uint64_t stackSize, BackgroundTask const& task) {
  std::lock_guard<std::mutex> lock(_mutex);
  _tasks.push_back(TaskEntry{task, queueIdentifier, stackSize, ++_taskCounter, false});
  _scheduleThreads();
}

void PThreadQueueCore::_scheduleThreads() {
  std::set<uint64_t> withTasks;
  std::set<uint64_t> withRunning;
  for (auto const& entry : _tasks) {
    withTasks.insert(entry.queueIdentifier);
    if (entry.running) {
      withRunning.insert(entry.queueIdentifier);
    }
  }
  for (uint64_t const queue : withTasks) {
    if (withRunning.count(queue) != 0) {
      continue;
    }
    uint64_t stackSize = 0;
    for (auto const& entry : _tasks) {
      if (entry.queueIdentifier == queue) {
        stackSize = entry.stackSize;
        break;
      }
    }
    bool woken = false;
    for (auto& record : _threads) {
      if (record.idle && record.stackSize == stackSize) {
        record.idle = false;
        record.wake->signal();
        woken = true;
        break;
      }
    }
    if (!woken) {
      // Counted busy from the start: it takes a task as soon as it runs.
      _threads.push_back(ThreadRecord{stackSize, false, CounterSemaphore::create(), PlatformThread::createThread()});
      _runThread(_threads.size() - 1);
    }
  }
}

void PThreadQueueCore::_runThread(std::size_t index) {
  ThreadRecord& record = _threads[index];
  bool const started = record.thread->startWithStackSize(
      static_cast<unsigned long>(record.stackSize),
      [pool = shared_from_this(), index, wake = record.wake] { _workerLoop(pool, index, wake); });
  if (!started) {
    // Unlisted again (it is the last record, so no other index moves): the next enqueue tries
    // anew, and a thread of that size that finishes its task takes the waiting work meanwhile.
    cerr << "PThreadQueueCore::_runThread: unable to start a thread of stack size " << record.stackSize << '\n';
    _threads.pop_back();
  }
}

void PThreadQueueCore::_workerLoop(std::shared_ptr<PThreadQueueCore> pool, std::size_t index,
                                   std::shared_ptr<CounterSemaphore> wake) {
  for (;;) {
    std::optional<TakenTask> taken = pool->_takeTask(index);
    if (!taken) {
      wake->wait(1);
      continue;
    }
    tRunningPool = pool.get();
    tRunningTaskNumber = taken->taskNumber;
    taken->block();
    // Released before the task counts as finished, so a kill waiting on it sees everything
    // the block held let go.
    taken->block = nullptr;
    tRunningPool = nullptr;
    tRunningTaskNumber = 0;
    pool->_finishTask(taken->taskNumber);
  }
}

std::optional<PThreadQueueCore::TakenTask> PThreadQueueCore::_takeTask(std::size_t index) {
  std::lock_guard<std::mutex> lock(_mutex);
  ThreadRecord& record = _threads[index];
  std::set<uint64_t> withRunning;
  for (auto const& entry : _tasks) {
    if (entry.running) {
      withRunning.insert(entry.queueIdentifier);
    }
  }
  for (auto& entry : _tasks) {
    if (entry.stackSize == record.stackSize && withRunning.count(entry.queueIdentifier) == 0) {
      entry.running = true;
      record.idle = false;
      // Moved, not copied: the worker then holds the only copy and releases what it captured
      // while the task still counts as its own (see _workerLoop).
      return TakenTask{std::move(entry.task.block), entry.taskNumber};
    }
  }
  record.idle = true;
  return std::nullopt;
}

void PThreadQueueCore::_finishTask(uint64_t taskNumber) {
  std::optional<TaskEntry> finished; // destroyed after the unlock, with whatever it captured
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto it = _tasks.begin(); it != _tasks.end(); ++it) {
    if (it->taskNumber == taskNumber) {
      finished = std::move(*it);
      _tasks.erase(it);
      break;
    }
  }
  auto gate = _gates.find(taskNumber);
  if (gate != _gates.end()) {
    gate->second->signal();
    _gates.erase(gate);
  }
}

std::shared_ptr<CounterSemaphore> PThreadQueueCore::cancelTasksForQueue(uint64_t queueIdentifier) {
  // Dropped closures die after the unlock: releasing what they captured may release a queue,
  // whose destruction comes back to the pool.
  std::vector<TaskEntry> dropped;
  std::shared_ptr<CounterSemaphore> gate;
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto it = _tasks.begin(); it != _tasks.end();) {
    if (it->queueIdentifier != queueIdentifier) {
      ++it;
      continue;
    }
    if (it->running) {
      if (it->task.cancelBlock) {
        it->task.cancelBlock();
      }
      // Waited for even without a cancel block: the kill reports the queue settled, which it
      // is not while one of its tasks still runs.
      bool const onThisThread = tRunningPool == this && tRunningTaskNumber == it->taskNumber;
      if (!onThisThread) {
        gate = CounterSemaphore::create();
        _gates[it->taskNumber] = gate;
      }
    }
    dropped.push_back(std::move(*it));
    it = _tasks.erase(it);
  }
  return gate;
}

uint64_t PThreadQueueCore::threadCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _threads.size();
}

uint64_t PThreadQueueCore::idleThreadCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  uint64_t idle = 0;
  for (auto const& record : _threads) {
    idle += record.idle ? 1 : 0;
  }
  return idle;
}

uint64_t PThreadQueueCore::taskCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _tasks.size();
}

} // namespace hxc
