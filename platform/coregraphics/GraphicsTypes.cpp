// hxt::coregraphics::AffineTransform arithmetic.
#include "platform/coregraphics/GraphicsTypes.h"

#include <algorithm>
#include <cmath>

namespace hxt::coregraphics {

// Builds and combines 2D affine transforms as plain values; no method here changes the transform
// it is called on. The factories supply the elementary steps, and translatedBy, scaledBy and
// rotatedBy put such a step on the left of concatenated, so it acts on a point before the existing
// transform does. inverse asks isInvertible both before it divides and about its own result, and
// invertedOrSelf turns an absent inverse into the unchanged transform.
AffineTransform AffineTransform::translation(double tx, double ty) {
  return make(1.0, 0.0, 0.0, 1.0, tx, ty);
}

AffineTransform AffineTransform::scale(double sx, double sy) {
  return make(sx, 0.0, 0.0, sy, 0.0, 0.0);
}

AffineTransform AffineTransform::rotation(double radians) {
  double const cosine = std::cos(radians);
  double const sine = std::sin(radians);
  return make(cosine, sine, -sine, cosine, 0.0, 0.0);
}

// Order matters: scale(2, 2) then translation(10, 0) keeps tx at 10, while the translation first
// gives tx = 10 * 2 = 20, as the offset is scaled too.
AffineTransform AffineTransform::concatenated(AffineTransform const& then) const {
  return make(a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c,
              c * then.b + d * then.d, tx * then.a + ty * then.c + then.tx,
              tx * then.b + ty * then.d + then.ty);
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
  return translation(x, y).concatenated(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
  return scale(sx, sy).concatenated(*this);
}

AffineTransform AffineTransform::rotatedBy(double radians) const {
  return rotation(radians).concatenated(*this);
}

bool AffineTransform::isInvertible() const {
  // Asked for every run of glyphs: the six elements tested in one expression.
  if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
        std::isfinite(ty))) {
    return false;
  }
  // Finite elements can still overflow here (a = d = 1e200) or underflow to zero (1e-200), and
  // both count as not invertible.
  double const determinant = a * d - b * c;
  return std::isfinite(determinant) && determinant != 0.0;
}

std::optional<AffineTransform> AffineTransform::inverse() const {
  if (!isInvertible()) {
    return std::nullopt;
  }
  double const determinant = a * d - b * c;
  AffineTransform result = make(d / determinant, -b / determinant, -c / determinant,
                                a / determinant, 0.0, 0.0);
  // The offset is undone through the inverted linear part, so that part must be set first. With a
  // = 2 and tx = 10, result.a is 0.5 and result.tx is -5, which takes 12 back to 1.
  result.tx = -(tx * result.a + ty * result.c);
  result.ty = -(tx * result.b + ty * result.d);
  if (!result.isInvertible()) {
    return std::nullopt; // a determinant so small that its reciprocal overflows
  }
  return result;
}

AffineTransform AffineTransform::invertedOrSelf() const {
  return inverse().value_or(*this);
}

hxc::Point AffineTransform::apply(hxc::Point const& point) const {
  return hxc::Point(a * point.x + c * point.y + tx, b * point.x + d * point.y + ty);
}

hxc::Rect AffineTransform::applyToRect(hxc::Rect const& rect) const {
  // All four corners are needed, since a rotation or a negative scale can make a different one the
  // extreme.
  hxc::Point const corners[] = {
      apply(hxc::Point(rect.minx(), rect.miny())), apply(hxc::Point(rect.maxx(), rect.miny())),
      apply(hxc::Point(rect.minx(), rect.maxy())), apply(hxc::Point(rect.maxx(), rect.maxy()))};
  double minX = corners[0].x;
  double maxX = corners[0].x;
  double minY = corners[0].y;
  double maxY = corners[0].y;
  for (hxc::Point const& corner : corners) {
    minX = std::min(minX, corner.x);
    maxX = std::max(maxX, corner.x);
    minY = std::min(minY, corner.y);
    maxY = std::max(maxY, corner.y);
  }
  return hxc::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace hxt::coregraphics
