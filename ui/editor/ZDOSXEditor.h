// ZDOSXEditor: the editor pane, the interface side of the core's editor display. It holds the
// text view (over the editor's text storage) and the line-number ruler, applies the editor
// theme, paints the syntax classes the controller's highlight pushes, and gives each shown
// document its own undo stack. Every range here is in UTF-16 units of the storage; the core
// reaches the pane only through zd::EditorDisplayProtocolCocoaAdaptor (ui/projectwindow), which
// converts.
//
// The theme is applied again only when what it depends on changed (theme, font, tab width,
// wrap mode): an unrelated setting, a relayout or a repeated request leaves the view alone.
//
// The pane is a responder: the block edits, Synchronise PDF and the find items (with their
// tags) reach it down the responder chain from the text view or the find bar inside it.
//
// Main thread only; the controller is held weakly.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/Range.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "platform/appkit/Responder.h"
#include "ui/editor/ZDOSXTextView.h"

class ZDOSXPopover;

namespace zd {

class DocumentCommon;
class DocumentWorkspaceLink;
class EditorController;
class ZDOSXAutoCompleteInfoView;
class ZDOSXEditorFindBar;
class ZDOSXEditorToolbar;
class ZDOSXLineNumberView;
class Workspace;

class ZDOSXEditor : public QWidget, public zdui::appkit::Responder {
public:
  explicit ZDOSXEditor(QWidget* parent = nullptr, std::shared_ptr<Workspace> workspace = nullptr);
  ~ZDOSXEditor() override;

  [[nodiscard]] ZDOSXTextView* textView() const { return _textView; }
  [[nodiscard]] ZDTextViewTextStorage& textStorage() const { return _textView->textStorage(); }
  [[nodiscard]] ZDOSXLineNumberView* lineNumberView() const { return _lineNumberView; }
  [[nodiscard]] ZDOSXEditorToolbar* toolbar() const { return _toolbar; }
  [[nodiscard]] ZDOSXEditorFindBar* findBar() const { return _findBar; }
  // The path bar's document.
  void setCurrentBarDocument(std::shared_ptr<DocumentCommon> const& document);

  void setController(std::weak_ptr<EditorController> const& controller);
  [[nodiscard]] std::shared_ptr<EditorController> controller() const { return _controller.lock(); }

  // ---- The display, in UTF-16 ----
  void replaceTextInRange(hxc::Range const& range, std::u16string const& text);
  // Runs the block's replacements as one step of undo.
  void runAsOneUndoStep(std::function<void()> const& block);
  void highlightRange(hxc::Range const& range, uint8_t syntaxClass);
  void didRehighlight();
  void setDisplayedText(std::u16string const& text);
  // A range reaching past the end of the text selects the empty range at the start; one not
  // found is handed to the text view, which leaves the selection alone.
  void setSelectedRange(hxc::Range const& range);
  [[nodiscard]] hxc::Range selectedRange() const;
  void pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& errors);
  [[nodiscard]] double interpolatedLineAtTopOfEditor() const;
  void setInterpolatedLineAtTopOfEditor(double line);
  void flashFindIndicatorForRange(hxc::Range const& range);

  void setLineNumbers(bool shown);
  [[nodiscard]] bool lineNumbers() const { return _lineNumbers; }
  // The one-based line of the selection's start.
  [[nodiscard]] int64_t selectedLineNumber() const;

  // ---- Menu actions ----
  // Block edits of the selected lines through the controller (nothing without one) and the
  // output's jump to the caret.
  void blockIndent();
  void blockUnindent();
  void blockComment();
  void blockUncomment();
  void toggleBlockComment();
  void synchronisePDF() { _textView->syncPdfToCursor(); }

  // ---- The responder ----
  // "blockIndent:", "blockUnindent:", "blockComment:", "blockUncomment:", "toggleBlockComment:",
  // "synchronisePDF:", "performFindPanelAction:" and "performTextFinderAction:" (the item's tag
  // is the find action, ZDOSXEditorFindBar::FindAction), "orderFrontCharacterPalette:" (the
  // symbol palette).
  [[nodiscard]] bool respondsToAction(std::string_view action) const override;
  [[nodiscard]] bool validateAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;

  // ---- The info box ----
  // Shows the description of the completion item under the caret beside the partial word it
  // completes, in a popover that leaves the keys with the text; an empty item closes it.
  void displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const& item, std::shared_ptr<AutocompletePartial> const& partial);
  // Who opens the place a completion item is defined when its "Jump to" is clicked, in the info
  // box and in the completion list's description (the project's workspace controller; held
  // weakly). Without one the buttons do nothing.
  void setJumpDelegate(std::weak_ptr<DocumentWorkspaceLink> delegate);
  [[nodiscard]] std::shared_ptr<DocumentWorkspaceLink> jumpDelegate() const { return _jumpDelegate.lock(); }
  // The item the info box describes (null while it is closed).
  [[nodiscard]] std::shared_ptr<AutocompleteItem> const& infoBoxItem() const { return _infoBoxItem; }
  [[nodiscard]] ZDOSXAutoCompleteInfoView* infoView() const { return _infoView; }
  [[nodiscard]] ZDOSXPopover* infoPopover() const { return _infoPopover.get(); }

  // The live-collaboration merger of the project (set by the window; null for other projects).
  void setVanethDocumentMerger(std::shared_ptr<zdc::DocumentMerger> merger) { _vanethDocumentMerger = std::move(merger); }
  [[nodiscard]] std::shared_ptr<zdc::DocumentMerger> const& vanethDocumentMerger() const { return _vanethDocumentMerger; }

  // The spelling state the text view applies to a misspelt range: the spelling flag is dropped
  // for a command's name (a grammar flag stays).
  [[nodiscard]] int64_t textViewShouldSetSpellingState(int64_t state, hxc::Range const& range) const;

  // The text view's spell checking follows the settings; the theme is applied again when it,
  // the font, the tab width or the wrap mode changed.
  void settingsChanged();
  [[nodiscard]] int themeApplications() const { return _themeApplications; }

private:
  void _applyTheme();
  void _switchUndoStack();
  // The ruler as wide as the most lines the text has had since it was last replaced whole (no
  // ruler while line numbers are off): deleting lines does not narrow it under the user's eyes.
  void _updateRulerWidth();

  ZDOSXTextView* _textView = nullptr;
  ZDOSXLineNumberView* _lineNumberView = nullptr;
  ZDOSXEditorToolbar* _toolbar = nullptr;
  ZDOSXEditorFindBar* _findBar = nullptr;
  std::weak_ptr<EditorController> _controller;
  std::shared_ptr<hxc::Deferred> _settingsToken;
  bool _lineNumbers = true;
  int64_t _currentMaxLineCount = 0;
  bool _themeApplied = false;
  QString _themeSignature;
  int _themeApplications = 0;
  std::vector<std::pair<void const*, std::weak_ptr<DocumentCommon>>> _undoDocuments;
  QPointer<QWidget> _infoViewController;
  ZDOSXAutoCompleteInfoView* _infoView = nullptr;
  std::unique_ptr<ZDOSXPopover> _infoPopover;
  std::shared_ptr<AutocompleteItem> _infoBoxItem;
  std::weak_ptr<DocumentWorkspaceLink> _jumpDelegate;
  std::shared_ptr<zdc::DocumentMerger> _vanethDocumentMerger;
};

} // namespace zd
