// hxt::PGFContextStack: the PGF interpreter's graphics state, a stack of hxt::PGFContextFrame
// (fill and stroke colours, their opacities and the path under construction), pushed by "save"
// and "begin", popped by "restore" and "end".
//
// Owned by the interpreter and used only on the engine's run thread; no locks.
//
// States: empty -> one frame: init; n frames -> n + 1: saveState; n -> n - 1 (n > 0):
// restoreState; any -> the frames read: initWithReader. Words that pop more frames than were
// pushed reach the empty state; then currentFrame reports every time it is asked and
// restoreState answers an error, and nothing reads past the stack.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFPath.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

// Binary form: strokeSet (one byte), fillSet (one byte), strokeColour, fillColour, path, then
// fillAlpha and strokeAlpha (doubles), so that the opacities survive an engine snapshot.
class PGFContextFrame {
public:
  double fillAlpha = 1.0;
  double strokeAlpha = 1.0;
  // While false the stroke in use is the box creator's current colour, not strokeColour.
  bool strokeSet = false;
  // While false the fill in use is the box creator's current colour, not fillColour.
  bool fillSet = false;
  // The all-zero colour until one is set.
  hxc::Colour strokeColour;
  // Opaque black, no pattern.
  PGFColour fillColour{hxc::Colour(0.0)};
  PGFPath path;
  // Not part of the binary form (a frame read back has the defaults): the transformation of the
  // open picture since its begin ("concat" words), as PDF's [a b c d e f], and the picture's
  // origin on the page (PDF points from the bottom left corner) when the ship-out told it. With
  // both, pattern tiles are laid as PDF lays them, anchored to the page.
  std::array<double, 6> pictureMatrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  std::optional<hxc::Point> pageOrigin;

  bool operator==(PGFContextFrame const&) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Fields read before a failure stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

// Binary form: the frame count (u64), then the frames, bottom first.
class PGFContextStack {
public:
  // Pushes one default frame; always true.
  bool init();
  // Pushes a copy of the current frame (its path copied, its fill pattern shared); nothing on an
  // empty stack.
  void saveState();
  // Removes the current frame. On an empty stack: the error "PGFContextStack::restoreState:
  // stack empty", and nothing changes.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreState();
  // The current (last) frame; null on an empty stack, after writing "PGFContextStack::
  // currentFrame: stack empty" to hxc::cerr (each time).
  [[nodiscard]] PGFContextFrame* currentFrame();

  [[nodiscard]] std::vector<PGFContextFrame> const& frames() const { return _frames; }

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // When the count is read, the frames are replaced by those read; a frame that fails is not
  // pushed and the frames before it stay. When the count cannot be read, the frames stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  std::vector<PGFContextFrame> _frames;
};

} // namespace hxt
