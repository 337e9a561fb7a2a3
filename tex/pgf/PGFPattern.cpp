// hxt::PGFPattern and hxt::PGFTilingBudget: pattern fields, tile grids, the tiling limits and
// the pattern's binary form.
#include "tex/pgf/PGFPattern.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/core/Writer.h"
#include "tex/nodes/NodeFieldIO.h"

namespace hxt {

namespace {

// Describes a tiling pattern, works out how many tiles a fill needs, and keeps a running budget of
// open fills and tiles laid. The same step test guards initialising, reading and both grid
// calculations, since each grid divides by the step. Grids are computed in doubles, compared with
// the tile limit, and only then turned into integers. The budget is separate state: an accepted
// enter raises depth and tile count, while leave lowers the depth alone.
bool isValidStep(hxc::Size const& step) {
  // Both tests are needed: infinity passes the comparison with zero, and a negative number passes
  // isfinite. A tiny positive step is accepted here and left to the tile limit.
  return std::isfinite(step.width) && std::isfinite(step.height) && step.width > 0.0 &&
         step.height > 0.0;
}

// ceil(extent / step) when it is positive, else 0 (an empty, negative or NaN extent).
double tilesAlong(double extent, double step) {
  double const tiles = std::ceil(extent / step);
  return tiles > 0.0 ? tiles : 0.0;
}

// Takes the count as a double because a refused grid may need more tiles than a 64-bit integer
// holds, or infinitely many.
std::shared_ptr<hxc::BaseError<>> tooManyTiles(char const* where, double tiles) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << where << ": the pattern fill needs " << tiles << " tiles, more than the limit of "
       << PGFTilingBudget::kMaxTiles;
  return hxc::makeError(text.str());
}

} // namespace

// ---- PGFPattern ----

bool PGFPattern::init(hxc::Rect const& boundingBox, hxc::Size const& step, hxc::String const& code,
                      bool coloured) {
  if (!isValidStep(step)) {
    return false;
  }
  _boundingBox = boundingBox;
  _step = step;
  _code = code;
  _coloured = coloured;
  return true;
}

std::pair<PGFTileGrid, std::shared_ptr<hxc::BaseError<>>> PGFPattern::tileGrid(
    hxc::Rect const& area) const {
  // A default-constructed pattern never went through init, so its step has to be tested before the
  // divisions below.
  if (!isValidStep(_step)) {
    return {{}, hxc::makeError("PGFPattern::tileGrid: the pattern has no positive step")};
  }
  // Partial tiles count as whole ones: a 10 by 6 area with a 3 by 3 step needs ceil(3.33) = 4
  // columns and 2 rows, 8 tiles.
  double const columns = tilesAlong(area.maxx() - area.minx(), _step.width);
  // Leaving here makes an area without width an empty fill whatever its height, even one whose
  // rows would exceed the limit.
  if (columns == 0.0) {
    return {{}, nullptr};
  }
  double const rows = tilesAlong(area.maxy() - area.miny(), _step.height);
  if (rows == 0.0) {
    return {{}, nullptr};
  }
  // Compared as doubles before any conversion: an area of 1e300 points would not fit an integer.
  double const limit = static_cast<double>(PGFTilingBudget::kMaxTiles);
  // The limit itself is allowed: 500 by 200 tiles make 100000 and pass, 500 by 201 make 100500 and
  // are refused.
  if (columns > limit || rows > limit || columns * rows > limit) {
    return {{}, tooManyTiles("PGFPattern::tileGrid", columns * rows)};
  }
  return {PGFTileGrid{static_cast<std::int64_t>(columns), static_cast<std::int64_t>(rows)}, nullptr};
}

std::pair<PGFTileGrid, std::shared_ptr<hxc::BaseError<>>> PGFPattern::anchoredTileGrid(
    hxc::Rect const& pageArea, PGFTileGrid& first) const {
  // Cleared before any return, so an error or an empty grid leaves the caller with (0, 0) and not
  // with a value from an earlier fill.
  first = PGFTileGrid();
  if (!isValidStep(_step)) {
    return {{}, hxc::makeError("PGFPattern::anchoredTileGrid: the pattern has no positive step")};
  }
  // Cell k covers k · step + (min, max) of the bounding box; one that only touches the area
  // draws nothing in it.
  double const firstColumn = std::floor((pageArea.minx() - _boundingBox.maxx()) / _step.width) + 1.0;
  double const lastColumn = std::ceil((pageArea.maxx() - _boundingBox.minx()) / _step.width) - 1.0;
  double const firstRow = std::floor((pageArea.miny() - _boundingBox.maxy()) / _step.height) + 1.0;
  double const lastRow = std::ceil((pageArea.maxy() - _boundingBox.miny()) / _step.height) - 1.0;
  double const columns = lastColumn - firstColumn + 1.0;
  double const rows = lastRow - firstRow + 1.0;
  // A box narrower than the step leaves gaps, and an area inside one gets no column: box 0 to 4,
  // step 10, area 5 to 9 gives first 1, last 0, count 0. The negated comparisons also catch NaN,
  // which a plain <= 0 would let through.
  if (!(columns > 0.0) || !(rows > 0.0) || pageArea.size.width <= 0.0) {
    return {{}, nullptr};
  }
  double const limit = static_cast<double>(PGFTilingBudget::kMaxTiles);
  if (columns > limit || rows > limit || columns * rows > limit || !std::isfinite(firstColumn) ||
      !std::isfinite(firstRow)) {
    return {{}, tooManyTiles("PGFPattern::anchoredTileGrid", columns * rows)};
  }
  first = PGFTileGrid{static_cast<std::int64_t>(firstColumn), static_cast<std::int64_t>(firstRow)};
  return {PGFTileGrid{static_cast<std::int64_t>(columns), static_cast<std::int64_t>(rows)}, nullptr};
}

// With step 10 by 5 and an area starting at (2, 3), column 1 and row 2 give x = 12 and y = 13, so
// the translation is (12, -13). The indices are not checked against the grid.
Transform PGFPattern::tileTransform(hxc::Rect const& area, std::int64_t column,
                                    std::int64_t row) const {
  double const x = static_cast<double>(column) * _step.width + area.minx();
  double const y = static_cast<double>(row) * _step.height + area.miny();
  return Transform::createTranslation(x, -y);
}

std::shared_ptr<hxc::BaseError<>> PGFPattern::serialiseTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writePlain(_coloured, writer,
                                      "PGFPattern::serialiseTo: failed to serialise coloured")) {
    return error;
  }
  if (auto error = nodeio::writeChained(_step, writer,
                                        "PGFPattern::serialiseTo: failed to serialise step")) {
    return error;
  }
  if (auto error = nodeio::writeText(_code, writer, "PGFPattern::serialiseTo: failed to serialise code")) {
    return error;
  }
  return nodeio::writeChained(_boundingBox, writer,
                              "PGFPattern::serialiseTo: failed to serialise bounding box");
}

std::shared_ptr<hxc::BaseError<>> PGFPattern::initWithReader(hxc::Reader& reader) {
  if (auto error = nodeio::readPlain(_coloured, reader,
                                     "PGFPattern::initWithReader: failed to deserialise coloured")) {
    return error;
  }
  // Read into a local so that _step keeps its old value until the new one has passed the test; the
  // other fields are read in place.
  hxc::Size step;
  if (auto error = nodeio::readChained(step, reader,
                                       "PGFPattern::initWithReader: failed to deserialise step")) {
    return error;
  }
  // Damaged or hostile data must not bring back a step that laying tiles could not finish.
  if (!isValidStep(step)) {
    return hxc::makeError("PGFPattern::initWithReader: step is not positive");
  }
  _step = step;
  if (auto error = nodeio::readText(_code, reader,
                                    "PGFPattern::initWithReader: failed to deserialise code")) {
    return error;
  }
  return nodeio::readChained(_boundingBox, reader,
                             "PGFPattern::initWithReader: failed to deserialise bounding box");
}

// ---- PGFTilingBudget ----

std::shared_ptr<hxc::BaseError<>> PGFTilingBudget::enter(std::int64_t tiles) {
  // Tested before the tile count, so a ninth nested fill is refused even if it has no tiles.
  if (_depth >= kMaxNesting) {
    std::ostringstream text;
    text << "PGFTilingBudget::enter: pattern fills nested more than " << kMaxNesting << " deep";
    return hxc::makeError(text.str());
  }
  // Subtracting from the limit avoids overflow, which _tilesUsed + tiles could cause for a huge
  // argument. With 99000 used, 1000 more are accepted and 1001 refused. Zero tiles are accepted
  // too, and still open a level that needs its leave.
  if (tiles < 0 || tiles > kMaxTiles - _tilesUsed) {
    return tooManyTiles("PGFTilingBudget::enter", static_cast<double>(_tilesUsed) +
                                                      static_cast<double>(tiles));
  }
  ++_depth;
  _tilesUsed += tiles;
  return nullptr;
}

// The tile count is kept, so fills laid one after another add up until reset, not just nested
// ones.
void PGFTilingBudget::leave() {
  // A depth below zero would let later fills nest deeper than kMaxNesting, so an unmatched call is
  // reported and otherwise ignored.
  if (_depth == 0) {
    hxc::cerr << "PGFTilingBudget::leave: no pattern fill is open" << std::endl;
    return;
  }
  --_depth;
}

} // namespace hxt
