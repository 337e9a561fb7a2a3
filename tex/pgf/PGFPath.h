// hxt::PGFPath: a PGF path under construction or recorded in a picture, as sub-paths of move,
// line, curve and close components (hxt::PGFSubPath, hxt::PGFPathComponent).
//
// Plain values: copying a path copies its sub-paths. No locks; the interpreter builds a path on
// the engine's run thread, and a path recorded in a finished picture is only read, by any number
// of drawing threads at once.
//
// Invariant: while pendingBeginPath() is false there is at least one sub-path, and the next
// component goes into the last one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

// Stored as an unsigned 64-bit value. A value read from damaged data that is none of these is
// kept as it is; it adds nothing to bounding boxes or path texts.
enum class PGFPathComponentType : std::uint64_t {
  MoveTo = 0,
  LineTo = 1,
  CurveTo = 2,
  Close = 3,
};

// Binary form, 56 bytes: type (u64), cp1, cp2, pos (each x, y as doubles).
class PGFPathComponent {
public:
  PGFPathComponentType type = PGFPathComponentType::MoveTo;
  // The end point of a move, line or curve.
  hxc::Point pos;
  // The control points of a curve; (0, 0) for every other type.
  hxc::Point cp1;
  hxc::Point cp2;

  bool operator==(PGFPathComponent const&) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

// Binary form: the component count (u64), then each component.
class PGFSubPath {
public:
  void moveTo(hxc::Point const& point);
  void lineTo(hxc::Point const& point);
  void curveTo(hxc::Point const& end, hxc::Point const& cp1, hxc::Point const& cp2);
  void close();

  [[nodiscard]] std::vector<PGFPathComponent> const& components() const { return _components; }

  bool operator==(PGFSubPath const&) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Appends the components read to those the sub-path already has (readers give it an empty one).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  std::vector<PGFPathComponent> _components;
};

// Binary form: the sub-path count (u64), each sub-path, then the pending-begin-path flag (one
// byte).
class PGFPath {
public:
  // Pending begin path, no sub-paths.
  PGFPath() = default;

  // Each appends one component, opening a new sub-path first when one is pending; a close
  // leaves the next component pending a new sub-path. So a move in the middle of an open
  // sub-path stays in it, and a close on a fresh path makes a sub-path holding only the close.
  void moveTo(hxc::Point const& point);
  void lineTo(hxc::Point const& point);
  void curveTo(hxc::Point const& end, hxc::Point const& cp1, hxc::Point const& cp2);
  void closeSubpath();
  // No sub-paths, pending begin path.
  void discard();

  [[nodiscard]] bool pendingBeginPath() const { return _pendingBeginPath; }
  [[nodiscard]] std::uint64_t numberOfSubPaths() const { return _subPaths.size(); }
  // The index must lie below numberOfSubPaths (asserted in debug builds).
  [[nodiscard]] PGFSubPath const& subpathAtIndex(std::uint64_t index) const;
  [[nodiscard]] std::vector<PGFSubPath> const& subPaths() const { return _subPaths; }

  // The smallest rectangle holding every end point and control point (control points count, so
  // a curve's box may be larger than the curve); (0, 0, 0, 0) when there is no such point.
  [[nodiscard]] hxc::Rect boundingBox() const;
  // The geometry as text, the key under which the frozen text-selection record stores the path:
  // "moveto-x-y-", "line-x-y-", "curve-cp1x-cp1y-cp2x-cp2y-x-y-", "close-" per component, each
  // number as a default stream writes a double. Stored keys depend on it: never change its form.
  [[nodiscard]] hxc::String saveString() const;

  bool operator==(PGFPath const&) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Replaces the sub-paths with those read; on failure the sub-paths read so far stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  PGFSubPath& subPathForNextComponent();

  bool _pendingBeginPath = true;
  std::vector<PGFSubPath> _subPaths;
};

} // namespace hxt
