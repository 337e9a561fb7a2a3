// The bitmap decoders behind hxt::coregraphics::Image, one per file format, each producing
// premultiplied ARGB32 pixels (see Image::Impl). Private to platform/coregraphics/.
//
// Every decoder checks the image's declared size against Image::kMaximumSide and
// Image::kMaximumPixelCount before allocating, reports the library's complaint as its error,
// and writes nothing to the process's error streams. Reentrant: no shared state.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

struct DecodedPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  // For JPEG: whether a PDF may embed the file's bytes as they are (grey or RGB; a CMYK JPEG
  // has no inversion convention cairo would write, so its pixels are embedded instead).
  bool embeddableJPEG = false;
};

[[nodiscard]] bool acceptableImageSize(uint64_t width, uint64_t height);
// An ARGB32 word from components that are not premultiplied.
[[nodiscard]] uint32_t premultipliedPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodePNG(std::span<uint8_t const> bytes,
                                                          DecodedPixels& out);
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodeJPEG(std::span<uint8_t const> bytes,
                                                           DecodedPixels& out);
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodeTIFF(std::span<uint8_t const> bytes,
                                                           DecodedPixels& out);
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodeGIF(std::span<uint8_t const> bytes,
                                                          DecodedPixels& out);

} // namespace hxt::coregraphics
