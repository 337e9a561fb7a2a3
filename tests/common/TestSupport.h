// Helpers shared by the common library's tests: capturing the error stream and a byte sink
// that refuses bytes past a capacity.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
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

// The path kpsewhich finds for the file name in the installed TeX tree, or empty. A path found is
// kept for the process, by the folder asked from and the variables that steer the search: suites
// ask for the same few files case after case, and each run of kpsewhich reads the tree's whole
// file list. A miss, or a path relative to the folder, is asked again each time.
inline std::string kpsewhich(std::string const& name) {
  std::error_code error;
  std::string key = name + '\0' + std::filesystem::current_path(error).string();
  for (char const* variable : {"TEXINPUTS", "TEXMFHOME", "TEXMFVAR", "TEXMFCNF", "HOME", "PATH"}) {
    char const* value = std::getenv(variable);
    key += '\0';
    key += value != nullptr ? value : "";
  }
  static std::mutex lock;
  static std::map<std::string, std::string> found;
  {
    std::lock_guard<std::mutex> const guard(lock);
    if (auto const known = found.find(key); known != found.end()) {
      return known->second;
    }
  }
  std::string path = commandOutput("kpsewhich '" + name + "' 2>/dev/null");
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  if (!path.empty() && path.front() == '/') {
    std::lock_guard<std::mutex> const guard(lock);
    found.emplace(std::move(key), path);
  }
  return path;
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

// The example project of the source tree (examples/project), which interface tests copy and open.
inline std::filesystem::path exampleProjectFolder() {
  return std::filesystem::weakly_canonical(testDataFolder() / ".." / ".." / "examples" / "project");
}

} // namespace hxc::test
