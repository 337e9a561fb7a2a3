// hxc::Range: a span of code points (signed location, unsigned length).
//
// A plain value without virtual operations; copy it freely. No shared state, so any thread
// may use its own copies.
#pragma once

#include <cstdint>

namespace hxc {

class Range {
public:
  // Searches that find nothing answer with this value (location -1, length 0).
  static const Range kNotFound;

  constexpr Range() = default;
  constexpr Range(int64_t location, uint64_t length) : location(location), length(length) {}

  [[nodiscard]] constexpr int64_t rangeEnd() const {
    return static_cast<int64_t>(static_cast<uint64_t>(location) + length);
  }

  constexpr bool operator==(Range const& other) const {
    return location == other.location && length == other.length;
  }
  constexpr bool operator!=(Range const& other) const { return !(*this == other); }

  // Orders by location (signed), then by length (unsigned).
  constexpr bool operator<(Range const& other) const {
    if (location != other.location) {
      return location < other.location;
    }
    return length < other.length;
  }

  // The start compares signed and the ends unsigned, so an empty range at either end is inside.
  [[nodiscard]] constexpr bool contains(Range const& other) const {
    return other.location >= location &&
           static_cast<uint64_t>(other.rangeEnd()) <= static_cast<uint64_t>(rangeEnd());
  }

  // Ranges that only touch do not intersect; on false the out range is (0, 0).
  [[nodiscard]] constexpr bool intersection(Range const& other, Range& out) const {
    int64_t start = location > other.location ? location : other.location;
    int64_t end = rangeEnd() < other.rangeEnd() ? rangeEnd() : other.rangeEnd();
    if (end - start > 0) {
      out = Range(start, static_cast<uint64_t>(end - start));
      return true;
    }
    out = Range();
    return false;
  }

  [[nodiscard]] constexpr Range unionRange(Range const& other) const {
    int64_t start = location < other.location ? location : other.location;
    int64_t end = rangeEnd() > other.rangeEnd() ? rangeEnd() : other.rangeEnd();
    return Range(start, static_cast<uint64_t>(end - start));
  }

  int64_t location = 0;
  uint64_t length = 0;
};

inline constexpr Range Range::kNotFound{-1, 0};

} // namespace hxc
