// ZDOSXEditorFindBar: the editor pane's find and replace bar.
#include "ui/editor/ZDOSXEditorFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/editor/EditorController.h"
#include "ui/editor/ZDOSXTextView.h"

namespace zd {

namespace {

// Matches are found again this long after the last edit, so a burst of typing searches once.
constexpr int kZDFindRefreshMilliseconds = 80;

// The buttons take no focus, so a click leaves the keyboard in the search or replace field, where
// eventFilter goes on handling Return and Escape. The tip doubles as the accessible name because a
// text such as ".*" says little when read aloud.
QToolButton* zdFindToggle(QWidget* parent, QString const& text, QString const& tip) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Built like zdFindToggle but not checkable, for actions that keep no state of their own.
QToolButton* zdFindButton(QWidget* parent, QString const& text, QString const& tip) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

} // namespace

// The widgets are built first and the signals connected last, so nothing set up here starts a
// search. The text view is kept as a plain pointer that the bar does not own, and it must stay
// alive while the bar can be used.
ZDOSXEditorFindBar::ZDOSXEditorFindBar(ZDOSXTextView* textView, QWidget* parent) : QWidget(parent), _textView(textView) {
  setAutoFillBackground(true);
  setAccessibleName(QStringLiteral("Find"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 3, 6, 3);
  column->setSpacing(3);

  auto* findRow = new QHBoxLayout();
  findRow->setSpacing(4);
  _findField = new QLineEdit(this);
  _findField->setPlaceholderText(QStringLiteral("Find"));
  _findField->setClearButtonEnabled(true);
  _findField->setAccessibleName(QStringLiteral("Find"));
  _findField->setMinimumWidth(80);
  _status = new QLabel(this);
  // Wide enough for "999 of 999" in any pane, so the buttons beside it never move.
  _status->setMinimumWidth(_status->fontMetrics().horizontalAdvance(QStringLiteral("999 of 999")) + 4);
  _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* previous = zdFindButton(this, QStringLiteral("\u25C0"), QStringLiteral("Find Previous (Shift+Return)"));
  auto* next = zdFindButton(this, QStringLiteral("\u25B6"), QStringLiteral("Find Next (Return)"));
  _caseButton = zdFindToggle(this, QStringLiteral("Aa"), QStringLiteral("Match Case"));
  _regexButton = zdFindToggle(this, QStringLiteral(".*"), QStringLiteral("Regular Expression"));
  _replaceToggle = zdFindToggle(this, QStringLiteral("Replace"), QStringLiteral("Show Replace"));
  auto* done = zdFindButton(this, QStringLiteral("\u2715"), QStringLiteral("Done (Escape)"));
  findRow->addWidget(_findField, 1);
  findRow->addWidget(_status);
  findRow->addWidget(previous);
  findRow->addWidget(next);
  findRow->addWidget(_caseButton);
  findRow->addWidget(_regexButton);
  findRow->addWidget(_replaceToggle);
  findRow->addWidget(done);
  column->addLayout(findRow);

  // The replace controls sit in a widget of their own because a bare layout cannot be hidden as
  // one piece.
  _replaceRow = new QWidget(this);
  auto* replaceRow = new QHBoxLayout(_replaceRow);
  replaceRow->setContentsMargins(0, 0, 0, 0);
  replaceRow->setSpacing(4);
  _replaceField = new QLineEdit(_replaceRow);
  _replaceField->setPlaceholderText(QStringLiteral("Replace"));
  _replaceField->setAccessibleName(QStringLiteral("Replace"));
  auto* replace = new QPushButton(QStringLiteral("Replace"), _replaceRow);
  auto* all = new QPushButton(QStringLiteral("All"), _replaceRow);
  replace->setFocusPolicy(Qt::NoFocus);
  all->setFocusPolicy(Qt::NoFocus);
  replace->setToolTip(QStringLiteral("Replace this match and find the next"));
  all->setToolTip(QStringLiteral("Replace every match in the file"));
  replaceRow->addWidget(_replaceField, 1);
  replaceRow->addWidget(replace);
  replaceRow->addWidget(all);
  column->addWidget(_replaceRow);
  // Hidden to agree with the toggle, which starts unchecked.
  _replaceRow->hide();

  _refreshTimer = new QTimer(this);
  // Starting a running timer begins its interval again. Edits at 0, 50 and 100 ms therefore give
  // one search, at about 180 ms.
  _refreshTimer->setSingleShot(true);
  _refreshTimer->setInterval(kZDFindRefreshMilliseconds);
  QObject::connect(_refreshTimer, &QTimer::timeout, this, [this] { refreshNow(); });
  // textEdited reports the user's edits but not setText, so setFindString can change the field
  // without moving the selection in the text.
  QObject::connect(_findField, &QLineEdit::textEdited, this, [this] { _searchAsTyped(); });
  // toggled also fires when code changes the check mark, which is how setCaseSensitive and
  // setRegularExpression reach refreshNow.
  QObject::connect(_caseButton, &QToolButton::toggled, this, [this] { refreshNow(); });
  QObject::connect(_regexButton, &QToolButton::toggled, this, [this] { refreshNow(); });
  QObject::connect(_replaceToggle, &QToolButton::toggled, this, [this](bool on) { setReplaceShown(on); });
  QObject::connect(previous, &QToolButton::clicked, this, [this] { (void)findNext(false); });
  QObject::connect(next, &QToolButton::clicked, this, [this] { (void)findNext(true); });
  QObject::connect(done, &QToolButton::clicked, this, [this] { setFindBarVisible(false); });
  QObject::connect(replace, &QPushButton::clicked, this, [this] { (void)replaceCurrent(true); });
  QObject::connect(all, &QPushButton::clicked, this, [this] { (void)replaceAll(false); });
  // The filter sees a key before the field does, so Return and Escape can be taken here while
  // other keys still edit the text.
  _findField->installEventFilter(this);
  _replaceField->installEventFilter(this);
  hide();
}

ZDOSXEditorFindBar::~ZDOSXEditorFindBar() = default;

bool ZDOSXEditorFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != _findField && watched != _replaceField)) {
    return QWidget::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // Returning true uses the key up, so neither the field nor a parent widget handles Escape again.
  if (key->key() == Qt::Key_Escape) {
    setFindBarVisible(false);
    return true;
  }
  // Key_Return is the main key and Key_Enter the one on the keypad; both must be tested.
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    bool const back = (key->modifiers() & Qt::ShiftModifier) != 0;
    // Plain Return in the replace field replaces and moves on. With Shift it finds the previous
    // match, as it does in the search field.
    if (watched == _replaceField && !back) {
      (void)replaceCurrent(true);
    } else {
      (void)findNext(!back);
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// True means that the tag was known, not that something was found or replaced. The find and
// replace results are dropped, so a search without matches still counts as handled.
bool ZDOSXEditorFindBar::performFindAction(int tag) {
  switch (tag) {
  case kShowFindInterface:
    setFindBarVisible(true);
    return true;
  case kShowReplaceInterface:
    // The row is shown before the bar, so the bar appears at its full height. The keyboard still
    // goes to the search field, not the replace field.
    setReplaceShown(true);
    setFindBarVisible(true);
    return true;
  case kHideFindInterface:
    setFindBarVisible(false);
    return true;
  case kHideReplaceInterface:
    setReplaceShown(false);
    return true;
  case kNextMatch:
  case kPreviousMatch:
    // With nothing to look for, the bar opens to be given something.
    if (findString().isEmpty()) {
      setFindBarVisible(true);
      return true;
    }
    (void)findNext(tag == kNextMatch);
    return true;
  case kSetSearchString: {
    QString const selected = QString::fromStdU16String(_textView->textStorage().substring(_textView->selectedRangeInUtf16()));
    // With nothing selected the former search text stays. A selection of "ab", a line break and
    // "cd" makes the search text "ab".
    if (!selected.isEmpty()) {
      // One line of it, as a search field holds one line.
      setFindString(selected.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0));
    }
    return true;
  }
  case kReplace:
    (void)replaceCurrent(false);
    return true;
  case kReplaceAndFind:
    (void)replaceCurrent(true);
    return true;
  case kReplaceAll:
    (void)replaceAll(false);
    return true;
  case kReplaceAllInSelection:
    (void)replaceAll(true);
    return true;
  default:
    return false;
  }
}

void ZDOSXEditorFindBar::setFindBarVisible(bool visible) {
  if (visible) {
    // The bar must be shown before refreshNow, which sends an empty highlight list while the bar
    // is hidden.
    show();
    _findField->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets the first key typed replace it, while Return still searches for
    // it again.
    _findField->selectAll();
    _typingAnchor.reset();
    refreshNow();
    return;
  }
  // Read before hide(), after which the answer would be false in each case.
  bool const wasVisible = !isHidden();
  hide();
  // A refresh still waiting would search for a bar no longer on screen. The matches found so far
  // are kept; just their paint is removed.
  _refreshTimer->stop();
  _textView->setFindHighlights({});
  // Hiding a bar that is already hidden must not pull the keyboard away from whichever widget has
  // it.
  if (wasVisible) {
    _textView->setFocus(Qt::OtherFocusReason);
  }
}

// The toggle and this method call each other, and the comparison ends the circle. With shown true,
// setChecked(true) emits toggled, which calls back here with true; the toggle now agrees, so the
// second call stops.
void ZDOSXEditorFindBar::setReplaceShown(bool shown) {
  _replaceRow->setVisible(shown);
  if (_replaceToggle->isChecked() != shown) {
    _replaceToggle->setChecked(shown);
  }
}

// isHidden reports the row's own setting, so the answer can be true while the whole bar is hidden.
// isVisible would be false then.
bool ZDOSXEditorFindBar::replaceShown() const { return !_replaceRow->isHidden(); }

// setText does not emit textEdited, so the search is run here. The selection in the text stays
// where it is; findNext moves it.
void ZDOSXEditorFindBar::setFindString(QString const& text) {
  _findField->setText(text);
  _typingAnchor.reset();
  refreshNow();
}

QString ZDOSXEditorFindBar::findString() const { return _findField->text(); }

// No refresh is needed, since the replacement text is read at the moment of replacing.
void ZDOSXEditorFindBar::setReplaceString(QString const& text) { _replaceField->setText(text); }

// A changed state searches again through the toggled signal; setting the same state does nothing.
void ZDOSXEditorFindBar::setCaseSensitive(bool on) { _caseButton->setChecked(on); }

void ZDOSXEditorFindBar::setRegularExpression(bool on) { _regexButton->setChecked(on); }

// Made afresh from the controls at each call, so there is no stored copy of the options to keep in
// step with them.
ZDEditorTextFinder ZDOSXEditorFindBar::_finder() const {
  return ZDEditorTextFinder(ZDEditorFindOptions{_findField->text(), _caseButton->isChecked(), _regexButton->isChecked()});
}

// A hidden bar does no work on edits, so its matches can be out of date. findNext, replaceCurrent
// and replaceAll therefore call refreshNow before they use them.
void ZDOSXEditorFindBar::textDidChange() {
  if (!isHidden()) {
    _refreshTimer->start();
  }
}

void ZDOSXEditorFindBar::refreshNow() {
  // This search does the work of a waiting one, so the timer is stopped and the text is not
  // searched twice.
  _refreshTimer->stop();
  ZDEditorTextFinder const finder = _finder();
  _error = finder.error();
  // QString counts in UTF-16 units, as the text view's ranges do, so the offsets found can be used
  // on the view without conversion.
  _matches = finder.matches(QString::fromStdU16String(_textView->textStorage().string()));
  // The matches are kept even while the bar is hidden, so Find Next works with the bar closed;
  // they are just not painted.
  _textView->setFindHighlights(isHidden() ? std::vector<hxc::Range>() : _matches);
  _updateStatus();
}

void ZDOSXEditorFindBar::_searchAsTyped() {
  // Each key searches again from where typing began, so a longer text keeps its place.
  if (!_typingAnchor) {
    // Set by the first key and kept for those that follow. If typing began at offset 40 and "c"
    // selected a match at 52, "ca" is still searched from 40 and not from 52.
    _typingAnchor = _textView->selectedRangeInUtf16().location;
  }
  refreshNow();
  // When nothing matches, the selection stays where the last successful search put it.
  if (auto index = ZDEditorTextFinder::nextMatch(_matches, hxc::Range(*_typingAnchor, 0), true)) {
    _select(_matches[*index]);
  }
  // refreshNow wrote the status for the old selection; now that the selection may have moved, "3
  // of 12" has to be worked out again.
  _updateStatus();
}

// The selection is set before scrolling, since the scroll follows the caret. The controller is
// told last, and without one the selection still moves.
void ZDOSXEditorFindBar::_select(hxc::Range const& range) {
  _textView->setSelectedRangeInUtf16(range);
  _textView->scrollCaretIntoView();
  if (auto controller = _textView->editorController()) {
    controller->didChangeSelection();
  }
}

bool ZDOSXEditorFindBar::findNext(bool forward) {
  // Ends the run of typing, so the next key typed in the search field starts from the match
  // reached here.
  _typingAnchor.reset();
  refreshNow();
  // The search starts from the present selection, which is why repeated calls step from match to
  // match.
  auto const index = ZDEditorTextFinder::nextMatch(_matches, _textView->selectedRangeInUtf16(), forward);
  if (!index) {
    return false;
  }
  _select(_matches[*index]);
  _updateStatus();
  return true;
}

bool ZDOSXEditorFindBar::replaceCurrent(bool andFind) {
  _typingAnchor.reset();
  refreshNow();
  hxc::Range const selection = _textView->selectedRangeInUtf16();
  // If the selection is not exactly a match, nothing is replaced: the call selects the next match,
  // whatever andFind says, and returns findNext's answer. A second call can then replace it.
  auto const at = ZDEditorTextFinder::matchAt(_matches, selection);
  if (!at) {
    return findNext(true);
  }
  if (!_textView->editorController()) {
    return false;
  }
  QString const text = QString::fromStdU16String(_textView->textStorage().string());
  QString const replacement = _finder().replacementFor(text, selection, _replaceField->text());
  // Breaking before and after the insertion keeps the replacement from joining the typing on
  // either side, so it is undone by itself.
  _textView->breakUndoCoalescing();
  _textView->insertText(replacement.toStdU16String(), selection);
  _textView->breakUndoCoalescing();
  // A three-unit match at 10 replaced by "house" gives the range 10 with length 5.
  hxc::Range const replaced(selection.location, static_cast<uint64_t>(replacement.size()));
  _textView->setSelectedRangeInUtf16(replaced);
  // The edit moved the text behind it, by two units in that example, so the old offsets can no
  // longer be used.
  refreshNow();
  if (andFind && !_matches.empty()) {
    // The next match after the replaced text, wrapping.
    auto const next = ZDEditorTextFinder::nextMatch(_matches, replaced, true);
    if (next) {
      _select(_matches[*next]);
    }
  }
  _updateStatus();
  return true;
}

int64_t ZDOSXEditorFindBar::replaceAll(bool inSelection) {
  _typingAnchor.reset();
  refreshNow();
  if (_matches.empty() || !_textView->editorController()) {
    return 0;
  }
  hxc::Range const selection = _textView->selectedRangeInUtf16();
  // By default the span runs from the start of the first match to the end of the last. Matches of
  // three units at 4 and 20 give 4 to 23, and text outside that is not rewritten.
  int64_t from = _matches.front().location;
  int64_t to = _matches.back().location + static_cast<int64_t>(_matches.back().length);
  if (inSelection) {
    from = selection.location;
    to = selection.location + static_cast<int64_t>(selection.length);
  }
  QString const text = QString::fromStdU16String(_textView->textStorage().string());
  int64_t count = 0;
  // The answer is the new text for the span from "from" to "to", not for the whole document, as it
  // is inserted over just that range.
  QString const replaced = _finder().replacingAll(text, _matches, from, to, _replaceField->text(), &count);
  // A selection can hold no match although the document has some. Returning here leaves the text
  // and the undo stack untouched.
  if (count == 0) {
    return 0;
  }
  // One edit over the span of the matches: one undo step, one change for the controller.
  _textView->breakUndoCoalescing();
  _textView->insertText(replaced.toStdU16String(), hxc::Range(from, static_cast<uint64_t>(to - from)));
  _textView->breakUndoCoalescing();
  // The caret goes behind the new text. Replacing both three-unit matches in the span 4 to 23 with
  // "house" turns 19 units into 23, so it lands at 27.
  _textView->setSelectedRangeInUtf16(hxc::Range(from + static_cast<int64_t>(replaced.size()), 0));
  refreshNow();
  // Written after refreshNow, which would overwrite it with the match count. It stays until the
  // status is next updated.
  _status->setText(count == 1 ? QStringLiteral("1 replaced") : QStringLiteral("%1 replaced").arg(count));
  return count;
}

QString ZDOSXEditorFindBar::statusText() const { return _status->text(); }

void ZDOSXEditorFindBar::_updateStatus() {
  QPalette palette = _status->palette();
  // The normal colour comes from the bar and not from the label, whose own palette may still be
  // red from an earlier bad pattern.
  palette.setColor(QPalette::WindowText, _error.isEmpty() ? this->palette().color(QPalette::WindowText) : QColor(200, 30, 30));
  _status->setPalette(palette);
  // The error is tested first, because a bad pattern would otherwise read as "No matches". The
  // label stays short and the tooltip carries the detail.
  if (!_error.isEmpty()) {
    _status->setText(QStringLiteral("Bad pattern"));
    _status->setToolTip(_error);
    return;
  }
  _status->setToolTip(QString());
  if (_findField->text().isEmpty()) {
    _status->setText(QString());
    return;
  }
  size_t const n = _matches.size();
  if (n == 0) {
    _status->setText(QStringLiteral("No matches"));
    return;
  }
  // matchAt answers an index from zero, so index 2 among 12 matches reads "3 of 12". A selection
  // that is no match gets the plain count below.
  if (auto at = ZDEditorTextFinder::matchAt(_matches, _textView->selectedRangeInUtf16())) {
    _status->setText(QStringLiteral("%1 of %2").arg(*at + 1).arg(n));
    return;
  }
  _status->setText(n == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(n));
}

} // namespace zd
