// Helpers of the application core's tests: a scratch folder per test, and running the main
// loop until a condition holds.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/platform/MainLoop.h"

namespace zd::test {

// A fresh folder under the temporary folder, removed with the object.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zd-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
      _root = made;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
  }
  ScratchFolder(ScratchFolder const&) = delete;
  ScratchFolder& operator=(ScratchFolder const&) = delete;

  [[nodiscard]] std::string path(std::string const& name) const { return _root + "/" + name; }
  [[nodiscard]] std::string const& root() const { return _root; }

private:
  std::string _root;
};

inline void writeFile(std::string const& path, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the main loop (the application queue) until the condition holds or the time is up.
inline bool runMainLoopUntil(std::function<bool()> const& condition,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  return hxc::MainLoop::shared().runUntil(condition, timeout);
}

// Runs the main loop for a while, serving whatever arrives.
inline void runMainLoopFor(std::chrono::milliseconds duration) {
  (void)hxc::MainLoop::shared().runUntil([] { return false; }, duration);
}

} // namespace zd::test
