// zd::EditorHighlightCache: incremental highlight states of the shown document.
#include "core/editor/EditorHighlightCache.h"

#include <algorithm>

#include "core/documents/DocumentModel.h"
#include "core/editor/CodepointTextSource.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/editor/HighlightStepper.h"

namespace zd {

// The model is kept as a bare pointer and a revision number, for comparison only, so the cache
// does not keep it alive. With the states emptied and _wholeDirty set, didReplace has nothing to
// shift until update has filled them again.
void EditorHighlightCache::reset(std::shared_ptr<DocumentModel> const& model) {
  _states.clear();
  _wholeDirty = true;
  _hasDirtyRange = false;
  _model = model.get();
  _revision = model ? model->contentsRevision() : 0;
}

// Callers check for a null model first. Straight after a reset the empty states fail the length
// test for a text with content, so update resets once more, which changes nothing.
bool EditorHighlightCache::_inStep(std::shared_ptr<DocumentModel> const& model) const {
  return model.get() == _model && model->contentsRevision() == _revision &&
         static_cast<int64_t>(_states.size()) == model->contentsLength();
}

// Must run after the model has applied the edit, with the replaced range still counted in the text
// before it. A different model only causes a reset, as its old states are unknown here.
void EditorHighlightCache::didReplace(std::shared_ptr<DocumentModel> const& model, hxc::Range const& replaced,
                                      uint64_t newLength) {
  if (!model) {
    return;
  }
  if (model.get() != _model) {
    reset(model);
    return;
  }
  // The model already holds the new text, so the length before the edit is taken from the states.
  int64_t const oldLength = static_cast<int64_t>(_states.size());
  if (!_wholeDirty && replaced.location >= 0 &&
      replaced.location + static_cast<int64_t>(replaced.length) <= oldLength) {
    hxc::Range const fresh = shiftHighlightStatesForEdit(_states, replaced, newLength);
    // Edits can pile up before the next update, so the pending range has to survive each of them.
    // With 10 to 20 dirty and 4 code points at 8 replaced by 6, delta is 2 and editEnd 12: the
    // start lies inside the edit and drops to 8, the end moves to 22.
    if (_hasDirtyRange) {
      // Move the old dirty range with the edit, then cover both.
      int64_t start = _dirty.location;
      int64_t end = _dirty.location + static_cast<int64_t>(_dirty.length);
      int64_t const delta = static_cast<int64_t>(newLength) - static_cast<int64_t>(replaced.length);
      int64_t const editEnd = replaced.location + static_cast<int64_t>(replaced.length);
      if (start >= editEnd) {
        start += delta;
      } else if (start > replaced.location) {
        start = replaced.location;
      }
      if (end >= editEnd) {
        end += delta;
      } else if (end > replaced.location) {
        end = replaced.location + static_cast<int64_t>(newLength);
      }
      int64_t const lo = std::min(start, fresh.location);
      int64_t const hi = std::max(end, fresh.location + static_cast<int64_t>(fresh.length));
      _dirty = hxc::Range(lo, static_cast<uint64_t>(std::max<int64_t>(0, hi - lo)));
    } else {
      _dirty = fresh;
      _hasDirtyRange = true;
    }
  } else {
    _wholeDirty = true;
  }
  // Adopting the new revision marks the edit as accounted for; otherwise the next update would
  // reset and highlight the whole text.
  _revision = model->contentsRevision();
}

// Returns an empty range, without touching the display, when nothing is dirty. Otherwise the
// display receives what the pass stepped, which is not taken from the dirty range itself.
hxc::Range EditorHighlightCache::update(std::shared_ptr<DocumentModel> const& model,
                                        std::shared_ptr<EditorDisplayProtocol> const& display) {
  if (!model) {
    return hxc::Range(0, 0);
  }
  if (!_inStep(model)) {
    reset(model);
  }
  if (!_wholeDirty && !_hasDirtyRange) {
    return hxc::Range(0, 0);
  }
  EditorModelTextSource const source(*model);
  int64_t const n = source.contentsLength();
  hxc::Range dirty = _wholeDirty ? hxc::Range(0, static_cast<uint64_t>(n)) : _dirty;
  // The pass works on the states in place, so there must be one per code point before it starts.
  if (_wholeDirty) {
    _states.assign(static_cast<size_t>(n), kZDHighlightStateReset);
  }
  ZDHighlighterFileContext context;
  context.recogniseKnitrChunks = (model->highlighterContext() & 1) != 0;
  HighlightPassResult const pass =
      updateHighlightStates(source, _states, dirty, static_cast<uint8_t>(model->basisHighlight()), context);
  _wholeDirty = false;
  _hasDirtyRange = false;
  _revision = model->contentsRevision();
  pushToDisplay(pass.stepped, display);
  return pass.stepped;
}

void EditorHighlightCache::pushToDisplay(hxc::Range const& range,
                                         std::shared_ptr<EditorDisplayProtocol> const& display) const {
  if (!display) {
    return;
  }
  display->willRehighlight();
  // Both ends are clamped to the states, so a range reaching outside the text is cut rather than
  // read out of bounds. An empty range still produces the will and did calls, as a pair.
  int64_t const end = std::min<int64_t>(range.location + static_cast<int64_t>(range.length),
                                        static_cast<int64_t>(_states.size()));
  int64_t runStart = std::max<int64_t>(range.location, 0);
  while (runStart < end) {
    uint8_t const syntaxClass = highlightClass(_states[static_cast<size_t>(runStart)]);
    // Neighbours of equal class become one call: classes 2, 2, 0 from index 5 give (5, 2) as class
    // 2, then (7, 1) as class 0.
    int64_t runEnd = runStart + 1;
    while (runEnd < end && highlightClass(_states[static_cast<size_t>(runEnd)]) == syntaxClass) {
      ++runEnd;
    }
    display->highlightRangeAs(hxc::Range(runStart, static_cast<uint64_t>(runEnd - runStart)), syntaxClass);
    runStart = runEnd;
  }
  display->didRehighlight();
}

ZDHighlightState EditorHighlightCache::stateAtIndex(int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= _states.size()) {
    return kZDHighlightStateReset;
  }
  return _states[static_cast<size_t>(index)];
}

// Reads the states as they stand, without running a pass, so the answer is as fresh as the last
// update.
int EditorHighlightCache::autocompleteTypeAtIndex(std::shared_ptr<DocumentModel> const& model, int64_t index) const {
  if (!model) {
    return 0;
  }
  return latexCompletionTypeAtIndex(_states, index, static_cast<uint8_t>(model->basisHighlight()));
}

} // namespace zd
