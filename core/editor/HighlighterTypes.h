// The syntax highlighter's plain values: the 64-bit state kept after every character, the syntax
// classes the editor themes colour, the modes (engines), the look-around window and the per-file
// context.
//
// Everything here is a plain value without shared state: any thread may use its own copies.
#pragma once

#include <cstdint>

namespace zd {

// The class of one character, byte 5 of its state. The highlighter gives only 0 to 4; 5 exists for
// the theme's table and no character ever receives it.
enum ZDEditorSyntaxClass : uint8_t {
  ZDEditorSyntaxClassPlain = 0,
  ZDEditorSyntaxClassComment = 1,
  ZDEditorSyntaxClassCommand = 2,
  ZDEditorSyntaxClassMaths = 3,
  ZDEditorSyntaxClassString = 4,
  ZDEditorSyntaxClassUnused = 5,
};

// The mode in which the next character is read, byte 4 of the state. 0 to 5 are the engines a
// text starts in; 6 to 24 are entered from LaTeX only.
enum ZDHighlighterEngine : uint8_t {
  ZDHighlighterEnginePlainText = 0,
  ZDHighlighterEngineLatex = 1,
  ZDHighlighterEngineBibtex = 2,
  ZDHighlighterEngineMarkdown = 3,
  ZDHighlighterEnginePython = 4,
  ZDHighlighterEngineR = 5,
  ZDHighlighterEngineRChunk = 6,
  ZDHighlighterEngineVerbatim = 7,
  ZDHighlighterEngineVerbatimCapital = 8,
  ZDHighlighterEngineCommentEnvironment = 9,
  ZDHighlighterEngineLstlisting = 10,
  ZDHighlighterEngineMintedPython = 11,
  ZDHighlighterEnginePythonEnvironment = 12,
  ZDHighlighterEngineMinted = 13,
  ZDHighlighterEngineKnitrout = 14,
  ZDHighlighterEngineInlineR = 15,
  ZDHighlighterEngineLuacode = 16,
  ZDHighlighterEngineLuacodeStar = 17,
  ZDHighlighterEngineHaskellCode = 18,
  ZDHighlighterEngineInlineVerbatim = 19,
  ZDHighlighterEnginePathArgument = 20,
  ZDHighlighterEngineRawArgument = 21,
  ZDHighlighterEngineLstinline = 22,
  ZDHighlighterEngineDetokenized = 23,
  ZDHighlighterEngineMintinlineLanguage = 24,
};
inline constexpr uint8_t kZDHighlighterEngineLast = ZDHighlighterEngineMintinlineLanguage;

// The state after one character, by value. From the least significant byte: 0-3 the mode's
// sub-state word, 4 the mode, 5 the class of the character, 6 the flags, 7 always 0.
using ZDHighlightState = uint64_t;

inline constexpr ZDHighlightState kZDHighlightStateReset = 0;
// Flags byte: the state depends on a look-ahead taken at an earlier character (no re-highlight
// starts right after it).
inline constexpr uint8_t kZDHighlightFlagContinuation = 1;
// Flags byte: LaTeX completion applies at this character.
inline constexpr uint8_t kZDHighlightFlagCompletionAllowed = 2;

[[nodiscard]] constexpr uint32_t highlightSubstate(ZDHighlightState state) {
  return static_cast<uint32_t>(state & 0xFFFFFFFFu);
}
[[nodiscard]] constexpr uint8_t highlightSubstateByte(ZDHighlightState state, int byte) {
  return static_cast<uint8_t>((state >> (8 * byte)) & 0xFF);
}
[[nodiscard]] constexpr uint8_t highlightMode(ZDHighlightState state) {
  return static_cast<uint8_t>((state >> 32) & 0xFF);
}
[[nodiscard]] constexpr uint8_t highlightClass(ZDHighlightState state) {
  return static_cast<uint8_t>((state >> 40) & 0xFF);
}
[[nodiscard]] constexpr uint8_t highlightFlags(ZDHighlightState state) {
  return static_cast<uint8_t>((state >> 48) & 0xFF);
}
// A state from its fields; byte 7 is always 0.
[[nodiscard]] constexpr ZDHighlightState makeHighlightState(uint32_t substate, uint8_t mode, uint8_t syntaxClass,
                                                            uint8_t flags) {
  return static_cast<ZDHighlightState>(substate) | (static_cast<ZDHighlightState>(mode) << 32) |
         (static_cast<ZDHighlightState>(syntaxClass) << 40) | (static_cast<ZDHighlightState>(flags) << 48);
}
// The first incoming state of a text that starts in the engine.
[[nodiscard]] constexpr ZDHighlightState highlightStateForEngine(uint8_t engine) {
  return makeHighlightState(0, engine, 0, 0);
}

// The window: slot 0 the character being stepped, slots 1 to 99 the characters after it, 0 past
// the end of the text. Characters are whole code points.
//
// The slots are a view that moves along a longer store as the window slides, so a step costs
// one character, not the 99 moved up (400 bytes a character: a third of a pass over a long
// text); the slots go back to the store's start once its end is reached. Not copyable: the
// view points into the window's own store.
inline constexpr int64_t kZDHighlightLookaroundSize = 100;
struct ZDHighlightLookaround {
  ZDHighlightLookaround() = default;
  ZDHighlightLookaround(ZDHighlightLookaround const&) = delete;
  ZDHighlightLookaround& operator=(ZDHighlightLookaround const&) = delete;

  static constexpr int64_t kStoreSize = kZDHighlightLookaroundSize * 16;
  char32_t store[kStoreSize] = {};
  char32_t* characters = store;
};

// Read-only during stepping: whether knitr chunk headers ("<<", any text, ">>=") are recognised in
// LaTeX text (R-woven LaTeX documents only).
struct ZDHighlighterFileContext {
  bool recogniseKnitrChunks = false;
};

} // namespace zd
