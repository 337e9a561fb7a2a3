// Whole programs run as a user runs them, for the whole-document benchmarks (PlainDocumentBench,
// LatexDocumentBench): a child process in a folder of its own, its standard streams on
// /dev/null, with its wall time, processor time and peak resident memory (wait4's ru_maxrss).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hxt::bench {

struct ProcessOutcome {
  bool exited = false; // ended normally (any exit code)
  int exitCode = -1;
  double seconds = 0; // wall time
  double cpuSeconds = 0;
  long peakKilobytes = 0;
};

// Runs the program with its arguments in the folder, its standard streams on /dev/null, and
// waits for it.
inline ProcessOutcome runProcess(std::vector<std::string> const& arguments,
                                 std::filesystem::path const& folder) {
  ProcessOutcome outcome;
  std::vector<char*> argv;
  for (std::string const& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  auto const start = std::chrono::steady_clock::now();
  pid_t const child = ::fork();
  if (child == 0) {
    int const null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (child < 0) {
    return outcome;
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) {
    return outcome;
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.exited = WIFEXITED(status);
  outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  outcome.peakKilobytes = usage.ru_maxrss;
  return outcome;
}

} // namespace hxt::bench
