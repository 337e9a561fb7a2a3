// The adaptors through which the core drives a project window's views: the editor display over
// the editor pane, the output display over the PDF view manager and the global-search display
// over the search results (a display its owner keeps, such as the window controller, or the
// sidebar's search pane). Each holds
// its view weakly and forwards every operation to it; once the view is gone a command does
// nothing and a query answers its empty value (a null pointer, false, 0, the empty range at 0,
// an empty string, the all-zero viewer position), and no operation raises. The core keeps the
// adaptors by shared pointer, so they may outlive their views (a result arriving after the
// window closed).
//
// The editor adaptor converts every range and index between the core's code points and the
// pane's UTF-16 units with the translation cache of the pane's text storage, read afresh at each
// call (the storage keeps it current with every edit): no view sees a code-point range and no
// core object a UTF-16 one.
//
// A view is fixed when its adaptor is made: binding a new view means making a new adaptor.
//
// Threads: the application queue (the main thread), where the views live.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "core/display/WorkspaceOutputViewDisplay.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/workspace/GlobalSearchController.h"
#include "ui/editor/ZDOSXEditor.h"

class ZDOSXPDFViewManager;
class ZDOSXProjectSidebar;

namespace zd {

class EditorDisplayProtocolCocoaAdaptor final : public EditorDisplayProtocol {
public:
  explicit EditorDisplayProtocolCocoaAdaptor(ZDOSXEditor* editor) : _editor(editor) {}

  // The hub goes to the pane's text view, for Ctrl-click and the synchronise command.
  std::shared_ptr<SyncTexHubProtocol> synctexController() override;
  void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& controller) override;
  std::shared_ptr<EditorController> controller() override;
  void setController(std::weak_ptr<EditorController> const& controller) override;
  double interpolatedLineAtTopOfEditor() override;
  void setInterpolatedLineAtTopOfEditor(double line) override;
  void willRehighlight() override {}
  void didRehighlight() override;
  void replaceTextInRangeWithString(hxc::Range const& range, hxc::String const& text) override;
  // In the text view's one step of undo.
  void replaceTextInRangesWithStrings(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) override;
  void highlightRangeAs(hxc::Range const& range, EditorDisplaySyntaxClass syntaxClass) override;
  // The empty range at 0 once the pane is gone.
  hxc::Range selectedRange() override;
  void setSelectedRange(hxc::Range const& range) override;
  void setDisplayedText(hxc::String const& text) override;
  hxc::String displayedText() override;
  void initiateAutocompletesAtStage(AutocompleteItem::Stage stage) override;
  void breakUndoCoalescing() override;
  void updateTextViewAttributes() override;
  bool autocompleteVisible() override;
  void setLatexAutoCompleteEnabled(bool enabled) override;
  std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override;
  void flashFindIndicatorForRange(hxc::Range const& range) override;
  bool capableOfDisplayingTypesetErrors() override { return false; }
  // The pane receives its own copy of the list.
  void pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& errors) override;
  std::shared_ptr<AutocompleteItem> infoBoxItem() override;
  void displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const& item,
                          std::shared_ptr<AutocompletePartial> const& partial) override;
  void ensureAutocompleteInvisible() override;
  // Through the pane's text storage: the zero-based line of a code-point index.
  uint64_t lineForIndex(uint64_t index) override;
  bool editorContainsProvisionalText() override;

  [[nodiscard]] ZDOSXEditor* editor() const { return _editor.data(); }

private:
  [[nodiscard]] hxc::Range _toUtf16(ZDOSXEditor& editor, hxc::Range const& range) const;

  QPointer<ZDOSXEditor> _editor;
};

class WorkspaceOutputViewDisplayCocoaAdaptor final : public WorkspaceOutputViewDisplay {
public:
  explicit WorkspaceOutputViewDisplayCocoaAdaptor(ZDOSXPDFViewManager* manager);

  std::shared_ptr<SyncTexHubProtocol> synctexController() override;
  void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& hub) override;
  // False also when the manager is gone.
  bool showDisplayable(std::shared_ptr<DisplayOutput> const& output) override;
  void syncJump(ViewerPosition const& position, bool onlyIfAutosyncing) override;
  void syncJumpNearTop(ViewerPosition const& position) override;
  // The all-zero position (empty rectangle at the origin, not interpolated, page 0) once gone.
  ViewerPosition currentInterpolatedPagePosition() override;
  void restorePDFViewToState(std::shared_ptr<PDFViewState> const& state) override;
  std::shared_ptr<PDFViewState> currentPDFState() override;
  void setDisplayUpdateHandler(std::function<void()> const& handler) override;

  [[nodiscard]] ZDOSXPDFViewManager* manager() const;

private:
  QPointer<QObject> _manager;
};

class GlobalSearchDisplayCocoaAdaptor final : public GlobalSearchDisplay {
public:
  // Over a display its owner keeps (the project window controller), held weakly.
  explicit GlobalSearchDisplayCocoaAdaptor(std::weak_ptr<GlobalSearchDisplay> display) : _display(std::move(display)) {}
  // Over the sidebar's search pane directly: an outcome shows there, a clear empties it.
  explicit GlobalSearchDisplayCocoaAdaptor(ZDOSXProjectSidebar* sidebar);

  void updateSearchResults(std::shared_ptr<GlobalSearchOutcome> outcome) override;
  void clearSearchResults() override;
  void searchCompleted() override;

private:
  std::weak_ptr<GlobalSearchDisplay> _display;
  QPointer<QObject> _sidebar;
};

} // namespace zd
