// ZDArtworkFileSystemIcons: item icons from our artwork and the desktop's icon theme.
#include "ui/resources/ZDFileSystemIcons.h"

#include <QCoreApplication>
#include <QThread>

#include "core/settings/Image.h"
#include "platform/appkit/Workspace.h"
#include "ui/resources/ArtworkManager.h"

namespace {

// Takes every icon from the process-wide ArtworkManager, and uses the test below to keep desktop
// theme lookups on the main thread. The folder icon is looked up once, in the constructor, while
// the other answers are asked for again at each call.
bool zdFileSystemIconsOnMainThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

ZDArtworkFileSystemIcons::ZDArtworkFileSystemIcons() {
  // Off the main thread, or before the application object exists, _folderIcon stays null, and
  // folderIcon() then answers with the unknown-file artwork.
  if (zdFileSystemIconsOnMainThread()) {
    if (auto platform = zdui::appkit::Workspace::iconForFile(hxc::String("/"))) {
      _folderIcon = zd::Image::imageWithPlatformImage(std::move(platform));
    }
  }
}

std::shared_ptr<zd::Image> ZDArtworkFileSystemIcons::unknownFileIcon() {
  return zd::ArtworkManager::globalManager()->unknownFileIcon();
}

std::shared_ptr<zd::Image> ZDArtworkFileSystemIcons::folderIcon() {
  std::lock_guard lock(_mutex);
  return _folderIcon ? _folderIcon : zd::ArtworkManager::globalManager()->unknownFileIcon();
}

std::shared_ptr<zd::Image> ZDArtworkFileSystemIcons::iconForFile(hxc::String const& localPath) {
  auto* const artwork = zd::ArtworkManager::globalManager();
  if (zdFileSystemIconsOnMainThread()) {
    return artwork->iconForFile(localPath);
  }
  auto const icon = artwork->iconForFileExtension(localPath.pathExtension());
  return icon ? icon : artwork->unknownFileIcon();
}
