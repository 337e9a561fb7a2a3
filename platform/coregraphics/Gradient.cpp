// hxt::coregraphics::Gradient: normalising colour stops.
#include "platform/coregraphics/Gradient.h"

#include <algorithm>
#include <cmath>

namespace hxt::coregraphics {

// Every location is made a number in range before the sort, because a NaN would break the ordering
// the sort relies on.
Gradient::Gradient(std::vector<GradientStop> stops) : _stops(std::move(stops)) {
  for (GradientStop& stop : _stops) {
    stop.location = std::isnan(stop.location) ? 0.0 : std::clamp(stop.location, 0.0, 1.0);
    stop.colour = stop.colour.resolved();
  }
  // Two stops at one location make a sharp colour edge; a stable sort keeps which colour lies on
  // which side.
  std::stable_sort(_stops.begin(), _stops.end(), [](GradientStop const& a, GradientStop const& b) {
    return a.location < b.location;
  });
}

Gradient Gradient::evenlySpaced(std::vector<hxc::Colour> const& colours) {
  std::vector<GradientStop> stops;
  size_t const count = colours.size();
  for (size_t i = 0; i < count; ++i) {
    // Three colours land at 0, 0.5 and 1; the test avoids 0/0 for one.
    double const location = count > 1 ? double(i) / double(count - 1) : 0.0;
    stops.push_back(GradientStop{location, colours[i]});
  }
  return Gradient(std::move(stops));
}

} // namespace hxt::coregraphics
