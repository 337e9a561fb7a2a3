// ZDOSXTextView's responder actions (the Edit menu's commands as the text view performs them),
// the transformations, the painted overlays (find matches and the find indicator) and the
// context menu, whose items travel the same responder chain as the menu's.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <array>

#include "core/editor/EditorController.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/SpellChecker.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace zd {

namespace {

// respondsToAction searches this list, and validateAction falls back on it for names without a
// condition of their own. A new action needs an entry here and a branch in performAction, plus one
// in validateAction if it can be unavailable.
constexpr std::array<std::string_view, 15> kZDTextViewActions{{
    "undo:", "redo:", "cut:", "copy:", "paste:", "delete:", "selectAll:", "complete:", "centerSelectionInVisibleArea:",
    "uppercaseWord:", "lowercaseWord:", "capitalizeWord:", "checkSpelling:", "showGuessPanel:",
    "toggleContinuousSpellChecking:",
}};

// How long the find indicator stays.
constexpr int kZDFindIndicatorMilliseconds = 1200;

// The apostrophe counts as part of a word here, so "don't" is one unit for _wordRangeAt.
bool zdIsWordUnit(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('\''); }

// Builds one painted range without touching the view's own cursor. The caller must have checked
// that the range fits the document.
QTextEdit::ExtraSelection zdOverlay(QTextDocument* document, hxc::Range const& range, QTextCharFormat const& format) {
  QTextEdit::ExtraSelection selection;
  selection.cursor = QTextCursor(document);
  // The first call puts anchor and position together at the start, the second moves the position
  // alone. Location 10 and length 4 give anchor 10 and position 14, covering characters 10 to 13.
  selection.cursor.setPosition(static_cast<int>(range.location));
  selection.cursor.setPosition(static_cast<int>(range.location + static_cast<int64_t>(range.length)),
                               QTextCursor::KeepAnchor);
  selection.format = format;
  return selection;
}

} // namespace

// ---- The responder ----

std::string ZDOSXTextView::menuActionForKey(QKeyEvent const* event) {
  struct KeyAction {
    QKeySequence::StandardKey key;
    char const* action;
  };
  // Standard keys are matched through Qt's platform bindings, so no modifier is spelt out here. An
  // event that matches none yields an empty string, which event() reads as "not a menu key".
  static constexpr std::array<KeyAction, 6> kKeys{{
      {QKeySequence::Undo, "undo:"},
      {QKeySequence::Redo, "redo:"},
      {QKeySequence::Cut, "cut:"},
      {QKeySequence::Copy, "copy:"},
      {QKeySequence::Paste, "paste:"},
      {QKeySequence::SelectAll, "selectAll:"},
  }};
  for (KeyAction const& entry : kKeys) {
    if (event->matches(entry.key)) {
      return entry.action;
    }
  }
  return {};
}

bool ZDOSXTextView::event(QEvent* event) {
  // The menu's editing keys belong to the menu's shortcuts: left unclaimed here, the shortcut
  // fires and its item sends the action down the chain, back to this view.
  if (event->type() == QEvent::ShortcutOverride && !menuActionForKey(static_cast<QKeyEvent*>(event)).empty()) {
    // Accepting a ShortcutOverride would claim the key for the widget. Returning true also keeps
    // the event from QTextEdit's own handler, which accepts these editing keys itself.
    event->ignore();
    return true;
  }
  return QTextEdit::event(event);
}

bool ZDOSXTextView::respondsToAction(std::string_view action) const {
  return std::find(kZDTextViewActions.begin(), kZDTextViewActions.end(), action) != kZDTextViewActions.end();
}

// Tells menus whether an action can run now, from the selection, the text, the clipboard and
// whether a controller is still alive. Listed actions with no test here, such as
// "centerSelectionInVisibleArea:", count as available, and unknown names give false.
bool ZDOSXTextView::validateAction(std::string_view action) const {
  bool const editable = !_editorController.expired();
  hxc::Range const selection = selectedRangeInUtf16();
  if (action == "undo:") {
    return editable && canUndo();
  }
  if (action == "redo:") {
    return editable && canRedo();
  }
  if (action == "cut:" || action == "delete:") {
    return editable && selection.length > 0;
  }
  if (action == "copy:") {
    return selection.length > 0;
  }
  // Only text on the clipboard counts, so an image alone leaves Paste disabled.
  if (action == "paste:") {
    return editable && !QApplication::clipboard()->text().isEmpty();
  }
  if (action == "selectAll:") {
    return _storage->length() > 0;
  }
  if (action == "complete:") {
    return editable;
  }
  // With no selection the word at the caret is enough, the same fallback transformSelection uses.
  if (action == "uppercaseWord:" || action == "lowercaseWord:" || action == "capitalizeWord:") {
    return editable && (selection.length > 0 || _wordRangeAt(selection.location).length > 0);
  }
  if (action == "checkSpelling:" || action == "showGuessPanel:") {
    // An explicitly chosen checker wins even when it is null, which disables both spelling actions
    // instead of falling back on the shared one.
    std::shared_ptr<SpellChecker> const checker = _spellCheckerChosen ? _spellChecker : SpellChecker::sharedSpellChecker();
    return checker && checker->available() && _storage->length() > 0;
  }
  return respondsToAction(action);
}

// Runs the action named, and ignores names that match no branch. Conditions tested in
// validateAction are not tested again here, so branches that need one check it themselves.
void ZDOSXTextView::performAction(std::string_view action, QObject* sender) {
  (void)sender;
  if (action == "undo:") {
    (void)undo();
  } else if (action == "redo:") {
    (void)redo();
  } else if (action == "cut:") {
    cutSelection();
  } else if (action == "copy:") {
    copySelection();
  } else if (action == "paste:") {
    pasteText();
  } else if (action == "delete:") {
    hxc::Range const selection = selectedRangeInUtf16();
    if (selection.length > 0) {
      // Breaking the coalescing on both sides keeps the deletion from merging with typing before
      // or after it in the undo history.
      breakUndoCoalescing();
      insertText(std::u16string(), selection);
      breakUndoCoalescing();
    }
  } else if (action == "selectAll:") {
    setSelectedRangeInUtf16(hxc::Range(0, static_cast<uint64_t>(_storage->length())));
    // The controller is held weakly and may be gone. The selection still changes then, with nobody
    // to tell.
    if (auto controller = _editorController.lock()) {
      controller->didChangeSelection();
    }
  } else if (action == "complete:") {
    autocompleteButtonPressed();
  } else if (action == "centerSelectionInVisibleArea:") {
    centreSelectionInVisibleArea();
  } else if (action == "uppercaseWord:") {
    transformSelection(0);
  } else if (action == "lowercaseWord:") {
    transformSelection(1);
  } else if (action == "capitalizeWord:") {
    transformSelection(2);
  } else if (action == "checkSpelling:") {
    (void)selectNextMisspeltWord();
  } else if (action == "showGuessPanel:") {
    showSpellingPanel();
  } else if (action == "toggleContinuousSpellChecking:") {
    setContinuousSpellCheckingEnabled(!_spellCheckingOn);
  }
}

void ZDOSXTextView::autocompleteButtonPressed() {
  // The action works as a toggle: with the window up, a second press cancels the completion and
  // closes it instead of starting another.
  if (autocompleteWindowShowing()) {
    cancelAutocomplete();
    hideAutocompleteWindow();
    return;
  }
  showCompletesAtStage(0);
}

// ---- Transformations ----

hxc::Range ZDOSXTextView::_wordRangeAt(int64_t index) const {
  // Grows outwards from the index in both directions, so a caret inside a word or at either edge
  // finds it. In "don't stop", indexes 0 to 5 give location 0, length 5, and index 6 gives
  // location 6, length 4. Between two non-word characters the result is empty, at the index
  // itself.
  std::u16string const& text = _storage->string();
  int64_t const n = static_cast<int64_t>(text.size());
  // An index equal to the length is valid, being the caret after the last character. Beyond that
  // it is clamped: 12 in a text of 10 gives an empty range at 10.
  if (index < 0 || index > n) {
    return hxc::Range(std::clamp<int64_t>(index, 0, n), 0);
  }
  int64_t start = index;
  while (start > 0 && zdIsWordUnit(QChar(text[static_cast<size_t>(start - 1)]))) {
    --start;
  }
  int64_t end = index;
  while (end < n && zdIsWordUnit(QChar(text[static_cast<size_t>(end)]))) {
    ++end;
  }
  return hxc::Range(start, static_cast<uint64_t>(end - start));
}

// Kind 0 is upper case, 1 is lower case, and any other value capitalises. The result can be longer
// than the input, since upper-casing "ß" gives "SS".
QString ZDOSXTextView::transformedText(QString const& text, int kind) {
  if (kind == 0) {
    return text.toUpper();
  }
  if (kind == 1) {
    return text.toLower();
  }
  QString result;
  result.reserve(text.size());
  bool inWord = false;
  for (QChar const c : text) {
    // An apostrophe continues a word but can't begin one, so the letter after a leading quote
    // still gets its capital: "'tis DON'T" becomes "'Tis Don't". A digit does begin a word, so
    // "3RD" becomes "3rd".
    bool const word = c.isLetterOrNumber() || c.isMark() || (inWord && c == QLatin1Char('\''));
    result += word && !inWord ? QString(c).toUpper() : word ? QString(c).toLower() : QString(c);
    inWord = word;
  }
  return result;
}

void ZDOSXTextView::transformSelection(int kind) {
  // The selection is transformed if there is one, otherwise the word around the caret. Nothing
  // happens when neither has any length.
  hxc::Range range = selectedRangeInUtf16();
  if (range.length == 0) {
    range = _wordRangeAt(range.location);
  }
  if (range.length == 0 || _editorController.expired()) {
    return;
  }
  QString const before = QString::fromStdU16String(_storage->substring(range));
  QString const after = transformedText(before, kind);
  // Text already in the wanted case is left alone, so no empty step enters the undo history.
  if (after == before) {
    return;
  }
  breakUndoCoalescing();
  insertText(after.toStdU16String(), range);
  breakUndoCoalescing();
  // The new length comes from the result, not the old range, as changing case can change it:
  // "straße" has 6 units, "STRASSE" has 7. Keeping the result selected lets another transformation
  // act on the same text.
  setSelectedRangeInUtf16(hxc::Range(range.location, static_cast<uint64_t>(after.size())));
}

void ZDOSXTextView::centreSelectionInVisibleArea() {
  hxc::Range const selection = selectedRangeInUtf16();
  // Only the start of the selection is centred, through an empty range there, so a selection
  // taller than the view still shows its beginning.
  QRect const rect = rectOfCharacterRangeInUtf16(hxc::Range(selection.location, 0));
  QScrollBar* bar = verticalScrollBar();
  // The rectangle is relative to the viewport, hence the added scroll value. With the bar at 300,
  // the caret at 500 and a height of 400, the bar goes to 600 and the caret lands at 200. The
  // scroll bar clamps the value, so near the document's ends the caret stays off centre.
  bar->setValue(bar->value() + rect.center().y() - viewport()->height() / 2);
}

// ---- Painted overlays ----

void ZDOSXTextView::showFindIndicatorForRange(hxc::Range const& range) {
  // A range that doesn't fit the text is dropped, and an indicator already showing stays until its
  // own timeout.
  if (range == hxc::Range::kNotFound || range.location < 0 ||
      range.location + static_cast<int64_t>(range.length) > _storage->length()) {
    return;
  }
  _findIndicator = range;
  // The timer is created on first use and owned by the view. Starting it again while it runs
  // restarts the count, so a new indicator gets its full time.
  if (!_findIndicatorTimer) {
    _findIndicatorTimer = new QTimer(this);
    _findIndicatorTimer->setSingleShot(true);
    QObject::connect(_findIndicatorTimer, &QTimer::timeout, this, [this] {
      _findIndicator = hxc::Range::kNotFound;
      _applyExtraSelections();
    });
  }
  _findIndicatorTimer->start(kZDFindIndicatorMilliseconds);
  _applyExtraSelections();
}

// The matches must be in ascending order without overlaps, because _updatePaintedFindHighlights
// searches them by bisection and stops at the first one past the view.
void ZDOSXTextView::setFindHighlights(std::vector<hxc::Range> matches) {
  _findHighlights = std::move(matches);
  _updatePaintedFindHighlights();
}

std::vector<hxc::Range> ZDOSXTextView::paintedFindHighlights() const { return _paintedFindHighlights; }

hxc::Range ZDOSXTextView::_visibleRange() const {
  // The character positions nearest the viewport's top left and bottom right corners bound the
  // range. A reversed pair gives an empty range instead of a negative length.
  int const first = cursorForPosition(QPoint(0, 0)).position();
  int const last = cursorForPosition(QPoint(viewport()->width(), viewport()->height())).position();
  return hxc::Range(first, static_cast<uint64_t>(std::max(0, last - first)));
}

void ZDOSXTextView::_updatePaintedFindHighlights() {
  std::vector<hxc::Range> painted;
  if (!_findHighlights.empty()) {
    // The matches in view and a screen's worth around it: a document with thousands of matches
    // paints a few dozen.
    hxc::Range const visible = _visibleRange();
    // The margin is at least 2000 characters. With 1500 visible from 5000, the window runs from
    // 3000 to 8500.
    int64_t const margin = std::max<int64_t>(static_cast<int64_t>(visible.length), 2000);
    int64_t const from = visible.location - margin;
    int64_t const to = visible.location + static_cast<int64_t>(visible.length) + margin;
    // Bisects on where matches end, so one that starts before the window but reaches into it is
    // kept. With the window starting at 3000, a match at 2990 of length 5 is skipped and one at
    // 2995 of length 5 is kept.
    auto it = std::lower_bound(_findHighlights.begin(), _findHighlights.end(), from,
                               [](hxc::Range const& match, int64_t at) {
                                 return match.location + static_cast<int64_t>(match.length) < at;
                               });
    int64_t const length = mirroredLength();
    for (; it != _findHighlights.end() && it->location <= to; ++it) {
      // Matches may have been found in a longer text than the one now mirrored. Those that no
      // longer fit are left out, since a cursor can't be placed there.
      if (it->location >= 0 && it->location + static_cast<int64_t>(it->length) <= length) {
        painted.push_back(*it);
      }
    }
  }
  // Unchanged highlights don't rebuild the selections, so repeated calls during small scrolls stay
  // cheap.
  if (painted != _paintedFindHighlights) {
    _paintedFindHighlights = std::move(painted);
    _applyExtraSelections();
  }
}

// setExtraSelections replaces the whole list, so matches, indicator and spelling marks are
// gathered here together. Setting one kind on its own elsewhere would erase the others.
void ZDOSXTextView::_applyExtraSelections() {
  QList<QTextEdit::ExtraSelection> all;
  QTextCharFormat match;
  match.setBackground(QColor(255, 214, 10, 110));
  for (hxc::Range const& range : _paintedFindHighlights) {
    all.push_back(zdOverlay(document(), range, match));
  }
  // The range was checked when the indicator was shown, but the text may have shrunk before the
  // timer ends, so it is checked again against the mirrored length.
  if (!(_findIndicator == hxc::Range::kNotFound) &&
      _findIndicator.location + static_cast<int64_t>(_findIndicator.length) <= mirroredLength()) {
    QTextCharFormat indicator;
    indicator.setBackground(QColor(255, 200, 0, 200));
    all.push_back(zdOverlay(document(), _findIndicator, indicator));
  }
  all += _spellingSelectionsOutsideLongLines();
  setExtraSelections(all);
}

// ---- Context menu ----

QMenu* ZDOSXTextView::createEditorContextMenu(int64_t index) {
  // The view is the menu's parent, so a menu its caller doesn't delete lives as long as the view.
  // A negative index stands for the start of the selection.
  auto* menu = new QMenu(this);
  if (index < 0) {
    index = selectedRangeInUtf16().location;
  }
  // A misspelt word under the click offers the dictionary's guesses first.
  hxc::Range const word = _wordRangeAt(index);
  if (word.length > 0 && _checker() && _checker()->available() && !_editorController.expired()) {
    QString const text = QString::fromStdU16String(_storage->substring(word));
    // The filter, when set, can clear the spelling flag for this range, and the word then gets no
    // guesses. Without a filter the flag stands and isMisspeltWord alone decides.
    int64_t const state = _spellingStateFilter ? _spellingStateFilter(kSpellingStateSpellingFlag, word)
                                               : kSpellingStateSpellingFlag;
    if ((state & kSpellingStateSpellingFlag) != 0 && isMisspeltWord(text)) {
      std::vector<QString> const guesses = _checker()->suggestions(text);
      for (size_t i = 0; i < guesses.size() && i < 6; ++i) {
        QString const guess = guesses[i];
        menu->addAction(guess, this, [this, word, text, guess] {
          // The menu may stay open while the text changes. The guess replaces the word only if the
          // same text is still at that range, otherwise choosing it does nothing.
          if (_storage->substring(word) == text.toStdU16String()) {
            breakUndoCoalescing();
            insertText(guess.toStdU16String(), word);
            breakUndoCoalescing();
          }
        });
      }
      if (guesses.empty()) {
        menu->addAction(QStringLiteral("No Guesses Found"))->setEnabled(false);
      }
      menu->addAction(QStringLiteral("Ignore Spelling"), this, [this, text] { ignoreWord(text); });
      menu->addSeparator();
    }
  }
  // The editing items go down the responder chain from this view, as the menu's do.
  auto item = [this](QMenu* into, QString const& title, std::string const& action) {
    QAction* entry = into->addAction(title);
    // The action name is captured by value as a string, because it is needed long after this
    // function returns.
    QObject::connect(entry, &QAction::triggered, this, [this, action, entry] {
      (void)zdui::appkit::ResponderChain::shared().sendAction(action, entry, this);
    });
    // Availability is settled once, as the menu is built, so each menu has to be created afresh
    // when it is opened.
    entry->setEnabled(zdui::appkit::ResponderChain::shared().validate(action, this));
    return entry;
  };
  item(menu, QStringLiteral("Undo"), "undo:");
  item(menu, QStringLiteral("Redo"), "redo:");
  menu->addSeparator();
  item(menu, QStringLiteral("Cut"), "cut:");
  item(menu, QStringLiteral("Copy"), "copy:");
  item(menu, QStringLiteral("Paste"), "paste:");
  item(menu, QStringLiteral("Delete"), "delete:");
  menu->addSeparator();
  item(menu, QStringLiteral("Select All"), "selectAll:");
  menu->addSeparator();
  QMenu* transformations = menu->addMenu(QStringLiteral("Transformations"));
  item(transformations, QStringLiteral("Make Upper Case"), "uppercaseWord:");
  item(transformations, QStringLiteral("Make Lower Case"), "lowercaseWord:");
  item(transformations, QStringLiteral("Capitalize"), "capitalizeWord:");
  menu->addSeparator();
  // This action is not in kZDTextViewActions, so the view itself doesn't respond to it and another
  // responder has to take it.
  item(menu, QString::fromStdString(ZDLocalisationManager::defaultManager()->synchronisePDF().getStdString()),
       "synchronisePDF:");
  return menu;
}

void ZDOSXTextView::_popUpContextMenu(QPoint const& globalPosition, int64_t index) {
  QMenu* menu = createEditorContextMenu(index);
  // popup() returns at once, while the menu is still open, so the menu must outlive this call.
  // Deleting on close keeps menus from piling up under the view.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPosition);
}

void ZDOSXTextView::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // From the keyboard the menu opens at the caret, for the word there.
    hxc::Range const selection = selectedRangeInUtf16();
    QRect const caret = rectOfCharacterRangeInUtf16(hxc::Range(selection.location, 0));
    _popUpContextMenu(viewport()->mapToGlobal(caret.bottomLeft()), selection.location);
    return;
  }
  // cursorForPosition expects viewport coordinates, so the global point is mapped first. The index
  // is that of the character under the pointer, which may lie outside the selection.
  QPoint const inViewport = viewport()->mapFromGlobal(event->globalPos());
  _popUpContextMenu(event->globalPos(), cursorForPosition(inViewport).position());
}

} // namespace zd
