// The GIF header reader of hxt::imageio, our own: the logical screen size, once the blocks up to
// the first image descriptor are found whole within the bytes. GIF holds no resolution.
#include "platform/imageio/ImageFormatReaders.h"

namespace hxt::imageio::detail {

namespace {

constexpr uint64_t kHeaderLength = 13; // signature, logical screen descriptor
constexpr uint64_t kImageDescriptorLength = 10;
constexpr uint8_t kImageSeparator = 0x2c;
constexpr uint8_t kExtensionIntroducer = 0x21;

// The offset of the first image descriptor, or absent when the bytes end (or the trailer or an
// unknown block comes) first. Every block length is checked against the bytes.
std::optional<uint64_t> firstImageDescriptor(std::span<uint8_t const> bytes) {
  uint64_t position = kHeaderLength;
  uint8_t const flags = bytes[10];
  if ((flags & 0x80) != 0) {
    position += 3 * (uint64_t(1) << ((flags & 0x07) + 1)); // the global colour table
  }
  while (position < bytes.size()) {
    uint8_t const block = bytes[position];
    if (block == kImageSeparator) {
      if (bytes.size() - position < kImageDescriptorLength) {
        return std::nullopt;
      }
      return position;
    }
    if (block != kExtensionIntroducer) {
      return std::nullopt;
    }
    position += 2; // introducer and label
    // Sub-blocks, each a length byte and that many bytes, up to an empty one.
    while (true) {
      if (position >= bytes.size()) {
        return std::nullopt;
      }
      uint8_t const length = bytes[position];
      position += 1 + uint64_t(length);
      if (length == 0) {
        break;
      }
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<ImageProperties> readGIFProperties(std::span<uint8_t const> bytes) {
  if (bytes.size() < kHeaderLength) {
    return std::nullopt;
  }
  auto const descriptor = firstImageDescriptor(bytes);
  if (!descriptor) {
    return std::nullopt;
  }
  uint32_t width = readLE16(bytes.data() + 6);
  uint32_t height = readLE16(bytes.data() + 8);
  // Some writers leave the logical screen empty; the first image then gives the size.
  if (width == 0 || height == 0) {
    width = readLE16(bytes.data() + *descriptor + 5);
    height = readLE16(bytes.data() + *descriptor + 7);
  }
  ImageProperties properties;
  properties.pixelWidth = width;
  properties.pixelHeight = height;
  return properties;
}

} // namespace hxt::imageio::detail
