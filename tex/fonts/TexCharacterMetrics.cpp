// hxt::TexCharacterMetrics: the lig/kern lookup and the shared constant records.
#include "tex/fonts/TexCharacterMetrics.h"

namespace hxt {

LigKernInstruction const& TexCharacterMetrics::ligKernInstructionForFollowingChar(char32_t c) const {
  for (LigKernInstruction const& instruction : ligKernProgram) {
    if (instruction.followingChar() == c) {
      return instruction;
    }
  }
  return emptyLigKernInstruction();
}

LigKernInstruction const& TexCharacterMetrics::emptyLigKernInstruction() {
  static LigKernInstruction const empty;
  return empty;
}

TexCharacterMetrics const& TexCharacterMetrics::defaultMetrics() {
  static TexCharacterMetrics const metrics;
  return metrics;
}

} // namespace hxt
