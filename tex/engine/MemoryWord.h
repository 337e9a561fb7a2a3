// hxt::memory_word, the 8-byte word of the engine's main memory, equivalents table, save stack
// and format file, with the integer widths of the TeX program's types.
//
// Plain data, no ownership, no threads. The views overlay the same 8 bytes (little-endian):
//   bytes 0-3: cint / sc (integer, scaled), gr (32-bit float), hh.rh (the link field)
//   bytes 4-7: hh.lh (the info field), or hh.b0 (type, bytes 4-5) and hh.b1 (subtype, bytes 6-7)
//   qqqq.b0..b3: the four 16-bit quarters, b2 and b3 being the bytes of hh.b0 and hh.b1.
//   bytes 0-7: glue, the double-precision glue ratio of a box (its glue word holds nothing else),
//   so that its figures round as pdftex's do.
// So info = subtype * 65536 + (type as unsigned 16 bits). Writing cint, sc, gr or hh.rh touches
// bytes 0-3 only; copying a whole word copies all 8 bytes. Format files and engine images store
// these bytes raw, so the layout must not change.
//
// The views are members of one union and are read through a view other than the one last
// written; g++ and clang define that (type punning through unions), and the engine relies on it
// everywhere a node field is reinterpreted, exactly as the published program's variant record.
#pragma once

#include <cstdint>

namespace hxt {

// Widths of the published program's integer types in this engine. Scaled values are plain
// int32_t (hxt::scaled names the namespace of the scaled-arithmetic helpers).
using halfword = int32_t;
using quarterword = int16_t;
using pointer = int32_t;
using small_number = int8_t;
using glue_ratio = double;

struct two_halves {
  halfword rh;
  union {
    halfword lh;
    struct {
      quarterword b0;
      quarterword b1;
    };
  };
};

struct four_quarters {
  quarterword b0;
  quarterword b1;
  quarterword b2;
  quarterword b3;
};

union memory_word {
  two_halves hh;
  four_quarters qqqq;
  int32_t cint;
  int32_t sc;
  float gr;
  glue_ratio glue;
  // All eight bytes at once: for clearing and comparing words, never as a number.
  uint64_t bits;
};

static_assert(sizeof(glue_ratio) == 8 && sizeof(memory_word) == 8, "format files and engine images store 8-byte words");
static_assert(sizeof(two_halves) == 8 && sizeof(four_quarters) == 8);

} // namespace hxt
