// The JPEG header reader of hxt::imageio: frame size and JFIF density through libjpeg, and the
// resolution of the first Exif block (APP1).
//
// Resolutions follow pdfTeX, so that an image has the natural size TeX Live gives it: of the JFIF
// header (APP0) and the first Exif block (APP1), the one that comes first in the file decides,
// even when it gives no resolution (a JFIF header of aspect ratio only before an Exif block of
// 300 dpi leaves the image at 72 dpi); each is a whole number of dots per inch, a value in
// centimetres converted and cut to a whole number as pdfTeX cuts it (118 dots per centimetre is
// 299 dpi), and an Exif resolution in no unit, or an unknown one, is taken as dots per inch.
//
// libjpeg's default error handler prints and calls exit(). Ours longjmps back into
// readJPEGHeader, which holds only trivially destructible objects between its setjmp and the
// library calls, so no C++ destructor is ever skipped; the jump never leaves this file.
#include <algorithm>
#include <cmath>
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
  bool exifFirst = false; // an Exif block came before any JFIF header
  int densityUnit = 0; // 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
  unsigned densityX = 0;
  unsigned densityY = 0;
};

[[noreturn]] void onJPEGError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

void onJPEGMessage(j_common_ptr, int) {}

void onJPEGOutput(j_common_ptr) {}

// What the APP1 reader keeps: the payload of the first Exif block. A file may hold any number of
// APP1 markers (200,000 are 1.2 MB); each is skipped as it is met, none is kept but the first
// Exif one, so reading the header takes time in proportion to the file.
struct JPEGApplicationOne {
  std::vector<uint8_t>* exif = nullptr;
  bool found = false;
  bool beforeJFIF = false; // no JFIF header had come when it was found
};

// The next byte of the source; false when it has none (libjpeg's memory source then answers a
// made-up end-of-image marker, so a cut file ends the header read, not the process).
bool nextJPEGByte(j_decompress_ptr info, uint8_t& byte) {
  jpeg_source_mgr* const source = info->src;
  if (source->bytes_in_buffer == 0 && (source->fill_input_buffer(info) == FALSE || source->bytes_in_buffer == 0)) {
    return false;
  }
  byte = *source->next_input_byte++;
  --source->bytes_in_buffer;
  return true;
}

boolean readApplicationOne(j_decompress_ptr info) {
  auto* const wanted = static_cast<JPEGApplicationOne*>(info->client_data);
  uint8_t high = 0;
  uint8_t low = 0;
  if (!nextJPEGByte(info, high) || !nextJPEGByte(info, low)) {
    return TRUE; // the reader finds the end of the data next
  }
  long remaining = (long(high) << 8 | low) - 2;
  if (remaining <= 0) {
    return TRUE;
  }
  jpeg_source_mgr* const source = info->src;
  static constexpr uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
  bool const isExif = !wanted->found && size_t(remaining) >= sizeof kExifSignature &&
                      source->bytes_in_buffer >= sizeof kExifSignature &&
                      std::equal(kExifSignature, kExifSignature + sizeof kExifSignature, source->next_input_byte);
  if (isExif) {
    size_t const held = std::min(size_t(remaining), source->bytes_in_buffer);
    wanted->exif->assign(source->next_input_byte + sizeof kExifSignature, source->next_input_byte + held);
    wanted->found = true;
    wanted->beforeJFIF = info->saw_JFIF_marker == FALSE;
  }
  source->skip_input_data(info, remaining);
  return TRUE;
}

// Reads the markers up to the first frame; false when libjpeg finds them truncated or invalid.
// The payload of the first Exif APP1 marker, if any, is copied to exif.
bool readJPEGHeader(uint8_t const* bytes, size_t size, JPEGHeader* header,
                    std::vector<uint8_t>* exif) {
  jpeg_decompress_struct decompress{};
  JPEGErrorManager errors{};
  JPEGApplicationOne applicationOne{exif, false};
  decompress.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJPEGError;
  errors.base.emit_message = onJPEGMessage;
  errors.base.output_message = onJPEGOutput;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&decompress);
    return false;
  }
  jpeg_create_decompress(&decompress);
  decompress.client_data = &applicationOne;
  jpeg_mem_src(&decompress, bytes, static_cast<unsigned long>(size));
  jpeg_set_marker_processor(&decompress, JPEG_APP0 + 1, readApplicationOne);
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
  header->exifFirst = applicationOne.found && applicationOne.beforeJFIF;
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

// A resolution cut to whole dots per inch, as pdfTeX keeps it: dots per centimetre are
// converted first (and cut again). Absent for one below 1 dpi or not finite.
std::optional<double> wholeDotsPerInch(double dotsPerUnit, bool centimetres) {
  if (!std::isfinite(dotsPerUnit) || dotsPerUnit < 1.0 || dotsPerUnit > 1e9) {
    return std::nullopt;
  }
  double dpi = std::trunc(dotsPerUnit);
  if (centimetres) {
    dpi = std::trunc(dpi * 2.54);
  }
  return dpi;
}

// Both resolutions of the Exif block, or none.
void applyExifResolution(std::vector<uint8_t> const& exif, ImageProperties& properties) {
  auto const resolution = ExifBlock(exif).resolution();
  if (!resolution || !resolution->x || !resolution->y) {
    return;
  }
  bool const centimetres = resolution->unit == 3;
  auto const x = wholeDotsPerInch(*resolution->x, centimetres);
  auto const y = wholeDotsPerInch(*resolution->y, centimetres);
  if (x && y) {
    properties.dpiWidth = x;
    properties.dpiHeight = y;
  }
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
  if (header.exifFirst || !header.sawJFIF) {
    if (!exif.empty()) {
      applyExifResolution(exif, properties);
    }
    return properties;
  }
  // A JFIF density in a real unit; density unit 0 is only an aspect ratio.
  if (header.densityUnit == 1 || header.densityUnit == 2) {
    auto const x = wholeDotsPerInch(header.densityX, header.densityUnit == 2);
    auto const y = wholeDotsPerInch(header.densityY, header.densityUnit == 2);
    if (x && y) {
      properties.dpiWidth = x;
      properties.dpiHeight = y;
    }
  }
  return properties;
}

} // namespace hxt::imageio::detail
