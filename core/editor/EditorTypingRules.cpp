// zd::EditorController: Return, Tab and backward delete, and the hard wrap of the line being typed.
#include <algorithm>

#include "common/core/CharacterSet.h"
#include "common/core/Regex.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/EditorController.h"
#include "core/editor/HighlighterTypes.h"
#include "core/settings/Settings.h"
#include "core/settings/TextRewrapping.h"

namespace zd {

namespace {

// The environment-opening pattern: white space before \begin, white space before the brace, the
// name, and the rest of the line. Compiled once per process.
hxc::Regex const& editorBeginLinePattern() {
  static hxc::Regex const pattern = [] {
    hxc::Regex regex;
    (void)regex.safeInit(hxc::String("(\\s*)\\\\begin(\\s*)\\{([^\\}]+)\\}(.*)"));
    return regex;
  }();
  return pattern;
}

int64_t editorLineStartBefore(hxc::String const& text, int64_t index) {
  hxc::CharacterSet const& newlines = hxc::CharacterSet::newlineSet();
  int64_t start = std::clamp<int64_t>(index, 0, static_cast<int64_t>(text.length()));
  while (start > 0 && !newlines.isMember(text.at(static_cast<uint64_t>(start - 1)))) {
    --start;
  }
  return start;
}

hxc::String editorLeadingWhitespace(hxc::String const& text) {
  hxc::CharacterSet const& white = hxc::CharacterSet::whitespaceSet();
  uint64_t n = 0;
  while (n < text.length() && white.isMember(text.at(n))) {
    ++n;
  }
  return text.substring(0, n);
}

bool editorIsVerbatimLikeMode(uint8_t mode) {
  // Plain text, LaTeX, BibTeX and Markdown are prose; every other mode is code or text that is
  // read as it stands (verbatim bodies, listings, paths, inline verbatim).
  return mode > ZDHighlighterEngineMarkdown;
}

} // namespace

void EditorController::insertNewLine() {
  _preferentialDeleteRange = hxc::Range::kNotFound;
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound) {
    return;
  }
  auto settings = Settings::sharedSettings();
  // Everything read from the text is worked out first, so that no piece of the model's text is
  // held while the model is edited.
  int64_t caret = 0;
  hxc::String leadingWhite;
  hxc::String trimmed;
  bool closeEnvironment = false;
  hxc::String leading;
  hxc::String between;
  hxc::String name;
  {
    hxc::String const text = model->contents();
    caret = std::clamp<int64_t>(selection.location, 0, static_cast<int64_t>(text.length()));
    int64_t const lineStart = editorLineStartBefore(text, caret);
    hxc::String const prefix =
        detachedString(text.substring(static_cast<uint64_t>(lineStart), static_cast<uint64_t>(caret - lineStart)));
    trimmed = prefix.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    leadingWhite = detachedString(editorLeadingWhitespace(prefix));
    if (model->treatAsLatex() && settings->autoMatchBeginWithEnd()) {
      std::vector<hxc::Range> const groups =
          prefix.findRangesOfPrecompiledRegexInRange(editorBeginLinePattern(), hxc::Range(0, prefix.length()));
      if (groups.size() == 5) {
        leading = detachedString(prefix.substringFromRange(groups[1]));
        between = detachedString(prefix.substringFromRange(groups[2]));
        name = detachedString(prefix.substringFromRange(groups[3]));
        hxc::String const rest = prefix.substringFromRange(groups[4]);
        hxc::Range const after(caret, text.length() - static_cast<uint64_t>(caret));
        int64_t const beginAt = text.findRegexInRange(AutocompleteItem::beginRegexPattern(name), after);
        int64_t const endAt = text.findRegexInRange(AutocompleteItem::endRegexPattern(name), after);
        bool const closedAlready = endAt >= 0 && (beginAt < 0 || beginAt > endAt);
        bool const endOnSameLine = rest.lowercase().findSubstring(hxc::String("\\end")) >= 0;
        closeEnvironment = !closedAlready && !endOnSameLine;
      }
    }
  }

  if (closeEnvironment) {
    hxc::String const insertion = hxc::String("\n") + leading + settings->indentStringFromPrefs() + hxc::String("\n") +
                                  leading + hxc::String("\\end") + between + hxc::String("{") + name +
                                  hxc::String("}\n");
    enterCharactersInRange(insertion, selection);
    // The caret goes after the indent step of the new middle line, where the environment's body
    // is typed: before it, what is typed would end in the indent.
    int64_t const middle = caret + 1 + static_cast<int64_t>(leading.length()) +
                           static_cast<int64_t>(settings->indentStringFromPrefs().length());
    _editorDisplay->setSelectedRange(hxc::Range(middle, 0));
    return;
  }

  hxc::String insertion("\n");
  if (settings->autoIndent()) {
    insertion = insertion + leadingWhite;
  }
  hxc::Range remembered = hxc::Range::kNotFound;
  if (settings->autoMatchBeginWithEnd() && trimmed.hasPrefix(hxc::String("\\item ")) && trimmed.length() > 6) {
    insertion = insertion + hxc::String("\\item ");
    remembered = hxc::Range(caret + static_cast<int64_t>(insertion.length()) - 6, 6);
  }
  enterCharactersInRange(insertion, selection);
  _editorDisplay->setSelectedRange(hxc::Range(caret + static_cast<int64_t>(insertion.length()), 0));
  if (!(remembered == hxc::Range::kNotFound)) {
    _preferentialDeleteRange = remembered;
  }
}

void EditorController::insertTab() {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return;
  }
  int64_t const indent = Settings::sharedSettings()->editorIndentSize();
  if (indent <= 0) {
    enterCharacters(hxc::String("\t"));
    return;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound) {
    return;
  }
  int64_t column = 0;
  {
    hxc::String const text = model->contents();
    int64_t const caret = std::clamp<int64_t>(selection.location, 0, static_cast<int64_t>(text.length()));
    column = caret - editorLineStartBefore(text, caret);
  }
  int64_t const count = indent - (column % indent);
  enterCharacters(hxc::String(std::string(static_cast<size_t>(count), ' ').c_str()));
}

void EditorController::deleteBackward() {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    _preferentialDeleteRange = hxc::Range::kNotFound;
    return;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound) {
    _preferentialDeleteRange = hxc::Range::kNotFound;
    return;
  }
  hxc::Range chosen = hxc::Range::kNotFound;
  if (!(_preferentialDeleteRange == hxc::Range::kNotFound) &&
      _preferentialDeleteRange.location + static_cast<int64_t>(_preferentialDeleteRange.length) == selection.location) {
    chosen = _preferentialDeleteRange;
  } else if (selection.length > 0) {
    chosen = selection;
  } else if (selection.location > 0) {
    int64_t const caret = selection.location;
    int64_t const indent = Settings::sharedSettings()->editorIndentSize();
    if (indent <= 0) {
      chosen = hxc::Range(caret - 1, 1);
    } else {
      hxc::CharacterSet const& newlines = hxc::CharacterSet::newlineSet();
      int64_t walk = caret;
      bool blocked = false;
      while (walk > 0) {
        char32_t const c = model->characterAtIndex(walk - 1);
        if (c == U' ') {
          --walk;
        } else {
          blocked = !newlines.isMember(c);
          break;
        }
      }
      int64_t const spaces = caret - walk;
      if (blocked || spaces == 0) {
        chosen = hxc::Range(caret - 1, 1);
      } else {
        int64_t const m = spaces % indent == 0 ? indent : spaces % indent;
        chosen = hxc::Range(caret - m, static_cast<uint64_t>(m));
      }
    }
  }
  _preferentialDeleteRange = hxc::Range::kNotFound;
  if (chosen == hxc::Range::kNotFound) {
    return;
  }
  enterCharactersInRange(hxc::String(), chosen);
  _editorDisplay->setSelectedRange(hxc::Range(chosen.location, 0));
}

// ---- Hard wrap ----

void EditorController::rebreakAroundRange(hxc::Range const& range) {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model || _editorDisplay->editorContainsProvisionalText() || range.length == 0 ||
      range.location < 0) {
    return;
  }
  int64_t const length = model->contentsLength();
  if (range.location >= length) {
    return;
  }
  int64_t const end = std::min<int64_t>(range.location + static_cast<int64_t>(range.length), length);
  // The line being typed: the one that holds the last character of the edit. A pasted block is
  // not reflowed.
  int64_t position = end - 1;
  for (int guard = 0; guard < 10000 && position >= 0; ++guard) {
    if (!_rebreakLine(position)) {
      break;
    }
    // Go on with the new line that holds the rest.
    position = _rebreakNextPosition;
  }
}

bool EditorController::_rebreakLine(int64_t position) {
  auto model = currentDocumentModel();
  if (!model) {
    return false;
  }
  hxc::String text = model->contents();
  text.hint(hxc::String::RandomAccess);
  int64_t const width = Settings::sharedSettings()->hardWrapSize();
  hxc::CharacterSet const& newlines = hxc::CharacterSet::newlineSet();
  hxc::CharacterSet const& white = hxc::CharacterSet::whitespaceSet();
  int64_t const n = static_cast<int64_t>(text.length());
  int64_t const lineStart = editorLineStartBefore(text, position);
  int64_t lineEnd = lineStart;
  while (lineEnd < n && !newlines.isMember(text.at(static_cast<uint64_t>(lineEnd)))) {
    ++lineEnd;
  }
  int64_t const contentLength = lineEnd - lineStart;
  // The column counts the characters a line shows, as the whole-text rewrap counts them: an
  // 80-character line stays, its line break aside.
  if (contentLength <= width) {
    return false;
  }

  // Verbatim bodies, listings, code and paths are left as they stand.
  refreshHighlight();
  for (int64_t i = lineStart; i < lineEnd; ++i) {
    if (editorIsVerbatimLikeMode(highlightMode(model->highlightStateAtIndex(i)))) {
      return false;
    }
  }

  int64_t const breakAt = firstBreakInRange(text, hxc::Range(lineStart, static_cast<uint64_t>(contentLength)), width);
  if (breakAt < 0) {
    return false;
  }

  // What the new line starts with: the line's indentation, and the comment marker when the
  // break falls inside a "%" comment.
  int64_t indentEnd = lineStart;
  while (indentEnd < lineEnd && white.isMember(text.at(static_cast<uint64_t>(indentEnd)))) {
    ++indentEnd;
  }
  hxc::String continuation =
      detachedString(text.substring(static_cast<uint64_t>(lineStart), static_cast<uint64_t>(indentEnd - lineStart)));
  int64_t commentStart = -1;
  for (int64_t i = lineStart; i < lineEnd; ++i) {
    if (text.at(static_cast<uint64_t>(i)) != U'%') {
      continue;
    }
    int64_t backslashes = 0;
    while (i - 1 - backslashes >= lineStart && text.at(static_cast<uint64_t>(i - 1 - backslashes)) == U'\\') {
      ++backslashes;
    }
    if (backslashes % 2 == 0) {
      commentStart = i;
      break;
    }
  }
  int64_t prefixEnd = indentEnd;
  if (commentStart >= 0 && breakAt > commentStart) {
    int64_t markerEnd = commentStart;
    while (markerEnd < lineEnd && text.at(static_cast<uint64_t>(markerEnd)) == U'%') {
      ++markerEnd;
    }
    continuation = continuation + detachedString(text.substring(static_cast<uint64_t>(commentStart),
                                                                static_cast<uint64_t>(markerEnd - commentStart)));
    if (markerEnd < lineEnd && text.at(static_cast<uint64_t>(markerEnd)) == U' ') {
      continuation = continuation + hxc::String(" ");
      ++markerEnd;
    }
    prefixEnd = markerEnd;
  }
  if (breakAt <= prefixEnd) {
    return false; // nothing but the prefix would stay on the line
  }
  int64_t runEnd = breakAt;
  while (runEnd < lineEnd && white.isMember(text.at(static_cast<uint64_t>(runEnd)))) {
    ++runEnd;
  }
  // The new line must be shorter than the old one, or the wrap would never end.
  int64_t const newLineLength = static_cast<int64_t>(continuation.length()) + (lineEnd - runEnd);
  if (newLineLength >= contentLength || runEnd >= lineEnd) {
    return false;
  }
  continuation = detachedString(continuation);
  text = hxc::String(); // hold no piece of the model's text while it is edited
  // Each break is an undo step of its own.
  _editorDisplay->breakUndoCoalescing();
  enterCharactersInRange(hxc::String("\n") + continuation,
                         hxc::Range(breakAt, static_cast<uint64_t>(runEnd - breakAt)));
  _editorDisplay->breakUndoCoalescing();
  _rebreakNextPosition = breakAt + 1 + static_cast<int64_t>(continuation.length());
  return true;
}

} // namespace zd
