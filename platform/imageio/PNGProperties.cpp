// The PNG header reader of hxt::imageio: IHDR and pHYs through libpng, over the bytes in memory.
// A resolution in dots per metre is rounded to whole dots per inch, as pdfTeX rounds it, so that
// an image has the natural size TeX Live gives it (11,800 dots per metre is 300 dpi).
//
// libpng reports errors by calling an error function that must not return. Ours longjmps back
// into readPNGHeader, which holds only trivially destructible objects between its setjmp and
// the library calls, so no C++ destructor is ever skipped; the jump never leaves this file.
#include <cmath>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/imageio/ImageFormatReaders.h"

namespace hxt::imageio::detail {

namespace {

// Chunk names, each followed by a NUL, as libpng takes them.
png_byte const kSkippedChunks[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT\0eXIf";
constexpr int kSkippedChunkCount = 6;

struct PNGInput {
  uint8_t const* bytes;
  size_t size;
  size_t position;
};

struct PNGHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool hasResolution = false;
  png_uint_32 resolutionX = 0;
  png_uint_32 resolutionY = 0;
  int resolutionUnit = PNG_RESOLUTION_UNKNOWN;
};

// A read past the end is a truncated file: an error, not a short read.
void readFromMemory(png_structp png, png_bytep destination, size_t length) {
  auto* input = static_cast<PNGInput*>(png_get_io_ptr(png));
  if (length > input->size - input->position) {
    png_error(png, "truncated PNG");
  }
  std::memcpy(destination, input->bytes + input->position, length);
  input->position += length;
}

[[noreturn]] void onPNGError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onPNGWarning(png_structp, png_const_charp) {}

// Reads up to the first image data; false when libpng finds the header truncated or invalid.
bool readPNGHeader(PNGInput* input, PNGHeader* header) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPNGError, onPNGWarning);
  if (png == nullptr) {
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, input, readFromMemory);
  // No pixel is decoded, so the library's guard against huge images only costs us real files.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Only IHDR and pHYs matter: skip unknown chunks, and the compressed or bulky known ones so
  // that no profile or text is inflated.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  if (png_get_valid(png, info, PNG_INFO_pHYs) != 0) {
    header->hasResolution = png_get_pHYs(png, info, &header->resolutionX, &header->resolutionY,
                                         &header->resolutionUnit) != 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

} // namespace

std::optional<ImageProperties> readPNGProperties(std::span<uint8_t const> bytes) {
  PNGInput input{bytes.data(), bytes.size(), 0};
  PNGHeader header;
  if (!readPNGHeader(&input, &header)) {
    return std::nullopt;
  }
  ImageProperties properties;
  properties.pixelWidth = header.width;
  properties.pixelHeight = header.height;
  // pHYs in an unknown unit is only an aspect ratio.
  if (header.hasResolution && header.resolutionUnit == PNG_RESOLUTION_METER) {
    double const x = std::round(double(header.resolutionX) * 0.0254);
    double const y = std::round(double(header.resolutionY) * 0.0254);
    if (x >= 1.0 && y >= 1.0) {
      properties.dpiWidth = x;
      properties.dpiHeight = y;
    }
  }
  return properties;
}

} // namespace hxt::imageio::detail
