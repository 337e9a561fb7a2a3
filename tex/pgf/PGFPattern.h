// hxt::PGFPattern: a declared PGF tiling pattern (the driver code of one tile, repeated over the
// area it fills), with the tile grid of a fill, and hxt::PGFTilingBudget, which bounds the work
// of pattern fills.
//
// A pattern is built on the engine's run thread and shared, read-only, by fill colours and the
// interpreter's pattern table. The budget belongs to the interpreter and its thread. No locks.
//
// The pattern's code runs again for every tile, and may itself fill with a pattern, so a fill is
// a loop and a nested fill a recursion driven by the document. Three guards keep both finite:
//   1. a pattern's step is positive and finite (init refuses any other; so does reading);
//   2. one fill covers at most PGFTilingBudget::kMaxTiles tiles (tileGrid refuses more);
//   3. the fills of one budget period nest at most kMaxNesting deep and cover at most kMaxTiles
//      tiles together (PGFTilingBudget::enter refuses more).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/nodes/Transform.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

// The tiles of one fill: columns along x, rows along y. Zero of either means no tile.
struct PGFTileGrid {
  std::int64_t columns = 0;
  std::int64_t rows = 0;

  [[nodiscard]] std::int64_t tileCount() const { return columns * rows; }
  bool operator==(PGFTileGrid const&) const = default;
};

// Binary form, in the reverse of the field order: coloured (one byte), step (hxc::Size), code
// (hxc::Data form of its UTF-8 bytes), bounding box (hxc::Rect form).
class PGFPattern {
public:
  // Empty: no step, so no tile can be laid until init or a read gives it one.
  PGFPattern() = default;

  // Stores the four fields and answers true; a step whose width or height is not a positive
  // finite number is refused (false, nothing stored): it would lay tiles without end.
  [[nodiscard]] bool init(hxc::Rect const& boundingBox, hxc::Size const& step,
                          hxc::String const& code, bool coloured);

  [[nodiscard]] hxc::Rect const& boundingBox() const { return _boundingBox; }
  // The distance between tiles.
  [[nodiscard]] hxc::Size const& step() const { return _step; }
  // The driver text of one tile, run again by the interpreter for every tile.
  [[nodiscard]] hxc::String const& code() const { return _code; }
  // Whether the pattern was declared coloured; the interpreter decides what follows from it.
  [[nodiscard]] bool coloured() const { return _coloured; }

  // The tiles that cover the area: ceil(width / step width) columns and ceil(height / step
  // height) rows; no tile when either is not positive (an empty or NaN area). An error, and an
  // empty grid, when the pattern has no valid step or the area needs more than
  // PGFTilingBudget::kMaxTiles tiles.
  [[nodiscard]] std::pair<PGFTileGrid, std::shared_ptr<hxc::BaseError<>>> tileGrid(
      hxc::Rect const& area) const;
  // Where the tile of that column and row goes over the area: a translation by
  // (column · step width + area's min x, −(row · step height + area's min y)), the y negated
  // because the interpreter stores every PGF y translation negated.
  [[nodiscard]] Transform tileTransform(hxc::Rect const& area, std::int64_t column,
                                        std::int64_t row) const;

  // The tiles of a fill laid as PDF lays a pattern's cells, anchored to the page: the cell of
  // column k and row m at (k · step width, m · step height), in page space (PDF points). Every
  // cell whose bounding box overlaps `pageArea` (the filled area's bounding box in page space) is a
  // tile; `first` answers the column and row of the first one. Errors as for tileGrid.
  [[nodiscard]] std::pair<PGFTileGrid, std::shared_ptr<hxc::BaseError<>>> anchoredTileGrid(
      hxc::Rect const& pageArea, PGFTileGrid& first) const;

  bool operator==(PGFPattern const&) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Fields read before a failure stay. A step that init would refuse fails the read with
  // "PGFPattern::initWithReader: step is not positive" and is not stored.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  hxc::Rect _boundingBox;
  hxc::Size _step;
  hxc::String _code;
  bool _coloured = false;
};

// Counts the nesting and the tiles of pattern fills since the last reset. The interpreter keeps
// one, resets it when it opens an outermost picture, and brackets every tiling with enter and
// leave, so that one picture can neither recurse through pattern code without end nor multiply
// tiles beyond kMaxTiles.
//
// States: idle (depth 0) -> tiling (depth n): enter; tiling (n) -> tiling (n - 1): leave.
class PGFTilingBudget {
public:
  // Pattern fills inside a tile of a pattern fill, counting the outermost as 1.
  static constexpr int kMaxNesting = 8;
  // Tiles laid since the last reset, nested ones included. A page-sized area with a 3 pt step
  // takes about 56,000.
  static constexpr std::int64_t kMaxTiles = 100000;

  // Starts a fill of `tiles` tiles. Refused, with nothing changed, when kMaxNesting fills are
  // already open or the tiles would take the count past kMaxTiles.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> enter(std::int64_t tiles);
  // Ends the innermost fill; every successful enter needs one. Reports on hxc::cerr and does
  // nothing when no fill is open.
  void leave();
  // Forgets the tiles counted; open fills stay open.
  void reset() { _tilesUsed = 0; }

  [[nodiscard]] int depth() const { return _depth; }
  [[nodiscard]] std::int64_t tilesUsed() const { return _tilesUsed; }

private:
  int _depth = 0;
  std::int64_t _tilesUsed = 0;
};

} // namespace hxt
