// ZDOSXShadowView: a soft shadow around another view (the output viewer puts one behind each
// page): margin-wide bands of a linear gradient along each side of the target and radial
// gradients in the corners, from black at alpha 0.2 at the target's edge to transparent at the
// margin. It follows the target's frame, grown by the margin on every side; its owner places it
// behind the target in the target's superview.
// ZDOSXTickIconView: the small green circle with a check mark that confirms a finished action,
// drawn with an eased animation of its two strokes; while the action runs, an open grey circle
// that turns.
//
// Threads: the main thread only; animation frames run on the main loop.
#pragma once

#include <QPointer>

#include "ui/kit/base/ZDOSXView.h"

class QTimer;

class ZDOSXShadowView : public ZDOSXView {
public:
  explicit ZDOSXShadowView(zdui::appkit::View* target);
  ~ZDOSXShadowView() override;

  [[nodiscard]] double marginSize() const { return _marginSize; }
  void setMarginSize(double margin);
  // The target's frame grown by the margin; runs on every change of the target's frame.
  void updateFromTarget();

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;

private:
  QPointer<zdui::appkit::View> _targetView;
  zdui::appkit::View::FrameObserverId _frameObserver = 0;
  double _marginSize = 3.0;
};

class ZDOSXTickIconView : public zdui::appkit::View {
public:
  ZDOSXTickIconView();
  // Plays the animation from its start; a call while it runs restarts it without a second chain.
  void animateTicking();
  // Advances by one frame.
  void tickAnimation();
  [[nodiscard]] bool animating() const { return _animating; }
  [[nodiscard]] double time() const { return _t; }
  // While running, the circle is drawn open and turning, without the tick, in the medium
  // foreground colour: a run is on and its result is yet to come.
  void setRunning(bool running);
  [[nodiscard]] bool running() const { return _running; }
  // The open circle's turn, in degrees (tests).
  [[nodiscard]] int runningAngle() const { return _runningAngle; }
  // Frames run so far in the current animation (tests).
  [[nodiscard]] int framesRun() const { return _framesRun; }

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;

private:
  double _originX = 4.0, _originY = 7.0;
  double _baseX = 6.0, _baseY = 5.0;
  double _endX = 10.0, _endY = 10.0;
  double _lineWidth = 1.0;
  double _dimension = 14.0;
  double _nonlinearity = 4.0;
  double _t = 0.0;
  double _dt = 1.0 / 60.0;
  double _duration = 0.3;
  double _downProp = 0.3;
  bool _animating = false;
  int _framesRun = 0;
  bool _running = false;
  int _runningAngle = 90;
  QTimer* _runningTimer = nullptr;
  zd::ui::ColourPtr _colour;
};
