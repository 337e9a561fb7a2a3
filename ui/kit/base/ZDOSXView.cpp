// ZDOSXView: background, border and mouse-over tracking of the interface's views.
#include "ui/kit/base/ZDOSXView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

// Paints a view's background and border and follows the pointer over it. The setters store a value
// and mark the view for drawing, and drawRect later reads all of them together, fill first and
// border on top. Tracking is on while the tracking area's id is not zero; entries and exits update
// the inside flag first and then call the occupancy hook, so an override of the hook reads the new
// state.
ZDOSXView::ZDOSXView(hxc::Rect const& frame) : zdui::appkit::View(frame) {}

ZDOSXView::~ZDOSXView() = default;

void ZDOSXView::setOutlineShape(int32_t shape) {
  if (shape != _outlineShape) {
    _outlineShape = shape;
    setNeedsDisplay();
  }
}

void ZDOSXView::setBorderComponents(hxc::EBorderComponents components) {
  if (components != _borderComponents) {
    _borderComponents = components;
    setNeedsDisplay();
  }
}

void ZDOSXView::setBorderWidth(double width) {
  if (width != _borderWidth) {
    _borderWidth = width;
    setNeedsDisplay();
  }
}

void ZDOSXView::setCornerRadius(double radius) {
  _cornerRadius = radius;
  setNeedsDisplay();
}

void ZDOSXView::setBorderColour(zd::ui::ColourPtr colour) {
  // Unchanged, nothing to draw again: a table cell sets its border as it draws, and marking it
  // for drawing then drew the window again and again without end.
  if (_borderColour == colour || (_borderColour && colour && *_borderColour == *colour)) {
    return;
  }
  _borderColour = std::move(colour);
  setNeedsDisplay();
}

void ZDOSXView::setBackgroundColour(zd::ui::ColourPtr colour) {
  // Colours are compared by value, so an equal colour in another object causes no redraw. Two
  // nulls do not count as equal here and still mark the view.
  if (_backgroundColour && colour && *_backgroundColour == *colour) {
    return;
  }
  _backgroundColour = std::move(colour);
  setNeedsDisplay();
}

double ZDOSXView::effectiveBorderWidth() const {
  if (_borderWidth != zd::ui::kOneDevicePixelBorderWidth) {
    return _borderWidth;
  }
  auto const scale = windowBackingScaleFactor();
  // On a backing scale of 2 the marker gives 0.5, which is one device pixel; without a window or
  // with a scale of zero it gives 1.
  return scale && *scale > 0 ? 1.0 / *scale : 1.0;
}

bool ZDOSXView::isOpaqueView() const {
  if (_borderColour && !_borderColour->isOpaque()) {
    return false;
  }
  // A rounded outline leaves the corners unpainted, so even an opaque fill does not cover the
  // bounds.
  return _backgroundColour && _backgroundColour->isOpaque() && _outlineShape == kOutlineShapeRectangle;
}

hxc::Rect ZDOSXView::rectFromRectSubtractingEdgeInsets(hxc::Rect const& rect, ZDEdgeInsets const& insets) {
  // With y upwards the origin is the bottom-left corner, so it moves by the bottom inset; the top
  // inset only shortens the height.
  return hxc::Rect(rect.origin.x + insets.left, rect.origin.y + insets.bottom, rect.size.width - insets.left - insets.right,
                   rect.size.height - insets.top - insets.bottom);
}

double ZDOSXView::effectiveCornerRadius(double radius, hxc::Rect const& rect) {
  double const shorter = std::min(rect.size.width, rect.size.height);
  // For a 30 by 16 rectangle half the shorter side is 8: a radius of 10 becomes 7.84, while a
  // radius of 8 stays as it is.
  return radius > shorter / 2 ? 0.49 * shorter : radius;
}

void ZDOSXView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  (void)dirty;
  painter.save();
  hxc::Rect const b = bounds();
  if (_backgroundColour) {
    QPainterPath path;
    QRectF const rect(b.origin.x, b.origin.y, b.size.width, b.size.height);
    // A shape other than these two leaves the path empty, and nothing is filled.
    if (_outlineShape == kOutlineShapeRectangle) {
      path.addRect(rect);
    } else if (_outlineShape == kOutlineShapeRoundedRectangle) {
      double const radius = effectiveCornerRadius(_cornerRadius, b);
      path.addRoundedRect(rect, radius, radius);
    }
    painter.fillPath(path, _backgroundColour->platformColour());
  }
  if (_borderColour && _borderComponents != hxc::EBorderComponents::None) {
    double const width = effectiveBorderWidth();
    double const h = width * 0.5;
    // A stroke lies half on each side of its path, so the path is inset by half the width to keep
    // the whole border within the bounds. With a width of 2 on 100 by 40 the path runs from (1, 1)
    // with size 98 by 38.
    QRectF const r(b.origin.x + h, b.origin.y + h, b.size.width - width, b.size.height - width);
    QPainterPath path;
    if (_borderComponents == hxc::EBorderComponents::All && _outlineShape == kOutlineShapeRoundedRectangle) {
      double const radius = effectiveCornerRadius(_cornerRadius, hxc::Rect(r.x(), r.y(), r.width(), r.height()));
      path.addRoundedRect(r, radius, radius);
    } else {
      // An edge is in the set when adding it changes nothing.
      auto has = [this](hxc::EBorderComponents edge) { return (_borderComponents | edge) == _borderComponents; };
      // QRectF calls the larger y its bottom, which is the upper edge on screen in these
      // coordinates.
      if (has(hxc::EBorderComponents::MaxYEdge)) {
        // Flat caps stop at the end of the line, so each edge is drawn half a width longer at both
        // ends to reach the corners of the bounds.
        path.moveTo(r.left() - h, r.bottom());
        path.lineTo(r.right() + h, r.bottom());
      }
      if (has(hxc::EBorderComponents::MinYEdge)) {
        path.moveTo(r.left() - h, r.top());
        path.lineTo(r.right() + h, r.top());
      }
      if (has(hxc::EBorderComponents::MinXEdge)) {
        path.moveTo(r.left(), r.top() - h);
        path.lineTo(r.left(), r.bottom() + h);
      }
      if (has(hxc::EBorderComponents::MaxXEdge)) {
        path.moveTo(r.right(), r.top() - h);
        path.lineTo(r.right(), r.bottom() + h);
      }
    }
    QPen pen(_borderColour->platformColour());
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  painter.restore();
}

void ZDOSXView::frameSizeChanged(hxc::Size const& oldSize) {
  (void)oldSize;
  // The tracked rectangle was taken from the old size, so it is made anew. With the pointer
  // inside, this reports an exit and, if the pointer is still over the new area, an entry.
  if (_trackingArea != 0) {
    createTrackingArea(); // the platform's updateTrackingAreas
  }
}

void ZDOSXView::setRespondToMouseOver(bool respond) {
  if (respond == respondToMouseOver()) {
    return;
  }
  if (respond) {
    createTrackingArea();
  } else {
    teardownTrackingArea();
  }
  _mouseInside = false;
  setNeedsDisplay();
}

void ZDOSXView::createTrackingArea() {
  teardownTrackingArea();
  _mouseInside = false;
  hxc::Rect const area = trackingAreaRect();
  _trackingArea = addTrackingArea(
      area, zdui::appkit::kTrackingMouseEnteredAndExited | zdui::appkit::kTrackingMouseMoved | zdui::appkit::kTrackingActiveAlways,
      [this](TrackingAreaId, bool entered) {
        if (entered) {
          mouseEnteredTrackingArea();
        } else {
          mouseExitedTrackingArea();
        }
        mouseOccupancyChanged();
      });
  // A pointer already resting over the area makes no crossing of its own, so the entry is reported
  // by hand; underMouse rules out a pointer that is at this place but over another widget.
  if (auto const pointer = pointerLocation(); pointer && area.containsPoint(*pointer) && underMouse()) {
    trackPointer(*pointer, true); // reports the entry at once
  }
}

void ZDOSXView::teardownTrackingArea() {
  if (_trackingArea == 0) {
    return;
  }
  // The exit is reported before the area goes, since no later event would end a hover effect that
  // is still showing.
  if (_mouseInside) {
    mouseExitedTrackingArea();
    mouseOccupancyChanged();
  }
  removeTrackingArea(_trackingArea);
  _trackingArea = 0;
}

void ZDOSXView::mouseEnteredTrackingArea() { _mouseInside = true; }

void ZDOSXView::mouseExitedTrackingArea() { _mouseInside = false; }
