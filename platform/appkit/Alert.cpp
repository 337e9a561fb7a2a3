// zdui::appkit::Alert: a QDialog with a bold message, a wrapped informative text, the accessory
// area and a row of buttons laid out from the right.
#include "platform/appkit/Alert.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zdui::appkit {

// Runs a modal dialog whose result is 1000 plus the index of the pressed button. Clicks end it
// with that code directly, and rejection asks escapeCode, so both share one numbering. runModal
// makes the dialog an event filter on itself and its child widgets and notes which widget had the
// focus, then enters the dialog's loop. The filter weighs keys against the time of the last press
// or showing, and lets them through, forwards them or drops them.
AlertDialog::AlertDialog(Alert& alert)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), _alert(alert) {}

// QDialog's own reject would end with code 0, which no button has. Without an escape code, done is
// not called and the dialog stays open.
void AlertDialog::reject() {
  if (auto const code = _alert.escapeCode()) {
    done(static_cast<int>(*code));
  }
}

// With a quiet time of 500 ms, a press 300 ms after showing is refused and restarts the wait; one
// at 700 ms comes only 400 ms later and is refused too; one at 1300 ms is accepted.
bool AlertDialog::acceptsTypedKeys() const {
  return _quiet.count() <= 0 || std::chrono::steady_clock::now() - _lastKeyOrShow >= _quiet;
}

void AlertDialog::watchKeysOf(QWidget* widget) {
  if (widget != nullptr) {
    widget->installEventFilter(this);
  }
}

void AlertDialog::showEvent(QShowEvent* event) {
  _lastKeyOrShow = std::chrono::steady_clock::now();
  QDialog::showEvent(event);
}

bool AlertDialog::eventFilter(QObject* watched, QEvent* event) {
  if (_quiet.count() > 0 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto const* key = static_cast<QKeyEvent const*>(event);
    // Asked before the press is stamped below; afterwards the press would be measured against
    // itself and refused.
    bool const accepted = acceptsTypedKeys();
    if (event->type() == QEvent::KeyPress) {
      _lastKeyOrShow = std::chrono::steady_clock::now();
    }
    bool const answers = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
                         (key->key() == Qt::Key_Space && qobject_cast<QPushButton*>(watched) != nullptr);
    // Typed before the alert took the keys: they belong to the text they were typed into (a
    // field of the alert's own, once it has the focus, takes its keys).
    bool const toField = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr &&
                         isAncestorOf(QApplication::focusWidget());
    // When a line edit of the alert has the focus, letters reach it, but Return, Enter and Escape
    // still meet the check below. The target is a QPointer, null once its widget is gone, and then
    // nothing is forwarded.
    if (!accepted && _typingTarget && !isAncestorOf(_typingTarget) && !toField) {
      QKeyEvent passed(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
      QApplication::sendEvent(_typingTarget, &passed);
      return true;
    }
    if (answers && !accepted) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

Alert::Alert() : _dialog(std::make_unique<AlertDialog>(*this)) {
  _dialog->setModal(true);
  auto* layout = new QVBoxLayout(_dialog.get());
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(8);
  _message = new QLabel(_dialog.get());
  QFont bold = _message->font();
  bold.setBold(true);
  _message->setFont(bold);
  _message->setWordWrap(true);
  _informative = new QLabel(_dialog.get());
  _informative->setWordWrap(true);
  _informative->hide();
  _accessoryArea = new QVBoxLayout();
  _buttonRow = new QHBoxLayout();
  _buttonRow->addStretch(1);
  layout->addWidget(_message);
  layout->addWidget(_informative);
  layout->addLayout(_accessoryArea);
  layout->addSpacing(8);
  layout->addLayout(_buttonRow);
  _dialog->setMinimumWidth(360);
}

Alert::~Alert() = default;

void Alert::setMessageText(QString const& text) { _message->setText(text); }

void Alert::setInformativeText(QString const& text) {
  _informative->setText(text);
  _informative->setVisible(!text.isEmpty());
}

QPushButton* Alert::addButton(QString const& title) {
  auto* button = new QPushButton(title, _dialog.get());
  // Taken before the button joins the list, so the third button gets 1000 + 2 = 1002, the code
  // escapeCode computes for index 2.
  int64_t const code = kFirstButtonReturn + static_cast<int64_t>(_buttons.size());
  QObject::connect(button, &QPushButton::clicked, _dialog.get(), [this, code] { _dialog->done(static_cast<int>(code)); });
  // The first button stands at the right; later ones go to its left.
  _buttonRow->insertWidget(1, button);
  if (_buttons.empty()) {
    button->setDefault(true);
  } else {
    button->setAutoDefault(false);
  }
  _buttons.push_back(button);
  return button;
}

void Alert::setEscapeButton(std::optional<size_t> index) { _escapeButton = index; }

void Alert::setTypedKeysQuietTime(std::chrono::milliseconds quiet) { _dialog->setTypedKeysQuietTime(quiet); }

bool Alert::acceptsTypedKeys() const { return _dialog->acceptsTypedKeys(); }

std::optional<int64_t> Alert::escapeCode() const {
  std::optional<size_t> index = _escapeButton;
  if (!index && _buttons.size() == 1) {
    index = 0;
  }
  // The index is checked here and not when it is set, so setEscapeButton may come before the
  // buttons are added.
  if (!index || *index >= _buttons.size()) {
    return std::nullopt;
  }
  return kFirstButtonReturn + static_cast<int64_t>(*index);
}

void Alert::setAccessoryView(QWidget* view) {
  // Without this return, setting the same view again would delete it and then use it.
  if (_accessory == view) {
    return;
  }
  delete _accessory;
  _accessory = view;
  if (view != nullptr) {
    view->setParent(_dialog.get());
    _accessoryArea->addWidget(view);
    view->show();
  }
}

int64_t Alert::runModal() {
  if (_buttons.empty()) {
    addButton(QStringLiteral("OK"));
  }
  // Comes after the buttons and accessory view are in place, since only widgets present now get
  // the filter. Qt keeps one registration per filter and object, so a second run adds no
  // duplicates.
  _dialog->watchKeysOf(_dialog.get());
  for (auto* child : _dialog->findChildren<QWidget*>()) {
    _dialog->watchKeysOf(child);
  }
  // Read before setFocus and exec move the focus into the alert.
  _dialog->setTypingTarget(QApplication::focusWidget());
  if (_initialFirstResponder && _dialog->isAncestorOf(_initialFirstResponder)) {
    _initialFirstResponder->setFocus();
  } else {
    _buttons.front()->setFocus();
  }
  return _dialog->exec();
}

QDialog* Alert::window() const { return _dialog.get(); }

} // namespace zdui::appkit
