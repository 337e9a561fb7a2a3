// The tile layout: every edge case of the layout pass as a table of cases, without a display (the
// tessellations are never shown).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/tiles/ZDOSXTessellation.h"

namespace {

using hxc::Rect;
using hxc::Size;

// Each of the four numbers has its own check, so one failing run shows every edge that is off. The
// failure points at a line in this helper, so the tile is told by `what` and the case by the trace
// set in the loop.
void expectTileRect(Rect const& actual, Rect const& expected, std::string const& what) {
  EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x) << what;
  EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y) << what;
  EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width) << what;
  EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height) << what;
}

// The tile is square so that the same helper serves both orientations: the layout uses the span
// along the axis and stretches the tile over the bounds across it. tessTile(30) in bounds 100 by
// 20 gets the frame (0, 0, 30, 20). With the default priority a tile is never hidden, so cases
// about hiding must pass a lower one.
ZDOSXTilePtr tessTile(double span, int64_t priority = ZDOSXTile::highestPossiblePriority(), ZDEdgeInsets insets = {},
                      int32_t placement = ZDOSXTilePayloadPlacementFill, Rect payloadFrame = Rect(0, 0, 10, 10)) {
  auto tile = std::make_shared<ZDOSXTile>(Size(span, span), insets, new ZDOSXView(payloadFrame), placement);
  tile->setPriority(priority);
  return tile;
}

// Each case builds its own tessellation and tiles, so cases share nothing and can be added, moved
// or removed freely. The name is what a failure prints.
struct TessellationCase {
  std::string name;
  std::function<void()> run;
};

} // namespace

TEST(KitTessellation, EdgeCases) {
  std::vector<TessellationCase> const cases = {
      {"zero width or height lays nothing out and keeps the last pass",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 20), ZDOSXTessellationOrientationHorizontal);
         auto a = tessTile(30);
         t.setHeadTiles({a});
         // Setting the tiles already runs a pass, so the count is read after it and serves as the
         // baseline.
         uint64_t const passes = t.completedPasses();
         // The new size makes an unwanted pass visible: had one run, the frame would be 50 wide
         // instead of 30.
         a->setSize(Size(50, 50));
         t.setFrameSize(Size(0, 20));
         t.retile();
         t.setFrameSize(Size(100, 0));
         t.retile();
         EXPECT_EQ(t.completedPasses(), passes);
         expectTileRect(a->frame(), Rect(0, 0, 30, 20), "frame kept");
         expectTileRect(t.cachedFrame(), Rect(0, 0, 100, 20), "cached frame kept");
       }},
      {"a resize to the last bounds is skipped, retile is not",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 20), ZDOSXTessellationOrientationHorizontal);
         t.setHeadTiles({tessTile(30)});
         uint64_t const passes = t.completedPasses();
         // Called with true on unchanged bounds this ends without a pass, while the plain retile()
         // below runs one on the very same bounds.
         t.retileIgnoringOptimisations(true);
         EXPECT_EQ(t.completedPasses(), passes);
         t.retile();
         EXPECT_EQ(t.completedPasses(), passes + 1);
         // A changed size lays out by itself, without a call to retile(): one pass from retile()
         // and one from here make passes + 2.
         t.setFrameSize(Size(120, 20));
         EXPECT_EQ(t.completedPasses(), passes + 2);
       }},
      {"tiles of the default priority are never hidden; head and tail overlap",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 50, 20), ZDOSXTessellationOrientationHorizontal);
         auto h = tessTile(40), tl = tessTile(40);
         // The two want 40 + 40 = 80 of 50. As neither may be hidden, the tail still ends at the
         // right edge, starting at 50 - 40 = 10, and covers the head from 10 to 40.
         t.setHeadTiles({h});
         t.setTailTiles({tl});
         EXPECT_FALSE(h->shouldHide());
         EXPECT_FALSE(tl->shouldHide());
         expectTileRect(h->frame(), Rect(0, 0, 40, 20), "head");
         expectTileRect(tl->frame(), Rect(10, 0, 40, 20), "tail overlaps");
       }},
      {"priorities 5, 2, 2 with room for two hide the second; with room for one, second and third",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 20, 10), ZDOSXTessellationOrientationHorizontal);
         // They want 30 of 20. The lowest priority is 2, and of the two tiles that have it the
         // earlier one, b, goes first. The 20 left then fit, so c stays and moves to x = 10.
         auto a = tessTile(10, 5), b = tessTile(10, 2), c = tessTile(10, 2);
         t.setHeadTiles({a, b, c});
         EXPECT_FALSE(a->shouldHide());
         EXPECT_TRUE(b->shouldHide());
         EXPECT_FALSE(c->shouldHide());
         expectTileRect(c->frame(), Rect(10, 0, 10, 10), "third moves up");
         EXPECT_TRUE(b->payload()->isHidden());
         // Now only 10 are there, so both tiles of priority 2 go and just the one of priority 5
         // remains.
         t.setFrameSize(Size(10, 10));
         EXPECT_FALSE(a->shouldHide());
         EXPECT_TRUE(b->shouldHide());
         EXPECT_TRUE(c->shouldHide());
       }},
      {"head priorities 1 then 5: the first shown tile has the least, nothing is hidden",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
         // The two want 20 of 10, yet both stay. Unlike in the case before, the least priority
         // belongs to the first shown tile, and then no tile is picked for hiding: the lookup
         // gives null.
         auto a = tessTile(10, 1), b = tessTile(10, 5);
         t.setHeadTiles({a, b});
         EXPECT_FALSE(a->shouldHide());
         EXPECT_FALSE(b->shouldHide());
         EXPECT_EQ(t.currentLowestPriorityShownTile(), nullptr);
       }},
      {"equal lowest priorities: head before tail, earlier before later",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 25, 10), ZDOSXTessellationOrientationHorizontal);
         // The three want 30 of 25, so hiding one is enough. Both b and c have priority 3; b is a
         // head tile and is considered before the tail.
         auto a = tessTile(10, 9), b = tessTile(10, 3), c = tessTile(10, 3);
         t.setHeadTiles({a, b});
         t.setTailTiles({c});
         EXPECT_TRUE(b->shouldHide());
         EXPECT_FALSE(c->shouldHide());
       }},
      {"an inactive tile takes no span; made active, its payload shows at once at its old frame",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 10), ZDOSXTessellationOrientationHorizontal);
         auto a = tessTile(30), b = tessTile(20);
         t.setHeadTiles({a, b});
         expectTileRect(b->frame(), Rect(30, 0, 20, 10), "b after a");
         a->setActive(false);
         // The inactive tile keeps its place in the list, but the pass counts only b: the required
         // span falls from 50 to 20.
         t.retile();
         EXPECT_TRUE(a->payload()->isHidden());
         EXPECT_DOUBLE_EQ(t.requiredSpan(), 20);
         expectTileRect(b->frame(), Rect(0, 0, 20, 10), "b takes a's place");
         // Activation alone shows the payload again, at the frame of the last pass that included
         // the tile. It does not wait for a pass.
         a->setActive(true);
         EXPECT_FALSE(a->payload()->isHidden());
         expectTileRect(a->payload()->frame(), Rect(0, 0, 30, 10), "old frame");
         // Only this pass moves b from 0 back to 30. A caller that activates a tile has to retile
         // to give it its span.
         t.retile();
         expectTileRect(b->frame(), Rect(30, 0, 20, 10), "span given back");
       }},
      {"the main tile takes the rest, never less than its minimum, the whole bounds across",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 24), ZDOSXTessellationOrientationHorizontal);
         // The main tile's own span of 5 plays no part: it gets 100 - 20 - 30 - 10 = 40, from x =
         // 20 to 60. The others keep their spans.
         auto a = tessTile(20), m = tessTile(5), b = tessTile(30), z = tessTile(10);
         t.setHeadTiles({a, m, b});
         t.setTailTiles({z});
         // The tile lists have to be set first, since a tile found in neither list is not taken as
         // the main tile. The 0 in the minimum size does not limit the height, which comes from
         // the bounds.
         t.designateTileAsMainTile(m, Size(15, 0));
         expectTileRect(m->frame(), Rect(20, 0, 40, 24), "main");
         expectTileRect(b->frame(), Rect(60, 0, 30, 24), "after the main tile");
         expectTileRect(z->frame(), Rect(90, 0, 10, 24), "tail");
         // The other tiles want 60 of 50, which leaves -10 for the main tile, so its minimum of 15
         // holds.
         t.setFrameSize(Size(50, 24));
         EXPECT_DOUBLE_EQ(m->size().width, 15);
         EXPECT_DOUBLE_EQ(m->size().height, 24);
       }},
      {"a hidden main tile still has its size set but gets no frame",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 25, 10), ZDOSXTessellationOrientationHorizontal);
         auto a = tessTile(20, 9), m = tessTile(10, 1);
         // The main tile is hidden in this first pass too, as 20 + 10 = 30 exceeds 25. It
         // therefore has no older frame, which is why the last check can expect an empty one.
         t.setHeadTiles({a, m});
         t.designateTileAsMainTile(m, Size(15, 0));
         EXPECT_TRUE(m->shouldHide());
         EXPECT_DOUBLE_EQ(m->size().width, 15); // 25 - 20 = 5 is below the minimum
         expectTileRect(m->frame(), Rect(), "never laid out");
       }},
      {"a main tile of neither list is ignored; clearing none does not lay out",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 30, 10), ZDOSXTessellationOrientationHorizontal);
         t.setHeadTiles({tessTile(10)});
         uint64_t const passes = t.completedPasses();
         // This tile is new and in neither list. The count is compared after both calls, so
         // neither the refused tile nor clearing an unset main tile may run a pass.
         t.designateTileAsMainTile(tessTile(10), Size(5, 0));
         EXPECT_EQ(t.mainTile(), nullptr);
         t.designateTileAsMainTile(nullptr, Size());
         EXPECT_EQ(t.completedPasses(), passes);
       }},
      {"a replaced payload goes to the tile's last frame at once",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 30, 10), ZDOSXTessellationOrientationHorizontal);
         auto a = tessTile(10), b = tessTile(12);
         t.setHeadTiles({a, b});
         auto* replacement = new ZDOSXView(Rect(0, 0, 3, 3));
         // The old payload has to be fetched before the update, because afterwards the tile leads
         // to the replacement. The test then owns it and deletes it.
         zdui::appkit::View* const replaced = b->payload();
         // No retile follows: the 3 by 3 view gets the tile's frame from the last pass, 10 to 22
         // along the axis, and becomes a subview within this call.
         t.updatePayloadOfTile(b.get(), replacement);
         // The replaced payload is handed back to the caller.
         std::unique_ptr<zdui::appkit::View> const handedBack(replaced);
         EXPECT_EQ(handedBack->superview(), nullptr);
         expectTileRect(replacement->frame(), Rect(10, 0, 12, 10), "at once");
         EXPECT_EQ(replacement->superview(), &t);
       }},
      {"placement 3 sits on the bottom edge, 4 on the top; a taller payload keeps its offset",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 30, 20), ZDOSXTessellationOrientationHorizontal);
         // Across the axis the bounds are 20 high and y grows upwards. A payload 6 high sits at y
         // = 0 for the start and at 20 - 6 = 14 for the end. The third one is 30 high, does not
         // fit, and keeps its y = 2 and its height.
         auto start = tessTile(10, ZDOSXTile::highestPossiblePriority(), {}, ZDOSXTilePayloadPlacementStart, Rect(0, 0, 10, 6));
         auto end = tessTile(10, ZDOSXTile::highestPossiblePriority(), {}, ZDOSXTilePayloadPlacementEnd, Rect(0, 0, 10, 6));
         auto tall = tessTile(10, ZDOSXTile::highestPossiblePriority(), {}, ZDOSXTilePayloadPlacementStart, Rect(0, 2, 10, 30));
         t.setHeadTiles({start, end, tall});
         expectTileRect(start->payload()->frame(), Rect(0, 0, 10, 6), "start");
         expectTileRect(end->payload()->frame(), Rect(10, 14, 10, 6), "end");
         expectTileRect(tall->payload()->frame(), Rect(20, 2, 10, 30), "taller keeps its offset");
         // For a vertical tessellation the cross axis is x: the payload keeps its width of 4 and
         // starts at (20 - 4) / 2 = 8, while along the axis it fills all 10.
         expectTileRect(ZDOSXTile::placedPayloadFrame(Rect(0, 0, 20, 10), Rect(0, 0, 4, 4), ZDOSXTilePayloadPlacementCentre,
                                                      ZDOSXTessellationOrientationVertical),
                        Rect(8, 0, 4, 10), "centred across a vertical axis");
         // A value that is no known placement gives the payload's frame back untouched; not even
         // the origin (5, 5) of the tile is added.
         expectTileRect(ZDOSXTile::placedPayloadFrame(Rect(5, 5, 20, 10), Rect(1, 2, 4, 4), 9, ZDOSXTessellationOrientationHorizontal),
                        Rect(1, 2, 4, 4), "other placements keep their own frame");
       }},
      {"vertical: first head at the top, first tail at the bottom; horizontal: left and right",
       [] {
         ZDOSXTessellation v(Rect(0, 0, 10, 100), ZDOSXTessellationOrientationVertical);
         // Heads are stacked down from 100, so h1 starts at 100 - 10 = 90 and h2 at 90 - 20 = 70.
         // Tails are stacked up from 0 to 20. The stretch from 20 to 70 stays empty.
         auto h1 = tessTile(10), h2 = tessTile(20), t1 = tessTile(15), t2 = tessTile(5);
         v.setHeadTiles({h1, h2});
         v.setTailTiles({t1, t2});
         expectTileRect(h1->frame(), Rect(0, 90, 10, 10), "first head on top");
         expectTileRect(h2->frame(), Rect(0, 70, 10, 20), "second head below it");
         expectTileRect(t1->frame(), Rect(0, 0, 10, 15), "first tail at the bottom");
         expectTileRect(t2->frame(), Rect(0, 15, 10, 5), "second tail above it");
         ZDOSXTessellation h(Rect(0, 0, 100, 10), ZDOSXTessellationOrientationHorizontal);
         auto l = tessTile(10), r = tessTile(15);
         h.setHeadTiles({l});
         h.setTailTiles({r});
         expectTileRect(l->frame(), Rect(0, 0, 10, 10), "left");
         expectTileRect(r->frame(), Rect(85, 0, 15, 10), "right");
       }},
      {"edge insets shrink the payload's and backing view's frame, not the span",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 20), ZDOSXTessellationOrientationHorizontal);
         // The insets are read as top, left, bottom, right: x = 3, y = 4, width 30 - 3 - 5 = 22,
         // height 20 - 2 - 4 = 14. The next tile still starts at 30, as the insets lie within the
         // span.
         auto backed = std::make_shared<ZDOSXTileWithBackingView>(Size(30, 0), ZDEdgeInsets{2, 3, 4, 5}, new ZDOSXView());
         auto next = tessTile(10);
         t.setHeadTiles({backed, next});
         expectTileRect(backed->payload()->frame(), Rect(3, 4, 22, 14), "payload inset");
         expectTileRect(backed->backingView()->frame(), Rect(3, 4, 22, 14), "backing view gets the frame");
         expectTileRect(next->frame(), Rect(30, 0, 10, 20), "span is the whole size");
         EXPECT_EQ(backed->backingView()->superview(), &t);
       }},
      {"a tile left out for lack of span hides its backing view with its payload",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 30, 10), ZDOSXTessellationOrientationHorizontal);
         auto first = std::make_shared<ZDOSXTileWithBackingView>(Size(20, 0), ZDEdgeInsets{}, new ZDOSXView());
         auto dropped = std::make_shared<ZDOSXTileWithBackingView>(Size(20, 0), ZDEdgeInsets{}, new ZDOSXView());
         // The two want 40 of 30. Differing priorities make the choice certain, and the higher one
         // has to be first, since a least priority on the first tile hides nothing.
         first->setPriority(5);
         dropped->setPriority(1);
         t.setHeadTiles({first, dropped});
         EXPECT_TRUE(dropped->shouldHide());
         EXPECT_TRUE(dropped->payload()->isHidden());
         EXPECT_TRUE(dropped->backingView()->isHidden());
         // With 50 both fit, and the pass run by the resize has to undo the hiding of the backing
         // view as well.
         t.setFrameSize(Size(50, 10));
         EXPECT_FALSE(dropped->backingView()->isHidden()) << "shown again with its tile";
       }},
      {"a tile without payload reserves its span; a null list is empty",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 20), ZDOSXTessellationOrientationHorizontal);
         // A null payload is allowed: the tile only keeps 25 free, so the next one starts there.
         auto spacer = std::make_shared<ZDOSXTile>(Size(25, 0), ZDEdgeInsets{}, nullptr);
         auto a = tessTile(10);
         t.setHeadTiles({spacer, a});
         expectTileRect(a->frame(), Rect(25, 0, 10, 20), "after the spacer");
         t.setTailTiles({});
         EXPECT_TRUE(t.tailTiles().empty());
       }},
      {"replacing the tiles drops a main tile that left and removes the old payloads",
       [] {
         ZDOSXTessellation t(Rect(0, 0, 100, 20), ZDOSXTessellationOrientationHorizontal);
         auto m = tessTile(10);
         t.setHeadTiles({m});
         t.designateTileAsMainTile(m, Size(10, 0));
         ASSERT_EQ(t.mainTile(), m);
         // The test still holds m, so its payload can be examined after the tile has left the
         // tessellation.
         t.setHeadTiles({tessTile(5)});
         EXPECT_EQ(t.mainTile(), nullptr);
         EXPECT_EQ(m->payload()->superview(), nullptr);
       }},
      {"a tile that follows the cross span grows for a narrow one and keeps its designed size for a wide one",
       [] {
         // A stand-in for a wrapping text: 1200 square points of lines at any width.
         ZDOSXTessellation t(Rect(0, 0, 100, 200), ZDOSXTessellationOrientationVertical);
         // The 20 is the designed height and acts as a lower limit. The insets take 10 on each
         // side, so at a width of 100 the text has 80.
         auto text = std::make_shared<ZDOSXTile>(Size(0, 20), ZDEdgeInsets{5, 10, 5, 10}, new ZDOSXView(Rect(0, 0, 10, 10)));
         double asked = 0;
         // The function gets the width inside the insets and returns a height without them. At 80
         // that is 1200 / 80 = 15, and the tile takes 15 + 5 + 5 = 25 of the span.
         text->setSpanForCrossSpan([&asked](double width) {
           asked = width;
           return 1200 / width;
         });
         auto below = tessTile(30);
         t.setHeadTiles({text, below});
         EXPECT_DOUBLE_EQ(asked, 80) << "the width inside the insets";
         expectTileRect(text->frame(), Rect(10, 200 - 25 + 5, 80, 15), "15 high lines, 10 more for the insets");
         expectTileRect(below->frame(), Rect(0, 200 - 25 - 30, 100, 30), "the next tile below it");
         // The width inside is now 30, so the text needs 1200 / 30 = 40 and the tile 50, which
         // pushes the next tile down by 25.
         t.setFrameSize(Size(50, 200));
         expectTileRect(text->frame(), Rect(10, 200 - 50 + 5, 30, 40), "40 high lines at 30 wide");
         expectTileRect(below->frame(), Rect(0, 200 - 50 - 30, 50, 30), "moved down");
         // At 280 wide the text needs about 4.3, or 14.3 with the insets. That is less than 20, so
         // the tile shrinks no further.
         t.setFrameSize(Size(300, 200));
         EXPECT_DOUBLE_EQ(text->size().height, 20) << "the designed height, which the lines do not need";
       }},
  };
  // A failed check does not end the loop, and a failed ASSERT leaves just its own lambda, so the
  // remaining cases still run.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST(KitTessellation, DescriptionsNameOrientationAndCounts) {
  ZDOSXTessellation t(Rect(0, 0, 100, 20), ZDOSXTessellationOrientationVertical);
  t.setHeadTiles({tessTile(1), tessTile(2)});
  // Only a part of the text is compared, and for the tile below only its start, because what
  // follows 0x is not fixed.
  EXPECT_TRUE(t.description().contains(QStringLiteral(" v tessellation at {{0, 0}, {100, 20}} with 2 head and 0 tail tiles")))
      << t.description().toStdString();
  EXPECT_TRUE(t.headTiles().front()->description().startsWith(QStringLiteral("Tile 0x")));
}
