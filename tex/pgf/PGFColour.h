// hxt::PGFColour, a PGF fill or stroke colour (a plain colour or a tiling pattern), and
// hxt::PGFColourStop, one stop of a shading.
//
// Plain values. Copies of a pattern colour share the pattern, which is never changed once
// declared. No locks: used on the engine's run thread, and read by drawing threads once the
// picture holding them is finished.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class PGFPattern;

// Binary form: hasPattern (one byte, 1 or 0), the pattern when 1, then the colour.
class PGFColour {
public:
  // Plain transparent black (the all-zero colour): the state before reading.
  PGFColour() = default;
  // A plain colour.
  explicit PGFColour(hxc::Colour const& colour) : _colour(colour) {}
  // A pattern, painted in the colour when the pattern is uncoloured.
  PGFColour(std::shared_ptr<PGFPattern> pattern, hxc::Colour const& colour)
      : _pattern(std::move(pattern)), _colour(colour) {}

  [[nodiscard]] hxc::Colour const& colour() const { return _colour; }
  // Null for a plain colour.
  [[nodiscard]] std::shared_ptr<PGFPattern> const& pattern() const { return _pattern; }
  // 0 plain, 1 pattern.
  [[nodiscard]] int type() const { return _pattern ? 1 : 0; }

  // Equal colours, and either no pattern on both sides or equal patterns (shared or not).
  bool operator==(PGFColour const& other) const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // A pattern read is a new object, shared with nothing. It replaces the colour's pattern only
  // once it has been read whole; a failed or absent one leaves no pattern.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  std::shared_ptr<PGFPattern> _pattern;
  hxc::Colour _colour;
};

// Binary form: coordinate (double), then the colour.
class PGFColourStop {
public:
  // Coordinate 0, opaque black.
  PGFColourStop() : _colour(hxc::Colour::black()) {}
  PGFColourStop(double coordinate, hxc::Colour const& colour)
      : _coordinate(coordinate), _colour(colour) {}

  // The stop's place along the shading's axis or radius.
  [[nodiscard]] double coordinate() const { return _coordinate; }
  [[nodiscard]] hxc::Colour const& colour() const { return _colour; }

  bool operator==(PGFColourStop const& other) const {
    return _coordinate == other._coordinate && _colour == other._colour;
  }

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  double _coordinate = 0.0;
  hxc::Colour _colour;
};

} // namespace hxt
