// The stepping protocol of the highlighter over a text with one cached state per character: the
// document model's highlight pass calls updateHighlightStates after every edit (with the states
// moved along with the edit by shiftHighlightStatesForEdit), and standalone texts are highlighted
// whole by highlightWholeText.
//
// Plain functions: the caller serialises passes over one state vector.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/Range.h"
#include "core/editor/CodepointTextSource.h"
#include "core/editor/HighlightStateBuffer.h"
#include "core/editor/HighlighterTypes.h"

namespace zd {

struct HighlightPassResult {
  // The characters stepped, from the start of the pass to the last stepped character inclusive;
  // (start, 0) when nothing was stepped.
  hxc::Range stepped;
  // Where the walk back over continuation characters stopped, before any further adjustment.
  int64_t continuationStart = 0;
};

// Re-highlights after the states of the dirty range went stale: walks back over continuation
// characters and to the backslash of a command whose switch text the edit may have completed, or
// as far as a code-language step looks ahead; steps every character of the dirty range, and goes
// on until a recomputed state equals the cached one. states must hold one state per character
// (it is resized to the text's length when it does not).
HighlightPassResult updateHighlightStates(CodepointTextSource const& text, std::vector<ZDHighlightState>& states,
                                          hxc::Range dirty, uint8_t engine, ZDHighlighterFileContext const& context);
// The same over a text model's gap buffer of states.
HighlightPassResult updateHighlightStates(CodepointTextSource const& text, HighlightStateBuffer& states,
                                          hxc::Range dirty, uint8_t engine, ZDHighlighterFileContext const& context);

// Keeps the cached states parallel to the text across an edit that replaced the range by
// newLength characters: the states of the replaced characters go, fresh reset states stand for
// the new ones. Returns the range to re-highlight (the new characters; an empty range at the
// edit for a pure deletion).
hxc::Range shiftHighlightStatesForEdit(std::vector<ZDHighlightState>& states, hxc::Range replaced,
                                       uint64_t newLength);

// 1 when LaTeX completion applies at the index (bit 1 of the flags of the state there, the index
// clamped to the last character), else 0. An empty text answers 1 exactly for the LaTeX engine.
[[nodiscard]] int latexCompletionTypeAtIndex(std::vector<ZDHighlightState> const& states, int64_t index,
                                             uint8_t engine);
[[nodiscard]] int latexCompletionTypeAtIndex(HighlightStateBuffer const& states, int64_t index, uint8_t engine);

// Every state of a text highlighted from the start with the engine (no cache, no early stop).
[[nodiscard]] std::vector<ZDHighlightState> highlightWholeText(CodepointTextSource const& text, uint8_t engine,
                                                               ZDHighlighterFileContext const& context);

// The syntax class of each character of a standalone string.
[[nodiscard]] std::vector<uint8_t> syntaxClassesOfText(hxc::String const& text, uint8_t engine);

} // namespace zd
