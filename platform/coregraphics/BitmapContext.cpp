// hxt::coregraphics::BitmapContext over a cairo image surface (ARGB32).
#include "platform/coregraphics/BitmapContext.h"

#include <cmath>
#include <cstring>

#include <cairo.h>

#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/ImageDecoders.h"

namespace hxt::coregraphics {

// Builds a cairo ARGB32 surface with a y-up drawing state on it, and reads the result back in
// several pixel layouts. Construction goes through create, which validates the size, makes the
// surface and hands it to the Impl that the inherited drawing calls share. Every reader flushes
// that surface first, then walks its rows by cairo's stride. Stored words are premultiplied, so
// the readers differ in whether they divide the alpha out, force it opaque or pass the words on
// unchanged.
BitmapContext::BitmapContext(std::unique_ptr<Impl> impl) : GraphicsContext(std::move(impl)) {}
BitmapContext::~BitmapContext() = default;

std::pair<std::unique_ptr<BitmapContext>, std::shared_ptr<hxc::BaseError<>>> BitmapContext::create(
    hxc::Size size, double scale) {
  // The negated comparison also catches NaN, for which every ordering test is false.
  if (!std::isfinite(scale) || !(scale > 0.0)) {
    return {nullptr, hxc::makeError("BitmapContext::create: bad scale")};
  }
  // Rounding up keeps a partly covered last pixel: 100.2 points at scale 2 is 200.4, so 201
  // pixels.
  double const width = std::ceil(size.width * scale);
  double const height = std::ceil(size.height * scale);
  // These tests run on the doubles because converting a non-finite or out-of-range value to an
  // integer below would be undefined.
  if (!std::isfinite(width) || !std::isfinite(height) || !(size.width > 0.0) ||
      !(size.height > 0.0) || width > Image::kMaximumSide || height > Image::kMaximumSide ||
      !acceptableImageSize(uint64_t(width), uint64_t(height))) {
    return {nullptr, hxc::makeError("BitmapContext::create: bad size")};
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  // On failure cairo returns an error surface rather than null, so the status is what tells, and
  // that surface is still released after its message is read.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    auto error = hxc::makeError(hxc::String("BitmapContext::create: ") +
                                hxc::String(cairo_status_to_string(cairo_surface_status(surface))));
    cairo_surface_destroy(surface);
    return {nullptr, error};
  }
  auto impl = std::make_unique<Impl>();
  // From here the Impl owns the one reference to the surface.
  impl->surface = surface;
  impl->pixelWidth = uint32_t(width);
  impl->pixelHeight = uint32_t(height);
  impl->scale = scale;
  // Points, origin at the bottom-left corner, y upward.
  impl->attach(cairo_create(surface), AffineTransform::make(scale, 0.0, 0.0, -scale, 0.0, height));
  // The constructor is private, so make_unique could not call it.
  return {std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl))), nullptr};
}

uint32_t BitmapContext::pixelWidth() const { return impl().pixelWidth; }
uint32_t BitmapContext::pixelHeight() const { return impl().pixelHeight; }
double BitmapContext::scale() const { return impl().scale; }

RGBA8 BitmapContext::pixelAt(uint32_t x, uint32_t y) const {
  Impl const& state = impl();
  // The coordinates are unsigned, so only the upper bounds need a test.
  if (x >= state.pixelWidth || y >= state.pixelHeight) {
    return RGBA8{};
  }
  // Drawing that cairo still holds back reaches the pixel memory only with a flush.
  cairo_surface_flush(state.surface);
  unsigned char const* data = cairo_image_surface_get_data(state.surface);
  int const stride = cairo_image_surface_get_stride(state.surface);
  uint32_t word = 0;
  std::memcpy(&word, data + size_t(y) * size_t(stride) + size_t(x) * 4, sizeof word);
  return unpremultiplyPixel(word);
}

void BitmapContext::copyRGBA8(uint8_t* destination, size_t bytesPerRow) const {
  Impl const& state = impl();
  cairo_surface_flush(state.surface);
  unsigned char const* data = cairo_image_surface_get_data(state.surface);
  int const stride = cairo_image_surface_get_stride(state.surface);
  for (uint32_t y = 0; y < state.pixelHeight; ++y) {
    unsigned char const* source = data + size_t(y) * size_t(stride);
    uint8_t* row = destination + size_t(y) * bytesPerRow;
    for (uint32_t x = 0; x < state.pixelWidth; ++x, source += 4, row += 4) {
      uint32_t word = 0;
      std::memcpy(&word, source, sizeof word);
      uint32_t const alpha = word >> 24;
      // For example, 0xFF102030 is written as the bytes 10 20 30 FF, whatever the machine's byte
      // order.
      if (alpha == 0xFF) {
        // Opaque, as nearly every pixel of a page is: nothing to divide.
        row[0] = uint8_t(word >> 16);
        row[1] = uint8_t(word >> 8);
        row[2] = uint8_t(word);
        row[3] = 0xFF;
      } else {
        RGBA8 const pixel = unpremultiplyPixel(word);
        row[0] = pixel.red;
        row[1] = pixel.green;
        row[2] = pixel.blue;
        row[3] = pixel.alpha;
      }
    }
  }
}

// No copy is made: the pointer leads into the surface's own memory, which the context keeps
// owning.
uint8_t const* BitmapContext::pixelsInPlace(size_t& bytesPerRow) const {
  Impl const& state = impl();
  cairo_surface_flush(state.surface);
  bytesPerRow = size_t(cairo_image_surface_get_stride(state.surface));
  return cairo_image_surface_get_data(state.surface);
}

void BitmapContext::copyOpaqueRGB32(uint8_t* destination, size_t bytesPerRow) const {
  Impl const& state = impl();
  cairo_surface_flush(state.surface);
  unsigned char const* data = cairo_image_surface_get_data(state.surface);
  int const stride = cairo_image_surface_get_stride(state.surface);
  for (uint32_t y = 0; y < state.pixelHeight; ++y) {
    uint8_t* row = destination + size_t(y) * bytesPerRow;
    std::memcpy(row, data + size_t(y) * size_t(stride), size_t(state.pixelWidth) * 4);
    for (uint32_t x = 0; x < state.pixelWidth; ++x) {
      uint32_t word = 0;
      std::memcpy(&word, row + size_t(x) * 4, sizeof word);
      // Only the alpha byte changes: 0x80400000 becomes 0xFF400000, its red still premultiplied.
      word |= 0xFF000000u;
      std::memcpy(row + size_t(x) * 4, &word, sizeof word);
    }
  }
}

std::shared_ptr<Image const> BitmapContext::makeImage() const {
  Impl const& state = impl();
  cairo_surface_flush(state.surface);
  unsigned char const* data = cairo_image_surface_get_data(state.surface);
  int const stride = cairo_image_surface_get_stride(state.surface);
  auto copy = std::make_unique<Image::Impl>();
  copy->width = state.pixelWidth;
  copy->height = state.pixelHeight;
  // The image's rows are packed without padding, while the surface's stride may be wider, hence
  // the copy row by row.
  copy->pixelWords.resize(size_t(copy->width) * copy->height);
  for (uint32_t y = 0; y < copy->height; ++y) {
    std::memcpy(copy->pixelWords.data() + size_t(y) * copy->width, data + size_t(y) * size_t(stride),
                size_t(copy->width) * 4);
  }
  // Each snapshot gets its own id, so a PDF context does not take it for an earlier one with
  // different pixels.
  copy->uniqueId = nextImageId();
  return std::make_shared<Image const>(std::move(copy));
}

std::shared_ptr<hxc::BaseError<>> BitmapContext::writePNG(std::string const& path) const {
  cairo_surface_flush(impl().surface);
  return writeSurfaceAsPNG(impl().surface, path, "BitmapContext::writePNG");
}

} // namespace hxt::coregraphics
