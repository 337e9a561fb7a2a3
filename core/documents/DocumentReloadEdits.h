// zd::documentReloadEdits: the few edits that turn a document's text into the text its file
// holds after another program changed it, so that a reload is applied as edits through the
// editor (the caret, the scroll position, the highlight states and the locations outside them
// stay) rather than as the replacement of the whole text.
//
// The difference is found line by line and then within the changed lines (the collaboration
// diff, zdc::DiffEngine), bounded in time; past the bound, or when the changes are many, the
// stretch from the first to the last change is one replacement. Pure; any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

// (a range of the old text, the text that replaces it), in the order of the text; the ranges
// do not overlap and each is of the old text, so they apply from the last to the first.
using DocumentTextEdits = std::vector<std::pair<hxc::Range, hxc::String>>;

inline constexpr float kDocumentReloadDiffSeconds = 0.1f;
inline constexpr size_t kDocumentReloadMostEdits = 32;

// Empty when the texts are equal.
[[nodiscard]] DocumentTextEdits documentReloadEdits(hxc::String const& from, hxc::String const& to,
                                                    float seconds = kDocumentReloadDiffSeconds,
                                                    size_t mostEdits = kDocumentReloadMostEdits);

} // namespace zd
