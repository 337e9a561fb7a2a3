// Helpers shared by the common library's tests: capturing the error stream and a byte sink
// that refuses bytes past a capacity.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Streams.h"
#include "common/core/Writer.h"

namespace hxc::test {

// Points hxc::cerr at a string buffer for the life of the object.
class CerrCapture {
public:
  CerrCapture() : _previous(hxc::cerr.rdbuf(_text.rdbuf())) {}
  ~CerrCapture() { hxc::cerr.rdbuf(_previous); }
  CerrCapture(CerrCapture const&) = delete;
  CerrCapture& operator=(CerrCapture const&) = delete;

  std::string text() {
    hxc::cerr.flush();
    return _text.str();
  }

private:
  std::ostringstream _text;
  std::streambuf* _previous;
};

// Collects bytes through writeByte only, so the base writeData is what runs, and refuses every
// byte after the first `capacity`.
class LimitedWriter : public hxc::Writer {
public:
  explicit LimitedWriter(size_t capacity = SIZE_MAX) : _capacity(capacity) {}
  bool writeByte(uint8_t byte) override {
    if (bytes.size() >= _capacity) {
      return false;
    }
    bytes.push_back(byte);
    return true;
  }
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }

  std::vector<uint8_t> bytes;

private:
  size_t _capacity;
};

// The first line a shell command prints, without its line feed; empty when it prints nothing.
inline std::string commandLine(char const* command) {
  std::string line;
  if (FILE* pipe = popen(command, "r")) {
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      line = buffer;
    }
    pclose(pipe);
  }
  while (!line.empty() && line.back() == '\n') {
    line.pop_back();
  }
  return line;
}

// Everything a shell command prints on its standard output; empty when it cannot run. With
// `trimmed`, the final line feeds are dropped.
inline std::string commandOutput(std::string const& command, bool trimmed = false) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    pclose(pipe);
  }
  while (trimmed && !output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

// The tests' fixtures folder (tests/data). CTest hands it over as ZENDRI_TEST_DATA; a binary run
// by hand finds it by walking up from its own folder to the source tree.
inline std::filesystem::path testDataFolder() {
  if (char const* given = std::getenv("ZENDRI_TEST_DATA"); given != nullptr && *given != '\0') {
    return given;
  }
  std::error_code error;
  auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
    if (std::filesystem::is_directory(folder / "tests" / "data", error)) {
      return folder / "tests" / "data";
    }
  }
  return "tests/data";
}

} // namespace hxc::test
