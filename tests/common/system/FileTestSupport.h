// Small helpers for the file tests: plain reads and writes through the standard library, so
// that the functions under test are checked against an independent path to the disk.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace hxc::test {

inline void writeText(std::string const& path, std::string const& text) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
}

// The file's bytes; "<missing>" when it cannot be opened.
inline std::string readText(std::string const& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    return "<missing>";
  }
  std::string text;
  char buffer[1 << 16];
  while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(stream.gcount()));
  }
  return text;
}

inline bool existsNoFollow(std::string const& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

inline unsigned permissions(std::string const& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace hxc::test
