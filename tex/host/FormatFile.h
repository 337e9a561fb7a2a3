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

namespace hxc {
class Data;
}

namespace hxt {

// The first and the last check value of the layout.
constexpr int32_t kFormatCheckValueStart = 375429138; // 0x16609812
constexpr int32_t kFormatCheckValueEnd = 69069;
// Raised whenever the layout, the meaning of an item or a table the format carries (the
// built-in strings, the primitives) changes: a format of another build is refused.
constexpr int32_t kFormatVersion = 4;
// The character mode recorded in the header.
constexpr int32_t kFormatMode8Bit = 0;
constexpr int32_t kFormatModeUnicode = 1;
// The trailer: the length int and the two checksum ints.
constexpr size_t kFormatTrailerBytes = 12;

// The checksum: FNV-1a's step over the bytes taken eight at a time (little-endian), each step
// followed by an xor-shift, in four lanes that take the eight-byte groups in turn (so that a
// processor works on the four at once: the sum of a LaTeX format's twenty megabytes is checked at
// every start); then the lanes are folded into the first with the same step, and the bytes left
// over after the last whole round of four groups are taken into it as groups of eight, then one
// at a time. Every step is a bijection of its lane's value, so a change confined to one
// eight-byte group always changes the result. Fewer than 32 bytes use the first lane alone.
constexpr uint64_t kFormatChecksumSeed = 14695981039346656037ull;

// The checksum of bytes that arrive in pieces (the dump writes the format as it goes): the same
// value as formatChecksum of all of them at once.
class FormatChecksum {
public:
  void add(uint8_t const* bytes, size_t count) {
    if (_pendingCount > 0) { // complete the round begun by an earlier piece
      size_t const take = count < kRound - _pendingCount ? count : kRound - _pendingCount;
      std::memcpy(_pending + _pendingCount, bytes, take);
      _pendingCount += take;
      bytes += take;
      count -= take;
      if (_pendingCount < kRound) {
        return;
      }
      round(_pending);
      _pendingCount = 0;
    }
    for (; count >= kRound; bytes += kRound, count -= kRound) {
      round(bytes);
    }
    std::memcpy(_pending, bytes, count); // fewer than a round left
    _pendingCount = count;
  }

  [[nodiscard]] uint64_t value() const {
    uint64_t h = _lanes[0];
    if (_rounds > 0) {
      for (size_t lane = 1; lane < kLanes; ++lane) {
        h = step(h, _lanes[lane]);
      }
    }
    size_t at = 0;
    for (; at + 8 <= _pendingCount; at += 8) {
      h = step(h, word(_pending + at));
    }
    for (; at < _pendingCount; ++at) {
      h = (h ^ _pending[at]) * kPrime;
    }
    return h;
  }

private:
  static constexpr uint64_t kPrime = 1099511628211ull;
  static constexpr size_t kLanes = 4;
  static constexpr size_t kRound = 8 * kLanes;

  static uint64_t word(uint8_t const* group) {
    uint64_t value = 0;
    std::memcpy(&value, group, 8);
    return value;
  }
  static uint64_t step(uint64_t h, uint64_t value) {
    h = (h ^ value) * kPrime;
    return h ^ (h >> 29);
  }
  void round(uint8_t const* bytes) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      _lanes[lane] = step(_lanes[lane], word(bytes + 8 * lane));
    }
    ++_rounds;
  }

  uint64_t _lanes[kLanes] = {kFormatChecksumSeed, kFormatChecksumSeed ^ 0x9E3779B97F4A7C15ull,
                             kFormatChecksumSeed ^ 0x3C6EF372FE94F82Aull, kFormatChecksumSeed ^ 0xDAA66D2C7DDF743Full};
  uint64_t _rounds = 0;
  uint8_t _pending[kRound] = {};
  size_t _pendingCount = 0;
};

[[nodiscard]] inline uint64_t formatChecksum(uint8_t const* bytes, size_t count) {
  FormatChecksum checksum;
  checksum.add(bytes, count);
  return checksum.value();
}

// Whether the bytes end in a trailer that matches them (length and checksum). With the mapped
// Data they are (`source`), they are summed a span at a time, each span's pages read in together
// and given back once summed: the check never holds the whole format in memory.
[[nodiscard]] bool formatTrailerMatches(uint8_t const* bytes, size_t count, hxc::Data const* source = nullptr);
// Replaces the trailer of a format's bytes (or appends one when withTrailer is false) so that
// it matches the rest: for tests that change a format on purpose and want the load's item
// checks, not the checksum, to judge it.
void resealFormat(std::vector<uint8_t>& bytes, bool withTrailer = true);

} // namespace hxt
