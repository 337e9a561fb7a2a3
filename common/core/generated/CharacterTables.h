// Declarations of the generated character data in CharacterTables.cpp (letter ranges and the
// pairs of the seven equivalency tables); see tools/generate_character_tables.py.
//
// Read-only constant data; safe to read from any thread.
#pragma once

#include <cstddef>

#include "common/core/CharacterSet.h"

namespace hxc::generated {

// The letter set's range table, closed by the entry {-1, -1}.
extern CharacterSetRange const kLetterCharacterRanges[];

inline constexpr std::size_t kEquivalencyTableCount = 7;
// Pairs (first, second) of BMP code points, table after table in this order: case and
// diacritic, case and diacritic and width, case and width, diacritic and width, case,
// diacritic, width. kEquivalencyTableSizes counts the pairs of each table.
extern char16_t const kEquivalencyPairs[];
extern std::size_t const kEquivalencyTableSizes[kEquivalencyTableCount];

} // namespace hxc::generated
