// The highlighter's entry points: dispatch by mode, window sliding, state comparison and the
// start adjustment (see Highlighter.h).
#include "core/editor/Highlighter.h"

#include <cstring>

namespace zd {

// Routes each highlighting step to the code for the mode held in the incoming state, and supplies
// what a stepping loop needs around it. The loop passes a window and a state to performHighlight,
// feeds the result back in as the next incoming state and slides the window by one character; an
// incremental pass also compares states to know when to stop. Because the mode travels in the
// state, a step changes mode simply by returning a state with another one.
bool highlightIsLineBreak(char32_t character) {
  return (character >= 0x0A && character <= 0x0D) || character == 0x85 || character == 0x2028 ||
         character == 0x2029;
}

bool highlightIsWordCharacter(char32_t character) {
  if (character < 0x80) {
    return (character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z') ||
           character == U'_' || character == U'&';
  }
  return hxc::CharacterSet::letterCharacterSet().isMember(character);
}

bool highlightTableStringMatches(ZDHighlightLookaround const* window, std::string_view text) {
  // An empty table string matches nowhere. Without this test the loop below would accept it at
  // every character, so a record with no block comment opener would turn all its code into
  // comment.
  if (text.empty() || text.size() >= static_cast<size_t>(kZDHighlightLookaroundSize)) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    // Table bytes widen as signed characters, so only ASCII ever matches.
    auto const expected = static_cast<char32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    if (window->characters[i] != expected) {
      return false;
    }
  }
  return true;
}

void performHighlight(ZDHighlightLookaround const* window, ZDHighlightState incoming, ZDHighlightState* outgoing,
                      ZDHighlighterFileContext const* context) {
  *outgoing = kZDHighlightStateReset;
  uint8_t const mode = highlightMode(incoming);
  switch (mode) {
  // Plain text passes the incoming state on with only bits 40 to 47, the syntax class byte,
  // cleared.
  case ZDHighlighterEnginePlainText:
    *outgoing = (incoming & ~(static_cast<ZDHighlightState>(0xFF) << 40));
    return;
  case ZDHighlighterEngineLatex:
    *outgoing = highlightLatexStep(window, incoming, context);
    return;
  case ZDHighlighterEngineBibtex:
    *outgoing = highlightBibtexStep(window, incoming);
    return;
  case ZDHighlighterEngineMarkdown:
    *outgoing = highlightMarkdownStep(window, incoming);
    return;
  case ZDHighlighterEnginePython:
  case ZDHighlighterEngineR:
  case ZDHighlighterEngineRChunk:
  case ZDHighlighterEngineMintedPython:
  case ZDHighlighterEnginePythonEnvironment:
  case ZDHighlighterEngineInlineR:
  case ZDHighlighterEngineLuacode:
  case ZDHighlighterEngineLuacodeStar:
  case ZDHighlighterEngineHaskellCode:
    performLanguageHighlight(window, incoming, outgoing, highlightLanguageForMode(mode));
    return;
  case ZDHighlighterEngineVerbatim:
  case ZDHighlighterEngineVerbatimCapital:
  case ZDHighlighterEngineCommentEnvironment:
  case ZDHighlighterEngineLstlisting:
  case ZDHighlighterEngineMinted:
  case ZDHighlighterEngineKnitrout:
    *outgoing = highlightVerbatimBodyStep(window, incoming);
    return;
  case ZDHighlighterEngineInlineVerbatim:
  case ZDHighlighterEnginePathArgument:
  case ZDHighlighterEngineRawArgument:
  case ZDHighlighterEngineLstinline:
  case ZDHighlighterEngineDetokenized:
  case ZDHighlighterEngineMintinlineLanguage:
    *outgoing = highlightInlineStep(window, incoming);
    return;
  default:
    return;
  }
}

void ZDHighlightLookaroundAppendAndSlide(ZDHighlightLookaround* window, char32_t character) {
  // The window normally moves by advancing a pointer through the larger store. Once its end
  // reaches the store's end, slots 1 to 99 are copied back to the front. Either way slot 99 is
  // left for the new character. The two areas can overlap, hence memmove.
  if (window->characters + kZDHighlightLookaroundSize == window->store + ZDHighlightLookaround::kStoreSize) {
    std::memmove(window->store, window->characters + 1,
                 sizeof(char32_t) * static_cast<size_t>(kZDHighlightLookaroundSize - 1));
    window->characters = window->store;
  } else {
    ++window->characters;
  }
  window->characters[kZDHighlightLookaroundSize - 1] = character;
}

bool ZDHighlightStatesAreEqual(ZDHighlightState a, ZDHighlightState b) {
  constexpr ZDHighlightState kCompared = 0x0000FFFFFFFFFFFFull;
  return (a & kCompared) == (b & kCompared);
}

int64_t adjustStartPoint(ZDHighlightLookaround const* window, ZDHighlightState state) {
  if (highlightMode(state) != ZDHighlighterEngineLatex) {
    return 0;
  }
  switch (highlightSubstateByte(state, 0)) {
  case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10:
    return 0; // comments, a knitr header, maths: no switch can be half typed there
  default:
    break;
  }
  // The search passes over spaces and line breaks, so it may find the backslash of an earlier,
  // finished command; that only makes the pass start sooner. For slots "e", "b", "\" the result is
  // 3.
  for (int64_t i = 0; i < kZDHighlightLookaroundSize; ++i) {
    char32_t const character = window->characters[i];
    if (character == 0) {
      return 0;
    }
    if (character == U'\\') {
      return i + 1;
    }
  }
  return 0;
}

} // namespace zd
