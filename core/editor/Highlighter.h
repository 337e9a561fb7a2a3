// The incremental syntax highlighter: a character-by-character state machine. One step takes the
// state after the previous character, a window on the text starting at the current character and
// the file context, and gives the state after the current character, whose byte 5 is that
// character's syntax class.
//
// Free functions over plain values: no objects, no allocation and no locks while stepping; they
// read only their arguments and the immutable tables of HighlighterTables.h, so they are
// reentrant and run on any thread. Serialising passes over one document's states is the caller's
// task (HighlightStepper.h).
#pragma once

#include <cstdint>

#include "core/editor/HighlighterTables.h"
#include "core/editor/HighlighterTypes.h"

namespace zd {

// Writes the state after window slot 0 into outgoing. Pure. A mode above 24 gives the reset state.
void performHighlight(ZDHighlightLookaround const* window, ZDHighlightState incoming, ZDHighlightState* outgoing,
                      ZDHighlighterFileContext const* context);

// Moves slots 1..99 to 0..98 and puts the character in slot 99.
void ZDHighlightLookaroundAppendAndSlide(ZDHighlightLookaround* window, char32_t character);

// Equal when bytes 0 to 5 are (sub-state word, mode and class); the flags are not compared.
[[nodiscard]] bool ZDHighlightStatesAreEqual(ZDHighlightState a, ZDHighlightState b);

// With the window holding the characters before a proposed start, nearest first, and the cached
// state of the character just before it: how many characters further back the re-highlight must
// start (at the backslash of a LaTeX command whose switch text the edit may have completed).
[[nodiscard]] int64_t adjustStartPoint(ZDHighlightLookaround const* window, ZDHighlightState state);

// The length of the knitr chunk header ("<<", any text, ">>=") that begins at slot 0, or 0.
[[nodiscard]] uint32_t checkForKnitr(ZDHighlightLookaround const* window);

// The step of the code-language modes (4, 5, 6, 11, 12, 15, 16, 17, 18) with that mode's record.
void performLanguageHighlight(ZDHighlightLookaround const* window, ZDHighlightState incoming,
                              ZDHighlightState* outgoing, ZDHighlightLanguage const* language);

// Internal steps, one per family of modes (HighlighterLatex.cpp, HighlighterLanguages.cpp).
[[nodiscard]] ZDHighlightState highlightLatexStep(ZDHighlightLookaround const* window, ZDHighlightState incoming,
                                                  ZDHighlighterFileContext const* context);
[[nodiscard]] ZDHighlightState highlightVerbatimBodyStep(ZDHighlightLookaround const* window,
                                                         ZDHighlightState incoming);
[[nodiscard]] ZDHighlightState highlightInlineStep(ZDHighlightLookaround const* window, ZDHighlightState incoming);
[[nodiscard]] ZDHighlightState highlightBibtexStep(ZDHighlightLookaround const* window, ZDHighlightState incoming);
[[nodiscard]] ZDHighlightState highlightMarkdownStep(ZDHighlightLookaround const* window, ZDHighlightState incoming);

// Shared character tests: a line break (U+000A..U+000D, U+0085, U+2028, U+2029), a word character
// (a letter, "_" or "&"; digits are not), and whether a table string matches the window from slot
// 0 on (not empty, at most 99 characters, every byte equal).
[[nodiscard]] bool highlightIsLineBreak(char32_t character);
[[nodiscard]] bool highlightIsWordCharacter(char32_t character);
[[nodiscard]] bool highlightTableStringMatches(ZDHighlightLookaround const* window, std::string_view text);

} // namespace zd
