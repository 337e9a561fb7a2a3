// zd::Image: the core's handle of a bitmap (action icons, artwork, symbols, file icons). Made
// from a resource name (loaded on first use), from encoded bytes, from a PNG file drawn at a
// scale, or from a platform image; hands the platform image and a template copy of it to the
// interface. Nothing is ever encoded or written back.
//
// Held by shared pointers; copies share one container. The template copy is made once per
// container (a once-flag, any thread); loading a named image and initFromPath change the
// container without a lock, so one image is loaded on one thread (the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/core/String.h"

namespace hxc {
class Data;
}

namespace zd {

namespace images {
class PlatformImage;
}

class PlatformImageContainer {
public:
  std::shared_ptr<images::PlatformImage> templateImage;
  std::shared_ptr<images::PlatformImage> platformImage;
  std::once_flag templateOnce;
};

class Image {
public:
  Image();

  // Carries the name; nothing is loaded yet.
  [[nodiscard]] static std::shared_ptr<Image> imageNamed(hxc::String const& name);
  // Decodes any format the platform reads; null when the bytes do not decode (or are empty).
  [[nodiscard]] static std::shared_ptr<Image> imageFromData(std::shared_ptr<hxc::Data> const& data);
  [[nodiscard]] static std::shared_ptr<Image> imageWithPlatformImage(std::shared_ptr<images::PlatformImage> image);

  // Loads a PNG file drawn at scale pixels per point: its size in points is the pixel size
  // divided by the scale. False when the file cannot be read; a file that is not a PNG logs
  // "Image missing for: <path>" and answers true with no platform image.
  [[nodiscard]] bool initFromPath(hxc::String const& path, int64_t scale);

  // Always null: images are never encoded.
  [[nodiscard]] std::shared_ptr<hxc::Data> pngData() const { return nullptr; }
  // The platform image; a named one is looked up on first use and sized for the main screen.
  [[nodiscard]] std::shared_ptr<images::PlatformImage> platformImage() const;
  // A copy marked as a template, made at the first call (null for good when there was no
  // platform image then).
  [[nodiscard]] std::shared_ptr<images::PlatformImage> platformTemplateImage() const;

  [[nodiscard]] hxc::String const& name() const { return _name; }

private:
  hxc::String _name;
  std::shared_ptr<PlatformImageContainer> _container;
};

} // namespace zd
