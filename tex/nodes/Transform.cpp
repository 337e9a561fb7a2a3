// hxt::Transform: matrix products, point mapping, the text key and the binary form.
#include "tex/nodes/Transform.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"

namespace hxt {

namespace {

// Builds, multiplies and applies 3×3 matrices, and turns them into key text or nine binary
// doubles. This name table, the element arrays below and the constructor calls share one
// row-by-row order; changing it in one place alone would mix up elements or name the wrong one in
// an error.
constexpr char const* kElementNames[9] = {"xx", "xy", "xw", "yx", "yy", "yw", "wx", "wy", "ww"};

} // namespace

Transform Transform::createTranslation(double tx, double ty) {
  return Transform(1, 0, tx, 0, 1, ty, 0, 0, 1);
}

// A quarter turn maps (1, 0) to about (0, 1), which is downward where y grows down the page.
Transform Transform::createRotation(double radians) {
  double const c = std::cos(radians);
  double const s = std::sin(radians);
  return Transform(c, -s, 0, s, c, 0, 0, 0, 1);
}

Transform Transform::createScale(double sx, double sy) {
  return Transform(sx, 0, 0, 0, sy, 0, 0, 0, 1);
}

// Order matters: createTranslation(10, 0) * createScale(2, 2) maps (1, 0) to (12, 0), the swapped
// product to (22, 0).
Transform Transform::operator*(Transform const& o) const {
  return Transform(_xx * o._xx + _xy * o._yx + _xw * o._wx, // row x
                   _xx * o._xy + _xy * o._yy + _xw * o._wy,
                   _xx * o._xw + _xy * o._yw + _xw * o._ww,
                   _yx * o._xx + _yy * o._yx + _yw * o._wx, // row y
                   _yx * o._xy + _yy * o._yy + _yw * o._wy,
                   _yx * o._xw + _yy * o._yw + _yw * o._ww,
                   _wx * o._xx + _wy * o._yx + _ww * o._wx, // row w
                   _wx * o._xy + _wy * o._yy + _ww * o._wy,
                   _wx * o._xw + _wy * o._yw + _ww * o._ww);
}

Vector2D Transform::transformVector(Vector2D const& v) const {
  return Vector2D{_xx * v.x + _xy * v.y + _xw, _yx * v.x + _yy * v.y + _yw};
}

// Close transforms can share a text: 0.1234567 and 0.1234568 both print as 0.123457.
hxc::String Transform::stringRepresentation() const {
  // The classic locale keeps the decimal point a "." whatever the process locale is.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  double const elements[9] = {_xx, _xy, _xw, _yx, _yy, _yw, _wx, _wy, _ww};
  text << '(';
  for (int i = 0; i < 9; ++i) {
    text << (i == 0 ? "" : ",") << elements[i];
  }
  text << ')';
  return hxc::String(text.str());
}

std::shared_ptr<hxc::BaseError<>> Transform::serialiseTo(hxc::Writer& writer) const {
  double const elements[9] = {_xx, _xy, _xw, _yx, _yy, _yw, _wx, _wy, _ww};
  for (int i = 0; i < 9; ++i) {
    // A set result means failure; at i = 3 the message names "yx", and the top row has already
    // gone to the writer.
    if (hxc::writeBinary(elements[i], writer)) {
      return hxc::makeError(hxc::String("Transform::serialiseTo: could not write ") +
                            hxc::String(kElementNames[i]));
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Transform::initWithReader(hxc::Reader& reader) {
  // Pointers let the loop store each value as it arrives, so a failure at i = 3 leaves a new top
  // row over the old lower rows.
  double* const elements[9] = {&_xx, &_xy, &_xw, &_yx, &_yy, &_yw, &_wx, &_wy, &_ww};
  for (int i = 0; i < 9; ++i) {
    auto [value, error] = hxc::readBinary<double>(reader);
    if (error) {
      return hxc::makeError(hxc::String("Transform::initWithReader: could not read ") +
                            hxc::String(kElementNames[i]));
    }
    *elements[i] = value;
  }
  return nullptr;
}

} // namespace hxt
