// Runs a reference program (iconv, perl, uconv) over bytes, for tests that compare the
// library's conversions with a Debian peer on the same input.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hxc::peer {

struct PeerResult {
  std::string output; // the program's standard output, byte for byte
  int status = -1;    // its exit status; -1 when it could not be run
};

// Feeds input to the shell command on standard input (from a temporary file, so that binary
// bytes pass untouched) and collects its standard output; standard error is discarded.
inline PeerResult runPeer(std::string const& command, std::string const& input) {
  PeerResult result;
  char path[] = "/tmp/hxc-peer-XXXXXX";
  int const fd = mkstemp(path);
  if (fd < 0) {
    return result;
  }
  bool const written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  if (written) {
    std::string const line = command + " < " + path + " 2>/dev/null";
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
      }
      int const raw = pclose(pipe);
      result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
  }
  unlink(path);
  return result;
}

// True when the command runs and exits with status 0 on empty input.
inline bool peerAvailable(std::string const& command) { return runPeer(command, "").status == 0; }

} // namespace hxc::peer
