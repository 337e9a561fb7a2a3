// hxc::CharacterSet: a set of Unicode code points with a one-bit-per-code-point membership test,
// and the six predefined sets shared by the whole process.
//
// A CharacterSet is a plain value: a copy holds its own members, flag and bitmap and carries no
// lock. The predefined sets are built once (on first use, under the thread-safe static
// initialiser, and forced during static initialisation) and are then only read, from any thread.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace hxc {

class String;

// One entry of a static range table. A table ends at the first entry whose first code point or
// count is negative; at most kMaximumEntries entries are read.
struct CharacterSetRange {
  static constexpr int kMaximumEntries = 1000;

  int32_t firstCodepoint;
  int32_t count; // 0 adds nothing
};

class CharacterSet {
public:
  // No members, not inverted: nothing is a member.
  CharacterSet();
  // The code points of the text (repeats collapse).
  explicit CharacterSet(String const& characters);
  // Every code point of every range of the table (see CharacterSetRange for where it ends).
  explicit CharacterSet(CharacterSetRange const* table);

  // A single bit test; a code point beyond the bitmap answers with the inverse flag.
  [[nodiscard]] bool isMember(char32_t codepoint) const {
    uint32_t const value = codepoint;
    if (value < _bitCount) {
      return (_bitmap[value >> 6] >> (value & 63)) & 1;
    }
    return _hasMembersBeyondBitmap ? _isMemberBeyondBitmap(value) : _inverse;
  }

  // A copy whose members also hold the other's members. Both sets must have the same inverse
  // flag: merging sets with different flags is a programming error and panics.
  [[nodiscard]] CharacterSet setMergingSet(CharacterSet const& other) const;
  // These act on the member list: on an inverted set, including a code point removes it from
  // the effective contents and excluding adds it.
  [[nodiscard]] CharacterSet similarSetIncludingCharacters(std::set<uint32_t> const& codepoints) const;
  [[nodiscard]] CharacterSet similarSetExcludingCharacters(std::set<uint32_t> const& codepoints) const;
  // The same members with the inverse flag flipped: the complement.
  [[nodiscard]] CharacterSet inverseSet() const;

  // Rebuilds the bitmap from the members and the flag. Every operation above calls it after a
  // change, so the bitmap always agrees with them (invariant 1 below).
  void generateBitmap();

  [[nodiscard]] bool isInverted() const { return _inverse; }
  // The number of listed code points (not of the effective contents of an inverted set).
  [[nodiscard]] uint64_t memberCount() const;

  // Tab and space only.
  [[nodiscard]] static CharacterSet const& whitespaceSet();
  // U+000A to U+000D, U+0085, U+2028, U+2029.
  [[nodiscard]] static CharacterSet const& newlineSet();
  [[nodiscard]] static CharacterSet const& whitespaceNewlineSet();
  // Letters, combining marks and non-decimal numbers (Unicode 5.2 categories L*, M*, Nl, No).
  [[nodiscard]] static CharacterSet const& letterCharacterSet();
  // U+0030 to U+0039.
  [[nodiscard]] static CharacterSet const& digitCharacterSet();
  // The combining diacritical mark blocks.
  [[nodiscard]] static CharacterSet const& combiningCharacterSet();

  // Code points from here on are never valid Unicode; the bitmap stops here so that a stray
  // value near 2^32 cannot make it half a gigabyte.
  static constexpr uint32_t kBitmapLimit = 0x110000;

private:
  [[nodiscard]] bool _isMemberBeyondBitmap(uint32_t codepoint) const;

  // Invariants:
  // 1. _bitCount is 0 when there are no members, else the largest member + 1 but at most
  //    kBitmapLimit; bit i of _bitmap (i < _bitCount) is 1 exactly when (i is a member)
  //    differs from _inverse.
  // 2. _hasMembersBeyondBitmap is true exactly when some member is kBitmapLimit or more; only
  //    then does a code point past the bitmap need the member list.
  // 3. _members is sorted, its closed intervals [first, last] neither overlap nor touch.
  std::vector<std::pair<uint32_t, uint32_t>> _members;
  bool _inverse = false;
  std::vector<uint64_t> _bitmap;
  uint32_t _bitCount = 0;
  bool _hasMembersBeyondBitmap = false;
};

} // namespace hxc
