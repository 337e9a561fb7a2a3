// hxt::PGFPath, hxt::PGFSubPath and hxt::PGFPathComponent: building, measuring, naming and the
// binary forms.
#include "tex/pgf/PGFPath.h"

#include <algorithm>
#include <cassert>
#include <locale>
#include <sstream>

#include "common/core/Reader.h"
#include "common/core/Writer.h"
#include "tex/nodes/NodeFieldIO.h"

namespace hxt {

namespace {

// Builds PGF paths as nested values and turns them into a bounding box, a text key and a binary
// form. Drawing calls on the path pass through one private selector, which opens a sub-path when
// the pending flag asks for it, and the sub-path then appends a component. Closing or discarding
// sets that flag again, so the flag and the sub-path list have to change together. Writing and
// reading descend from path to sub-path to component, with counts ahead of the items, and stop at
// the first error; each reader must take fields in exactly the order its writer put them.
PGFPathComponent component(PGFPathComponentType type, hxc::Point const& pos = {},
                           hxc::Point const& cp1 = {}, hxc::Point const& cp2 = {}) {
  // Points the caller leaves out keep their default value. They still matter, because the
  // defaulted equality compares them and the binary form stores them for every type.
  PGFPathComponent result;
  result.type = type;
  result.pos = pos;
  result.cp1 = cp1;
  result.cp2 = cp2;
  return result;
}

// The point's own failure is not part of the stored texts of these fields.
std::shared_ptr<hxc::BaseError<>> readPointPlain(hxc::Point& point, hxc::Reader& reader,
                                                 char const* failure) {
  return point.initWithReader(reader) ? hxc::makeError(failure) : nullptr;
}

} // namespace

// ---- PGFPathComponent ----

std::shared_ptr<hxc::BaseError<>> PGFPathComponent::serialiseTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writePlain(static_cast<std::uint64_t>(type), writer,
                                      "PGFPathComponent::serialiseTo: failed to write type")) {
    return error;
  }
  // The control points go out before the end point, although pos is declared first in the class.
  // Reordering these writes without the matching reads would swap the points of every stored
  // curve.
  if (auto error = nodeio::writeDroppingCause(cp1, writer,
                                              "PGFPathComponent::serialiseTo: failed to write cp1")) {
    return error;
  }
  if (auto error = nodeio::writeDroppingCause(cp2, writer,
                                              "PGFPathComponent::serialiseTo: failed to write cp2")) {
    return error;
  }
  return nodeio::writeDroppingCause(pos, writer, "PGFPathComponent::serialiseTo: failed to write pos");
}

// Reads straight into the members, so a failure part way leaves the earlier fields changed.
// PGFSubPath copes by appending a component only after its whole read succeeded.
std::shared_ptr<hxc::BaseError<>> PGFPathComponent::initWithReader(hxc::Reader& reader) {
  std::uint64_t rawType = 0;
  if (auto error = nodeio::readPlain(rawType, reader,
                                     "PGFPathComponent::initWithReader: failed to read type")) {
    return error;
  }
  // The enum has a fixed 64-bit underlying type, so the cast is defined for every stored value: a
  // 7 stays 7 and is written back as 7.
  type = static_cast<PGFPathComponentType>(rawType);
  if (auto error = readPointPlain(cp1, reader, "PGFPathComponent::initWithReader: failed to read cp1")) {
    return error;
  }
  if (auto error = readPointPlain(cp2, reader, "PGFPathComponent::initWithReader: failed to read cp2")) {
    return error;
  }
  return readPointPlain(pos, reader, "PGFPathComponent::initWithReader: failed to read pos");
}

// ---- PGFSubPath ----

void PGFSubPath::moveTo(hxc::Point const& point) {
  _components.push_back(component(PGFPathComponentType::MoveTo, point));
}

void PGFSubPath::lineTo(hxc::Point const& point) {
  _components.push_back(component(PGFPathComponentType::LineTo, point));
}

// The end point comes first in the parameters, whereas the binary form and the saved text put both
// control points before it.
void PGFSubPath::curveTo(hxc::Point const& end, hxc::Point const& cp1, hxc::Point const& cp2) {
  _components.push_back(component(PGFPathComponentType::CurveTo, end, cp1, cp2));
}

// A close carries no position of its own: pos stays at its default and is not the start of the
// sub-path, so code that walks components must not read it as a point.
void PGFSubPath::close() { _components.push_back(component(PGFPathComponentType::Close)); }

// The count goes first because nothing marks the end of the list. Three components take 8 + 3 · 56
// = 176 bytes.
std::shared_ptr<hxc::BaseError<>> PGFSubPath::serialiseTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writePlain(static_cast<std::uint64_t>(_components.size()), writer,
                                      "PGFSubPath::serialiseTo: Failed to write type")) {
    return error;
  }
  for (auto const& each : _components) {
    if (auto error = nodeio::writeChained(each, writer,
                                          "PGFSubPath::serialiseTo: failed to serialise component")) {
      return error;
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> PGFSubPath::initWithReader(hxc::Reader& reader) {
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(count, reader, "PGFSubPath::initWithReader: Failed to read type")) {
    return error;
  }
  // The count comes from the input: nothing is reserved from it, and a count larger than the
  // input holds fails when the bytes run out.
  for (std::uint64_t index = 0; index < count; ++index) {
    // A fresh component for each round, so nothing carries over from the previous one and a
    // half-read one is dropped on failure.
    PGFPathComponent each;
    if (auto error = nodeio::readChained(each, reader,
                                         "PGFSubPath::initWithReader: failed to deserialise component")) {
      return error;
    }
    _components.push_back(each);
  }
  return nullptr;
}

// ---- PGFPath ----

PGFSubPath& PGFPath::subPathForNextComponent() {
  // A sub-path is created only when a component needs it, so a path ending in a close has no empty
  // sub-path behind it. After move, line, close there is one sub-path; the second appears with the
  // next move. The reference returned is good only until _subPaths grows or is cleared, so callers
  // use it at once.
  if (_pendingBeginPath) {
    _subPaths.emplace_back();
    _pendingBeginPath = false;
  }
  // Calling back() on an empty vector is undefined, so this line relies on a false flag meaning
  // that a sub-path exists.
  return _subPaths.back();
}

void PGFPath::moveTo(hxc::Point const& point) { subPathForNextComponent().moveTo(point); }

void PGFPath::lineTo(hxc::Point const& point) { subPathForNextComponent().lineTo(point); }

void PGFPath::curveTo(hxc::Point const& end, hxc::Point const& cp1, hxc::Point const& cp2) {
  subPathForNextComponent().curveTo(end, cp1, cp2);
}

void PGFPath::closeSubpath() {
  subPathForNextComponent().close();
  // Set after the close is appended: set earlier, the close would land in a new sub-path instead
  // of ending the current one.
  _pendingBeginPath = true;
}

void PGFPath::discard() {
  // Clearing the list without raising the flag would send the next component to the back of an
  // empty vector.
  _subPaths.clear();
  _pendingBeginPath = true;
}

PGFSubPath const& PGFPath::subpathAtIndex(std::uint64_t index) const {
  assert(index < _subPaths.size());
  return _subPaths[index];
}

hxc::Rect PGFPath::boundingBox() const {
  // Tells "no point yet" from a point at the origin. Starting from the zeros instead would pull
  // (0, 0) into every box: points (5, 5) and (7, 8) must give Rect(5, 5, 2, 3).
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  auto include = [&](hxc::Point const& point) {
    if (!any) {
      minX = maxX = point.x;
      minY = maxY = point.y;
      any = true;
      return;
    }
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  };
  for (auto const& subPath : _subPaths) {
    for (auto const& each : subPath.components()) {
      switch (each.type) {
      case PGFPathComponentType::CurveTo:
        include(each.cp1);
        include(each.cp2);
        include(each.pos);
        break;
      case PGFPathComponentType::MoveTo:
      case PGFPathComponentType::LineTo:
        include(each.pos);
        break;
      default:
        break;
      }
    }
  }
  // The rectangle takes an origin and a size, not two corners: a move to (1, 2) and a line to (4,
  // -1) give Rect(1, -1, 3, 3).
  return hxc::Rect(minX, minY, maxX - minX, maxY - minY);
}

hxc::String PGFPath::saveString() const {
  std::ostringstream text;
  // Without the classic locale, a global locale could write decimal commas or group digits, and
  // the same path would get a different key.
  text.imbue(std::locale::classic());
  // The dash is both separator and minus sign, so a line to (-3, 4) reads "line--3-4-". The
  // stream's default precision keeps six significant digits: 1234.5678 becomes 1234.57, and paths
  // differing only beyond that share one text.
  auto point = [&text](hxc::Point const& p) { text << p.x << "-" << p.y << "-"; };
  for (auto const& subPath : _subPaths) {
    for (auto const& each : subPath.components()) {
      switch (each.type) {
      case PGFPathComponentType::MoveTo:
        text << "moveto-";
        point(each.pos);
        break;
      case PGFPathComponentType::LineTo:
        text << "line-";
        point(each.pos);
        break;
      case PGFPathComponentType::CurveTo:
        text << "curve-";
        point(each.cp1);
        point(each.cp2);
        point(each.pos);
        break;
      case PGFPathComponentType::Close:
        text << "close-";
        break;
      }
    }
  }
  return hxc::String(text.str());
}

std::shared_ptr<hxc::BaseError<>> PGFPath::serialiseTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writePlain(static_cast<std::uint64_t>(_subPaths.size()), writer,
                                      "PGFPath::serialiseTo: Failed to write type")) {
    return error;
  }
  for (auto const& subPath : _subPaths) {
    if (auto error = nodeio::writeChained(subPath, writer,
                                          "PGFPath::serialiseTo: failed to serialise subpath")) {
      return error;
    }
  }
  // Keeping the flag lets a path stored in mid-construction go on where it was: after move and
  // line it is false, and a line added after reading joins the same sub-path.
  return nodeio::writePlain(_pendingBeginPath, writer,
                            "PGFPath::serialiseTo: Failed to write pending begin path");
}

std::shared_ptr<hxc::BaseError<>> PGFPath::initWithReader(hxc::Reader& reader) {
  // Starting from the discarded state also covers failures below: the flag is still true then, so
  // a later component opens a new sub-path rather than extending the last one read.
  discard();
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(count, reader, "PGFPath::initWithReader: Failed to read type")) {
    return error;
  }
  for (std::uint64_t index = 0; index < count; ++index) {
    PGFSubPath subPath;
    if (auto error = nodeio::readChained(subPath, reader,
                                         "PGFPath::initWithReader: failed to deserialise subpath")) {
      return error;
    }
    _subPaths.push_back(std::move(subPath));
  }
  bool pending = true;
  if (auto error = nodeio::readPlain(pending, reader,
                                     "PGFPath::initWithReader: failed to deserialise pending begin path")) {
    return error;
  }
  // A path read as "no pending sub-path" but holding none would have nowhere to put its next
  // component: keep the invariant by treating it as pending.
  _pendingBeginPath = pending || _subPaths.empty();
  return nullptr;
}

} // namespace hxt
