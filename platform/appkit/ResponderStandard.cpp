// zdui::appkit standard responders of Qt's text widgets and of windows.
#include "platform/appkit/ResponderStandard.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "platform/appkit/Responder.h"
#include "platform/appkit/Window.h"

namespace zdui::appkit {

namespace {

// The platform can hand back null clipboard data, so both pointers are tested, and "paste:" is
// then simply disabled.
bool clipboardHasText() {
  QClipboard const* clipboard = QApplication::clipboard();
  QMimeData const* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  return data != nullptr && data->hasText();
}

// The editing actions of one text widget; the widget kinds differ only in how they are asked.
class TextResponder final : public ActionTableResponder {
public:
  // All that TextResponder knows about its widget. QLineEdit and the two text views share no base
  // class with these calls, so each kind fills in the same set of functions and the action table
  // is written once.
  struct Access {
    std::function<bool()> readOnly, canUndo, canRedo, hasSelection, hasText, mayCopy;
    std::function<void()> undo, redo, cut, copy, paste, selectAll, removeSelection;
  };

  // The handlers and validators capture this, so the object must stay where it was built: a copy's
  // table would still call into the original. The makers below construct it in place with
  // make_shared. The handlers check nothing themselves; whether an action may run is decided by
  // its validator alone.
  explicit TextResponder(Access a) : _a(std::move(a)) {
    auto const writable = [this] { return !_a.readOnly(); };
    addAction("undo:", [this](QObject*) { _a.undo(); }, [this, writable] { return writable() && _a.canUndo(); });
    addAction("redo:", [this](QObject*) { _a.redo(); }, [this, writable] { return writable() && _a.canRedo(); });
    // Cutting needs all three conditions, since it both changes the text and puts it on the
    // clipboard. In a writable password field with a selection, mayCopy() is false, so "cut:" and
    // "copy:" are off while "delete:" stays on.
    addAction("cut:", [this](QObject*) { _a.cut(); },
              [this, writable] { return writable() && _a.mayCopy() && _a.hasSelection(); });
    addAction("copy:", [this](QObject*) { _a.copy(); }, [this] { return _a.mayCopy() && _a.hasSelection(); });
    // The clipboard test knows nothing of the widget, so writable() is the only thing that turns
    // "paste:" off once the widget is gone.
    addAction("paste:", [this](QObject*) { _a.paste(); }, [writable] { return writable() && clipboardHasText(); });
    addAction("selectAll:", [this](QObject*) { _a.selectAll(); }, [this] { return _a.hasText(); });
    addAction("delete:", [this](QObject*) { _a.removeSelection(); },
              [this, writable] { return writable() && _a.hasSelection(); });
  }

private:
  Access _a;
};

// Every accessor answers nothing (false) once the widget is gone.
template <typename W>
std::function<bool()> ask(QPointer<W> widget, std::function<bool(W&)> query) {
  return [widget, query] { return widget && query(*widget); };
}

// The counterpart of ask() for commands: the weak pointer is tested at each call, so a command
// sent after the widget is destroyed does nothing.
template <typename W>
std::function<void()> tell(QPointer<W> widget, std::function<void(W&)> command) {
  return [widget, command] {
    if (widget) command(*widget);
  };
}

// Serves both QPlainTextEdit and QTextEdit, which are unrelated classes with the same method
// names. W is spelled out in each ask and tell call because it cannot be deduced from a lambda
// passed as a std::function.
template <typename W>
TextResponder::Access textEditAccess(W* view) {
  QPointer<W> const w(view);
  TextResponder::Access a;
  // Written without ask(), whose false for a missing widget would here mean "writable". A
  // destroyed view has to count as read-only, or "paste:" would stay enabled.
  a.readOnly = [w] { return !w || w->isReadOnly(); };
  a.canUndo = ask<W>(w, [](W& e) { return e.document()->isUndoAvailable(); });
  a.canRedo = ask<W>(w, [](W& e) { return e.document()->isRedoAvailable(); });
  a.hasSelection = ask<W>(w, [](W& e) { return e.textCursor().hasSelection(); });
  a.hasText = ask<W>(w, [](W& e) { return !e.document()->isEmpty(); });
  a.mayCopy = [w] { return bool(w); };
  a.undo = tell<W>(w, [](W& e) { e.undo(); });
  a.redo = tell<W>(w, [](W& e) { e.redo(); });
  a.cut = tell<W>(w, [](W& e) { e.cut(); });
  a.copy = tell<W>(w, [](W& e) { e.copy(); });
  a.paste = tell<W>(w, [](W& e) { e.paste(); });
  a.selectAll = tell<W>(w, [](W& e) { e.selectAll(); });
  // textCursor() returns a copy, but a cursor edits the document it belongs to, so removing the
  // text through the copy changes the view and can be undone.
  a.removeSelection = tell<W>(w, [](W& e) { e.textCursor().removeSelectedText(); });
  return a;
}

TextResponder::Access lineEditAccess(QLineEdit* field) {
  QPointer<QLineEdit> const w(field);
  TextResponder::Access a;
  // As for the text views, a destroyed field counts as read-only.
  a.readOnly = [w] { return !w || w->isReadOnly(); };
  a.canUndo = ask<QLineEdit>(w, [](QLineEdit& e) { return e.isUndoAvailable(); });
  a.canRedo = ask<QLineEdit>(w, [](QLineEdit& e) { return e.isRedoAvailable(); });
  a.hasSelection = ask<QLineEdit>(w, [](QLineEdit& e) { return e.hasSelectedText(); });
  a.hasText = ask<QLineEdit>(w, [](QLineEdit& e) { return !e.text().isEmpty(); });
  // What a password field shows must not reach the clipboard.
  a.mayCopy = ask<QLineEdit>(w, [](QLineEdit& e) { return e.echoMode() == QLineEdit::Normal; });
  a.undo = tell<QLineEdit>(w, [](QLineEdit& e) { e.undo(); });
  a.redo = tell<QLineEdit>(w, [](QLineEdit& e) { e.redo(); });
  a.cut = tell<QLineEdit>(w, [](QLineEdit& e) { e.cut(); });
  a.copy = tell<QLineEdit>(w, [](QLineEdit& e) { e.copy(); });
  a.paste = tell<QLineEdit>(w, [](QLineEdit& e) { e.paste(); });
  a.selectAll = tell<QLineEdit>(w, [](QLineEdit& e) { e.selectAll(); });
  // With no selection, del() would delete the character after the cursor; the validator of
  // "delete:" asks for a selection, so only selected text goes.
  a.removeSelection = tell<QLineEdit>(w, [](QLineEdit& e) { e.del(); });
  return a;
}

// The window actions of a top-level widget.
class WindowResponder final : public ActionTableResponder {
public:
  explicit WindowResponder(QWidget* window) : _window(window) {
    addAction("performClose:", [this](QObject*) {
      if (_window) _window->close();
    }, [this] { return allows(kWindowStyleMaskClosable); });
    addAction("performMiniaturize:", [this](QObject*) {
      if (_window) _window->showMinimized();
    }, [this] { return allows(kWindowStyleMaskMiniaturizable); });
    // Zoom switches between maximized and normal size. It is disabled in full screen, where either
    // call would take the window out of that state.
    addAction("performZoom:", [this](QObject*) {
      if (!_window) return;
      if (_window->isMaximized()) {
        _window->showNormal();
      } else {
        _window->showMaximized();
      }
    }, [this] { return allows(kWindowStyleMaskResizable) && !(_window && _window->isFullScreen()); });
    addAction("toggleFullScreen:", [this](QObject*) {
      // The cast gives null both for a destroyed window and for a top-level widget that is not a
      // Window, so neither reacts; the validator uses the same test to disable the item.
      if (auto* window = dynamic_cast<Window*>(_window.data())) window->toggleFullScreen();
    }, [this] {
      auto* window = dynamic_cast<Window*>(_window.data());
      return window != nullptr && window->fullScreenAllowed();
    });
  }

private:
  // Whether the window's mask (or, for a widget that is no application window, its kind) has the
  // flag: a plain window may do everything, a dialog or a modal window only close.
  [[nodiscard]] bool allows(uint64_t flag) const {
    if (!_window) return false;
    if (auto const* window = dynamic_cast<Window const*>(_window.data())) {
      return (window->styleMask() & flag) != 0;
    }
    // From here on the widget is not a Window and has no mask to consult. A QDialog, for example,
    // has the type Qt::Dialog: it passes for closing and fails for miniaturizing and zooming. A
    // modal Qt::Window gets the same answers.
    if (flag == kWindowStyleMaskClosable) return true;
    return _window->windowType() == Qt::Window && !_window->isModal();
  }

  QPointer<QWidget> _window;
};

} // namespace

std::shared_ptr<Responder> makeStandardTextResponder(QWidget* widget) {
  // A text widget that answers on its own terms edits through its own storage: Qt's editing of
  // its document would go around it.
  if (ResponderChain::shared().hasOwnResponder(widget)) {
    return nullptr;
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    return std::make_shared<TextResponder>(lineEditAccess(line));
  }
  // Neither text view class derives from the other, so the order of these two casts does not
  // matter.
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    return std::make_shared<TextResponder>(textEditAccess(plain));
  }
  if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    return std::make_shared<TextResponder>(textEditAccess(rich));
  }
  return nullptr;
}

std::shared_ptr<Responder> makeStandardWindowResponder(QWidget* widget) {
  if (widget == nullptr || !widget->isWindow()) {
    return nullptr;
  }
  Qt::WindowType const type = widget->windowType();
  // These types count as windows for isWindow(), but they are transient or belong to the desktop,
  // so the window actions do not apply to them. Dialogs and tool windows pass and get a responder.
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) {
    return nullptr;
  }
  return std::make_shared<WindowResponder>(widget);
}

} // namespace zdui::appkit
