// Fuzz target gif: a GIF file through our own reader and decoder: its size and resolution as the
// engine asks for them, and its first image decoded to pixels (colour tables, interlacing,
// transparency, the LZW stream) as the drawing does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/core/Data.h"
#include "platform/coregraphics/Image.h"
#include "platform/imageio/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::span<uint8_t const> const bytes(data, size);
  if (hxt::imageio::ImageSource::sniffFormat(bytes) != hxt::imageio::EImageFormat::GIF) {
    return 0;
  }
  hxt::imageio::ImageSource source;
  if (!source.safeInit(bytes)) {
    (void)source.copyPropertiesAtIndex(0);
  }
  auto [image, error] = hxt::coregraphics::Image::createWithData(std::make_shared<hxc::Data const>(data, size));
  if (image) {
    (void)image->pixelAt(0, 0);
    (void)image->pixelAt(image->width() - 1, image->height() - 1);
  }
  return 0;
}
