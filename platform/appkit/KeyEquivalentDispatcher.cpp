// zdui::appkit::KeyEquivalentDispatcher: the menu bar's shortcuts claimed before the focused
// widget sees them, and their items triggered.
#include "platform/appkit/KeyEquivalentDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "platform/appkit/Responder.h"

namespace zdui::appkit {

namespace {

// Whether a key press may be a menu's key equivalent: a modifier other than Shift, or a
// function key.
bool keyEquivalentCandidate(QKeyEvent const& event) {
  int const key = event.key();
  if (key == 0 || key == Qt::Key_unknown || (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock)) {
    return false; // a modifier alone
  }
  Qt::KeyboardModifiers const modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    return true;
  }
  return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

QAction* findItem(QMenuBar const& menus, QKeySequence const& wanted) {
  QAction* found = nullptr;
  std::function<void(QList<QAction*> const&)> walk = [&](QList<QAction*> const& items) {
    for (QAction* item : items) {
      if (found != nullptr) return;
      if (item->menu() != nullptr) {
        walk(item->menu()->actions());
        continue;
      }
      if (item->isSeparator()) continue;
      for (QKeySequence const& shortcut : item->shortcuts()) {
        if (shortcut == wanted) {
          found = item;
          return;
        }
      }
    }
  };
  walk(menus.actions());
  return found;
}

} // namespace

KeyEquivalentDispatcher::KeyEquivalentDispatcher(QMenuBar* menus) : QObject(menus), _menus(menus) {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->installEventFilter(this);
  }
}

KeyEquivalentDispatcher::~KeyEquivalentDispatcher() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeEventFilter(this);
  }
}

QAction* KeyEquivalentDispatcher::itemForKey(QKeyCombination combination) const {
  if (!_menus) {
    return nullptr;
  }
  if (QAction* item = findItem(*_menus, QKeySequence(combination))) {
    return item;
  }
  // A symbol typed with Shift ("+" is Shift and "=" on most layouts) names the symbol's own key.
  Qt::KeyboardModifiers const modifiers = combination.keyboardModifiers();
  Qt::Key const key = combination.key();
  bool const letter = key >= Qt::Key_A && key <= Qt::Key_Z;
  if ((modifiers & Qt::ShiftModifier) && !letter) {
    return findItem(*_menus, QKeySequence(QKeyCombination(modifiers & ~Qt::ShiftModifier, key)));
  }
  return nullptr;
}

QAction* KeyEquivalentDispatcher::_itemForEvent(QKeyEvent const& event) const {
  if (!keyEquivalentCandidate(event)) {
    return nullptr;
  }
  Qt::KeyboardModifiers const modifiers = event.modifiers() & ~Qt::KeypadModifier;
  return itemForKey(QKeyCombination(modifiers, static_cast<Qt::Key>(event.key())));
}

bool KeyEquivalentDispatcher::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type const type = event->type();
  if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType()) {
    return false;
  }
  // An open menu and a modal dialog keep their keys.
  if (QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr) {
    return false;
  }
  QAction* const item = _itemForEvent(*static_cast<QKeyEvent*>(event));
  if (item == nullptr) {
    return false;
  }
  if (type == QEvent::ShortcutOverride) {
    // Accepted: Qt's shortcut map stays out of it, and the press comes here as a key press.
    event->accept();
    return true;
  }
  // The item is triggered as a click would, so whoever watches it sees the command. A bound item
  // is validated first (its menu has not opened) and is triggered even when it is not shown (a
  // second key of a command); a bound item whose action nothing validates does nothing.
  if (!itemAction(item).empty()) {
    if (validateItem(item)) {
      item->setEnabled(true);
      item->trigger();
    }
  } else if (item->isEnabled()) {
    item->trigger();
  }
  event->accept();
  return true;
}

} // namespace zdui::appkit
