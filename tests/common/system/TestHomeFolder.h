// A per-test home: a fresh temporary folder that HOME, TMPDIR and the XDG folders point into
// while the object lives, with the test build mode asked for, so that no test touches the
// real home folder. Everything is restored, and the folder removed, on destruction.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hxc::test {

class TestHomeFolder {
public:
  TestHomeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hxc-home-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
      _root = made;
    }
    std::filesystem::create_directories(_root + "/tmp");
    set("HOME", _root);
    set("TMPDIR", _root + "/tmp");
    set("XDG_CONFIG_HOME", _root + "/.config");
    set("XDG_DATA_HOME", _root + "/.local/share");
    set("XDG_CACHE_HOME", _root + "/.cache");
    set("XDG_STATE_HOME", _root + "/.local/state");
    set("XDG_RUNTIME_DIR", _root + "/run");
    set("HXTEST_ENVIRONMENT", "BASTEL");
  }

  ~TestHomeFolder() {
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    std::error_code ignored;
    if (!_root.empty()) {
      std::filesystem::remove_all(_root, ignored);
    }
  }

  TestHomeFolder(TestHomeFolder const&) = delete;
  TestHomeFolder& operator=(TestHomeFolder const&) = delete;

  [[nodiscard]] std::string const& root() const { return _root; }
  [[nodiscard]] std::string path(std::string const& name) const { return _root + "/" + name; }

private:
  void set(char const* name, std::string const& value) {
    char const* old = std::getenv(name);
    _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  std::string _root;
  std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

} // namespace hxc::test
