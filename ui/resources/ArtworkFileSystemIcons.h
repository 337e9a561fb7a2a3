// zd::ArtworkFileSystemIcons: the icons the file system manager gives items (the editor's path
// bar, menus of enclosing folders): the artwork of the kinds of document the editor knows, the
// desktop's icon for other files, the desktop theme's folder icon, and the unknown-file artwork
// for a missing item.
//
// Main thread only (images are made from Qt's icon engines).
#pragma once

#include "core/filesystems/FileSystemManagerServices.h"

namespace zd {

class ArtworkFileSystemIcons : public FileSystemIcons {
public:
  [[nodiscard]] std::shared_ptr<Image> unknownFileIcon() override;
  [[nodiscard]] std::shared_ptr<Image> folderIcon() override;
  [[nodiscard]] std::shared_ptr<Image> iconForFile(hxc::String const& localPath) override;
};

} // namespace zd
