// The bitmap decoders behind hxt::coregraphics::Image, one per file format, each producing
// premultiplied ARGB32 pixels (see Image::Impl), PNG and JPEG also at a reduced size, and a
// PNG's rows as a PDF takes them.
// Private to platform/coregraphics/.
//
// Every decoder checks the image's declared size against Image::kMaximumSide and
// Image::kMaximumPixelCount before allocating, reports the library's complaint as its error,
// and writes nothing to the process's error streams. Reentrant: no shared state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

struct DecodedPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

[[nodiscard]] bool acceptableImageSize(uint64_t width, uint64_t height);
// "unacceptable image size <width> x <height>".
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> unacceptableImageSizeError(uint64_t width, uint64_t height);
// An ARGB32 word from components that are not premultiplied.
[[nodiscard]] uint32_t premultipliedPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// A PNG's pixels, as they are stored: no gamma or colour profile is applied (pdfTeX applies
// none either, so the picture drawn is the one a PDF reader shows), 16-bit samples cut to their
// high byte. With a step above 1, the picture reduced: each pixel the mean of a step x step
// block (those at the right and bottom edges of what is left), ceil(width / step) x
// ceil(height / step) pixels, decoded a row at a time (interlaced images a pass row at a time)
// into a buffer of that size. A damaged file keeps the rows decoded before the damage, the
// others transparent, and answers the error.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodePNG(std::span<uint8_t const> bytes, DecodedPixels& out,
                                                          uint32_t step = 1);
// A PNG's rows, top to bottom, as a PDF takes them: as stored, or expanded (a palette made RGB,
// grey below 8 bits made 8 bits, a tRNS chunk made an alpha channel; 16 bits kept). `row` is
// given each row, `rowBytes` long (what the layout asked for makes, or the read fails), as it is
// decoded; an interlaced picture's once all its passes are in place (the whole picture held
// meanwhile). A damaged file gives the rows before the damage, then the error.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> readPNGRows(std::span<uint8_t const> bytes, bool expand,
                                                            size_t rowBytes,
                                                            std::function<void(uint8_t const*)> const& row);
// A JPEG's pixels; with eighths below 8, scaled by eighths / 8 as libjpeg scales while it
// decodes (ceil(width x eighths / 8) pixels wide). A file cut short in its scan keeps the rows
// it has (libjpeg fills the rest).
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodeJPEG(std::span<uint8_t const> bytes, DecodedPixels& out,
                                                           int eighths = 8);
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodeTIFF(std::span<uint8_t const> bytes,
                                                           DecodedPixels& out);
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> decodeGIF(std::span<uint8_t const> bytes,
                                                          DecodedPixels& out);

} // namespace hxt::coregraphics
