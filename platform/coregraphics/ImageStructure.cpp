// The PNG and JPEG structure readers of hxt::coregraphics::Image (see ImageStructure.h).
#include "platform/coregraphics/ImageStructure.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <zlib.h>

namespace hxt::coregraphics {

namespace {

// Reads a big-endian number from four bytes, which the caller must have checked are there. Each
// byte is widened before its shift, since as an int a first byte of 0x80 or more would reach the
// sign bit. The bytes 00 00 01 2C give 300.
uint32_t bigEndian32(uint8_t const* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t bigEndian16(uint8_t const* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

std::shared_ptr<hxc::BaseError<>> structureError(std::string const& text) {
  return hxc::makeError(hxc::String(text));
}

// Compares exactly four bytes, because a chunk's type has no terminating zero in the file.
bool isChunk(uint8_t const* type, char const* name) { return std::memcmp(type, name, 4) == 0; }

// Bytes outside printable ASCII become '?', so a damaged type cannot put control characters into
// an error's text.
std::string chunkName(uint8_t const* type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    name += (type[i] >= 0x20 && type[i] < 0x7f) ? char(type[i]) : '?';
  }
  return name;
}

// The bit depths PNG allows for each colour type.
bool pngLayoutAllowed(uint8_t colourType, uint8_t bitDepth) {
  switch (colourType) {
  case 0:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
  case 3:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
  case 2:
  case 4:
  case 6:
    return bitDepth == 8 || bitDepth == 16;
  default:
    return false;
  }
}

// Fills the layout fields from IHDR's 13 data bytes: width (4), height (4), bit depth, colour
// type, compression, filter and interlace. Null means success. The fields are set before they are
// checked, so a refused header still leaves its values in `out`.
std::shared_ptr<hxc::BaseError<>> readPNGHeader(uint8_t const* data, size_t length, PNGStructure& out) {
  if (length != 13) {
    return structureError("PNG header chunk (IHDR) of the wrong length");
  }
  out.width = bigEndian32(data);
  out.height = bigEndian32(data + 4);
  out.bitDepth = data[8];
  out.colourType = data[9];
  // An empty size is left to the caller, which refuses it with every size it cannot draw.
  if (out.width > 0x7fffffffu || out.height > 0x7fffffffu) {
    return structureError("PNG image of an invalid size");
  }
  if (!pngLayoutAllowed(out.colourType, out.bitDepth)) {
    return structureError("PNG colour type " + std::to_string(out.colourType) + " with bit depth " +
                          std::to_string(out.bitDepth) + " is not allowed");
  }
  if (data[10] != 0 || data[11] != 0 || data[12] > 1) {
    return structureError("PNG compression, filter or interlace method unknown");
  }
  out.interlaced = data[12] == 1;
  return nullptr;
}

// A tRNS chunk as its colour type reads it; false for one that does not fit (libpng ignores it).
bool pngTransparencyFits(PNGStructure const& png, size_t length) {
  switch (png.colourType) {
  case 0:
    return length == 2;
  case 2:
    return length == 6;
  case 3:
    // One alpha byte per palette entry, and fewer are allowed: a 12-byte palette has 4 entries, so
    // 1 to 4 bytes fit. Before PLTE the palette is empty and no length fits.
    return length > 0 && length <= png.palette.size() / 3;
  default:
    return false;
  }
}

} // namespace

std::shared_ptr<hxc::BaseError<>> readPNGStructure(std::span<uint8_t const> bytes, PNGStructure& out) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() < sizeof kSignature || !std::equal(kSignature, kSignature + sizeof kSignature, bytes.begin())) {
    return structureError("not a PNG file");
  }
  // Cleared only once the signature matches, so no palette or data pieces stay from an earlier
  // read, while bytes that are no PNG leave `out` as it was.
  out = PNGStructure{};
  size_t at = sizeof kSignature;
  bool sawHeader = false;
  bool dataEnded = false; // image data came and something else followed it
  for (;;) {
    // A chunk takes at least 12 bytes: length, type and checksum, 4 each. `at` never passes the
    // end, so the subtraction cannot wrap, and this test keeps the `- 12` below from wrapping too.
    if (bytes.size() - at < 12) {
      return structureError(out.imageData.empty() && !sawHeader ? "no PNG header chunk (IHDR)"
                                                                : "the PNG data is cut short (no IEND)");
    }
    uint8_t const* const chunk = bytes.data() + at;
    uint32_t const length = bigEndian32(chunk);
    uint8_t const* const type = chunk + 4;
    if (length > 0x7fffffffu || bytes.size() - at - 12 < length) {
      return structureError(length > 0x7fffffffu ? "PNG chunk " + chunkName(type) + " longer than PNG allows"
                                                 : "the PNG data is cut short in chunk " + chunkName(type));
    }
    uint8_t const* const data = chunk + 8;
    uint32_t const stored = bigEndian32(data + length);
    // Bit 5 of the type's first letter is its case: upper case ('I', 0x49) marks a critical chunk,
    // lower case ('t', 0x74) an ancillary one.
    bool const critical = (type[0] & 0x20) == 0;
    // The checksum covers the type and the data but not the length field.
    bool const checksumHolds = uint32_t(crc32(crc32(0, type, 4), data, length)) == stored;
    // Moves on before the chunk is judged, so that every `continue` below goes on at the next one.
    // IHDR at 8 with 13 data bytes puts the next chunk at 33.
    at += 12 + size_t(length);
    if (!checksumHolds) {
      if (critical) {
        return structureError("PNG chunk " + chunkName(type) + ": bad checksum");
      }
      continue; // an ancillary chunk with a bad checksum is left out, as libpng leaves it
    }
    if (!sawHeader) {
      if (!isChunk(type, "IHDR")) {
        return structureError("no PNG header chunk (IHDR)");
      }
      if (auto error = readPNGHeader(data, length, out)) {
        return error;
      }
      sawHeader = true;
      continue;
    }
    if (isChunk(type, "IDAT")) {
      if (dataEnded) {
        return structureError("PNG image data (IDAT) in pieces apart");
      }
      if (out.colourType == 3 && out.palette.empty()) {
        return structureError("PNG palette image without a palette (PLTE)");
      }
      // An empty IDAT adds no piece, so a file with only empty ones is refused at IEND as having
      // no image data.
      if (length > 0) {
        out.imageData.emplace_back(size_t(data - bytes.data()), size_t(length));
      }
      continue;
    }
    if (!out.imageData.empty()) {
      dataEnded = true;
    }
    if (isChunk(type, "IEND")) {
      if (out.imageData.empty()) {
        return structureError("PNG without image data (IDAT)");
      }
      // Reading stops here; bytes after IEND are not looked at.
      return nullptr;
    }
    if (isChunk(type, "PLTE")) {
      // Three bytes per entry, and no more entries than a palette image's bit depth can index: at
      // depth 2, at most 4 entries or 12 bytes.
      if (length % 3 != 0 || length == 0 || length > 3 * 256 ||
          (out.colourType == 3 && length / 3 > (size_t(1) << out.bitDepth))) {
        return structureError("PNG palette (PLTE) of an invalid length");
      }
      out.palette.assign(data, data + length);
    } else if (isChunk(type, "tRNS")) {
      out.hasTransparency = pngTransparencyFits(out, length);
    } else if (critical) {
      // A second IHDR also ends here, as it is only recognised as the first chunk. Other ancillary
      // chunks are passed over.
      return structureError("PNG chunk " + chunkName(type) + " is unknown and critical");
    }
  }
}

// Walks the markers from just after the start marker to the first scan. Each `break` means the
// bytes ran out and leads to the error at the end.
std::shared_ptr<hxc::BaseError<>> readJPEGStructure(std::span<uint8_t const> bytes, JPEGStructure& out) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    return structureError("not a JPEG file");
  }
  out = JPEGStructure{};
  bool sawFrame = false;
  size_t at = 2;
  while (at < bytes.size()) {
    if (bytes[at] != 0xFF) {
      ++at; // stray bytes between markers, which libjpeg skips too
      continue;
    }
    if (at + 1 >= bytes.size()) {
      break;
    }
    uint8_t const marker = bytes[at + 1];
    // Steps one byte only, so that the second 0xFF can itself begin the marker.
    if (marker == 0xFF) {
      ++at; // fill
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      continue; // no length follows
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) {
      return structureError("JPEG has no image before its end");
    }
    if (bytes.size() - at < 2) {
      break;
    }
    // The length counts its own two bytes, so it is at least 2, and adding it to `at` lands on the
    // next marker.
    size_t const length = bigEndian16(bytes.data() + at);
    if (length < 2 || bytes.size() - at < length) {
      break;
    }
    uint8_t const* const segment = bytes.data() + at + 2;
    // C4, C8 and CC lie in the frame markers' range but are not frames: Huffman tables, a reserved
    // marker and arithmetic coding conditioning.
    bool const isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame && !sawFrame) {
      // Two length bytes and the six read below: precision, height (2), width (2) and component
      // count. Only the first frame header is read; a later one is skipped by its length.
      if (length < 8) {
        return structureError("JPEG frame header of the wrong length");
      }
      out.frameMarker = marker;
      out.precision = segment[0];
      out.height = bigEndian16(segment + 1);
      out.width = bigEndian16(segment + 3);
      out.components = segment[5];
      if (out.width == 0 || out.height == 0) {
        return structureError("JPEG frame of an empty size (a height given after the scan is not read)");
      }
      sawFrame = true;
    } else if (marker == 0xEE && length >= 7 && std::memcmp(segment, "Adobe", 5) == 0) {
      out.adobe = true;
    } else if (marker == 0xDA) {
      if (!sawFrame) {
        return structureError("JPEG has no frame header before its scan");
      }
      // The size is known and the scan's data is not examined, so a file cut short after this
      // point still succeeds.
      return nullptr;
    }
    at += length;
  }
  return structureError(sawFrame ? "the JPEG data is cut short before its scan" : "the JPEG data is cut short");
}

} // namespace hxt::coregraphics
