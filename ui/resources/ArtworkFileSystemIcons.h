// zd::ArtworkFileSystemIcons: the icons the file system manager gives items (the editor's path
// bar, menus of enclosing folders, include completion): the artwork of the kinds of document the
// editor knows, the desktop's icon for other files, the desktop theme's folder icon, and the
// unknown-file artwork for a missing item.
//
// Threads: any. The desktop's icons are looked up on the main thread only; elsewhere a file
// without artwork of its kind, and a folder before the main thread has asked for one, get the
// unknown-file artwork.
#pragma once

#include <memory>
#include <mutex>

#include "core/filesystems/FileSystemManagerServices.h"

namespace zd {

class ArtworkFileSystemIcons : public FileSystemIcons {
public:
  [[nodiscard]] std::shared_ptr<Image> unknownFileIcon() override;
  [[nodiscard]] std::shared_ptr<Image> folderIcon() override;
  [[nodiscard]] std::shared_ptr<Image> iconForFile(hxc::String const& localPath) override;

private:
  std::mutex _mutex;
  std::shared_ptr<Image> _folderIcon; // guarded by _mutex
};

} // namespace zd
