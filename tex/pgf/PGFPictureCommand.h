// hxt::PGFPictureCommand: one recorded drawing command of a PGF picture, replayed on a picture
// output (hxt::PGFPictureOutput).
//
// A plain value record carrying the fields of every kind; a command uses only those its kind
// needs and leaves the others at their defaults, which keeps commands and their binary form
// uniform. Built on the engine's run thread; once its picture is finished it is only read, by
// any number of drawing threads at once. No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "tex/nodes/Transform.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFEnumerations.h"
#include "tex/pgf/PGFPath.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class Node;
class PGFPictureOutput;

// Stored as a 32-bit signed integer; never renumber. A value read from a stored picture that
// is none of these replays as nothing.
enum class PGFPictureCommandKind : std::int32_t {
  BeginPicture = 0,      // beginPicture
  EndPicture = 1,        // endPicture
  SaveState = 2,         // savePictureState
  RestoreState = 3,      // restorePictureState
  Transform = 4,         // pictureTransform (transform)
  LineJoin = 5,          // pictureSetLineJoin (join)
  LineCap = 6,           // pictureSetLineCap (cap)
  LineWidth = 7,         // pictureSetLineWidth (double 0)
  MitreLimit = 8,        // pictureSetMitreLimit (double 0)
  FillStrokeClip = 9,    // pictureFillStrokeClip (path, bools fill, stroke, clip, even-odd,
                         //   colours fill, stroke)
  LineDash = 10,         // pictureSetLineDash (all doubles but the last, the last as phase)
  EmbeddedNode = 11,     // savePictureState, pictureDrawEmbeddedNode (node), restorePictureState
  BlendMode = 12,        // pictureBlendMode (blend)
  Alpha = 13,            // pictureSetAlpha (double 0)
  BeginTransparency = 14, // pictureBeginTransparency (bool 0, bool 1)
  EndTransparency = 15,  // pictureEndTransparency
  Gradient = 16,         // pictureGradient (stops, size, gradient type)
  RadialGradient = 17,   // pictureRadialGradient (stops, point 0, double 0, point 1, double 1)
  SoftMask = 18,         // pictureSoftMask (node, transform)
  FunctionalShading = 19, // pictureFunctionalShading (doubles: the domain's x0, x1, y0, y1 and
                          //   the colour components; points: the calculator program)
};

// Binary form, in this order (not the field order): kind (i32), transform (nine doubles), join,
// cap, blend, gradient type (i32 each), size, node present (one byte) and the node's own form
// when present, path, then the point, bool, double, colour and stop lists, each as a u64 count
// followed by its elements.
class PGFPictureCommand {
public:
  PGFPictureCommandKind kind = PGFPictureCommandKind::BeginPicture;
  Transform transform;
  PGFLineJoin join = PGFLineJoin::Mitre;
  PGFLineCap cap = PGFLineCap::Butt;
  PGFBlendMode blend = PGFBlendMode::Normal;
  PGFPath path;
  hxc::Size size;
  // Shared with the box it was recorded from; may be null.
  std::shared_ptr<Node> node;
  GradientType gradientType = GradientType::Vertical;
  std::vector<hxc::Point> pointValues;
  std::vector<bool> boolValues;
  std::vector<hxc::Colour> colourValues;
  std::vector<double> doubleValues;
  std::vector<PGFColourStop> stopValues;

  // A command of the kind with every field at its default: the whole of kinds 0 to 3 and 15.
  [[nodiscard]] static PGFPictureCommand ofKind(PGFPictureCommandKind kind);
  // The other kinds with the fields they use.
  [[nodiscard]] static PGFPictureCommand makeTransform(Transform const& transform);
  [[nodiscard]] static PGFPictureCommand makeLineJoin(PGFLineJoin join);
  [[nodiscard]] static PGFPictureCommand makeLineCap(PGFLineCap cap);
  [[nodiscard]] static PGFPictureCommand makeLineWidth(double width);
  [[nodiscard]] static PGFPictureCommand makeMitreLimit(double limit);
  [[nodiscard]] static PGFPictureCommand makeFillStrokeClip(PGFPath const& path, bool fill,
                                                            bool stroke, bool clip, bool evenOdd,
                                                            hxc::Colour const& fillColour,
                                                            hxc::Colour const& strokeColour);
  [[nodiscard]] static PGFPictureCommand makeLineDash(std::vector<double> const& pattern,
                                                      double phase);
  [[nodiscard]] static PGFPictureCommand makeEmbeddedNode(std::shared_ptr<Node> node);
  [[nodiscard]] static PGFPictureCommand makeBlendMode(PGFBlendMode blend);
  [[nodiscard]] static PGFPictureCommand makeAlpha(double alpha);
  [[nodiscard]] static PGFPictureCommand makeBeginTransparency(bool first, bool second);
  // A fading: the box's luminosity becomes the opacity of what the current state draws next,
  // the box placed by the transform.
  [[nodiscard]] static PGFPictureCommand makeSoftMask(std::shared_ptr<Node> box,
                                                      Transform const& transform);
  // A shading whose colour at each point of the domain (x0 ... x1, y0 ... y1, PDF points) is
  // the calculator program's result (PGFCalculatorFunction) in 1 (grey), 3 (RGB) or 4 (CMYK)
  // components.
  [[nodiscard]] static PGFPictureCommand makeFunctionalShading(hxc::Rect const& domain, std::size_t components,
                                                               std::vector<hxc::Point> program);
  [[nodiscard]] static PGFPictureCommand makeGradient(std::vector<PGFColourStop> stops,
                                                      hxc::Size const& size, GradientType type);
  [[nodiscard]] static PGFPictureCommand makeRadialGradient(std::vector<PGFColourStop> stops,
                                                            hxc::Point const& firstCentre,
                                                            double firstRadius,
                                                            hxc::Point const& secondCentre,
                                                            double secondRadius);

  // Calls the output operation(s) of the kind. Commands recorded by the interpreter carry every
  // value their kind uses; one read from damaged data may not. Such a command draws nothing,
  // except a transparency group's start, which opens with its missing flags false so that the
  // group stays paired with its end. An embedded-node or soft-mask command without a node draws
  // nothing.
  void execute(PGFPictureOutput& output) const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads into this command, which should be default-made: a node byte of 0 empties the node,
  // and each list is emptied just before its elements are read. Fields read before a failure
  // stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  // The five value lists, the tail of the binary form.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeLists(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> readLists(hxc::Reader& reader);
};

} // namespace hxt
