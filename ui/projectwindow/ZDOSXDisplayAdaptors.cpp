// The display adaptors: each call takes its view for the length of the call, or answers the
// empty value when the view is gone.
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"

#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/editor/ZDTextViewTextStorage.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace zd {

// ---- Editor ----

hxc::Range EditorDisplayProtocolCocoaAdaptor::_toUtf16(ZDOSXEditor& editor, hxc::Range const& range) const {
  // The not-found marker is no place in the text, so it passes through unconverted and the pane
  // gets the same marker the core sent. Every caller of this helper relies on that, since none of
  // them tests for it.
  if (range == hxc::Range::kNotFound) {
    return range;
  }
  // A character outside the basic plane is one code point but two UTF-16 units. In a text of "a",
  // an emoji and "b", the "b" is code point 2 and unit 3, so an unconverted range would land
  // inside the emoji.
  return editor.textStorage().translationCache().utf16RangeFromUtf32Range(range);
}

std::shared_ptr<SyncTexHubProtocol> EditorDisplayProtocolCocoaAdaptor::synctexController() {
  // The local QPointer tracks the pane but does not own it: it turns null when the pane is
  // destroyed and never keeps it alive. The same pattern opens the other editor calls, so the pane
  // must not be stored beyond them.
  QPointer<ZDOSXEditor> const editor = _editor;
  return editor ? editor->textView()->syncHub() : nullptr;
}

void EditorDisplayProtocolCocoaAdaptor::setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& controller) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->textView()->setSyncHub(controller);
  }
}

std::shared_ptr<EditorController> EditorDisplayProtocolCocoaAdaptor::controller() {
  QPointer<ZDOSXEditor> const editor = _editor;
  return editor ? editor->controller() : nullptr;
}

void EditorDisplayProtocolCocoaAdaptor::setController(std::weak_ptr<EditorController> const& controller) {
  // The controller arrives as a weak pointer although controller() answers a shared one, so
  // handing it over here does not in itself keep it alive.
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->setController(controller);
  }
}

double EditorDisplayProtocolCocoaAdaptor::interpolatedLineAtTopOfEditor() {
  QPointer<ZDOSXEditor> const editor = _editor;
  return editor ? editor->interpolatedLineAtTopOfEditor() : 0.0;
}

void EditorDisplayProtocolCocoaAdaptor::setInterpolatedLineAtTopOfEditor(double line) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->setInterpolatedLineAtTopOfEditor(line);
  }
}

void EditorDisplayProtocolCocoaAdaptor::didRehighlight() {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->didRehighlight();
  }
}

void EditorDisplayProtocolCocoaAdaptor::replaceTextInRangeWithString(hxc::Range const& range, hxc::String const& text) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    // The range is converted while the arguments are evaluated, before the pane changes anything,
    // so it is measured against the text as it stands before the replacement. Converting after the
    // edit would measure it against different text.
    editor->replaceTextInRange(_toUtf16(*editor, range), ZDTextViewTextStorage::utf16FromString(text));
  }
}

void EditorDisplayProtocolCocoaAdaptor::replaceTextInRangesWithStrings(
    std::vector<std::pair<hxc::Range, hxc::String>> const& edits) {
  QPointer<ZDOSXEditor> const editor = _editor;
  if (!editor) {
    return;
  }
  // The qualified call runs the base class's version inside the undo step. An unqualified call
  // would come back to this override and recurse without end. The lambda captures by reference, so
  // it has to run before this function returns.
  editor->runAsOneUndoStep([&] { EditorDisplayProtocol::replaceTextInRangesWithStrings(edits); });
}

void EditorDisplayProtocolCocoaAdaptor::highlightRangeAs(hxc::Range const& range, EditorDisplaySyntaxClass syntaxClass) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->highlightRange(_toUtf16(*editor, range), syntaxClass);
  }
}

hxc::Range EditorDisplayProtocolCocoaAdaptor::selectedRange() {
  QPointer<ZDOSXEditor> const editor = _editor;
  if (!editor) {
    // This differs from the answer of a live pane with nothing to report, which is the not-found
    // marker returned below. A caller that tests only for the marker will take a vanished pane for
    // a caret at the start.
    return hxc::Range(0, 0);
  }
  hxc::Range const selected = editor->selectedRange();
  if (selected == hxc::Range::kNotFound) {
    return selected;
  }
  // The reverse of _toUtf16: with an emoji before it, a caret at unit 3 becomes code point 2. A
  // range read here can therefore go straight back to setSelectedRange while the text is
  // unchanged.
  return editor->textStorage().translationCache().utf32RangeFromUtf16Range(selected);
}

void EditorDisplayProtocolCocoaAdaptor::setSelectedRange(hxc::Range const& range) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->setSelectedRange(_toUtf16(*editor, range));
  }
}

void EditorDisplayProtocolCocoaAdaptor::setDisplayedText(hxc::String const& text) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    // This replaces the whole text, so there is no range to convert. Ranges a caller worked out on
    // the former text should not be reused afterwards.
    editor->setDisplayedText(ZDTextViewTextStorage::utf16FromString(text));
  }
}

hxc::String EditorDisplayProtocolCocoaAdaptor::displayedText() {
  QPointer<ZDOSXEditor> const editor = _editor;
  // The whole text is converted on every call, at a cost that grows with its length, so a caller
  // that needs it repeatedly should keep the result.
  return editor ? ZDTextViewTextStorage::stringFromUtf16(editor->textStorage().string()) : hxc::String();
}

void EditorDisplayProtocolCocoaAdaptor::initiateAutocompletesAtStage(AutocompleteItem::Stage stage) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->textView()->showCompletesAtStage(stage);
  }
}

void EditorDisplayProtocolCocoaAdaptor::breakUndoCoalescing() {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->textView()->breakUndoCoalescing();
  }
}

void EditorDisplayProtocolCocoaAdaptor::updateTextViewAttributes() {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->settingsChanged();
  }
}

bool EditorDisplayProtocolCocoaAdaptor::autocompleteVisible() {
  QPointer<ZDOSXEditor> const editor = _editor;
  return editor && editor->textView()->autocompleteWindowShowing();
}

void EditorDisplayProtocolCocoaAdaptor::setLatexAutoCompleteEnabled(bool enabled) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->textView()->setAutocompleteOn(enabled);
  }
}

std::shared_ptr<zdc::DocumentMerger> EditorDisplayProtocolCocoaAdaptor::vanethDocumentMerger() {
  QPointer<ZDOSXEditor> const editor = _editor;
  return editor ? editor->vanethDocumentMerger() : nullptr;
}

void EditorDisplayProtocolCocoaAdaptor::flashFindIndicatorForRange(hxc::Range const& range) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->flashFindIndicatorForRange(_toUtf16(*editor, range));
  }
}

void EditorDisplayProtocolCocoaAdaptor::pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& errors) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    // Only the list is copied. Its shared pointers still refer to the same issues, so a later
    // change to the caller's list does not show in the copy, but a change to an issue does.
    std::vector<std::shared_ptr<ZendriTypesetIssue>> const copy = errors;
    editor->pushErrors(copy);
  }
}

std::shared_ptr<AutocompleteItem> EditorDisplayProtocolCocoaAdaptor::infoBoxItem() {
  QPointer<ZDOSXEditor> const editor = _editor;
  return editor ? editor->infoBoxItem() : nullptr;
}

void EditorDisplayProtocolCocoaAdaptor::displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const& item,
                                                           std::shared_ptr<AutocompletePartial> const& partial) {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->displayInfoBoxItem(item, partial);
  }
}

void EditorDisplayProtocolCocoaAdaptor::ensureAutocompleteInvisible() {
  if (QPointer<ZDOSXEditor> const editor = _editor) {
    editor->textView()->hideAutocompleteWindow();
  }
}

uint64_t EditorDisplayProtocolCocoaAdaptor::lineForIndex(uint64_t index) {
  QPointer<ZDOSXEditor> const editor = _editor;
  if (!editor) {
    return 0;
  }
  auto& storage = editor->textStorage();
  int64_t const unit = storage.translationCache().utf16IndexFromutf32Index(static_cast<int64_t>(index));
  int64_t const line = storage.lineForIndexInUtf16(unit);
  // A negative line is answered as 0, because casting -1 to the unsigned result would give an
  // enormous line number.
  return line < 0 ? 0 : static_cast<uint64_t>(line);
}

bool EditorDisplayProtocolCocoaAdaptor::editorContainsProvisionalText() {
  // An input method's composition: shown at the caret, not yet in the text.
  ZDOSXEditor* editor = _editor.data();
  // The tests run left to right, so the composition is read only when both the pane and its text
  // view exist.
  return editor && editor->textView() && !editor->textView()->compositionText().isEmpty();
}

// ---- Output ----

WorkspaceOutputViewDisplayCocoaAdaptor::WorkspaceOutputViewDisplayCocoaAdaptor(ZDOSXPDFViewManager* manager)
    : _manager(manager) {}

ZDOSXPDFViewManager* WorkspaceOutputViewDisplayCocoaAdaptor::manager() const {
  // The member is typed as QObject, but the constructor accepts only a ZDOSXPDFViewManager, which
  // is what makes this downcast valid. It needs the complete type, included in this source file. A
  // null pointer stays null through the cast.
  return static_cast<ZDOSXPDFViewManager*>(_manager.data());
}

std::shared_ptr<SyncTexHubProtocol> WorkspaceOutputViewDisplayCocoaAdaptor::synctexController() {
  // The local variable hides the method of the same name even within its own initializer, hence
  // the explicit this. The result is a raw pointer that does not turn null by itself, so each
  // operation asks again.
  auto* const manager = this->manager();
  return manager ? manager->synctexController() : nullptr;
}

void WorkspaceOutputViewDisplayCocoaAdaptor::setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& hub) {
  if (auto* const manager = this->manager()) {
    manager->setSynctexController(hub);
  }
}

bool WorkspaceOutputViewDisplayCocoaAdaptor::showDisplayable(std::shared_ptr<DisplayOutput> const& output) {
  auto* const manager = this->manager();
  return manager && manager->showDisplayable(output);
}

void WorkspaceOutputViewDisplayCocoaAdaptor::syncJump(ViewerPosition const& position, bool onlyIfAutosyncing) {
  if (auto* const manager = this->manager()) {
    manager->syncJump(position, onlyIfAutosyncing);
  }
}

void WorkspaceOutputViewDisplayCocoaAdaptor::syncJumpNearTop(ViewerPosition const& position) {
  if (auto* const manager = this->manager()) {
    manager->syncJumpNearTop(position);
  }
}

ViewerPosition WorkspaceOutputViewDisplayCocoaAdaptor::currentInterpolatedPagePosition() {
  if (auto* const manager = this->manager()) {
    return manager->currentInterpolatedPagePosition();
  }
  ViewerPosition none;
  // Only the flag is set here; the other fields keep the values a new ViewerPosition starts with.
  none.interpolated = false;
  return none;
}

void WorkspaceOutputViewDisplayCocoaAdaptor::restorePDFViewToState(std::shared_ptr<PDFViewState> const& state) {
  if (auto* const manager = this->manager()) {
    manager->restorePDFViewToState(state);
  }
}

std::shared_ptr<PDFViewState> WorkspaceOutputViewDisplayCocoaAdaptor::currentPDFState() {
  auto* const manager = this->manager();
  return manager ? manager->currentPDFState() : nullptr;
}

void WorkspaceOutputViewDisplayCocoaAdaptor::setDisplayUpdateHandler(std::function<void()> const& handler) {
  if (auto* const manager = this->manager()) {
    // The handler goes to the manager and is not kept here. A new adaptor over another manager
    // does not carry it over, so it has to be set again there.
    manager->setDisplayUpdateHandler(handler);
  }
}

// ---- Global search ----

GlobalSearchDisplayCocoaAdaptor::GlobalSearchDisplayCocoaAdaptor(ZDOSXProjectSidebar* sidebar) : _sidebar(sidebar) {}

void GlobalSearchDisplayCocoaAdaptor::updateSearchResults(std::shared_ptr<GlobalSearchOutcome> outcome) {
  // Each constructor fills one target and leaves the other empty. An adaptor over the sidebar
  // finds no display and goes on to the sidebar; one whose display has gone finds neither and does
  // nothing. The locked pointer keeps the display alive during the call.
  if (auto display = _display.lock()) {
    display->updateSearchResults(std::move(outcome));
  } else if (QPointer<QObject> const sidebar = _sidebar) {
    // The outcome is still intact here, since it is moved only in the other branch. The cast holds
    // because the sidebar constructor accepts nothing but a ZDOSXProjectSidebar.
    static_cast<ZDOSXProjectSidebar*>(sidebar.data())->setGlobalSearchResultOutcome(outcome);
  }
}

void GlobalSearchDisplayCocoaAdaptor::clearSearchResults() {
  if (auto display = _display.lock()) {
    display->clearSearchResults();
  } else if (QPointer<QObject> const sidebar = _sidebar) {
    // Clearing the sidebar uses the same setter as showing results, with a null outcome standing
    // for none.
    static_cast<ZDOSXProjectSidebar*>(sidebar.data())->setGlobalSearchResultOutcome(nullptr);
  }
}

void GlobalSearchDisplayCocoaAdaptor::searchCompleted() {
  // Only a display is told of completion. For an adaptor over the sidebar this call does nothing,
  // and the last outcome set stays in place.
  if (auto display = _display.lock()) {
    display->searchCompleted();
  }
}

} // namespace zd
