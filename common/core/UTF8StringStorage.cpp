// hxc::UTF8StringStorage: loading with structural validation, conversion from other storages
// and iteration.
#include "common/core/UTF8StringStorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

#include "common/core/BaseError.h"
#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"
#include "common/core/Latin1StringStorage.h"

namespace hxc {

namespace {

// Continuation bytes announced by a lead byte, or -1 for a byte that cannot lead a sequence.
inline int storageContinuationCount(uint8_t lead) {
  if (lead < 0x80) {
    return 0;
  }
  if (lead < 0xC0) {
    // 0x80 to 0xBF are continuation bytes, so meeting one here means the position is not at the
    // start of a sequence.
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

// Code points stepped over by this thread's lookups (see lookupStepsOnThisThread).
thread_local uint64_t utf8StorageLookupSteps = 0;

// Cannot be mistaken for a stored lookup, which packs the index above a 32-bit byte position:
// lookups are stored only for texts of at most 0xFFFFFFFF bytes, so the position half is never all
// ones.
constexpr uint64_t kNoLookup = ~uint64_t(0);

// The byte length of the sequence that starts with this lead byte, of text validated on loading.
inline uint64_t storageSequenceLength(uint8_t lead) {
  int const n = storageContinuationCount(lead);
  if (n < 0) {
    panic(makeError("UTF8StringStorage::iterateOverCodepoints(): internal error"));
  }
  return static_cast<uint64_t>(n) + 1;
}

// When realloc fails the old block stays allocated. Callers assign _buffer only from the returned
// value, so after the exception it still points at that block and the destructor can free it. A
// null block makes this a plain allocation.
void* reallocateOrThrow(void* block, std::size_t size) {
  void* result = std::realloc(block, size);
  if (result == nullptr) {
    throw std::bad_alloc();
  }
  return result;
}

} // namespace

UTF8StringStorage::~UTF8StringStorage() {
  delete _offsets.load(std::memory_order_acquire);
  std::free(_buffer);
}

// Each loader calls this before it touches the buffer, because the index and the last lookup hold
// byte positions in the old text. The index is deleted at once, so no other thread may be reading
// during a load.
void UTF8StringStorage::_resetLookup() {
  delete _offsets.exchange(nullptr, std::memory_order_acq_rel);
  _lastLookup.store(kNoLookup, std::memory_order_relaxed);
}

uint64_t UTF8StringStorage::lookupStepsOnThisThread() { return utf8StorageLookupSteps; }

// Builds on first use a table whose entry k is the byte position of code point k * kLookupStride,
// in one pass over the text. Several threads may build it at the same time, but only one table is
// kept.
std::vector<uint64_t> const* UTF8StringStorage::_lookupIndex() const {
  if (std::vector<uint64_t> const* existing = _offsets.load(std::memory_order_acquire)) {
    return existing;
  }
  auto* made = new std::vector<uint64_t>();
  made->reserve(static_cast<size_t>(_length / kLookupStride + 1));
  auto const* bytes = reinterpret_cast<uint8_t const*>(_buffer);
  uint64_t index = 0;
  for (uint64_t position = 0; position < _storageSize; ++position) {
    // Only bytes that start a sequence are counted, so index is the number of the code point
    // starting at position.
    if ((bytes[position] & 0xC0) == 0x80) {
      continue;
    }
    if (index % kLookupStride == 0) {
      made->push_back(position);
    }
    ++index;
  }
  utf8StorageLookupSteps += _length;
  std::vector<uint64_t>* expected = nullptr;
  // The release order makes the filled vector visible to threads that load the pointer with
  // acquire. On failure expected receives the winner's pointer, which is returned in place of the
  // deleted copy.
  if (!_offsets.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    delete made; // another thread made it first
    return expected;
  }
  return made;
}

// Finds the byte position of a code point by walking from a known place near it. The index must be
// below _length, as both callers ensure; otherwise the table could be read past its last entry.
uint64_t UTF8StringStorage::_positionOf(uint64_t index) const {
  auto const* bytes = reinterpret_cast<uint8_t const*>(_buffer);
  // Start from whichever is nearer: the last lookup's place or the indexed code point at or
  // before the index (the first code point needs no index).
  uint64_t fromIndex = index - index % kLookupStride;
  uint64_t fromPosition = 0;
  uint64_t const last = _lastLookup.load(std::memory_order_relaxed);
  uint64_t const lastIndex = last >> 32;
  uint64_t const lastDistance = last == kNoLookup ? kNoLookup : (lastIndex > index ? lastIndex - index : index - lastIndex);
  // With the indexed code point 40 before the target and the last lookup 12 after it, the walk
  // starts at the last lookup and goes back 12. Without a last lookup the distance is kNoLookup,
  // which is never the smaller one.
  if (lastDistance <= index - fromIndex) {
    fromIndex = lastIndex;
    fromPosition = last & 0xFFFFFFFFu;
  } else if (fromIndex > 0) {
    fromPosition = (*_lookupIndex())[static_cast<size_t>(fromIndex / kLookupStride)];
  }
  uint64_t position = fromPosition;
  if (fromIndex <= index) {
    for (uint64_t i = fromIndex; i < index; ++i) {
      position += storageSequenceLength(bytes[position]);
    }
    utf8StorageLookupSteps += index - fromIndex;
  } else {
    // Each round moves back over continuation bytes to the byte that starts the previous code
    // point.
    for (uint64_t i = index; i < fromIndex; ++i) {
      do {
        --position;
      } while (position > 0 && (bytes[position] & 0xC0) == 0x80);
    }
    utf8StorageLookupSteps += fromIndex - index;
  }
  // Index and position must both fit in 32 bits, and the index never exceeds the position. Sharing
  // one atomic word keeps them a matching pair, so relaxed order is enough: a pair stored by
  // another thread is just as true for the unchanged text.
  if (_storageSize <= 0xFFFFFFFFu) {
    _lastLookup.store(index << 32 | position, std::memory_order_relaxed);
  }
  return position;
}

// Returns 0 for an index at or beyond the end. Reading forward one index at a time costs one step
// per call, since each lookup leaves its place for the next; other reads go through _positionOf.
char32_t UTF8StringStorage::codepointAt(uint64_t index) const {
  if (index >= _length) {
    return 0;
  }
  if (_storageSize == _length) {
    return static_cast<uint8_t>(_buffer[index]); // all ASCII: a code point per byte
  }
  auto const* bytes = reinterpret_cast<uint8_t const*>(_buffer);
  uint64_t position = 0;
  uint64_t const last = _lastLookup.load(std::memory_order_relaxed);
  // In the bytes 61 C3 A9 62, a last lookup of index 1 at position 1 puts index 2 at 1 + 2 = 3.
  // kNoLookup has to be ruled out first, as its upper half plus one would match index 0x100000000.
  if (last != kNoLookup && (last >> 32) + 1 == index) {
    // The reader goes forward: one step from the last lookup.
    position = (last & 0xFFFFFFFFu) + storageSequenceLength(bytes[last & 0xFFFFFFFFu]);
    ++utf8StorageLookupSteps;
    // No size test is needed here: a last lookup exists only if _positionOf found the text small
    // enough to store one.
    _lastLookup.store(index << 32 | position, std::memory_order_relaxed);
  } else {
    position = _positionOf(index);
  }
  if (bytes[position] < 0x80) {
    return bytes[position];
  }
  StringStorageIterator iterator;
  iterator.index = index;
  iterator.position = position;
  _fill(iterator);
  return iterator.currentCodepoint;
}

// Returns the number of code points and whether the bytes are well formed, or 0 and false at the
// first bad sequence. Only the structure is checked, meaning lead bytes and the continuation bytes
// they announce; the decoded values are not looked at.
std::pair<uint64_t, bool> UTF8StringStorage::countCharactersAndValidate(void const* bytes,
                                                                        uint64_t byteCount) {
  auto const* data = static_cast<uint8_t const*>(bytes);
  uint64_t count = 0;
  uint64_t p = 0;
  while (p < byteCount) {
    // ASCII runs dominate real text: take eight bytes at a time while none has its top bit set.
    while (p + 8 <= byteCount) {
      uint64_t word;
      // Copying through memcpy allows the eight bytes to start at any alignment.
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
    // The last continuation byte would be at p + n, which must lie inside the input. For E2 82
    // alone, n is 2 and 0 + 2 >= 2, so the cut sequence is refused before anything beyond the end
    // is read.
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

// Copies the bytes and validates the copy. On failure the storage becomes an empty, terminated
// text rather than keeping its former one. The bytes must not lie in this storage's own buffer,
// which the reallocation may move.
bool UTF8StringStorage::loadFromData(uint64_t byteCount, void const* bytes) {
  _resetLookup();
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, byteCount + 1));
  // memcpy must not be given a null pointer even for zero bytes, so an empty input skips it.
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

// Converts another storage to UTF-8. False means that at least one code point could not be encoded
// and was replaced; the text is loaded all the same. The source must not be this storage, whose
// size is zeroed before the source is read.
bool UTF8StringStorage::loadFromStorage(StringStorage const& source) {
  _resetLookup();
  uint64_t capacity = _buffer != nullptr ? _storageSize + 1 : 11;
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, capacity));
  _storageSize = 0;
  _length = source.length();
  if (&typeid(source) == &typeid(Latin1StringStorage)) {
    // One byte per code point: two for those of 0x80 or more, counted first to size the buffer.
    uint8_t const* narrow = static_cast<Latin1StringStorage const&>(source).data();
    uint64_t size = _length;
    for (uint64_t i = 0; i < _length; ++i) {
      // The shift gives 1 for bytes of 0x80 or more and 0 for the rest. For 61 E9 the size is 2 +
      // 1 = 3.
      size += narrow[i] >> 7;
    }
    _buffer = static_cast<char*>(reallocateOrThrow(_buffer, size + 1));
    auto* out = reinterpret_cast<uint8_t*>(_buffer);
    for (uint64_t i = 0; i < _length; ++i) {
      uint8_t const c = narrow[i];
      if (c < 0x80) {
        *out++ = c;
      } else {
        *out++ = static_cast<uint8_t>(0xC0 | (c >> 6));
        *out++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
      }
    }
    _storageSize = size;
    _buffer[_storageSize] = 0;
    return true;
  }
  bool encodable = true;
  StringStorageIterator iterator = source.beginIterator();
  StringStorageIterator const end = source.endIterator();
  while (iterator != end) {
    // Four bytes is the longest sequence the writer produces, so there must be room for them
    // before each call. Starting from 11 bytes, the buffer grows to 22 once 8 have been written.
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
      // U+FFFD takes the place of the one code point, so _length, set from the source, stays
      // right.
      encodable = false;
      (void)EncodingWriter::writeUTF8ToBuffer(out, 0xFFFD, written);
    }
    _storageSize += written;
    source.advanceIterator(iterator, 1);
  }
  // Trims the spare capacity and also secures the terminator's byte, which the growth test above
  // does not count.
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, _storageSize + 1));
  _buffer[_storageSize] = 0;
  return encodable;
}

// Works in two passes, the first adding up the bytes and the second writing them without bounds
// checks. Both must sort the units into the same cases in the same order, or the writes would not
// match the allocated size. A surrogate without its partner becomes a single "?".
void UTF8StringStorage::loadFromUTF16(char16_t const* units, uint64_t count) {
  _resetLookup();
  auto const pairAt = [&](uint64_t i) {
    // The next unit is read only after i + 1 < count holds, so a high surrogate at the very end
    // counts as unpaired.
    return units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
  };
  uint64_t size = 0;
  uint64_t codepoints = 0;
  for (uint64_t i = 0; i < count; ++i, ++codepoints) {
    char16_t const unit = units[i];
    if (unit < 0x80) {
      size += 1;
    } else if (unit < 0x800) {
      size += 2;
    } else if (pairAt(i)) {
      size += 4;
      // Skips the low surrogate, so the pair counts as one code point.
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      size += 1;
    } else {
      size += 3;
    }
  }
  _buffer = static_cast<char*>(reallocateOrThrow(_buffer, size + 1));
  auto* out = reinterpret_cast<uint8_t*>(_buffer);
  for (uint64_t i = 0; i < count; ++i) {
    char16_t const unit = units[i];
    if (unit < 0x80) {
      *out++ = static_cast<uint8_t>(unit);
    } else if (unit < 0x800) {
      *out++ = static_cast<uint8_t>(0xC0 | (unit >> 6));
      *out++ = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    } else if (pairAt(i)) {
      // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t const codepoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      *out++ = static_cast<uint8_t>(0xF0 | (codepoint >> 18));
      *out++ = static_cast<uint8_t>(0x80 | ((codepoint >> 12) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | ((codepoint >> 6) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | (codepoint & 0x3F));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      *out++ = '?';
    } else {
      *out++ = static_cast<uint8_t>(0xE0 | (unit >> 12));
      *out++ = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      *out++ = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
  }
  _storageSize = size;
  _length = codepoints;
  _buffer[_storageSize] = 0;
}

StringStorageIterator UTF8StringStorage::beginIterator() const {
  StringStorageIterator iterator;
  _fill(iterator);
  return iterator;
}

// Index and position are both set to the end, so stepping backwards from here works like from any
// other place.
StringStorageIterator UTF8StringStorage::endIterator() const {
  StringStorageIterator iterator;
  iterator.index = _length;
  iterator.position = _storageSize;
  return iterator;
}

// Decodes the code point at the iterator's position, which must already match its index. At the
// end of the text nothing is read and currentCodepoint keeps its value.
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

// Moves index and byte position together, since later steps and _fill rely on both naming the same
// code point. The movement stops at either end of the text, and the code point is decoded once,
// after the last step.
void UTF8StringStorage::advanceIterator(StringStorageIterator& iterator, int64_t count) const {
  auto const* bytes = reinterpret_cast<uint8_t const*>(_buffer);
  if (count != 0 && _storageSize == _length) {
    // All ASCII: the byte offset is the index.
    uint64_t const room = count > 0 ? _length - std::min(iterator.index, _length) : iterator.index;
    // The unsigned negation gives the size of a backward count without overflow, even for the most
    // negative one.
    uint64_t const distance = std::min<uint64_t>(count > 0 ? uint64_t(count) : 0 - uint64_t(count), room);
    iterator.index = count > 0 ? iterator.index + distance : iterator.index - distance;
    iterator.position = iterator.index;
    _fill(iterator);
    return;
  }
  // The target must lie strictly inside the text, as _positionOf requires. Jumps that reach or
  // pass the end take the loop below, which stops there.
  if (count > int64_t(kLookupStride) && iterator.index + uint64_t(count) < _length) {
    // A long jump (to a substring's start, say) goes by the index instead of every code point.
    iterator.index += uint64_t(count);
    iterator.position = _positionOf(iterator.index);
    _fill(iterator);
    return;
  }
  // Both directions stop at the ends of the text rather than stepping outside the buffer.
  for (; count > 0 && iterator.index < _length; --count) {
    int const n =
        iterator.position < _storageSize ? storageContinuationCount(bytes[iterator.position]) : -1;
    // The text was validated on loading, so this is reached only when the iterator's position does
    // not fit its index or this text.
    if (n < 0) {
      panic(makeError("UTF8StringStorage::iterateOverCodepoints(): internal error"));
    }
    iterator.position += static_cast<uint64_t>(n) + 1;
    ++iterator.index;
  }
  // In 61 C3 A9 62, going back from index 2 at position 3 passes the continuation byte at 2 and
  // stops at position 1, index 1.
  for (; count < 0 && iterator.index > 0; ++count) {
    --iterator.index;
    do {
      --iterator.position;
    } while (iterator.position > 0 && (bytes[iterator.position] & 0xC0) == 0x80);
  }
  _fill(iterator);
}

// The lookup index and the last lookup hold only while the bytes stay as loaded, so the content
// changes through the loaders alone, which reset both.
void UTF8StringStorage::replaceCodepointsInRange(Range const&, StringStorageIterator&,
                                                 StringStorageIterator const&,
                                                 StringStorage const&) {
  panic(makeError("UTF8StringStorage::replaceCodepointsInRange(): immutable storage"));
}

} // namespace hxc
