// zd::FuzzyBool: a three-valued truth value and its merge zd::FuzzyOr, with which the LaTeX
// analysis combines what several scopes say about a typesetting requirement.
//
// Plain values; any thread.
#pragma once

#include <cstdint>

namespace zd {

// The underlying type is fixed, so values outside the three named ones can be held (they
// arrive from stored records); FuzzyOr reads every such value as "yes".
enum FuzzyBool : int32_t {
  FuzzyNo = 0,        // the requirement is suppressed
  FuzzyUndecided = 1, // nothing was said; the state of a requirement never set
  FuzzyYes = 2,       // the requirement is present
};

// A definite answer beats an undecided one, and yes beats no: yes when either is yes (or
// out of range), else no when either is no, else undecided. Symmetric.
[[nodiscard]] constexpr FuzzyBool FuzzyOr(FuzzyBool a, FuzzyBool b) {
  auto const isYes = [](FuzzyBool v) { return v != FuzzyNo && v != FuzzyUndecided; };
  if (isYes(a) || isYes(b)) {
    return FuzzyYes;
  }
  if (a == FuzzyNo || b == FuzzyNo) {
    return FuzzyNo;
  }
  return FuzzyUndecided;
}

} // namespace zd
