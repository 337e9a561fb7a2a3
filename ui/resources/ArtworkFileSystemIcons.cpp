// zd::ArtworkFileSystemIcons: item icons from the artwork and the desktop's icon theme.
#include "ui/resources/ArtworkFileSystemIcons.h"

#include <QDir>

#include "core/settings/Image.h"
#include "platform/appkit/Workspace.h"
#include "ui/resources/ArtworkManager.h"

namespace zd {

std::shared_ptr<Image> ArtworkFileSystemIcons::unknownFileIcon() {
  return ArtworkManager::globalManager()->unknownFileIcon();
}

std::shared_ptr<Image> ArtworkFileSystemIcons::folderIcon() {
  // The theme names a folder's icon after the directory type; any folder gives it.
  if (auto icon = zdui::appkit::Workspace::iconForFile(hxc::String(QDir::rootPath().toStdString()))) {
    return Image::imageWithPlatformImage(std::move(icon));
  }
  return unknownFileIcon();
}

std::shared_ptr<Image> ArtworkFileSystemIcons::iconForFile(hxc::String const& localPath) {
  return ArtworkManager::globalManager()->iconForFile(localPath);
}

} // namespace zd
