// zd::EditorHighlightCache: the highlight states of the document the editor shows, one per code
// point, kept in step with every edit that reaches the editor controller and advanced
// incrementally by the highlighter; the changed characters are pushed to the display as runs of
// one syntax class.
//
// Owned by the editor controller; application queue only. It follows the model's revision: when
// the model changed behind the editor's back (a reload that replaced the text), the next update
// highlights the whole text again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Range.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/CodepointTextSource.h"
#include "core/editor/HighlighterTypes.h"

namespace zd {

class EditorDisplayProtocol;

// A document model's text as the highlighter and the completion partials read it, without
// copying it. Lives no longer than one call; the model must not change meanwhile.
class EditorModelTextSource final : public CodepointTextSource {
public:
  explicit EditorModelTextSource(DocumentModel& model) : _model(model), _length(model.contentsLength()) {}
  [[nodiscard]] int64_t contentsLength() const override { return _length; }
  [[nodiscard]] char32_t characterAtIndex(int64_t index) const override { return _model.characterAtIndex(index); }
  [[nodiscard]] hxc::String substringWithRange(hxc::Range const& range) const override {
    return _model.substringWithRange(range);
  }

private:
  DocumentModel& _model;
  int64_t _length;
};

class EditorHighlightCache {
public:
  // Forgets every state: the next update highlights the whole text of the model.
  void reset(std::shared_ptr<DocumentModel> const& model);
  void markEntireDocumentDirty() { _wholeDirty = true; }
  // Keeps the states parallel to the text after the model applied one edit.
  void didReplace(std::shared_ptr<DocumentModel> const& model, hxc::Range const& replaced, uint64_t newLength);
  // One pass over what is dirty; pushes the stepped characters to the display (when given).
  // Returns the stepped range.
  hxc::Range update(std::shared_ptr<DocumentModel> const& model, std::shared_ptr<EditorDisplayProtocol> const& display);
  // Pushes the classes of a range as runs (willRehighlight ... didRehighlight).
  void pushToDisplay(hxc::Range const& range, std::shared_ptr<EditorDisplayProtocol> const& display) const;

  // The state after the character at the index (the reset state outside the text or before the
  // first update).
  [[nodiscard]] ZDHighlightState stateAtIndex(int64_t index) const;
  // 1 when LaTeX completion applies at the index, else 0.
  [[nodiscard]] int autocompleteTypeAtIndex(std::shared_ptr<DocumentModel> const& model, int64_t index) const;
  [[nodiscard]] std::vector<ZDHighlightState> const& states() const { return _states; }

private:
  [[nodiscard]] bool _inStep(std::shared_ptr<DocumentModel> const& model) const;

  std::vector<ZDHighlightState> _states;
  bool _wholeDirty = true;
  bool _hasDirtyRange = false;
  hxc::Range _dirty;
  uint64_t _revision = 0;
  DocumentModel const* _model = nullptr;
};

} // namespace zd
