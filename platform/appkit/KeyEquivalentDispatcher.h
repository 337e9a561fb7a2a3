// zdui::appkit::KeyEquivalentDispatcher: one path for every key combination the menu bar shows.
// Qt's text widgets answer the common editing keys themselves (a QPlainTextEdit undoes on Ctrl+Z
// before any shortcut is asked), so a menu item and the focused widget would both claim such a
// key. The dispatcher settles it for every item of the menu bar: a key that some item has as a
// shortcut (any of its shortcuts, hidden items included) never reaches the focused widget; the
// item is triggered instead, its action goes down the responder chain and is validated there
// (the focused text view answers "undo:" and undoes), and when nothing validates it the key does
// nothing. Only combinations with Ctrl, Alt or Meta and the function keys are claimed; plain
// typing, Delete and the arrows stay the widget's. Keys go their own way while a menu is open or
// a modal dialog is up (Qt's widgets of that dialog answer them).
//
// Threads: the main thread. Ownership: a child of the menu bar it serves (it filters the
// application's events while it lives).
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenuBar;

namespace zdui::appkit {

class KeyEquivalentDispatcher : public QObject {
public:
  explicit KeyEquivalentDispatcher(QMenuBar* menus);
  ~KeyEquivalentDispatcher() override;

  // The item of the menu bar that has the combination as a shortcut, or null (a combination typed
  // with Shift for a symbol, "Ctrl+Shift+=", also finds the item of the symbol, "Ctrl++").
  [[nodiscard]] QAction* itemForKey(QKeyCombination combination) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  [[nodiscard]] QAction* _itemForEvent(QKeyEvent const& event) const;
  QPointer<QMenuBar> _menus;
};

} // namespace zdui::appkit
