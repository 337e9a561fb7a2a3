// hxc::UTF32StringStorage: loading, iteration and the in-place replacement of code points.
#include "common/core/UTF32StringStorage.h"

#include <algorithm>
#include <typeinfo>

#include "common/core/BaseError.h"
#include "common/core/EncodingReader.h"
#include "common/core/Latin1StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace hxc {

StringStorageIterator UTF32StringStorage::beginIterator() const {
  StringStorageIterator iterator;
  iterator.currentCodepoint = _codepoints[0];
  return iterator;
}

StringStorageIterator UTF32StringStorage::endIterator() const {
  StringStorageIterator iterator;
  iterator.index = length();
  return iterator;
}

void UTF32StringStorage::advanceIterator(StringStorageIterator& iterator, int64_t count) const {
  // Clamped to [0, length]: index length reads the terminator, nothing beyond is touched.
  iterator.index = clampedIndex(iterator.index, count, length());
  iterator.currentCodepoint = _codepoints[iterator.index];
}

bool UTF32StringStorage::loadFromUTF32Data(uint64_t count, char32_t const* codepoints) {
  _codepoints.assign(codepoints, codepoints + count);
  _codepoints.push_back(0);
  return true;
}

bool UTF32StringStorage::loadFromUTF8Data(void const* bytes, uint64_t byteCount) {
  auto const* data = static_cast<uint8_t const*>(bytes);
  _codepoints.clear();
  _codepoints.resize(byteCount + 1);
  char32_t* out = _codepoints.data();
  uint64_t count = 0;
  uint64_t p = 0;
  bool complete = true;
  while (p < byteCount) {
    if (data[p] < 0x80) {
      out[count++] = data[p++];
      continue;
    }
    std::size_t consumed = 0;
    if (EncodingReader::readUTF8UsvFromBuf(data + p, byteCount - p, out[count], consumed) != 0) {
      complete = false;
      break;
    }
    ++count;
    p += consumed;
  }
  out[count] = 0;
  _codepoints.resize(count + 1);
  return complete;
}

void UTF32StringStorage::loadFromStorage(StringStorage const& source) {
  if (typeid(source) == typeid(UTF8StringStorage)) {
    auto const& utf8 = static_cast<UTF8StringStorage const&>(source);
    if (!loadFromUTF8Data(utf8.ptr(), utf8.storageSize())) {
      panic(makeError("UTF32StringStorage::loadFromStorage: unable to load from utf8 storage"));
    }
    return;
  }
  if (typeid(source) == typeid(UTF32StringStorage)) {
    // A copy is made to be changed: room for the change, so that an insertion into a large
    // text does not copy it all a second time.
    auto const& codepoints = static_cast<UTF32StringStorage const&>(source)._codepoints;
    _codepoints.clear();
    _codepoints.reserve(codepoints.size() + codepoints.size() / 16 + 16);
    _codepoints.assign(codepoints.begin(), codepoints.end());
    return;
  }
  if (&typeid(source) == &typeid(Latin1StringStorage)) {
    // Widening a one-byte text for an edit: room for the change as above.
    auto const& narrow = static_cast<Latin1StringStorage const&>(source);
    uint64_t const count = narrow.length() + 1;
    _codepoints.clear();
    _codepoints.reserve(count + count / 16 + 16);
    _codepoints.assign(narrow.data(), narrow.data() + count);
    return;
  }
  _codepoints.clear();
  _codepoints.reserve(source.length() + 1);
  StringStorageIterator iterator = source.beginIterator();
  StringStorageIterator const end = source.endIterator();
  while (iterator != end) {
    _codepoints.push_back(iterator.currentCodepoint);
    source.advanceIterator(iterator, 1);
  }
  _codepoints.push_back(0);
}

void UTF32StringStorage::replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                                  StringStorageIterator const& end,
                                                  StringStorage const& source) {
  uint64_t const currentLength = length();
  // Written so that no location or length, however large, can wrap past the check.
  if (range.location < 0 || static_cast<uint64_t>(range.location) > currentLength ||
      range.length > currentLength - static_cast<uint64_t>(range.location)) {
    panic(makeError("UTF32StringStorage::replaceCodepointsInRange: out of range"));
  }
  auto const location = static_cast<uint64_t>(range.location);
  uint64_t const insertCount = end.index > begin.index ? end.index - begin.index : 0;
  if (range.length != 0) {
    auto const first = _codepoints.begin() + static_cast<std::ptrdiff_t>(location);
    _codepoints.erase(first, first + static_cast<std::ptrdiff_t>(range.length));
  }
  if (insertCount == 0) {
    return;
  }
  if (location == currentLength && range.length == 0) {
    // Appending: write straight into the grown vector. The source may be this very storage,
    // so it is read only after the resize (its old text stays below the write position).
    _codepoints.resize(currentLength + insertCount + 1);
    _readSource(_codepoints.data() + currentLength, insertCount, begin, end, source);
    _codepoints[currentLength + insertCount] = 0;
    return;
  }
  std::vector<char32_t> inserted(insertCount);
  _readSource(inserted.data(), insertCount, begin, end, source);
  _codepoints.insert(_codepoints.begin() + static_cast<std::ptrdiff_t>(location),
                     inserted.begin(), inserted.end());
}

void UTF32StringStorage::_readSource(char32_t* out, uint64_t count, StringStorageIterator& begin,
                                     StringStorageIterator const& end,
                                     StringStorage const& source) {
  // Whole runs for the two common kinds (a type_info identity test: a miss only costs speed);
  // the storage interface for every other.
  if (&typeid(source) == &typeid(UTF32StringStorage) && end.index <= source.length()) {
    char32_t const* first = static_cast<UTF32StringStorage const&>(source).data() + begin.index;
    std::copy(first, first + count, out);
    begin = end;
    return;
  }
  if (&typeid(source) == &typeid(Latin1StringStorage) && end.index <= source.length()) {
    uint8_t const* first = static_cast<Latin1StringStorage const&>(source).data() + begin.index;
    std::copy(first, first + count, out);
    begin = end;
    return;
  }
  if (&typeid(source) == &typeid(UTF8StringStorage) && end.index <= source.length()) {
    auto const& utf8 = static_cast<UTF8StringStorage const&>(source);
    auto const* bytes = reinterpret_cast<uint8_t const*>(utf8.ptr());
    uint64_t position = begin.position;
    for (uint64_t i = 0; i < count; ++i) {
      if (bytes[position] < 0x80) {
        out[i] = bytes[position++];
        continue;
      }
      std::size_t consumed = 0;
      if (EncodingReader::readUTF8UsvFromBuf(bytes + position, utf8.storageSize() - position,
                                             out[i], consumed) != 0) {
        panic(makeError("UTF8StringStorage::iterateOverCodepoints(): bad utf 8 data"));
      }
      position += consumed;
    }
    begin = end;
    return;
  }
  for (uint64_t i = 0; i < count; ++i) {
    out[i] = begin.currentCodepoint;
    source.advanceIterator(begin, 1);
  }
}

} // namespace hxc
