// hxc::ZDTask: runs one executable as a child process, optionally capturing its standard output
// (and standard error) through a pipe, and reports how it ended.
//
// Stand-in for the platform's task class: the child is started with posix_spawn in a session
// (and so a process group) of its own, without a controlling terminal, in its own current folder when one is given (the parent's folder is never
// changed), with standard input on /dev/null and the signal dispositions reset to the default
// (so a parent that ignores SIGPIPE does not hand that on).
//
// States (one task, used once):
//   yet to run -> running: execute (launched)
//   yet to run -> launch failed: execute (nothing ran; launchError() says why)
//   running -> finished: the child ended and was reaped (by execute, or by the reaper thread of
//                        a detached task)
// Invariant: the child's process id is never signalled after it has been reaped, so cancel
// cannot reach an unrelated process that reuses the id.
//
// Cancelling: SIGINT and SIGTERM go to the child's process group at once; whatever of the group
// still runs when the grace period has passed gets SIGKILL, and once the child itself has ended
// the rest of its group is killed before the child is reaped, so a cancelled run leaves no
// process behind. A cancel that lands before the launch stops the launch.
//
// Output: by default every byte is kept; setOutputLimit keeps only the last bytes of a chatty
// child (the end of a log is where the error is), and, when asked, its first bytes too (where
// the first error is), with one line between them saying how much was left out.
// droppedOutputBytes says how many went.
//
// Threads: execute blocks its calling thread until the child ends (not when detached): run it
// on a background queue. cancel, isRunning and the termination queries may be called from any
// thread, also while execute waits. setRunDetached, setOutputLimit and setTerminationGrace
// belong before execute.
//
// Ownership: the task owns the pipe's reading end while execute runs. A detached child is
// reaped by a detached thread that shares the child's record, so the task may be destroyed
// before its child ends; destroying a task never signals its child.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class ZDTask {
public:
  // How the child ended; the numbers are the platform's.
  enum class TerminationReason : int32_t {
    None = 0,           // not ended yet, never launched, or the launch failed
    Exit = 1,           // it exited; the status is its exit code
    UncaughtSignal = 2, // a signal ended it; the status is the signal's number
  };

  // An empty currentDirectory leaves the child in the parent's current folder; no environment
  // (nullopt) lets the child inherit the parent's. The child's first argument (argv[0]) is the
  // executable path, which is not searched for in PATH; a relative path is taken from the
  // child's current folder.
  ZDTask(String executablePath, String currentDirectory, bool logStdError,
         std::optional<std::map<String, String>> environment, std::vector<String> arguments);
  ZDTask(ZDTask const&) = delete;
  ZDTask& operator=(ZDTask const&) = delete;

  [[nodiscard]] bool runDetached() const { return _runDetached.load(); }
  void setRunDetached(bool runDetached) { _runDetached.store(runDetached); }

  // The most bytes of output kept: the last bytes, and the first headBytes too; 0, the default,
  // keeps everything. With a head, the head ends and the tail starts at a line boundary where
  // the output has one, and output() holds the line "[N bytes of output left out here]" between
  // them when bytes were left out.
  void setOutputLimit(std::size_t bytes, std::size_t headBytes = 0) {
    _outputLimit.store(bytes);
    _outputHeadLimit.store(headBytes);
  }
  [[nodiscard]] std::size_t outputLimit() const { return _outputLimit.load(); }
  // How many bytes the limit dropped from the last run's output.
  [[nodiscard]] uint64_t droppedOutputBytes() const { return _droppedOutputBytes.load(); }
  // Seconds between SIGTERM and SIGKILL when cancelling (default kDefaultTerminationGrace).
  void setTerminationGrace(double seconds);
  static constexpr double kDefaultTerminationGrace = 3.0;

  // Launches the child. Not detached: collects its output (see output()) until it ends and
  // answers its termination status. Detached: the child inherits the parent's standard output
  // and error, the output reads "No output in detached mode" and the answer is 0 at once.
  // A launch that fails (missing or non-executable file, missing current folder, text that
  // holds U+0000, an environment name holding '=') or a second execute answers -1 and sets
  // launchError(); the output then stays "Yet to run". A child whose status could not be
  // collected (another part of the process reaped it) also answers -1. So does a task cancelled
  // before its launch: nothing runs and wasCancelledBeforeLaunch() is true.
  [[nodiscard]] int32_t execute();

  // "Yet to run" until execute finishes; then the captured bytes decoded as UTF-8, a byte that
  // is not UTF-8 as Latin-1 (every byte is a character, so decoding never fails).
  [[nodiscard]] String output() const;

  // While the child runs: SIGINT and then at once SIGTERM to its process group (so its own
  // children are reached too), SIGKILL after the grace period (see above). Before the launch:
  // the launch is refused. After the child has ended: nothing.
  void cancel();
  [[nodiscard]] bool wasCancelledBeforeLaunch() const;

  [[nodiscard]] bool isRunning() const;
  // The child's process id; 0 before a successful launch.
  [[nodiscard]] int32_t processIdentifier() const;
  [[nodiscard]] TerminationReason terminationReason() const;
  // The exit code or the signal number (see TerminationReason); 0 until the child has ended.
  [[nodiscard]] int32_t terminationStatus() const;
  // "NSTaskTerminationReasonExit", "NSTaskTerminationReasonUncaughtSignal", or the empty
  // String (the platform's nil) while the reason is None.
  [[nodiscard]] String terminationReasonString() const;
  // Why execute answered -1; null otherwise.
  [[nodiscard]] std::shared_ptr<BaseError<>> launchError() const;

  // The child's record, shared with a detached child's reaper thread (ZDTask.cpp).
  struct Child;

private:
  [[nodiscard]] std::shared_ptr<BaseError<>> _launch(bool detached, int outputFd);
  [[nodiscard]] int32_t _fail(std::shared_ptr<BaseError<>> error);

  String const _executablePath;
  String const _currentDirectory;
  bool const _logStdError;
  std::optional<std::map<String, String>> const _environment;
  std::vector<String> const _arguments;
  std::atomic<bool> _runDetached{false};
  std::atomic<bool> _executeCalled{false};
  std::atomic<std::size_t> _outputLimit{0};
  std::atomic<std::size_t> _outputHeadLimit{0};
  std::atomic<uint64_t> _droppedOutputBytes{0};

  std::shared_ptr<Child> const _child;

  mutable std::mutex _mutex;
  String _output;                             // guarded by _mutex
  std::shared_ptr<BaseError<>> _launchError;  // guarded by _mutex
};

} // namespace hxc
