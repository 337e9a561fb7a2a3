// hxc::EncodingWriter into a byte sink: UTF-8, UTF-16, UTF-32 and the table-driven single-byte
// encodings. (The UTF-8 step lives with the string storages.)
#include "common/core/EncodingWriter.h"

#include <utility>

#include "common/core/String.h"
#include "common/core/Writer.h"
#include "common/core/generated/CodePages.h"

namespace hxc {

namespace {

// Turns Unicode scalar values into bytes and passes them to a byte sink. writeString feeds code
// points to writeUsv, which has writeUsvToBuffer fill a small buffer and then sends it on byte by
// byte. writeUsvToBuffer checks the value's range once, then picks the UTF-8, UTF-16, UTF-32 or
// table step. Call setCurrentEncoding after safeInit, which sets the encoding back to UTF-8.
void putUnit16(uint8_t* output, char32_t unit, bool littleEndian) {
  uint8_t const high = static_cast<uint8_t>((unit >> 8) & 0xFF);
  uint8_t const low = static_cast<uint8_t>(unit & 0xFF);
  output[0] = littleEndian ? low : high;
  output[1] = littleEndian ? high : low;
}

// Byte i of the value, counted from the lowest, goes to place i or, for big-endian, to 3 - i:
// 0x1F600 becomes 00 F6 01 00 or 00 01 F6 00.
void putUnit32(uint8_t* output, char32_t value, bool littleEndian) {
  for (int i = 0; i < 4; ++i) {
    output[littleEndian ? i : 3 - i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

// The first byte whose table entry is the value: a search from byte 00 upwards. Bytes 00-7F
// are ASCII in every table, so for them the first match is the byte itself.
int writeSingleByte(Encoding encoding, uint8_t* output, char32_t usv, std::size_t& written) {
  if (usv < 0x80) {
    output[0] = static_cast<uint8_t>(usv);
    written = 1;
    return EncodingWriter::kWritten;
  }
  // Must come before the table lookup, since an encoding outside the enumeration would give an
  // index outside the tables.
  if (!isSingleByteEncoding(encoding)) {
    encoding = Encoding::ISOLatin1;
  }
  auto const& table =
      codepages::kDecodingTables[static_cast<int>(encoding) - codepages::kFirstSingleByteEncoding];
  for (int byte = 0x80; byte < 256; ++byte) {
    if (table[byte] == usv) {
      output[0] = static_cast<uint8_t>(byte);
      written = 1;
      return EncodingWriter::kWritten;
    }
  }
  return EncodingWriter::kRefused;
}

} // namespace

int EncodingWriter::writeUTF16UsvToBuffer(uint8_t* output, char32_t usv, bool littleEndian,
                                          std::size_t& written) {
  if (usv < 0x10000) {
    putUnit16(output, usv, littleEndian);
    written = 2;
    return kWritten;
  }
  // The offset has 20 bits, ten for each half: U+1F600 gives 0xF600, whose upper bits 0x3D make
  // D83D and lower bits 0x200 make DE00.
  char32_t const offset = usv - 0x10000;
  putUnit16(output, 0xD800 + (offset >> 10), littleEndian);
  putUnit16(output + 2, 0xDC00 + (offset & 0x3FF), littleEndian);
  written = 4;
  return kWritten;
}

int EncodingWriter::writeUsvToBuffer(Encoding encoding, uint8_t* output, char32_t usv,
                                     std::size_t& written) {
  // Cleared first because the table step leaves written untouched when it refuses a value.
  written = 0;
  if (usv > 0x10FFFF || (usv >= 0xD800 && usv <= 0xDFFF)) {
    return kRefused;
  }
  switch (encoding) {
  case Encoding::UTF8:
    return writeUTF8ToBuffer(output, usv, written);
  case Encoding::UTF16LE:
  case Encoding::UTF16BE:
    return writeUTF16UsvToBuffer(output, usv, encoding == Encoding::UTF16LE, written);
  case Encoding::UTF32LE:
  case Encoding::UTF32BE:
    putUnit32(output, usv, encoding == Encoding::UTF32LE);
    written = 4;
    return kWritten;
  default:
    return writeSingleByte(encoding, output, usv, written);
  }
}

std::shared_ptr<BaseError<>> EncodingWriter::safeInit(std::shared_ptr<Writer> sink) {
  // The encoding and the old sink are replaced before the null test, so a refused call also drops
  // the earlier sink.
  _encoding = Encoding::UTF8;
  _sink = std::move(sink);
  if (!_sink) {
    return makeError("EncodingWriter::safeInit: no byte sink");
  }
  return nullptr;
}

int EncodingWriter::writeUsv(char32_t usv) {
  uint8_t buffer[4];
  std::size_t count = 0;
  if (!_sink || writeUsvToBuffer(_encoding, buffer, usv, count) != kWritten) {
    return kRefused;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!_sink->writeByte(buffer[i])) {
      return kRefused;
    }
  }
  return kWritten;
}

int EncodingWriter::writeString(String const& text) {
  // Starts as kWritten so that an empty text counts as success.
  int result = kWritten;
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t usv) {
    result = writeUsv(usv);
    return result == kWritten;
  });
  return result;
}

} // namespace hxc
