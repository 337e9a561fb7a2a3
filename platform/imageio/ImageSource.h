// hxt::imageio::ImageSource: the image-decoder service the engine measures bitmaps with (what
// the platform's image source gives: the pixel size and resolution of an image), over libpng,
// libjpeg and libtiff, with small readers of our own for GIF and BMP headers.
//
// Only headers are read: no pixel is decoded, so hostile sizes cost no memory. Every size, count
// and offset read from the bytes is checked against the bytes held; a truncated or malformed
// file gives no properties, never a crash. The libraries' error handlers are replaced by silent
// ones (the defaults print, and libjpeg's exits).
//
// Ownership and threads: a source does NOT own its bytes: they must outlive it (it lives for one
// measurement). A source is not synchronised; separate sources may be used on separate threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "common/core/BaseError.h"

namespace hxt::imageio {

// The formats recognised from the leading bytes.
enum class EImageFormat : uint32_t { Unknown = 0, PNG = 1, JPEG = 2, TIFF = 3, GIF = 4, BMP = 5 };

// What the file says of one image; a field the file does not hold is absent. Resolutions are
// dots per inch. PNG and JPEG resolutions are whole numbers, as pdfTeX reads them, so that an
// image measures as TeX Live measures it: a PNG's dots per metre rounded (11811 and 11800 both
// give 300); a JPEG's from whichever of its JFIF header and first Exif block comes first (even
// one that gives none), cut to a whole number, centimetres converted and cut again (118 per
// centimetre gives 299), an Exif resolution in no unit taken as per inch. A TIFF or BMP resolution in metric units is
// reported as the whole number of dots per inch it was converted from when one lies within the
// stored value's precision (118.11 per centimetre gives 300). A resolution of 0, a negative or
// non-finite one, or a JFIF, PNG or TIFF one in no unit (aspect ratio only) is absent.
struct ImageProperties {
  std::optional<uint64_t> pixelWidth;
  std::optional<uint64_t> pixelHeight;
  std::optional<double> dpiWidth;
  std::optional<double> dpiHeight;
};

class ImageSource {
public:
  // Recognises the format from the leading bytes; an error for bytes of no format known here.
  // The bytes are not copied.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::span<uint8_t const> bytes);

  [[nodiscard]] EImageFormat format() const { return _format; }

  // The properties of the image at the index; absent when there is no such image or its header
  // cannot be read. Only the first image (index 0) of a file is looked at.
  [[nodiscard]] std::optional<ImageProperties> copyPropertiesAtIndex(uint64_t index) const;

  // The format that the leading bytes announce.
  [[nodiscard]] static EImageFormat sniffFormat(std::span<uint8_t const> bytes);

private:
  std::span<uint8_t const> _bytes;
  EImageFormat _format = EImageFormat::Unknown;
};

} // namespace hxt::imageio
