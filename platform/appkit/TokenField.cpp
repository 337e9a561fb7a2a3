// zdui::appkit::TokenField: chips laid out in lines, the editor after the last, and the keys
// that turn typed text into tokens.
#include "platform/appkit/TokenField.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zdui::appkit {

namespace {
constexpr int kTokenFieldMargin = 3;
constexpr int kTokenFieldSpacing = 4;
constexpr int kTokenFieldMinimumEditorWidth = 80;
} // namespace

// The editor is a child of the field, so Qt deletes it. Its keys pass through eventFilter first,
// and focus given to the field goes to the editor.
TokenField::TokenField(QWidget* parent) : QFrame(parent), _editor(new QLineEdit(this)) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  _editor->setFrame(false);
  _editor->installEventFilter(this);
  setFocusProxy(_editor);
  // This mainly serves loss of focus, since eventFilter consumes Return while there is text. If
  // the text was already committed, the editor is empty and nothing is reported twice.
  QObject::connect(_editor, &QLineEdit::editingFinished, this, [this] {
    if (commitTypedText()) {
      _userChanged();
    }
  });
}

TokenField::~TokenField() {
  // The editor loses its focus while the field's children go: nothing typed is committed then.
  QObject::disconnect(_editor, nullptr, this, nullptr);
  // Qt deletes the children in the base class destructor, when this class's own members are
  // already gone, so neither the lambda nor the filter may run from then on.
  _editor->removeEventFilter(this);
}

void TokenField::setPlaceholderText(QString const& text) {
  _placeholder = text;
  // The placeholder shows only while there are no tokens; the copy in _placeholder lets
  // _rebuildChips bring it back when the last token goes.
  _editor->setPlaceholderText(_tokens.isEmpty() ? _placeholder : QString());
}

void TokenField::setPlainStyle(Style plain) {
  _plain = std::move(plain);
  // Plainness is decided when a chip is built, so a new style needs new chips.
  _rebuildChips();
}

// Tokens set from code do not call _commit; only the user's own edits do. An unchanged list keeps
// its existing chips.
void TokenField::setTokens(QStringList const& tokens) {
  if (tokens == _tokens) {
    return;
  }
  _tokens = tokens;
  _rebuildChips();
}

QToolButton* TokenField::removeButtonOfToken(int index) const {
  return index >= 0 && static_cast<size_t>(index) < _chips.size() ? _chips[static_cast<size_t>(index)].remove : nullptr;
}

bool TokenField::tokenIsDrawnPlain(int index) const {
  return index >= 0 && static_cast<size_t>(index) < _chips.size() && _chips[static_cast<size_t>(index)].plain;
}

// Splits at each tokenizing character: with a comma as one, "a,,b" gives "a", "" and "b". Without
// a factory, blank pieces are dropped and the others trimmed. A factory receives every piece as
// typed, empty ones included, and decides by its result whether it becomes a token.
bool TokenField::_appendPieces(QString const& text) {
  QString piece;
  QStringList pieces;
  for (QChar const c : text) {
    if (_tokenizing.contains(c)) {
      pieces.append(piece);
      piece.clear();
    } else {
      piece.append(c);
    }
  }
  pieces.append(piece);
  bool appended = false;
  for (QString const& typed : pieces) {
    std::optional<QString> token;
    if (_factory) {
      token = _factory(typed);
    } else if (!typed.trimmed().isEmpty()) {
      token = typed.trimmed();
    }
    if (token) {
      _tokens.append(*token);
      appended = true;
    }
  }
  return appended;
}

bool TokenField::commitTypedText() {
  QString const typed = _editor->text();
  if (typed.isEmpty()) {
    return false;
  }
  // The editor is emptied even when no piece becomes a token. The return value tells the caller
  // whether the tokens changed, and it is the caller that then reports the change.
  _editor->clear();
  if (!_appendPieces(typed)) {
    return false;
  }
  _rebuildChips();
  return true;
}

void TokenField::_removeToken(int index) {
  if (index < 0 || index >= _tokens.size()) {
    return;
  }
  _tokens.removeAt(index);
  _rebuildChips();
  _userChanged();
}

void TokenField::_userChanged() {
  if (_commit) {
    _commit();
  }
}

bool TokenField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _editor && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QString const text = key->text();
    // Only a single typed character ends a token at once; pasted text stays in the editor and is
    // split when it is committed. The key is consumed even if nothing was committed, so a
    // separator never appears in the editor.
    if (text.size() == 1 && _tokenizing.contains(text.front())) {
      if (commitTypedText()) {
        _userChanged();
      }
      return true; // the character only ends the token
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !_editor->text().isEmpty()) {
      if (commitTypedText()) {
        _userChanged();
      }
      return true;
    }
    // With nothing typed, Backspace removes the last token; otherwise it edits the text as usual.
    if (key->key() == Qt::Key_Backspace && _editor->text().isEmpty() && !_tokens.isEmpty()) {
      _removeToken(static_cast<int>(_tokens.size()) - 1);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// Replaces all chips, so that _chips matches _tokens index by index. Every change to _tokens must
// be followed by this call, or the buttons would remove the wrong token.
void TokenField::_rebuildChips() {
  // Later: the chips' remove buttons may be the very sender being served now.
  for (Chip& chip : _chips) {
    chip.frame->hide();
    chip.frame->deleteLater();
  }
  _chips.clear();
  _editor->setPlaceholderText(_tokens.isEmpty() ? _placeholder : QString());
  for (int index = 0; index < _tokens.size(); ++index) {
    QString const& token = _tokens[index];
    Chip chip;
    chip.plain = _plain && _plain(token);
    chip.frame = new QFrame(this);
    chip.frame->setObjectName(QStringLiteral("token"));
    chip.frame->setAccessibleName(token);
    // A chip is a rounded, tinted box; a plain token only its text.
    chip.frame->setStyleSheet(chip.plain ? QStringLiteral("QFrame#token { background: transparent; }")
                                         : QStringLiteral("QFrame#token { background: palette(midlight); "
                                                          "border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* layout = new QHBoxLayout(chip.frame);
    layout->setContentsMargins(6, 0, 2, 0);
    layout->setSpacing(2);
    chip.label = new QLabel(token, chip.frame);
    chip.remove = new QToolButton(chip.frame);
    chip.remove->setText(QStringLiteral("\u00d7"));
    chip.remove->setAutoRaise(true);
    chip.remove->setAccessibleName(QStringLiteral("Remove %1").arg(token));
    chip.remove->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(chip.label);
    layout->addWidget(chip.remove);
    // The index is fixed when the chip is built and stays right because any change to the tokens
    // builds new chips.
    QObject::connect(chip.remove, &QToolButton::clicked, this, [this, index] { _removeToken(index); });
    // A child added to a widget that is already visible stays hidden until it is shown.
    chip.frame->show();
    _chips.push_back(chip);
  }
  _layoutChips();
}

// Places chips from left to right and wraps at the right margin. In a field 200 wide with a line
// height of 22, right is 197. Chips of 60, 70 and 50 start at x 3, 67 and 141, leaving x at 195.
// Only 2 pixels remain for the editor, fewer than 80, so it moves to x 3, y 27 with a width of
// 194.
void TokenField::_layoutChips() {
  int const lineHeight = std::max(_editor->sizeHint().height(), 20);
  int x = kTokenFieldMargin;
  int y = kTokenFieldMargin;
  int const right = width() - kTokenFieldMargin;
  for (Chip& chip : _chips) {
    QSize const size(chip.frame->sizeHint().width(), lineHeight - 2);
    // The first chip of a line is never wrapped, so one wider than the field does not leave an
    // empty line above it.
    if (x > kTokenFieldMargin && x + size.width() > right) {
      x = kTokenFieldMargin;
      y += lineHeight + kTokenFieldSpacing / 2;
    }
    chip.frame->setGeometry(x, y + 1, size.width(), size.height());
    x += size.width() + kTokenFieldSpacing;
  }
  if (x > kTokenFieldMargin && right - x < kTokenFieldMinimumEditorWidth) {
    x = kTokenFieldMargin;
    y += lineHeight + kTokenFieldSpacing / 2;
  }
  _editor->setGeometry(x, y, std::max(right - x, kTokenFieldMinimumEditorWidth), lineHeight);
}

void TokenField::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The line breaks depend on the width, so each resize lays the chips out again.
  _layoutChips();
}

QSize TokenField::sizeHint() const {
  return QSize(200, std::max(_editor->sizeHint().height(), 20) + 2 * kTokenFieldMargin);
}

} // namespace zdui::appkit
