// hxt::coregraphics::Path: building and transforming path elements.
#include "platform/coregraphics/Path.h"

#include <algorithm>

namespace hxt::coregraphics {

namespace {

// The control-point distance of a quarter ellipse, as a fraction of its radius: the cubic that
// meets the circle at the quarter's middle.
constexpr double kQuarterArc = 0.5522847498307936;

} // namespace

// Compares coordinates exactly, with no tolerance, and looks at all three points whatever the
// type. That works because the building methods leave the slots a type does not use at their
// initial value.
bool Path::Element::operator==(Element const& other) const {
  if (type != other.type) {
    return false;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].x != other.points[i].x || points[i].y != other.points[i].y) {
      return false;
    }
  }
  return true;
}

void Path::moveTo(double x, double y) {
  Element element;
  element.type = ElementType::moveTo;
  element.points[0] = hxc::Point(x, y);
  _elements.push_back(element);
  _current = element.points[0];
  // Kept apart from the current point, which later lines and curves move on, so that closeSubpath
  // can return to it.
  _subpathStart = element.points[0];
}

void Path::lineTo(double x, double y) {
  if (!_current) {
    return;
  }
  Element element;
  element.type = ElementType::lineTo;
  element.points[0] = hxc::Point(x, y);
  _elements.push_back(element);
  _current = element.points[0];
}

void Path::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (!_current) {
    return;
  }
  Element element;
  element.type = ElementType::curveTo;
  element.points = {hxc::Point(c1x, c1y), hxc::Point(c2x, c2y), hxc::Point(x, y)};
  _elements.push_back(element);
  _current = element.points[2];
}

void Path::closeSubpath() {
  // Only moveTo gives a first current point and nothing clears it, so once it is set the list has
  // a last element to read.
  if (!_current || _elements.back().type == ElementType::closeSubpath) {
    return;
  }
  Element element;
  element.type = ElementType::closeSubpath;
  _elements.push_back(element);
  // A lineTo straight after a close therefore starts at the subpath's start, with no new moveTo
  // element.
  _current = _subpathStart;
}

void Path::addRect(hxc::Rect const& rect) {
  double const x = rect.origin.x;
  double const y = rect.origin.y;
  moveTo(x, y);
  lineTo(x + rect.size.width, y);
  lineTo(x + rect.size.width, y + rect.size.height);
  // The fourth side is not drawn as a line: closeSubpath supplies it.
  lineTo(x, y + rect.size.height);
  closeSubpath();
}

void Path::addEllipseInRect(hxc::Rect const& rect) {
  double const rx = rect.size.width / 2.0;
  double const ry = rect.size.height / 2.0;
  double const cx = rect.origin.x + rx;
  double const cy = rect.origin.y + ry;
  double const kx = rx * kQuarterArc;
  double const ky = ry * kQuarterArc;
  // For a rect at (0, 0) of 200 by 100, the centre is (100, 50), kx about 55.23 and ky about
  // 27.61: the first curve runs from (200, 50) by (200, 77.61) and (155.23, 100) to (100, 100).
  moveTo(cx + rx, cy);
  curveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  curveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  curveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  curveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  closeSubpath();
}

void Path::addPath(Path const& other, AffineTransform const* transform) {
  // Each element is a copy, so mapping its points leaves the other path unchanged.
  for (Element element : other._elements) {
    if (transform != nullptr) {
      // Unused slots are mapped too, but the switch below passes on only those the type uses.
      for (hxc::Point& point : element.points) {
        point = transform->apply(point);
      }
    }
    // Replaying through the building methods keeps the current point and subpath start in step
    // with the list.
    switch (element.type) {
    case ElementType::moveTo:
      moveTo(element.points[0].x, element.points[0].y);
      break;
    case ElementType::lineTo:
      lineTo(element.points[0].x, element.points[0].y);
      break;
    case ElementType::curveTo:
      curveTo(element.points[0].x, element.points[0].y, element.points[1].x, element.points[1].y,
              element.points[2].x, element.points[2].y);
      break;
    case ElementType::closeSubpath:
      closeSubpath();
      break;
    }
  }
}

Path Path::transformed(AffineTransform const& transform) const {
  Path result;
  result.addPath(*this, &transform);
  return result;
}

hxc::Rect Path::boundingBox() const {
  bool any = false;
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
  for (Element const& element : _elements) {
    // Counting a close's unset points would stretch the box to coordinates the path never had.
    size_t const count = element.type == ElementType::curveTo        ? 3
                         : element.type == ElementType::closeSubpath ? 0
                                                                     : 1;
    for (size_t i = 0; i < count; ++i) {
      hxc::Point const& point = element.points[i];
      // The first point seeds the limits, so the initial zeros do not count: a move to (10, 10)
      // and a line to (20, 30) give origin (10, 10), size 10 by 20.
      if (!any) {
        minX = maxX = point.x;
        minY = maxY = point.y;
        any = true;
      }
      minX = std::min(minX, point.x);
      maxX = std::max(maxX, point.x);
      minY = std::min(minY, point.y);
      maxY = std::max(maxY, point.y);
    }
  }
  return hxc::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace hxt::coregraphics
