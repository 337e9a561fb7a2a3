// What the fuzz targets share: the input as text the way the application reads a file (UTF-8,
// else Latin-1), the input cut into parts, and a private scratch folder for readers that take
// files. Header only; each target is one translation unit of its own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/String.h"

namespace zendri::fuzz {

// The bytes as text: valid UTF-8 as it stands, anything else byte for byte as Latin-1, as the
// application's open chain falls back to a single-byte encoding.
inline hxc::String text(uint8_t const* data, size_t size) {
  auto [decoded, valid] = hxc::String::stringFromBytesWithEncoding(data, size, hxc::Encoding::UTF8);
  if (valid) {
    return decoded;
  }
  return hxc::String::stringFromBytesWithEncoding(data, size, hxc::Encoding::ISOLatin1).first;
}

// The input cut at each occurrence of the separator (a line of its own in the seeds, so that a
// seed stays readable): at most `most` parts, the last taking the rest.
inline std::vector<std::string_view> parts(uint8_t const* data, size_t size, std::string_view separator,
                                           size_t most) {
  std::string_view rest(reinterpret_cast<char const*>(data), size);
  std::vector<std::string_view> cut;
  while (cut.size() + 1 < most) {
    size_t const at = rest.find(separator);
    if (at == std::string_view::npos) {
      break;
    }
    cut.push_back(rest.substr(0, at));
    rest.remove_prefix(at + separator.size());
  }
  cut.push_back(rest);
  return cut;
}

// A folder of this process's own below the temporary folder, made once and emptied at exit.
inline std::filesystem::path scratchFolder() {
  static std::filesystem::path const folder = [] {
    std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("zendri-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    static std::filesystem::path removed = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return made;
  }();
  return folder;
}

// Writes the bytes to a file of that name in the scratch folder and answers its path.
inline std::filesystem::path scratchFile(std::string const& name, std::string_view bytes) {
  std::filesystem::path const path = scratchFolder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

} // namespace zendri::fuzz
