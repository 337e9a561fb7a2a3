// zd::SystemTask: one hxc::ZDTask per run, the output capped, cancel and time-out.
#include "core/texdist/SystemTask.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "common/platform/ZDTask.h"
#include "common/system/Log.h"
#include "common/system/ProcessEnvironment.h"

namespace zd {

namespace {

// Cancels the runner when the time is up, unless it is told first that the run has ended.
class SystemTaskWatchdog {
public:
  SystemTaskWatchdog(SystemTask& task, double seconds, std::atomic<bool>& timedOut) {
    // No limit means no thread, and the destructor then has nothing to join.
    if (seconds <= 0) {
      return;
    }
    _thread = std::thread([this, &task, seconds, &timedOut] {
      std::unique_lock<std::mutex> lock(_mutex);
      // The predicate covers a run that ended before this wait began, as well as spurious
      // wake-ups.
      bool const ended = _condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _ended; });
      if (!ended) {
        timedOut = true;
        // The flag is set before the cancel, so it is already true when the run ends because of
        // it. The lock is released first, so it is not held while cancel() takes the task's own
        // mutex.
        lock.unlock();
        task.cancel();
      }
    });
  }
  ~SystemTaskWatchdog() {
    if (!_thread.joinable()) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _ended = true;
    }
    _condition.notify_all();
    _thread.join();
  }
  SystemTaskWatchdog(SystemTaskWatchdog const&) = delete;
  SystemTaskWatchdog& operator=(SystemTaskWatchdog const&) = delete;

private:
  std::mutex _mutex;
  std::condition_variable _condition;
  bool _ended = false;
  std::thread _thread;
};

} // namespace

void SystemTask::safeInit() {
  logStandardError = false;
  runDetached = false;
  environment = hxc::processEnvironment();
  std::lock_guard<std::mutex> lock(_mutex);
  _container = std::make_shared<SystemTaskPlatformContainer>();
}

std::shared_ptr<hxc::BaseError<>> SystemTask::execute() {
  auto task = std::make_shared<hxc::ZDTask>(executablePath, workingDirectory, logStandardError, environment, arguments);
  task->setRunDetached(runDetached);
  task->setOutputLimit(kOutputLimitBytes, kOutputHeadBytes);
  task->setTerminationGrace(terminationGrace);
  _timedOut = false;
  {
    // Storing the task and reading the cancel flag under one lock leaves no gap: a cancel() from
    // another thread either set the flag before this block or finds the task afterwards.
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_container) {
      _container = std::make_shared<SystemTaskPlatformContainer>();
    }
    _container->task = task;
    _launchError = nullptr;
    if (_cancelled.load()) {
      task->cancel(); // lands before the launch: execute refuses to start the child
    }
  }
  int32_t status = 0;
  {
    // Runs without _mutex, so cancel() can get in. Leaving the block joins the watchdog, which
    // makes _timedOut final and ends its use of this object. A detached run gets no time limit.
    SystemTaskWatchdog watchdog(*this, runDetached ? 0 : timeout, _timedOut);
    status = task->execute();
  }
  exitStatus = status;
  auto const error = task->launchError();
  if (error) {
    // In the error log too: the step's own log says only that it failed.
    ZDErr("[ZDTask execute] %@ -- crashed: %@", executablePath, error->message);
    // Clears what an earlier run may have left.
    output = hxc::String();
    std::lock_guard<std::mutex> lock(_mutex);
    _launchError = error;
    return error;
  }
  output = task->output();
  // Null means only that the child was launched; a non-zero exit is reported through exitStatus.
  return nullptr;
}

void SystemTask::cancel() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Neither execute() nor safeInit() resets this flag, so a later execute() cancels its new task
  // before launch, also after a time-out.
  _cancelled = true;
  if (_container && _container->task) {
    _container->task->cancel();
  }
}

std::shared_ptr<hxc::BaseError<>> SystemTask::launchError() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _launchError;
}

std::shared_ptr<SystemTaskPlatformContainer> SystemTask::platformContainer() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _container;
}

} // namespace zd
