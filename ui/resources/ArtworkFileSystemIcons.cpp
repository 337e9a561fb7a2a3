// zd::ArtworkFileSystemIcons: item icons from the artwork and the desktop's icon theme.
#include "ui/resources/ArtworkFileSystemIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include "core/settings/Image.h"
#include "platform/appkit/Workspace.h"
#include "ui/resources/ArtworkManager.h"

namespace zd {

namespace {

bool artworkIconsOnMainThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

std::shared_ptr<Image> ArtworkFileSystemIcons::unknownFileIcon() {
  return ArtworkManager::globalManager()->unknownFileIcon();
}

std::shared_ptr<Image> ArtworkFileSystemIcons::folderIcon() {
  std::lock_guard lock(_mutex);
  if (!_folderIcon && artworkIconsOnMainThread()) {
    // The theme names a folder's icon after the directory type; any folder gives it.
    if (auto icon = zdui::appkit::Workspace::iconForFile(hxc::String(QDir::rootPath().toStdString()))) {
      _folderIcon = Image::imageWithPlatformImage(std::move(icon));
    }
  }
  return _folderIcon ? _folderIcon : unknownFileIcon();
}

std::shared_ptr<Image> ArtworkFileSystemIcons::iconForFile(hxc::String const& localPath) {
  auto* const artwork = ArtworkManager::globalManager();
  if (artworkIconsOnMainThread()) {
    return artwork->iconForFile(localPath);
  }
  auto const icon = artwork->iconForFileExtension(localPath.pathExtension());
  return icon ? icon : artwork->unknownFileIcon();
}

} // namespace zd
