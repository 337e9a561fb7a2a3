// The typeset button: the cog animation stepped by hand (spin-up, slow-down, hover), the frame
// geometry of the artist, the overflow item's title and a synthesised click on the button.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "ui/editor/ZDOSXTypesetButton.h"

namespace {

// Steps the over view until it stops scheduling; answers the number of steps.
int typesetCogStepsUntilRest(ZDOSXTypesetButtonOverView& view, int limit = 200) {
  int steps = 0;
  // The limit ends the loop for a view that never comes to rest, so a broken animation fails an
  // expectation and does not hang the run.
  while (view.animating() && steps < limit) {
    view.tick();
    ++steps;
  }
  return steps;
}

} // namespace

TEST(TypesetButtonCog, SpinsUpInElevenStepsAndSlowsDownToRest) {
  ZDOSXTypesetButtonOverView view(hxc::Rect(0, 0, 34, 24));
  // Turns off the view's own scheduling, so that after a change of state only explicit ticks
  // advance the animation and the step counts are exact.
  view.setSchedulesTicks(false);
  EXPECT_DOUBLE_EQ(view.artist().proximity(), 1.0) << "the small cog starts apart";
  view.setSpinning(true); // the first step runs at once
  EXPECT_TRUE(view.animating());
  EXPECT_NEAR(view.currentSpinSpeed(), 0.3, 1e-12);
  EXPECT_NEAR(view.artist().proximity(), 0.8, 1e-12) << "moves in by 0.2 per step";
  // Starts at 1 because switching the spin on has already run a step. Ten ticks follow, and 11
  // times 0.3 gives the 3.3 expected below.
  int raises = 1;
  while (view.currentSpinSpeed() < ZDOSXTypesetButtonOverView::kTopSpeed) {
    view.tick();
    ++raises;
  }
  EXPECT_EQ(raises, 11);
  EXPECT_NEAR(view.currentSpinSpeed(), 3.3, 1e-9);
  // At 0.2 per step the distance is used up after five steps, so it must stop at 0 during the
  // remaining six and not go negative.
  EXPECT_NEAR(view.artist().proximity(), 0.0, 1e-9);
  double const angle = view.artist().cogAngle();
  view.tick(); // at top speed: the spin-up is finished
  EXPECT_FALSE(view.unfinishedSpinUp());
  // One step turns the cog by speed times 0.04, which at 3.3 is 0.132. The angle was saved just
  // before the tick, so only this step is measured.
  EXPECT_NEAR(view.artist().cogAngle() - angle, view.currentSpinSpeed() * 0.04, 1e-12);

  view.setSpinning(false);
  view.tick();
  EXPECT_NEAR(view.currentSpinSpeed(), 3.0, 1e-9) << "slows by 0.3 per step";
  // From 3.0, losing 0.3 a step takes about ten steps, and moving the small cog from 0 back to 1
  // takes five at 0.2. Even one after the other, both fit below 20.
  int const steps = typesetCogStepsUntilRest(view);
  EXPECT_LT(steps, 20);
  EXPECT_EQ(view.currentSpinSpeed(), 0.0);
  EXPECT_DOUBLE_EQ(view.artist().proximity(), 1.0) << "back apart without the pointer";
  EXPECT_FALSE(view.animating());
}

TEST(TypesetButtonCog, AShortRunSpinsUpFullyAndHoverOnlyMovesTheSmallCog) {
  ZDOSXTypesetButtonOverView view(hxc::Rect(0, 0, 34, 24));
  view.setSchedulesTicks(false);
  view.setSpinning(true);
  // Only one step has run by now, so the speed is still about 0.3 when the stop arrives.
  view.setSpinning(false); // the run ended during the spin-up
  double top = 0;
  for (int i = 0; i < 40 && view.animating(); ++i) {
    view.tick();
    // Keeps the peak, because the speed may already be falling again when the loop ends.
    top = std::max(top, view.currentSpinSpeed());
  }
  EXPECT_GE(top, 3.0) << "kept spinning up to the top first";
  (void)typesetCogStepsUntilRest(view);
  EXPECT_EQ(view.currentSpinSpeed(), 0.0);

  // Saved at rest, so that any turn caused by hovering would show up in the comparison below.
  double const angle = view.artist().cogAngle();
  view.setMouseOver(true);
  (void)typesetCogStepsUntilRest(view);
  EXPECT_DOUBLE_EQ(view.artist().proximity(), 0.0) << "hovering meshes the cogs";
  EXPECT_DOUBLE_EQ(view.artist().cogAngle(), angle) << "the cogs do not turn";
  view.setMouseOver(true); // unchanged: no step
  EXPECT_FALSE(view.animating());
  view.setMouseOver(false);
  (void)typesetCogStepsUntilRest(view);
  EXPECT_DOUBLE_EQ(view.artist().proximity(), 1.0);
}

TEST(TypesetButtonCog, ArtistGeometry) {
  QPainterPath const unit = ZDSpinningTypsetButtonArtist::unitCogPath(10, 0.26);
  EXPECT_EQ(unit.elementCount() > 40, true);
  EXPECT_NEAR(unit.boundingRect().width(), 1.0, 0.05);
  ZDSpinningTypsetButtonArtist artist;
  artist.setButtonRect(hxc::Rect(0, 0, 20, 20));
  artist.setProxMargin(3);
  artist.setProximity(1);
  // Asking for the path is what fills the cache, so this has to come before the check that a frame
  // is cached.
  QRectF const apart = artist.currentFramePath().boundingRect();
  EXPECT_TRUE(artist.hasCachedFrame());
  artist.setCogAngle(0.5);
  EXPECT_FALSE(artist.hasCachedFrame()) << "every setter drops the cached frame";
  // The figure is fitted to the rectangle whatever the proximity.
  EXPECT_NEAR(apart.right(), 20, 1.0);
  // A top edge at 20 minus the height puts the bottom edge at 20, so the figure touches the
  // rectangle's far edge in both directions.
  EXPECT_NEAR(apart.top(), 20 - apart.height(), 1.0);
  artist.setProximity(0);
  QRectF const meshed = artist.currentFramePath().boundingRect();
  EXPECT_LT(meshed.right(), apart.right() - 1) << "meshed, the small cog sits in from the corner";
  auto const [large, small] = artist.cogCentres();
  // Equal horizontal and vertical offsets between the centres mean a 45 degree line.
  EXPECT_NEAR(small.x - large.x, small.y - large.y, 1e-9) << "the small cog stands on the diagonal";
}

TEST(TypesetButtonControl, ClickRunsTheHandlerAndTheOverflowItemFollowsTheSpin) {
  ZDOSXTypesetButton button;
  button.overView()->setSchedulesTicks(false);
  int clicks = 0;
  EXPECT_EQ(button.overFlowItem()->text(), "Typeset");
  // Must have no effect and must not crash; the count of 1 after the next click shows that this
  // one was not kept for later.
  QTest::mouseClick(button.pushButton(), Qt::LeftButton); // no handler yet: nothing
  button.setClickHandler([&clicks] { ++clicks; });
  button.show();
  QTest::mouseClick(button.pushButton(), Qt::LeftButton, {}, QPoint(17, 12));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button.overView()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the cogs let clicks through";
  // The overflow item runs the same handler as the button, so the count goes from 1 to 2.
  button.overFlowItem()->trigger();
  EXPECT_EQ(clicks, 2);
  button.setSpinning(true);
  EXPECT_EQ(button.overFlowItem()->text(), "Abort Typesetting");
  EXPECT_EQ(button.accessibleName(), "Abort Typesetting");
  button.setSpinning(false);
  EXPECT_EQ(button.overFlowItem()->text(), "Typeset");
  EXPECT_DOUBLE_EQ(ZDOSXTypesetButton::spinUpPeriod(), 0.4);
  QImage const picture = button.imageAtDevicePixelRatio(1);
  EXPECT_FALSE(picture.isNull());
}
