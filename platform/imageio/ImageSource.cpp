// hxt::imageio::ImageSource: recognising the format and handing the bytes to its header reader.
#include "platform/imageio/ImageSource.h"

#include <cmath>
#include <cstring>

#include "platform/imageio/ImageFormatReaders.h"

namespace hxt::imageio {

namespace {

bool startsWith(std::span<uint8_t const> bytes, char const* signature, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

} // namespace

EImageFormat ImageSource::sniffFormat(std::span<uint8_t const> bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
    return EImageFormat::PNG;
  }
  if (startsWith(bytes, "\xff\xd8\xff", 3)) {
    return EImageFormat::JPEG;
  }
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4) ||
      startsWith(bytes, "II+\0", 4) || startsWith(bytes, "MM\0+", 4)) {
    return EImageFormat::TIFF;
  }
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) {
    return EImageFormat::GIF;
  }
  if (startsWith(bytes, "BM", 2)) {
    return EImageFormat::BMP;
  }
  return EImageFormat::Unknown;
}

std::shared_ptr<hxc::BaseError<>> ImageSource::safeInit(std::span<uint8_t const> bytes) {
  _bytes = bytes;
  _format = sniffFormat(bytes);
  if (_format == EImageFormat::Unknown) {
    return hxc::makeError("ImageSource::safeInit: the bytes are no image format known here");
  }
  return nullptr;
}

std::optional<ImageProperties> ImageSource::copyPropertiesAtIndex(uint64_t index) const {
  if (index != 0) {
    return std::nullopt;
  }
  switch (_format) {
  case EImageFormat::PNG:
    return detail::readPNGProperties(_bytes);
  case EImageFormat::JPEG:
    return detail::readJPEGProperties(_bytes);
  case EImageFormat::TIFF:
    return detail::readTIFFProperties(_bytes);
  case EImageFormat::GIF:
    return detail::readGIFProperties(_bytes);
  case EImageFormat::BMP:
    return detail::readBMPProperties(_bytes);
  case EImageFormat::Unknown:
    break;
  }
  return std::nullopt;
}

std::optional<double> detail::dpiFromUnits(double dotsPerUnit, double inchInUnits, double valueStep) {
  double const dpi = dotsPerUnit * inchInUnits;
  if (!std::isfinite(dpi) || dpi <= 0.0) {
    return std::nullopt;
  }
  // Files that store metric units usually hold a whole dpi value converted and rounded; give
  // that value back instead of a near miss such as 299.9994.
  double const nearest = std::round(dpi);
  double const tolerance = 0.5 * valueStep * inchInUnits;
  if (nearest > 0.0 && std::fabs(dpi - nearest) <= tolerance) {
    return nearest;
  }
  return dpi;
}

} // namespace hxt::imageio
