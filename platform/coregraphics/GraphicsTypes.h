// hxt::coregraphics value types shared by the drawing layer: the affine transform with the
// platform's conventions, and the enumerations of fill rules, joins, caps, blend modes,
// gradient extension, text drawing modes and image interpolation, numbered as the platform
// numbers them so that callers holding stored numbers can cast.
//
// Plain values: copy them freely between threads.
#pragma once

#include <cstdint>
#include <optional>

#include "common/core/Geometry.h"

namespace hxt::coregraphics {

// A point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty), the platform's layout of the six
// numbers. Products read left to right in the order the transforms apply.
struct AffineTransform {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double tx = 0.0;
  double ty = 0.0;

  [[nodiscard]] static constexpr AffineTransform identity() { return {}; }
  [[nodiscard]] static constexpr AffineTransform make(double a, double b, double c, double d,
                                                      double tx, double ty) {
    return AffineTransform{a, b, c, d, tx, ty};
  }
  [[nodiscard]] static AffineTransform translation(double tx, double ty);
  [[nodiscard]] static AffineTransform scale(double sx, double sy);
  // Counter-clockwise in a y-up space.
  [[nodiscard]] static AffineTransform rotation(double radians);

  // This transform first, then `then`.
  [[nodiscard]] AffineTransform concatenated(AffineTransform const& then) const;
  // A translation, scale or rotation applied before this transform (what the context's
  // translate/scale/rotate do to its current transformation).
  [[nodiscard]] AffineTransform translatedBy(double tx, double ty) const;
  [[nodiscard]] AffineTransform scaledBy(double sx, double sy) const;
  [[nodiscard]] AffineTransform rotatedBy(double radians) const;

  // Finite elements and a determinant that is finite and not zero.
  [[nodiscard]] bool isInvertible() const;
  // Absent when the transform cannot be inverted.
  [[nodiscard]] std::optional<AffineTransform> inverse() const;
  // The platform's inversion: the inverse, or this transform unchanged when it has none.
  [[nodiscard]] AffineTransform invertedOrSelf() const;

  [[nodiscard]] hxc::Point apply(hxc::Point const& point) const;
  // The bounding box of the transformed corners.
  [[nodiscard]] hxc::Rect applyToRect(hxc::Rect const& rect) const;

  bool operator==(AffineTransform const& other) const = default;
};

enum class FillRule : int32_t { nonZero = 0, evenOdd = 1 };

// PDF's numbering: 0 mitre, 1 round, 2 bevel.
enum class LineJoin : int32_t { miter = 0, round = 1, bevel = 2 };
// PDF's numbering: 0 butt, 1 round, 2 square.
enum class LineCap : int32_t { butt = 0, round = 1, square = 2 };

// The platform's blend modes in its order: the sixteen PDF separable and non-separable modes,
// then the Porter-Duff operators. plusDarker has no counterpart in the drawing library and
// draws as normal.
enum class BlendMode : int32_t {
  normal = 0,
  multiply,
  screen,
  overlay,
  darken,
  lighten,
  colourDodge,
  colourBurn,
  softLight,
  hardLight,
  difference,
  exclusion,
  hue,
  saturation,
  colour,
  luminosity,
  clear,
  copy,
  sourceIn,
  sourceOut,
  sourceAtop,
  destinationOver,
  destinationIn,
  destinationOut,
  destinationAtop,
  exclusiveOr,
  plusDarker,
  plusLighter,
};
inline constexpr int32_t kLastBlendMode = static_cast<int32_t>(BlendMode::plusLighter);

// Flags of drawLinearGradient / drawRadialGradient: without them a gradient paints only
// between its start and end.
enum GradientDrawingOptions : uint32_t {
  kGradientDrawsBeforeStartLocation = 1u << 0,
  kGradientDrawsAfterEndLocation = 1u << 1,
};

// The platform's text drawing modes. The clip modes intersect the clip with the glyph
// outlines at once (not deferred to the end of a text object).
enum class TextDrawingMode : int32_t {
  fill = 0,
  stroke,
  fillStroke,
  invisible,
  fillClip,
  strokeClip,
  fillStrokeClip,
  clip,
};

enum class InterpolationQuality : int32_t { standard = 0, none = 1, low = 2, high = 3, medium = 4 };

// One pixel as 8-bit components, not premultiplied.
struct RGBA8 {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;

  bool operator==(RGBA8 const& other) const = default;
};

// A glyph number in its font face.
using GlyphId = uint16_t;

} // namespace hxt::coregraphics
