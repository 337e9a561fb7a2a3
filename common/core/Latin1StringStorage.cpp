// hxc::Latin1StringStorage: loading, the fit test, iteration and the in-place replacement.
#include "common/core/Latin1StringStorage.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "common/core/BaseError.h"
#include "common/core/SubstringStorage.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace hxc {

namespace {

// Whether the UTF-8 bytes hold only code points below 0x100: a lead byte of 0xC4 or more starts
// one of 0x100 or more, and no other byte does. Eight bytes at a time while all are ASCII.
bool utf8BytesFit(uint8_t const* bytes, uint64_t count) {
  uint64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if ((word & 0x8080808080808080ULL) == 0) {
      continue;
    }
    for (uint64_t k = i; k < i + 8; ++k) {
      if (bytes[k] >= 0xC4) {
        return false;
      }
    }
  }
  for (; i < count; ++i) {
    if (bytes[i] >= 0xC4) {
      return false;
    }
  }
  return true;
}

// The UTF-8 code points of valid bytes that all fit, written as one byte each.
void narrowFromUTF8(uint8_t const* bytes, uint64_t byteCount, uint8_t* out, uint64_t count) {
  uint64_t p = 0;
  for (uint64_t i = 0; i < count && p < byteCount; ++i) {
    uint8_t const lead = bytes[p];
    if (lead < 0x80) {
      out[i] = lead;
      p += 1;
    } else {
      out[i] = static_cast<uint8_t>(((lead & 0x1F) << 6) | (bytes[p + 1] & 0x3F));
      p += 2;
    }
  }
}

} // namespace

StringStorageIterator Latin1StringStorage::beginIterator() const {
  StringStorageIterator iterator;
  iterator.currentCodepoint = _bytes[0];
  return iterator;
}

StringStorageIterator Latin1StringStorage::endIterator() const {
  StringStorageIterator iterator;
  iterator.index = length();
  return iterator;
}

void Latin1StringStorage::advanceIterator(StringStorageIterator& iterator, int64_t count) const {
  // Clamped to [0, length]: index length reads the terminator, nothing beyond is touched.
  iterator.index = clampedIndex(iterator.index, count, length());
  iterator.currentCodepoint = _bytes[iterator.index];
}

bool Latin1StringStorage::fits(StringStorage const& source, StringStorageIterator const& begin,
                               StringStorageIterator const& end) {
  if (end.index <= begin.index) {
    return true;
  }
  // Kinds told by the identity of their type_info objects; a miss only costs speed.
  auto const [base, offset] = storageBaseOf(source);
  if (base != nullptr && end.index + offset <= base->length()) {
    if (&typeid(*base) == &typeid(Latin1StringStorage)) {
      return true;
    }
    if (&typeid(*base) == &typeid(UTF32StringStorage)) {
      char32_t const* codepoints = static_cast<UTF32StringStorage const*>(base)->data();
      return std::all_of(codepoints + offset + begin.index, codepoints + offset + end.index,
                         [](char32_t c) { return c < 0x100; });
    }
    if (&typeid(*base) == &typeid(UTF8StringStorage) && end.position >= begin.position) {
      auto const* bytes = reinterpret_cast<uint8_t const*>(static_cast<UTF8StringStorage const*>(base)->ptr());
      return utf8BytesFit(bytes + begin.position, end.position - begin.position);
    }
  }
  StringStorageIterator iterator = begin;
  while (iterator.index < end.index) {
    if (iterator.currentCodepoint >= 0x100) {
      return false;
    }
    uint64_t const before = iterator.index;
    source.advanceIterator(iterator, 1);
    if (iterator.index == before) {
      break;
    }
  }
  return true;
}

bool Latin1StringStorage::loadFromStorage(StringStorage const& source) {
  _bytes.clear();
  if (!fits(source)) {
    _bytes.push_back(0);
    return false;
  }
  uint64_t const count = source.length();
  // A copy is mostly made to be changed: room for the change, so that an insertion into a large
  // text does not copy it all a second time.
  _bytes.reserve(count + count / 16 + 16);
  _bytes.resize(count + 1);
  StringStorageIterator begin = source.beginIterator();
  _readSource(_bytes.data(), count, begin, source.endIterator(), source);
  _bytes[count] = 0;
  return true;
}

void Latin1StringStorage::loadFromBytes(uint8_t const* bytes, uint64_t count) {
  // Sized once, with the room loadFromStorage keeps: the terminator pushed after the bytes had
  // the vector grow to twice their size (a 16 MB text kept 32 MB).
  _bytes.clear();
  _bytes.reserve(count + count / 16 + 16);
  _bytes.assign(bytes, bytes + count);
  _bytes.push_back(0);
}

void Latin1StringStorage::replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                                   StringStorageIterator const& end,
                                                   StringStorage const& source) {
  uint64_t const currentLength = length();
  // Written so that no location or length, however large, can wrap past the check.
  if (range.location < 0 || static_cast<uint64_t>(range.location) > currentLength ||
      range.length > currentLength - static_cast<uint64_t>(range.location)) {
    panic(makeError("Latin1StringStorage::replaceCodepointsInRange: out of range"));
  }
  if (!fits(source, begin, end)) {
    panic(makeError("Latin1StringStorage::replaceCodepointsInRange: a code point of 0x100 or more"));
  }
  auto const location = static_cast<uint64_t>(range.location);
  uint64_t const insertCount = end.index > begin.index ? end.index - begin.index : 0;
  if (location == currentLength && range.length == 0) {
    // Appending: write straight into the grown vector. The source may be this very storage,
    // so it is read only after the resize (its old text stays below the write position).
    _bytes.resize(currentLength + insertCount + 1);
    _readSource(_bytes.data() + currentLength, insertCount, begin, end, source);
    _bytes[currentLength + insertCount] = 0;
    return;
  }
  // Read first: the source may be this storage, whose text the edit moves.
  std::vector<uint8_t> inserted(insertCount);
  _readSource(inserted.data(), insertCount, begin, end, source);
  auto const first = _bytes.begin() + static_cast<std::ptrdiff_t>(location);
  if (range.length == insertCount) {
    std::copy(inserted.begin(), inserted.end(), first);
    return;
  }
  if (range.length != 0) {
    _bytes.erase(first, first + static_cast<std::ptrdiff_t>(range.length));
  }
  _bytes.insert(_bytes.begin() + static_cast<std::ptrdiff_t>(location), inserted.begin(),
                inserted.end());
}

void Latin1StringStorage::_readSource(uint8_t* out, uint64_t count, StringStorageIterator& begin,
                                      StringStorageIterator const& end,
                                      StringStorage const& source) {
  // Whole runs for the storage kinds (also under a window); the storage interface for others.
  auto const [base, offset] = storageBaseOf(source);
  if (base != nullptr && end.index + offset <= base->length()) {
    if (&typeid(*base) == &typeid(Latin1StringStorage)) {
      uint8_t const* first = static_cast<Latin1StringStorage const*>(base)->data() + offset + begin.index;
      std::memmove(out, first, count);
      begin = end;
      return;
    }
    if (&typeid(*base) == &typeid(UTF32StringStorage)) {
      char32_t const* first = static_cast<UTF32StringStorage const*>(base)->data() + offset + begin.index;
      std::transform(first, first + count, out, [](char32_t c) { return static_cast<uint8_t>(c); });
      begin = end;
      return;
    }
    if (&typeid(*base) == &typeid(UTF8StringStorage)) {
      auto const* utf8 = static_cast<UTF8StringStorage const*>(base);
      auto const* bytes = reinterpret_cast<uint8_t const*>(utf8->ptr());
      narrowFromUTF8(bytes + begin.position, utf8->storageSize() - begin.position, out, count);
      begin = end;
      return;
    }
  }
  for (uint64_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(begin.currentCodepoint);
    source.advanceIterator(begin, 1);
  }
}

} // namespace hxc
