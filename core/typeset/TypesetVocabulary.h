// The typesetting words the settings store: index ordering, the level of typeset issues
// reported, and where typesetting runs. Each with its conversion from a stored integer.
//
// Free functions, stateless; any thread.
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace zd {

enum IndexOrdering : int64_t { IndexOrderingWord = 1, IndexOrderingLetter = 2, IndexOrderingGerman = 3 };
enum TypesetIssueLevel : int64_t { TypesetIssueLevelErrors = 0, TypesetIssueLevelWarnings = 1, TypesetIssueLevelAll = 2 };
enum TypesetLocation : int64_t { TypesetLocationLocal = 0, TypesetLocationCloud = 1 };

// 2 and 3 stay; everything else gives 1.
[[nodiscard]] IndexOrdering IndexOrderingFromInteger(int64_t value);
[[nodiscard]] hxc::String IndexOrderingDescription(IndexOrdering ordering);
// 1 and 2 stay; everything else gives 0.
[[nodiscard]] TypesetIssueLevel TypesetIssueLevelFromInteger(int64_t value);
// 1 stays; everything else gives 0.
[[nodiscard]] TypesetLocation TypesetLocationFromInteger(int64_t value);

} // namespace zd
