// Placing the cursor inside a source line from the text around a click in the typeset output.
#include "common/core/CharacterSet.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"

namespace zd {

namespace {

// Spaces, punctuation and accented letters vanish, so differences in markup and spacing do not
// spoil a comparison. Capitals are dropped, not lowered, which is why the line is lowercased
// before it is filtered.
hxc::String linePlacementFilter(hxc::String const& text) {
  static hxc::CharacterSet const kept(hxc::String("abcdefghijklmnopqrstuvwxyz0123456789"));
  return text.stringByKeepingOnlyCharactersIn(kept);
}

// Whether one side matches, and its length, which counts in the score whether or not it matched.
std::pair<bool, int64_t> linePlacementLeadingMatch(hxc::String const& before, hxc::String const& leading) {
  // The shorter string must be the tail of the longer: "thequick" against "quick" gives true and
  // 5, "ck" against "quick" true and 2. An empty side is refused, as it would match anything.
  if (before.length() > leading.length()) {
    return {before.hasSuffix(leading), static_cast<int64_t>(leading.length())};
  }
  return {before.length() != 0 && leading.hasSuffix(before), static_cast<int64_t>(before.length())};
}

// Mirror image of the leading match: here the shorter string must be the start of the longer.
std::pair<bool, int64_t> linePlacementTrailingMatch(hxc::String const& after, hxc::String const& trailing) {
  if (after.length() > trailing.length()) {
    return {after.hasPrefix(trailing), static_cast<int64_t>(trailing.length())};
  }
  return {after.length() != 0 && trailing.hasPrefix(after), static_cast<int64_t>(after.length())};
}

} // namespace

// Three outcomes: null and false when the line does not exist, the whole line and false when no
// place in it fits, an empty range at the place and true otherwise.
std::pair<std::shared_ptr<DocumentModelLocation>, bool>
DocumentModel::locationForLineLeadingStringTrailingString(int64_t line, hxc::String const& leading,
                                                          hxc::String const& trailing) {
  // Tested before the cast, which would turn -1 into a huge unsigned line number.
  if (line < 0) {
    return {nullptr, false};
  }
  hxc::Range const lineRange = contents().rangeOfLine(static_cast<unsigned long>(line));
  if (lineRange == hxc::Range::kNotFound) {
    return {nullptr, false};
  }
  auto whole = std::make_shared<DocumentModelLocation>();
  whole->safeInit(shared_from_this(), lineRange);
  hxc::String const filteredLeading = linePlacementFilter(leading);
  hxc::String const filteredTrailing = linePlacementFilter(trailing);
  if (lineRange.length == 0 || filteredLeading.length() == 0 || filteredTrailing.length() == 0) {
    return {whole, false};
  }
  hxc::String const text = substringWithRange(lineRange).lowercase();
  int64_t best = -1;
  int64_t chosen = -1;
  // Both sides are filtered again at each index, so the cost grows with the square of the line's
  // length.
  for (uint64_t i = 0; i < text.length(); ++i) {
    auto const [beforeMatches, beforeLength] =
        linePlacementLeadingMatch(linePlacementFilter(text.substringToIndex(i)), filteredLeading);
    auto const [afterMatches, afterLength] =
        linePlacementTrailingMatch(linePlacementFilter(text.substringFromIndex(i)), filteredTrailing);
    if (!beforeMatches && !afterMatches) {
      continue;
    }
    int64_t const score = beforeLength + afterLength;
    // Strictly greater, so the first of equal places wins: in "a b" with "a" and "b" around the
    // click, indexes 1 and 2 both score 2 and 1 is kept.
    if (score > best) {
      best = score;
      chosen = static_cast<int64_t>(i);
    }
  }
  if (chosen < 0) {
    return {whole, false};
  }
  auto point = std::make_shared<DocumentModelLocation>();
  point->safeInit(shared_from_this(), hxc::Range(lineRange.location + chosen, 0));
  return {point, true};
}

} // namespace zd
