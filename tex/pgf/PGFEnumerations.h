// The enumerations of PGF picture commands: line joins and caps, blend modes and gradient
// directions, completing the opaque declarations that the picture output interface makes.
//
// Stored in pictures as 32-bit signed integers. A value read from a stored picture may be none
// of the enumerators (the enumerations have a fixed underlying type, so holding it is defined);
// what an output does with such a value is the output's affair. Never renumber.
#pragma once

#include <cstdint>

#include "tex/output/PGFPictureOutput.h"

namespace hxt {

enum class PGFLineJoin : std::int32_t {
  Mitre = 0,
  Round = 1,
  Bevel = 2,
};

enum class PGFLineCap : std::int32_t {
  Butt = 0,
  Round = 1,
  ProjectingSquare = 2,
};

// The numbering of the platform graphics library's blend modes.
enum class PGFBlendMode : std::int32_t {
  Normal = 0,
  Multiply = 1,
  Screen = 2,
  Overlay = 3,
  Darken = 4,
  Lighten = 5,
  ColourDodge = 6,
  ColourBurn = 7,
  SoftLight = 8,
  HardLight = 9,
  Difference = 10,
  Exclusion = 11,
  Hue = 12,
  Saturation = 13,
  Colour = 14,
  Luminosity = 15,
};

enum class GradientType : std::int32_t {
  // The shading runs along the height of its size.
  Vertical = 0,
  // The shading runs along the width of its size.
  Horizontal = 1,
};

} // namespace hxt
