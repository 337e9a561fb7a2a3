// The TIFF header reader of hxt::imageio: the first directory's size and resolution through
// libtiff, over the bytes in memory.
//
// libtiff reports errors through handlers that return; ours (set per open, not process-wide)
// swallow the messages, and a failed open or missing field simply gives no properties. Its
// allocations are capped so that a hostile directory cannot make it reserve huge buffers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include <tiffio.h>

#include "platform/imageio/ImageFormatReaders.h"

namespace hxt::imageio::detail {

namespace {

// The largest single allocation libtiff may make while reading a directory.
constexpr tmsize_t kMaxTIFFAllocation = tmsize_t(64) << 20;

struct TIFFInput {
  uint8_t const* bytes;
  uint64_t size;
  uint64_t position; // may lie beyond the end after a seek; reads there give nothing
};

tmsize_t tiffReadFromMemory(thandle_t handle, void* destination, tmsize_t length) {
  auto* input = static_cast<TIFFInput*>(handle);
  if (length <= 0 || input->position >= input->size) {
    return 0;
  }
  uint64_t const count = std::min<uint64_t>(uint64_t(length), input->size - input->position);
  std::memcpy(destination, input->bytes + input->position, count);
  input->position += count;
  return tmsize_t(count);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekInMemory(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TIFFInput*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = input->position;
  } else if (whence == SEEK_END) {
    base = input->size;
  } else if (whence != SEEK_SET) {
    return toff_t(-1);
  }
  if (offset > std::numeric_limits<uint64_t>::max() - base) {
    return toff_t(-1);
  }
  input->position = base + offset;
  return input->position;
}

int closeMemory(thandle_t) { return 0; }

toff_t sizeOfMemory(thandle_t handle) { return static_cast<TIFFInput*>(handle)->size; }

int refuseMap(thandle_t, void**, toff_t*) { return 0; }

void unmapNothing(thandle_t, void*, toff_t) {}

int swallowMessage(TIFF*, void*, char const*, char const*, va_list) { return 1; }

} // namespace

std::optional<ImageProperties> readTIFFProperties(std::span<uint8_t const> bytes) {
  TIFFInput input{bytes.data(), bytes.size(), 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) {
    return std::nullopt;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTIFFAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, swallowMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, swallowMessage, nullptr);
  TIFF* tiff = TIFFClientOpenExt("image", "rm", &input, tiffReadFromMemory, refuseWrite, seekInMemory,
                                 closeMemory, sizeOfMemory, refuseMap, unmapNothing, options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    return std::nullopt;
  }
  uint32_t width = 0;
  uint32_t height = 0;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1) {
    TIFFClose(tiff);
    return std::nullopt;
  }
  ImageProperties properties;
  properties.pixelWidth = width;
  properties.pixelHeight = height;
  float resolutionX = 0;
  float resolutionY = 0;
  uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolutionX) == 1 &&
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolutionY) == 1 &&
      TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) == 1 &&
      (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
    // Resolutions are rationals kept as floats: read them back to about four digits.
    double const inchInUnits = unit == RESUNIT_INCH ? 1.0 : 2.54;
    properties.dpiWidth = dpiFromUnits(resolutionX, inchInUnits, double(resolutionX) * 2e-4);
    properties.dpiHeight = dpiFromUnits(resolutionY, inchInUnits, double(resolutionY) * 2e-4);
  }
  TIFFClose(tiff);
  return properties;
}

} // namespace hxt::imageio::detail
