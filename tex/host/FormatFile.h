// The engine's format file: its fixed numbers, its own additions to the published layout (the
// engine format version and the character mode in the header, a trailer with the file's length
// and a checksum of everything before it), and the checksum itself.
//
// Plain constants and pure functions, no state; any thread.
//
// The trailer follows the final check value 69069: one int with the file's whole length in
// bytes, then the 64-bit checksum (formatChecksum over every byte before it, the length included)
// as two ints, low half first. A load checks the length and the checksum before it reads anything
// else, so a format that is cut short or has a changed byte is refused at once; every item is
// checked again as it is read, so a format that passes the checksum but was written wrongly is
// refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hxt {

// The first and the last check value of the layout.
constexpr int32_t kFormatCheckValueStart = 375429138; // 0x16609812
constexpr int32_t kFormatCheckValueEnd = 69069;
// Raised whenever the layout, the meaning of an item or a table the format carries (the
// built-in strings, the primitives) changes: a format of another build is refused.
constexpr int32_t kFormatVersion = 2;
// The character mode recorded in the header.
constexpr int32_t kFormatMode8Bit = 0;
constexpr int32_t kFormatModeUnicode = 1;
// The trailer: the length int and the two checksum ints.
constexpr size_t kFormatTrailerBytes = 12;

// The checksum: FNV-1a's step over the bytes taken eight at a time (little-endian), each step
// followed by an xor-shift, then the bytes left over one at a time. Every step is a bijection of
// the running value, so a change confined to one eight-byte group always changes the result.
constexpr uint64_t kFormatChecksumSeed = 14695981039346656037ull;

// The checksum of bytes that arrive in pieces (the dump writes the format as it goes): the same
// value as formatChecksum of all of them at once.
class FormatChecksum {
public:
  void add(uint8_t const* bytes, size_t count) {
    while (count > 0 && _pendingCount > 0) { // complete the group begun by an earlier piece
      _pending[_pendingCount++] = *bytes++;
      --count;
      if (_pendingCount == 8) {
        step(_pending);
        _pendingCount = 0;
      }
    }
    for (; count >= 8; bytes += 8, count -= 8) {
      step(bytes);
    }
    while (count > 0) {
      _pending[_pendingCount++] = *bytes++;
      --count;
    }
  }

  [[nodiscard]] uint64_t value() const {
    uint64_t h = _h;
    for (size_t i = 0; i < _pendingCount; ++i) {
      h = (h ^ _pending[i]) * kPrime;
    }
    return h;
  }

private:
  static constexpr uint64_t kPrime = 1099511628211ull;

  void step(uint8_t const* group) {
    uint64_t word = 0;
    std::memcpy(&word, group, 8);
    _h = (_h ^ word) * kPrime;
    _h ^= _h >> 29;
  }

  uint64_t _h = kFormatChecksumSeed;
  uint8_t _pending[8] = {};
  size_t _pendingCount = 0;
};

[[nodiscard]] inline uint64_t formatChecksum(uint8_t const* bytes, size_t count) {
  FormatChecksum checksum;
  checksum.add(bytes, count);
  return checksum.value();
}

// Whether the bytes end in a trailer that matches them (length and checksum).
[[nodiscard]] bool formatTrailerMatches(uint8_t const* bytes, size_t count);
// Replaces the trailer of a format's bytes (or appends one when withTrailer is false) so that
// it matches the rest: for tests that change a format on purpose and want the load's item
// checks, not the checksum, to judge it.
void resealFormat(std::vector<uint8_t>& bytes, bool withTrailer = true);

} // namespace hxt
