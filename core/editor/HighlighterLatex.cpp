// The highlighter's LaTeX mode and the modes LaTeX enters for text that is not read as LaTeX:
// verbatim-like bodies, inline verbatim, path and raw arguments and listings inline.
//
// LaTeX sub-state word: byte 0 the sub-state (0 text, 1 after a backslash, 2 comment, 3 knitr
// chunk header, 4 comment in dollar maths, 5 comment in parenthesis maths, 6 command name, 7 dollar
// maths, 8 after a backslash in dollar maths, 9 parenthesis maths, 10 after a backslash in
// parenthesis maths, 11 after the name "verb"); byte 1 the pending-switch countdown (characters
// still to step plus 2, 0 when none); byte 2 the mode the pending switch enters.
#include "core/editor/Highlighter.h"

namespace zd {

namespace {

// Steps LaTeX text and the bodies and arguments whose content must not be read as LaTeX. After a
// backslash the LaTeX step looks the command up in the table of mode switches; on a match it keeps
// stepping the switch text as usual while a countdown in the state runs, and enters the new mode
// after its last character. The verbatim and inline steps then look only for their own end and
// return to LaTeX mode. Nearly all of these steps set the continuation flag, which lets a later
// pass walk back to where the switch was recognised.
enum ZDLatexSubstate : uint8_t {
  kZDLatexText = 0,
  kZDLatexAfterBackslash = 1,
  kZDLatexComment = 2,
  kZDLatexKnitrHeader = 3,
  kZDLatexDollarMathsComment = 4,
  kZDLatexParenMathsComment = 5,
  kZDLatexCommandName = 6,
  kZDLatexDollarMaths = 7,
  kZDLatexDollarMathsBackslash = 8,
  kZDLatexParenMaths = 9,
  kZDLatexParenMathsBackslash = 10,
  kZDLatexAfterVerb = 11,
};

} // namespace

uint32_t checkForKnitr(ZDHighlightLookaround const* window) {
  if (window->characters[0] != U'<' || window->characters[1] != U'<') {
    return 0;
  }
  for (int64_t j = 2; j < kZDHighlightLookaroundSize; ++j) {
    // The full closer is tested before a lone ">" is rejected, or its own first character would
    // end the search. For "<<a>>=" the closer is found at j = 3 and the length is 6. The bound
    // limits a header to 99 characters, so the countdown made from it fits in a byte.
    if (j + 3 <= kZDHighlightLookaroundSize - 1 && window->characters[j] == U'>' &&
        window->characters[j + 1] == U'>' && window->characters[j + 2] == U'=') {
      return static_cast<uint32_t>(j + 3);
    }
    if (window->characters[j] == 0 || window->characters[j] == U'>') {
      return 0;
    }
  }
  return 0;
}

ZDHighlightState highlightLatexStep(ZDHighlightLookaround const* window, ZDHighlightState incoming,
                                    ZDHighlighterFileContext const* context) {
  char32_t const c = window->characters[0];
  uint8_t const s0 = highlightSubstateByte(incoming, 0);
  uint8_t const s1 = highlightSubstateByte(incoming, 1);
  uint8_t const s2 = highlightSubstateByte(incoming, 2);

  // The sub-state stays as it was unless a branch changes it. Comments, the knitr header and
  // command names rely on this.
  uint8_t sub = s0;
  uint8_t countdown = 0;
  uint8_t pendingMode = 0;
  uint8_t syntaxClass = ZDEditorSyntaxClassPlain;
  uint8_t flags = kZDHighlightFlagCompletionAllowed;

  // A pending switch: this character belongs to the switch text.
  bool const pending = s1 != 0;
  bool switchAfterThis = false;
  if (pending) {
    pendingMode = s2;
    // With the switch text "verb", the "v" stores 5, the "e" 4 and the "r" 3, so the "b" arrives
    // here with 3 and is known to be the last character.
    if (s1 != 3) {
      countdown = static_cast<uint8_t>(s1 - 1);
    } else if (s2 == ZDHighlighterEngineInlineVerbatim) {
      sub = kZDLatexAfterVerb; // the last character of "verb": the next one is the delimiter
    } else {
      switchAfterThis = true;
    }
  }

  switch (s0) {
  case kZDLatexText:
    if (c == U'$') {
      syntaxClass = ZDEditorSyntaxClassMaths;
      sub = kZDLatexDollarMaths;
    } else if (c == U'%') {
      syntaxClass = ZDEditorSyntaxClassComment;
      flags = 0;
      sub = kZDLatexComment;
    } else if (c == U'\\') {
      syntaxClass = ZDEditorSyntaxClassCommand;
      sub = kZDLatexAfterBackslash;
    } else if (uint32_t headerLength = 0;
               c == U'<' && context != nullptr && context->recogniseKnitrChunks &&
               (headerLength = checkForKnitr(window)) > 0) {
      // The "<" is already stepped, so a header of 6 characters has 5 to go and stores 7, in line
      // with the countdown's rule of characters left plus 2.
      countdown = static_cast<uint8_t>(headerLength + 1);
      pendingMode = ZDHighlighterEngineRChunk;
      flags |= kZDHighlightFlagContinuation;
      sub = kZDLatexKnitrHeader;
    } else {
      sub = kZDLatexText;
    }
    break;
  case kZDLatexAfterBackslash:
    syntaxClass = ZDEditorSyntaxClassCommand;
    if (c == U' ') {
      sub = kZDLatexText;
    } else if (c == U'(') {
      sub = kZDLatexParenMaths;
    } else if (latexSingleCharacterCommandSet().isMember(c)) {
      sub = kZDLatexText;
    } else {
      for (ZDHighlightModeSwitch const& entry : highlightModeSwitches()) {
        // Comparing the low byte is only a quick filter: U+0162 has the low byte of "b" and passes
        // it, but highlightTableStringMatches compares whole code points and refuses it. The first
        // match wins, so an entry whose text is the beginning of another's has to come after it.
        if (entry.text[0] == static_cast<char>(c) && highlightTableStringMatches(window, entry.text)) {
          countdown = static_cast<uint8_t>(entry.text.size() + 1);
          pendingMode = entry.mode;
          flags |= kZDHighlightFlagContinuation;
          break;
        }
      }
      sub = kZDLatexCommandName;
    }
    break;
  case kZDLatexComment:
    syntaxClass = ZDEditorSyntaxClassComment;
    flags = 0;
    if (highlightIsLineBreak(c)) {
      // The line break that ends the comment is itself still comment-coloured, because the class
      // was set before this test.
      sub = kZDLatexText;
      countdown = 0;
      pendingMode = 0;
    }
    break;
  case kZDLatexKnitrHeader:
    // The sub-state is left alone: the countdown handled above steps through the header and
    // switches mode on its last character.
    flags = 0;
    break;
  case kZDLatexDollarMathsComment:
  case kZDLatexParenMathsComment:
    syntaxClass = ZDEditorSyntaxClassComment;
    flags = 0;
    if (highlightIsLineBreak(c)) {
      // The sub-state records which kind of maths the comment interrupted, so the text after the
      // line break continues in the right one.
      sub = s0 == kZDLatexDollarMathsComment ? kZDLatexDollarMaths : kZDLatexParenMaths;
      countdown = 0;
      pendingMode = 0;
    }
    break;
  case kZDLatexCommandName:
    if (highlightIsWordCharacter(c)) {
      syntaxClass = ZDEditorSyntaxClassCommand; // the sub-state stays (6, or 11 after "verb")
    } else if (c == U'$') {
      syntaxClass = ZDEditorSyntaxClassMaths;
      sub = kZDLatexDollarMaths;
    } else if (c == U'%') {
      syntaxClass = ZDEditorSyntaxClassComment;
      flags &= static_cast<uint8_t>(~kZDHighlightFlagCompletionAllowed);
      sub = kZDLatexComment;
    } else if (c == U'\\') {
      syntaxClass = ZDEditorSyntaxClassCommand;
      sub = kZDLatexAfterBackslash;
    } else {
      sub = kZDLatexText;
    }
    break;
  case kZDLatexDollarMaths:
    syntaxClass = ZDEditorSyntaxClassMaths;
    if (c == U'\\') {
      sub = kZDLatexDollarMathsBackslash;
    } else if (c == U'%') {
      syntaxClass = ZDEditorSyntaxClassComment; // this "%" keeps completion allowed
      sub = kZDLatexDollarMathsComment;
    } else if (c == U'$') {
      sub = kZDLatexText;
    }
    break;
  case kZDLatexDollarMathsBackslash:
    syntaxClass = ZDEditorSyntaxClassMaths;
    // The character after the backslash is consumed unread, so "\$" does not close the maths and
    // "\%" does not start a comment.
    sub = kZDLatexDollarMaths;
    break;
  case kZDLatexParenMaths:
    syntaxClass = ZDEditorSyntaxClassMaths;
    if (c == U'%') {
      syntaxClass = ZDEditorSyntaxClassComment;
      sub = kZDLatexParenMathsComment;
    } else if (c == U'\\') {
      sub = kZDLatexParenMathsBackslash;
      // Reading one character ahead gives the backslash of "\)" the same colour as its
      // parenthesis. It is also why updateHighlightStates goes back one character when it would
      // start in sub-state 10.
      if (window->characters[1] == U')') {
        syntaxClass = ZDEditorSyntaxClassCommand;
      }
    }
    break;
  case kZDLatexParenMathsBackslash:
    if (c == U')') {
      syntaxClass = ZDEditorSyntaxClassCommand;
      sub = kZDLatexText;
    } else {
      syntaxClass = ZDEditorSyntaxClassMaths;
      sub = kZDLatexParenMaths;
    }
    break;
  case kZDLatexAfterVerb:
    // The delimiter of an inline verbatim command.
    return makeHighlightState(static_cast<uint32_t>(c), ZDHighlighterEngineInlineVerbatim, ZDEditorSyntaxClassPlain,
                              kZDHighlightFlagContinuation);
  default:
    break;
  }

  // Added after the switch because several branches set flags to 0, which would drop the
  // continuation mark of a pending switch text.
  if (pending) {
    flags |= kZDHighlightFlagContinuation;
  }
  // The last character keeps the colour LaTeX gave it, while the new mode starts with an empty
  // sub-state word.
  if (switchAfterThis) {
    return makeHighlightState(0, pendingMode, syntaxClass, kZDHighlightFlagContinuation);
  }
  uint32_t const word = static_cast<uint32_t>(sub) | (static_cast<uint32_t>(countdown) << 8) |
                        (static_cast<uint32_t>(pendingMode) << 16);
  return makeHighlightState(word, ZDHighlighterEngineLatex, syntaxClass, flags);
}

ZDHighlightState highlightVerbatimBodyStep(ZDHighlightLookaround const* window, ZDHighlightState incoming) {
  uint8_t const mode = highlightMode(incoming);
  std::string_view const marker = highlightEndMarkerForMode(mode);
  uint32_t const length = static_cast<uint32_t>(marker.size());
  uint32_t const w = highlightSubstate(incoming);
  if (w == 0) {
    if (highlightTableStringMatches(window, marker)) {
      // The word now counts the marker down on the same scale as the LaTeX step: "\end{verbatim}"
      // has 14 characters, so its backslash stores 15 and its closing brace arrives with 3.
      return makeHighlightState(length + 1, mode, ZDEditorSyntaxClassCommand, kZDHighlightFlagContinuation);
    }
    uint8_t const bodyClass =
        mode == ZDHighlighterEngineCommentEnvironment ? ZDEditorSyntaxClassComment : ZDEditorSyntaxClassPlain;
    // Every body character carries the continuation flag, so an edit in the body makes the pass
    // walk back as far as the command that opened it.
    return makeHighlightState(0, mode, bodyClass, kZDHighlightFlagContinuation);
  }
  if (w == 3) {
    return makeHighlightState(0, ZDHighlighterEngineLatex, ZDEditorSyntaxClassPlain, kZDHighlightFlagContinuation);
  }
  // Characters 1 to 3 of the marker ("end" after its backslash) are command-coloured.
  int64_t const position = static_cast<int64_t>(length) + 2 - static_cast<int64_t>(w);
  uint8_t const markerClass =
      position >= 0 && position <= 3 ? ZDEditorSyntaxClassCommand : ZDEditorSyntaxClassPlain;
  return makeHighlightState(w - 1, mode, markerClass, kZDHighlightFlagContinuation);
}

ZDHighlightState highlightInlineStep(ZDHighlightLookaround const* window, ZDHighlightState incoming) {
  char32_t const c = window->characters[0];
  uint8_t const mode = highlightMode(incoming);
  uint32_t const w = highlightSubstate(incoming);
  switch (mode) {
  case ZDHighlighterEngineInlineVerbatim:
    // The word holds the whole code point of the delimiter, stored by the LaTeX step in its
    // sub-state after "verb". Any character can be the delimiter, and a line break does not end
    // the text.
    if (c == w) {
      return makeHighlightState(0, ZDHighlighterEngineLatex, ZDEditorSyntaxClassPlain, 0);
    }
    return makeHighlightState(w, mode, ZDEditorSyntaxClassPlain, 0);
  case ZDHighlighterEngineLstinline: {
    // The low half is 0 until a delimiter is chosen, 1 inside a bracketed option, and otherwise
    // the closing delimiter. In "[a]{x}" the "[" stores 1, the "]" goes back to 0, the "{" stores
    // "}" and the final "}" returns to LaTeX.
    uint32_t const delimiter = w & 0xFFFF;
    uint32_t const high = w & 0xFFFF0000u;
    if (delimiter == 0) {
      uint32_t const chosen = c == U'[' ? 1 : (c == U'{' ? static_cast<uint32_t>(U'}') : (c & 0xFFFF));
      return makeHighlightState(high | chosen, mode, ZDEditorSyntaxClassPlain, 0);
    }
    if (delimiter == 1) {
      return makeHighlightState(c == U']' ? high : w, mode, ZDEditorSyntaxClassPlain, 0);
    }
    // The delimiter was cut to 16 bits when stored, so the character has to be cut the same way to
    // match it.
    if ((c & 0xFFFF) == delimiter) {
      return makeHighlightState(0, ZDHighlighterEngineLatex, ZDEditorSyntaxClassPlain, 0);
    }
    return makeHighlightState(w, mode, ZDEditorSyntaxClassPlain, 0);
  }
  default: {
    // Path and raw arguments: their one-character marker ends them; braces do not nest.
    std::string_view const marker = highlightEndMarkerForMode(mode);
    if (!marker.empty() && c == static_cast<char32_t>(marker[0])) {
      // After the language argument of an inline listing another raw text follows, so that mode
      // leads to the detokenized one; the others go straight back to LaTeX.
      uint8_t const next =
          mode == ZDHighlighterEngineMintinlineLanguage ? ZDHighlighterEngineDetokenized : ZDHighlighterEngineLatex;
      return makeHighlightState(0, next, ZDEditorSyntaxClassPlain, kZDHighlightFlagContinuation);
    }
    return makeHighlightState(0, mode, ZDEditorSyntaxClassPlain, kZDHighlightFlagContinuation);
  }
  }
}

} // namespace zd
