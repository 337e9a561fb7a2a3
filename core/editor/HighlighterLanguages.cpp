// The highlighter's code-language modes (Python, R, Lua, Haskell, embedded or whole-file), BibTeX
// and Markdown.
//
// Code-language sub-state word: byte 0 the sub-state (0 between tokens, 1 identifier or after a
// closing quote, 2 identifier that began with a keyword, 3 single-quoted string, 4 escape in it,
// 5 double-quoted string, 6 escape in it, 7 end marker, 8 line comment, 9 block comment, 10 block
// comment closer); byte 1 a countdown (end marker or closer); byte 2 how many end-marker
// characters are still command-coloured.
#include "core/editor/Highlighter.h"

namespace zd {

namespace {

// Steps source code, BibTeX and Markdown one character at a time, each step depending only on the
// incoming state and the window. The code languages share one state machine driven by a table
// record that holds their keywords, comment delimiters and end marker, so embedded code can hand
// control back to the mode named in the record. BibTeX and Markdown use small machines of their
// own, whose sub-state word is a plain number, and they stay in their mode to the end of the text.
bool highlightAnyKeywordMatches(ZDHighlightLookaround const* window, std::span<std::string_view const> keywords) {
  char32_t const first = window->characters[0];
  if (first >= 0x80) {
    return false; // keywords are ASCII
  }
  for (std::string_view const keyword : keywords) {
    // The first character is compared before the full match to reject most keywords cheaply.
    // keyword[0] is read without a size test, so the table must hold no empty keyword.
    if (static_cast<char32_t>(keyword[0]) == first && highlightTableStringMatches(window, keyword)) {
      return true;
    }
  }
  return false;
}

} // namespace

void performLanguageHighlight(ZDHighlightLookaround const* window, ZDHighlightState incoming,
                              ZDHighlightState* outgoing, ZDHighlightLanguage const* language) {
  *outgoing = kZDHighlightStateReset;
  if (language == nullptr) {
    return;
  }
  char32_t const c = window->characters[0];
  uint8_t const s0 = highlightSubstateByte(incoming, 0);
  uint8_t const s1 = highlightSubstateByte(incoming, 1);
  uint8_t const s2 = highlightSubstateByte(incoming, 2);

  uint8_t sub = 0;
  uint8_t countdown = 0;
  uint8_t commandLeft = 0;
  uint8_t syntaxClass = ZDEditorSyntaxClassPlain;
  uint8_t flags = 0;
  // The end marker is looked for between tokens, in identifiers and on block comment closers.
  // Inside strings, line comments and block comment bodies it is ordinary text and does not end
  // the mode.
  bool checkEndMarker = false;

  switch (s0) {
  case 0:
  case 1:
  case 2:
    if (c == U'"') {
      sub = 5;
      syntaxClass = ZDEditorSyntaxClassString;
    } else if (c == U'\'') {
      sub = 3;
      syntaxClass = ZDEditorSyntaxClassString;
    } else if (highlightTableStringMatches(window, language->blockCommentOpener)) {
      // The block opener is tested before the line opener because one may begin with the other, as
      // Lua's "--[[" begins with "--". In the opposite order such a block comment would be taken
      // for a line comment.
      sub = 9;
      syntaxClass = ZDEditorSyntaxClassComment;
    } else if (highlightTableStringMatches(window, language->lineCommentOpener)) {
      sub = 8;
      syntaxClass = ZDEditorSyntaxClassComment;
    } else if (highlightIsWordCharacter(c)) {
      // Keywords are looked up only on the first character of a word, and the whole word keeps
      // that result: if "for" is a keyword, "format" is coloured throughout and "xfor" not at all.
      // Digits are not word characters, so they return to sub-state 0 and a letter after one
      // starts a new lookup.
      if (s0 == 0) {
        if (highlightAnyKeywordMatches(window, language->keywords)) {
          sub = 2;
          syntaxClass = ZDEditorSyntaxClassCommand;
        } else {
          sub = 1;
        }
      } else if (s0 == 1) {
        sub = 1;
      } else {
        sub = 2;
        syntaxClass = ZDEditorSyntaxClassCommand;
      }
    }
    checkEndMarker = true;
    break;
  case 3:
    syntaxClass = ZDEditorSyntaxClassString;
    // A closing quote leads to sub-state 1, so letters directly after it are not looked up as
    // keywords. A line break does not end the string.
    sub = c == U'\'' ? 1 : (c == U'\\' ? 4 : 3);
    break;
  case 4:
    syntaxClass = ZDEditorSyntaxClassString;
    // Whatever follows the backslash is consumed here, which keeps an escaped quote from closing
    // the string.
    sub = 3;
    break;
  case 5:
    syntaxClass = ZDEditorSyntaxClassString;
    sub = c == U'"' ? 1 : (c == U'\\' ? 6 : 5);
    break;
  case 6:
    syntaxClass = ZDEditorSyntaxClassString;
    sub = 5;
    break;
  case 7: {
    uint8_t const left = static_cast<uint8_t>(s1 - 1);
    syntaxClass = s2 != 0 ? ZDEditorSyntaxClassCommand : ZDEditorSyntaxClassPlain;
    // For a marker of 4 characters the first stores 4, the second 3 and the third 2; the fourth
    // finds left equal to 1 and switches to the return mode.
    if (left == 1) {
      // The marker's last character: the mode is left after it.
      *outgoing = makeHighlightState(0, language->returnMode, ZDEditorSyntaxClassPlain, kZDHighlightFlagContinuation);
      return;
    }
    sub = 7;
    countdown = left;
    commandLeft = s2 != 0 ? static_cast<uint8_t>(s2 - 1) : 0;
    // The flag makes a pass that starts inside or just after the marker walk back towards its
    // beginning. The rest of the way is covered by the language look-ahead in
    // updateHighlightStates.
    flags = kZDHighlightFlagContinuation;
    break;
  }
  case 8:
    if (highlightIsLineBreak(c)) {
      sub = 0;
    } else {
      sub = 8;
      syntaxClass = ZDEditorSyntaxClassComment;
    }
    break;
  case 9:
    syntaxClass = ZDEditorSyntaxClassComment;
    if (highlightTableStringMatches(window, language->blockCommentCloser)) {
      sub = 10;
      // For a two-character closer this stores 1; the next step brings it to 0 and returns to
      // sub-state 0.
      countdown = static_cast<uint8_t>(language->blockCommentCloser.size() - 1);
    } else {
      sub = 9;
    }
    break;
  case 10: {
    uint8_t const left = static_cast<uint8_t>(s1 - 1);
    countdown = left;
    syntaxClass = ZDEditorSyntaxClassComment;
    flags = kZDHighlightFlagContinuation;
    sub = left != 0 ? 10 : 0;
    checkEndMarker = true;
    break;
  }
  default:
    checkEndMarker = true;
    break;
  }

  // Tested after the switch so that the marker overrides whatever sub-state and colour its first
  // character was given there.
  if (checkEndMarker && highlightTableStringMatches(window, language->endMarker)) {
    size_t const length = language->endMarker.size();
    // A one-character marker is complete already. The countdown cannot express it, since the end
    // marker sub-state leaves the mode on a later character.
    if (length == 1) {
      *outgoing = makeHighlightState(0, language->returnMode, ZDEditorSyntaxClassPlain, 0);
      return;
    }
    sub = 7;
    countdown = static_cast<uint8_t>(length);
    if (language->endMarker.starts_with("\\end")) {
      commandLeft = 3;
      // The backslash is coloured here and the count of 3 covers "end"; the rest of the marker is
      // plain.
      syntaxClass = ZDEditorSyntaxClassCommand;
    } else {
      commandLeft = 0;
      syntaxClass = ZDEditorSyntaxClassPlain;
    }
  }
  uint32_t const word = static_cast<uint32_t>(sub) | (static_cast<uint32_t>(countdown) << 8) |
                        (static_cast<uint32_t>(commandLeft) << 16);
  *outgoing = makeHighlightState(word, language->ownMode, syntaxClass, flags);
}

ZDHighlightState highlightBibtexStep(ZDHighlightLookaround const* window, ZDHighlightState incoming) {
  char32_t const c = window->characters[0];
  uint32_t const w = highlightSubstate(incoming);
  uint32_t next = 0;
  uint8_t syntaxClass = ZDEditorSyntaxClassPlain;
  switch (w) {
  case 0:
  case 1:
    if (c == U'"') {
      next = 2;
      syntaxClass = ZDEditorSyntaxClassString;
    } else if (w == 0 && c == U'@') {
      next = 1;
      syntaxClass = ZDEditorSyntaxClassCommand;
    } else if (w == 1 && highlightIsWordCharacter(c)) {
      // In "@book{" the "@" and the four letters are command-coloured, and "{" falls through to
      // sub-state 0.
      next = 1;
      syntaxClass = ZDEditorSyntaxClassCommand;
    }
    break;
  case 2:
    syntaxClass = ZDEditorSyntaxClassString;
    // Unlike in the code languages, a line break closes the string, so an unclosed quote affects
    // only its own line unless a backslash stands right before the break.
    next = (c == U'"' || highlightIsLineBreak(c)) ? 0 : (c == U'\\' ? 3 : 2);
    break;
  case 3:
    syntaxClass = ZDEditorSyntaxClassString;
    next = 2;
    break;
  default:
    break;
  }
  return makeHighlightState(next, ZDHighlighterEngineBibtex, syntaxClass, 0);
}

ZDHighlightState highlightMarkdownStep(ZDHighlightLookaround const* window, ZDHighlightState incoming) {
  char32_t const c = window->characters[0];
  uint32_t const w = highlightSubstate(incoming);
  bool const lineBreak = highlightIsLineBreak(c);
  uint32_t next = 0;
  uint8_t syntaxClass = ZDEditorSyntaxClassPlain;
  switch (w) {
  case 0:
    // These characters keep the line start open, so "> # Title" is still a heading, while "a # b"
    // has moved to sub-state 1 and stays plain up to the line break.
    if (lineBreak || c == U'\t' || c == U' ' || c == U'>') {
      next = 0;
    } else if (c == U'#') {
      next = 2;
      syntaxClass = ZDEditorSyntaxClassCommand;
    } else {
      next = 1;
    }
    break;
  case 1:
    next = lineBreak ? 0 : 1;
    break;
  case 2:
    if (!lineBreak) {
      next = 2;
      syntaxClass = ZDEditorSyntaxClassCommand;
    }
    break;
  default:
    break;
  }
  return makeHighlightState(next, ZDHighlighterEngineMarkdown, syntaxClass, 0);
}

} // namespace zd
