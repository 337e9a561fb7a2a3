// hxc::SubstringStorage: a window onto a shared base storage.
#include "common/core/SubstringStorage.h"

#include <typeinfo>

#include "common/core/BaseError.h"
#include "common/core/ExactType.h"

namespace hxc {

// Cuts the requested window to what base holds and stores it; a null base gives an empty window. A
// window on a window is rewritten against the inner one's base. With an inner window at offset 5
// and length 10, asking for offset 8 and length 10 gives offset 13, an inner end of 15 and so
// length 2.
void SubstringStorage::safeInit(std::shared_ptr<StringStorage> base, uint64_t offset,
                                uint64_t length) {
  if (isExactly<SubstringStorage>(base)) {
    auto const& inner = static_cast<SubstringStorage const&>(*base);
    offset += inner._offset;
    // The inner window may be shorter than its base: never reach beyond it.
    uint64_t const innerEnd = inner._offset + inner._length;
    if (offset > innerEnd) {
      offset = innerEnd;
    }
    if (length > innerEnd - offset) {
      length = innerEnd - offset;
    }
    // inner lives in the object base owns, which this assignment may destroy, so its offset and
    // length are used before it.
    base = inner._base;
  }
  uint64_t const baseLength = base ? base->length() : 0;
  _offset = offset < baseLength ? offset : baseLength;
  _length = length < baseLength - _offset ? length : baseLength - _offset;
  _base = std::move(base);
}

StringStorageIterator SubstringStorage::beginIterator() const {
  StringStorageIterator iterator;
  if (!_base) {
    return iterator;
  }
  iterator = _base->beginIterator();
  _base->advanceIterator(iterator, static_cast<int64_t>(_offset));
  // The index counts from the window's start, while the iterator's other fields stay those of the
  // base.
  iterator.index = 0;
  return iterator;
}

StringStorageIterator SubstringStorage::endIterator() const {
  StringStorageIterator iterator;
  if (!_base) {
    return iterator;
  }
  iterator = _base->beginIterator();
  _base->advanceIterator(iterator, static_cast<int64_t>(_offset + _length));
  iterator.index = _length;
  return iterator;
}

void SubstringStorage::advanceIterator(StringStorageIterator& iterator, int64_t count) const {
  if (!_base) {
    return;
  }
  // Clamped to the window, so the base is never read outside it.
  if (count >= 0) {
    uint64_t const room = iterator.index < _length ? _length - iterator.index : 0;
    if (static_cast<uint64_t>(count) > room) {
      count = static_cast<int64_t>(room);
    }
  } else if (0 - static_cast<uint64_t>(count) > iterator.index) {
    count = -static_cast<int64_t>(iterator.index);
  }
  // The base expects its own index, so the offset is added for the call and taken off again
  // afterwards.
  iterator.index += _offset;
  _base->advanceIterator(iterator, count);
  iterator.index -= _offset;
}

void SubstringStorage::replaceCodepointsInRange(Range const&, StringStorageIterator&,
                                                StringStorageIterator const&,
                                                StringStorage const&) {
  panic(makeError("Cannot mutate a null storage"));
}

} // namespace hxc
