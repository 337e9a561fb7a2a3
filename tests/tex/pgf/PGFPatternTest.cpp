// PGF tiling patterns: the refused steps, the stored form, tile grids and their limits, and the
// tiling budget that bounds nested pattern fills.
#include "tex/pgf/PGFPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/pgf/PGFFormLayout.h"

namespace hxt {
namespace {

// NaN compares false with every number, so a check written as "step <= 0" would let it through. It
// is tried both as a step and as an area.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Gives success a text of its own, so a null error can be compared and printed like any other
// result.
std::string patternMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : "(success)";
}

// Builds a usable pattern for the tiling tests. The box can stay at its default there because the
// grid follows the step: a 10 by 10 box with step 1 still gives 1000 columns over a width of 1000.
PGFPattern pattern(hxc::Size step, hxc::Rect box = {0, 0, 10, 10}) {
  PGFPattern result;
  EXPECT_TRUE(result.init(box, step, "0 0 moveto fill", false));
  return result;
}

// A step of zero or less would make a fill lay tiles without end (and the tile count
// overflow an integer): it is refused.
TEST(PGFPattern, InitRefusesAStepThatIsNotPositiveAndFinite) {
  // Each size has one bad side and one good one, so checking only the width or only the height
  // would not pass.
  for (hxc::Size step : {hxc::Size(0, 10), hxc::Size(10, 0), hxc::Size(-1, 10), hxc::Size(10, -0.5),
                         hxc::Size(kNaN, 1), hxc::Size(1, kInfinity)}) {
    PGFPattern refused;
    EXPECT_FALSE(refused.init({1, 2, 3, 4}, step, "code", true)) << step.width << "x" << step.height;
    // A refused init must leave nothing behind: the box, code and colour flag passed along with
    // the bad step are not kept either.
    EXPECT_EQ(refused, PGFPattern());
  }
  PGFPattern accepted;
  ASSERT_TRUE(accepted.init({1, 2, 3, 4}, {0.5, 7}, "code", true));
  EXPECT_EQ(accepted.boundingBox(), hxc::Rect(1, 2, 3, 4));
  EXPECT_EQ(accepted.step(), hxc::Size(0.5, 7));
  EXPECT_EQ(accepted.code(), hxc::String("code"));
  EXPECT_TRUE(accepted.coloured());
}

TEST(PGFPattern, WritesColouredFirstAndTheBoundingBoxLast) {
  PGFPattern source;
  // The code ends in a two-byte UTF-8 character, so its length in bytes (5) differs from its
  // length in characters (4).
  ASSERT_TRUE(source.init({1, 2, 30, 40}, {5, 6}, "pgf\xC3\xA9", true));
  test::FormLayout const form = test::patternForm(true, {5, 6}, "pgf\xC3\xA9", {1, 2, 30, 40});
  std::vector<uint8_t> const expected = test::bytesOf(form);
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(source.serialiseTo(writer), nullptr);
  ASSERT_EQ(writer.bytes, expected);

  PGFPattern back;
  hxc::BytesReader reader;
  (void)reader.safeInit(expected.data(), expected.size());
  ASSERT_EQ(back.initWithReader(reader), nullptr);
  EXPECT_EQ(back, source);

  // Tries every proper prefix of the form, for reading and for writing. The field that holds the
  // byte at the cut is the first that can't be completed, so its error is the one expected; a cut
  // of 0 falls in the first field. The full length is left out because it succeeds.
  for (size_t cut = 0; cut < expected.size(); ++cut) {
    std::vector<uint8_t> const part(expected.begin(), expected.begin() + cut);
    hxc::BytesReader partReader;
    (void)partReader.safeInit(part.data(), part.size());
    PGFPattern damaged;
    EXPECT_EQ(patternMessage(damaged.initWithReader(partReader)), test::fieldAtOffset(form, cut).readError) << cut;
    hxc::test::LimitedWriter refusing(cut);
    EXPECT_EQ(patternMessage(source.serialiseTo(refusing)), test::fieldAtOffset(form, cut).writeError) << cut;
  }
}

// Regression: a snapshot could bring back a step of zero, which the tiling then divided by.
TEST(PGFPattern, ReadingRefusesAStepThatInitWouldRefuse) {
  for (std::pair<double, double> step : {std::pair(0.0, 5.0), std::pair(5.0, -1.0), std::pair(kNaN, 5.0)}) {
    std::vector<uint8_t> const data = test::bytesOf(test::patternForm(false, step, "x", {0, 0, 1, 1}));
    hxc::BytesReader reader;
    (void)reader.safeInit(data.data(), data.size());
    PGFPattern read;
    EXPECT_EQ(patternMessage(read.initWithReader(reader)), "PGFPattern::initWithReader: step is not positive");
    // The bad step must not stay in the object after the failed read, where a later tiling could
    // divide by it.
    EXPECT_EQ(read.step(), hxc::Size());
  }
}

TEST(PGFPattern, TileGridCoversTheAreaAndPlacesTilesFromItsCorner) {
  PGFPattern const tiles = pattern({10, 10});
  hxc::Rect const area(0, 0, 25, 10);
  auto [grid, error] = tiles.tileGrid(area);
  ASSERT_EQ(error, nullptr) << error;
  // Counts round up so that the area is covered: 25 / 10 gives 3 columns, the last starting at 20
  // and reaching past the edge, while 10 / 10 gives exactly 1 row.
  EXPECT_EQ(grid, (PGFTileGrid{3, 1}));
  EXPECT_EQ(tiles.tileTransform(area, 0, 0), Transform::createTranslation(0, 0));
  EXPECT_EQ(tiles.tileTransform(area, 1, 0), Transform::createTranslation(10, 0));
  EXPECT_EQ(tiles.tileTransform(area, 2, 0), Transform::createTranslation(20, 0));
  // Rows go up in PGF, which the stored translation negates.
  PGFPattern const tall = pattern({10, 5});
  // Column 1 lies at 2 + 1 * 10 = 12 and row 2 at 3 + 2 * 5 = 13, stored as -13. The corner away
  // from the origin shows that the area's own position is added.
  EXPECT_EQ(tall.tileTransform(hxc::Rect(2, 3, 40, 40), 1, 2), Transform::createTranslation(12, -13));
}

// An area with no extent, or a NaN one, is no error and gives no tiles. The limit applies to the
// product after rounding up: 1000 by 100 is accepted, but a height of 100.5 needs 101 rows, 101000
// tiles, and is refused. The last case overflows even a double, so the limit has to be tested
// before any conversion to an integer.
TEST(PGFPattern, TileGridIsEmptyForAnEmptyAreaAndRefusesTooManyTiles) {
  struct Case {
    char const* name;
    hxc::Size step;
    hxc::Rect area;
    PGFTileGrid grid;
    bool refused;
  };
  std::vector<Case> const cases = {
      {"zero width", {10, 10}, {0, 0, 0, 50}, {0, 0}, false},
      {"zero height", {10, 10}, {0, 0, 50, 0}, {0, 0}, false},
      {"NaN area", {10, 10}, {kNaN, 0, 50, 50}, {0, 0}, false},
      {"at the limit", {1, 1}, {0, 0, 1000, 100}, {1000, 100}, false},
      {"one past the limit", {1, 1}, {0, 0, 1000, 100.5}, {0, 0}, true},
      {"fine step over a page", {0.01, 0.01}, {0, 0, 600, 800}, {0, 0}, true},
      {"one row past the limit", {1, 100}, {0, 0, 100001, 1}, {0, 0}, true},
      {"infinite area", {1, 1}, {0, 0, kInfinity, 1}, {0, 0}, true},
      {"beyond any integer", {1e-300, 1e-300}, {0, 0, 1e300, 1e300}, {0, 0}, true},
  };
  for (auto const& each : cases) {
    auto [grid, error] = pattern(each.step).tileGrid(each.area);
    // A refusal also returns a 0 by 0 grid, so a loop over it lays no tiles.
    EXPECT_EQ(grid, each.grid) << each.name;
    EXPECT_EQ(error != nullptr, each.refused) << each.name << ": " << patternMessage(error);
  }
  auto [grid, error] = PGFPattern().tileGrid({0, 0, 10, 10});
  EXPECT_EQ(patternMessage(error), "PGFPattern::tileGrid: the pattern has no positive step");
}

// A fill calls enter with its tile count and, if that succeeds, leave when done. The depth goes
// down again on leave, but the tiles used stay counted until reset.
TEST(PGFTilingBudget, RefusesFillsNestedTooDeepOrTooManyTilesInAll) {
  PGFTilingBudget budget;
  for (int level = 0; level < PGFTilingBudget::kMaxNesting; ++level) {
    ASSERT_EQ(budget.enter(1), nullptr) << level;
  }
  // Refused for depth alone, as it asks for no tiles. The refused call must not raise the depth,
  // or the matching number of leave calls below would not bring it back to 0.
  EXPECT_EQ(patternMessage(budget.enter(0)), "PGFTilingBudget::enter: pattern fills nested more than 8 deep");
  EXPECT_EQ(budget.depth(), PGFTilingBudget::kMaxNesting);
  for (int level = 0; level < PGFTilingBudget::kMaxNesting; ++level) {
    budget.leave();
  }
  EXPECT_EQ(budget.depth(), 0);
  EXPECT_EQ(budget.tilesUsed(), PGFTilingBudget::kMaxNesting);

  // Nested tiles count towards the same total until the next reset.
  ASSERT_EQ(budget.enter(PGFTilingBudget::kMaxTiles - 20), nullptr);
  // The first part used 8 tiles, so 8 + (kMaxTiles - 20) + 12 lands exactly on the maximum, which
  // is still allowed.
  ASSERT_EQ(budget.enter(12), nullptr);
  budget.leave();
  // Only one fill is open here, so the refusal comes from the total, and the refused tile is not
  // added to it.
  EXPECT_NE(budget.enter(1), nullptr);
  EXPECT_EQ(budget.depth(), 1);
  EXPECT_EQ(budget.tilesUsed(), PGFTilingBudget::kMaxTiles);
  // A negative count would otherwise lower the total and make room for more tiles.
  EXPECT_NE(budget.enter(-1), nullptr);
  budget.leave();
  budget.reset();
  EXPECT_EQ(budget.enter(PGFTilingBudget::kMaxTiles), nullptr);
}

// The depth must stay at 0: going to -1 would let later fills nest one level deeper than allowed.
TEST(PGFTilingBudget, LeaveWithoutAnOpenFillReports) {
  PGFTilingBudget budget;
  hxc::test::CerrCapture cerr;
  budget.leave();
  EXPECT_EQ(cerr.text(), "PGFTilingBudget::leave: no pattern fill is open\n");
  EXPECT_EQ(budget.depth(), 0);
}

} // namespace
} // namespace hxt
