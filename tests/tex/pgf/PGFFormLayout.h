// Hand-written expected binary forms of the PGF picture model and graphics state, field by
// field, with the messages that reading and writing give when the input or the sink ends inside
// each field. Built from the stored format's field order, independently of the code under test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tex/nodes/NodeFormLayout.h"

namespace hxt::test {

// ---- Paths ----

inline FormLayout plainField(FormLayout inner, std::string const& read, std::string const& write) {
  // Takes the form by value and moves it on, so passing a temporary costs no copy. Both flags are
  // false here, unlike in pgfColourForm, where the write side passes true.
  return wrapped(std::move(inner), {read, false}, {write, false});
}

using XY = std::pair<double, double>;

// type: 0 move, 1 line, 2 curve, 3 close.
inline FormLayout componentForm(uint64_t type, XY pos, XY cp1 = {0, 0}, XY cp2 = {0, 0}) {
  // The name becomes part of the expected message, so "cp1" here has to stay the word the reader
  // and writer use.
  auto point = [](char const* name, XY p) {
    return plainField(pointForm(p.first, p.second),
                      std::string("PGFPathComponent::initWithReader: failed to read ") + name,
                      std::string("PGFPathComponent::serialiseTo: failed to write ") + name);
  };
  // The stored order differs from the parameter order: both control points come before the
  // position. They are present for every type, so componentForm(1, {3, 4}) is type 1, then (0, 0),
  // (0, 0) and (3, 4).
  return primitive<uint64_t>(type, "PGFPathComponent::initWithReader: failed to read type",
                             "PGFPathComponent::serialiseTo: failed to write type") +
         point("cp1", cp1) + point("cp2", cp2) + point("pos", pos);
}

// Components are given as finished forms and appended in list order, which is the order they are
// stored in. An empty list leaves only a count of 0.
inline FormLayout subPathForm(std::vector<FormLayout> const& components) {
  FormLayout layout = primitive<uint64_t>(components.size(), "PGFSubPath::initWithReader: Failed to read type",
                                          "PGFSubPath::serialiseTo: Failed to write type");
  for (auto const& each : components) {
    layout = layout + chained(each, "PGFSubPath::initWithReader: failed to deserialise component",
                              "PGFSubPath::serialiseTo: failed to serialise component");
  }
  return layout;
}

// The pending flag follows the subpaths, so its offset depends on their size. A moved and lined
// path is count 1, then a subpath of count 2 with its two components, then flag 0; the empty path
// of a default frame is count 0 and flag 1.
inline FormLayout pathForm(std::vector<FormLayout> const& subPaths, bool pending) {
  FormLayout layout = primitive<uint64_t>(subPaths.size(), "PGFPath::initWithReader: Failed to read type",
                                          "PGFPath::serialiseTo: Failed to write type");
  for (auto const& each : subPaths) {
    layout = layout + chained(each, "PGFPath::initWithReader: failed to deserialise subpath",
                              "PGFPath::serialiseTo: failed to serialise subpath");
  }
  return layout + primitive<uint8_t>(pending ? 1 : 0,
                                     "PGFPath::initWithReader: failed to deserialise pending begin path",
                                     "PGFPath::serialiseTo: Failed to write pending begin path");
}

// ---- Patterns and colours ----

inline FormLayout patternForm(bool coloured, XY step, std::string const& code,
                              std::array<double, 4> box /* x, y, width, height */) {
  // The fields are stored in the order of this function's parameters, which is the reverse of
  // PGFPattern::init, where the box comes first and the coloured flag last.
  return primitive<uint8_t>(coloured ? 1 : 0, "PGFPattern::initWithReader: failed to deserialise coloured",
                            "PGFPattern::serialiseTo: failed to serialise coloured") +
         chained(sizeForm(step.first, step.second), "PGFPattern::initWithReader: failed to deserialise step",
                 "PGFPattern::serialiseTo: failed to serialise step") +
         chained(dataForm(code), "PGFPattern::initWithReader: failed to deserialise code",
                 "PGFPattern::serialiseTo: failed to serialise code") +
         chained(rectForm(box[0], box[1], box[2], box[3]),
                 "PGFPattern::initWithReader: failed to deserialise bounding box",
                 "PGFPattern::serialiseTo: failed to serialise bounding box");
}

using RGBA = std::array<double, 4>;

// The components go in the order red, green, blue, alpha; alpha is always written, also when it is
// 1.
inline FormLayout colourOf(RGBA c) { return colourForm(c[0], c[1], c[2], c[3]); }

// A fill colour: the pattern's form when it has one, then the colour.
inline FormLayout pgfColourForm(std::optional<FormLayout> const& pattern, RGBA colour) {
  // The write text depends on the flag's value, while the read text cannot: a reader whose input
  // ends here does not know yet whether a pattern follows.
  FormLayout layout = primitive<uint8_t>(pattern ? 1 : 0, "PGFColour::initWithReader: failed to deserialise hasPattern",
                                         pattern ? "PGFColour::serialiseTo: failed to serialise true"
                                                 : "PGFColour::serialiseTo: failed to serialise false");
  // Without a pattern nothing stands between the flag and the colour, so the flag alone tells a
  // reader which of the two comes next.
  if (pattern) {
    layout = layout + wrapped(*pattern, {"PGFColour::initWithReader: failed to deserialise pattern", false},
                              {"PGFColour::serialiseTo: failed to serialise pattern", true});
  }
  return layout + chained(colourOf(colour), "PGFColour::initWithReader: failed to deserialise colour",
                          "PGFColour::serialiseTo: failed to serialise colour");
}

// The type of the coordinate parameter decides the stored width, as primitive deduces it; a float
// here would change the form.
inline FormLayout stopForm(double coordinate, RGBA colour) {
  return primitive(coordinate, "PGFColourStop::initWithReader: unable to read coordinate",
                   "PGFColourStop::serialiseTo: unable to write coordinate") +
         chained(colourOf(colour), "PGFColourStop::initWithReader: unable to read from colour",
                 "PGFColourStop::serialiseTo: unable to write from colour");
}

// ---- Graphics state ----

struct FrameForm {
  // The defaults describe a default-made PGFContextFrame, and the round-trip test of the default
  // frame compares against frameForm({}). A changed default in that class needs the same change
  // here.
  bool strokeSet = false;
  bool fillSet = false;
  // Unset stroke is all zeros, alpha included, whereas the fill below starts as opaque black.
  RGBA strokeColour = {0, 0, 0, 0};
  // Held as a finished form and not as RGBA, because a fill may carry a pattern's form in front of
  // its colour.
  FormLayout fillColour = pgfColourForm(std::nullopt, {0, 0, 0, 1});
  // No subpaths, and the pending flag set; once a path has been begun, as in the inner frame of
  // the stack tests, the flag is 0.
  FormLayout path = pathForm({}, true);
  // Both opacities start at 1, fully opaque, and a saved frame takes over the values of the frame
  // below it.
  double fillAlpha = 1;
  double strokeAlpha = 1;
};

// strokeAlpha has to stay the last field: the truncation test of the stack finds the end of each
// frame by searching for its read text. A field added after it would make that test count a frame
// as whole too early.
inline FormLayout frameForm(FrameForm const& frame) {
  return primitive<uint8_t>(frame.strokeSet, "PGFContextFrame::initWithReader: failed to read strokeSet",
                            "PGFContextFrame::serialiseTo: failed to write strokeSet") +
         primitive<uint8_t>(frame.fillSet, "PGFContextFrame::initWithReader: failed to read fillSet",
                            "PGFContextFrame::serialiseTo: failed to write fillSet") +
         chained(colourOf(frame.strokeColour), "PGFContextFrame::initWithReader: failed to read stroke colour",
                 "PGFContextFrame::serialiseTo: failed to write stroke colour") +
         chained(frame.fillColour, "PGFContextFrame::initWithReader: failed to read fill colour",
                 "PGFContextFrame::serialiseTo: failed to write fill colour") +
         chained(frame.path, "PGFContextFrame::initWithReader: failed to read path",
                 "PGFContextFrame::serialiseTo: failed to write path") +
         primitive(frame.fillAlpha, "PGFContextFrame::initWithReader: failed to read fillAlpha",
                   "PGFContextFrame::serialiseTo: failed to write fillAlpha") +
         primitive(frame.strokeAlpha, "PGFContextFrame::initWithReader: failed to read strokeAlpha",
                   "PGFContextFrame::serialiseTo: failed to write strokeAlpha");
}

// Frames go bottom first, so the current frame is the last one. The count takes 8 bytes, and the
// truncation test relies on that: a cut below 8 leaves the old frames in place, a later one keeps
// just those read whole.
inline FormLayout stackForm(std::vector<FrameForm> const& frames) {
  FormLayout layout = primitive<uint64_t>(frames.size(), "PGFContextStack::initWithReader: Failed to read count",
                                          "PGFContextStack::serialiseTo: Failed to write count");
  for (auto const& frame : frames) {
    layout = layout + chained(frameForm(frame), "PGFContextStack::initWithReader: failed to deserialise component",
                              "PGFContextStack::serialiseTo: Failed to write frame");
  }
  return layout;
}

// ---- Commands and pictures ----

// A rule node as nodes store it (id 5), to embed in pictures.
inline FormLayout ruleNodeForm(double width, double height, double grey) {
  // The one grey value fills red, green and blue with alpha 1, so 0.5 is stored as 0.5, 0.5, 0.5,
  // 1.
  return nodeForm(5, primitive(width, "RuleNode::initWithReader: failed to read width",
                               "RuleNode::serialiseNodeTo: failed to write width") +
                         primitive(height, "RuleNode::initWithReader: failed to read height",
                                   "RuleNode::serialiseNodeTo: failed to write height") +
                         chained(colourForm(grey, grey, grey, 1), "RuleNode::initWithReader: failed to reda colour",
                                 "RuleNode::serialiseNodeTo: failed to write colour"));
}

// Every field at the default of a default-made command unless set.
struct CommandForm {
  // The kind and the four choices below are 32-bit, and commandForm lets primitive deduce the
  // width from these members, so their types are part of the stored format.
  int32_t kind = 0;
  // The identity matrix, as nine elements in stored order.
  std::array<double, 9> transform = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t join = 0;
  int32_t cap = 0;
  int32_t blend = 0;
  int32_t gradient = 0;
  XY size = {0, 0};
  // A node is embedded as a finished form, for example from ruleNodeForm; when unset, only its
  // flag of 0 is stored.
  std::optional<FormLayout> node{};
  FormLayout path = pathForm({}, true);
  // The five lists are declared in the order they are stored. A command may fill several of them,
  // and each one keeps its own count.
  std::vector<XY> points{};
  std::vector<bool> bools{};
  std::vector<double> doubles{};
  std::vector<RGBA> colours{};
  std::vector<FormLayout> stops{};
};

inline FormLayout commandForm(CommandForm const& c) {
  // Prefixes of every read and write text in this function. Texts of embedded forms, such as the
  // path or a stop, carry the names of their own classes.
  std::string const r = "PGFPictureCommand::initWithReader: ";
  std::string const w = "PGFPictureCommand::serialiseTo: ";
  // All nine elements share one pair of texts, so a failure names the transform but not the
  // element it stopped in.
  FormLayout transform;
  for (double element : c.transform) {
    transform = transform + primitive(element, r + "failed to read transform", w + "failed to write transform");
  }
  // The order of this sum is the stored order. Moving a term shifts the offset of everything
  // behind it, and with it the message expected for each cut.
  FormLayout layout = primitive(c.kind, r + "failed to read type", w + "failed to write type") + transform +
                      primitive(c.join, r + "failed to read join", w + "failed to write join") +
                      primitive(c.cap, r + "failed to read cap", w + "failed to write cap") +
                      primitive(c.blend, r + "failed to read blend", w + "failed to write blend") +
                      primitive(c.gradient, r + "failed to read gradient", w + "failed to write gradient") +
                      chained(sizeForm(c.size.first, c.size.second), r + "failed to read type",
                              w + "failed to serialise type") +
                      primitive<uint8_t>(c.node ? 1 : 0, r + "failed to read node existence",
                                         w + (c.node ? "failed to write node not nil" : "failed to write node nil"));
  // Mirrors the flag just written: a form added without the flag, or a flag without its form,
  // would misplace all the fields that follow.
  if (c.node) {
    layout = layout + chained(*c.node, r + "failed to deserialise node", w + "failed to serialise node");
  }
  // Unlike the node, the path has no flag in front: an empty one is still stored, as a count of 0
  // and its pending byte.
  layout = layout + chained(c.path, r + "failed to read path", w + "failed to serialise path");
  // An empty list still writes its count, so a default-made command ends in five zero counts.
  layout = layout + primitive<uint64_t>(c.points.size(), r + "failed to read point values size",
                                        w + "failed to serialise point values size");
  for (auto const& p : c.points) {
    layout = layout + chained(pointForm(p.first, p.second), r + "failed to read point value",
                              w + "failed to serialise point value");
  }
  layout = layout + primitive<uint64_t>(c.bools.size(), r + "failed to read bool values size",
                                        w + "failed to serialise bool values size");
  // Each value takes a whole byte. The loop copies into a bool because vector<bool> packs its
  // elements and has no real references to hand out.
  for (bool b : c.bools) {
    layout = layout + primitive<uint8_t>(b ? 1 : 0, r + "failed to read bool value", w + "failed to serialise bool value");
  }
  layout = layout + primitive<uint64_t>(c.doubles.size(), r + "failed to read double values size",
                                        w + "failed to serialise double values size");
  for (double d : c.doubles) {
    layout = layout + primitive(d, r + "failed to read double value", w + "failed to serialise double value");
  }
  layout = layout + primitive<uint64_t>(c.colours.size(), r + "failed to read colour values size",
                                        w + "failed to serialise colour values size");
  // Colours are plain RGBA here and get their form in the loop, while the stops below come as
  // forms already made by stopForm.
  for (auto const& colour : c.colours) {
    layout = layout + chained(colourOf(colour), r + "failed to read colour value", w + "failed to serialise colour value");
  }
  layout = layout + primitive<uint64_t>(c.stops.size(), r + "failed to read stop values size",
                                        w + "failed to serialise stop values size");
  for (auto const& stop : c.stops) {
    layout = layout + chained(stop, r + "failed to read stop value", w + "failed to serialise stop value");
  }
  return layout;
}

// Commands follow the count in drawing list order, each laid out in full with its defaults;
// nothing marks where one ends, so a reader finds the next only by reading every field of the one
// before.
inline FormLayout pictureForm(std::vector<CommandForm> const& commands) {
  FormLayout layout = primitive<uint64_t>(commands.size(), "PGFPicture::initWithReader: failed to read command values size",
                                          "PGFPicture::serialiseTo: failed to serialise command stack size");
  for (auto const& command : commands) {
    layout = layout + chained(commandForm(command), "PGFPicture::initWithReader: failed to read command",
                              "PGFPicture::serialiseTo: failed to serialise command");
  }
  return layout;
}

} // namespace hxt::test
