// hxt::ligatureProgramsTerminate: proves that no pair of characters sends a TFM font's ligature
// programs round in a cycle (TeX's main loop would never finish such a word).
//
// Pure function over a filled TFMFile; no state.
#pragma once

namespace hxt {

class TFMFile;

// True when, for every pair (x, y) of a character (or the left boundary) and a following
// character, applying ligatures that stay within the pair ends. Uses the characters' programs and
// the left-boundary program as the file holds them.
[[nodiscard]] bool ligatureProgramsTerminate(TFMFile const& file);

} // namespace hxt
