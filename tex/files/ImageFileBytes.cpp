// hxt::readImageFileBytes: see ImageFileBytes.h.
#include "tex/files/ImageFileBytes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tex/files/ProxyFile.h"

namespace hxt {

namespace {

// The file's bytes read so far, from its start, grown as a walk over the image's structure asks
// for them: a block first, then at most doubling, so that what a header claims (a chunk of 2 GB)
// is never allocated before the file has shown it holds that much. Once the walk knows how far
// the image may reach (expect), room for that much of the file is made at once, so that the
// bytes of a large image are read into one buffer, never copied to a larger one nor a smaller.
class ImageFilePrefix {
public:
  // `headerOnly`: the walk stops at the image's data, so no room is made for the file ahead.
  ImageFilePrefix(ProxyReadFile& file, uint64_t fileSize, bool headerOnly)
      : _file(file), _fileSize(fileSize), _headerOnly(headerOnly) {}
  [[nodiscard]] bool headerOnly() const { return _headerOnly; }

  // True when the first `count` bytes are held (reading on as far as needed); false once the
  // file has ended before them.
  bool holds(uint64_t count) {
    constexpr uint64_t kBlock = uint64_t(64) << 10;
    while (_bytes.size() < count && !_ended) {
      size_t const before = _bytes.size();
      if (_fileSize > 0 && before >= _fileSize) {
        _ended = true; // the file holds no more than its provider told
        break;
      }
      // At least a block ahead (a walk over a scan asks for a byte at a time), at most doubling,
      // and never past the file's end when its size is known.
      uint64_t wanted = std::min(std::max<uint64_t>(count - before, kBlock), std::max<uint64_t>(kBlock, before));
      if (_fileSize > before) {
        wanted = std::min(wanted, std::max<uint64_t>(count - before, _fileSize - before));
      }
      if (before + wanted > _bytes.capacity()) {
        // Doubling, but never past the file's end when its size is known.
        uint64_t room = std::max<uint64_t>(before + wanted, 2 * uint64_t(_bytes.capacity()));
        if (_fileSize >= before + wanted) {
          room = std::min(room, _fileSize);
        }
        _bytes.reserve(room);
      }
      _bytes.resize(before + wanted);
      uint64_t const read = _file.fread(_bytes.data() + before, 1, wanted);
      _bytes.resize(before + read);
      _ended = read < wanted;
    }
    return _bytes.size() >= count;
  }
  // The walk reads no more than `limit` bytes of the file (what the image's header allows): room
  // for that much of the file, and no more than the file holds, is made now.
  void expect(uint64_t limit) {
    uint64_t const room = _fileSize > 0 && !_headerOnly ? std::min(limit, _fileSize) : 0;
    if (room > _bytes.capacity()) {
      _bytes.reserve(room);
    }
  }
  [[nodiscard]] uint64_t size() const { return _bytes.size(); }
  [[nodiscard]] uint8_t at(uint64_t offset) const { return _bytes[offset]; }
  [[nodiscard]] uint8_t const* data() const { return _bytes.data(); }
  [[nodiscard]] uint32_t big32(uint64_t offset) const {
    return uint32_t(_bytes[offset]) << 24 | uint32_t(_bytes[offset + 1]) << 16 | uint32_t(_bytes[offset + 2]) << 8 |
           uint32_t(_bytes[offset + 3]);
  }
  [[nodiscard]] uint32_t big16(uint64_t offset) const {
    return uint32_t(_bytes[offset]) << 8 | uint32_t(_bytes[offset + 1]);
  }
  [[nodiscard]] uint32_t little16(uint64_t offset) const {
    return uint32_t(_bytes[offset]) | uint32_t(_bytes[offset + 1]) << 8;
  }

  // The bytes up to `end` (all of them when fewer are held), with `extra` after them.
  std::shared_ptr<hxc::Data> take(uint64_t end, std::vector<uint8_t> const& extra = {}) {
    _bytes.resize(std::min<uint64_t>(end, _bytes.size()));
    _bytes.insert(_bytes.end(), extra.begin(), extra.end());
    // Room left over is given back when it is worth a copy: a large image's bytes usually fill
    // the room made for the file exactly.
    if (_bytes.capacity() - _bytes.size() > _bytes.size() / 8) {
      _bytes.shrink_to_fit();
    }
    return std::make_shared<hxc::Data>(std::move(_bytes));
  }

private:
  ProxyReadFile& _file;
  uint64_t _fileSize = 0; // as the provider tells it, 0 when unknown
  bool _headerOnly = false;
  std::vector<uint8_t> _bytes;
  bool _ended = false;
};

// The data an image of this many pixels, each of `bitsPerPixel`, can need in rows of
// `rowOverhead` bytes more, and the margin for metadata; pixel counts beyond any decoder's reach
// are held to 2^32.
uint64_t imageDataBound(uint64_t width, uint64_t height, uint64_t bitsPerPixel, uint64_t rowOverhead) {
  width = std::min<uint64_t>(width, uint64_t(1) << 32);
  height = std::min<uint64_t>(height, uint64_t(1) << 32);
  uint64_t const pixels = std::min<uint64_t>(width * height, uint64_t(1) << 32);
  uint64_t const raw = pixels * bitsPerPixel / 8 + height * (rowOverhead + 1);
  // Room for a compressed stream's worst case, a little above the raw data (interlaced PNG rows
  // and stored deflate blocks, LZW codes of up to 12 bits for 8-bit pixels).
  return raw + raw / 2 + kImageMetadataMargin;
}

constexpr char kTooLongForItsImage[] = "its data runs far beyond what an image of its size needs";

ImageFileBytes pngFileBytes(ImageFilePrefix& prefix) {
  uint64_t bound = kImageMetadataMargin; // until the header is read
  uint64_t at = 8;
  prefix.expect(bound);
  while (prefix.holds(at + 8)) {
    uint64_t const length = prefix.big32(at);
    if (length > 0x7fffffffu) {
      return {nullptr, hxc::String("a PNG chunk is longer than PNG allows")};
    }
    uint64_t const end = at + 12 + length;
    if (end > bound) {
      return {nullptr, hxc::String(kTooLongForItsImage)};
    }
    if (prefix.headerOnly() && std::memcmp(prefix.data() + at + 4, "IDAT", 4) == 0) {
      return {prefix.take(at + 8), {}}; // the header reader stops at the first data chunk
    }
    if (!prefix.holds(end)) {
      break; // cut short: the decoder says so
    }
    if (std::memcmp(prefix.data() + at + 4, "IHDR", 4) == 0 && at == 8 && length >= 13) {
      uint64_t const channels[] = {1, 0, 3, 1, 2, 0, 4};
      uint8_t const type = prefix.at(at + 17);
      uint64_t const bits = uint64_t(prefix.at(at + 16)) * (type < 7 && channels[type] != 0 ? channels[type] : 4);
      bound = imageDataBound(prefix.big32(at + 8), prefix.big32(at + 12), bits, 1);
      prefix.expect(bound);
    }
    if (std::memcmp(prefix.data() + at + 4, "IEND", 4) == 0) {
      return {prefix.take(end), {}};
    }
    at = end;
  }
  return {prefix.take(prefix.size()), {}};
}

bool isJPEGFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageFileBytes jpegFileBytes(ImageFilePrefix& prefix) {
  uint64_t bound = kImageMetadataMargin; // until a frame header is read
  uint64_t at = 2;                       // after the start of image
  prefix.expect(bound);
  while (prefix.holds(at + 2)) {
    if (at > bound) {
      return {nullptr, hxc::String(kTooLongForItsImage)};
    }
    if (prefix.at(at) != 0xFF) {
      break; // not a marker: the decoder decides what the bytes so far are worth
    }
    uint8_t const marker = prefix.at(at + 1);
    if (marker == 0xFF) {
      ++at; // a fill byte
      continue;
    }
    at += 2;
    if (marker == 0xD9) {
      return {prefix.take(at), {}};
    }
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      continue; // no length follows
    }
    if (!prefix.holds(at + 2)) {
      break;
    }
    uint64_t const length = prefix.big16(at);
    if (at + length > bound) {
      return {nullptr, hxc::String(kTooLongForItsImage)};
    }
    if (length < 2 || !prefix.holds(at + length)) {
      break;
    }
    if (isJPEGFrameMarker(marker) && length >= 8) {
      bound = imageDataBound(prefix.big16(at + 5), prefix.big16(at + 3), 8 * uint64_t(prefix.at(at + 7)), 0);
      prefix.expect(bound);
    }
    at += length;
    if (marker == 0xDA && prefix.headerOnly()) {
      return {prefix.take(at), {}}; // the header reader stops after the first scan's header
    }
    if (marker == 0xDA) {
      // The scan's coded data, up to the next marker (a 0xFF that is neither stuffing nor a
      // restart marker).
      while (prefix.holds(at + 2)) {
        if (prefix.at(at) == 0xFF) {
          uint8_t const next = prefix.at(at + 1);
          if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) {
            break;
          }
        }
        if (++at > bound) {
          return {nullptr, hxc::String(kTooLongForItsImage)};
        }
      }
    }
  }
  return {prefix.take(prefix.size()), {}};
}

// The sub-blocks from `at` to their terminating empty block: the offset after it; 0 when the file
// ends first; kPastTheBound when they run past the bound.
constexpr uint64_t kPastTheBound = UINT64_MAX;

uint64_t gifSubBlocksEnd(ImageFilePrefix& prefix, uint64_t at, uint64_t bound) {
  while (prefix.holds(at + 1)) {
    if (at > bound) {
      return kPastTheBound;
    }
    uint64_t const length = prefix.at(at);
    ++at;
    if (length == 0) {
      return at;
    }
    at += length;
  }
  return 0;
}

ImageFileBytes gifFileBytes(ImageFilePrefix& prefix) {
  if (!prefix.holds(13)) {
    return {prefix.take(prefix.size()), {}};
  }
  uint64_t bound = imageDataBound(prefix.little16(6), prefix.little16(8), 16, 0);
  uint64_t at = 13;
  if ((prefix.at(10) & 0x80) != 0) {
    at += uint64_t(3) << ((prefix.at(10) & 7) + 1);
  }
  while (prefix.holds(at + 1)) {
    uint8_t const block = prefix.at(at);
    uint64_t end = 0;
    if (block == 0x3B) {
      return {prefix.take(at + 1), {}};
    }
    if (block == 0x21) {
      end = gifSubBlocksEnd(prefix, at + 2, bound);
    } else if (block == 0x2C && prefix.holds(at + 10)) {
      // The first image's own size bounds its data too, should it exceed the screen's.
      bound = std::max(bound, imageDataBound(prefix.little16(at + 5), prefix.little16(at + 7), 16, 0));
      uint64_t data = at + 10;
      if ((prefix.at(at + 9) & 0x80) != 0) {
        data += uint64_t(3) << ((prefix.at(at + 9) & 7) + 1);
      }
      end = gifSubBlocksEnd(prefix, data + 1, bound);
      if (end != 0 && end != kPastTheBound) {
        // Only the first image is drawn: the file ends after it.
        return {prefix.take(end, {0x3B}), {}};
      }
    }
    if (end == kPastTheBound) {
      return {nullptr, hxc::String(kTooLongForItsImage)};
    }
    if (end == 0) {
      break; // cut short, or a block of no kind GIF has: the decoder says so
    }
    at = end;
  }
  return {prefix.take(prefix.size()), {}};
}

} // namespace

ImageFileBytes readImageFileBytes(ProxyReadFile& file, hxc::String const& path, uint64_t fileSize, bool headerOnly) {
  if (path.pathExtension().lowercase() == "pdf") {
    return {file.readAll(), {}};
  }
  hxc::String const tooLarge = hxc::String("the file is larger than ") +
                               hxc::String(std::to_string(kLongestWholeImageFile >> 20)) +
                               hxc::String(" MB, the most read of an image of its kind");
  ImageFilePrefix prefix(file, fileSize, headerOnly);
  (void)prefix.holds(8);
  auto const startsWith = [&prefix](char const* signature, size_t length) {
    return prefix.size() >= length && std::memcmp(prefix.data(), signature, length) == 0;
  };
  if (startsWith("\x89PNG\r\n\x1a\n", 8)) {
    return pngFileBytes(prefix);
  }
  if (startsWith("\xFF\xD8\xFF", 3)) {
    return jpegFileBytes(prefix);
  }
  if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) {
    return gifFileBytes(prefix);
  }
  if (fileSize > kLongestWholeImageFile || prefix.holds(kLongestWholeImageFile + 1)) {
    return {nullptr, tooLarge};
  }
  return {prefix.take(prefix.size()), {}};
}

} // namespace hxt
