// zd::images::PlatformImage: the platform's image class on a system without one: a decoded
// bitmap (8-bit RGBA, straight alpha) with a size in points, which may be marked as a template
// (drawn tinted by the control it sits in), and the main screen's backing scale.
//
// Decoding goes through gdk-pixbuf (every format it has a loader for) and, for PNG files drawn
// at a known scale, libpng. An image is immutable but for its size and template mark, which
// its owner sets before handing it on; copies share nothing. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace zd::images {

class PlatformImage {
public:
  PlatformImage(int64_t pixelWidth, int64_t pixelHeight, std::vector<uint8_t> rgba);

  // Any format gdk-pixbuf reads; null when the bytes do not decode.
  [[nodiscard]] static std::shared_ptr<PlatformImage> imageWithData(uint8_t const* bytes, uint64_t count);
  // Decoded at a size whose longer side is at most longestSide pixels (smaller images keep their
  // size); null when the bytes do not decode. Any thread.
  [[nodiscard]] static std::shared_ptr<PlatformImage> imageWithDataAtMostPixels(uint8_t const* bytes, uint64_t count,
                                                                               int64_t longestSide);
  // PNG only (libpng); null when the bytes are not a PNG that decodes.
  [[nodiscard]] static std::shared_ptr<PlatformImage> imageWithPNGData(uint8_t const* bytes, uint64_t count);
  // The application's image resource of that name ("<name>.png", else "<name>" in any
  // format), sized in pixels; null when there is none.
  [[nodiscard]] static std::shared_ptr<PlatformImage> imageNamed(hxc::String const& name);

  [[nodiscard]] std::shared_ptr<PlatformImage> copy() const;

  [[nodiscard]] int64_t pixelWidth() const { return _pixelWidth; }
  [[nodiscard]] int64_t pixelHeight() const { return _pixelHeight; }
  [[nodiscard]] std::vector<uint8_t> const& rgba() const { return _rgba; }
  // The size in points; the pixel size until set.
  [[nodiscard]] double width() const { return _width; }
  [[nodiscard]] double height() const { return _height; }
  void setSize(double width, double height);
  [[nodiscard]] bool isTemplate() const { return _template; }
  void setTemplate(bool isTemplate) { _template = isTemplate; }

private:
  int64_t _pixelWidth;
  int64_t _pixelHeight;
  std::vector<uint8_t> _rgba;
  double _width;
  double _height;
  bool _template = false;
};

// The main screen's pixels per point, set by the window system (1 until it says otherwise).
class PlatformScreen {
public:
  [[nodiscard]] static double mainScreenBackingScaleFactor();
  static void setMainScreenBackingScaleFactor(double scale);
};

} // namespace zd::images
