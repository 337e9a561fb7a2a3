// zdui::appkit::Sheet: reparented to its window while shown, window-modal, ended by code.
#include "platform/appkit/Sheet.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVariant>

#include "platform/appkit/Window.h"

namespace zdui::appkit {

namespace {

// Dynamic property on the parent window that holds a plain pointer to its sheet. It is both the
// link attachedSheet() follows and the mark that the window is taken, so it must be cleared before
// the sheet goes away.
constexpr char const* kSheetProperty = "zdui_sheet";

} // namespace

Sheet::Sheet(hxc::Size const& contentSize)
    : Window(hxc::Rect(0, 0, contentSize.width, contentSize.height), kWindowStyleMaskDocModalWindow | kWindowStyleMaskTitled) {}

// Destroying a sheet that is still shown only clears the parent's pointer, which would otherwise
// dangle; the completion is not called.
Sheet::~Sheet() {
  if (_sheetParent) {
    _sheetParent->setProperty(kSheetProperty, QVariant());
  }
}

Sheet* Sheet::attachedSheet(QWidget const* window) {
  if (window == nullptr) {
    return nullptr;
  }
  return dynamic_cast<Sheet*>(window->property(kSheetProperty).value<QObject*>());
}

bool Sheet::beginOn(QWidget* parent, std::function<void(int64_t)> completion) {
  // Any widget inside the window may be passed, as the test and the sheet both use its top-level
  // window.
  if (parent == nullptr || _sheetParent || attachedSheet(parent->window()) != nullptr) {
    return false;
  }
  QWidget* const window = parent->window();
  _sheetParent = window;
  _completion = std::move(completion);
  window->setProperty(kSheetProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  window->installEventFilter(this);
  QSize const size = this->size();
  // The flags are passed along because setParent() without them would turn the sheet into an
  // embedded child widget. Reparenting also hides the sheet, so the modality set next takes effect
  // at show().
  setParent(window, windowFlagsForStyleMask(styleMask()));
  setWindowModality(Qt::WindowModal);
  QRect const parentFrame = window->geometry();
  // A sheet drops from under the window's menu bar and toolbar, never over them.
  int top = 0;
  if (auto* const framed = dynamic_cast<Window*>(window)) {
    top = (framed->menuBar() != nullptr && framed->menuBar()->isVisible() ? framed->menuBar()->height() : 0) +
          framed->toolbarStripHeight();
  }
  // A parent at x 100 and 800 wide puts a 400 wide sheet at 100 + (800 - 400) / 2 = 300.
  setGeometry(parentFrame.x() + (parentFrame.width() - size.width()) / 2, parentFrame.y() + top, size.width(),
              size.height());
  show();
  return true;
}

void Sheet::end(int64_t code) {
  if (!_sheetParent) {
    return;
  }
  QWidget* const window = _sheetParent;
  // Cleared first, so a nested call to end() returns at the check above and the completion runs
  // once.
  _sheetParent = nullptr;
  window->setProperty(kSheetProperty, QVariant());
  window->removeEventFilter(this);
  hide();
  setWindowModality(Qt::NonModal);
  setParent(nullptr, windowFlagsForStyleMask(styleMask()));
  // Moved out before the call, so the completion may begin this sheet again with a new one.
  auto completion = std::move(_completion);
  _completion = nullptr;
  if (completion) {
    completion(code);
  }
}

// The filter sees the event before the parent does and passes it on, so the sheet is already
// detached when the parent handles its hide or close.
bool Sheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _sheetParent && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
    closeSheetAsCancelled();
  }
  return Window::eventFilter(watched, event);
}

void Sheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape ||
      (event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier)) {
    closeSheetAsCancelled();
    event->accept();
    return;
  }
  Window::keyPressEvent(event);
}

void Sheet::closeEvent(QCloseEvent* event) {
  // Closed by the window manager: the sheet is cancelled.
  if (_sheetParent) {
    // Ignored because end() does the hiding; an accepted close could also delete a sheet that has
    // Qt's delete-on-close attribute.
    event->ignore();
    closeSheetAsCancelled();
    return;
  }
  Window::closeEvent(event);
}

} // namespace zdui::appkit
