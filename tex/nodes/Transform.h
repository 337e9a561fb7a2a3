// hxt::Transform, the 3×3 matrix of page drawing (rotations, scales, translations of typeset
// material and PGF pictures), and hxt::Vector2D, the point it maps.
//
// Plain values without virtual operations or shared state: copy them freely; each thread uses
// its own copies. Lengths are points in page coordinates (origin top-left, y downward).
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

struct Vector2D {
  double x = 0.0;
  double y = 0.0;

  constexpr bool operator==(Vector2D const&) const = default;
};

// Rows (xx xy xw), (yx yy yw), (wx wy ww). A point (x, y) maps to
// (xx·x + xy·y + xw, yx·x + yy·y + yw); the bottom row takes part in products only.
// Binary form: the nine elements in that storage order as little-endian doubles, 72 bytes.
class Transform {
public:
  // The identity.
  constexpr Transform() = default;
  // The elements in storage order.
  constexpr Transform(double xxValue, double xyValue, double xwValue, double yxValue,
                      double yyValue, double ywValue, double wxValue, double wyValue,
                      double wwValue)
      : _xx(xxValue), _xy(xyValue), _xw(xwValue), _yx(yxValue), _yy(yyValue), _yw(ywValue),
        _wx(wxValue), _wy(wyValue), _ww(wwValue) {}

  [[nodiscard]] static Transform createTranslation(double tx, double ty);
  // Counter-clockwise in a y-up frame: (cos a, −sin a, 0, sin a, cos a, 0, 0, 0, 1).
  [[nodiscard]] static Transform createRotation(double radians);
  [[nodiscard]] static Transform createScale(double sx, double sy);

  // The full matrix product this × other (all nine elements), so that applying the product to
  // a point equals applying other first and then this, for affine matrices.
  [[nodiscard]] Transform operator*(Transform const& other) const;
  // this × createTranslation(tx, ty), each element computed as that product computes it (so
  // the same bits), without building the second matrix: the drawing origin moves this way for
  // every node of a page.
  [[nodiscard]] Transform translated(double tx, double ty) const {
    return Transform(_xx + _xy * 0.0 + _xw * 0.0, _xx * 0.0 + _xy + _xw * 0.0, _xx * tx + _xy * ty + _xw,
                     _yx + _yy * 0.0 + _yw * 0.0, _yx * 0.0 + _yy + _yw * 0.0, _yx * tx + _yy * ty + _yw,
                     _wx + _wy * 0.0 + _ww * 0.0, _wx * 0.0 + _wy + _ww * 0.0, _wx * tx + _wy * ty + _ww);
  }
  // Replaces the translation column (xw, yw, ww), the other elements kept.
  void setTranslationColumn(double xw, double yw, double ww) {
    _xw = xw;
    _yw = yw;
    _ww = ww;
  }
  // Element-wise exact comparison (NaN elements make transforms unequal).
  [[nodiscard]] bool operator==(Transform const& other) const = default;

  // The point mapped with the translation applied; the bottom row is ignored.
  [[nodiscard]] Vector2D transformVector(Vector2D const& vector) const;

  [[nodiscard]] double xx() const { return _xx; }
  [[nodiscard]] double xy() const { return _xy; }
  [[nodiscard]] double yx() const { return _yx; }
  [[nodiscard]] double yy() const { return _yy; }
  [[nodiscard]] double xw() const { return _xw; }
  [[nodiscard]] double yw() const { return _yw; }
  [[nodiscard]] double wx() const { return _wx; }
  [[nodiscard]] double wy() const { return _wy; }
  [[nodiscard]] double ww() const { return _ww; }
  // The horizontal translation, xw.
  [[nodiscard]] double dx() const { return _xw; }
  // The vertical translation for a y-up device: the negation of yw. The platform context flips
  // y, so this is what it hands to its own matrix.
  [[nodiscard]] double dy() const { return -_yw; }

  // "(xx,xy,xw,yx,yy,yw,wx,wy,ww)", each as a default stream writes a double (six significant
  // digits, no trailing zeros): "(1,0,0,0,1,0,0,0,1)" for the identity. The frozen document keys
  // its records by this text, so its form must not change.
  [[nodiscard]] hxc::String stringRepresentation() const;

  // Writes the nine elements; the first refused one gives "Transform::serialiseTo: could not
  // write <element>".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads the nine elements into this transform; the first missing one gives
  // "Transform::initWithReader: could not read <element>", the elements before it keep what
  // was read.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  double _xx = 1.0, _xy = 0.0, _xw = 0.0;
  double _yx = 0.0, _yy = 1.0, _yw = 0.0;
  double _wx = 0.0, _wy = 0.0, _ww = 1.0;
};

} // namespace hxt
