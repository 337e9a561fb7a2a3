// The highlighter's per-character state as the text model keeps it: 64 bits, bytes 0 to 3 the
// sub-state, byte 4 the engine, byte 5 the syntax class, byte 6 two flags. The model only keeps
// the states in step with its text; the highlighter computes them. The names are the model's
// own, so that the highlighter's types can stand beside them until the two are joined.
#pragma once

#include <cstdint>

namespace zd {

using DocumentHighlightState = uint64_t;
// 0 plain text, 1 LaTeX, 2 BibTeX, 3 Markdown, 5 R.
using DocumentHighlighterEngine = uint32_t;
using DocumentSyntaxClass = uint8_t;

// Every byte zero: the state of a character not yet highlighted.
inline constexpr DocumentHighlightState kDocumentModelHighlightReset = 0;

[[nodiscard]] constexpr DocumentSyntaxClass documentHighlightSyntaxClass(DocumentHighlightState state) {
  return static_cast<DocumentSyntaxClass>((state >> 40) & 0xFF);
}

[[nodiscard]] constexpr DocumentHighlightState documentHighlightStateWithSyntaxClass(DocumentSyntaxClass syntaxClass) {
  return static_cast<DocumentHighlightState>(syntaxClass) << 40;
}

} // namespace zd
