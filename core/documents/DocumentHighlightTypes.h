// The highlighter's per-character state as the text model keeps it: 64 bits, bytes 0 to 3 the
// sub-state, byte 4 the engine, byte 5 the syntax class, byte 6 two flags. The model only keeps
// the states in step with its text; the highlighter computes them.
#pragma once

#include <cstdint>

using ZDHighlightState = uint64_t;
using ZDHighlighterEngine = uint32_t;
using ZDEditorSyntaxClass = uint8_t;

namespace zd {

// Every byte zero: the state of a character not yet highlighted.
inline constexpr ZDHighlightState kDocumentModelHighlightReset = 0;

[[nodiscard]] constexpr ZDEditorSyntaxClass documentHighlightSyntaxClass(ZDHighlightState state) {
  return static_cast<ZDEditorSyntaxClass>((state >> 40) & 0xFF);
}

[[nodiscard]] constexpr ZDHighlightState documentHighlightStateWithSyntaxClass(ZDEditorSyntaxClass syntaxClass) {
  return static_cast<ZDHighlightState>(syntaxClass) << 40;
}

} // namespace zd
