// The structure of PNG and JPEG files as an image made from their bytes needs it before any
// pixel is decoded: the size and sample layout, and where the compressed image data lies, so
// that a PDF can take the data as it is (a PNG's IDAT stream behind PNG predictors, a JPEG
// whole behind DCTDecode) and a drawing can decode only as much as it shows. Private to
// platform/coregraphics/.
//
// A reader walks the file's chunks or markers and checks what it can without inflating or
// decoding: every PNG chunk lies within the bytes and its checksum holds, IHDR comes first
// and names a layout PNG allows, a palette image has its palette, image data is there and IEND
// ends it; a JPEG's markers up to its first scan lie within the bytes and a frame header gives
// the size. A JPEG cut short in its scan data is accepted (its decoder draws the rows it has,
// as pdfTeX embeds it); a PNG cut short is not (pdfTeX stops with an error). Stateless; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

struct PNGStructure {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;   // 1, 2, 4, 8 or 16
  uint8_t colourType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  bool interlaced = false;
  bool hasTransparency = false; // a tRNS chunk
  std::vector<uint8_t> palette; // PLTE: red, green, blue per entry
  // The IDAT chunks' data, (offset, length) in the file, in file order: together one zlib stream.
  std::vector<std::pair<size_t, size_t>> imageData;

  // Colour samples per pixel without alpha: 1 (grey, palette) or 3.
  [[nodiscard]] int colourChannels() const { return colourType == 2 || colourType == 6 ? 3 : 1; }
  [[nodiscard]] bool hasAlphaChannel() const { return colourType == 4 || colourType == 6; }
  // Whether its rows can go into a PDF as they are (no alpha to split off, not interlaced).
  [[nodiscard]] bool rowsEmbeddable() const { return !interlaced && !hasTransparency && !hasAlphaChannel(); }
};

struct JPEGStructure {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t frameMarker = 0; // the second byte of the SOF marker (0xC0 baseline, 0xC2 progressive)
  uint8_t precision = 0;   // bits per sample
  uint8_t components = 0;
  bool adobe = false; // an Adobe APP14 marker: CMYK stored inverted
  // Whether a PDF reader's DCTDecode takes the bytes as they are: a Huffman-coded baseline,
  // extended or progressive frame of 8-bit samples in grey, RGB (or YCbCr) or CMYK.
  [[nodiscard]] bool embeddable() const {
    return (frameMarker == 0xC0 || frameMarker == 0xC1 || frameMarker == 0xC2) && precision == 8 &&
           (components == 1 || components == 3 || components == 4);
  }
};

// Errors name what is wrong ("PNG chunk IDAT: bad checksum", "the PNG data is cut short (no
// IEND)", "JPEG has no frame header before its scan"). What a PNG's header says is kept even
// when something after it is wrong; an empty size is not its reader's error.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> readPNGStructure(std::span<uint8_t const> bytes, PNGStructure& out);
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> readJPEGStructure(std::span<uint8_t const> bytes, JPEGStructure& out);

} // namespace hxt::coregraphics
