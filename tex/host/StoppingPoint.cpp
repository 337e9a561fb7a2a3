// hxt::StoppingPoint: the total order of stopping points.
#include "tex/host/StoppingPoint.h"

namespace hxt {

bool StoppingPoint::operator<(StoppingPoint const& other) const {
  if (line != other.line) {
    return line < other.line;
  }
  if (type != other.type) {
    return static_cast<int32_t>(type) < static_cast<int32_t>(other.type);
  }
  // Page points are matched by index alone, so their paths must not split them into two keys.
  if (type == kLine && path != other.path) {
    return path < other.path;
  }
  return static_cast<int32_t>(action) < static_cast<int32_t>(other.action);
}

} // namespace hxt
