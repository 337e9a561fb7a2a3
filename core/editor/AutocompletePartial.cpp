// zd::AutocompletePartial (see AutocompletePartial.h).
#include "core/editor/AutocompletePartial.h"

#include "common/core/CharacterSet.h"

namespace zd {

namespace {

// Cuts the text around a caret into a command name, the argument being typed and the text before
// it. createAutocompletePartial looks back for the backslash, runs a small state machine forward
// to the caret, then follows the command past the caret to find its full extent. Only after these
// scans does it fill the text fields, so a refused caret yields null and not a half-filled object.
// The extract methods work on the stored command text and caret offset alone and need no text
// source.
hxc::CharacterSet const& autocompleteCommandNameCharacters() {
  static hxc::CharacterSet const set(
      hxc::String("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:-0123456789./"));
  return set;
}

// A caret followed by one of these counts as standing at the end of what is typed. In "\cite" with
// the caret after "\ci" the next character is "t", so clearAfterPartial is false and
// EditorController::currentPartial offers nothing.
hxc::CharacterSet const& autocompleteClearAfterCharacters() {
  static hxc::CharacterSet const set(hxc::String(" \t}\n\r$"));
  return set;
}

// The scan states. Between arguments only "{" or "[" may follow, which sets kPartialAfterArgument
// apart from the name state, where name characters are accepted too.
enum AutocompletePartialScanState { kPartialCommandName = 0, kPartialAfterArgument = 1, kPartialBraces = 2,
                                    kPartialBrackets = 3 };

// Keeps the statics' construction out of the first keystroke.
[[maybe_unused]] bool const autocompletePartialSetsReady =
    (autocompleteCommandNameCharacters(), autocompleteClearAfterCharacters(), true);

} // namespace

// For "\cite[p. 3]{kn" with the caret at 14, the backslash is at 0, the name ends at 5 and the
// brace argument starts at 12. That gives first stage "cite", second stage "kn" and root "\cite[p.
// 3]{".
std::shared_ptr<AutocompletePartial> AutocompletePartial::createAutocompletePartial(int64_t caret,
                                                                                   CodepointTextSource const& text) {
  if (caret < 0) {
    return nullptr;
  }
  int64_t const length = text.contentsLength();
  auto partial = std::make_shared<AutocompletePartial>();
  partial->_clearAfterPartial =
      caret >= length || autocompleteClearAfterCharacters().isMember(text.characterAtIndex(caret));

  int64_t backslash = -1;
  // The nearest backslash wins, so in "\textbf{\ci" the partial is "\ci". A newline met first ends
  // the search, which means an argument continued from an earlier line is not completed.
  for (int64_t p = std::min(caret, length); p >= 1; --p) {
    char32_t const c = text.characterAtIndex(p - 1);
    if (c == U'\\') {
      backslash = p - 1;
      break;
    }
    if (hxc::CharacterSet::newlineSet().isMember(c)) {
      return nullptr;
    }
  }
  if (backslash < 0 || caret > length) {
    return nullptr;
  }
  partial->_partialRange = hxc::Range(backslash, static_cast<uint64_t>(caret - backslash));
  int64_t const nameStart = backslash + 1;
  int64_t nameEnd = nameStart;
  int state = kPartialCommandName;
  int64_t argumentStart = 0;
  bool afterComma = false;
  bool skipping = false;
  for (int64_t position = nameStart; position < caret; ++position) {
    char32_t const c = text.characterAtIndex(position);
    switch (state) {
    case kPartialCommandName:
    case kPartialAfterArgument:
      if (c == U'[' || c == U'{') {
        state = c == U'[' ? kPartialBrackets : kPartialBraces;
        argumentStart = position + 1;
        skipping = false;
      } else if (state == kPartialCommandName && autocompleteCommandNameCharacters().isMember(c)) {
        // nameEnd moves only on name characters, so it stays at the end of the name while
        // arguments are scanned. For a bare backslash it equals nameStart and the first stage is
        // empty.
        nameEnd = position + 1;
      } else {
        return nullptr;
      }
      break;
    case kPartialBraces:
    case kPartialBrackets: {
      char32_t const opener = state == kPartialBraces ? U'{' : U'[';
      char32_t const closer = state == kPartialBraces ? U'}' : U']';
      // The start moves one step late, at the character after the comma, and then past white
      // space. In "\cite{a, kn" the comma is at 7, so the start becomes 8, then 9 for the space,
      // and the second stage is "kn".
      if (afterComma) {
        argumentStart = position;
        skipping = true;
      }
      if (c == U',') {
        afterComma = true;
      } else if (c == opener) {
        afterComma = false;
      } else if (c == closer) {
        if (state == kPartialBraces) {
          // Bracket arguments are not counted, so an optional argument does not keep the first
          // brace argument from being completed.
          ++partial->_completedCurlyArgumentCount;
        }
        state = kPartialAfterArgument;
        skipping = false;
        afterComma = false;
      } else {
        if (skipping) {
          if (hxc::CharacterSet::whitespaceSet().isMember(c)) {
            argumentStart += 1;
          } else {
            skipping = false;
          }
        }
        afterComma = false;
      }
      break;
    }
    default:
      break;
    }
  }
  if (state == kPartialAfterArgument) {
    return nullptr;
  }

  // The command's extent goes on after the caret.
  int extentState = state;
  // The scan goes on in the state reached at the caret, so a caret inside an argument first looks
  // for that argument's closer.
  int64_t j = caret;
  while (j < length) {
    char32_t const c = text.characterAtIndex(j);
    if (extentState == kPartialCommandName) {
      if (c == U'{') {
        extentState = kPartialBraces;
      } else if (c == U'[') {
        extentState = kPartialBrackets;
      } else if (!autocompleteCommandNameCharacters().isMember(c)) {
        // The character that ends the name is still taken in: for "\ci te" with the caret at 3 the
        // full text is "\ci " with its space, which extractFullFirstStage trims off.
        extentState = kPartialAfterArgument;
      }
    } else if (extentState == kPartialAfterArgument) {
      if (c == U'{') {
        extentState = kPartialBraces;
      } else if (c == U'[') {
        extentState = kPartialBrackets;
      } else {
        break;
      }
    } else if (extentState == kPartialBraces) {
      if (c == U'}') {
        extentState = kPartialAfterArgument;
      }
    } else if (c == U']') {
      extentState = kPartialAfterArgument;
    }
    ++j;
  }

  partial->_partialText = text.substringWithRange(hxc::Range(backslash, static_cast<uint64_t>(caret - backslash)));
  partial->_root = partial->_partialText;
  partial->_fullCommandText = text.substringWithRange(hxc::Range(backslash, static_cast<uint64_t>(j - backslash)));
  partial->_caretOffset = caret - backslash;
  partial->_firstStage = text.substringWithRange(hxc::Range(nameStart, static_cast<uint64_t>(nameEnd - nameStart)));
  if (state == kPartialCommandName) {
    partial->_commandPartial = true;
    partial->_multiStage = false;
    return partial;
  }
  // A bracket argument is multi-stage but no command partial, which is how the manager tells it
  // from a brace argument.
  partial->_commandPartial = state == kPartialBraces;
  partial->_multiStage = true;
  partial->_secondStage = text.substringWithRange(hxc::Range(argumentStart, static_cast<uint64_t>(caret - argumentStart)));
  // The root ends where the fragment starts, so root plus second stage is again the partial text;
  // the manager builds its titles on this.
  partial->_root = text.substringWithRange(hxc::Range(backslash, static_cast<uint64_t>(argumentStart - backslash)));
  return partial;
}

hxc::Range AutocompletePartial::fullRange() const {
  return hxc::Range(_partialRange.location, _fullCommandText.length());
}

hxc::String AutocompletePartial::zdExtractFullFirstStage() const {
  if (_fullCommandText.length() <= 1) {
    return _fullCommandText;
  }
  hxc::String name = _fullCommandText.substringFromIndex(1);
  int64_t const brace = name.findCharacter(U'{');
  int64_t const bracket = name.findCharacter(U'[');
  int64_t cut = -1;
  // The cut is at whichever opener comes first: "cite[p]{a}" has its bracket at 4 and its brace at
  // 7, so the name is "cite".
  if (brace >= 0 && (bracket < 0 || brace < bracket)) {
    cut = brace;
  } else if (bracket >= 0) {
    cut = bracket;
  }
  return cut >= 0 ? name.substringToIndex(static_cast<unsigned long>(cut)) : name;
}

hxc::String AutocompletePartial::extractFullFirstStage() const {
  return zdExtractFullFirstStage().stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

std::pair<hxc::String, bool> AutocompletePartial::extractCurlyArgumentNudge(int64_t position, int64_t step) const {
  static hxc::CharacterSet const leftDelimiters(hxc::String(" \t{,"));
  static hxc::CharacterSet const rightDelimiters(hxc::String(" \t},"));
  auto const length = static_cast<int64_t>(_fullCommandText.length());
  // In "\cite{ab,cd}" from position 10, the left delimiter is the comma at 8 and the right one the
  // brace at 11, so the word is "cd". Neighbouring delimiters give an empty word that still counts
  // as found.
  for (int64_t p = position; p >= 0 && p <= length; p += step) {
    int64_t left = -1;
    for (int64_t i = p - 1; i >= 0; --i) {
      if (leftDelimiters.isMember(_fullCommandText.at(static_cast<uint64_t>(i)))) {
        left = i;
        break;
      }
    }
    int64_t right = -1;
    for (int64_t i = p; i < length; ++i) {
      if (rightDelimiters.isMember(_fullCommandText.at(static_cast<uint64_t>(i)))) {
        right = i;
        break;
      }
    }
    if (left >= 0 && right >= 0) {
      return {_fullCommandText.substring(static_cast<unsigned long>(left + 1), static_cast<unsigned long>(right - left - 1)),
              true};
    }
    // A step of 0 tests the one position; without this exit the loop would not end.
    if (step == 0) {
      break;
    }
  }
  return {hxc::String(), false};
}

hxc::String AutocompletePartial::extractClosestCurlyArgument() const {
  // Forward comes first, so a caret inside the command name reaches its first argument. Going back
  // helps when no closer follows: "\cite{a,b" with the caret at its end yields "a".
  auto found = extractCurlyArgumentNudge(_caretOffset, 1);
  if (!found.second) {
    found = extractCurlyArgumentNudge(_caretOffset, -1);
  }
  return found.second ? found.first : hxc::String();
}

} // namespace zd
