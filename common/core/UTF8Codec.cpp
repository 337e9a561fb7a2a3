// The UTF-8 decoding and encoding steps that every string storage rests on:
// hxc::EncodingReader::readUTF8UsvFromBuf and hxc::EncodingWriter::writeUTF8ToBuffer.
//
// Stateless and thread-safe. The rest of both classes lives with the text encodings.
#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"

namespace hxc {

int EncodingReader::readUTF8UsvFromBuf(uint8_t const* buffer, std::size_t available,
                                       char32_t& usv, std::size_t& consumed) {
  usv = 0;
  consumed = 0;
  if (available == 0) {
    return kNoInput;
  }
  uint8_t const lead = buffer[0];
  std::size_t const continuations = lead < 0xC0   ? 0
                                    : lead < 0xE0 ? 1
                                    : lead < 0xF0 ? 2
                                    : lead < 0xF8 ? 3
                                    : lead < 0xFC ? 4
                                                  : 5;
  consumed = continuations + 1;
  if (continuations >= available) {
    return kIncomplete;
  }
  // Removes the lead byte's mark and the 0x80 of every continuation byte, modulo 2^32; the
  // continuation bytes are deliberately not checked (validation happens when text is loaded).
  static constexpr uint32_t kOffsets[6] = {0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080};
  uint32_t value = 0;
  for (std::size_t i = 0; i <= continuations; ++i) {
    value = value * 64 + buffer[i];
  }
  usv = static_cast<char32_t>(value - kOffsets[continuations]);
  return kDecoded;
}

int EncodingWriter::writeUTF8ToBuffer(uint8_t* output, char32_t codepoint, std::size_t& written) {
  written = 0;
  if ((codepoint >= 0xD800 && codepoint <= 0xDFFF) || codepoint >= 0x110000) {
    return 1;
  }
  if (codepoint < 0x80) {
    output[0] = static_cast<uint8_t>(codepoint);
    written = 1;
  } else if (codepoint < 0x800) {
    output[0] = static_cast<uint8_t>(0xC0 | (codepoint >> 6));
    output[1] = static_cast<uint8_t>(0x80 | (codepoint & 0x3F));
    written = 2;
  } else if (codepoint < 0x10000) {
    output[0] = static_cast<uint8_t>(0xE0 | (codepoint >> 12));
    output[1] = static_cast<uint8_t>(0x80 | ((codepoint >> 6) & 0x3F));
    output[2] = static_cast<uint8_t>(0x80 | (codepoint & 0x3F));
    written = 3;
  } else {
    output[0] = static_cast<uint8_t>(0xF0 | (codepoint >> 18));
    output[1] = static_cast<uint8_t>(0x80 | ((codepoint >> 12) & 0x3F));
    output[2] = static_cast<uint8_t>(0x80 | ((codepoint >> 6) & 0x3F));
    output[3] = static_cast<uint8_t>(0x80 | (codepoint & 0x3F));
    written = 4;
  }
  return 0;
}

} // namespace hxc
