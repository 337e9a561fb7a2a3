// Grapheme-safe truncation of text to a width: the cut always falls between user-perceived
// characters (never inside a surrogate pair or a combining sequence), and the longest part that
// fits is found by binary search over those boundaries, so long paths and log lines cost
// O(log n) measurements rather than one per removed character.
//
// Threads: any (pure functions over the caller's predicate).
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace zd::ui {

// The grapheme boundaries of the text, from 0 to its length inclusive, ascending.
[[nodiscard]] std::vector<qsizetype> graphemeBoundaries(QString const& text);

// The largest boundary b (from the list) for which fits(b) holds, assuming fits is true for
// small b and false from some point on; the first boundary (0) when none fits.
[[nodiscard]] qsizetype largestFittingBoundary(std::vector<qsizetype> const& boundaries,
                                               std::function<bool(qsizetype)> const& fits);

inline constexpr char16_t kTruncationEllipsis[] = u"...";

// The leading part of text followed by "..." that fits (fits judges a whole candidate); the
// empty string when not even "..." fits. A text that fits whole comes back unchanged; a text
// that already ends in "..." loses those three characters before its own ellipsis is added.
[[nodiscard]] QString truncateTailToFit(QString const& text, std::function<bool(QString const&)> const& fits);
// "..." followed by the trailing part of text that fits; "..." alone when none does.
[[nodiscard]] QString truncateHeadToFit(QString const& text, std::function<bool(QString const&)> const& fits);

} // namespace zd::ui
