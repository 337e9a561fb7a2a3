// hxt::walkCharlist: the bounded walk along a font's charlist (its chain of next larger
// characters) that delimiter building and accent enlarging share.
//
// A charlist of an 8-bit font holds each character code at most once, so a walk longer than 256
// steps has entered a cycle. The metric loader refuses such fonts, but the walk does not rely on
// it: whatever a font object answers, the walk stops after kCharlistWalkLimit characters, so a
// looping chain can never hang the conversion of a formula. Plain function, no state.
#pragma once

#include <cstdint>

namespace hxt {

constexpr int32_t kCharlistWalkLimit = 256;

// Calls visit(y) for y = c and then for each character visit answers, until visit answers a
// negative code (stop) or kCharlistWalkLimit characters have been visited.
template <typename Visit> void walkCharlist(int32_t c, Visit&& visit) {
  for (int32_t steps = 0; c >= 0 && steps < kCharlistWalkLimit; ++steps) {
    c = visit(c);
  }
}

} // namespace hxt
