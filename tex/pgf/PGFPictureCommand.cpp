// hxt::PGFPictureCommand: the kinds' constructors, replay on a picture output and the binary
// form.
#include "tex/pgf/PGFPictureCommand.h"

#include <utility>

#include "common/core/Reader.h"
#include "common/core/Writer.h"
#include "tex/nodes/Node.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/PGFPictureOutput.h"

namespace hxt {

// ---- Constructors of the kinds ----

PGFPictureCommand PGFPictureCommand::ofKind(PGFPictureCommandKind kind) {
  // The other make functions start from here, so the fields their kind does not use keep the
  // defaults given in the class. serialiseTo still writes those unused fields, which is why they
  // need settled values.
  PGFPictureCommand command;
  command.kind = kind;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeTransform(Transform const& transform) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::Transform);
  // Only the transform field matters for this kind; a soft mask uses the same field for placing
  // its box.
  command.transform = transform;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeLineJoin(PGFLineJoin join) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::LineJoin);
  command.join = join;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeLineCap(PGFLineCap cap) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::LineCap);
  command.cap = cap;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeLineWidth(double width) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::LineWidth);
  // A single number is kept as a one-element list, and execute takes it back from index 0. The
  // mitre limit and the alpha are stored in the same way, so only the kind tells the three apart.
  command.doubleValues = {width};
  return command;
}

PGFPictureCommand PGFPictureCommand::makeMitreLimit(double limit) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::MitreLimit);
  command.doubleValues = {limit};
  return command;
}

PGFPictureCommand PGFPictureCommand::makeFillStrokeClip(PGFPath const& path, bool fill,
                                                        bool stroke, bool clip, bool evenOdd,
                                                        hxc::Colour const& fillColour,
                                                        hxc::Colour const& strokeColour) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::FillStrokeClip);
  command.path = path;
  // The positions are the contract with execute, which passes indices 0 to 3 on as fill, stroke,
  // clip and even-odd. Changing the order here would also change the meaning of pictures already
  // stored.
  command.boolValues = {fill, stroke, clip, evenOdd};
  // Both colours are stored even when fill or stroke is false, because execute asks for two
  // colours before it draws the path at all.
  command.colourValues = {fillColour, strokeColour};
  return command;
}

PGFPictureCommand PGFPictureCommand::makeLineDash(std::vector<double> const& pattern,
                                                  double phase) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::LineDash);
  command.doubleValues = pattern;
  // The phase is appended after the pattern so that one list holds both. Pattern 3, 2 with phase 1
  // is stored as 3, 2, 1, and an empty pattern leaves the phase alone in the list.
  command.doubleValues.push_back(phase);
  return command;
}

PGFPictureCommand PGFPictureCommand::makeEmbeddedNode(std::shared_ptr<Node> node) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::EmbeddedNode);
  // The command takes a share in the node and keeps it alive as long as any copy of the command
  // exists. A null node is accepted here and skipped on replay.
  command.node = std::move(node);
  return command;
}

PGFPictureCommand PGFPictureCommand::makeBlendMode(PGFBlendMode blend) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::BlendMode);
  command.blend = blend;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeAlpha(double alpha) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::Alpha);
  command.doubleValues = {alpha};
  return command;
}

PGFPictureCommand PGFPictureCommand::makeBeginTransparency(bool first, bool second) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::BeginTransparency);
  // Neither flag is interpreted here; they are only handed on to the output in this order.
  command.boolValues = {first, second};
  return command;
}

PGFPictureCommand PGFPictureCommand::makeGradient(std::vector<PGFColourStop> stops,
                                                  hxc::Size const& size, GradientType type) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::Gradient);
  // The stops come in by value and are moved, so a caller that passes a temporary or moves its own
  // list avoids a copy.
  command.stopValues = std::move(stops);
  command.size = size;
  command.gradientType = type;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeRadialGradient(std::vector<PGFColourStop> stops,
                                                        hxc::Point const& firstCentre,
                                                        double firstRadius,
                                                        hxc::Point const& secondCentre,
                                                        double secondRadius) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::RadialGradient);
  command.stopValues = std::move(stops);
  // Centres and radii sit in separate lists and are matched by index: point 0 belongs with double
  // 0, point 1 with double 1.
  command.pointValues = {firstCentre, secondCentre};
  command.doubleValues = {firstRadius, secondRadius};
  return command;
}

PGFPictureCommand PGFPictureCommand::makeSoftMask(std::shared_ptr<Node> box, Transform const& transform) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::SoftMask);
  // The box shares the node field with embedded nodes, so the kind decides whether it is drawn as
  // content or used as a mask.
  command.node = std::move(box);
  command.transform = transform;
  return command;
}

PGFPictureCommand PGFPictureCommand::makeFunctionalShading(hxc::Rect const& domain, std::size_t components,
                                                           std::vector<hxc::Point> program) {
  PGFPictureCommand command = ofKind(PGFPictureCommandKind::FunctionalShading);
  // The domain is stored as its edges rather than as origin and size, followed by the component
  // count as a double. An origin of (10, 20) with width 100 and height 50 and three components
  // becomes 10, 110, 20, 70, 3.
  command.doubleValues = {domain.origin.x, domain.origin.x + domain.size.width, domain.origin.y,
                          domain.origin.y + domain.size.height, double(components)};
  // The program travels in the point list, so the binary form needs no list of its own for it.
  command.pointValues = std::move(program);
  return command;
}

// ---- Replay ----

void PGFPictureCommand::execute(PGFPictureOutput& output) const {
  // Taken once for the length checks below. A list read from stored data can have any length, and
  // indexing past its end would be undefined behaviour.
  std::size_t const doubles = doubleValues.size();
  // There is no default branch: a number outside the enumeration matches no case and the function
  // returns without calling the output.
  switch (kind) {
  case PGFPictureCommandKind::BeginPicture:
    output.beginPicture();
    break;
  case PGFPictureCommandKind::EndPicture:
    output.endPicture();
    break;
  case PGFPictureCommandKind::SaveState:
    output.savePictureState();
    break;
  case PGFPictureCommandKind::RestoreState:
    output.restorePictureState();
    break;
  case PGFPictureCommandKind::Transform:
    output.pictureTransform(transform);
    break;
  case PGFPictureCommandKind::LineJoin:
    output.pictureSetLineJoin(join);
    break;
  case PGFPictureCommandKind::LineCap:
    output.pictureSetLineCap(cap);
    break;
  case PGFPictureCommandKind::LineWidth:
    if (doubles >= 1) {
      output.pictureSetLineWidth(doubleValues[0]);
    }
    break;
  case PGFPictureCommandKind::MitreLimit:
    if (doubles >= 1) {
      output.pictureSetMitreLimit(doubleValues[0]);
    }
    break;
  case PGFPictureCommandKind::FillStrokeClip:
    // Both lists are checked before either is indexed, so a command short of one flag or one
    // colour is skipped whole. Extra elements are ignored.
    if (boolValues.size() >= 4 && colourValues.size() >= 2) {
      output.pictureFillStrokeClip(path, boolValues[0], boolValues[1], boolValues[2],
                                   boolValues[3], colourValues[0], colourValues[1]);
    }
    break;
  case PGFPictureCommandKind::LineDash:
    // At least the phase must be there: on an empty list both end() - 1 and back() would be
    // undefined.
    if (doubles >= 1) {
      // Everything before the last element is the pattern. From 3, 2, 1 this takes 3, 2 and leaves
      // 1 as the phase; a list holding just the phase gives an empty pattern.
      std::vector<double> const pattern(doubleValues.begin(), doubleValues.end() - 1);
      output.pictureSetLineDash(pattern, doubleValues.back());
    }
    break;
  case PGFPictureCommandKind::EmbeddedNode:
    if (node) {
      // The save and restore keep state changes made while drawing the node from reaching the
      // commands that follow. Both stand inside the null check, so a skipped node leaves the
      // output's state stack untouched.
      output.savePictureState();
      output.pictureDrawEmbeddedNode(node);
      output.restorePictureState();
    }
    break;
  case PGFPictureCommandKind::BlendMode:
    output.pictureBlendMode(blend);
    break;
  case PGFPictureCommandKind::Alpha:
    if (doubles >= 1) {
      output.pictureSetAlpha(doubleValues[0]);
    }
    break;
  case PGFPictureCommandKind::BeginTransparency:
    // Always opened, so that the group's end (kind 15, which carries nothing) stays paired.
    output.pictureBeginTransparency(boolValues.size() > 0 && boolValues[0],
                                    boolValues.size() > 1 && boolValues[1]);
    break;
  case PGFPictureCommandKind::EndTransparency:
    output.pictureEndTransparency();
    break;
  case PGFPictureCommandKind::Gradient:
    // The stops are passed on without a length check, so the output may be given an empty list.
    output.pictureGradient(stopValues, size, gradientType);
    break;
  case PGFPictureCommandKind::RadialGradient:
    // Two lists are indexed here, so both lengths count; the stops, which are handed over as a
    // whole, are not checked.
    if (pointValues.size() >= 2 && doubles >= 2) {
      output.pictureRadialGradient(stopValues, pointValues[0], doubleValues[0], pointValues[1],
                                   doubleValues[1]);
    }
    break;
  case PGFPictureCommandKind::FunctionalShading:
    // Four domain edges and the component count make five. The point list is not checked, so the
    // output may receive an empty program.
    if (doubles >= 5) {
      // Turns the stored edges back into origin and size: 10, 110, 20, 70 gives origin (10, 20),
      // width 110 - 10 = 100 and height 70 - 20 = 50. The component count becomes 1 or 4 only on
      // an exact match, and any other value, such as 2, is passed as 3.
      output.pictureFunctionalShading(
          hxc::Rect(doubleValues[0], doubleValues[2], doubleValues[1] - doubleValues[0],
                    doubleValues[3] - doubleValues[2]),
          doubleValues[4] == 1.0 ? 1 : doubleValues[4] == 4.0 ? 4 : 3, pointValues);
    }
    break;
  case PGFPictureCommandKind::SoftMask:
    // Unlike an embedded node, the mask is not wrapped in a save and restore, because it has to
    // stay in force for the commands after it. Its extent is therefore bounded by the save and
    // restore commands recorded around it.
    if (node) {
      output.pictureSoftMask(node, transform);
    }
    break;
  }
}

// ---- Binary form ----

namespace {

using ErrorPtr = std::shared_ptr<hxc::BaseError<>>;

// A list as a u64 count and its elements, each written by `element`.
template <typename T, typename WriteElement>
ErrorPtr writeList(std::vector<T> const& values, hxc::Writer& writer, char const* countFailure,
                   WriteElement element) {
  // The cast fixes the count at 64 bits, so the stored form does not depend on the width of size_t
  // on the platform.
  if (auto error = nodeio::writePlain(static_cast<std::uint64_t>(values.size()), writer, countFailure)) {
    return error;
  }
  for (auto const& value : values) {
    // The element writer returns null on success, so a non-null pointer ends the list at once.
    // What has been written up to then stays in the writer.
    if (auto error = element(value)) {
      return error;
    }
  }
  return nullptr;
}

// The count comes from the input: nothing is reserved from it, and the list grows only as
// elements are actually read, so a count larger than the input fails when the bytes run out.
template <typename T, typename ReadElement>
ErrorPtr readList(std::vector<T>& values, hxc::Reader& reader, char const* countFailure,
                  ReadElement element) {
  // Emptied before the count is read, so a failed count leaves the list empty rather than with its
  // old elements.
  values.clear();
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(count, reader, countFailure)) {
    return error;
  }
  for (std::uint64_t index = 0; index < count; ++index) {
    // Each element starts value-initialised and joins the list only once it has been read whole; a
    // failure part way keeps the earlier elements and drops this one.
    T value{};
    if (auto error = element(value)) {
      return error;
    }
    values.push_back(value);
  }
  return nullptr;
}

// Every enumeration goes out as a 32-bit signed integer, whatever its own underlying type, so
// readEnum can read them all the same way.
template <typename E>
ErrorPtr writeEnum(E value, hxc::Writer& writer, char const* failure) {
  return nodeio::writePlain(static_cast<std::int32_t>(value), writer, failure);
}

// The number is read into a separate variable first, so a failed read leaves the target as it was.
// No range check is made: a kind of 42 is kept as 42, replays as nothing and is written back as
// 42.
template <typename E>
ErrorPtr readEnum(E& value, hxc::Reader& reader, char const* failure) {
  std::int32_t raw = 0;
  if (auto error = nodeio::readPlain(raw, reader, failure)) {
    return error;
  }
  value = static_cast<E>(raw);
  return nullptr;
}

} // namespace

// All fields are written for every kind, used or not, so a reader can follow one fixed layout
// without looking at the kind. The order must match initWithReader step for step, since no field
// carries a name or tag.
std::shared_ptr<hxc::BaseError<>> PGFPictureCommand::serialiseTo(hxc::Writer& writer) const {
  ErrorPtr error;
  // Each operand assigns its result to error and tests it, and || stops at the first non-null one.
  // The operands are thus both the order of the fields in the output and the guarantee that
  // nothing is written after a failure.
  if ((error = writeEnum(kind, writer, "PGFPictureCommand::serialiseTo: failed to write type")) ||
      (error = nodeio::writeDroppingCause(transform, writer,
                                          "PGFPictureCommand::serialiseTo: failed to write transform")) ||
      (error = writeEnum(join, writer, "PGFPictureCommand::serialiseTo: failed to write join")) ||
      (error = writeEnum(cap, writer, "PGFPictureCommand::serialiseTo: failed to write cap")) ||
      (error = writeEnum(blend, writer, "PGFPictureCommand::serialiseTo: failed to write blend")) ||
      (error = writeEnum(gradientType, writer, "PGFPictureCommand::serialiseTo: failed to write gradient")) ||
      (error = nodeio::writeChained(size, writer, "PGFPictureCommand::serialiseTo: failed to serialise type"))) {
    return error;
  }
  // The byte before the node tells the reader whether a node follows. Without it, the path's bytes
  // could not be told from those of a node.
  if (node) {
    if ((error = nodeio::writePlain(uint8_t{1}, writer,
                                    "PGFPictureCommand::serialiseTo: failed to write node not nil")) ||
        (error = nodeio::writeChained(*node, writer, "PGFPictureCommand::serialiseTo: failed to serialise node"))) {
      return error;
    }
  } else if ((error = nodeio::writePlain(uint8_t{0}, writer,
                                         "PGFPictureCommand::serialiseTo: failed to write node nil"))) {
    return error;
  }
  // The path is written even when empty, as the reader expects one after the node part for every
  // kind.
  if ((error = nodeio::writeChained(path, writer, "PGFPictureCommand::serialiseTo: failed to serialise path"))) {
    return error;
  }
  return writeLists(writer);
}

// Continues the record right after the path. Points, bools, doubles, colours and stops follow in
// that order, and readLists must take them back in the same one. An empty list still writes its
// count of 0.
std::shared_ptr<hxc::BaseError<>> PGFPictureCommand::writeLists(hxc::Writer& writer) const {
  ErrorPtr error;
  if ((error = writeList(pointValues, writer,
                         "PGFPictureCommand::serialiseTo: failed to serialise point values size",
                         [&writer](hxc::Point const& value) {
                           return nodeio::writeChained(
                               value, writer, "PGFPictureCommand::serialiseTo: failed to serialise point value");
                         })) ||
      (error = writeList(boolValues, writer,
                         "PGFPictureCommand::serialiseTo: failed to serialise bool values size",
                         [&writer](bool value) {
                           // Iterating a const std::vector<bool> yields plain bool values, so the
                           // shared writeList serves for the flags too.
                           return nodeio::writePlain(
                               value, writer, "PGFPictureCommand::serialiseTo: failed to serialise bool value");
                         })) ||
      (error = writeList(doubleValues, writer,
                         "PGFPictureCommand::serialiseTo: failed to serialise double values size",
                         [&writer](double value) {
                           return nodeio::writePlain(
                               value, writer, "PGFPictureCommand::serialiseTo: failed to serialise double value");
                         })) ||
      (error = writeList(colourValues, writer,
                         "PGFPictureCommand::serialiseTo: failed to serialise colour values size",
                         [&writer](hxc::Colour const& value) {
                           return nodeio::writeChained(
                               value, writer, "PGFPictureCommand::serialiseTo: failed to serialise colour value");
                         }))) {
    return error;
  }
  // The last list needs no further test; its result, null or an error, is the result of the whole
  // command.
  return writeList(stopValues, writer, "PGFPictureCommand::serialiseTo: failed to serialise stop values size",
                   [&writer](PGFColourStop const& value) {
                     return nodeio::writeChained(
                         value, writer, "PGFPictureCommand::serialiseTo: failed to serialise stop value");
                   });
}

// Mirrors serialiseTo field by field. A failure returns at once and leaves the command partly
// filled, so the caller should discard it, as PGFPicture::initWithReader does by adding a command
// only after a successful read.
std::shared_ptr<hxc::BaseError<>> PGFPictureCommand::initWithReader(hxc::Reader& reader) {
  ErrorPtr error;
  if ((error = readEnum(kind, reader, "PGFPictureCommand::initWithReader: failed to read type"))) {
    return error;
  }
  // A non-null result means failure. The transform's own error is replaced by this message and not
  // attached as a cause, whereas a node error below is passed along.
  if (transform.initWithReader(reader)) {
    return hxc::makeError("PGFPictureCommand::initWithReader: failed to read transform");
  }
  // Declared ahead of the chain because the chain's last operand fills it from the byte
  // serialiseTo writes as 1 or 0.
  bool hasNode = false;
  if ((error = readEnum(join, reader, "PGFPictureCommand::initWithReader: failed to read join")) ||
      (error = readEnum(cap, reader, "PGFPictureCommand::initWithReader: failed to read cap")) ||
      (error = readEnum(blend, reader, "PGFPictureCommand::initWithReader: failed to read blend")) ||
      (error = readEnum(gradientType, reader, "PGFPictureCommand::initWithReader: failed to read gradient")) ||
      (error = nodeio::readChained(size, reader, "PGFPictureCommand::initWithReader: failed to read type")) ||
      (error = nodeio::readPlain(hasNode, reader,
                                 "PGFPictureCommand::initWithReader: failed to read node existence"))) {
    return error;
  }
  // Dropped before the flag is looked at, so the command ends without a node both when none is
  // stored and when reading one fails.
  node.reset();
  if (hasNode) {
    // Node reading counts its own nesting, through pictures too, so a picture embedding boxes
    // that embed pictures cannot recurse without end.
    auto [read, nodeError] = Node::deserialiseFromReader(reader);
    if (nodeError) {
      return hxc::makeError("PGFPictureCommand::initWithReader: failed to deserialise node", nodeError);
    }
    // Reached only without an error, so a node from a failed read is never kept.
    node = std::move(read);
  }
  // Read whether or not a node was present, matching the unconditional write in serialiseTo.
  if ((error = nodeio::readChained(path, reader, "PGFPictureCommand::initWithReader: failed to read path"))) {
    return error;
  }
  return readLists(reader);
}

// Reads the lists in the order writeLists put them out. Each count says where its list ends and
// the next begins, so swapping two reads would take one list's bytes for another's.
std::shared_ptr<hxc::BaseError<>> PGFPictureCommand::readLists(hxc::Reader& reader) {
  ErrorPtr error;
  if ((error = readList(pointValues, reader, "PGFPictureCommand::initWithReader: failed to read point values size",
                        [&reader](hxc::Point& value) {
                          return nodeio::readChained(
                              value, reader, "PGFPictureCommand::initWithReader: failed to read point value");
                        }))) {
    return error;
  }
  // std::vector<bool> hands out proxies rather than references, so its flags are read apart.
  boolValues.clear();
  std::uint64_t boolCount = 0;
  if ((error = nodeio::readPlain(boolCount, reader,
                                 "PGFPictureCommand::initWithReader: failed to read bool values size"))) {
    return error;
  }
  // Follows the same rule as readList: the list grows by one flag per successful read, so a count
  // of 4 with input for only two flags ends in an error with two flags kept.
  for (std::uint64_t index = 0; index < boolCount; ++index) {
    bool value = false;
    if ((error = nodeio::readPlain(value, reader, "PGFPictureCommand::initWithReader: failed to read bool value"))) {
      return error;
    }
    boolValues.push_back(value);
  }
  // Doubles and colours come after the flags, so this chain may start only once all the flags have
  // been read.
  if ((error = readList(doubleValues, reader, "PGFPictureCommand::initWithReader: failed to read double values size",
                        [&reader](double& value) {
                          return nodeio::readPlain(
                              value, reader, "PGFPictureCommand::initWithReader: failed to read double value");
                        })) ||
      (error = readList(colourValues, reader, "PGFPictureCommand::initWithReader: failed to read colour values size",
                        [&reader](hxc::Colour& value) {
                          return nodeio::readChained(
                              value, reader, "PGFPictureCommand::initWithReader: failed to read colour value");
                        }))) {
    return error;
  }
  // The stops close the record. After a success the reader stands at the next command of the
  // picture, if there is one.
  return readList(stopValues, reader, "PGFPictureCommand::initWithReader: failed to read stop values size",
                  [&reader](PGFColourStop& value) {
                    return nodeio::readChained(
                        value, reader, "PGFPictureCommand::initWithReader: failed to read stop value");
                  });
}

} // namespace hxt
