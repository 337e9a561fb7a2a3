// ZDOSXShadowView and ZDOSXTickIconView.
#include "ui/kit/bars/ZDOSXShadowView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <cmath>

#include "ui/kit/appearance/KitAppearance.h"

// Draws two small decorations: a shadow that tracks another view's frame, and a status icon that
// shows either a turning open circle or a ticked one. The shadow registers a frame observer on its
// target, and each notification resizes and redraws it through updateFromTarget. The icon keeps
// two separate clocks, a chain of single shots for the tick and a repeating timer for the turning
// circle, and both only change state and ask for a redraw. drawRect then picks the picture, with
// the running state taking precedence over the tick.
ZDOSXShadowView::ZDOSXShadowView(zdui::appkit::View* target) : ZDOSXView(hxc::Rect(0, 0, 100, 100)), _targetView(target) {
  if (target != nullptr) {
    QPointer<ZDOSXShadowView> const guard(this);
    _frameObserver = target->addFrameObserver([guard] {
      if (guard) {
        guard->updateFromTarget();
      }
    });
  }
  updateFromTarget();
}

ZDOSXShadowView::~ZDOSXShadowView() {
  // The pointer clears itself if the target is destroyed first, so the observer is removed only
  // from a living view.
  if (_targetView) {
    _targetView->removeFrameObserver(_frameObserver);
  }
}

void ZDOSXShadowView::setMarginSize(double margin) {
  _marginSize = margin;
  updateFromTarget();
}

void ZDOSXShadowView::updateFromTarget() {
  if (_targetView) {
    hxc::Rect const f = _targetView->frame();
    // The origin moves out by one margin and the size grows by two: with margin 3, a target at
    // (10, 20) sized 100 by 50 gives (7, 17) sized 106 by 56.
    setFrame(hxc::Rect(f.origin.x - _marginSize, f.origin.y - _marginSize, f.size.width + 2 * _marginSize,
                       f.size.height + 2 * _marginSize));
  }
  setNeedsDisplay();
}

void ZDOSXShadowView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  (void)dirty;
  double const m = _marginSize;
  hxc::Rect const b = bounds();
  // The target's place in this view's own coordinates, undoing the growth made in
  // updateFromTarget.
  QRectF const target(m, m, b.size.width - 2 * m, b.size.height - 2 * m);
  QColor const dark(0, 0, 0, 51); // alpha 0.2
  QColor const clear(0, 0, 0, 0);
  painter.save();
  QPainterPath region;
  // With the odd-even rule the inner rectangle becomes a hole in the outer one, so nothing is
  // painted where the target lies, even if it is see-through.
  region.setFillRule(Qt::OddEvenFill);
  region.addRect(QRectF(0, 0, b.size.width, b.size.height));
  region.addRect(target);
  painter.setClipPath(region);
  auto band = [&](QRectF const& rect, QPointF from, QPointF to) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, dark);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect, gradient);
  };
  // Each gradient starts at the target's edge and ends at the view's edge. With y running upwards,
  // QRectF's bottom() is the upper edge on the screen.
  band(QRectF(target.left(), 0, target.width(), m), QPointF(0, m), QPointF(0, 0));                                // below
  band(QRectF(target.left(), target.bottom(), target.width(), m), QPointF(0, target.bottom()), QPointF(0, b.size.height)); // above
  band(QRectF(0, target.top(), m, target.height()), QPointF(m, 0), QPointF(0, 0));                                // left
  band(QRectF(target.right(), target.top(), m, target.height()), QPointF(target.right(), 0), QPointF(b.size.width, 0)); // right
  auto corner = [&](QPointF centre, QRectF const& rect) {
    // The radius equals the band width, so the fade matches the neighbouring bands where they
    // meet; beyond the radius the gradient stays transparent.
    QRadialGradient gradient(centre, m);
    gradient.setColorAt(0, dark);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect, gradient);
  };
  corner(target.topLeft(), QRectF(0, 0, m, m));
  corner(target.topRight(), QRectF(target.right(), 0, m, m));
  corner(target.bottomLeft(), QRectF(0, target.bottom(), m, m));
  corner(target.bottomRight(), QRectF(target.right(), target.bottom(), m, m));
  painter.restore();
}

ZDOSXTickIconView::ZDOSXTickIconView() : zdui::appkit::View(hxc::Rect(0, 0, 14, 14)), _colour(zd::ZDColour::greenColour()) {}

void ZDOSXTickIconView::animateTicking() {
  _t = 0;
  _framesRun = 0;
  // During a run only the time is reset, and the frame already scheduled carries on from there.
  // Calling tickAnimation again would start a second chain and double the speed.
  if (!_animating) {
    _animating = true;
    tickAnimation();
  }
}

void ZDOSXTickIconView::setRunning(bool running) {
  if (running == _running) {
    return;
  }
  _running = running;
  // The timer is made once, on the first run, and reused. As a child of this view it is deleted
  // with it.
  if (running && _runningTimer == nullptr) {
    _runningTimer = new QTimer(this);
    _runningTimer->setInterval(80);
    QObject::connect(_runningTimer, &QTimer::timeout, this, [this] {
      // Adding 330 modulo 360 steps back by 30 without going negative: 90, 60, 30, 0, 330. Twelve
      // steps of 80 ms make a full turn in about a second.
      _runningAngle = (_runningAngle + 330) % 360; // clockwise on the screen
      setNeedsDisplay();
    });
  }
  if (_runningTimer != nullptr) {
    running ? _runningTimer->start() : _runningTimer->stop();
  }
  setNeedsDisplay();
}

void ZDOSXTickIconView::tickAnimation() {
  _t += _dt;
  ++_framesRun;
  // The time is held at the duration once passed. At 1/60 s a frame, 0.3 s takes about 18 frames.
  if (_t > _duration) {
    _animating = false;
    _t = _duration;
  }
  setNeedsDisplay();
  if (_animating) {
    QPointer<ZDOSXTickIconView> const guard(this);
    // The delay rounds to 17 ms. Each frame schedules the next, so the chain stops by itself when
    // _animating goes false.
    QTimer::singleShot(static_cast<int>(std::lround(_dt * 1000)), this, [guard] {
      if (guard && guard->_animating) {
        guard->tickAnimation();
      }
    });
  }
}

void ZDOSXTickIconView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  (void)dirty;
  if (_running) {
    hxc::Rect const square = hxc::CentredRectWithinRect(hxc::Size(_dimension, _dimension), bounds());
    // Half the line width keeps the stroke inside the square: a 1-point line on a 14-point square
    // runs from 0.5 to 13.5.
    double const inset = _lineWidth / 2;
    QRectF const circle(square.origin.x + inset, square.origin.y + inset, square.size.width - _lineWidth,
                        square.size.height - _lineWidth);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(zd::ui::AppAppearance::defaultAppearance().mediumForegroundColour()->platformColour());
    pen.setWidthF(_lineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree; a span of 270 leaves a quarter of the circle
    // open.
    painter.drawArc(circle, _runningAngle * 16, 270 * 16);
    painter.restore();
    return;
  }
  // The power makes a slow start and a fast finish. Halfway, at 0.15 s, p is 0.5 to the fourth,
  // 0.0625, and the first stroke, which ends at p = 0.3, is about a fifth drawn.
  double const p = std::pow(_t / _duration, _nonlinearity);
  hxc::Rect const square = hxc::CentredRectWithinRect(hxc::Size(_dimension, _dimension), bounds());
  QPainterPath path;
  double const inset = _lineWidth / 2;
  path.addEllipse(QRectF(square.origin.x + inset, square.origin.y + inset, square.size.width - _lineWidth,
                         square.size.height - _lineWidth));
  QPointF const origin(square.origin.x, square.origin.y);
  QPointF const start = origin + QPointF(_originX, _originY);
  QPointF const base = origin + QPointF(_baseX, _baseY);
  QPointF const end = origin + QPointF(_endX, _endY);
  // Starts a new subpath, so no line joins the circle to the tick.
  path.moveTo(start);
  if (_animating && p <= _downProp) {
    path.lineTo(start + (base - start) * (p / _downProp));
  } else if (_animating) {
    path.lineTo(base);
    path.lineTo(base + (end - base) * ((p - _downProp) / (1 - _downProp)));
  } else {
    path.lineTo(base);
    path.lineTo(end);
  }
  painter.save();
  QPen pen(_colour->platformColour());
  pen.setWidthF(_lineWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}
