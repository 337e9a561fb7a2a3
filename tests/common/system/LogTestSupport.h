// Helpers of the logging tests: putting the diagnostic streams back where they were, capturing
// the process's standard error at the descriptor, and reading and making files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <streambuf>
#include <string>

#include "common/core/Streams.h"

namespace hxc::test {

// Restores the buffers of hxc::cout and hxc::cerr when the test ends, whatever it redirected.
class DiagnosticStreamsGuard {
public:
  DiagnosticStreamsGuard() : _out(hxc::cout.rdbuf()), _err(hxc::cerr.rdbuf()) {}
  ~DiagnosticStreamsGuard() {
    hxc::cout.rdbuf(_out);
    hxc::cerr.rdbuf(_err);
  }
  DiagnosticStreamsGuard(DiagnosticStreamsGuard const&) = delete;
  DiagnosticStreamsGuard& operator=(DiagnosticStreamsGuard const&) = delete;

private:
  std::streambuf* _out;
  std::streambuf* _err;
};

inline std::string readWholeFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(std::string const& path, std::string const& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sends descriptor 2 into a file while the object lives.
class StandardErrorCapture {
public:
  explicit StandardErrorCapture(std::string path) : _path(std::move(path)) {
    std::fflush(stderr);
    _saved = dup(2);
    int const fd = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StandardErrorCapture() {
    std::fflush(stderr);
    dup2(_saved, 2);
    close(_saved);
  }
  StandardErrorCapture(StandardErrorCapture const&) = delete;
  StandardErrorCapture& operator=(StandardErrorCapture const&) = delete;

  std::string text() const {
    std::fflush(stderr);
    return readWholeFile(_path);
  }

private:
  std::string _path;
  int _saved;
};

} // namespace hxc::test
