// Fuzz target bmp: a BMP file through our own reader: its size and resolution as the engine asks
// for them (the core, info and later headers, top-down and bottom-up images).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/imageio/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::span<uint8_t const> const bytes(data, size);
  if (hxt::imageio::ImageSource::sniffFormat(bytes) != hxt::imageio::EImageFormat::BMP) {
    return 0;
  }
  hxt::imageio::ImageSource source;
  if (!source.safeInit(bytes)) {
    (void)source.copyPropertiesAtIndex(0);
    (void)source.copyPropertiesAtIndex(1);
  }
  return 0;
}
