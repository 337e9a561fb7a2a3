// hxc::String members that decode and encode text in an hxc::Encoding.
//
// Each call makes its own readers and writers, so any thread may call them on its own Strings.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace hxc {

bool UTF32StringStorage::loadFromData(void const* bytes, uint64_t byteCount, Encoding encoding) {
  _codepoints.assign(1, 0);
  auto source = std::make_shared<BytesReader>();
  (void)source->safeInit(bytes, byteCount); // cannot fail
  EncodingReader reader;
  if (reader.safeInit(source)) {
    return false;
  }
  reader.setCurrentEncoding(encoding);
  for (;;) {
    char32_t usv = 0;
    int const result = reader.readUsv(usv);
    if (result == EncodingReader::kNoInput) {
      return true;
    }
    if (result != EncodingReader::kDecoded) {
      return false;
    }
    appendCodepoint(usv);
  }
}

String String::stringFromUTF8WithLatin1Fallback(char const* bytes, uint64_t length, std::vector<uint8_t>* byteLengths) {
  std::string utf8;
  utf8.reserve(length + length / 8);
  if (byteLengths) {
    byteLengths->clear();
  }
  auto const* data = reinterpret_cast<unsigned char const*>(bytes);
  uint64_t i = 0;
  while (i < length) {
    unsigned char c = data[i];
    uint64_t count = 0;
    if (c < 0x80) {
      count = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      count = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      count = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      count = 4;
    }
    bool valid = count > 0 && i + count <= length;
    for (uint64_t k = 1; valid && k < count; ++k) {
      valid = (data[i + k] & 0xC0) == 0x80;
    }
    if (valid && count >= 3) {
      // No overlong forms, surrogates or values past U+10FFFF.
      unsigned char d = data[i + 1];
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F)) {
        valid = false;
      }
    }
    if (valid) {
      utf8.append(bytes + i, count);
      if (byteLengths) {
        byteLengths->push_back(static_cast<uint8_t>(count));
      }
      i += count;
    } else {
      // Latin-1: the byte is the code point.
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      if (byteLengths) {
        byteLengths->push_back(1);
      }
      ++i;
    }
  }
  return String(utf8);
}

std::pair<String, bool> String::stringFromBytesWithEncoding(void const* bytes, uint64_t byteCount,
                                                            Encoding encoding) {
  if (bytes == nullptr && byteCount > 0) {
    return {String(), false}; // a count without bytes: nothing sound to read
  }
  if (encoding == Encoding::UTF8) {
    auto storage = std::make_shared<UTF8StringStorage>();
    if (!storage->loadFromData(byteCount, bytes)) {
      return {String(), false};
    }
    return {String(std::shared_ptr<StringStorage>(std::move(storage))), true};
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  if (!storage->loadFromData(bytes, byteCount, encoding)) {
    return {String(), false};
  }
  return {String(std::shared_ptr<StringStorage>(std::move(storage))), true};
}

std::pair<String, bool> String::stringFromDataWithEncoding(Data const& data, Encoding encoding) {
  return stringFromBytesWithEncoding(data.ptr(), data.size(), encoding);
}

std::pair<String, bool> String::stringFromDataWithEncoding(std::shared_ptr<Data> const& data,
                                                           Encoding encoding) {
  if (!data) {
    return {String(), false};
  }
  return stringFromDataWithEncoding(*data, encoding);
}

std::shared_ptr<Data> String::dataWithEncoding(Encoding encoding) const {
  if (length() == 0) {
    return std::make_shared<Data>();
  }
  // Encoded into one buffer, not handed to a writer byte by byte: the engine reads a document
  // of megabytes encoded so for each live run. The bytes and the refusals are the encoding
  // writer's (a surrogate or a value the encoding lacks gives null).
  std::vector<uint8_t> bytes;
  bytes.reserve(length());
  bool refused = false;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t, char32_t usv) {
    if (usv < 0x80 && encoding == Encoding::UTF8) {
      bytes.push_back(static_cast<uint8_t>(usv));
      return true;
    }
    uint8_t buffer[4];
    std::size_t count = 0;
    if (EncodingWriter::writeUsvToBuffer(encoding, buffer, usv, count) != EncodingWriter::kWritten) {
      refused = true;
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + count);
    return true;
  });
  if (refused) {
    return nullptr;
  }
  // Taken over rather than copied. Room left by a text with many wide characters (the vector
  // doubled as it grew) is given back, since the bytes may be kept for as long as the text.
  if (bytes.capacity() - bytes.size() > bytes.size() / 4) {
    bytes.shrink_to_fit();
  }
  return std::make_shared<Data>(std::move(bytes));
}

} // namespace hxc
