// hxc::CharacterSet: member intervals, the membership bitmap and the predefined sets.
#include "common/core/CharacterSet.h"

#include <algorithm>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "common/core/generated/CharacterTables.h"

namespace hxc {

namespace {

using Interval = std::pair<uint32_t, uint32_t>;

// Sorts closed intervals and joins those that overlap or touch (invariant 3).
std::vector<Interval> normalised(std::vector<Interval> intervals) {
  // Ordering by first code point means that only the last interval of the result can meet the next
  // one, so a single pass is enough.
  std::sort(intervals.begin(), intervals.end());
  std::vector<Interval> result;
  result.reserve(intervals.size());
  for (Interval const& interval : intervals) {
    if (!result.empty() && result.back().second != UINT32_MAX &&
        interval.first <= result.back().second + 1) {
      // The later interval may end earlier: [10, 20] followed by [12, 15] must stay [10, 20].
      result.back().second = std::max(result.back().second, interval.second);
    } else {
      result.push_back(interval);
    }
  }
  return result;
}

// Runs of consecutive code points of a sorted list, as closed intervals.
std::vector<Interval> intervalsOf(std::set<uint32_t> const& codepoints) {
  std::vector<Interval> intervals;
  for (uint32_t codepoint : codepoints) {
    // The set iterates in ascending order without repeats, so 65, 66, 67, 97 become [65, 67] and
    // [97, 97], which already satisfies invariant 3.
    if (!intervals.empty() && intervals.back().second + 1 == codepoint) {
      intervals.back().second = codepoint;
    } else {
      intervals.emplace_back(codepoint, codepoint);
    }
  }
  return intervals;
}

// Sets (value true) or clears bits first..last of the bitmap, a word at a time where it can.
void fillBits(std::vector<uint64_t>& bitmap, uint32_t first, uint32_t last, bool value) {
  uint32_t bit = first;
  while (bit <= last) {
    uint64_t& word = bitmap[bit >> 6];
    uint32_t const offset = bit & 63;
    uint32_t const count = std::min<uint32_t>(64 - offset, last - bit + 1);
    // Shifting a 64-bit value by 64 is undefined, so a full word gets its own mask. For bits
    // 60..70 the first round has offset 60 and count 4, the second offset 0 and count 7 (mask
    // 0x7F).
    uint64_t const mask = count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1) << offset;
    word = value ? (word | mask) : (word & ~mask);
    // Leaves before the increment, which would wrap to 0 if last were UINT32_MAX and keep the loop
    // running.
    if (last - bit + 1 <= count) {
      break;
    }
    bit += count;
  }
}

// The predefined sets are built during static initialisation, in this order, so that no
// thread ever waits on their first use.
[[maybe_unused]] bool const kPredefinedSetsBuilt = [] {
  (void)CharacterSet::whitespaceSet();
  (void)CharacterSet::newlineSet();
  (void)CharacterSet::whitespaceNewlineSet();
  (void)CharacterSet::letterCharacterSet();
  (void)CharacterSet::digitCharacterSet();
  (void)CharacterSet::combiningCharacterSet();
  return true;
}();

} // namespace

CharacterSet::CharacterSet() { generateBitmap(); }

CharacterSet::CharacterSet(String const& characters) {
  std::set<uint32_t> codepoints;
  characters.iterateOverCodepoints(Range(0, characters.length()), [&](uint64_t, char32_t c) {
    codepoints.insert(c);
    return true;
  });
  _members = intervalsOf(codepoints);
  generateBitmap();
}

CharacterSet::CharacterSet(CharacterSetRange const* table) {
  std::vector<Interval> intervals;
  // A null table gives an empty set.
  for (int i = 0; table != nullptr && i < CharacterSetRange::kMaximumEntries; ++i) {
    CharacterSetRange const& entry = table[i];
    if (entry.firstCodepoint < 0 || entry.count < 0) {
      break;
    }
    if (entry.count > 0) {
      // Both fit in 32 bits unsigned: each is at most 2^31 - 1.
      uint32_t const first = static_cast<uint32_t>(entry.firstCodepoint);
      // The count becomes a closed end, hence the - 1: {0x000A, 4} is stored as [0x0A, 0x0D].
      intervals.emplace_back(first, first + static_cast<uint32_t>(entry.count) - 1);
    }
  }
  // Table entries may come in any order and may overlap; the bitmap and the binary search both
  // need them sorted.
  _members = normalised(std::move(intervals));
  generateBitmap();
}

CharacterSet CharacterSet::setMergingSet(CharacterSet const& other) const {
  if (_inverse != other._inverse) {
    panic(makeError("Cannot merge sets with different inverse flags"));
  }
  CharacterSet result(*this);
  // The result is a separate copy, so the inserted range never points into the vector that is
  // growing, even when a set is merged with itself. For two inverted sets the joined lists
  // describe the code points that both of them contain.
  result._members.insert(result._members.end(), other._members.begin(), other._members.end());
  result._members = normalised(std::move(result._members));
  result.generateBitmap();
  return result;
}

CharacterSet CharacterSet::similarSetIncludingCharacters(std::set<uint32_t> const& codepoints) const {
  CharacterSet result(*this);
  std::vector<Interval> added = intervalsOf(codepoints);
  result._members.insert(result._members.end(), added.begin(), added.end());
  result._members = normalised(std::move(result._members));
  result.generateBitmap();
  return result;
}

CharacterSet CharacterSet::similarSetExcludingCharacters(std::set<uint32_t> const& codepoints) const {
  CharacterSet result(*this);
  std::vector<Interval> kept;
  for (Interval interval : _members) {
    // Cut every removed code point inside this interval out of it, left to right.
    auto removed = codepoints.lower_bound(interval.first);
    // Says whether anything of the interval is left after the last cut. Removing 10, 15 and 20
    // from [10, 20] keeps [11, 14] and [16, 19] and ends with open false.
    bool open = true;
    for (; removed != codepoints.end() && *removed <= interval.second; ++removed) {
      if (*removed > interval.first) {
        kept.emplace_back(interval.first, *removed - 1);
      }
      if (*removed == interval.second) {
        open = false;
        break;
      }
      interval.first = *removed + 1;
    }
    if (open) {
      kept.push_back(interval);
    }
  }
  // Needs no normalising: the pieces are produced in order, and at least one removed code point
  // separates neighbours cut from the same interval.
  result._members = std::move(kept);
  result.generateBitmap();
  return result;
}

CharacterSet CharacterSet::inverseSet() const {
  CharacterSet result(*this);
  result._inverse = !_inverse;
  // The bits store the final answer with the flag already applied, so flipping the flag alone
  // would leave isMember answering for the old set.
  result.generateBitmap();
  return result;
}

void CharacterSet::generateBitmap() {
  _bitmap.clear();
  _bitCount = 0;
  _hasMembersBeyondBitmap = false;
  // With _bitCount left at 0, isMember falls through to the inverse flag: nothing is a member, or
  // everything if inverted.
  if (_members.empty()) {
    return;
  }
  uint32_t const largest = _members.back().second;
  _hasMembersBeyondBitmap = largest >= kBitmapLimit;
  _bitCount = _hasMembersBeyondBitmap ? kBitmapLimit : largest + 1;
  // Starts with every bit giving the answer for a non-member; the loop then writes the opposite
  // for the members. For the ten digits the largest is 0x39, so 58 bits are needed and one word is
  // allocated.
  _bitmap.assign((_bitCount + 63) / 64, _inverse ? ~uint64_t{0} : 0);
  for (Interval const& interval : _members) {
    if (interval.first >= _bitCount) {
      break;
    }
    // Clipped to the bitmap because fillBits does no bounds check; members past the limit are
    // found through the list.
    fillBits(_bitmap, interval.first, std::min(interval.second, _bitCount - 1), !_inverse);
  }
}

uint64_t CharacterSet::memberCount() const {
  uint64_t count = 0;
  for (Interval const& interval : _members) {
    // Widened before the subtraction, so that [0, UINT32_MAX] counts 2^32 and not 0.
    count += uint64_t{interval.second} - interval.first + 1;
  }
  return count;
}

bool CharacterSet::_isMemberBeyondBitmap(uint32_t codepoint) const {
  // Finds the first interval that starts after the code point; as intervals are sorted and
  // disjoint, only the one before it can hold the value. With [0x110000, 0x110005] as the last
  // interval, 0x110003 is listed and 0x110010 is not.
  auto next = std::upper_bound(_members.begin(), _members.end(), codepoint,
                               [](uint32_t value, Interval const& interval) {
                                 return value < interval.first;
                               });
  bool const listed = next != _members.begin() && std::prev(next)->second >= codepoint;
  return listed != _inverse;
}

// The shared sets are made once and never destroyed: work on other threads (a background
// reparse, a queue's worker) may still read them while the process exits.
CharacterSet const& CharacterSet::whitespaceSet() {
  static CharacterSet const& set = *new CharacterSet(String("\t "));
  return set;
}

CharacterSet const& CharacterSet::newlineSet() {
  static CharacterSetRange const table[] = {{0x000A, 4}, {0x0085, 1}, {0x2028, 2}, {-1, -1}};
  static CharacterSet const& set = *new CharacterSet(table);
  return set;
}

CharacterSet const& CharacterSet::whitespaceNewlineSet() {
  // Both sources are built on demand by their own functions and neither is inverted, so the merge
  // cannot panic.
  static CharacterSet const& set = *new CharacterSet(whitespaceSet().setMergingSet(newlineSet()));
  return set;
}

CharacterSet const& CharacterSet::letterCharacterSet() {
  static CharacterSet const& set = *new CharacterSet(generated::kLetterCharacterRanges);
  return set;
}

CharacterSet const& CharacterSet::digitCharacterSet() {
  // The trailing 0 repeats the first digit; members collapse, so the set holds ten.
  static CharacterSet const& set = *new CharacterSet(String("01234567890"));
  return set;
}

CharacterSet const& CharacterSet::combiningCharacterSet() {
  // The second number is a count, not a last code point: {0x20D0, 33} ends at U+20F0. The largest
  // member is U+FE2F, which makes the bitmap 1017 words, about 8 KB.
  static CharacterSetRange const table[] = {{0x0300, 0x70}, {0x1AB0, 15}, {0x1DC0, 0x40},
                                            {0x20D0, 33},   {0xFE20, 16}, {-1, -1}};
  static CharacterSet const& set = *new CharacterSet(table);
  return set;
}

} // namespace hxc
