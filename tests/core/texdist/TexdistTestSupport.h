// Helpers of the external-distribution tests: shell runners and process checks.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zd::test {

// Polls until the condition holds or ten seconds pass.
inline bool texdistWaitUntil(std::function<bool()> const& condition,
                             std::chrono::milliseconds patience = std::chrono::milliseconds(10000)) {
  auto const deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::string texdistFileText(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gone, or a zombie: either way it no longer runs.
inline bool texdistProcessHasEnded(pid_t pid) {
  std::string const stat = texdistFileText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t const close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The processes whose working folder is the folder (a sandboxed run keeps the project's path).
inline std::vector<pid_t> texdistProcessesWorkingIn(std::string const& folder) {
  std::vector<pid_t> found;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string const name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::error_code linkError;
    std::filesystem::path const cwd = std::filesystem::read_symlink(entry.path() / "cwd", linkError);
    if (!linkError && cwd == std::filesystem::path(folder) &&
        !texdistProcessHasEnded(static_cast<pid_t>(std::stol(name)))) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

inline std::vector<pid_t> texdistPidsIn(std::string const& text) {
  std::vector<pid_t> pids;
  std::istringstream in(text);
  long pid = 0;
  while (in >> pid) {
    pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

} // namespace zd::test
