// ZDArtworkFileSystemIcons: the icons the file-system manager gives items (zd::FileSystemIcons):
// our artwork for a file's kind by its extension, else the desktop's icon for the file, else our
// unknown-file artwork; the desktop's folder icon for folders. The path menus, the include
// completion and every other holder of an item show these.
//
// Threads: any. The desktop's icons are looked up on the main thread only (elsewhere a file
// without artwork of its kind gets the unknown-file icon); the folder icon is taken once, when
// the first instance is made on the main thread.
#pragma once

#include <memory>
#include <mutex>

#include "core/filesystems/FileSystemManagerServices.h"

class ZDArtworkFileSystemIcons final : public zd::FileSystemIcons {
public:
  ZDArtworkFileSystemIcons();

  std::shared_ptr<zd::Image> unknownFileIcon() override;
  std::shared_ptr<zd::Image> folderIcon() override;
  std::shared_ptr<zd::Image> iconForFile(hxc::String const& localPath) override;

private:
  std::mutex _mutex;
  std::shared_ptr<zd::Image> _folderIcon; // guarded by _mutex
};
