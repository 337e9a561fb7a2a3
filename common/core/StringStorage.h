// hxc::StringStorage: the abstract storage behind a hxc::String, and its iterator value.
//
// A storage is owned by a shared pointer made for its concrete kind (the interface therefore
// has no virtual destructor). Read-only kinds may be read from several threads at once; the
// mutable kinds (UTF-32 and the one-byte kind) are only written while a single String holds
// them.
#pragma once

#include <cstdint>

#include "common/core/Range.h"

namespace hxc {

// A position within one storage. Only iterators of the same storage are compared.
class StringStorageIterator {
public:
  bool operator!=(StringStorageIterator const& other) const { return index != other.index; }
  bool operator==(StringStorageIterator const& other) const { return index == other.index; }

  uint64_t index = 0;              // code-point index within the storage
  char32_t currentCodepoint = 0;   // the code point at index (left alone at the end)
  uint64_t position = 0;           // byte offset, used by the UTF-8 storage only
};

class StringStorage {
public:
  [[nodiscard]] virtual uint64_t length() const = 0;
  [[nodiscard]] virtual StringStorageIterator beginIterator() const = 0;
  [[nodiscard]] virtual StringStorageIterator endIterator() const = 0;
  // Moves by count code points (negative moves back) and refills the current code point.
  // Every kind stops at its ends instead of moving outside the text.
  virtual void advanceIterator(StringStorageIterator& iterator, int64_t count) const = 0;
  [[nodiscard]] virtual bool isMutable() const = 0;
  // Replaces the code points of range by those of source from begin (inclusive) to end
  // (exclusive), advancing begin through source as it reads.
  virtual void replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                        StringStorageIterator const& end,
                                        StringStorage const& source) = 0;

protected:
  // The index count code points on from index (back when negative), kept within [0, end]: the
  // move of an array-backed kind's iterator, where index end reads the terminator.
  [[nodiscard]] static uint64_t clampedIndex(uint64_t index, int64_t count, uint64_t end) {
    if (count >= 0) {
      uint64_t const step = static_cast<uint64_t>(count);
      return index > end || step > end - index ? end : index + step;
    }
    uint64_t const step = 0 - static_cast<uint64_t>(count);
    return step > index ? 0 : index - step;
  }

  StringStorage() = default;
  StringStorage(StringStorage const&) = default;
  StringStorage& operator=(StringStorage const&) = default;
  // Not virtual on purpose: the owning shared pointer destroys the concrete kind.
  ~StringStorage() = default;
};

} // namespace hxc
