// hxc::CharacterCompareOptions: whether two code points count as the same character when case,
// diacritics or character width are ignored; and the seven equivalency tables behind it.
//
// The options are a plain value. The tables are named during static initialisation, but each
// builds its hash set only when first asked (once, under std::call_once), so a process that never
// compares loosely never pays for them; after that they never change and are read from any
// thread without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace hxc {

// One read-only equivalency table: a hash set of ordered pairs (first, second) of distinct
// code points of the Basic Multilingual Plane. The order of a pair matters.
class CharacterEquivalencyTable {
public:
  // Keeps the pairs (static storage, `pairCount` pairs of two code units); reads them on first use.
  explicit CharacterEquivalencyTable(char16_t const* pairs, std::size_t pairCount)
      : _source(pairs), _sourceCount(pairCount) {}
  CharacterEquivalencyTable(CharacterEquivalencyTable const&) = delete;
  CharacterEquivalencyTable& operator=(CharacterEquivalencyTable const&) = delete;

  [[nodiscard]] bool contains(char32_t first, char32_t second) const {
    // Every pair is of BMP code points; anything else cannot be in a table.
    if (first > 0xFFFF || second > 0xFFFF) {
      return false;
    }
    return pairs().count((uint32_t{first} << 16) | uint32_t{second}) != 0;
  }
  [[nodiscard]] std::size_t size() const { return pairs().size(); }

private:
  [[nodiscard]] std::unordered_set<uint32_t> const& pairs() const;

  char16_t const* _source;
  std::size_t _sourceCount;
  mutable std::once_flag _built;
  mutable std::unordered_set<uint32_t> _pairs; // first << 16 | second, filled once by pairs()
};

// The tables, named by the options that must all be ignored for their pairs to count. The
// single-option ones are symmetric; the combined ones are not (see the generator,
// tools/generate_character_tables.py). The names are bound during static initialisation; a
// static initialiser elsewhere compares through areEquivalent, which never waits on them.
extern CharacterEquivalencyTable const& kCharacterCaseDiacriticEquivalencyTable;
extern CharacterEquivalencyTable const& kCharacterCaseDiacriticWidthEquivalencyTable;
extern CharacterEquivalencyTable const& kCharacterCaseWidthEquivalencyTable;
extern CharacterEquivalencyTable const& kCharacterDiacriticWidthEquivalencyTable;
extern CharacterEquivalencyTable const& kCharacterCaseEquivalencyTable;
extern CharacterEquivalencyTable const& kCharacterDiacriticEquivalencyTable;
extern CharacterEquivalencyTable const& kCharacterWidthEquivalencyTable;

class CharacterCompareOptions {
public:
  // All three true: only identical code points are equivalent.
  CharacterCompareOptions() = default;

  // Identical code points, or a pair held by a table whose options are all ignored. The pair
  // keeps its order: the receiver's code point first in substring search, the target's second.
  [[nodiscard]] bool areEquivalent(char32_t first, char32_t second) const;

  bool caseSensitive = true;
  bool diacriticSensitive = true;
  bool widthSensitive = true;
};

} // namespace hxc
