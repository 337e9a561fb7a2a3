// hxt::coregraphics::Image: a bitmap image (premultiplied RGBA pixels, rows from the top),
// made from PNG (libpng), JPEG (libjpeg), TIFF (libtiff) or GIF (giflib) bytes, or from pixels.
//
// A PNG or JPEG image keeps its file's bytes and reads only their structure when made (see
// ImageStructure.h): its pixels are decoded the first time something needs them whole, so that
// a PDF context can embed the file's own compressed data without decoding it (as pdfTeX does),
// and a drawing into pixels asks for a smaller decode (reducedForSize) when it shows the image
// smaller than it is: a 10,000 x 10,000 picture drawn 300 pixels wide never takes the 400 MB of
// its full decode. TIFF and GIF images are decoded when made.
//
// Ownership: held through shared pointers to const; what a client sees never changes after
// creation, so one image may be drawn by any number of contexts on any threads at once (each
// draw wraps the pixels afresh; no drawing-library object is shared between threads). The
// decoding done on first use is guarded inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "platform/coregraphics/GraphicsTypes.h"

namespace hxt::coregraphics {

class Image {
public:
  enum class SourceFormat : int32_t { pixels = 0, png, jpeg, tiff, gif };

  // Decoders refuse images wider or higher than this, or holding more pixels than
  // kMaximumPixelCount, before allocating anything: a header may claim any size.
  static constexpr uint32_t kMaximumSide = 32767;
  static constexpr uint64_t kMaximumPixelCount = uint64_t(1) << 28;

  // The first image of the bytes, recognised by their signature: a PNG or JPEG read as far as
  // its structure (a JPEG a PDF cannot take as it is decoded), a TIFF or GIF decoded. Errors: "Image::createWithData: no bytes",
  // "Image::createWithData: unknown image format", or the reader's error with
  // "Image::createWithData: cannot decode <format>" before it. `contentKey`, when not empty, is
  // the bytes' SHA-1 in hexadecimal as the caller computed it already (the image caches key
  // images by it): a large file's digest is not computed twice.
  [[nodiscard]] static std::pair<std::shared_ptr<Image const>, std::shared_ptr<hxc::BaseError<>>>
  createWithData(std::shared_ptr<hxc::Data const> const& bytes, std::string contentKey = {});

  // An image from `height` rows of `width` pixels, 4 bytes each in the order red, green, blue,
  // alpha, `bytesPerRow` apart, the top row first. `premultiplied` tells whether the colour
  // components are already multiplied by alpha. Null when a side is 0 or too large, or the
  // buffer is shorter than the rows need.
  [[nodiscard]] static std::shared_ptr<Image const> createWithRGBA(uint32_t width, uint32_t height,
                                                                   size_t bytesPerRow,
                                                                   std::span<uint8_t const> pixels,
                                                                   bool premultiplied);

  Image(Image const&) = delete;
  Image& operator=(Image const&) = delete;
  ~Image();

  [[nodiscard]] uint32_t width() const;
  [[nodiscard]] uint32_t height() const;
  [[nodiscard]] SourceFormat sourceFormat() const;
  // Row 0 is the top row; outside the image, transparent black. Decodes the whole image first.
  [[nodiscard]] RGBA8 pixelAt(uint32_t x, uint32_t y) const;
  // The picture decoded at a reduced size of at least `width` x `height` pixels, for a drawing
  // that shows it that small: a JPEG by libjpeg's scaling in eighths, a PNG a row at a time
  // into a buffer of the reduced size (each pixel the mean of the block it stands for). Null
  // when no reduced decode serves (the size asked for is not below half this image's, or the
  // format has none): draw this image then. The last reduced image is kept, and answered again
  // for a size it still serves without being more than twice as large.
  [[nodiscard]] std::shared_ptr<Image const> reducedForSize(uint32_t width, uint32_t height) const;
  // Writes the image as a PNG file, atomically replacing the path.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writePNG(std::string const& path) const;

  struct Impl;
  explicit Image(std::unique_ptr<Impl> impl);
  [[nodiscard]] Impl const& impl() const { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

} // namespace hxt::coregraphics
