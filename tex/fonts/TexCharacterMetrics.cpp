// hxt::TexCharacterMetrics: the lig/kern lookup and the shared constant records.
#include "tex/fonts/TexCharacterMetrics.h"

namespace hxt {

// Run again after any change to ligKernProgram: the lookup never finds a step whose bit is still
// clear.
void TexCharacterMetrics::noteFollowingCharacters() {
  followingCharacters = 0;
  for (LigKernInstruction const& instruction : ligKernProgram) {
    // Codes 64 apart share a bit: a step for 65 sets bit 1, so 1 and 129 also go on to the scan.
    followingCharacters |= uint64_t(1) << (instruction.followingChar() & 63);
  }
}

LigKernInstruction const& TexCharacterMetrics::ligKernInstructionForFollowingChar(char32_t c) const {
  if (!mayHaveStepFor(c)) {
    return emptyLigKernInstruction();
  }
  for (LigKernInstruction const& instruction : ligKernProgram) {
    if (instruction.followingChar() == c) {
      return instruction;
    }
  }
  return emptyLigKernInstruction();
}

LigKernInstruction const& TexCharacterMetrics::emptyLigKernInstruction() {
  // The lookup returns a reference, so a miss needs an object that outlives the call.
  static LigKernInstruction const empty;
  return empty;
}

TexCharacterMetrics const& TexCharacterMetrics::defaultMetrics() {
  static TexCharacterMetrics const metrics;
  return metrics;
}

} // namespace hxt
