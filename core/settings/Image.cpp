// zd::Image: named, decoded and file images and their template copies.
#include "core/settings/Image.h"

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "platform/images/PlatformImage.h"

namespace zd {

// Wraps a platform bitmap in a shared container that is filled either at once, from bytes, a PNG
// file or a ready platform image, or lazily from a name. imageNamed stores just the name;
// platformImage() looks it up on demand and caches the result, and platformTemplateImage() goes
// through platformImage() to get the bitmap it copies. initFromPath has to run before the first
// request for a template, because the template is made once and not refreshed when the bitmap
// changes.
Image::Image() : _container(std::make_shared<PlatformImageContainer>()) {}

std::shared_ptr<Image> Image::imageNamed(hxc::String const& name) {
  auto image = std::make_shared<Image>();
  image->_name = name;
  return image;
}

std::shared_ptr<Image> Image::imageFromData(std::shared_ptr<hxc::Data> const& data) {
  if (!data) {
    return nullptr;
  }
  std::shared_ptr<images::PlatformImage> decoded = images::PlatformImage::imageWithData(data->ptr(), data->size());
  return decoded ? imageWithPlatformImage(std::move(decoded)) : nullptr;
}

std::shared_ptr<Image> Image::imageWithPlatformImage(std::shared_ptr<images::PlatformImage> platformImage) {
  auto image = std::make_shared<Image>();
  image->_container->platformImage = std::move(platformImage);
  return image;
}

bool Image::initFromPath(hxc::String const& path, int64_t scale) {
  std::shared_ptr<hxc::Data> data = hxc::readFromPath(path);
  if (!data) {
    return false;
  }
  std::shared_ptr<images::PlatformImage> decoded = images::PlatformImage::imageWithPNGData(data->ptr(), data->size());
  if (decoded) {
    // A scale below 1 counts as 1, which also rules out a division by zero: 64 pixels give 32
    // points at scale 2 and 64 points at scale 0.
    double const points = static_cast<double>(scale >= 1 ? scale : 1);
    decoded->setSize(static_cast<double>(decoded->pixelWidth()) / points,
                     static_cast<double>(decoded->pixelHeight()) / points);
  } else {
    hxc::cerr << "Image missing for: " << path << "\n" << std::flush;
  }
  // Stored even when decoding failed, so a null result replaces a bitmap loaded earlier.
  _container->platformImage = std::move(decoded);
  return true;
}

std::shared_ptr<images::PlatformImage> Image::platformImage() const {
  if (_container->platformImage) {
    return _container->platformImage;
  }
  if (_name.length() == 0) {
    return nullptr;
  }
  std::shared_ptr<images::PlatformImage> found = images::PlatformImage::imageNamed(_name);
  if (found) {
    double const scale = images::PlatformScreen::mainScreenBackingScaleFactor();
    found->setSize(found->width() / scale, found->height() / scale);
    // Caching makes the next call return early, before the size is divided again. A failed lookup
    // is not cached and is tried again at the next call.
    _container->platformImage = found;
  }
  return found;
}

std::shared_ptr<images::PlatformImage> Image::platformTemplateImage() const {
  std::call_once(_container->templateOnce, [this] {
    if (std::shared_ptr<images::PlatformImage> image = platformImage()) {
      // The flag is set on a copy so that the ordinary image keeps its own colours.
      auto templateCopy = image->copy();
      templateCopy->setTemplate(true);
      _container->templateImage = templateCopy;
    }
  });
  return _container->templateImage;
}

} // namespace zd
