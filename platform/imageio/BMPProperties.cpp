// The BMP header reader of hxt::imageio, our own: size and resolution from the file header and
// the bitmap information header (the 12-byte core form, or any longer form).
#include <cstdlib>

#include "platform/imageio/ImageFormatReaders.h"

namespace hxt::imageio::detail {

namespace {

constexpr uint64_t kFileHeaderLength = 14;
constexpr uint32_t kCoreHeaderLength = 12;      // 16-bit width and height
constexpr uint32_t kShortestLongHeader = 16;    // 32-bit width and height
constexpr uint32_t kHeaderWithResolution = 40;  // pixels per metre from here on

int32_t readSignedLE32(uint8_t const* p) { return static_cast<int32_t>(readLE32(p)); }

} // namespace

std::optional<ImageProperties> readBMPProperties(std::span<uint8_t const> bytes) {
  if (bytes.size() < kFileHeaderLength + 4) {
    return std::nullopt;
  }
  uint8_t const* p = bytes.data();
  uint32_t const pixelOffset = readLE32(p + 10);
  uint32_t const headerLength = readLE32(p + 14);
  bool const core = headerLength == kCoreHeaderLength;
  if ((!core && headerLength < kShortestLongHeader) ||
      headerLength > bytes.size() - kFileHeaderLength) {
    return std::nullopt;
  }
  // The pixels must begin after the headers and within the file.
  if (pixelOffset < kFileHeaderLength + headerLength || pixelOffset >= bytes.size()) {
    return std::nullopt;
  }
  int64_t width = core ? int64_t(readLE16(p + 18)) : int64_t(readSignedLE32(p + 18));
  // A negative height marks rows stored top-down.
  int64_t height = core ? int64_t(readLE16(p + 20)) : std::llabs(int64_t(readSignedLE32(p + 22)));
  if (width <= 0 || height <= 0) {
    return std::nullopt;
  }
  ImageProperties properties;
  properties.pixelWidth = uint64_t(width);
  properties.pixelHeight = uint64_t(height);
  if (headerLength >= kHeaderWithResolution) {
    int32_t const perMetreX = readSignedLE32(p + 38);
    int32_t const perMetreY = readSignedLE32(p + 42);
    if (perMetreX > 0 && perMetreY > 0) {
      properties.dpiWidth = dpiFromUnits(perMetreX, 0.0254, 1.0);
      properties.dpiHeight = dpiFromUnits(perMetreY, 0.0254, 1.0);
    }
  }
  return properties;
}

} // namespace hxt::imageio::detail
