// hxc::EncodingReader over a byte source: UTF-8, UTF-16, UTF-32 and the table-driven
// single-byte encodings. (The buffer-based UTF-8 step lives with the string storages.)
#include "common/core/EncodingReader.h"

#include <utility>

#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/generated/CodePages.h"

namespace hxc {

namespace {

// Continuation bytes announced by a UTF-8 lead byte, by the classic table: stray continuation
// bytes (80-BF) stand alone, and F8-FF announce the long forms of the old definition.
int continuationCount(uint8_t lead) {
  if (lead < 0xC0) {
    return 0;
  }
  if (lead < 0xE0) {
    return 1;
  }
  if (lead < 0xF0) {
    return 2;
  }
  if (lead < 0xF8) {
    return 3;
  }
  return lead < 0xFC ? 4 : 5;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

} // namespace

std::shared_ptr<BaseError<>> EncodingReader::safeInit(std::shared_ptr<Reader> source) {
  _encoding = Encoding::UTF8;
  _source = std::move(source);
  if (!_source) {
    return makeError("EncodingReader::safeInit: no byte source");
  }
  return nullptr;
}

bool EncodingReader::_nextByte(uint8_t& byte) {
  if (!_source || _source->eof()) {
    return false;
  }
  byte = _source->readByte();
  return true;
}

int EncodingReader::readUsv(char32_t& usv) {
  usv = 0;
  switch (_encoding) {
  case Encoding::UTF8:
    return _readUTF8Usv(usv);
  case Encoding::UTF16LE:
    return readUTF16Usv(true, usv);
  case Encoding::UTF16BE:
    return readUTF16Usv(false, usv);
  case Encoding::UTF32LE:
    return readUTF32Usv(true, usv);
  case Encoding::UTF32BE:
    return readUTF32Usv(false, usv);
  default:
    return isSingleByteEncoding(_encoding) ? _readSingleByteUsv(usv) : kInvalid;
  }
}

int EncodingReader::_readSingleByteUsv(char32_t& usv) {
  uint8_t byte = 0;
  if (!_nextByte(byte)) {
    return kNoInput;
  }
  int const table = static_cast<int>(_encoding) - codepages::kFirstSingleByteEncoding;
  char32_t const value = codepages::kDecodingTables[table][byte];
  // Every byte a table leaves undefined is refused, not only those of the encodings known to
  // have gaps, so that the marker can never leak out as a character.
  if (value == codepages::kUndefinedByte) {
    return kInvalid;
  }
  usv = value;
  return kDecoded;
}

int EncodingReader::_readUTF8Usv(char32_t& usv) {
  uint8_t sequence[6];
  if (!_nextByte(sequence[0])) {
    return kNoInput;
  }
  int const more = continuationCount(sequence[0]);
  for (int i = 1; i <= more; ++i) {
    if (!_nextByte(sequence[i])) {
      return kIncomplete;
    }
  }
  std::size_t consumed = 0;
  return readUTF8UsvFromBuf(sequence, static_cast<std::size_t>(more) + 1, usv, consumed);
}

int EncodingReader::readUTF16Usv(bool littleEndian, char32_t& usv) {
  usv = 0;
  auto readUnit = [&](char32_t& unit) {
    uint8_t first = 0;
    uint8_t second = 0;
    if (!_nextByte(first) || !_nextByte(second)) {
      return false;
    }
    unit = littleEndian ? (char32_t(second) << 8 | first) : (char32_t(first) << 8 | second);
    return true;
  };
  if (!_source || _source->eof()) {
    return kNoInput;
  }
  char32_t high = 0;
  if (!readUnit(high)) {
    return kIncomplete;
  }
  if (!isSurrogate(high)) {
    usv = high;
    return kDecoded;
  }
  if (high >= 0xDC00) {
    return kInvalid; // a low surrogate cannot come first
  }
  char32_t low = 0;
  if (!readUnit(low) || low < 0xDC00 || low > 0xDFFF) {
    return kInvalid;
  }
  usv = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  return kDecoded;
}

int EncodingReader::readUTF32Usv(bool littleEndian, char32_t& usv) {
  usv = 0;
  uint8_t bytes[4];
  if (!_nextByte(bytes[0])) {
    return kNoInput;
  }
  for (int i = 1; i < 4; ++i) {
    if (!_nextByte(bytes[i])) {
      return kIncomplete;
    }
  }
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 8) | bytes[littleEndian ? 3 - i : i];
  }
  if (value > 0x10FFFF || isSurrogate(value)) {
    return kInvalid;
  }
  usv = value;
  return kDecoded;
}

int EncodingReader::readAllToString(String& out) {
  out = String();
  // Decoded straight into one UTF-32 storage: appending to a sole owner is amortised constant.
  auto storage = std::make_shared<UTF32StringStorage>();
  for (;;) {
    char32_t usv = 0;
    int const result = readUsv(usv);
    if (result == kDecoded) {
      storage->appendCodepoint(usv);
    } else if (result == kNoInput) {
      if (storage->length() > 0) {
        out = String(std::shared_ptr<StringStorage>(std::move(storage)));
      }
      return kDecoded;
    } else {
      return kInvalid;
    }
  }
}

} // namespace hxc
