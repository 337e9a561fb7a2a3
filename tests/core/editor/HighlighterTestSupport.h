// Helpers of the highlighter's tests: classes of a text as one letter per character, and the
// states of a whole text.
#pragma once

#include <string>
#include <vector>

#include "common/core/String.h"
#include "core/editor/HighlightStepper.h"
#include "core/editor/Highlighter.h"

namespace zd::test {

// "." plain, "c" comment, "C" command, "m" maths, "s" string, "?" anything else.
inline std::string highlightClassLetters(std::vector<ZDHighlightState> const& states) {
  std::string letters;
  for (ZDHighlightState const state : states) {
    switch (highlightClass(state)) {
    case ZDEditorSyntaxClassPlain: letters += '.'; break;
    case ZDEditorSyntaxClassComment: letters += 'c'; break;
    case ZDEditorSyntaxClassCommand: letters += 'C'; break;
    case ZDEditorSyntaxClassMaths: letters += 'm'; break;
    case ZDEditorSyntaxClassString: letters += 's'; break;
    default: letters += '?'; break;
    }
  }
  return letters;
}

inline std::vector<ZDHighlightState> highlightStatesOf(hxc::String const& text, uint8_t engine,
                                                       bool knitr = false) {
  ZDHighlighterFileContext context;
  context.recogniseKnitrChunks = knitr;
  return highlightWholeText(StringTextSource(text), engine, context);
}

inline std::string highlightLettersOf(hxc::String const& text, uint8_t engine, bool knitr = false) {
  return highlightClassLetters(highlightStatesOf(text, engine, knitr));
}

} // namespace zd::test
