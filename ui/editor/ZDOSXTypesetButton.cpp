/*
 * Draws a button whose two meshing cogs turn while typesetting runs, and calls a handler when it
 * is pushed. A plain tool button takes the clicks, and a view laid over it, which ignores the
 * mouse, paints the cogs. That view runs a chain of timed ticks that change speed, angle and the
 * gap between the cogs, and the chain ends once everything is at rest. The artist turns those
 * values into one path, kept until one of them changes. The spinning state also decides the title,
 * which the overflow action and the accessible names share.
 */
#include "ui/editor/ZDOSXTypesetButton.h"

#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <cmath>

#include "platform/appkit/StringBridge.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {

constexpr double kTypesetCogTwoPi = 6.283185307179586;

} // namespace

// ---- The artist ----

ZDSpinningTypsetButtonArtist::ZDSpinningTypsetButtonArtist()
    : _cogPath(unitCogPath(10, 0.26)), _smallCogPath(unitCogPath(6, 0.26)) {}

QPainterPath ZDSpinningTypsetButtonArtist::unitCogPath(int teeth, double depth) {
  QPainterPath path;
  int const corners = 4 * teeth;
  for (int k = 0; k < corners; ++k) {
    double const theta = kTypesetCogTwoPi * k / corners;
    double const rho = (k & 2) != 0 ? 0.5 : 0.5 - depth / 2;
    QPointF const point(0.5 + rho * std::sin(theta), 0.5 + rho * std::cos(theta));
    if (k == 0) {
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
  }
  path.closeSubpath();
  // The ellipse runs in the opposite direction to the outline, so the centre stays a hole under
  // the winding fill that drawRect() uses.
  path.addEllipse(QRectF(0.35, 0.35, 0.3, 0.3));
  return path;
}

// Like the other setters, it must drop the stored frame, since currentFramePath() returns that
// frame as long as there is one.
void ZDSpinningTypsetButtonArtist::setCogAngle(double angle) {
  _cogAngle = angle;
  teardownFrame();
}

void ZDSpinningTypsetButtonArtist::setProximity(double proximity) {
  _proximity = proximity;
  teardownFrame();
}

void ZDSpinningTypsetButtonArtist::setProxMargin(double margin) {
  _proxMargin = margin;
  teardownFrame();
}

void ZDSpinningTypsetButtonArtist::setButtonRect(hxc::Rect const& rect) {
  _buttonRect = rect;
  teardownFrame();
}

// Gives the large cog first, then the small one on the diagonal up and to the right of it. A
// height of 20 gives radii of 16 and 9.6. The distance is the sum of the radii, less the part of
// the small one taken up by tooth depth, plus a gap of 1, and the factor 0.7071 splits it equally
// between x and y.
std::pair<hxc::Point, hxc::Point> ZDSpinningTypsetButtonArtist::cogCentres() const {
  double const h = _buttonRect.size.height;
  double const largeRadius = 0.8 * h;
  double const smallRadius = 0.6 * largeRadius;
  double const cx = _buttonRect.origin.x + 0.3 * _buttonRect.size.width;
  double const cy = _buttonRect.origin.y;
  double const meshed = (1 - _cogDepth) * smallRadius + largeRadius + 1;
  return {hxc::Point(cx, cy), hxc::Point(cx + meshed * 0.7071067811865475, cy + meshed * 0.7071067811865476)};
}

QPainterPath const& ZDSpinningTypsetButtonArtist::currentFramePath() {
  if (_framePath) return *_framePath;
  double const w = _buttonRect.size.width;
  double const h = _buttonRect.size.height;
  double const largeRadius = 0.8 * h;
  double const smallRadius = 0.6 * largeRadius;
  double const ratio = largeRadius / smallRadius;
  auto const [large, small] = cogCentres();
  double const left = large.x - largeRadius;
  double const bottom = large.y - largeRadius;
  // The margin is part of the extent, so the small cog still fits when it is pushed fully away.
  double const extentW = smallRadius + small.x + _proxMargin - left;
  double const extentH = smallRadius + small.y + _proxMargin - bottom;
  // Moves the corner of the cogs' extent to the origin and stretches it to the button's size. An
  // extent of zero or less gives scale 0 instead of a division by zero.
  QTransform const fit = QTransform::fromTranslate(-left, -bottom) *
                         QTransform::fromScale(extentW > 0 ? w / extentW : 0, extentH > 0 ? h / extentH : 0);
  // The leftmost transform applies first: the unit cog is centred on the origin, turned, scaled to
  // its diameter, moved to its place and fitted. Turning before centring would swing it round a
  // corner.
  QTransform const largeTransform = QTransform::fromTranslate(-0.5, -0.5) * QTransform().rotateRadians(_cogAngle) *
                                    QTransform::fromScale(2 * largeRadius, 2 * largeRadius) *
                                    QTransform::fromTranslate(large.x, large.y) * fit;
  double const shift = _proximity * _proxMargin;
  // The small cog turns the other way and 1/0.6 times as fast, which equals the tooth ratio 10:6,
  // so the teeth stay in step. A large angle of 0.3 gives -0.25 - 0.5 = -0.75. The constant -0.25
  // offsets its teeth against those of the large cog.
  QTransform const smallTransform = QTransform::fromTranslate(-0.5, -0.5) *
                                    QTransform().rotateRadians(-0.25 - ratio * _cogAngle) *
                                    QTransform::fromScale(2 * smallRadius, 2 * smallRadius) *
                                    QTransform::fromTranslate(small.x + shift, small.y + shift) * fit;
  QPainterPath frame = largeTransform.map(_cogPath);
  frame.addPath(smallTransform.map(_smallCogPath));
  _framePath = frame;
  return *_framePath;
}

// ---- The animated view ----

ZDOSXTypesetButtonOverView::ZDOSXTypesetButtonOverView(hxc::Rect const& frame) : View(frame) {
  // Clicks pass through to the tool button underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _artist.setProxMargin(3.0);
  // Starts with the cogs apart, which is the target tick() uses when nothing spins and the mouse
  // is elsewhere.
  _artist.setProximity(1.0);
}

void ZDOSXTypesetButtonOverView::setSpinning(bool spinning) {
  if (spinning == _spinning) return;
  _spinning = spinning;
  // Lets even a very short run reach top speed: tick() keeps accelerating until this flag is
  // cleared, although spinning may already be off.
  if (spinning) _unfinishedSpinUp = true;
  tickIfNecessary();
}

void ZDOSXTypesetButtonOverView::setMouseOver(bool mouseOver) {
  if (mouseOver == _mouseOver) return;
  _mouseOver = mouseOver;
  tickIfNecessary();
}

void ZDOSXTypesetButtonOverView::tickIfNecessary() {
  // While an animation runs its next tick is already due, and a second call would start another
  // chain and double the speed.
  if (!_animating) tick();
}

void ZDOSXTypesetButtonOverView::tick() {
  // The share of top speed gained in one step, so that the full speed is reached after
  // spinUpPeriod() whatever the step time is.
  double const speedStep = kTopSpeed / spinUpPeriod() * kStepTime;
  _animating = false;
  double target = 0;
  if (_spinning || _unfinishedSpinUp) {
    if (_currentSpinSpeed < kTopSpeed) {
      _currentSpinSpeed += speedStep;
    } else {
      _unfinishedSpinUp = false;
    }
    _animating = true;
    target = 0;
  } else {
    // At rest the cogs close up under the mouse and part when it leaves.
    target = _mouseOver ? 0 : 1;
    if (_currentSpinSpeed > 0.001) {
      _currentSpinSpeed -= speedStep;
      // Stops at exactly zero, since a last full step could otherwise make the speed negative and
      // turn the cogs backwards.
      if (_currentSpinSpeed < 0.001) {
        _currentSpinSpeed = 0;
      } else {
        _animating = true;
      }
    } else {
      _currentSpinSpeed = 0;
    }
  }
  double const proximity = _artist.proximity();
  // The gap changes by 0.2 a tick, so going from 1 to 0 takes five. The tolerance of 0.001 absorbs
  // rounding, and the value is then set to the target exactly.
  if (proximity > target + 0.001) {
    _artist.setProximity(proximity - 0.2);
    _animating = true;
  } else if (proximity < target - 0.001) {
    _artist.setProximity(proximity + 0.2);
    _animating = true;
  } else {
    _artist.setProximity(target);
    // Neither speed nor gap has changes left, so one last repaint is asked for and no further tick
    // is scheduled.
    if (!_animating) {
      _currentSpinSpeed = 0;
      setNeedsDisplay();
      return;
    }
  }
  _artist.setCogAngle(_artist.cogAngle() + _currentSpinSpeed * kStepTime);
  // With scheduling off, each step needs its own call to tick(). Giving this view as the timer's
  // context drops a pending tick when the view is destroyed.
  if (_schedulesTicks) {
    QTimer::singleShot(static_cast<int>(kStepTime * 1000), this, [this] { tick(); });
  }
  setNeedsDisplay();
}

void ZDOSXTypesetButtonOverView::drawRect(QPainter& painter, hxc::Rect const& /*dirty*/) {
  hxc::Rect const rect = ZDOSXView::rectFromRectSubtractingEdgeInsets(bounds(), ZDEdgeInsets{2, 2, 2, 2});
  double const side = rect.size.height;
  if (side <= 0 || rect.size.width <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), 4, 4);
  painter.setClipPath(clip);
  painter.translate(rect.origin.x, rect.origin.y);
  // Flips the y axis so that it points up, as the artist's coordinates expect; the translation
  // brings the flipped area back into the rectangle.
  painter.scale(1, -1);
  painter.translate(0, -rect.size.height);
  painter.translate(rect.size.width / 2, rect.size.height / 2);
  painter.rotate(-18.0); // -π/10 about the centre
  painter.translate(-rect.size.width / 2, -rect.size.height / 2);
  _artist.setButtonRect(hxc::Rect(0, 0, side, side));
  // Centres the square across the width: a 40 by 20 rectangle has a side of 20 and moves it by 10.
  painter.translate(zdosx::snapCoordinate(this, (rect.size.width - side) / 2), zdosx::snapCoordinate(this, (rect.size.height - side) / 2));
  // Disabled (a document that is never typeset), the cogs are drawn in the light colour.
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto const colour = isEnabled() ? appearance.heavyForegroundColour() : appearance.lightForegroundColour();
  QPainterPath path = _artist.currentFramePath();
  // Both cogs run in the same direction, so winding keeps any overlap filled, where the default
  // odd-even rule would cut it out.
  path.setFillRule(Qt::WindingFill);
  painter.fillPath(path, colour ? colour->platformColour() : QColor(Qt::black));
  painter.restore();
}

// ---- The button ----

ZDOSXTypesetButton::ZDOSXTypesetButton(hxc::Rect const& frame) : ZDOSXView(frame) {
  _button = new QToolButton(this);
  _button->setGeometry(0, 0, static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
  _button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(_button, &QToolButton::clicked, this, [this] { didPushTypesetButton(); });
  _overView = new ZDOSXTypesetButtonOverView(bounds());
  _overView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_overView);
  _overFlowItem = new QAction(this);
  QObject::connect(_overFlowItem, &QAction::triggered, this, [this] { didPushTypesetButton(); });
  // Comes after the button, the cog view and the action are made, because it sets the title on the
  // button and the action and depends on the spinning state.
  updateOverFlowItem();
  setRespondToMouseOver(true);
  setBorderComponents(hxc::EBorderComponents::None);
}

ZDOSXTypesetButton::~ZDOSXTypesetButton() = default;

void ZDOSXTypesetButton::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  // The tool button is resized by hand, while the cog view follows through its autoresizing mask.
  _button->setGeometry(0, 0, static_cast<int>(std::lround(bounds().size.width)), static_cast<int>(std::lround(bounds().size.height)));
}

void ZDOSXTypesetButton::setSpinning(bool spinning) {
  if (spinning == _overView->spinning()) return;
  _overView->setSpinning(spinning);
  // Must follow the change of state, as the title is chosen from it.
  updateOverFlowItem();
}

void ZDOSXTypesetButton::didPushTypesetButton() {
  if (_clickHandler) {
    // The copy keeps the running function alive if the handler assigns a new one. Without a
    // handler, a push does nothing.
    ClickHandler const handler = _clickHandler; // may replace itself
    handler();
  }
}

void ZDOSXTypesetButton::mouseOccupancyChanged() {
  ZDOSXView::mouseOccupancyChanged();
  _overView->setMouseOver(mouseIsInside());
}

void ZDOSXTypesetButton::updateOverFlowItem() {
  auto* strings = ZDLocalisationManager::defaultManager();
  // The title names what a push would do now, so it offers to abort while the cogs spin.
  QString const title = zdui::appkit::toQString(spinning() ? strings->abortTypesetting() : strings->typeset());
  setAccessibleName(title);
  _button->setAccessibleName(title);
  setAccessibleDescription(title);
  if (_overFlowItem) _overFlowItem->setText(title);
}
