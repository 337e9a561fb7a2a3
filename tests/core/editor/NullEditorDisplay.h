// An editor display that does nothing, for tests that watch only a few of its calls (the
// highlight runs, the selection): they derive from it and override those.
#pragma once

#include <memory>
#include <vector>

#include "core/editor/EditorDisplayProtocol.h"

namespace zd::test {

// Holds no state: setters and notifications discard their arguments, and queries return a fixed
// null, zero, false, empty or not-found value. Nothing written through one call can be read back
// through another, so a derived display that needs a round trip must override both halves of a
// pair and store the value itself.
class NullEditorDisplay : public EditorDisplayProtocol {
public:
  std::shared_ptr<SyncTexHubProtocol> synctexController() override { return nullptr; }
  void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const&) override {}
  std::shared_ptr<EditorController> controller() override { return nullptr; }
  // The weak reference is dropped at once, so controller() stays null even after a controller has
  // been set.
  void setController(std::weak_ptr<EditorController> const&) override {}
  double interpolatedLineAtTopOfEditor() override { return 0; }
  void setInterpolatedLineAtTopOfEditor(double) override {}
  void willRehighlight() override {}
  void didRehighlight() override {}
  // Edits vanish here: after replacing a range with "abc", displayedText() is still empty.
  void replaceTextInRangeWithString(hxc::Range const&, hxc::String const&) override {}
  void highlightRangeAs(hxc::Range const&, EditorDisplaySyntaxClass) override {}
  // Stays not-found even after setSelectedRange(), which is distinct from reporting a caret at the
  // start of the text.
  hxc::Range selectedRange() override { return hxc::Range::kNotFound; }
  void setSelectedRange(hxc::Range const&) override {}
  void setDisplayedText(hxc::String const&) override {}
  hxc::String displayedText() override { return hxc::String(); }
  void initiateAutocompletesAtStage(AutocompleteItem::Stage) override {}
  void breakUndoCoalescing() override {}
  void updateTextViewAttributes() override {}
  bool autocompleteVisible() override { return false; }
  void setLatexAutoCompleteEnabled(bool) override {}
  std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override { return nullptr; }
  void flashFindIndicatorForRange(hxc::Range const&) override {}
  bool capableOfDisplayingTypesetErrors() override { return false; }
  void pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const&) override {}
  std::shared_ptr<AutocompleteItem> infoBoxItem() override { return nullptr; }
  void displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const&,
                          std::shared_ptr<AutocompletePartial> const&) override {}
  void ensureAutocompleteInvisible() override {}
  uint64_t lineForIndex(uint64_t) override { return 0; }
  bool editorContainsProvisionalText() override { return false; }
};

} // namespace zd::test
