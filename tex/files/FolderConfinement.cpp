// hxt::mayWriteBelow, hxt::writeCheckBelow and hxt::reallyLiesBelow: where a typesetting run
// may write, and what of its folder it may read.
#include "tex/files/FolderConfinement.h"

#include <iterator>
#include <system_error>
#include <utility>

namespace hxt {

bool mayWriteBelow(std::filesystem::path const& folder, std::string const& name) {
  std::filesystem::path const relative(name);
  if (name.empty() || relative.is_absolute()) {
    return false;
  }
  for (auto const& part : relative) {
    if (part == "..") {
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::path const target = folder / relative;
  std::filesystem::file_type const type = std::filesystem::symlink_status(target, ec).type();
  if (type == std::filesystem::file_type::directory ||
      (type == std::filesystem::file_type::symlink &&
       (std::filesystem::is_directory(target, ec) || !std::filesystem::exists(target, ec)))) {
    return false; // a folder, or a link to one or to nowhere (writing would create its target)
  }
  // A name right in the folder that is not a link names a file in the folder, wherever the
  // folder itself lies: the common case (a run writes thousands of files) asks the disk once.
  if (std::next(relative.begin()) == relative.end() &&
      (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular)) {
    return true;
  }
  // Every existing step on the way (the file itself included) must really lie in the folder.
  std::filesystem::path const realFolder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) {
    return true; // the folder is not there yet: nothing in it can lead outside
  }
  std::filesystem::path const real = std::filesystem::weakly_canonical(target, ec);
  if (ec) {
    return false;
  }
  std::filesystem::path const inside = real.lexically_relative(realFolder);
  return !inside.empty() && *inside.begin() != "..";
}

FileSystemProxy::WriteCheck writeCheckBelow(std::vector<std::filesystem::path> folders) {
  return [folders = std::move(folders)](hxc::String const& path) {
    std::string name = path.getStdString();
    while (name.rfind("./", 0) == 0) {
      name.erase(0, 2);
    }
    if (!name.empty() && name.front() == '|') {
      return false;
    }
    for (std::filesystem::path const& folder : folders) {
      if (!mayWriteBelow(folder, name)) {
        return false;
      }
    }
    return true;
  };
}

bool reallyLiesBelow(std::filesystem::path const& folder, std::filesystem::path const& path) {
  std::error_code ec;
  std::filesystem::path const realFolder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) {
    return false;
  }
  std::filesystem::path const real = std::filesystem::weakly_canonical(path, ec);
  if (ec) {
    return false;
  }
  std::filesystem::path const inside = real.lexically_relative(realFolder);
  return !inside.empty() && *inside.begin() != "..";
}

} // namespace hxt
