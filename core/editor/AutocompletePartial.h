// zd::AutocompletePartial: the LaTeX fragment the user is typing at the caret, cut into what
// completion needs: the command name after the nearest backslash (first stage), the argument
// fragment when the caret is inside a brace or bracket argument (second stage), the text before
// the part being completed (root), and the ranges over the text.
//
// Made complete by createAutocompletePartial and only read afterwards: any thread may read it.
// It describes the text at the moment it was made, not after later edits.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/editor/CodepointTextSource.h"

namespace zd {

class AutocompletePartial : public std::enable_shared_from_this<AutocompletePartial> {
public:
  // The partial at the caret index, or null when there is nothing to complete: a negative caret,
  // no backslash before the caret on its line, a character other than a command-name character,
  // "{" or "[" in the name, anything but an argument after a closed argument, or the caret right
  // after a closed argument. Characters are read as whole code points.
  [[nodiscard]] static std::shared_ptr<AutocompletePartial> createAutocompletePartial(int64_t caret,
                                                                                      CodepointTextSource const& text);

  [[nodiscard]] hxc::String firstStage() const { return _firstStage; }
  [[nodiscard]] hxc::String secondStage() const { return _secondStage; }
  [[nodiscard]] hxc::String autocompleteRoot() const { return _root; }
  [[nodiscard]] hxc::String partialText() const { return _partialText; }
  [[nodiscard]] hxc::String fullCommandText() const { return _fullCommandText; }
  [[nodiscard]] hxc::Range partialRange() const { return _partialRange; }
  [[nodiscard]] bool clearAfterPartial() const { return _clearAfterPartial; }
  [[nodiscard]] bool isCommandPartial() const { return _commandPartial; }
  [[nodiscard]] bool isMultiStage() const { return _multiStage; }
  [[nodiscard]] int64_t completedCurlyArgumentCount() const { return _completedCurlyArgumentCount; }
  [[nodiscard]] int64_t caretOffset() const { return _caretOffset; }
  // At the partial range's location, as long as the full command text.
  [[nodiscard]] hxc::Range fullRange() const;

  // The whole command name, including what follows the caret (untrimmed, and trimmed of white
  // space and newlines).
  [[nodiscard]] hxc::String zdExtractFullFirstStage() const;
  [[nodiscard]] hxc::String extractFullFirstStage() const;
  // The word between delimiters (space, tab, "{" or "," on the left; space, tab, "}" or "," on
  // the right) at the position of the full command text, moving by step until one is found.
  [[nodiscard]] std::pair<hxc::String, bool> extractCurlyArgumentNudge(int64_t position, int64_t step) const;
  // The argument word at or near the caret; empty when none.
  [[nodiscard]] hxc::String extractClosestCurlyArgument() const;

private:
  hxc::String _firstStage;
  hxc::String _secondStage;
  hxc::String _fullCommandText;
  hxc::String _root;
  hxc::String _partialText;
  bool _clearAfterPartial = false;
  bool _commandPartial = false;
  bool _multiStage = false;
  int64_t _completedCurlyArgumentCount = 0;
  int64_t _caretOffset = 0;
  hxc::Range _partialRange;
};

} // namespace zd
