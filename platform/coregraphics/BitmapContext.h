// hxt::coregraphics::BitmapContext: a drawing context over an RGBA pixel buffer (premultiplied,
// 8 bits per component), initially transparent. Its default user space is in points with the
// origin at the bottom-left corner and y upward; `scale` pixels make one point.
//
// Ownership: owns its pixels. Threads: one thread at a time (see GraphicsContext).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsContext.h"

namespace hxt::coregraphics {

class BitmapContext final : public GraphicsContext {
public:
  // The pixel size is each side times the scale, rounded up. Errors:
  // "BitmapContext::create: bad size" (a side not above 0, not finite, or over
  // Image::kMaximumSide pixels, or more than Image::kMaximumPixelCount pixels),
  // "BitmapContext::create: bad scale" (not above 0 or not finite), or cairo's error.
  [[nodiscard]] static std::pair<std::unique_ptr<BitmapContext>, std::shared_ptr<hxc::BaseError<>>>
  create(hxc::Size size, double scale = 1.0);

  ~BitmapContext() override;

  [[nodiscard]] uint32_t pixelWidth() const;
  [[nodiscard]] uint32_t pixelHeight() const;
  [[nodiscard]] double scale() const;
  // Device pixel (x, y), row 0 at the top; transparent black outside.
  [[nodiscard]] RGBA8 pixelAt(uint32_t x, uint32_t y) const;
  // Every pixel as pixelAt gives it (red, green, blue, alpha bytes, not premultiplied), row 0
  // first, each row starting `bytesPerRow` bytes after the one before (at least 4 * pixelWidth).
  void copyRGBA8(uint8_t* destination, size_t bytesPerRow) const;
  // Every pixel as 32-bit words 0xffRRGGBB (QImage's RGB32): the premultiplied colour, that is the
  // pixel laid over black. Rows as for copyRGBA8.
  void copyOpaqueRGB32(uint8_t* destination, size_t bytesPerRow) const;
  // The pixels in place, as they are now: rows of 32-bit words 0xAARRGGBB (premultiplied, as
  // QImage's ARGB32_Premultiplied), row 0 first, each `bytesPerRow` bytes after the one before.
  // Valid until the next drawing call or the context's end.
  [[nodiscard]] uint8_t const* pixelsInPlace(size_t& bytesPerRow) const;
  // A copy of the pixels as they are now.
  [[nodiscard]] std::shared_ptr<Image const> makeImage() const;
  // Writes the pixels as a PNG file, atomically replacing the path.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writePNG(std::string const& path) const;

private:
  explicit BitmapContext(std::unique_ptr<Impl> impl);
};

} // namespace hxt::coregraphics
