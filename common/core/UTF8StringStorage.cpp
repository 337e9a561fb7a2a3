// hxc::UTF8StringStorage: loading with structural validation, conversion from other storages
// and iteration.
#include "common/core/UTF8StringStorage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/core/BaseError.h"
#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"

namespace hxc {

namespace {

// Continuation bytes announced by a lead byte, or -1 for a byte that cannot lead a sequence.
inline int storageContinuationCount(uint8_t lead) {
  if (lead < 0x80) {
    return 0;
  }
  if (lead < 0xC0) {
    return -1;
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
  return -1;
}

void* reallocateOrThrow(void* block, std::size_t size) {
  void* result = std::realloc(block, size);
  if (result == nullptr) {
    throw std::bad_alloc();
  }
  return result;
}

} // namespace

UTF8StringStorage::~UTF8StringStorage() { std::free(_buffer); }

std::pair<uint64_t, bool> UTF8StringStorage::countCharactersAndValidate(void const* bytes,
                                                                        uint64_t byteCount) {
  auto const* data = static_cast<uint8_t const*>(bytes);
  uint64_t count = 0;
  uint64_t p = 0;
  while (p < byteCount) {
    // ASCII runs dominate real text: take eight bytes at a time while none has its top bit set.
    while (p + 8 <= byteCount) {
      uint64_t word;
      std::memcpy(&word, data + p, 8);
      if ((word & 0x8080808080808080ULL) != 0) {
        break;
      }
      p += 8;
      count += 8;
    }
    if (p >= byteCount) {
      break;
    }
    int const n = storageContinuationCount(data[p]);
    if (n < 0 || p + static_cast<uint64_t>(n) >= byteCount) {
      return {0, false};
    }
    for (int i = 1; i <= n; ++i) {
      if ((data[p + static_cast<uint64_t>(i)] & 0xC0) != 0x80) {
        return {0, false};
      }
    }
    p += static_cast<uint64_t>(n) + 1;
    ++count;
  }
  return {count, true};
}

bool UTF8StringStorage::loadFromData(uint64_t byteCount, void const* bytes) {
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, byteCount + 1));
  if (byteCount > 0) {
    std::memcpy(_buffer, bytes, byteCount);
  }
  auto [count, valid] = countCharactersAndValidate(_buffer, byteCount);
  if (!valid) {
    _length = 0;
    _storageSize = 0;
    _buffer[0] = 0;
    return false;
  }
  _buffer[byteCount] = 0;
  _length = count;
  _storageSize = byteCount;
  return true;
}

bool UTF8StringStorage::loadFromStorage(StringStorage const& source) {
  uint64_t capacity = _buffer != nullptr ? _storageSize + 1 : 11;
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, capacity));
  _storageSize = 0;
  _length = source.length();
  bool encodable = true;
  StringStorageIterator iterator = source.beginIterator();
  StringStorageIterator const end = source.endIterator();
  while (iterator != end) {
    if (capacity < _storageSize + 4) {
      // Doubling keeps the conversion linear: steps capped at 1 KiB made converting a text
      // of megabytes copy the buffer thousands of times.
      while (capacity < _storageSize + 4) {
        capacity += capacity < 1 ? 1 : capacity;
      }
      _buffer = static_cast<char*>(reallocateOrThrow(_buffer, capacity));
    }
    std::size_t written = 0;
    auto* out = reinterpret_cast<uint8_t*>(_buffer + _storageSize);
    if (EncodingWriter::writeUTF8ToBuffer(out, iterator.currentCodepoint, written) != 0) {
      encodable = false;
      (void)EncodingWriter::writeUTF8ToBuffer(out, 0xFFFD, written);
    }
    _storageSize += written;
    source.advanceIterator(iterator, 1);
  }
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, _storageSize + 1));
  _buffer[_storageSize] = 0;
  return encodable;
}

StringStorageIterator UTF8StringStorage::beginIterator() const {
  StringStorageIterator iterator;
  _fill(iterator);
  return iterator;
}

StringStorageIterator UTF8StringStorage::endIterator() const {
  StringStorageIterator iterator;
  iterator.index = _length;
  iterator.position = _storageSize;
  return iterator;
}

void UTF8StringStorage::_fill(StringStorageIterator& iterator) const {
  if (iterator.index >= _length) {
    return;
  }
  if (iterator.position >= _storageSize) {
    panic(makeError("UTF8StringStorage::iterateOverCodepoints(): internal error"));
  }
  auto const* bytes = reinterpret_cast<uint8_t const*>(_buffer) + iterator.position;
  if (bytes[0] < 0x80) {
    iterator.currentCodepoint = bytes[0];
    return;
  }
  std::size_t consumed = 0;
  if (EncodingReader::readUTF8UsvFromBuf(bytes, _storageSize - iterator.position,
                                         iterator.currentCodepoint, consumed) != 0) {
    panic(makeError("UTF8StringStorage::iterateOverCodepoints(): bad utf 8 data"));
  }
}

void UTF8StringStorage::advanceIterator(StringStorageIterator& iterator, int64_t count) const {
  auto const* bytes = reinterpret_cast<uint8_t const*>(_buffer);
  // Both directions stop at the ends of the text rather than stepping outside the buffer.
  for (; count > 0 && iterator.index < _length; --count) {
    int const n =
        iterator.position < _storageSize ? storageContinuationCount(bytes[iterator.position]) : -1;
    if (n < 0) {
      panic(makeError("UTF8StringStorage::iterateOverCodepoints(): internal error"));
    }
    iterator.position += static_cast<uint64_t>(n) + 1;
    ++iterator.index;
  }
  for (; count < 0 && iterator.index > 0; ++count) {
    --iterator.index;
    do {
      --iterator.position;
    } while (iterator.position > 0 && (bytes[iterator.position] & 0xC0) == 0x80);
  }
  _fill(iterator);
}

void UTF8StringStorage::replaceCodepointsInRange(Range const&, StringStorageIterator&,
                                                 StringStorageIterator const&,
                                                 StringStorage const&) {
  panic(makeError("UTF8StringStorage::replaceCodepointsInRange(): immutable storage"));
}

} // namespace hxc
