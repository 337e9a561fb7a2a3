// ZDOSXTextView: input through the storage, the unit-for-unit mirror, layout colours, undo.
#include "ui/editor/ZDOSXTextView.h"

#include "ui/editor/ZDEditorDocumentLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "common/system/Log.h"
#include "core/analysis/DocumentModelExtensions.h"
#include "core/editor/EditorController.h"
#include "core/settings/Settings.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace zd {

namespace {

constexpr char16_t kZDTextViewCrMirror = u'\u200B';
constexpr char16_t kZDTextViewPlaceholder = u'\uFFFC';

// A text of more lines than this is shown from its start and put into the mirror in steps while
// the event loop idles (Qt takes some microseconds a line: a million lines held the window for
// seconds); the first lines at once, then pieces of lines for as long as a step may take.
constexpr int64_t kZDMirrorEagerLines = 32768;
constexpr int64_t kZDMirrorFirstLines = 4096;
constexpr int64_t kZDMirrorPieceLines = 1024;
constexpr qint64 kZDMirrorStepBudgetMs = 8;
constexpr qint64 kZDMirrorAwaitedStepBudgetMs = 40;
// The text ahead of the caret a move by keys may reach (pages of it).
constexpr int64_t kZDMirrorNearUnits = 1 << 16;
// The most lines a scroll puts into the mirror at once (about 60 ms of Qt's work): a view moved
// further, by a drag of the scroller towards the end of a text of a million lines, shows them as
// the steps bring them, the window answering meanwhile (all at once, it answered nothing for 3 s).
constexpr int64_t kZDMirrorScrollLines = 16384;

// The mirror unit of the storage unit at the index. Only the storage's line breaks may become
// Qt's block separators, which Qt also makes of U+2029 and of its frame marks U+FDD0 and U+FDD1:
// a paragraph separator is shown as a break within its line, the frame marks as replacement
// characters, so blocks and source lines stay one to one (the ruler counts on it).
char16_t zdTextViewMirrorUnit(std::u16string const& text, size_t index) {
  char16_t const unit = text[index];
  switch (unit) {
  case u'\r':
    return (index + 1 < text.size() && text[index + 1] == u'\n') ? kZDTextViewCrMirror : u'\n';
  case u'\u2029':
    return u'\u2028';
  case u'\uFDD0':
  case u'\uFDD1':
    return u'\uFFFD';
  default:
    return unit;
  }
}

QString zdTextViewMirrorOf(std::u16string const& text, size_t start, size_t end) {
  QString out;
  out.reserve(static_cast<qsizetype>(end - start));
  for (size_t i = start; i < end; ++i) {
    out.append(QChar(zdTextViewMirrorUnit(text, i)));
  }
  return out;
}

bool zdTextViewIsNavigationKey(int key) {
  switch (key) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    return true;
  default:
    return false;
  }
}

// Whether a key's text is text to type: not empty, and no control character.
bool zdTextViewIsTypedText(QString const& text) {
  return !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f;
}

} // namespace

ZDOSXTextView::ZDOSXTextView(QWidget* parent)
    : QTextEdit(parent), _storage(std::make_shared<ZDTextViewTextStorage>()),
      _autocompletePopover(std::make_unique<ZDOSXAutocompletePopover>()) {
  _autocompletePopover->setSuggestionHandler([this](QString const& title) { _newAutocompleteSuggestion(title); });
  document()->setUndoRedoEnabled(false);
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setAccessibleName(QStringLiteral("Editor"));
  document()->setDocumentMargin(4);
  setFrameShape(QFrame::NoFrame);
  // Source lines run left to right (a right-to-left passage keeps its order within the line):
  // with the direction fixed, the layout no longer scans every line's text for it, which it did
  // for each block after an edit on every key.
  QTextOption option = document()->defaultTextOption();
  option.setTextDirection(Qt::LeftToRight);
  document()->setDefaultTextOption(option);
  // The editor's own layout: an edit lays out the blocks it changed, not every block after them.
  auto* layout = new ZDEditorDocumentLayout(document());
  document()->setDocumentLayout(layout);
  layout->setPaintDevice(viewport());
  _installPlaceholderHandler();
  _installLongLineSupport();
  _mirrorTimer = new QTimer(this);
  _mirrorTimer->setSingleShot(true);
  _mirrorTimer->setInterval(0);
  QObject::connect(_mirrorTimer, &QTimer::timeout, this, [this] { _mirrorStep(); });
  QObject::connect(this, &QTextEdit::cursorPositionChanged, this, [this] { _selectionDidChange(); });
  QObject::connect(this, &QTextEdit::selectionChanged, this, [this] { _selectionDidChange(); });
  // Spelling is checked once the event loop is free again: after the edit, the scroll or the
  // resize has been laid out, and once for a burst of them.
  _spellTimer = new QTimer(this);
  _spellTimer->setSingleShot(true);
  _spellTimer->setInterval(0);
  QObject::connect(_spellTimer, &QTimer::timeout, this, [this] { checkSpellingOfVisibleText(); });
  QObject::connect(document(), &QTextDocument::contentsChanged, this, [this] { _scheduleSpellCheck(); });
  // Blocks that scroll near the view get their hanging indent before anything else looks at them
  // (and lines of a long text not in the mirror yet are put there when the view reaches them).
  QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    _mirrorToView();
    _formatBlocksInView();
  });
  QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    _scheduleSpellCheck();
    _updatePaintedFindHighlights();
    _followAutocompleteWindow();
  });
  QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _followAutocompleteWindow(); });
}

ZDOSXTextView::~ZDOSXTextView() = default;

void ZDOSXTextView::setEditorController(std::shared_ptr<EditorController> const& controller) {
  _editorController = controller;
  _storage->setDataDelegate(controller);
}

// ---- Edits ----

void ZDOSXTextView::insertText(std::u16string const& text, hxc::Range const& replacementRange) {
  auto controller = _editorController.lock();
  if (!controller) {
    return;
  }
  controller->suppressReeditsDuringBlock([&] { _replace(replacementRange, text, !_replaying); });
}

void ZDOSXTextView::_replace(hxc::Range const& range, std::u16string const& text, bool record,
                             std::vector<QString> const* slotTexts) {
  // A preview stands at a place of the text as it was: any edit takes it away first (the list
  // shows it again for the new text).
  _clearPreview();
  hxc::Range const r = _storage->editableRange(range);
  // An edit among the lines still to come, after the unit that ends the mirror (a carriage
  // return there would gain its line feed), waits for the steps to bring it; any other edit of
  // text not yet put into the mirror puts it there first.
  std::u16string const removed = _storage->substring(r);
  bool const inLinesToCome = _mirrorFilling && r.location > _mirroredTo &&
                             text.find(kZDTextViewPlaceholder) == std::u16string::npos &&
                             removed.find(kZDTextViewPlaceholder) == std::u16string::npos;
  if (!inLinesToCome) {
    ensureMirroredTo(r.location + static_cast<int64_t>(r.length));
  }
  hxc::Range const selection = selectedRangeInUtf16();
  bool const recording = record && !_storage->delegateUpdatesSuspended();
  std::vector<QString> removedSlots;
  if (recording && removed.find(kZDTextViewPlaceholder) != std::u16string::npos) {
    removedSlots = _placeholderTextsIn(r.location, r.location + static_cast<int64_t>(r.length));
  }
  // The colours the controller pushes while it takes the edit, and those of the highlight pass
  // after it, wait for the mirror; the mirror's text, placeholders and colours then change in
  // one edit block of the document, so the layout takes them as one change. Nothing in the block
  // asks the layout for geometry.
  ++_replaceDepth;
  _storage->replaceCharactersInRange(r, text);
  {
    QTextCursor block(document());
    block.beginEditBlock();
    ++_editBlocksOpen;
    _mirrorEdit(r, static_cast<int64_t>(text.size()));
    if (text.find(kZDTextViewPlaceholder) != std::u16string::npos) {
      _formatPlaceholders(r.location, r.location + static_cast<int64_t>(text.size()), slotTexts);
    }
    if (_afterEdit && !_storage->delegateUpdatesSuspended()) {
      _afterEdit();
    }
    --_replaceDepth;
    flushHighlight();
    --_editBlocksOpen;
    block.endEditBlock();
  }
  if (recording) {
    if (UndoStacks* stacks = _stacks()) {
      // Typing joins the run of typing it goes on from; a delete key's edit the run of
      // deletions in its direction that it goes on from. A pause ends a run.
      bool const typing = removed.empty() && !text.empty();
      UndoRun const run = typing ? UndoRun::typing : text.empty() ? _deletionUnderWay : UndoRun::none;
      auto const now = std::chrono::steady_clock::now();
      bool const paused = now - _lastRunEdit >= _undoGroupPause;
      UndoEdit edit{r.location, removed, text, std::move(removedSlots), {}};
      if (text.find(kZDTextViewPlaceholder) != std::u16string::npos) {
        edit.insertedSlots = _placeholderTextsIn(r.location, r.location + static_cast<int64_t>(text.size()));
      }
      bool joins = false;
      if (run != UndoRun::none && run == _undoRun && !paused && !stacks->undo.empty()) {
        UndoEdit const& last = stacks->undo.back().back();
        switch (run) {
        case UndoRun::typing:
          joins = last.location + static_cast<int64_t>(last.inserted.size()) == r.location;
          break;
        case UndoRun::deletingBackward:
          joins = r.location + static_cast<int64_t>(r.length) == last.location;
          break;
        case UndoRun::deletingForward:
          joins = r.location == last.location;
          break;
        case UndoRun::none:
          break;
        }
      }
      if ((_undoGroupDepth > 0 && _undoGroupStarted && !stacks->undo.empty()) || joins) {
        stacks->undo.back().push_back(std::move(edit));
      } else {
        stacks->undo.push_back({std::move(edit)});
      }
      stacks->redo.clear();
      _undoGroupStarted = _undoGroupDepth > 0;
      _undoRun = _undoGroupDepth == 0 ? run : UndoRun::none;
      _lastRunEdit = now;
    }
  }
  if (inLinesToCome) {
    // The caret stands in the mirror, before the edit, or waits to go to the end after it.
    return;
  }
  // The caret follows the edit as a text view's does.
  int64_t const delta = static_cast<int64_t>(text.size()) - static_cast<int64_t>(r.length);
  int64_t const end = r.location + static_cast<int64_t>(r.length);
  hxc::Range next = selection;
  if (selection.location >= end) {
    next.location += delta;
  } else if (selection.location + static_cast<int64_t>(selection.length) > r.location || selection.location == r.location) {
    next = hxc::Range(r.location + static_cast<int64_t>(text.size()), 0);
  }
  setSelectedRangeInUtf16(next);
  // Lines taken out pull lines from below the view's margin into it (a scroll brings its own),
  // and a long change leaves blocks to format once they show.
  if (_blocksAwaitView || removed.find_first_of(u"\n\r") != std::u16string::npos) {
    _formatBlocksInView();
  }
}

void ZDOSXTextView::_mirrorEdit(hxc::Range const& oldRange, int64_t newLength) {
  std::u16string const& text = _storage->string();
  // A carriage return just before the edit may have gained or lost its line feed.
  int64_t lo = oldRange.location;
  if (lo > 0 && text[static_cast<size_t>(lo - 1)] == u'\r') {
    --lo;
  }
  int64_t const oldEnd = oldRange.location + static_cast<int64_t>(oldRange.length);
  int64_t const newEnd = oldRange.location + newLength;
  // An edit among the lines still to come (_replace) changes only what the mirror will be given.
  bool const toCome = _mirrorFilling && lo >= _mirroredTo;
  if (!toCome) {
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(lo));
    cursor.setPosition(static_cast<int>(oldEnd), QTextCursor::KeepAnchor);
    // A plain format: text typed after a placeholder must not inherit the placeholder's object.
    cursor.insertText(zdTextViewMirrorOf(text, static_cast<size_t>(lo), static_cast<size_t>(newEnd)), QTextCharFormat());
    if (_mirrorFilling) {
      _mirroredTo += newLength - static_cast<int64_t>(oldRange.length);
    }
  }

  // The classes follow: new units take the class of the unit before them.
  size_t const at = static_cast<size_t>(oldRange.location);
  size_t const removed = std::min(static_cast<size_t>(oldRange.length), _classes.size() - std::min(at, _classes.size()));
  uint8_t const inherited = at > 0 && at - 1 < _classes.size() ? _classes[at - 1] : 0;
  if (at <= _classes.size()) {
    _classes.erase(_classes.begin() + static_cast<std::ptrdiff_t>(at),
                   _classes.begin() + static_cast<std::ptrdiff_t>(at + removed));
    _classes.insert(_classes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(newLength), inherited);
  }
  _classes.resize(text.size(), 0);
  _markHighlightDirty(lo, newEnd);
  if (!toCome) {
    _applyHangingIndent(lo, newEnd);
  }
}

void ZDOSXTextView::setDisplayedText(std::u16string const& text) {
  hideAutocompleteWindow();
  _mirrorFilling = false;
  _stopWaitingForEnd();
  _viewAwaitsLines = false;
  _mirrorTimer->stop();
  executeWhilstSuppressingStorageNotifications([&] {
    _storage->replaceCharactersInRange(hxc::Range(0, static_cast<uint64_t>(_storage->length())), text);
  });
  // A long text: its first lines now, the rest in steps (_mirrorStep).
  size_t const shown = _storage->lineBreakCount() > kZDMirrorEagerLines
                           ? static_cast<size_t>(_storage->characterIndexForLineNumberInUtf16(kZDMirrorFirstLines))
                           : text.size();
  {
    // The new text, its placeholders and the first screen's hanging indent in one edit: the
    // layout then lays out only what shows and the rest as the loop idles.
    QTextCursor edit(document());
    edit.beginEditBlock();
    ++_editBlocksOpen;
    document()->setPlainText(zdTextViewMirrorOf(text, 0, shown));
    if (text.find(kZDTextViewPlaceholder) != std::u16string::npos) {
      _formatPlaceholders(0, static_cast<int64_t>(shown), nullptr);
    }
    _applyHangingIndentToFirstScreen();
    // The view's cursor went to the end with the new text: moved back inside the edit, Qt's
    // cursor update never asks the layout for the end (which would lay the whole text out).
    setTextCursor(QTextCursor(document()));
    --_editBlocksOpen;
    edit.endEditBlock();
  }
  if (shown < text.size()) {
    _mirrorFilling = true;
    _mirroredTo = static_cast<int64_t>(shown);
    _countLinesToCome();
    _mirrorTimer->start();
  }
  // With room for typing, so that the first keys do not move all the classes to a larger store.
  _classes.reserve(text.size() + text.size() / 16 + 64);
  _classes.assign(text.size(), 0);
  _dirtyStart = _dirtyEnd = -1;
  _undoRun = UndoRun::none;
  setSelectedRangeInUtf16(hxc::Range(0, 0));
}

int64_t ZDOSXTextView::mirroredLength() const { return _mirrorFilling ? _mirroredTo : _storage->length(); }

void ZDOSXTextView::_countLinesToCome() {
  auto* layout = static_cast<ZDEditorDocumentLayout*>(document()->documentLayout());
  layout->setLinesToCome(_mirrorFilling ? _storage->numberOfLines() - document()->blockCount() : 0);
}

void ZDOSXTextView::ensureMirroredTo(int64_t index) {
  // (Within an edit the storage is ahead of the mirror until the edit is mirrored; the edit put
  // the text it replaces into the mirror first.)
  if (_mirrorFilling && index >= _mirroredTo && _replaceDepth == 0) {
    _extendMirror(index, 0);
  }
}

void ZDOSXTextView::_mirrorToView() {
  _viewAwaitsLines = false;
  if (!_mirrorFilling) {
    return;
  }
  auto* layout = static_cast<ZDEditorDocumentLayout*>(document()->documentLayout());
  double const bottom = verticalScrollBar()->value() + viewport()->height();
  double const held = layout->heightOfBlocks();
  if (bottom <= held) {
    return;
  }
  // The lines to come stand one line high each in the document's height.
  double const line = QFontMetricsF(document()->defaultFont()).lineSpacing();
  int64_t const missing = (line > 0 ? static_cast<int64_t>(std::ceil((bottom - held) / line)) : 0) + 1;
  _viewAwaitsLines = missing > kZDMirrorScrollLines;
  if (_viewAwaitsLines) {
    return;
  }
  ensureMirroredTo(_storage->characterIndexForLineNumberInUtf16(document()->blockCount() + missing));
}

void ZDOSXTextView::_mirrorStep() {
  if (!_mirrorFilling) {
    return;
  }
  if (_replaceDepth > 0) {
    _mirrorTimer->start();
    return;
  }
  // While the caret waits for the end, or the view stands past the lines in, the steps are
  // longer: the lines come about as fast as all at once, the window still answering between.
  _extendMirror(-1, _endMoveWaiting || _viewAwaitsLines ? kZDMirrorAwaitedStepBudgetMs : kZDMirrorStepBudgetMs);
}

void ZDOSXTextView::_extendMirror(int64_t through, qint64 budgetMs) {
  // Whole lines of the storage after what the mirror holds, put at the mirror's end in one edit
  // of the document: at least through the index, then while the time lasts. The mirror's units
  // are the storage's (the last one mirrored already knew whether a line feed follows it).
  std::u16string const& text = _storage->string();
  int64_t const length = _storage->length();
  int64_t const from = _mirroredTo;
  QElapsedTimer clock;
  clock.start();
  {
    // (Moved within the edit: a cursor moved outside one asks the layout where it stands, which
    // would lay out every line before the end.)
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    ++_editBlocksOpen;
    while (_mirroredTo < length && (_mirroredTo <= through || clock.elapsed() < budgetMs)) {
      int64_t const line = _storage->lineForIndexInUtf16(_mirroredTo);
      int64_t const end = std::max(_mirroredTo + 1, _storage->characterIndexForLineNumberInUtf16(line + kZDMirrorPieceLines));
      cursor.insertText(zdTextViewMirrorOf(text, static_cast<size_t>(_mirroredTo), static_cast<size_t>(end)), QTextCharFormat());
      _mirroredTo = std::min(end, length);
    }
    if (std::u16string_view(text).substr(static_cast<size_t>(from), static_cast<size_t>(_mirroredTo - from)).find(kZDTextViewPlaceholder) !=
        std::u16string_view::npos) {
      _formatPlaceholders(from, _mirroredTo, nullptr);
    }
    // The new lines take their colours and margins once they come near the view.
    for (QTextBlock block = document()->findBlock(static_cast<int>(from)); block.isValid(); block = block.next()) {
      block.setUserState(kBlockAwaitingColours);
    }
    _blocksAwaitView = true;
    --_editBlocksOpen;
    cursor.endEditBlock();
  }
  if (_mirroredTo >= length) {
    _mirrorFilling = false;
  } else {
    _mirrorTimer->start();
  }
  _countLinesToCome();
  _formatBlocksInView();
  if (!_mirrorFilling && _endMoveWaiting) {
    _finishWaitingEndMove();
  }
}

void ZDOSXTextView::_waitForEnd(bool selecting) {
  // The view goes to the end at once, where the lines show as the steps bring them; the caret,
  // which cannot stand there yet, is hidden until it can (shown at the top, it said that what is
  // typed went there).
  if (!_endMoveWaiting) {
    _caretWidthBeforeWait = cursorWidth();
  }
  _endMoveWaiting = true;
  _endMoveSelects = selecting;
  setCursorWidth(0);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ZDOSXTextView::_stopWaitingForEnd() {
  if (_endMoveWaiting) {
    _endMoveWaiting = false;
    setCursorWidth(_caretWidthBeforeWait);
  }
}

void ZDOSXTextView::_finishWaitingEndMove() {
  _stopWaitingForEnd();
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End, _endMoveSelects ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
  scrollCaretIntoView();
}

void ZDOSXTextView::executeWhilstSuppressingStorageNotifications(std::function<void()> const& block) {
  _storage->suspendChangeNotifications();
  block();
  _storage->resumeChangeNotifications();
}

// ---- Selection and geometry ----

hxc::Range ZDOSXTextView::selectedRangeInUtf16() const {
  QTextCursor const cursor = textCursor();
  return hxc::Range(cursor.selectionStart(), static_cast<uint64_t>(cursor.selectionEnd() - cursor.selectionStart()));
}

void ZDOSXTextView::setSelectedRangeInUtf16(hxc::Range const& range) {
  if (range == hxc::Range::kNotFound) {
    return;
  }
  hxc::Range const r = _storage->clampedRange(range);
  _stopWaitingForEnd(); // a place chosen since
  ensureMirroredTo(r.location + static_cast<int64_t>(r.length));
  QTextCursor const current = textCursor();
  if (r.length == 0 && current.anchor() == r.location && current.position() == r.location) {
    // Where the edit moved it already (the text typed at the caret): only shown.
    scrollCaretIntoView();
    return;
  }
  QTextCursor cursor(document());
  // Whole lines (a jump to an issue's line selects it with its break) keep the caret at their
  // start, on the first of them: after the break it would stand on the next line, where Home and
  // the arrows would then act.
  int64_t const end = r.location + static_cast<int64_t>(r.length);
  bool const wholeLines = r.length > 0 && _storage->unitEndsLine(end - 1) && (r.location == 0 || _storage->unitEndsLine(r.location - 1));
  // Within an edit, a cursor leaves its column to be asked of the block's layout when it moves
  // by rows: a long line's layout has none, and would be itemized whole to answer.
  QTextCursor edit(document());
  edit.beginEditBlock();
  cursor.setPosition(static_cast<int>(wholeLines ? end : r.location));
  cursor.setPosition(static_cast<int>(wholeLines ? r.location : end), QTextCursor::KeepAnchor);
  edit.endEditBlock();
  setTextCursor(cursor);
}

QRect ZDOSXTextView::rectOfCharacterRangeInUtf16(hxc::Range const& range) {
  if (range == hxc::Range::kNotFound) {
    return QRect();
  }
  hxc::Range r = range;
  if (range.location < 0 || range.location + static_cast<int64_t>(range.length) > _storage->length()) {
    ZDErr("rectOfCharacterRangeInUtf16: range (%lld, %llu) is bad for storage length of %lld",
          static_cast<long long>(range.location), static_cast<unsigned long long>(range.length),
          static_cast<long long>(_storage->length()));
    r = _storage->clampedRange(range);
  }
  ensureMirroredTo(r.location + static_cast<int64_t>(r.length));
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(r.location));
  QRect rect = caretRectOf(cursor);
  if (r.length > 0) {
    cursor.setPosition(static_cast<int>(r.location + static_cast<int64_t>(r.length)));
    rect = rect.united(caretRectOf(cursor));
  }
  return rect;
}

// ---- Syntax colours ----

void ZDOSXTextView::setSyntaxColours(std::vector<QColor> const& colours) {
  _colours = colours;
  _markHighlightDirty(0, _storage->length());
  flushHighlight();
}

void ZDOSXTextView::highlightRange(hxc::Range const& range, uint8_t syntaxClass) {
  hxc::Range const r = _storage->clampedRange(range);
  _classes.resize(static_cast<size_t>(_storage->length()), 0);
  std::fill_n(_classes.begin() + r.location, r.length, syntaxClass);
  _markHighlightDirty(r.location, r.location + static_cast<int64_t>(r.length));
}

void ZDOSXTextView::_markHighlightDirty(int64_t start, int64_t end) {
  if (_dirtyStart < 0) {
    _dirtyStart = start;
    _dirtyEnd = end;
  } else {
    _dirtyStart = std::min(_dirtyStart, start);
    _dirtyEnd = std::max(_dirtyEnd, end);
  }
}

void ZDOSXTextView::flushHighlight() {
  if (_dirtyStart < 0 || _replaceDepth > 0) {
    return;
  }
  QTextDocument* doc = document();
  int64_t const dirtyStart = _dirtyStart;
  int64_t const dirtyEnd = _dirtyEnd;
  _dirtyStart = _dirtyEnd = -1;
  // (Lines not in the mirror yet come with their colours awaited.)
  int64_t const mirrored = mirroredLength();
  if (dirtyStart > mirrored) {
    return;
  }
  QTextBlock block = doc->findBlock(static_cast<int>(dirtyStart));
  QTextBlock const last = doc->findBlock(static_cast<int>(std::min<int64_t>(dirtyEnd, mirrored)));
  if (_deferLongBlockRun(block, last)) {
    return;
  }
  // Each block's new formats would otherwise lay the document out once per block: each block's
  // setFormats tells the document of its change (markContentsDirty would lay the document out at
  // once, ignoring the edit block), and the edit block's end lays it out once.
  QTextCursor editBlock(doc);
  editBlock.beginEditBlock();
  while (block.isValid()) {
    _colourBlock(block, dirtyStart, dirtyEnd);
    if (block == last) {
      break;
    }
    block = block.next();
  }
  editBlock.endEditBlock();
}

QList<QTextLayout::FormatRange> ZDOSXTextView::_classRuns(QTextBlock const& block, int from, int to) const {
  QList<QTextLayout::FormatRange> formats;
  int const start = block.position();
  int const count = std::min(block.length() - 1, to);
  int run = std::max(from, 0);
  while (run < count) {
    size_t const index = static_cast<size_t>(start + run);
    uint8_t const cls = index < _classes.size() ? _classes[index] : 0;
    int runEnd = run + 1;
    while (runEnd < count && static_cast<size_t>(start + runEnd) < _classes.size() &&
           _classes[static_cast<size_t>(start + runEnd)] == cls) {
      ++runEnd;
    }
    if (cls != 0 && cls < _colours.size()) {
      QTextLayout::FormatRange range;
      range.start = run;
      range.length = runEnd - run;
      range.format.setForeground(_colours[cls]);
      formats.append(range);
    }
    run = runEnd;
  }
  return formats;
}

void ZDOSXTextView::_colourBlock(QTextBlock& block, int64_t from, int64_t to) {
  auto* layout = static_cast<ZDEditorDocumentLayout*>(document()->documentLayout());
  if (layout->laysOutInRuns(block)) {
    // A long line's runs take the colours of the part that changed (_coloursInLayout).
    layout->coloursChanged(static_cast<int>(std::max<int64_t>(from, block.position())),
                           static_cast<int>(std::min<int64_t>(to, block.position() + block.length())));
    block.setUserState(-1);
    return;
  }
  QList<QTextLayout::FormatRange> formats = _classRuns(block, 0, block.length() - 1);
  QTextLayout* blockLayout = block.layout();
  if (!blockLayout->preeditAreaText().isEmpty()) {
    formats = _formatsAroundPreview(formats, blockLayout->preeditAreaPosition(), static_cast<int>(blockLayout->preeditAreaText().size()));
  }
  blockLayout->setFormats(formats);
  block.setUserState(-1);
}

uint8_t ZDOSXTextView::syntaxClassAt(int64_t index) const {
  return index >= 0 && static_cast<size_t>(index) < _classes.size() ? _classes[static_cast<size_t>(index)] : 0;
}

QColor ZDOSXTextView::displayedColourAt(int64_t index) {
  QTextBlock const block = document()->findBlock(static_cast<int>(index));
  int offset = static_cast<int>(index) - block.position();
  if (QTextLayout const* layout = block.layout(); !layout->preeditAreaText().isEmpty() && offset >= layout->preeditAreaPosition()) {
    offset += static_cast<int>(layout->preeditAreaText().size()); // the preview stands before it
  }
  auto* documentLayout = static_cast<ZDEditorDocumentLayout*>(document()->documentLayout());
  QList<QTextLayout::FormatRange> const formats =
      documentLayout->laysOutInRuns(block) ? _coloursInLayout(block, offset, offset + 1) : block.layout()->formats();
  for (QTextLayout::FormatRange const& range : formats) {
    if (offset >= range.start && offset < range.start + range.length) {
      return range.format.foreground().color();
    }
  }
  return palette().color(QPalette::Text);
}

// ---- Undo ----

ZDOSXTextView::UndoStacks* ZDOSXTextView::_stacks() {
  if (_undoKey == nullptr) {
    return nullptr;
  }
  return &_undoStacks[_undoKey];
}

void ZDOSXTextView::setUndoKey(void const* key) {
  _undoKey = key;
  _undoRun = UndoRun::none;
}

void ZDOSXTextView::forgetUndoKey(void const* key) {
  _undoStacks.erase(key);
  if (_undoKey == key) {
    _undoKey = nullptr;
  }
}

bool ZDOSXTextView::canUndo() const {
  auto found = _undoStacks.find(_undoKey);
  return found != _undoStacks.end() && !found->second.undo.empty();
}

bool ZDOSXTextView::canRedo() const {
  auto found = _undoStacks.find(_undoKey);
  return found != _undoStacks.end() && !found->second.redo.empty();
}

void ZDOSXTextView::_replayStep(UndoStep const& step, bool backwards) {
  auto controller = _editorController.lock();
  if (!controller) {
    return;
  }
  _replaying = true;
  controller->suppressRebreaksDuringBlock([&] {
    controller->suppressReeditsDuringBlock([&] {
      if (backwards) {
        for (auto it = step.rbegin(); it != step.rend(); ++it) {
          _replace(hxc::Range(it->location, it->inserted.size()), it->removed, false, &it->removedSlots);
        }
      } else {
        for (UndoEdit const& edit : step) {
          _replace(hxc::Range(edit.location, edit.removed.size()), edit.inserted, false, &edit.insertedSlots);
        }
      }
    });
  });
  _replaying = false;
  _undoRun = UndoRun::none;
}

bool ZDOSXTextView::undo() {
  UndoStacks* stacks = _stacks();
  if (!stacks || stacks->undo.empty() || !_editorController.lock()) {
    return false;
  }
  UndoStep const step = stacks->undo.back();
  stacks->undo.pop_back();
  _replayStep(step, true);
  stacks->redo.push_back(step);
  return true;
}

bool ZDOSXTextView::redo() {
  UndoStacks* stacks = _stacks();
  if (!stacks || stacks->redo.empty() || !_editorController.lock()) {
    return false;
  }
  UndoStep const step = stacks->redo.back();
  stacks->redo.pop_back();
  _replayStep(step, false);
  stacks->undo.push_back(step);
  return true;
}

// ---- Pasteboard ----

QString ZDOSXTextView::textForCopy() const {
  std::u16string text = _storage->substring(selectedRangeInUtf16());
  std::erase(text, kZDTextViewPlaceholder);
  return QString::fromStdU16String(text);
}

QMimeData* ZDOSXTextView::createMimeDataFromSelection() const {
  auto* data = new QMimeData();
  data->setText(textForCopy());
  return data;
}

void ZDOSXTextView::copySelection() {
  if (selectedRangeInUtf16().length > 0) {
    QApplication::clipboard()->setText(textForCopy());
  }
}

void ZDOSXTextView::cutSelection() {
  hxc::Range const selection = selectedRangeInUtf16();
  if (selection.length == 0 || !_editorController.lock()) {
    return;
  }
  copySelection();
  breakUndoCoalescing();
  insertText(std::u16string(), selection);
  breakUndoCoalescing();
}

void ZDOSXTextView::pasteText() {
  QString const text = QApplication::clipboard()->text();
  if (text.isEmpty()) {
    return;
  }
  breakUndoCoalescing();
  insertText(text.toStdU16String(), selectedRangeInUtf16());
  breakUndoCoalescing();
}

bool ZDOSXTextView::canInsertFromMimeData(QMimeData const* source) const {
  return source->hasText() || source->hasUrls();
}

void ZDOSXTextView::insertFromMimeData(QMimeData const* source) {
  if (source->hasUrls() && _fileDrop) {
    int64_t const at = selectedRangeInUtf16().location;
    bool any = false;
    for (QUrl const& url : source->urls()) {
      if (url.isLocalFile()) {
        _fileDrop(url.toLocalFile(), at);
        any = true;
      }
    }
    if (any) {
      return;
    }
  }
  if (source->hasText()) {
    breakUndoCoalescing();
    insertText(source->text().toStdU16String(), selectedRangeInUtf16());
    breakUndoCoalescing();
  }
}

namespace {

// Files the editor links to by an inclusion: images, LaTeX and BibTeX sources.
bool zdTextViewDropIsLinkable(QMimeData const* data) {
  if (!data->hasUrls()) {
    return false;
  }
  for (QUrl const& url : data->urls()) {
    hxc::String const extension(QFileInfo(url.toLocalFile()).suffix().toLower().toStdString());
    if (imageExtensions().count(extension) > 0 || ZDDocumentModelLatexExtensions().count(extension) > 0 ||
        ZDDocumentModelBibtexExtensions().count(extension) > 0) {
      return true;
    }
  }
  return false;
}

} // namespace

void ZDOSXTextView::dragEnterEvent(QDragEnterEvent* event) {
  if (!canInsertFromMimeData(event->mimeData())) {
    return;
  }
  // A file the editor can include shows the link feedback.
  if ((event->possibleActions() & Qt::LinkAction) != 0 && zdTextViewDropIsLinkable(event->mimeData())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
    return;
  }
  event->acceptProposedAction();
}

void ZDOSXTextView::dragMoveEvent(QDragMoveEvent* event) {
  if (!canInsertFromMimeData(event->mimeData())) {
    return;
  }
  if ((event->possibleActions() & Qt::LinkAction) != 0 && zdTextViewDropIsLinkable(event->mimeData())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
    return;
  }
  event->acceptProposedAction();
}

void ZDOSXTextView::dropEvent(QDropEvent* event) {
  QMimeData const* data = event->mimeData();
  if (!data || !canInsertFromMimeData(data)) {
    return;
  }
  // The drop lands where it was let go: the caret moves there first.
  QTextCursor const at = cursorForPosition(event->position().toPoint());
  setSelectedRangeInUtf16(hxc::Range(at.position(), 0));
  insertFromMimeData(data);
  event->acceptProposedAction();
}

// ---- Keys ----

hxc::Range ZDOSXTextView::_backwardDeleteRange() const {
  hxc::Range const selection = selectedRangeInUtf16();
  if (selection.length > 0 || selection.location == 0) {
    return selection;
  }
  std::u16string const& text = _storage->string();
  int64_t start = selection.location - 1;
  if (start > 0 && QChar::isLowSurrogate(text[static_cast<size_t>(start)]) &&
      QChar::isHighSurrogate(text[static_cast<size_t>(start - 1)])) {
    --start;
  } else if (start > 0 && text[static_cast<size_t>(start)] == u'\n' && text[static_cast<size_t>(start - 1)] == u'\r') {
    --start;
  }
  return hxc::Range(start, static_cast<uint64_t>(selection.location - start));
}

hxc::Range ZDOSXTextView::_forwardDeleteRange() const {
  hxc::Range const selection = selectedRangeInUtf16();
  int64_t const n = _storage->length();
  if (selection.length > 0 || selection.location >= n) {
    return selection;
  }
  std::u16string const& text = _storage->string();
  int64_t end = selection.location + 1;
  char16_t const unit = text[static_cast<size_t>(selection.location)];
  if (end < n && ((QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(text[static_cast<size_t>(end)])) ||
                  (unit == u'\r' && text[static_cast<size_t>(end)] == u'\n'))) {
    ++end;
  }
  return hxc::Range(selection.location, static_cast<uint64_t>(end - selection.location));
}

void ZDOSXTextView::_deleteAsRun(UndoRun direction, std::function<void()> const& deletion) {
  if (_undoRun != direction) {
    breakUndoCoalescing();
  }
  _deletionUnderWay = direction;
  deletion();
  _deletionUnderWay = UndoRun::none;
}

void ZDOSXTextView::keyPressEvent(QKeyEvent* event) {
  // A menu key no menu shortcut took (a pane without a menu bar) takes the menu's path.
  std::string const action = menuActionForKey(event);
  if (!action.empty()) {
    (void)zdui::appkit::ResponderChain::shared().sendAction(action, nullptr, this);
    return;
  }
  if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    contextMenuEvent(&menu);
    return;
  }
  auto controller = _editorController.lock();
  if (!controller) {
    return;
  }
  if (_typeAtWaitingEnd(event)) {
    return;
  }
  if (!Settings::sharedSettings()->autoComplete() || !_autocompleteOn) {
    _handleKey(event, controller);
    return;
  }
  bool const showing = autocompleteWindowShowing();
  int const key = event->key();
  bool const ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  bool const accept = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab;
  bool const byCharacter = (ctrl && (key == Qt::Key_F || key == Qt::Key_B)) ||
                           (!ctrl && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Backspace));
  if (showing) {
    if (key == Qt::Key_Down) {
      _autocompletePopover->selectBelow();
      return;
    }
    if (key == Qt::Key_Up) {
      _autocompletePopover->selectAbove();
      return;
    }
    // The previewed suggestion shows where the typed text goes on: a key that moves over it or
    // deletes takes the preview away, and nothing of the text (the preview is none of it).
    if (!_previewText.isEmpty() && (byCharacter || (!ctrl && key == Qt::Key_Delete))) {
      hideAutocompleteWindow();
      return;
    }
    if (!accept && key != Qt::Key_Escape) {
      controller->suppressReeditsDuringBlock([&] { _handleKey(event, controller); });
    }
  } else if (key == Qt::Key_Escape) {
    if (!_escapeTriggersAutocomplete()) {
      _handleKey(event, controller);
      return;
    }
  } else {
    controller->suppressReeditsDuringBlock([&] { _handleKey(event, controller); });
  }
  // Keys that move by a character or delete close the list and forget the preview.
  if (byCharacter) {
    hideAutocompleteWindow();
    return;
  }
  if (accept) {
    if (showing) {
      showCompletesAtStage(_acceptCompletion(controller));
    } else {
      showCompletesAtStage(0);
    }
  } else if (key == Qt::Key_Backslash || key == Qt::Key_Space) {
    cancelAutocomplete();
    hideAutocompleteWindow();
  } else if (key == Qt::Key_Escape) {
    if (showing) {
      cancelAutocomplete();
      hideAutocompleteWindow();
    } else {
      showCompletesAtStage(0);
    }
  } else if (key == Qt::Key_Down || key == Qt::Key_Up) {
    hideAutocompleteWindow();
  } else if (!event->text().isEmpty() && !ctrl) {
    showCompletesAtStage(0);
  }
}

bool ZDOSXTextView::_typeAtWaitingEnd(QKeyEvent* event) {
  // Text typed after Ctrl+End while the lines still come goes to the end of the text at once,
  // where the caret goes when the end is in, and Backspace takes back what is before the end:
  // the lines before it come in steps meanwhile (taking them all in first kept the window from
  // answering for seconds on a million lines). Any other key takes them in first, as a caret
  // moved, a new line's indent or a selection to the end needs them.
  if (!_endMoveWaiting || !_mirrorFilling || _endMoveSelects) {
    return false;
  }
  Qt::KeyboardModifiers const mods = event->modifiers();
  if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  int64_t const length = _storage->length();
  if (event->key() == Qt::Key_Backspace) {
    if (length == 0) {
      return false;
    }
    // The character before the end, a line break of two units as one.
    hxc::Range range = _storage->editableRange(hxc::Range(length - 1, 1));
    if (length >= 2 && _storage->string()[static_cast<size_t>(length - 2)] == u'\r' &&
        _storage->string()[static_cast<size_t>(length - 1)] == u'\n') {
      range = hxc::Range(length - 2, 2);
    }
    if (range.location <= _mirroredTo) {
      return false;
    }
    hideAutocompleteWindow();
    _deleteAsRun(UndoRun::deletingBackward, [&] { insertText(std::u16string(), range); });
    return true;
  }
  QString const text = event->text();
  if (!zdTextViewIsTypedText(text)) {
    return false;
  }
  hideAutocompleteWindow();
  insertText(text.toStdU16String(), hxc::Range(length, 0));
  return true;
}

void ZDOSXTextView::_handleKey(QKeyEvent* event, std::shared_ptr<EditorController> const& controller) {
  Qt::KeyboardModifiers const mods = event->modifiers();
  bool const ctrl = (mods & Qt::ControlModifier) != 0;
  int const key = event->key();
  bool const modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                            key == Qt::Key_AltGr || key == Qt::Key_Meta || key == Qt::Key_Super_L ||
                            key == Qt::Key_Super_R || key == Qt::Key_CapsLock;
  if (_endMoveWaiting && !modifierOnly) {
    // A key after Ctrl+End acts at the end: the rest of the text comes in now, the caret with it
    // (text typed goes there without waiting for it: _typeAtWaitingEnd). A modifier pressed on
    // its own (Shift before a capital) is no key of its own yet.
    ensureMirroredTo(_storage->length());
  }
  if (zdTextViewIsNavigationKey(key)) {
    // A caret moved ends the run of typing or deleting: what follows is an undo step of its own.
    breakUndoCoalescing();
    if (_mirrorFilling) {
      // The caret goes no further than the mirror: the text it may reach is put there first.
      // To the end it goes once the mirror holds the end, which takes seconds for a text of a
      // million lines: the steps go on as the loop idles, and the window answers meanwhile.
      bool const toEnd = ctrl && (key == Qt::Key_End || key == Qt::Key_Down);
      if (toEnd) {
        _waitForEnd((mods & Qt::ShiftModifier) != 0);
        return;
      }
      ensureMirroredTo(textCursor().position() + kZDMirrorNearUnits);
    }
    // The mirror never stops the caret between the two units of a CR LF pair or a surrogate
    // pair: the position is moved on past them.
    if (!_moveInLongLine(event)) {
      QTextEdit::keyPressEvent(event);
    }
    QTextCursor cursor = textCursor();
    int const pos = cursor.position();
    std::u16string const& text = _storage->string();
    if (pos > 0 && pos < static_cast<int>(text.size()) &&
        ((text[static_cast<size_t>(pos - 1)] == u'\r' && text[static_cast<size_t>(pos)] == u'\n') ||
         (QChar::isHighSurrogate(text[static_cast<size_t>(pos - 1)]) && QChar::isLowSurrogate(text[static_cast<size_t>(pos)])))) {
      bool const back = key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Home || key == Qt::Key_PageUp;
      cursor.setPosition(back ? pos - 1 : pos + 1,
                         (mods & Qt::ShiftModifier) != 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
      setTextCursor(cursor);
    }
    if (controller) {
      controller->didChangeSelection();
    }
    return;
  }
  if (!controller) {
    return;
  }
  if (!ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    breakUndoCoalescing();
    controller->suppressReeditsDuringBlock([&] { controller->insertNewLine(); });
    breakUndoCoalescing();
    return;
  }
  if (!ctrl && key == Qt::Key_Tab && (mods & Qt::ShiftModifier) == 0) {
    insertTabOrJumpToPlaceholder();
    return;
  }
  if (!ctrl && key == Qt::Key_Backtab) {
    // Without a placeholder in reach Shift-Tab does what it does in any text view: nothing here.
    (void)jumpToPreviousPlaceholder();
    return;
  }
  if (key == Qt::Key_Backspace) {
    hxc::Range const range = _backwardDeleteRange();
    hxc::Range const selection = selectedRangeInUtf16();
    if (selection.length > 0) {
      // A selection deleted is a step of its own.
      breakUndoCoalescing();
      controller->suppressReeditsDuringBlock([&] { controller->deleteBackward(); });
      breakUndoCoalescing();
      return;
    }
    if (range.length == 2 && _storage->string()[static_cast<size_t>(range.location)] == u'\r') {
      // A line break of two units goes as one; the controller counts code points and would
      // leave its carriage return behind.
      _deleteAsRun(UndoRun::deletingBackward, [&] { insertText(std::u16string(), range); });
      return;
    }
    // The controller deletes: a range it marked for preferential deletion, a soft tab's worth
    // of indentation, or the character before the caret.
    _deleteAsRun(UndoRun::deletingBackward,
                 [&] { controller->suppressReeditsDuringBlock([&] { controller->deleteBackward(); }); });
    return;
  }
  if (key == Qt::Key_Delete) {
    hxc::Range const range = _forwardDeleteRange();
    if (range.length > 0) {
      bool const selected = selectedRangeInUtf16().length > 0;
      if (selected) {
        breakUndoCoalescing();
      }
      _deleteAsRun(selected ? UndoRun::none : UndoRun::deletingForward, [&] { insertText(std::u16string(), range); });
      if (selected) {
        breakUndoCoalescing();
      }
    }
    return;
  }
  // Alt and Super with a letter are the desktop's and the menus' keys, never text (a key that
  // no snippet or menu took typed its letter); characters of a third level come with AltGr,
  // which is no Alt.
  bool const command = (mods & (Qt::AltModifier | Qt::MetaModifier)) != 0;
  QString const text = event->text();
  if (!ctrl && !command && zdTextViewIsTypedText(text)) {
    insertText(text.toStdU16String(), selectedRangeInUtf16());
    return;
  }
}

void ZDOSXTextView::inputMethodEvent(QInputMethodEvent* event) {
  // The committed text replaces the selection and, when the method says so, the text around the
  // caret it names (an offset from the caret and a length, in units of the text), which a method
  // that corrects or completes what was typed before asks for.
  hxc::Range const selected = selectedRangeInUtf16();
  hxc::Range replaced = selected;
  if (event->replacementLength() > 0 || event->replacementStart() != 0) {
    int64_t const length = _storage->length();
    int64_t const from = std::clamp<int64_t>(selected.location + event->replacementStart(), 0, length);
    int64_t const to = std::clamp<int64_t>(from + event->replacementLength(), from, length);
    int64_t const start = std::min<int64_t>(from, selected.location);
    int64_t const end = std::max<int64_t>(to, selected.rangeEnd());
    replaced = hxc::Range(start, static_cast<uint64_t>(end - start));
  }
  if (!event->commitString().isEmpty() || replaced.length > 0) {
    insertText(event->commitString().toStdU16String(), replaced);
  }
  // What the method is still composing shows at the caret, in the layout only: it reaches the
  // storage, the controller and the undo stack when it is committed.
  _showComposition(event->preeditString());
  event->accept();
}

bool ZDOSXTextView::_pointAwaitsLines(QPointF const& position) const {
  auto const* layout = static_cast<ZDEditorDocumentLayout const*>(document()->documentLayout());
  return _mirrorFilling && position.y() + verticalScrollBar()->value() > layout->heightOfBlocks();
}

void ZDOSXTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (_pointAwaitsLines(event->position())) {
    event->accept();
    return;
  }
  QTextEdit::mouseDoubleClickEvent(event);
}

void ZDOSXTextView::mousePressEvent(QMouseEvent* event) {
  if (_pointAwaitsLines(event->position())) {
    // A click where no line has come yet has nothing to stand on (the last line in is far
    // above, and taking the rest in at once keeps the window from answering for seconds): the
    // view only takes the focus, and a move to the end still waits.
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  hideAutocompleteWindow();
  breakUndoCoalescing();
  _stopWaitingForEnd(); // the click chose the place
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0) {
    // Ctrl-click shows the clicked place in the output; the caret stays where it is.
    (void)syncPdfToPoint(event->position().toPoint());
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) == 0) {
    // A click on a placeholder token selects it whole.
    QPointF const inDocument(event->position().x() + horizontalScrollBar()->value(),
                             event->position().y() + verticalScrollBar()->value());
    int const hit = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (hit >= 0 && hit < _storage->length() && _storage->string()[static_cast<size_t>(hit)] == kZDTextViewPlaceholder) {
      setSelectedRangeInUtf16(hxc::Range(hit, 1));
      if (auto controller = _editorController.lock()) {
        controller->didChangeSelection();
      }
      event->accept();
      return;
    }
  }
  // Dragging a selection within the view would move text behind the storage's back: a press
  // inside the selection starts a new selection instead.
  if (event->button() == Qt::LeftButton && selectedRangeInUtf16().length > 0) {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
  }
  QTextEdit::mousePressEvent(event);
  if (auto controller = _editorController.lock()) {
    controller->didChangeSelection();
  }
}

void ZDOSXTextView::resizeEvent(QResizeEvent* event) {
  ++_frameChangingCounter;
  QTextEdit::resizeEvent(event);
  _formatBlocksInView();
  --_frameChangingCounter;
  _scheduleSpellCheck();
  _updatePaintedFindHighlights();
  _followAutocompleteWindow();
}

bool ZDOSXTextView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    _followAutocompleteWindow();
  }
  return QTextEdit::eventFilter(watched, event);
}

// ---- Mirror checks ----

QString ZDOSXTextView::mirrorText() const {
  // The blocks' own text joined by their separators (toPlainText would rewrite some units).
  QString text;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) {
      text += QLatin1Char('\n');
    }
    text += block.text();
  }
  return text;
}

QString ZDOSXTextView::expectedMirrorText() const {
  std::u16string const& text = _storage->string();
  return zdTextViewMirrorOf(text, 0, text.size());
}

} // namespace zd
