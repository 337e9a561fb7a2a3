// hxt::coregraphics::Gradient: the colour stops of an axial or radial shading, in sRGB with
// alpha; the drawing context interpolates the components between neighbouring stops.
//
// A plain value; copy it freely, one thread per object.
#pragma once

#include <vector>

#include "common/core/Colour.h"

namespace hxt::coregraphics {

struct GradientStop {
  // 0 is the start of the shading, 1 its end.
  double location = 0.0;
  hxc::Colour colour;
};

class Gradient {
public:
  // Locations are clamped to 0...1 (a NaN reads as 0) and the stops kept in ascending order
  // of location, equal locations in the given order. Semantic colours are resolved now.
  explicit Gradient(std::vector<GradientStop> stops);
  // The colours spread evenly from 0 to 1 (a single colour sits at 0).
  [[nodiscard]] static Gradient evenlySpaced(std::vector<hxc::Colour> const& colours);

  [[nodiscard]] std::vector<GradientStop> const& stops() const { return _stops; }
  [[nodiscard]] bool isEmpty() const { return _stops.empty(); }

private:
  std::vector<GradientStop> _stops;
};

} // namespace hxt::coregraphics
