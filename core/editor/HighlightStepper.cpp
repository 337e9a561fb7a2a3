// The highlighter's stepping protocol (see HighlightStepper.h).
#include "core/editor/HighlightStepper.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/editor/Highlighter.h"
#include "core/editor/HighlighterTables.h"

namespace zd {

namespace {

// How many characters after its own a code-language step may read: the longest keyword, comment
// delimiter or end marker, less one. Computed once per mode.
int64_t highlightLanguageLookAhead(uint8_t mode) {
  // The lambda runs on the first call only. C++ initialises a function-local static once even when
  // several threads arrive together, and later calls just index the array. Modes without a
  // language record keep 0.
  static std::array<int64_t, kZDHighlighterEngineLast + 1> const reach = [] {
    std::array<int64_t, kZDHighlighterEngineLast + 1> result{};
    for (uint8_t m = 0; m <= kZDHighlighterEngineLast; ++m) {
      ZDHighlightLanguage const* language = highlightLanguageForMode(m);
      if (language == nullptr) {
        continue;
      }
      size_t longest = std::max({language->endMarker.size(), language->lineCommentOpener.size(),
                                 language->blockCommentOpener.size(), language->blockCommentCloser.size()});
      for (std::string_view const keyword : language->keywords) {
        longest = std::max(longest, keyword.size());
      }
      // A match that starts at slot 0 ends at slot longest - 1, so a longest string of 12
      // characters gives a reach of 11. The cap keeps the reach inside the window. A record with
      // only empty strings gives -1, which the caller's lookBack > 0 test treats as no look-ahead.
      result[m] = std::min<int64_t>(static_cast<int64_t>(longest), kZDHighlightLookaroundSize) - 1;
    }
    return result;
  }();
  return mode <= kZDHighlighterEngineLast ? reach[mode] : 0;
}

// The text's code points for a pass: from its array when it is held as one, so a pass over
// megabytes makes no call a character (a third of the pass's time on a 14 MB source).
class HighlightTextReader {
public:
  explicit HighlightTextReader(CodepointTextSource const& text) : _text(text), _length(text.contentsLength()) {
    hxc::CodepointArray const held = text.heldCodepoints();
    // The array is used only when it covers the whole text. Otherwise both pointers stay null and
    // each read goes through characterAtIndex.
    if (_length > 0 && static_cast<int64_t>(held.length()) == _length) {
      _narrow = held.narrow();
      _wide = held.wide();
    }
  }
  [[nodiscard]] int64_t length() const { return _length; }
  // 0 outside the text.
  [[nodiscard]] char32_t operator()(int64_t index) const {
    // Windows run over both ends of the text, so out-of-range reads are normal here.
    // adjustStartPoint and checkForKnitr stop searching when they meet the 0.
    if (index < 0 || index >= _length) {
      return 0;
    }
    if (_narrow != nullptr) {
      return _narrow[index];
    }
    if (_wide != nullptr) {
      return _wide[index];
    }
    return _text.characterAtIndex(index);
  }

private:
  CodepointTextSource const& _text;
  int64_t _length;
  uint8_t const* _narrow = nullptr;
  char32_t const* _wide = nullptr;
};

void highlightFillWindow(ZDHighlightLookaround& window, HighlightTextReader const& text, int64_t from) {
  for (int64_t i = 0; i < kZDHighlightLookaroundSize; ++i) {
    window.characters[i] = text(from + i);
  }
}

template <typename States>
int64_t highlightWalkBackOverContinuation(States const& states, int64_t start) {
  // The flag on the state before start means that the character at start continues something begun
  // earlier, such as a switch text being counted down. A pass starting there would take over a
  // countdown that the edit may have made stale.
  while (start > 0 && (highlightFlags(states[static_cast<size_t>(start - 1)]) & kZDHighlightFlagContinuation) != 0) {
    --start;
  }
  return start;
}

template <typename States>
HighlightPassResult highlightUpdateStates(CodepointTextSource const& source, States& states, hxc::Range dirty,
                                          uint8_t engine, ZDHighlighterFileContext const& context) {
  HighlightTextReader const text(source);
  int64_t const n = text.length();
  // This only makes the counts agree so that the indexing below stays in bounds. It does not move
  // states along with their characters; shiftHighlightStatesForEdit does that, and has to run
  // before the pass.
  if (static_cast<int64_t>(states.size()) != n) {
    states.resize(static_cast<size_t>(n), kZDHighlightStateReset);
  }
  int64_t const a = std::clamp<int64_t>(dirty.location, 0, n);
  int64_t const dirtyEnd = std::clamp<int64_t>(static_cast<int64_t>(a + dirty.length), a, n);

  HighlightPassResult result;
  int64_t start = highlightWalkBackOverContinuation(states, a);
  result.continuationStart = start;

  if (start > 0) {
    ZDHighlightState const before = states[static_cast<size_t>(start - 1)];
    ZDHighlightLookaround window;
    for (int64_t i = 0; i < kZDHighlightLookaroundSize; ++i) {
      // Slot 0 gets the character just before start and higher slots go backwards, the order
      // adjustStartPoint expects. With "\ver" before start 4, the backslash is in slot 3, the
      // adjustment is 4 and the pass starts at 0.
      window.characters[i] = text(start - 1 - i);
    }
    start -= adjustStartPoint(&window, before);

    // Steps that read ahead of their own character without marking what follows as continuation
    // must be re-stepped when the edit falls inside their look-ahead: a backslash in parenthesis
    // maths reads the next character, a knitr header opener reads up to its closer, and a
    // code-language step reads as far as its longest keyword, comment delimiter or end marker.
    uint8_t const mode = highlightMode(before);
    int64_t lookBack = 0;
    if (mode == ZDHighlighterEngineLatex) {
      if (highlightSubstateByte(before, 0) == 10) {
        lookBack = 1;
      } else if (context.recogniseKnitrChunks) {
        lookBack = kZDHighlightLookaroundSize - 1;
      }
    } else {
      lookBack = highlightLanguageLookAhead(mode);
    }
    if (lookBack > 0) {
      int64_t const backed = std::max<int64_t>(0, start - lookBack);
      if (backed < start) {
        // Going back a fixed distance can land in the middle of a continuation run, so the walk is
        // repeated from there.
        start = highlightWalkBackOverContinuation(states, backed);
      }
    }
  }

  ZDHighlightState incoming = start > 0 ? states[static_cast<size_t>(start - 1)] : highlightStateForEngine(engine);
  result.stepped = hxc::Range(start, 0);
  // There is nothing to step in an empty text, or after a deletion at the very end when no step
  // back was needed.
  if (start >= n) {
    return result;
  }
  ZDHighlightLookaround window;
  highlightFillWindow(window, text, start);
  int64_t i = start;
  for (;; ++i) {
    // The cached state has to be read before it is overwritten, since comparing it with the new
    // one is what can end the pass early.
    ZDHighlightState const old = states[static_cast<size_t>(i)];
    ZDHighlightState next;
    performHighlight(&window, incoming, &next, &context);
    states[static_cast<size_t>(i)] = next;
    incoming = next;
    bool const equal = ZDHighlightStatesAreEqual(old, next);
    int64_t const slide = i + kZDHighlightLookaroundSize;
    // The window will next start at i + 1, so its last slot, 99, takes character i + 100.
    ZDHighlightLookaroundAppendAndSlide(&window, text(slide));
    // Equality counts only from dirtyEnd on, because states inside the dirty range are stale or
    // reset and could match by chance. For a dirty range of 3 characters at 10, characters 10 to
    // 12 are stepped whatever they give, and 13 is the first where equality can stop the pass.
    if (i + 1 >= n || (equal && i >= dirtyEnd)) {
      break;
    }
  }
  result.stepped = hxc::Range(start, static_cast<uint64_t>(i - start + 1));
  return result;
}

template <typename States>
int highlightCompletionTypeAtIndex(States const& states, int64_t index, uint8_t engine) {
  if (states.empty()) {
    return engine == ZDHighlighterEngineLatex ? 1 : 0;
  }
  int64_t const last = static_cast<int64_t>(states.size()) - 1;
  int64_t const clamped = std::clamp<int64_t>(index, 0, last);
  return (highlightFlags(states[static_cast<size_t>(clamped)]) & kZDHighlightFlagCompletionAllowed) != 0 ? 1 : 0;
}

} // namespace

HighlightPassResult updateHighlightStates(CodepointTextSource const& text, std::vector<ZDHighlightState>& states,
                                          hxc::Range dirty, uint8_t engine, ZDHighlighterFileContext const& context) {
  return highlightUpdateStates(text, states, dirty, engine, context);
}

HighlightPassResult updateHighlightStates(CodepointTextSource const& text, HighlightStateBuffer& states,
                                          hxc::Range dirty, uint8_t engine, ZDHighlighterFileContext const& context) {
  return highlightUpdateStates(text, states, dirty, engine, context);
}

hxc::Range shiftHighlightStatesForEdit(std::vector<ZDHighlightState>& states, hxc::Range replaced,
                                       uint64_t newLength) {
  int64_t const size = static_cast<int64_t>(states.size());
  int64_t const location = std::clamp<int64_t>(replaced.location, 0, size);
  int64_t const end = std::clamp<int64_t>(replaced.rangeEnd(), location, size);
  auto const first = states.begin() + location;
  // With 10 states, replacing 3 at index 4 by 2 removes states 4 to 6 and puts reset states at 4
  // and 5. That leaves 9 states and returns (4, 2).
  states.erase(first, states.begin() + end);
  // The position is computed again because erase invalidates iterators from the erased point on.
  states.insert(states.begin() + location, newLength, kZDHighlightStateReset);
  return hxc::Range(location, newLength);
}

int latexCompletionTypeAtIndex(std::vector<ZDHighlightState> const& states, int64_t index, uint8_t engine) {
  return highlightCompletionTypeAtIndex(states, index, engine);
}

int latexCompletionTypeAtIndex(HighlightStateBuffer const& states, int64_t index, uint8_t engine) {
  return highlightCompletionTypeAtIndex(states, index, engine);
}

std::vector<ZDHighlightState> highlightWholeText(CodepointTextSource const& source, uint8_t engine,
                                                 ZDHighlighterFileContext const& context) {
  HighlightTextReader const text(source);
  int64_t const n = text.length();
  std::vector<ZDHighlightState> states(static_cast<size_t>(n));
  if (n == 0) {
    return states;
  }
  ZDHighlightLookaround window;
  highlightFillWindow(window, text, 0);
  // Each state is the input of the next step, so the characters can only be stepped in order from
  // the first.
  ZDHighlightState incoming = highlightStateForEngine(engine);
  for (int64_t i = 0; i < n; ++i) {
    performHighlight(&window, incoming, &states[static_cast<size_t>(i)], &context);
    incoming = states[static_cast<size_t>(i)];
    int64_t const slide = i + kZDHighlightLookaroundSize;
    ZDHighlightLookaroundAppendAndSlide(&window, text(slide));
  }
  return states;
}

std::vector<uint8_t> syntaxClassesOfText(hxc::String const& text, uint8_t engine) {
  StringTextSource const source(text);
  std::vector<ZDHighlightState> const states = highlightWholeText(source, engine, ZDHighlighterFileContext{});
  std::vector<uint8_t> classes;
  classes.reserve(states.size());
  for (ZDHighlightState const state : states) {
    classes.push_back(highlightClass(state));
  }
  return classes;
}

} // namespace zd
