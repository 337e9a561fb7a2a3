// The JPEG header reader of hxt::imageio: frame size and JFIF density through libjpeg, and the
// resolution of an Exif block (APP1) for files that carry no JFIF density.
//
// libjpeg's default error handler prints and calls exit(). Ours longjmps back into
// readJPEGHeader, which holds only trivially destructible objects between its setjmp and the
// library calls, so no C++ destructor is ever skipped; the jump never leaves this file.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/imageio/ImageFormatReaders.h"

namespace hxt::imageio::detail {

namespace {

struct JPEGErrorManager {
  jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump;
};

struct JPEGHeader {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  bool sawJFIF = false;
  int densityUnit = 0; // 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
  unsigned densityX = 0;
  unsigned densityY = 0;
};

[[noreturn]] void onJPEGError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

void onJPEGMessage(j_common_ptr, int) {}

void onJPEGOutput(j_common_ptr) {}

// Reads the markers up to the first frame; false when libjpeg finds them truncated or invalid.
// The payload of the first Exif APP1 marker, if any, is copied to exif.
bool readJPEGHeader(uint8_t const* bytes, size_t size, JPEGHeader* header,
                    std::vector<uint8_t>* exif) {
  jpeg_decompress_struct decompress{};
  JPEGErrorManager errors{};
  decompress.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJPEGError;
  errors.base.emit_message = onJPEGMessage;
  errors.base.output_message = onJPEGOutput;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&decompress);
    return false;
  }
  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, bytes, static_cast<unsigned long>(size));
  jpeg_save_markers(&decompress, JPEG_APP0 + 1, 0xffff);
  if (jpeg_read_header(&decompress, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&decompress);
    return false;
  }
  header->width = decompress.image_width;
  header->height = decompress.image_height;
  header->sawJFIF = decompress.saw_JFIF_marker != 0;
  header->densityUnit = decompress.density_unit;
  header->densityX = decompress.X_density;
  header->densityY = decompress.Y_density;
  for (jpeg_saved_marker_ptr marker = decompress.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
        std::equal(marker->data, marker->data + 6, "Exif\0\0")) {
      exif->assign(marker->data + 6, marker->data + marker->data_length);
      break;
    }
  }
  jpeg_destroy_decompress(&decompress);
  return true;
}

// The resolution fields of an Exif block's first image directory (a TIFF structure). Every
// offset is checked against the block before it is read.
struct ExifResolution {
  std::optional<double> x;
  std::optional<double> y;
  uint32_t unit = 2; // TIFF's default: inches
};

class ExifBlock {
public:
  explicit ExifBlock(std::vector<uint8_t> const& bytes)
      : _bytes(bytes), _littleEndian(bytes.size() >= 2 && bytes[0] == 'I' && bytes[1] == 'I') {}

  [[nodiscard]] std::optional<ExifResolution> resolution() const {
    bool const bigEndian = _bytes.size() >= 2 && _bytes[0] == 'M' && _bytes[1] == 'M';
    if (!(_littleEndian || bigEndian) || u16(2).value_or(0) != 42) {
      return std::nullopt;
    }
    uint64_t const directory = u32(4).value_or(0);
    auto const count = u16(directory);
    if (!count) {
      return std::nullopt;
    }
    ExifResolution result;
    for (uint64_t entry = directory + 2, end = entry + 12 * uint64_t(*count); entry < end; entry += 12) {
      auto const tag = u16(entry);
      auto const type = u16(entry + 2);
      if (!tag || !type) {
        break; // the directory runs past the block
      }
      if (*tag == 0x011a && *type == 5) {
        result.x = rational(u32(entry + 8).value_or(UINT32_MAX));
      } else if (*tag == 0x011b && *type == 5) {
        result.y = rational(u32(entry + 8).value_or(UINT32_MAX));
      } else if (*tag == 0x0128 && *type == 3) {
        result.unit = u16(entry + 8).value_or(2);
      }
    }
    return result;
  }

private:
  [[nodiscard]] std::optional<uint32_t> u16(uint64_t offset) const {
    if (offset > _bytes.size() || _bytes.size() - offset < 2) {
      return std::nullopt;
    }
    uint8_t const* p = _bytes.data() + offset;
    return _littleEndian ? readLE16(p) : readBE16(p);
  }
  [[nodiscard]] std::optional<uint32_t> u32(uint64_t offset) const {
    if (offset > _bytes.size() || _bytes.size() - offset < 4) {
      return std::nullopt;
    }
    uint8_t const* p = _bytes.data() + offset;
    return _littleEndian ? readLE32(p) : readBE32(p);
  }
  // An unsigned rational (numerator, denominator) stored at the offset.
  [[nodiscard]] std::optional<double> rational(uint64_t offset) const {
    auto const numerator = u32(offset);
    auto const denominator = u32(offset + 4);
    if (!numerator || !denominator || *denominator == 0) {
      return std::nullopt;
    }
    return double(*numerator) / double(*denominator);
  }

  std::vector<uint8_t> const& _bytes;
  bool _littleEndian;
};

void applyExifResolution(std::vector<uint8_t> const& exif, ImageProperties& properties) {
  auto const resolution = ExifBlock(exif).resolution();
  if (!resolution || !resolution->x || !resolution->y) {
    return;
  }
  // Unit 1 means no absolute unit: an aspect ratio only.
  double const inchInUnits = resolution->unit == 2 ? 1.0 : resolution->unit == 3 ? 2.54 : 0.0;
  if (inchInUnits == 0.0) {
    return;
  }
  properties.dpiWidth = dpiFromUnits(*resolution->x, inchInUnits, *resolution->x * 2e-4);
  properties.dpiHeight = dpiFromUnits(*resolution->y, inchInUnits, *resolution->y * 2e-4);
}

} // namespace

std::optional<ImageProperties> readJPEGProperties(std::span<uint8_t const> bytes) {
  JPEGHeader header;
  std::vector<uint8_t> exif;
  if (!readJPEGHeader(bytes.data(), bytes.size(), &header, &exif)) {
    return std::nullopt;
  }
  ImageProperties properties;
  properties.pixelWidth = header.width;
  properties.pixelHeight = header.height;
  // A JFIF density in a real unit wins; density unit 0 is only an aspect ratio.
  if (header.sawJFIF && (header.densityUnit == 1 || header.densityUnit == 2)) {
    double const inchInUnits = header.densityUnit == 1 ? 1.0 : 2.54;
    properties.dpiWidth = dpiFromUnits(header.densityX, inchInUnits, 1.0);
    properties.dpiHeight = dpiFromUnits(header.densityY, inchInUnits, 1.0);
    if (properties.dpiWidth && properties.dpiHeight) {
      return properties;
    }
    properties.dpiWidth.reset();
    properties.dpiHeight.reset();
  }
  if (!exif.empty()) {
    applyExifResolution(exif, properties);
  }
  return properties;
}

} // namespace hxt::imageio::detail
