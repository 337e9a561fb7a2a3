// zd::distinguishingDisplayNames: file names, with the folders that tell clashing ones apart.
#include "core/documents/DocumentDisplayNames.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>

#include "web/WorkingCopyPaths.h"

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

namespace {

// The cloud project owning a working copy's file, if the path is one.
std::optional<zdw::WorkingCopyOwner> displayNamesCloudOwner(std::string const& path) {
  return zdw::workingCopyOwner(hxc::String(path));
}

} // namespace

std::vector<std::string> shownDocumentDisplayNames(std::vector<std::string> const& paths) {
  std::vector<std::string> named;
  named.reserve(paths.size());
  for (auto const& path : paths) {
    auto const owner = displayNamesCloudOwner(path);
    if (!owner) {
      named.push_back(path);
      continue;
    }
    // A project's name may hold a "/": as one folder it stays whole (a division slash stands in).
    std::string title;
    for (char const c : owner->title.getStdString()) {
      if (c == '/') title += "\u2215";
      else title += c;
    }
    named.push_back("/" + title + "/" + owner->pathInProject.getStdString());
  }
  return distinguishingDisplayNames(named);
}

std::vector<std::string> recentDocumentDisplayNames(std::vector<std::string> const& paths) {
  std::vector<std::string> names(paths.size());
  std::vector<std::string> files;
  std::vector<size_t> fileIndices;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (auto const owner = displayNamesCloudOwner(paths[i])) {
      names[i] = owner->title.getStdString();
    } else {
      files.push_back(paths[i]);
      fileIndices.push_back(i);
    }
  }
  std::vector<std::string> const fileNames = distinguishingDisplayNames(files);
  for (size_t j = 0; j < fileIndices.size(); ++j) names[fileIndices[j]] = fileNames[j];
  return names;
}

} // namespace zd
