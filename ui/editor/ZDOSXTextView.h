// ZDOSXTextView: the source editor's text view. Its text storage (ZDTextViewTextStorage) is the
// store of record; the Qt text document is only a mirror used for layout and drawing. Input is
// taken before Qt applies it: every key, paste, drop and input-method commit becomes one
// replacement of the storage (inside the editor controller's re-edit suppression), which
// tells the controller, and only then is mirrored into the document.
//
// The mirror is unit for unit: a carriage return that begins a CR LF pair is mirrored as an
// invisible zero-width space (Qt would otherwise turn the pair into one block separator and
// every later index would be one off), a lone CR as a line feed, and the units Qt would make
// paragraphs of (U+2029, its frame marks U+FDD0 and U+FDD1) as units that stay in their line. Syntax colours are layout
// formats of the blocks (never document formats), so colouring is not an edit. A text of many
// lines is shown from its start: the rest comes into the mirror in steps as the event loop
// idles (an edit, a selection or a scroll that reaches further brings the text it needs at once).
//
// Undo is the view's own: one stack per shown document, chosen by the key the editor pane sets
// when it shows a document, so Undo never replays one document's edits on another's text.
//
// The view is a responder: Undo, Redo, Cut, Copy, Paste, Delete, Select All, Complete, the
// transformations and the spelling commands reach it down the responder chain, from the main
// menu, its shortcuts or the context menu. Their keys are the menu's: the view neither claims
// them from the menu's shortcuts nor acts on them itself; a key of theirs that no menu took (a
// pane without a menu bar) is sent down the same chain.
//
// Painted overlays, never edits and never the selection: the find bar's match highlights, the
// transient find indicator (the matching bracket, a jump's target) and the spelling marks.
//
// Main thread only.
#pragma once

#include <QColor>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Range.h"
#include "platform/appkit/Responder.h"
#include "ui/editor/ZDOSXAutocompletePopover.h"
#include "ui/editor/ZDTextViewTextStorage.h"

class QTextBlock;

namespace zd {

class EditorController;
class SpellChecker;
class SyncTexHubProtocol;
class ZDTextControlRelay;

// The spelling state of a range: misspelt, and (kept apart) a grammar mark.
inline constexpr int64_t kSpellingStateSpellingFlag = 1;
inline constexpr int64_t kSpellingStateGrammarFlag = 2;

// Whether a misspelt word at a UTF-16 index of a text is to be left unmarked: true when the unit
// just before it is a backslash, that is when the word is a LaTeX command's name.
[[nodiscard]] bool ignoreMisspeltWord(std::u16string const& text, int64_t index, int64_t length);
// Whether a word at a UTF-16 index lies in an argument that names something rather than saying
// it: a package, class or library, an environment, a label, a reference or citation key, a file
// or a font (\usepackage{graphicx}, \begin{itemize}, \cite{knuth84}, \input{chapters/intro}).
[[nodiscard]] bool misspeltWordIsAName(std::u16string const& text, int64_t index);

class ZDOSXTextView : public QTextEdit, public zdui::appkit::Responder {
public:
  explicit ZDOSXTextView(QWidget* parent = nullptr);
  ~ZDOSXTextView() override;

  [[nodiscard]] ZDTextViewTextStorage& textStorage() { return *_storage; }
  [[nodiscard]] std::shared_ptr<ZDTextViewTextStorage> sharedTextStorage() const { return _storage; }

  void setEditorController(std::shared_ptr<EditorController> const& controller);
  [[nodiscard]] std::shared_ptr<EditorController> editorController() const { return _editorController.lock(); }

  // The edit entry: replaces a UTF-16 range through the storage inside the controller's
  // suppression, then mirrors it. Nothing without a controller.
  void insertText(std::u16string const& text, hxc::Range const& replacementRange);
  // Runs the block so that its replacements are one step of undo.
  void runAsOneUndoStep(std::function<void()> const& block) { _runAsOneUndoStep(block); }
  // Shows a whole new text: not forwarded to the controller, not an undo step.
  void setDisplayedText(std::u16string const& text);
  // A long text is shown from its start and put into the layout's document (the mirror) in
  // steps as the event loop idles: whether the mirror holds the whole text, and how much of it it
  // holds (UTF-16 units). Whatever asks about a place the mirror does not hold yet (a selection,
  // a rectangle, an edit) has the text put there at once, as far as that place.
  [[nodiscard]] bool displayedTextComplete() const { return !_mirrorFilling; }
  [[nodiscard]] int64_t mirroredLength() const;
  void ensureMirroredTo(int64_t index);
  // Runs the block with the storage's forwarding suspended.
  void executeWhilstSuppressingStorageNotifications(std::function<void()> const& block);

  [[nodiscard]] hxc::Range selectedRangeInUtf16() const;
  void setSelectedRangeInUtf16(hxc::Range const& range);
  // The rectangle of a range in the viewport's coordinates; a range beyond the text is logged
  // and clamped; (kNotFound) gives an empty rectangle.
  [[nodiscard]] QRect rectOfCharacterRangeInUtf16(hxc::Range const& range);
  // The caret's rectangle at the cursor in the viewport, as cursorRect gives it, also in a long
  // line laid out in runs (whose rows Qt's text control does not see).
  [[nodiscard]] QRect caretRectOf(QTextCursor const& cursor) const;
  [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // Scrolls the caret into view, as ensureCursorVisible does (which in a long line would have
  // Qt's text control itemize the whole line to find the caret).
  void scrollCaretIntoView();

  // ---- Hanging indent ----
  // Wrapped continuation lines start under the first non-blank character of their line plus
  // the extra indent (points); off, lines wrap to the left edge.
  void setHangingIndent(bool on, double extraIndent);
  [[nodiscard]] bool hangingIndentOn() const { return _hangingIndentOn; }

  // ---- Syntax colours ----
  void setSyntaxColours(std::vector<QColor> const& colours);
  void highlightRange(hxc::Range const& range, uint8_t syntaxClass);
  // Applies the classes set since the last flush to the layout.
  void flushHighlight();
  [[nodiscard]] uint8_t syntaxClassAt(int64_t index) const;
  // The colour the layout draws the unit in (the text colour for plain text).
  [[nodiscard]] QColor displayedColourAt(int64_t index);

  // ---- Undo ----
  // Chooses the undo stack of a document (any stable key; null for none).
  void setUndoKey(void const* key);
  void forgetUndoKey(void const* key);
  bool undo();
  bool redo();
  [[nodiscard]] bool canUndo() const;
  [[nodiscard]] bool canRedo() const;
  void breakUndoCoalescing() { _undoRun = UndoRun::none; }
  // How long a pause between two keys ends their undo group (typing or deleting).
  void setUndoGroupPause(std::chrono::milliseconds pause) { _undoGroupPause = pause; }

  // ---- Responder actions ----
  // "undo:", "redo:", "cut:", "copy:", "paste:", "delete:", "selectAll:", "complete:",
  // "centerSelectionInVisibleArea:", "uppercaseWord:", "lowercaseWord:", "capitalizeWord:",
  // "checkSpelling:", "showGuessPanel:", "toggleContinuousSpellChecking:".
  [[nodiscard]] bool respondsToAction(std::string_view action) const override;
  [[nodiscard]] bool validateAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  // The action a key stands for when it is one of the menu's editing keys (empty otherwise).
  [[nodiscard]] static std::string menuActionForKey(QKeyEvent const* event);

  // Complete: the list opens at the caret, or, when it shows, the preview is taken back and the
  // list closes.
  void autocompleteButtonPressed();
  // Transformations of the selection, or of the word at the caret when nothing is selected,
  // as one edit: 0 upper case, 1 lower case, 2 capitalised (each word's first letter upper, the
  // rest lower).
  void transformSelection(int kind);
  [[nodiscard]] static QString transformedText(QString const& text, int kind);
  // Scrolls the selection to the middle of the view.
  void centreSelectionInVisibleArea();

  // ---- Spelling commands ----
  // Selects the next misspelt word after the selection (wrapping to the start once) and
  // scrolls to it; false when the text has none.
  bool selectNextMisspeltWord();
  // The dictionary's suggestions for a misspelt word (none for a word it knows).
  [[nodiscard]] QStringList spellingGuesses(QString const& word);
  // Whether the dictionary lacks the word and it is not ignored.
  [[nodiscard]] bool isMisspeltWord(QString const& word);
  // The spelling panel: the selected misspelt word, its guesses, Change, Find Next and Ignore.
  void showSpellingPanel();
  [[nodiscard]] QWidget* spellingPanel() const { return _spellingPanel; }
  // Words ignored for this view's life (Ignore in the spelling panel or the context menu).
  void ignoreWord(QString const& word);

  // ---- Painted overlays ----
  // A transient mark over a range (the matching bracket, the target of a jump) that fades by
  // itself; it never selects and never edits. A range beyond the text is ignored.
  void showFindIndicatorForRange(hxc::Range const& range);
  [[nodiscard]] hxc::Range findIndicatorRange() const { return _findIndicator; }
  // The find bar's matches, each painted; the list is kept in order of location.
  void setFindHighlights(std::vector<hxc::Range> matches);
  [[nodiscard]] std::vector<hxc::Range> const& findHighlights() const { return _findHighlights; }
  // The painted ranges of the matches in view (the highlight paints only what shows).
  [[nodiscard]] std::vector<hxc::Range> paintedFindHighlights() const;

  // ---- Completion ----
  void setAutocompleteOn(bool on) { _autocompleteOn = on; }
  [[nodiscard]] bool autocompleteOn() const { return _autocompleteOn; }
  // Asks the controller for suggestions at the caret and shows them, or hides the list.
  void showCompletesAtStage(int stage);
  void hideAutocompleteWindow();
  [[nodiscard]] bool autocompleteWindowShowing() const { return _autocompletePopover->currentlyShowing(); }
  [[nodiscard]] ZDOSXAutocompletePopover& autocompletePopover() { return *_autocompletePopover; }
  // Takes the preview away and forgets it; the list stays until hidden.
  void cancelAutocomplete();
  // Where the selected suggestion would go: the partial word's start and the suggestion's
  // length (kNotFound when none is previewed).
  [[nodiscard]] hxc::Range lastInsertionRangeInUtf16() const { return _lastInsertionRangeInUtf16; }
  // The previewed rest of the selected suggestion, shown after the partial word as text of the
  // layout only (Qt's pre-edit area of the caret's line): it is in neither the storage nor the
  // document, so neither the controller, the undo stack, the saved file nor the typesetter
  // has it until the user accepts the suggestion, which is then one undo step. Empty when none
  // shows.
  [[nodiscard]] QString previewText() const { return _composing ? QString() : _previewText; }
  [[nodiscard]] int64_t previewPosition() const { return _composing ? -1 : _previewPosition; }
  // The text an input method is composing, shown underlined at the caret in the same way as
  // text of the layout only, until the method commits it (which is then typed) or drops it.
  // Empty when nothing is being composed.
  [[nodiscard]] QString compositionText() const { return _composing ? _previewText : QString(); }

  // ---- Placeholders ----
  // A command template with its argument slots as placeholders: the text with one U+FFFC per
  // slot, and each slot's text, in the order of the placeholders in the text.
  struct AttachmentString {
    QString text;
    std::vector<QString> slotTexts;
  };
  // Brace slots first, then bracket slots over the result; the first placeholder's index goes to
  // suggestedSelection (kNotFound's location when there is none).
  [[nodiscard]] static AttachmentString attachmentStringForString(QString const& commandTemplate,
                                                                  int64_t* suggestedSelection);
  // Replaces the range by the template with placeholders and selects the first of them.
  void insertFancyCommand(QString const& commandTemplate, hxc::Range const& range);
  // The text a placeholder token shows (empty for any other unit).
  [[nodiscard]] QString placeholderTextAt(int64_t index) const;
  // Tab: selects the next placeholder within 99 units after the selection's start, else leaves a
  // selected last placeholder alone, else asks the controller for a tab.
  void insertTabOrJumpToPlaceholder();
  // Shift-Tab: selects the previous placeholder within 99 units; false when there is none.
  bool jumpToPreviousPlaceholder();

  // ---- Sync to the output ----
  void setSyncHub(std::weak_ptr<SyncTexHubProtocol> hub) { _syncHub = std::move(hub); }
  // The output shows the caret's place.
  void syncPdfToCursor();
  // Ctrl-click: the output shows the place of the character at a viewport point; false when
  // there is no character there or no sync hub.
  bool syncPdfToPoint(QPoint const& viewportPoint);

  // ---- Pasteboard ----
  void copySelection();
  void cutSelection();
  void pasteText();
  // The text a copy puts on the clipboard: the selection without placeholder characters.
  [[nodiscard]] QString textForCopy() const;

  // ---- Spelling ----
  // Continuous spell checking: misspelt words of the visible paragraphs are underlined (an
  // overlay of extra selections, so the syntax colours stay); a paragraph is checked again only
  // when its text changed. Turning it on or off is remembered in the settings when it differs.
  void setContinuousSpellCheckingEnabled(bool on);
  [[nodiscard]] bool isContinuousSpellCheckingEnabled() const { return _spellCheckingOn; }
  // The dictionary (the shared one unless set; null for none).
  void setSpellChecker(std::shared_ptr<SpellChecker> checker);
  // Asked for each misspelt word with (spelling flag, its range); the word is marked when the
  // answer keeps the spelling flag.
  void setSpellingStateFilter(std::function<int64_t(int64_t, hxc::Range const&)> filter) {
    _spellingStateFilter = std::move(filter);
  }
  // Checks the visible paragraphs now (otherwise done soon after each edit, scroll or resize).
  void checkSpellingOfVisibleText();
  // The underlined ranges, in UTF-16 units, in order.
  [[nodiscard]] std::vector<hxc::Range> spellingMarks() const;

  // The context menu for a UTF-16 index (the caret's when negative): the dictionary's guesses
  // when the word there is misspelt, then the editing items, which go down the responder chain
  // from this view like the menu's, the transformations and Synchronise PDF.
  [[nodiscard]] QMenu* createEditorContextMenu(int64_t index = -1);

  // Runs after every edit of the text (the pane tells the controller the user typed).
  void setAfterEditHandler(std::function<void()> handler) { _afterEdit = std::move(handler); }
  // Files dropped on the view: asked for each local file with the index of the drop.
  void setFileDropHandler(std::function<void(QString const&, int64_t)> handler) { _fileDrop = std::move(handler); }

  // Whether the view is being resized (its scrolling then is not the user's).
  [[nodiscard]] bool frameChanging() const { return _frameChangingCounter > 0; }
  [[nodiscard]] std::shared_ptr<SyncTexHubProtocol> syncHub() const { return _syncHub.lock(); }

  // The mirror's text as Qt holds it, for checking that it follows the storage.
  [[nodiscard]] QString mirrorText() const;
  // The storage's text as the mirror must hold it.
  [[nodiscard]] QString expectedMirrorText() const;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool canInsertFromMimeData(QMimeData const* source) const override;
  void insertFromMimeData(QMimeData const* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The window's moves and resizes, for the completion list.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct UndoEdit {
    int64_t location;
    std::u16string removed;
    std::u16string inserted;
    // The texts of the placeholders in each, in order (placeholders live only in the mirror).
    std::vector<QString> removedSlots;
    std::vector<QString> insertedSlots;
  };
  using UndoStep = std::vector<UndoEdit>;
  // What the last undo step is a run of, that the next edit of the same kind joins.
  enum class UndoRun { none, typing, deletingBackward, deletingForward };
  struct UndoStacks {
    std::vector<UndoStep> undo;
    std::vector<UndoStep> redo;
  };

  void _handleKey(QKeyEvent* event, std::shared_ptr<EditorController> const& controller);
  void _newAutocompleteSuggestion(QString const& title);
  int _acceptCompletion(std::shared_ptr<EditorController> const& controller);
  void _updateAutocompleteWindowPosition();
  // After a scroll, a resize or a move of the window: the list open goes with the word it
  // completes, or closes once that word is out of view.
  void _followAutocompleteWindow();
  QPointer<QWidget> _watchedWindow; // the window whose moves the completion list follows
  [[nodiscard]] bool _escapeTriggersAutocomplete() const;
  void _showPreview(int64_t position, QString const& text, bool composition = false);
  void _showComposition(QString const& text);
  void _clearPreview();
  // The colour ranges of a block laid out with a preview inside it: those after the preview
  // move past it, one that spans it is split, and the preview gets the dimmed text colour (an
  // input method's composition is underlined instead).
  [[nodiscard]] QList<QTextLayout::FormatRange> _formatsAroundPreview(QList<QTextLayout::FormatRange> const& formats,
                                                                      int at, int length) const;
  // The edits the block makes are one undo step (accepting a completion and its template).
  void _runAsOneUndoStep(std::function<void()> const& block);
  void _replace(hxc::Range const& range, std::u16string const& text, bool record,
                std::vector<QString> const* slotTexts = nullptr);
  [[nodiscard]] std::vector<QString> _placeholderTextsIn(int64_t start, int64_t end) const;
  void _formatPlaceholders(int64_t start, int64_t end, std::vector<QString> const* slotTexts);
  void _selectionDidChange();
  void _scheduleSpellCheck();
  void _installPlaceholderHandler();
  void _applyExtraSelections();
  [[nodiscard]] std::shared_ptr<SpellChecker> const& _checker();
  [[nodiscard]] std::vector<hxc::Range> _misspeltWordsOfBlock(QTextBlock const& block);
  void _updatePaintedFindHighlights();
  [[nodiscard]] hxc::Range _visibleRange() const;
  [[nodiscard]] hxc::Range _wordRangeAt(int64_t index) const;
  void _popUpContextMenu(QPoint const& globalPosition, int64_t index);
  void _mirrorEdit(hxc::Range const& oldRange, int64_t newLength);
  // Ctrl+End (selecting with Shift) while the lines still come: the view at the end, the caret
  // hidden until the end is in.
  void _waitForEnd(bool selecting);
  void _stopWaitingForEnd();
  // Text typed while a move to the end waits for the lines still coming: put at the end.
  [[nodiscard]] bool _typeAtWaitingEnd(QKeyEvent* event);
  // Puts more of a long text into the mirror: at least through the index, then for the time.
  void _extendMirror(int64_t through, qint64 budgetMs);
  void _mirrorStep();
  // Puts the lines of a long text that the view has scrolled to into the mirror.
  void _mirrorToView();
  // Whether the point of the viewport stands where the lines still to come will be.
  [[nodiscard]] bool _pointAwaitsLines(QPointF const& position) const;
  // Tells the layout how many lines are still to come into the mirror.
  void _countLinesToCome();
  void _markHighlightDirty(int64_t start, int64_t end);
  // Block formats (ZDOSXTextViewBlockFormats.cpp): the hanging indent of the blocks of a change
  // and of a new text's first screen; a long run of new colours marked on its blocks; and the
  // pass that formats the blocks in or near the view. Each sets its formats in one edit.
  void _applyHangingIndent(int64_t start, int64_t end);
  void _applyHangingIndentToFirstScreen();
  [[nodiscard]] bool _deferLongBlockRun(QTextBlock const& first, QTextBlock const& last);
  void _formatBlocksInView();
  int _formatBlocks(QTextBlock block, QTextBlock const& last, int limit);
  // The block's colours (those of the document positions [from, to) of a long line laid out in
  // runs, which takes them from _coloursInLayout).
  void _colourBlock(QTextBlock& block, int64_t from = 0, int64_t to = INT64_MAX);
  // The colour ranges of the block's syntax classes in [from, to) (the block's offsets).
  [[nodiscard]] QList<QTextLayout::FormatRange> _classRuns(QTextBlock const& block, int from, int to) const;
  // Long lines (ZDOSXTextViewLongLines.cpp): their colours in the layout's offsets, the caret's
  // requests to Qt's text control answered from their runs, and the moves by rows over them.
  void _installLongLineSupport();
  [[nodiscard]] QList<QTextLayout::FormatRange> _coloursInLayout(QTextBlock const& block, int from, int to) const;
  [[nodiscard]] bool _moveInLongLine(QKeyEvent* event);
  // The spelling marks to paint as selections: those of long lines are their runs' formats
  // (Qt paints each selection again over the rows around it: hundreds of marks took tens of ms a
  // paint), which this colours again where they changed.
  [[nodiscard]] QList<QTextEdit::ExtraSelection> _spellingSelectionsOutsideLongLines();

  // A block's user state while its colours wait for it to come near the view (-1 otherwise).
  static constexpr int kBlockAwaitingColours = 1;
  void _replayStep(UndoStep const& step, bool backwards);
  [[nodiscard]] UndoStacks* _stacks();
  [[nodiscard]] hxc::Range _backwardDeleteRange() const;
  [[nodiscard]] hxc::Range _forwardDeleteRange() const;
  // Runs one press of a delete key; consecutive ones in the same direction are one undo step.
  void _deleteAsRun(UndoRun direction, std::function<void()> const& deletion);

  std::shared_ptr<ZDTextViewTextStorage> _storage;
  std::weak_ptr<EditorController> _editorController;
  std::vector<uint8_t> _classes;
  std::vector<QColor> _colours;
  // While a long text is put into the mirror in steps: the units it holds (the text's start).
  bool _mirrorFilling = false;
  int64_t _mirroredTo = 0;
  QTimer* _mirrorTimer = nullptr;
  // Ctrl+End (or Ctrl+Down) while the mirror fills: the caret goes to the text's end once the
  // mirror holds it, the loop answering meanwhile; selecting when Shift was held. Any other key
  // puts the rest of the text in at once and moves the caret first; a click or a place chosen
  // for the caret takes the move back.
  bool _endMoveWaiting = false;
  bool _endMoveSelects = false;
  int _caretWidthBeforeWait = 1;
  // The view was scrolled past the lines in, further than a scroll takes in at once.
  bool _viewAwaitsLines = false;
  void _finishWaitingEndMove();
  int64_t _dirtyStart = -1;
  int64_t _dirtyEnd = -1;
  std::map<void const*, UndoStacks> _undoStacks;
  void const* _undoKey = nullptr;
  UndoRun _undoRun = UndoRun::none;
  UndoRun _deletionUnderWay = UndoRun::none; // the delete key being handled
  std::chrono::steady_clock::time_point _lastRunEdit;
  std::chrono::milliseconds _undoGroupPause{2000};
  bool _replaying = false;
  std::unique_ptr<ZDOSXAutocompletePopover> _autocompletePopover;
  hxc::Range _partialRangeInUtf16{0, 0};
  hxc::Range _lastInsertionRangeInUtf16 = hxc::Range::kNotFound;
  int64_t _previewPosition = -1; // the UTF-16 index the preview stands at; -1 for none
  QString _previewText;
  bool _composing = false; // the text of the layout is an input method's composition
  int _undoGroupDepth = 0;
  bool _undoGroupStarted = false; // the open group has its step on the stack
  bool _autocompleteOn = true;
  bool _hangingIndentOn = false;
  double _hangingIndentExtra = 0;
  bool _formattingInView = false;
  // The column kept over moves by rows through long lines, and where the last such move ended.
  double _rowMoveX = -1;
  int _rowMoveEnd = -1;
  // The caret's rectangle in a long line last painted again (document coordinates).
  QRectF _longLineCaret;
  // The positions the spelling marks in long lines covered when last coloured (-1: none).
  int _longLineMarksFrom = -1;
  int _longLineMarksTo = -1;
  ZDTextControlRelay* _controlRelay = nullptr; // a child of the view
  bool _blocksAwaitView = false; // a change left blocks to format once they come near the view
  int _editBlocksOpen = 0;       // the view's own edits of the document under way
  std::function<void()> _afterEdit;
  std::weak_ptr<SyncTexHubProtocol> _syncHub;
  hxc::Range _previousSelection{0, 0};
  bool _adjustingSelection = false;
  int _replaceDepth = 0;
  int _frameChangingCounter = 0;
  std::function<void(QString const&, int64_t)> _fileDrop;
  bool _spellCheckingOn = false;
  std::shared_ptr<SpellChecker> _spellChecker;
  bool _spellCheckerChosen = false;
  std::function<int64_t(int64_t, hxc::Range const&)> _spellingStateFilter;
  // Misspelt words by paragraph text, so an unchanged paragraph is never checked again.
  QHash<QString, std::vector<std::pair<int64_t, int64_t>>> _spellingCache;
  QTimer* _spellTimer = nullptr;
  QList<QTextEdit::ExtraSelection> _spellingSelections;
  QStringList _ignoredWords;
  QWidget* _spellingPanel = nullptr;
  // The overlays: the find indicator and its fading, the find bar's matches and those painted.
  hxc::Range _findIndicator = hxc::Range::kNotFound;
  QTimer* _findIndicatorTimer = nullptr;
  std::vector<hxc::Range> _findHighlights;
  std::vector<hxc::Range> _paintedFindHighlights;
};

} // namespace zd
