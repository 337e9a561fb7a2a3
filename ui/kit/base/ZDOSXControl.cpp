// ZDOSXControl and ZDOSXClickableView: handler, target and action.
#include "ui/kit/base/ZDOSXControl.h"

#include <QMouseEvent>

// Turns a click into one effect, tried in a fixed order: a click handler ends the search, then
// comes one of the two targets, and the responder chain is last. The clickable view adds a
// separate mouse-down handler, which runs on the press after the inherited handling.
ZDOSXControl::ZDOSXControl(hxc::Rect const& frame) : ZDOSXView(frame) {}

bool ZDOSXControl::invokeTargetAction(QObject* argument) {
  if (_clickHandler) {
    ClickHandler const handler = _clickHandler; // may replace itself
    handler(argument);
    return true;
  }
  std::shared_ptr<zdui::appkit::Responder> const strong = _target.lock();
  zdui::appkit::Responder* receiver = strong.get();
  if (receiver == nullptr) {
    // The unsafe target is looked at only when the weak one is unset or gone; a live weak target
    // that does not answer for the action leads straight to the chain.
    receiver = dynamic_cast<zdui::appkit::Responder*>(_unsafeTarget.data());
  }
  if (receiver != nullptr && !_action.empty() && receiver->respondsToAction(_action)) {
    receiver->performAction(_action, this);
    return true;
  }
  if (!_action.empty()) {
    return zdui::appkit::ResponderChain::shared().sendAction(_action, this, this);
  }
  return false;
}

ZDOSXClickableView::ZDOSXClickableView(hxc::Rect const& frame) : ZDOSXControl(frame) {
  setAccessibleDescription(QStringLiteral("button"));
}

void ZDOSXClickableView::mousePressEvent(QMouseEvent* event) {
  ZDOSXControl::mousePressEvent(event);
  if (_mouseDownHandler) {
    MouseHandler const handler = _mouseDownHandler;
    handler(event);
  }
}
