// zd::SystemTask: the core's runner of one external program (a TeX tool, kpsewhich, which, a
// build script, R). A plain record: the caller sets the executable, arguments, working folder and
// environment, then execute runs the child to its end and leaves its exit status and output.
//
// Each execute makes a new hxc::ZDTask (held in the platform container), so cancel always
// reaches the newest run. What the runner adds to the task:
//   - the output keeps only its first kOutputHeadBytes and last kOutputLimitBytes bytes, a line
//     between them saying how much was left out (a long TeX run's first error is near the start,
//     its last words at the end);
//   - cancel sends SIGINT and SIGTERM to the child's process group and SIGKILL after the grace
//     period; a cancel that lands before the launch stops it, and every later execute of this
//     runner is refused (one runner serves one step, and a cancelled step runs nothing more);
//   - an optional time-out cancels the child when it runs too long (the login-shell lookups);
//   - a child that cannot start gives exit status -1, an empty output and launchError() saying
//     which path failed and why, never a status that reads as success.
//
// Threads: execute blocks its thread; cancel may come from any thread at any time. The container
// is the one datum both touch, and it is read and replaced under the runner's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class ZDTask;
}

namespace zd {

using Environment = std::map<hxc::String, hxc::String>;

struct SystemTaskPlatformContainer {
  std::shared_ptr<hxc::ZDTask> task; // none until execute makes one
};

class SystemTask {
public:
  static constexpr std::size_t kOutputLimitBytes = 1024 * 1024;
  static constexpr std::size_t kOutputHeadBytes = 1024 * 1024;

  SystemTask() = default;
  SystemTask(SystemTask const&) = delete;
  SystemTask& operator=(SystemTask const&) = delete;

  // Both flags false, an empty container, the process environment; no executable, folder or
  // arguments.
  void safeInit();

  // Runs the child as configured and waits for it (unless detached). The error is null when the
  // child ran (whatever its status); else it says why nothing ran (see above).
  std::shared_ptr<hxc::BaseError<>> execute();
  void cancel();

  int32_t exitStatus = 0;
  bool logStandardError = false;
  bool runDetached = false;
  Environment environment;
  std::vector<hxc::String> arguments;
  hxc::String output;
  hxc::String executablePath;
  hxc::String workingDirectory; // empty: the application's own
  // Seconds between SIGTERM and SIGKILL when cancelled; seconds after which a run is cancelled
  // (0: never).
  double terminationGrace = 3.0;
  double timeout = 0;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> launchError() const;
  // Whether the last run was ended by cancel (or by the time-out).
  [[nodiscard]] bool wasCancelled() const { return _cancelled.load(); }
  [[nodiscard]] bool timedOut() const { return _timedOut.load(); }
  [[nodiscard]] std::shared_ptr<SystemTaskPlatformContainer> platformContainer() const;

private:
  mutable std::mutex _mutex;
  std::shared_ptr<SystemTaskPlatformContainer> _container; // guarded by _mutex
  std::shared_ptr<hxc::BaseError<>> _launchError;         // guarded by _mutex
  std::atomic<bool> _cancelled{false};
  std::atomic<bool> _timedOut{false};
};

} // namespace zd
