// zd::ArtworkManager: named images from the artwork folder, and file icons.
#include "ui/resources/ArtworkManager.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/system/AppFolders.h"
#include "common/system/Log.h"
#include "core/analysis/DocumentModelExtensions.h"
#include "core/settings/Artwork.h"
#include "core/settings/Image.h"
#include "platform/appkit/Workspace.h"

namespace zd {

namespace {

constexpr char const* kArtworkFolderName = "artwork-osx";

} // namespace

// The manager is never deleted, so the returned pointer stays valid until the process ends.
// Threads arriving during the first call wait in call_once until the lookup is installed.
ArtworkManager* ArtworkManager::globalManager() {
  static std::once_flag once;
  static ArtworkManager* manager = nullptr;
  std::call_once(once, [] {
    manager = new ArtworkManager(hxc::pathForResourceFolder(kArtworkFolderName));
    // A missing folder is only logged: the manager is still returned, and createImageNamed then
    // answers null for each name.
    if (auto error = manager->checkArtworkFolder()) {
      ZDErr("ArtworkManager::globalManager: %@; the interface shows no artwork", error->message);
    }
    Artwork::setLookup([](hxc::String const& name) { return manager->imageForAccessorName(name); });
  });
  return manager;
}

// A pixelScale of zero or less means that the first call of pixelScale() takes the screen's scale
// instead.
ArtworkManager::ArtworkManager(hxc::String artworkFolderPath, int64_t pixelScale)
    : _artworkFolderPath(std::move(artworkFolderPath)), _pixelScale(pixelScale) {}

std::shared_ptr<hxc::BaseError<>> ArtworkManager::checkArtworkFolder() const {
  if (_artworkFolderPath.length() != 0) {
    return nullptr;
  }
  return hxc::makeError(hxc::String("Error grabbing path for resource folder ") +
                        hxc::String(kArtworkFolderName));
}

double ArtworkManager::screenScale() {
  if (!QGuiApplication::instance()) {
    return 0;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 0;
}

// Fractions are cut off, so 1.5 gives 1 and 2.75 gives 2. The upper bound is tested before the
// cast because converting a huge or infinite double to int64_t is undefined.
int64_t ArtworkManager::pixelScaleForScreenScale(double scale) {
  if (!(scale >= 1)) { // 0 before there is a screen, and NaN, read as 1
    return 1;
  }
  if (scale >= 64) {
    return 64;
  }
  return static_cast<int64_t>(scale);
}

// The first call settles the scale for good. If it comes before there is a screen, the scale stays
// 1, and a later change of screen is not followed.
int64_t ArtworkManager::pixelScale() {
  std::call_once(_pixelScaleOnce, [this] {
    _pixelScale = _pixelScale > 0 ? _pixelScale : pixelScaleForScreenScale(screenScale());
  });
  return _pixelScale;
}

std::shared_ptr<Image> ArtworkManager::imageForAccessorName(hxc::String const& name) {
  static std::map<hxc::String, hxc::String> const files = [] {
    std::map<hxc::String, hxc::String> named;
// The folder must be a string literal, since it is joined to its neighbours by the compiler:
// ZD_ARTWORK(plus, "bar") maps "plus" to "modules/bar/osx-plus".
#define ZD_ARTWORK(accessor, folder) named[hxc::String(#accessor)] = hxc::String("modules/" folder "/osx-" #accessor);
#include "ui/resources/ArtworkNames.def"
#undef ZD_ARTWORK
    return named;
  }();
  auto const found = files.find(name);
  return found == files.end() ? nullptr : imageNamed(found->second);
}

// Only images that loaded are cached; a name that failed is tried on disk again at the next
// request.
std::shared_ptr<Image> ArtworkManager::imageNamed(hxc::String const& name) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _cache.find(name);
    if (it != _cache.end()) {
      return it->second;
    }
  }
  // Loaded with _mutex released: createImageNamed locks it itself to record a miss, and std::mutex
  // is not recursive, so holding it here would deadlock.
  std::shared_ptr<Image> image = createImageNamed(name);
  if (!image) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  // Another thread may have loaded the same name meanwhile: the first entry stays.
  return _cache.emplace(name, std::move(image)).first->second;
}

std::shared_ptr<Image> ArtworkManager::createImageNamed(hxc::String const& name) {
  int64_t const scale = pixelScale();
  if (_artworkFolderPath.length() == 0 || name.length() == 0) {
    return nullptr;
  }
  hxc::String stem = name;
  if (scale >= 2) {
    stem = stem + hxc::String("@") + hxc::String(static_cast<long long>(scale)) + hxc::String("x");
  }
  hxc::String const path =
      _artworkFolderPath.stringByAppendingPathComponent(stem).stringByAppendingPathExtension("png");
  auto image = std::make_shared<Image>();
  if (image->initFromPath(path, scale)) {
    return image;
  }
  bool firstMiss = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // insert reports true only for a name not yet in the set, so repeated requests log a missing
    // image once.
    firstMiss = _reportedMissing.insert(name).second;
  }
  if (firstMiss) {
    ZDErr("ArtworkManager::createImageNamed: no image file %@", path);
  }
  return nullptr;
}

// The first matching kind wins, so the order of the tests matters for an extension in several
// sets. Null leaves the fallback to the caller.
std::shared_ptr<Image> ArtworkManager::iconForFileExtension(hxc::String extension) {
  hxc::String const lower = extension.lowercase();
  if (lower.length() == 0) {
    return nullptr;
  }
  if (ZDDocumentModelMarkdownExtensions().count(lower)) {
    return markdownIcon();
  }
  if (ZDDocumentModelLatexExtensions().count(lower)) {
    return texIcon();
  }
  if (ZDDocumentModelRWovenLatexExtensions().count(lower)) {
    return rnwIcon();
  }
  if (ZDDocumentModelPlainTextExtensions().count(lower)) {
    return textFileIcon();
  }
  if (ZDDocumentModelBibtexExtensions().count(lower)) {
    return bibIcon();
  }
  if (lower == "pdf") { // before the image kinds, which hold it too
    return pdfIcon();
  }
  if (imageExtensions().count(lower)) {
    return imageIcon();
  }
  return nullptr;
}

// Artwork comes first, then the desktop's icon, then the unknown-file artwork.
// ArtworkFileSystemIcons calls this on the main thread only, because of the desktop lookup.
std::shared_ptr<Image> ArtworkManager::iconForFile(hxc::String path) {
  if (std::shared_ptr<Image> icon = iconForFileExtension(path.pathExtension())) {
    return icon;
  }
  if (auto platformIcon = zdui::appkit::Workspace::iconForFile(path)) {
    return Image::imageWithPlatformImage(std::move(platformIcon));
  }
  return unknownFileIcon();
}

} // namespace zd
