// zd::distinguishingDisplayNames: file names, with the folders that tell clashing ones apart.
#include "core/documents/DocumentDisplayNames.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace zd {

namespace {

// The components of a path, without empty ones ("/a//b/" is a, b).
std::vector<std::string> displayNamesComponents(std::string const& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char const c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The last `count` folders of a path's components (its name left out), joined by "/".
std::string displayNamesFolders(std::vector<std::string> const& parts, size_t count) {
  size_t const folders = parts.empty() ? 0 : parts.size() - 1;
  size_t const first = folders > count ? folders - count : 0;
  std::string joined;
  for (size_t i = first; i < folders; ++i) {
    if (!joined.empty()) joined += '/';
    joined += parts[i];
  }
  return joined;
}

} // namespace

std::vector<std::string> distinguishingDisplayNames(std::vector<std::string> const& paths) {
  std::vector<std::vector<std::string>> parts;
  parts.reserve(paths.size());
  std::map<std::string, std::vector<size_t>> byName;
  for (size_t i = 0; i < paths.size(); ++i) {
    parts.push_back(displayNamesComponents(paths[i]));
    byName[parts.back().empty() ? std::string() : parts.back().back()].push_back(i);
  }
  std::vector<std::string> names(paths.size());
  for (auto const& [name, indices] : byName) {
    // The distinct files of this name (the same path twice is one file).
    std::vector<size_t> files;
    for (size_t const i : indices) {
      bool const seen = std::any_of(files.begin(), files.end(), [&](size_t j) { return parts[j] == parts[i]; });
      if (!seen) files.push_back(i);
    }
    for (size_t const i : indices) {
      names[i] = name;
      if (files.size() < 2) continue;
      // As few of the last folders as set the file apart from every other of its name.
      size_t const most = parts[i].empty() ? 0 : parts[i].size() - 1;
      size_t count = 1;
      for (; count < most; ++count) {
        std::string const mine = displayNamesFolders(parts[i], count);
        bool const unique = std::none_of(files.begin(), files.end(), [&](size_t j) {
          return parts[j] != parts[i] && displayNamesFolders(parts[j], count) == mine;
        });
        if (unique) break;
      }
      std::string const folders = displayNamesFolders(parts[i], count);
      if (!folders.empty()) names[i] += " \u2014 " + folders;
    }
  }
  return names;
}

} // namespace zd
