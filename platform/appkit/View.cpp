// zdui::appkit::View: bottom-left frames placed as Qt geometry, autoresizing, flipped painting,
// tracking areas and cursors.
#include "platform/appkit/View.h"

#include <QCursor>
#include <QWindow>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/appkit/Window.h"

namespace zdui::appkit {

namespace {

// One axis of autoresizing: the near margin (left or bottom), the extent and the far margin,
// each flexible or not; the change is shared evenly among the flexible ones.
void resizeAxis(double& position, double& extent, double oldSpan, double newSpan, bool nearFlexible,
                bool extentFlexible, bool farFlexible) {
  // With a span growing from 100 to 160 and all three flexible, each share is 20: the position
  // moves by 20, the extent grows by 20 and the far margin keeps the other 20. When the span
  // shrinks the shares are negative.
  int const flexible = int(nearFlexible) + int(extentFlexible) + int(farFlexible);
  if (flexible == 0) {
    return; // the far margin takes the whole change: the view keeps its place and size
  }
  double const share = (newSpan - oldSpan) / flexible;
  if (nearFlexible) {
    position += share;
  }
  if (extentFlexible) {
    extent += share;
  }
}

Qt::CursorShape cursorShape(CursorKind kind) {
  switch (kind) {
  case CursorKind::arrow:
    return Qt::ArrowCursor;
  case CursorKind::iBeam:
    return Qt::IBeamCursor;
  case CursorKind::pointingHand:
    return Qt::PointingHandCursor;
  case CursorKind::openHand:
    return Qt::OpenHandCursor;
  case CursorKind::closedHand:
    return Qt::ClosedHandCursor;
  case CursorKind::resizeLeftRight:
    return Qt::SizeHorCursor;
  case CursorKind::resizeUpDown:
    return Qt::SizeVerCursor;
  case CursorKind::crosshair:
    return Qt::CrossCursor;
  case CursorKind::operationNotAllowed:
    return Qt::ForbiddenCursor;
  }
  // Reached for a value outside the enumeration.
  return Qt::ArrowCursor;
}

} // namespace

// Handles the two axes separately; y runs upwards, so the near margin of the vertical axis is the
// bottom one. The result is not rounded, so fractions are kept from one resize to the next and
// rounding is left to _placeWidget.
hxc::Rect autoresizedFrame(hxc::Rect const& frame, uint32_t mask, hxc::Size const& oldSize, hxc::Size const& newSize) {
  hxc::Rect result = frame;
  resizeAxis(result.origin.x, result.size.width, oldSize.width, newSize.width, mask & kViewMinXMargin,
             mask & kViewWidthSizable, mask & kViewMaxXMargin);
  resizeAxis(result.origin.y, result.size.height, oldSize.height, newSize.height, mask & kViewMinYMargin,
             mask & kViewHeightSizable, mask & kViewMaxYMargin);
  return result;
}

View::View(hxc::Rect const& frame) : QWidget(nullptr), _frame(frame) { _placeWidget(); }

View::~View() = default;

// ---- Geometry ----

hxc::Rect View::bounds() const { return hxc::Rect(0, 0, _frame.size.width, _frame.size.height); }

// The new frame is stored first because _placeWidget and the subviews read it. Subviews and
// frameSizeChanged follow only when the size differs, while the observers run last and for a mere
// move too. An unchanged frame still places the widget again, which matters when the superview's
// height has changed.
void View::setFrame(hxc::Rect const& frame) {
  hxc::Rect const old = _frame;
  hxc::Size const oldSize = _frame.size;
  _frame = frame;
  _placeWidget();
  if (!(oldSize == frame.size)) {
    _resizeSubviews(oldSize);
    frameSizeChanged(oldSize);
  }
  if (old != frame && !_frameObservers.empty()) {
    // Observers may add or remove observers: call a copy.
    auto const observers = _frameObservers;
    // Because of the copy, an observer removed during this round is still called in it, and one
    // added is first called at the next change.
    for (auto const& [id, observer] : observers) {
      observer();
    }
  }
}

View::FrameObserverId View::addFrameObserver(std::function<void()> observer) {
  // Ids come from a counter that only grows, so removing an old id cannot hit a newer observer.
  FrameObserverId const id = ++_lastFrameObserverId;
  _frameObservers.emplace_back(id, std::move(observer));
  return id;
}

void View::removeFrameObserver(FrameObserverId id) {
  std::erase_if(_frameObservers, [id](auto const& entry) { return entry.first == id; });
}

void View::setFrameSize(hxc::Size const& size) { setFrame(hxc::Rect(_frame.origin, size)); }

void View::setFrameOrigin(hxc::Point const& origin) { setFrame(hxc::Rect(origin, _frame.size)); }

// A View parent gives its height in points, fractions included; another widget gives its
// whole-number Qt height. Without a parent the view's own height is used.
double View::_superviewHeight() const {
  if (View const* const parent = superview()) {
    return parent->_frame.size.height;
  }
  QWidget const* const parent = parentWidget();
  return parent != nullptr ? parent->height() : _frame.size.height;
}

void View::_placeWidget() {
  // Edges rounded one by one, so views that share an edge in points share it in Qt too.
  double const superHeight = _superviewHeight();
  int const left = static_cast<int>(std::lround(_frame.origin.x));
  int const right = static_cast<int>(std::lround(_frame.origin.x + _frame.size.width));
  // Turns the bottom-left frame upside down: in a superview 200 high, y 20 and height 50 give top
  // 130 and bottom 180.
  int const top = static_cast<int>(std::lround(superHeight - (_frame.origin.y + _frame.size.height)));
  int const bottom = static_cast<int>(std::lround(superHeight - _frame.origin.y));
  // Taken from the rounded edges rather than from the frame's width: neighbours from 0 to 10.5 and
  // from 10.5 to 21 meet at 11 and are 11 and 10 wide. A negative extent, possible after
  // autoresizing, becomes 0.
  int const width = std::max(0, right - left);
  int const height = std::max(0, bottom - top);
  if (parentWidget() == nullptr) {
    resize(width, height); // a window's content: the window places itself
  } else {
    setGeometry(left, top, width, height);
  }
}

// Runs after _frame has changed, so the old size is passed in. Calling setFrame on a subview
// carries the resize on to its own subviews.
void View::_resizeSubviews(hxc::Size const& oldSize) {
  for (View* const subview : subviews()) {
    if (_autoresizesSubviews && subview->_autoresizingMask != kViewNotSizable) {
      subview->setFrame(autoresizedFrame(subview->_frame, subview->_autoresizingMask, oldSize, _frame.size));
    } else {
      // For example, a view at y 0 and 20 high moves from top 80 to top 130 when its superview
      // grows from 100 to 150.
      subview->_placeWidget(); // the same frame sits elsewhere in Qt's top-down terms
    }
  }
}

// ---- The view tree ----

void View::addSubview(View* view) {
  if (view == nullptr || view == this) {
    return;
  }
  // The parent comes first because _placeWidget takes the height to flip against from it. Changing
  // the parent hides a widget, so it is shown at the end.
  view->setParent(this);
  view->_placeWidget();
  view->raise();
  view->show();
}

void View::removeFromSuperview() {
  if (parentWidget() != nullptr) {
    // Without a parent Qt treats the widget as a window of its own, so it is hidden first. From
    // here on no parent deletes the view; whoever removed it must see to that.
    hide();
    setParent(nullptr);
  }
}

// Null for a view without a parent and for one placed directly in a widget that is not a View,
// such as the toolbar strip.
View* View::superview() const { return dynamic_cast<View*>(parentWidget()); }

std::vector<View*> View::subviews() const {
  std::vector<View*> views;
  for (QObject* const child : children()) {
    if (auto* const view = dynamic_cast<View*>(child)) {
      views.push_back(view);
    }
  }
  return views;
}

// ---- Coordinates ----

hxc::Point View::pointFromQt(QPointF const& point) const { return hxc::Point(point.x(), _frame.size.height - point.y()); }

QPointF View::pointToQt(hxc::Point const& point) const { return QPointF(point.x, _frame.size.height - point.y); }

hxc::Rect View::rectFromQt(QRectF const& rect) const {
  // The height is subtracted as well because the origin moves from the top-left to the bottom-left
  // corner: in a view 100 high, Qt's y 10 with height 30 becomes 60.
  return hxc::Rect(rect.x(), _frame.size.height - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF View::rectToQt(hxc::Rect const& rect) const {
  return QRectF(rect.origin.x, _frame.size.height - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
}

hxc::Point View::convertPointFromView(hxc::Point const& point, View const* view) const {
  // Without a view, the point is in the coordinates of the top-level widget, counted from its
  // bottom left. It is flipped with that widget's height, mapped, and flipped back with this
  // view's height.
  if (view == nullptr) {
    QWidget const* const top = window();
    QPointF const inTop(point.x, top->height() - point.y);
    return pointFromQt(mapFrom(top, inTop));
  }
  return pointFromQt(mapFrom(view, view->pointToQt(point)));
}

hxc::Point View::locationOfEvent(QMouseEvent const& event) const { return pointFromQt(event.position()); }

bool View::isInWindow() const {
  // For a widget without a parent, window() answers the widget itself, so the pointer is not null.
  // A top level that is no Window counts once it has a native window.
  QWidget const* const top = window();
  return dynamic_cast<Window const*>(top) != nullptr || top->windowHandle() != nullptr;
}

std::optional<hxc::Point> View::pointerLocation() const {
  if (!isInWindow()) {
    return std::nullopt;
  }
  // The pointer may be anywhere on the screen, so the result can lie outside the bounds.
  return pointFromQt(QPointF(mapFromGlobal(QCursor::pos())));
}

std::optional<double> View::windowBackingScaleFactor() const {
  if (!isInWindow()) {
    return std::nullopt;
  }
  return window()->devicePixelRatio();
}

// ---- Drawing ----

QImage View::imageAtDevicePixelRatio(double ratio) {
  // Rounds up so that a partly covered edge pixel is kept: 101 by 50 at a ratio of 1.5 gives 152
  // by 75. At least 1 by 1, since an image without pixels would be null.
  QImage image(QSize(std::max(1, static_cast<int>(std::ceil(width() * ratio))),
                     std::max(1, static_cast<int>(std::ceil(height() * ratio)))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // The flags leave out the window background, so what the view does not paint stays transparent.
  render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void View::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  (void)painter;
  (void)dirty;
}

void View::drawUnflippedText(QPainter& painter, hxc::Point const& baselineStart, QString const& text) {
  painter.save();
  // In the flipped painter of drawRect text would come out upside down. The origin moves to the
  // baseline start first, so that the second flip turns the text around that point.
  painter.translate(baselineStart.x, baselineStart.y);
  painter.scale(1, -1);
  painter.drawText(QPointF(0, 0), text);
  painter.restore();
}

void View::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Together the two calls map y to height - y, so drawRect works with the origin at the bottom
  // left. The dirty rectangle is converted to match.
  painter.translate(0, _frame.size.height);
  painter.scale(1, -1);
  drawRect(painter, rectFromQt(event->rect()));
}

// ---- Tracking areas and the cursor ----

View::TrackingAreaId View::addTrackingArea(hxc::Rect const& rect, uint32_t options, TrackingHandler handler) {
  TrackingAreaId const id = ++_lastTrackingAreaId;
  _trackingAreas.push_back(TrackingArea{id, rect, options, std::move(handler)});
  // Without this Qt sends move events only while a button is held, and areas inside the view would
  // miss the pointer.
  setMouseTracking(true);
  return id;
}

void View::removeTrackingArea(TrackingAreaId id) {
  std::erase_if(_trackingAreas, [id](TrackingArea const& area) { return area.id == id; });
  if (_trackingAreas.empty()) {
    setMouseTracking(false);
  }
}

bool View::isPointerInside(TrackingAreaId id) const {
  for (auto const& area : _trackingAreas) {
    if (area.id == id) {
      return area.inside;
    }
  }
  return false;
}

void View::trackPointer(hxc::Point location, bool insideView) {
  // Handlers may add or remove areas: work from the ids, looking each one up again.
  std::vector<TrackingAreaId> ids;
  for (auto const& area : _trackingAreas) {
    ids.push_back(area.id);
  }
  for (TrackingAreaId const id : ids) {
    auto found = std::find_if(_trackingAreas.begin(), _trackingAreas.end(),
                              [id](TrackingArea const& area) { return area.id == id; });
    if (found == _trackingAreas.end()) {
      continue;
    }
    // When the pointer leaves the view, insideView is false and ends the stay in each area,
    // whatever the location says.
    bool const inside = insideView && found->rect.containsPoint(location);
    if (inside == found->inside) {
      continue;
    }
    // Set before the handler runs, so isPointerInside already gives the new answer there, and
    // recorded even for areas that do not ask for these events.
    found->inside = inside;
    if ((found->options & kTrackingMouseEnteredAndExited) && found->handler) {
      // The handler may add or remove areas, which can move or destroy the stored one, so a copy
      // is called.
      TrackingHandler const handler = found->handler;
      handler(id, inside);
    }
  }
}

void View::setCursorKind(CursorKind kind) {
  _cursorKind = kind;
  setCursor(QCursor(cursorShape(kind)));
}

void View::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  trackPointer(pointFromQt(event->position()), true);
}

void View::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  trackPointer(hxc::Point(-1, -1), false);
}

void View::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  trackPointer(locationOfEvent(*event), true);
}

} // namespace zdui::appkit
