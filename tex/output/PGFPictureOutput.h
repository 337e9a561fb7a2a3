// hxt::PGFPictureOutput: the receiver of a PGF picture's drawing operations. A recorded picture
// replays its commands on one of these; every node context is one.
//
// No state and no locks: an implementation is used by one thread at a time (the thread that
// draws the page holding the picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hxc {
class Colour;
class Point;
class Rect;
class Size;
} // namespace hxc

namespace hxt {

class Node;
class PGFColourStop;
class PGFPath;
class Transform;

// The picture model owns the values of these enumerations; they are 32-bit signed integers in a
// recorded command, so their storage is fixed here and their enumerators are declared with the
// picture model.
enum class PGFLineJoin : std::int32_t;   // 0 mitre, 1 round, 2 bevel
enum class PGFLineCap : std::int32_t;    // 0 butt, 1 round, 2 projecting square
enum class PGFBlendMode : std::int32_t;  // the Core Graphics blend-mode numbers, 0 normal ... 15 luminosity
enum class GradientType : std::int32_t;  // 0 vertical, 1 horizontal

class PGFPictureOutput {
public:
  virtual ~PGFPictureOutput() = default;

  // A picture starts at the current position.
  virtual void beginPicture() = 0;
  virtual void endPicture() = 0;
  virtual void savePictureState() = 0;
  virtual void restorePictureState() = 0;
  // Concatenates the transformation to the picture's coordinates.
  virtual void pictureTransform(Transform const& transform) = 0;
  virtual void pictureSetLineJoin(PGFLineJoin join) = 0;
  virtual void pictureSetLineCap(PGFLineCap cap) = 0;
  virtual void pictureSetLineWidth(double width) = 0;
  virtual void pictureSetMitreLimit(double limit) = 0;
  // Fills, strokes and/or clips to the path, each when its flag is set; evenOdd selects the
  // even-odd rule for the fill and the clip.
  virtual void pictureFillStrokeClip(PGFPath const& path, bool fill, bool stroke, bool clip,
                                     bool evenOdd, hxc::Colour const& fillColour,
                                     hxc::Colour const& strokeColour) = 0;
  virtual void pictureSetLineDash(std::vector<double> const& pattern, double phase) = 0;
  // Typeset material placed in the picture, drawn in the picture's current coordinates.
  virtual void pictureDrawEmbeddedNode(std::shared_ptr<Node> const& node) = 0;
  virtual void pictureBlendMode(PGFBlendMode mode) = 0;
  virtual void pictureSetAlpha(double alpha) = 0;
  // The two flags of the picture's transparency-group command, passed through unchanged.
  virtual void pictureBeginTransparency(bool first, bool second) = 0;
  virtual void pictureEndTransparency() = 0;
  // Axial shading over the given size.
  virtual void pictureGradient(std::vector<PGFColourStop> const& stops, hxc::Size const& size,
                               GradientType type) = 0;
  virtual void pictureRadialGradient(std::vector<PGFColourStop> const& stops,
                                     hxc::Point const& firstCentre, double firstRadius,
                                     hxc::Point const& secondCentre, double secondRadius) = 0;
  // A fading: the box's luminosity (drawn after the transform, over black) becomes the opacity
  // of what is drawn next, until the current picture state is restored. Outputs that draw no
  // colours (text selection, the balance checks) ignore it.
  virtual void pictureSoftMask(std::shared_ptr<Node> const& /*box*/, Transform const& /*transform*/) {}
  // A functional shading over its domain (PDF points), drawn back from the current point as the
  // other shadings are: the domain's lower left corner lands at (−domain width, 0). `program`
  // is a compiled calculator function (PGFCalculatorFunction) giving `components` numbers.
  virtual void pictureFunctionalShading(hxc::Rect const& /*domain*/, std::size_t /*components*/,
                                        std::vector<hxc::Point> const& /*program*/) {}
};

} // namespace hxt
