// The per-format header readers behind hxt::imageio::ImageSource, and the resolution conversion
// they share. Internal to platform/imageio: nothing outside this folder includes it.
//
// Each reader takes the whole file's bytes (not owned, not copied), reads only what it needs of
// the first image's header, and answers absent properties for anything it cannot read whole.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/imageio/ImageSource.h"

namespace hxt::imageio::detail {

[[nodiscard]] std::optional<ImageProperties> readPNGProperties(std::span<uint8_t const> bytes);
[[nodiscard]] std::optional<ImageProperties> readJPEGProperties(std::span<uint8_t const> bytes);
[[nodiscard]] std::optional<ImageProperties> readTIFFProperties(std::span<uint8_t const> bytes);
[[nodiscard]] std::optional<ImageProperties> readGIFProperties(std::span<uint8_t const> bytes);
[[nodiscard]] std::optional<ImageProperties> readBMPProperties(std::span<uint8_t const> bytes);

// Dots per inch from a count of dots per unit of length, where one inch is inchInUnits units
// (2.54 for centimetres, 0.0254 for metres, 1 for inches). valueStep is the precision the file
// stores the count with (1 for integer fields): when a whole number of dots per inch lies within
// half a step of the stored count, that whole number is answered. Absent for a result that is
// not a positive finite number.
[[nodiscard]] std::optional<double> dpiFromUnits(double dotsPerUnit, double inchInUnits,
                                                 double valueStep);

// Unsigned little-endian and big-endian fields at an offset the caller has checked.
[[nodiscard]] inline uint32_t readLE16(uint8_t const* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
[[nodiscard]] inline uint32_t readLE32(uint8_t const* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
[[nodiscard]] inline uint32_t readBE16(uint8_t const* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
[[nodiscard]] inline uint32_t readBE32(uint8_t const* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace hxt::imageio::detail
