// ZDOSXControl: a view that fires when clicked or changed: a click handler, or else an action sent
// to its target, or else an action sent down the responder chain. ZDOSXClickableView is the
// simplest clickable control: its click handler gets the mouse event.
//
// Targets: `target` is held weakly (it goes null when its owner lets it go); `unsafeTarget`, which
// the platform keeps as a plain pointer the owner must outlive, is held here as a guarded pointer
// (QPointer) so that a destroyed target reads null instead of dangling.
//
// Threads: the main thread only.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "platform/appkit/Responder.h"
#include "ui/kit/base/ZDOSXView.h"

class ZDOSXControl : public ZDOSXView {
public:
  using ClickHandler = std::function<void(QObject* argument)>;

  explicit ZDOSXControl(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));

  [[nodiscard]] std::shared_ptr<zdui::appkit::Responder> target() const { return _target.lock(); }
  void setTarget(std::weak_ptr<zdui::appkit::Responder> target) { _target = std::move(target); }
  // A QObject that is also a Responder (a widget taking part in the chain); null once destroyed.
  [[nodiscard]] QObject* unsafeTarget() const { return _unsafeTarget.data(); }
  void setUnsafeTarget(QObject* target) { _unsafeTarget = target; }
  [[nodiscard]] std::string const& action() const { return _action; }
  void setAction(std::string action) { _action = std::move(action); }
  [[nodiscard]] ClickHandler const& clickHandler() const { return _clickHandler; }
  void setClickHandler(ClickHandler handler) { _clickHandler = std::move(handler); }

  // The handler with the argument; else the action to the target (or the unsafe target) when it
  // answers for it, with this control as sender; else the action down the responder chain.
  // Answers whether anything was performed.
  bool invokeTargetAction(QObject* argument);

private:
  std::weak_ptr<zdui::appkit::Responder> _target;
  QPointer<QObject> _unsafeTarget;
  std::string _action;
  ClickHandler _clickHandler;
};

class ZDOSXClickableView : public ZDOSXControl {
public:
  using MouseHandler = std::function<void(QMouseEvent* event)>;
  explicit ZDOSXClickableView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  void setMouseDownHandler(MouseHandler handler) { _mouseDownHandler = std::move(handler); }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  MouseHandler _mouseDownHandler;
};
