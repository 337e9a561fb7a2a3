// hxc::CharacterCompareOptions and the equivalency tables built from the generated pair array.
#include "common/core/CharacterCompareOptions.h"

#include <array>

#include "common/core/generated/CharacterTables.h"

namespace hxc {

namespace {

// Positions of the tables in the generated array.
enum TableIndex : std::size_t {
  kCaseDiacritic = 0,
  kCaseDiacriticWidth = 1,
  kCaseWidth = 2,
  kDiacriticWidth = 3,
  kCase = 4,
  kDiacritic = 5,
  kWidth = 6,
};

std::array<CharacterEquivalencyTable, generated::kEquivalencyTableCount> buildTables() {
  char16_t const* pairs[generated::kEquivalencyTableCount];
  char16_t const* next = generated::kEquivalencyPairs;
  for (std::size_t i = 0; i < generated::kEquivalencyTableCount; ++i) {
    pairs[i] = next;
    next += 2 * generated::kEquivalencyTableSizes[i];
  }
  auto const table = [&](std::size_t i) {
    return CharacterEquivalencyTable(pairs[i], generated::kEquivalencyTableSizes[i]);
  };
  return {table(0), table(1), table(2), table(3), table(4), table(5), table(6)};
}

CharacterEquivalencyTable const& table(TableIndex index) {
  static std::array<CharacterEquivalencyTable, generated::kEquivalencyTableCount> const tables =
      buildTables();
  return tables[index];
}

} // namespace

std::unordered_set<uint32_t> const& CharacterEquivalencyTable::pairs() const {
  std::call_once(_built, [this] {
    _pairs.max_load_factor(1.0f);
    _pairs.reserve(_sourceCount);
    for (std::size_t i = 0; i < _sourceCount; ++i) {
      // A pair already present is skipped by the set itself.
      _pairs.insert((uint32_t{_source[2 * i]} << 16) | uint32_t{_source[2 * i + 1]});
    }
  });
  return _pairs;
}

CharacterEquivalencyTable const& kCharacterCaseDiacriticEquivalencyTable = table(kCaseDiacritic);
CharacterEquivalencyTable const& kCharacterCaseDiacriticWidthEquivalencyTable =
    table(kCaseDiacriticWidth);
CharacterEquivalencyTable const& kCharacterCaseWidthEquivalencyTable = table(kCaseWidth);
CharacterEquivalencyTable const& kCharacterDiacriticWidthEquivalencyTable = table(kDiacriticWidth);
CharacterEquivalencyTable const& kCharacterCaseEquivalencyTable = table(kCase);
CharacterEquivalencyTable const& kCharacterDiacriticEquivalencyTable = table(kDiacritic);
CharacterEquivalencyTable const& kCharacterWidthEquivalencyTable = table(kWidth);

bool CharacterCompareOptions::areEquivalent(char32_t first, char32_t second) const {
  if (first == second) {
    return true;
  }
  if (caseSensitive && diacriticSensitive && widthSensitive) {
    return false;
  }
  if (first < 0x80 && second < 0x80) {
    // Two ASCII code points are only ever paired by case, and then exactly as letters that
    // differ in case; this spares the hash look-ups on the commonest text.
    auto const lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; };
    return !caseSensitive && lower(first) == lower(second);
  }
  // Narrow tables first: the combined tables leave out most pairs the narrow ones hold.
  if (!caseSensitive && table(kCase).contains(first, second)) {
    return true;
  }
  if (!diacriticSensitive && table(kDiacritic).contains(first, second)) {
    return true;
  }
  if (!widthSensitive && table(kWidth).contains(first, second)) {
    return true;
  }
  if (!caseSensitive && !diacriticSensitive && table(kCaseDiacritic).contains(first, second)) {
    return true;
  }
  if (!caseSensitive && !widthSensitive && table(kCaseWidth).contains(first, second)) {
    return true;
  }
  if (!diacriticSensitive && !widthSensitive && table(kDiacriticWidth).contains(first, second)) {
    return true;
  }
  return !caseSensitive && !diacriticSensitive && !widthSensitive &&
         table(kCaseDiacriticWidth).contains(first, second);
}

} // namespace hxc
