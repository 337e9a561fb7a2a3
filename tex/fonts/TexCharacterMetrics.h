// hxt::TexCharacterMetrics, hxt::TexWordMetrics, hxt::CharacterInsets: the metric records that
// typeset fonts hand to the engine, all lengths in scaled points.
//
// Plain values, copied freely. The shared empty instruction and default metrics are immutable
// constants that live for the whole process, so references to them may be kept and read from
// any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "tex/fonts/LigKernInstruction.h"

namespace hxt {

// One character of a font at the font's size.
struct TexCharacterMetrics {
  bool exists = false;
  int64_t italicCorrection = 0;
  int64_t width = 0;
  int64_t depth = 0;
  int64_t height = 0;
  CharacterTag tag = CharacterTag::None;
  // Charlist successor, kInvalidCharacterCode when none.
  char32_t nextCharacter = kInvalidCharacterCode;
  ExtensibleRecipe recipe;
  // The character's lig/kern steps, kerns already scaled to the font's size.
  std::vector<LigKernInstruction> ligKernProgram;
  // Bit c % 64 is clear when no step of ligKernProgram is for following character c: most pairs
  // have no step, and are answered without the scan. All bits set (scan) until
  // noteFollowingCharacters is called once the program is filled in.
  uint64_t followingCharacters = ~uint64_t(0);

  // Sets followingCharacters from ligKernProgram.
  void noteFollowingCharacters();
  // False when the program has no step for following character c.
  [[nodiscard]] bool mayHaveStepFor(char32_t c) const { return ((followingCharacters >> (c & 63)) & 1) != 0; }

  // The first step of the program for that following character; the shared empty instruction
  // (type none) when there is none.
  [[nodiscard]] LigKernInstruction const& ligKernInstructionForFollowingChar(char32_t c) const;

  // The shared instruction of type none.
  [[nodiscard]] static LigKernInstruction const& emptyLigKernInstruction();
  // The shared metrics of a character the font does not have: everything at its default.
  [[nodiscard]] static TexCharacterMetrics const& defaultMetrics();
};

// A font's metrics of the codes first..first+count-1 as one array, each entry exactly what the
// font answers for its code; count 0 when the font keeps no such array. Valid while the font
// lives.
struct CharacterMetricsTable {
  TexCharacterMetrics const* entries = nullptr;
  char32_t first = 0;
  uint32_t count = 0;
};

// A native-font word measured as one shaped line.
struct TexWordMetrics {
  int64_t width = 0;
  int64_t depth = 0;
  int64_t height = 0;
};

// Where a character's ink lies relative to its box; all 0 when the font cannot tell.
struct CharacterInsets {
  // From the origin to the left edge of the ink.
  int64_t left = 0;
  // Top of the ink above the baseline.
  int64_t top = 0;
  // The advance minus the right edge of the ink.
  int64_t right = 0;
  // Bottom of the ink below the baseline.
  int64_t bottom = 0;
};

} // namespace hxt
