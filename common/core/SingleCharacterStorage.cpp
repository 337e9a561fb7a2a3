// hxc::SingleCharacterStorage: the one-code-point source of the String's mutations.
#include "common/core/SingleCharacterStorage.h"

#include "common/core/BaseError.h"

namespace hxc {

// Presents one code point as a string storage with two positions, 0 on the code point and 1 past
// it. The iterators carry the position and the code point, and moving one sets both as needed.
StringStorageIterator SingleCharacterStorage::beginIterator() const {
  StringStorageIterator iterator;
  iterator.currentCodepoint = _codepoint;
  return iterator;
}

StringStorageIterator SingleCharacterStorage::endIterator() const {
  StringStorageIterator iterator;
  iterator.index = 1;
  return iterator;
}

void SingleCharacterStorage::advanceIterator(StringStorageIterator& iterator, int64_t count) const {
  // Only index 0 and the end (1) exist.
  if (count > 0) {
    // Steps of any size stop at the end: 5 lands on 1 as well.
    iterator.index = 1;
  } else if (count < 0) {
    iterator.index = 0;
    // Restored because an iterator from endIterator() was never given the code point.
    iterator.currentCodepoint = _codepoint;
  }
}

void SingleCharacterStorage::replaceCodepointsInRange(Range const&, StringStorageIterator&,
                                                      StringStorageIterator const&,
                                                      StringStorage const&) {
  panic(makeError("SingleCharacterStorage::replaceCodepointsInRange(): "));
}

} // namespace hxc
