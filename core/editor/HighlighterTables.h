// The highlighter's fixed tables: the LaTeX commands that switch mode, the end markers of the
// verbatim-like and raw-argument modes, the knitr chunk delimiters, the language records of the
// code-language modes with their keyword lists, and the characters that make a one-character
// LaTeX command.
//
// Every table is a compile-time constant (or, for the character set, built once under the
// thread-safe static initialiser) and never changes, so steps on any thread read them unlocked.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/core/CharacterSet.h"
#include "core/editor/HighlighterTypes.h"

namespace zd {

// A switch text (what follows the backslash) and the mode entered after its last character.
struct ZDHighlightModeSwitch {
  std::string_view text;
  uint8_t mode;
};

// One code-language mode: keywords (matched as prefixes at the start of a word), the end marker
// that returns to returnMode (empty: never left) and the comment delimiters (empty: none).
struct ZDHighlightLanguage {
  std::span<std::string_view const> keywords;
  std::string_view endMarker;
  uint8_t ownMode;
  uint8_t returnMode;
  std::string_view lineCommentOpener;
  std::string_view blockCommentOpener;
  std::string_view blockCommentCloser;
};

// The 20 switches in the order they are tried (the first whose text follows the backslash wins).
[[nodiscard]] std::span<ZDHighlightModeSwitch const> highlightModeSwitches();

// The end marker of modes 7, 8, 9, 10, 13, 14 ("\end{verbatim}" ...), 20 ("|") and 21, 23, 24
// ("}"); empty for every other mode.
[[nodiscard]] std::string_view highlightEndMarkerForMode(uint8_t mode);

// The language record of modes 4, 5, 6, 11, 12, 15, 16, 17 and 18; null for every other mode.
[[nodiscard]] ZDHighlightLanguage const* highlightLanguageForMode(uint8_t mode);

// The knitr chunk delimiters.
inline constexpr std::string_view kZDHighlightKnitrOpener = "<<";
inline constexpr std::string_view kZDHighlightKnitrCloser = ">>=";

// The characters that form a command of one character after a backslash:
// \ $ { } % [ ] ( ) ^ _ & # ~ * + - , : ; " ' ! . < = ? |
[[nodiscard]] hxc::CharacterSet const& latexSingleCharacterCommandSet();

// The keyword lists, for tests and the theme sample.
[[nodiscard]] std::span<std::string_view const> highlightPythonKeywords();
[[nodiscard]] std::span<std::string_view const> highlightRKeywords();
[[nodiscard]] std::span<std::string_view const> highlightLuaKeywords();
[[nodiscard]] std::span<std::string_view const> highlightHaskellKeywords();

} // namespace zd
