// ZDOSXEditor and its display adaptor: the editor pane over the text view and ruler.
#include "ui/editor/ZDOSXEditor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/appearance/Font.h"
#include "core/display/WorkspaceOutputViewDisplay.h"
#include "core/documents/DocumentCommon.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorTheme.h"
#include "core/settings/Settings.h"
#include "common/system/Log.h"
#include "core/editor/AutocompletePartial.h"
#include "ui/editor/ZDOSXAutoCompleteInfoView.h"
#include "ui/editor/ZDOSXEditorFindBar.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/editor/ZDOSXLineNumberView.h"
#include "ui/editor/ZDOSXPalette.h"
#include "ui/kit/utilities/ZDWarningSheet.h"

namespace zd {

namespace {

// A colour the scheme lacks (null) becomes the caller's fallback, so the theme code below can pass
// on a scheme's colours without testing each one.
QColor zdEditorQColor(std::shared_ptr<hxc::Colour> const& colour, QColor const& fallback) {
  if (!colour) {
    return fallback;
  }
  return QColor::fromRgbF(static_cast<float>(colour->red()), static_cast<float>(colour->green()),
                          static_cast<float>(colour->blue()), static_cast<float>(colour->alpha()));
}

} // namespace

// Builds the pane from the top down: toolbar, find bar, then a row with the ruler and the text.
// The text view has to exist before the find bar and the ruler, which are both constructed with
// it, and the handlers are in place before the settings are first applied at the end.
ZDOSXEditor::ZDOSXEditor(QWidget* parent, std::shared_ptr<Workspace> workspace) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _toolbar = new ZDOSXEditorToolbar(std::move(workspace), this);
  column->addWidget(_toolbar);
  auto* row = new QHBoxLayout();
  _textView = new ZDOSXTextView(this);
  _findBar = new ZDOSXEditorFindBar(_textView, this);
  column->addWidget(_findBar);
  column->addLayout(row, 1);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _lineNumberView = new ZDOSXLineNumberView(_textView, this);
  row->addWidget(_lineNumberView);
  row->addWidget(_textView, 1);
  _updateRulerWidth();
  // The handlers below are kept by other objects, so they capture this guarded pointer instead of
  // a bare one. It turns null when the pane is destroyed, and each handler tests it before
  // touching the pane.
  QPointer<ZDOSXEditor> self(this);
  _settingsToken = Settings::sharedSettings()->observable()->addObserverBlock([self] {
    if (self) {
      self->settingsChanged();
    }
  });
  _textView->setSpellingStateFilter([self](int64_t state, hxc::Range const& range) {
    return self ? self->textViewShouldSetSpellingState(state, range) : state;
  });
  _textView->setAfterEditHandler([self] {
    if (!self) {
      return;
    }
    // Only growth counts here. Going from 99 lines to 100 raises the maximum and may widen the
    // ruler; deleting back to 99 leaves the maximum at 100 and the width as it is.
    if (int64_t const lines = self->textStorage().numberOfLines(); lines > self->_currentMaxLineCount) {
      self->_currentMaxLineCount = lines;
      self->_updateRulerWidth();
    }
    if (auto controller = self->_controller.lock()) {
      controller->userTyped();
    }
    self->_findBar->textDidChange();
  });
  // The ruler's current line follows the caret.
  QObject::connect(_textView, &QTextEdit::cursorPositionChanged, this, [self] {
    if (self) {
      // selectedLineNumber() counts from one and the ruler from zero: with the caret in the first
      // line, 1 - 1 gives 0.
      self->_lineNumberView->setHighlightedLine(self->selectedLineNumber() - 1);
    }
  });
  _textView->setFileDropHandler([self](QString const& path, int64_t at) {
    if (!self) {
      return;
    }
    if (auto controller = self->_controller.lock()) {
      // The drop position is in UTF-16 units, while the controller takes an index in whole
      // characters. After one emoji at the start of the text, position 2 becomes index 1.
      int64_t const index = self->textStorage().translationCache().utf32IndexFromutf16Index(at);
      if (auto error = controller->insertFilepathAtIndex(hxc::String(path.toStdString()), index)) {
        // Refused as the sidebar's Insert refuses it: said over the window.
        (void)zd::ui::showWarningSheet(self->window(), QStringLiteral("The file could not be inserted."),
                                       QString::fromStdString(error->message.getStdString()));
      }
    }
  });
  // The user's scrolling goes to the sync hub as an interpolated top line; scrolling that a
  // change of size causes does not.
  QObject::connect(_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
    if (!self || self->_textView->frameChanging()) {
      return;
    }
    if (auto hub = self->_textView->syncHub()) {
      hub->editorDidScrollTo(self->interpolatedLineAtTopOfEditor());
    }
  });
  // Symbols chosen in the palette are entered at the selection like typed text.
  _toolbar->paletteButton()->setTextEntryHandler([self](QString const& text) {
    if (!self) {
      return;
    }
    // Closing the undo group before and after the insertion makes the symbol an undo step of its
    // own, merged neither with the typing before it nor with what follows.
    self->_textView->breakUndoCoalescing();
    self->_textView->insertText(text.toStdU16String(), self->_textView->selectedRangeInUtf16());
    self->_textView->breakUndoCoalescing();
    self->_textView->setFocus();
  });
  // The first application: _themeApplied is still false, so the theme is applied whatever the
  // signature says.
  settingsChanged();
}

ZDOSXEditor::~ZDOSXEditor() {
  // The info box's content belongs to its popover while shown, else to the pane.
  _infoPopover.reset();
  // The guarded pointer is read only after the popover has gone. If the popover deleted the
  // content with itself, the pointer is null and this delete does nothing; otherwise the content,
  // and the info view that is its child, are freed here.
  delete _infoViewController.data();
}

// ---- Menu actions ----

namespace {

// Runs one controller operation, given as a member pointer, as an undo step apart from the typing
// around it. The locked pointer keeps the controller alive until the operation ends; with no
// controller, not even the undo grouping is touched.
void zdEditorBlockEdit(std::weak_ptr<EditorController> const& weak, ZDOSXTextView* view, void (EditorController::*operation)()) {
  auto controller = weak.lock();
  if (!controller) {
    return;
  }
  view->breakUndoCoalescing();
  controller->suppressReeditsDuringBlock([&] { ((*controller).*operation)(); });
  view->breakUndoCoalescing();
}

} // namespace

// ---- The responder ----

namespace {

// The names respondsToAction() accepts. A new action needs an entry here and a branch in
// performAction(). The array size has to match too: one entry too many does not compile, one too
// few leaves an empty name that an empty action would match.
constexpr std::array<std::string_view, 9> kZDEditorActions{{
    "blockIndent:", "blockUnindent:", "blockComment:", "blockUncomment:", "toggleBlockComment:", "synchronisePDF:",
    "performFindPanelAction:", "performTextFinderAction:", "orderFrontCharacterPalette:",
}};

} // namespace

bool ZDOSXEditor::respondsToAction(std::string_view action) const {
  return std::find(kZDEditorActions.begin(), kZDEditorActions.end(), action) != kZDEditorActions.end();
}

// Three conditions apply. Synchronising needs a sync hub but no document, finding needs a visible
// text view or an open document, and the rest need a controller with a current document. An
// unknown name ends at the last line and is refused.
bool ZDOSXEditor::validateAction(std::string_view action) const {
  auto controller = _controller.lock();
  bool const editing = controller && controller->currentDocument();
  if (action == "synchronisePDF:") {
    return _textView->syncHub() != nullptr;
  }
  if (action == "performFindPanelAction:" || action == "performTextFinderAction:") {
    return _textView->isVisible() || editing;
  }
  return editing && respondsToAction(action);
}

// Does not ask validateAction() first. An unknown name falls through all the branches and does
// nothing, and a block edit without a controller returns quietly.
void ZDOSXEditor::performAction(std::string_view action, QObject* sender) {
  if (action == "blockIndent:") {
    blockIndent();
  } else if (action == "blockUnindent:") {
    blockUnindent();
  } else if (action == "blockComment:") {
    blockComment();
  } else if (action == "blockUncomment:") {
    blockUncomment();
  } else if (action == "toggleBlockComment:") {
    toggleBlockComment();
  } else if (action == "synchronisePDF:") {
    synchronisePDF();
  } else if (action == "performFindPanelAction:" || action == "performTextFinderAction:") {
    // The item's tag names the find action; an item without one opens the bar.
    auto const* item = qobject_cast<QAction const*>(sender);
    // The cast gives null both for no sender and for a sender that is not a QAction, so those open
    // the bar as well.
    int const tag = item != nullptr && item->data().isValid() ? item->data().toInt() : ZDOSXEditorFindBar::kShowFindInterface;
    (void)_findBar->performFindAction(tag);
  } else if (action == "orderFrontCharacterPalette:") {
    _toolbar->paletteButton()->openPopover();
  }
}

void ZDOSXEditor::blockIndent() { zdEditorBlockEdit(_controller, _textView, &EditorController::blockIndent); }
void ZDOSXEditor::blockUnindent() { zdEditorBlockEdit(_controller, _textView, &EditorController::blockUnindent); }
void ZDOSXEditor::blockComment() { zdEditorBlockEdit(_controller, _textView, &EditorController::blockComment); }
void ZDOSXEditor::blockUncomment() { zdEditorBlockEdit(_controller, _textView, &EditorController::blockUncomment); }
void ZDOSXEditor::toggleBlockComment() { zdEditorBlockEdit(_controller, _textView, &EditorController::toggleBlockComment); }

// ---- The info box ----

namespace {

// The info box's content: the info view, at the size it gives itself.
class ZDEditorInfoBoxContent : public QWidget, public zdui::appkit::PopoverContent {
public:
  // Reparenting hands the view to this widget, which deletes it as its child. The editor's
  // _infoView therefore lives exactly as long as this content does.
  explicit ZDEditorInfoBoxContent(ZDOSXAutoCompleteInfoView* view) : _view(view) { view->setParent(this); }
  [[nodiscard]] hxc::Size recommendedSize() const override { return _view->frame().size; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The view always fills the content. As recommendedSize() reads the view's frame, a resize
    // also changes the size recommended afterwards.
    _view->setFrame(hxc::Rect(0, 0, width(), height()));
  }

private:
  ZDOSXAutoCompleteInfoView* _view;
};

} // namespace

// The info view and its content are built once, on the first call, and reused; the popover around
// them is made anew for each item shown. The steps run in order: skip if nothing changes, set the
// item, dismiss, take the content back, then show it in a new popover.
void ZDOSXEditor::displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const& item,
                                     std::shared_ptr<AutocompletePartial> const& partial) {
  _infoBoxItem = item;
  if (!_infoView) {
    _infoView = new ZDOSXAutoCompleteInfoView(hxc::Rect(0, 0, 320, 320), QStringLiteral("Preview"), true);
    _infoView->setWindowSize(hxc::Size(320, 320));
    _infoViewController = new ZDEditorInfoBoxContent(_infoView);
    _infoView->setJumpDelegate(_jumpDelegate);
  }
  // Called twice with the same item, the second call stops here, so the popover is not rebuilt. An
  // empty item stops here only when no popover is up; with one still showing it goes on, to close
  // it.
  if (_infoView->item() == item && (item || !_infoPopover || !_infoPopover->isShown())) {
    return;
  }
  _infoView->setItem(item);
  ZDOSXPopover::dismiss();
  if (_infoPopover && _infoPopover->contentWidget() == _infoViewController) {
    // The content outlives the popover that showed it.
    _infoViewController->setParent(nullptr);
    (void)_infoPopover->takeContentWidget();
  }
  // The old popover object stays, emptied of its content, until the next item replaces it.
  if (!item) {
    return;
  }
  // The assignment destroys the previous popover, so its content must have been taken out above;
  // otherwise the shared content could go with it.
  _infoPopover = std::make_unique<ZDOSXPopover>();
  _infoPopover->setRefuseFirstResponder(true);
  _infoPopover->setContentWidget(_infoViewController);
  _infoPopover->setContentSize(_infoView->frame().size);
  hxc::Range range = hxc::Range::kNotFound;
  if (partial) {
    // The partial word's range counts whole characters, while the text view measures in UTF-16
    // units. Without a partial word the range stays "not found".
    range = textStorage().translationCache().utf16RangeFromUtf32Range(partial->fullRange());
  }
  // Leaves three pixels free on every side of the word: a 40 by 16 rectangle becomes 46 by 22.
  QRect anchor = _textView->rectOfCharacterRangeInUtf16(range).adjusted(-3, -3, 3, 3);
  if (!_infoPopover->tryShowRelativeToWidgetRect(anchor, _textView->viewport(), zdui::appkit::PopoverEdge::maxX)) {
    (void)_infoPopover->tryShowRelativeToWidgetRect(anchor, _textView->viewport(), zdui::appkit::PopoverEdge::maxX);
  }
}

// The delegate may arrive before the info view exists. It is stored for displayInfoBoxItem() to
// pass on when it builds the view, while the completion list gets it at once.
void ZDOSXEditor::setJumpDelegate(std::weak_ptr<DocumentWorkspaceLink> delegate) {
  _jumpDelegate = std::move(delegate);
  _textView->autocompletePopover().setJumpDelegate(_jumpDelegate);
  if (_infoView) {
    _infoView->setJumpDelegate(_jumpDelegate);
  }
}

void ZDOSXEditor::setCurrentBarDocument(std::shared_ptr<DocumentCommon> const& document) {
  _toolbar->setCurrentBarDocument(document);
}

// Only the weak reference is kept here; the text view is handed the locked pointer, null if the
// controller has already gone. The undo stack does not change until setDisplayedText() runs.
void ZDOSXEditor::setController(std::weak_ptr<EditorController> const& controller) {
  _controller = controller;
  _textView->setEditorController(controller.lock());
}

// ---- Theme ----

int64_t ZDOSXEditor::textViewShouldSetSpellingState(int64_t state, hxc::Range const& range) const {
  std::u16string const& text = _textView->textStorage().string();
  // Without the spelling flag there is nothing to drop, so the word is not looked up. Either test
  // is enough to spare it.
  if ((state & kSpellingStateSpellingFlag) != 0 &&
      (ignoreMisspeltWord(text, range.location, static_cast<int64_t>(range.length)) ||
       misspeltWordIsAName(text, range.location))) {
    // Subtracting removes just this flag, since the test above has shown it to be set.
    return state - kSpellingStateSpellingFlag;
  }
  return state;
}

// Spell checking and line numbers are set on every call; the costlier theme work is skipped while
// its signature stays the same.
void ZDOSXEditor::settingsChanged() {
  auto settings = Settings::sharedSettings();
  _textView->setContinuousSpellCheckingEnabled(settings->continuousSpellCheck());
  setLineNumbers(settings->showLineNumbersInEditor());
  auto theme = settings->resolvedEditorTheme();
  // Joins the values _applyTheme() depends on: theme type 2, font Mono at 12 points, tab width 4,
  // wrap mode 1 and indent 0 give "2|Mono|12|4|1|0". A setting newly read there must be added here
  // as well, or changing it alone would have no effect on the view.
  QString const signature =
      QStringLiteral("%1|%2|%3|%4|%5")
          .arg(theme ? static_cast<int>(theme->type()) : -1)
          .arg(theme ? QString::fromStdString(theme->font().name().getStdString()) : QString())
          .arg(theme ? theme->font().pointSize() : 0.0)
          .arg(settings->tabDisplayWidthInSpaces())
          .arg(static_cast<int>(settings->editorWrapMode()))
          .append(QStringLiteral("|%1").arg(static_cast<int>(settings->hangingIndentSize())));
  if (_themeApplied && signature == _themeSignature) {
    return;
  }
  _themeApplied = true;
  _themeSignature = signature;
  _applyTheme();
}

void ZDOSXEditor::_applyTheme() {
  ++_themeApplications;
  auto settings = Settings::sharedSettings();
  auto theme = settings->resolvedEditorTheme();
  // Without a theme font, the desktop's fixed-width face; a theme font the machine lacks falls
  // back to a monospaced face too.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(12);
  // An unnamed theme font leaves the fixed-width face at 12 points, and the theme's size is then
  // not used either. A size of zero or less also keeps 12, as Qt requires a positive one.
  if (theme && theme->font().name().length() > 0) {
    font.setFamily(QString::fromStdString(theme->font().name().getStdString()));
    if (theme->font().pointSize() > 0) {
      font.setPointSizeF(theme->font().pointSize());
    }
  }
  _textView->setFont(font);
  // The document lays out text that has no font of its own in its default font, so it has to match
  // the view's.
  _textView->document()->setDefaultFont(font);
  int64_t const tab = settings->tabDisplayWidthInSpaces();
  // Qt wants the tab stop as a distance, so the number of spaces is multiplied by the width of
  // one: at 7.2 per space, a tab of 4 is 28.8. The font must be settled before this is measured.
  _textView->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * static_cast<double>(tab));
  _textView->textStorage().setTabWidthInSpaces(tab);
  _textView->setLineWrapMode(settings->editorWrapMode() == EditorWrapModeHard80CharacterWrap ? QTextEdit::NoWrap
                                                                                               : QTextEdit::WidgetWidth);
  double const tabPoints = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * static_cast<double>(tab);
  // With a tab 28.8 wide, flush gives 0, half a tab 14.4, and any other setting the full 28.8. The
  // indent is switched on only in the hanging-indent wrap mode.
  double const extra = settings->hangingIndentSize() == HangingIndentFlush       ? 0.0
                       : settings->hangingIndentSize() == HangingIndentHalfTabWidth ? tabPoints / 2
                                                                                  : tabPoints;
  _textView->setHangingIndent(settings->editorWrapMode() == EditorWrapModeHangingIndentSoftWrap, extra);
  // Without a colour scheme, the palette, the syntax colours and the ruler's colours stay as they
  // were.
  if (theme && theme->colourScheme()) {
    auto scheme = theme->colourScheme();
    QColor const text = zdEditorQColor(scheme->textColour(), Qt::black);
    QColor const background = zdEditorQColor(scheme->backgroundColour(), Qt::white);
    // Starts from the view's present palette, so the roles not set below keep their colours.
    QPalette palette = _textView->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, zdEditorQColor(scheme->backgroundSelectionColour(), QColor(180, 210, 255)));
    palette.setColor(QPalette::HighlightedText, text);
    _textView->setPalette(palette);
    std::vector<QColor> colours;
    // A colour's position in the list is its syntax class, 0 to 4. A class the scheme has no
    // colour for takes the text colour instead of being left out, which would shift the classes
    // after it.
    for (uint8_t cls = 0; cls < 5; ++cls) {
      colours.push_back(zdEditorQColor(scheme->colourforSyntaxClass(cls), text));
    }
    _textView->setSyntaxColours(colours);
    _lineNumberView->setColours(zdEditorQColor(scheme->lineNumberBackgroundColour(), background),
                                zdEditorQColor(scheme->unselectedLineNumberForegroundColour(), Qt::gray), text);
    _lineNumberView->setColourScheme(scheme);
  }
  _updateRulerWidth();
}

void ZDOSXEditor::_updateRulerWidth() {
  // The larger of the two counts is used: after a peak of 1000 lines, a text cut to 950 still gets
  // the width for 1000. With line numbers off the width is 0.
  int const width =
      _lineNumbers ? _lineNumberView->requiredWidthForLineCount(std::max(_currentMaxLineCount, textStorage().numberOfLines())) : 0;
  // The minimum is compared too, because the ruler can happen to have the right width without yet
  // being fixed at it. When both match, no new layout is caused.
  if (width != _lineNumberView->width() || _lineNumberView->minimumWidth() != width) {
    _lineNumberView->setFixedWidth(width);
  }
}

// ---- The display ----

void ZDOSXEditor::replaceTextInRange(hxc::Range const& range, std::u16string const& text) {
  _textView->insertText(text, range);
}

void ZDOSXEditor::runAsOneUndoStep(std::function<void()> const& block) { _textView->runAsOneUndoStep(block); }

void ZDOSXEditor::highlightRange(hxc::Range const& range, uint8_t syntaxClass) {
  _textView->highlightRange(range, syntaxClass);
}

void ZDOSXEditor::didRehighlight() { _textView->flushHighlight(); }

// Undo stacks are keyed by the document's address, which can be used again once a document is
// freed. The weak pointer stored beside each address tells whether it still means the same
// document.
void ZDOSXEditor::_switchUndoStack() {
  auto controller = _controller.lock();
  std::shared_ptr<DocumentCommon> document = controller ? controller->currentDocument() : nullptr;
  // Stacks of documents that have gone are dropped, so a new document at the same address
  // never finds them.
  std::erase_if(_undoDocuments, [this](std::pair<void const*, std::weak_ptr<DocumentCommon>> const& entry) {
    if (entry.second.expired()) {
      // The text view's stack and the entry here are dropped together; erasing the entry alone
      // would leave an old stack waiting under that address.
      _textView->forgetUndoKey(entry.first);
      return true;
    }
    return false;
  });
  if (document) {
    bool known = false;
    for (auto const& entry : _undoDocuments) {
      known = known || entry.first == document.get();
    }
    if (!known) {
      // A document seen for the first time starts with an empty history, even if the text view
      // still holds something under its address.
      _textView->forgetUndoKey(document.get());
      _undoDocuments.emplace_back(document.get(), document);
    }
  }
  // With no document the key is null.
  _textView->setUndoKey(document.get());
}

void ZDOSXEditor::setDisplayedText(std::u16string const& text) {
  // The stack is switched before the text is replaced, so the replacement never reaches the
  // previous document's history. The controller's current document must therefore already be the
  // new one when this is called.
  _switchUndoStack();
  _textView->setDisplayedText(text);
  // Set, not raised: this is where the ruler may narrow again, as when an 80-line document follows
  // one of 1200 lines.
  _currentMaxLineCount = textStorage().numberOfLines();
  _updateRulerWidth();
  _lineNumberView->update();
  _findBar->textDidChange();
}

void ZDOSXEditor::setSelectedRange(hxc::Range const& range) {
  // In a text of 10 units, the range at 8 with length 2 ends at 10 and is kept; with length 3 it
  // ends at 11 and becomes (0, 0). "Not found" is ruled out first because its location is no
  // position to add a length to.
  bool const beyond = range.location != hxc::Range::kNotFound.location &&
                      range.location + static_cast<int64_t>(range.length) > textStorage().length();
  _textView->setSelectedRangeInUtf16(beyond ? hxc::Range(0, 0) : range);
  _textView->scrollCaretIntoView();
}

hxc::Range ZDOSXEditor::selectedRange() const { return _textView->selectedRangeInUtf16(); }

void ZDOSXEditor::pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& errors) {
  _lineNumberView->setIssues(errors);
}

double ZDOSXEditor::interpolatedLineAtTopOfEditor() const {
  QTextCursor const cursor = _textView->cursorForPosition(QPoint(0, 0));
  QTextBlock const block = cursor.block();
  double const line = static_cast<double>(textStorage().lineForIndexInUtf16(block.position()));
  QRectF const box = _textView->document()->documentLayout()->blockBoundingRect(block);
  int const scroll = _textView->verticalScrollBar()->value();
  double const fraction = box.height() > 0 ? (scroll - box.top()) / box.height() : 0.0;
  return line + std::clamp(fraction, 0.0, 1.0);
}

void ZDOSXEditor::setInterpolatedLineAtTopOfEditor(double line) {
  double const whole = std::floor(std::max(0.0, line));
  int64_t const index = textStorage().characterIndexForLineNumberInUtf16(static_cast<int64_t>(whole));
  // The block is looked up in the view's document and not in the storage, so the document has to
  // reach this index before findBlock() is called.
  _textView->ensureMirroredTo(index);
  QTextBlock const block = _textView->document()->findBlock(static_cast<int>(index));
  QRectF const box = _textView->document()->documentLayout()->blockBoundingRect(block);
  _textView->verticalScrollBar()->setValue(static_cast<int>(box.top() + (line - whole) * box.height()));
}

// The matching bracket and the targets of jumps are painted for a moment: the selection stays
// where it is, so the next key never replaces what was only shown (a key typed after End used to
// replace the opening brace matching the "}" before the caret).
void ZDOSXEditor::flashFindIndicatorForRange(hxc::Range const& range) { _textView->showFindIndicatorForRange(range); }

void ZDOSXEditor::setLineNumbers(bool shown) {
  if (shown == _lineNumbers) {
    return;
  }
  _lineNumbers = shown;
  _lineNumberView->setVisible(shown);
  // The peak starts over from the present count, so a ruler shown again is sized for the text as
  // it is now and not for an earlier, longer state.
  _currentMaxLineCount = textStorage().numberOfLines();
  _updateRulerWidth();
}

int64_t ZDOSXEditor::selectedLineNumber() const {
  return textStorage().lineForIndexInUtf16(selectedRange().location) + 1;
}

} // namespace zd
