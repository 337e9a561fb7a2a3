// hxt-tex run as a child of the test, for the tests that bound what a run costs: in batch mode
// over a file, from one of the built formats, in the file's folder; its exit code and its peak
// resident memory as the kernel counted it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/PageComparison.h"

namespace hxt::test {

// Whether a run's memory is worth bounding in this build: the sanitisers' allocators keep what
// is freed for a while, and their runtimes take much more than the plain build.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool kRunMemoryMeasured = true;
#else
inline constexpr bool kRunMemoryMeasured = false;
#endif

struct MeasuredRun {
  int exitCode = -1; // -1: not run, or ended by a signal
  long peakKiB = 0;  // the process's peak resident memory
};

// Runs hxt-tex with the format ("plain", "latex") over the file, stopped after the seconds (the
// run then ends with SIGALRM).
inline MeasuredRun runHxtTexMeasured(std::filesystem::path const& file, char const* formatName, unsigned seconds) {
  std::string const tool = builtTool("hxt-tex").string();
  std::string const format = (builtTool("resources") / "formats" / (std::string(formatName) + ".dgst")).string();
  std::string const name = file.filename().string();
  pid_t const child = ::fork();
  if (child < 0) {
    return {};
  }
  if (child == 0) {
    int const nothing = ::open("/dev/null", O_RDWR);
    (void)::dup2(nothing, 0);
    (void)::dup2(nothing, 1);
    (void)::dup2(nothing, 2);
    if (::chdir(file.parent_path().c_str()) != 0) {
      std::_Exit(126);
    }
    ::alarm(seconds); // kept across exec
    char const* const arguments[] = {tool.c_str(), "--interaction", "batchmode", "--fmt", format.c_str(),
                                     name.c_str(), nullptr};
    ::execv(tool.c_str(), const_cast<char* const*>(arguments));
    std::_Exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) {
    return {};
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

} // namespace hxt::test
