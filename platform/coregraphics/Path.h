// hxt::coregraphics::Path: a drawing path as a list of move, line, cubic curve and close
// elements, built with the platform's rules (a line or curve without a current point is
// ignored; closing returns the current point to the subpath's start).
//
// A plain value that owns its elements; copy it freely, one thread per object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/core/Geometry.h"
#include "platform/coregraphics/GraphicsTypes.h"

namespace hxt::coregraphics {

class Path {
public:
  enum class ElementType : uint8_t { moveTo, lineTo, curveTo, closeSubpath };

  // moveTo and lineTo use points[0]; curveTo uses the two control points, then the end point;
  // closeSubpath uses none.
  struct Element {
    ElementType type = ElementType::moveTo;
    std::array<hxc::Point, 3> points{};

    bool operator==(Element const& other) const;
  };

  void moveTo(double x, double y);
  // Ignored without a current point.
  void lineTo(double x, double y);
  // Ignored without a current point.
  void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  // Ignored without a current point, or when the last element already closes.
  void closeSubpath();

  // A closed subpath: the origin, then along x, then up, counter-clockwise in a y-up space.
  void addRect(hxc::Rect const& rect);
  // A closed subpath of four cubic curves from (maxx, midy), counter-clockwise in a y-up space.
  void addEllipseInRect(hxc::Rect const& rect);
  // Every element of the other path, mapped through the transform when one is given.
  void addPath(Path const& other, AffineTransform const* transform = nullptr);

  [[nodiscard]] bool isEmpty() const { return _elements.empty(); }
  [[nodiscard]] std::optional<hxc::Point> currentPoint() const { return _current; }
  [[nodiscard]] std::vector<Element> const& elements() const { return _elements; }
  [[nodiscard]] Path transformed(AffineTransform const& transform) const;
  // The box of every point, control points included; all zero for an empty path.
  [[nodiscard]] hxc::Rect boundingBox() const;

  bool operator==(Path const& other) const { return _elements == other._elements; }

private:
  std::vector<Element> _elements;
  std::optional<hxc::Point> _current;
  hxc::Point _subpathStart;
};

} // namespace hxt::coregraphics
