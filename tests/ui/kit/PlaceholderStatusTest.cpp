// Placeholder messages and their column, the status view's lights and the activity view's ticks.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/status/ZDOSXStatusView.h"

// Builds real views and reads back their state instead of comparing pixels. Messages are made from
// an appearance value and either wrapped in a single message view or handed to the column, which
// places them and follows later title changes. Expected column heights and offsets are computed
// from the tiles' own sizes, so they do not depend on the machine's font. The status view is fed
// one message after another, while the activity view needs the event loop to run before its ticks
// can be counted.
TEST(KitPlaceholder, ScaleIsClampedAndFontsAndColoursShared) {
  using MV = ZDOSXPlaceholderMessageView;
  struct Case {
    int32_t scale;
    // Scales below 0 count as 0 and scales above 3 count as 3, so -5 gives the 12 points of scale
    // 0, and 4 and 1000 give the 26 points of scale 3.
    double pointSize;
  } const cases[] = {{-5, 12}, {0, 12}, {1, 14}, {2, 22}, {3, 26}, {4, 26}, {1000, 26}};
  for (auto const& c : cases) {
    EXPECT_DOUBLE_EQ(MV::fontForScale(c.scale)->pointSize(), c.pointSize) << c.scale;
    EXPECT_TRUE(MV::colourForScale(c.scale)) << c.scale;
  }
  // The two largest scales differ in size, 22 and 26 points, but must return the same colour.
  EXPECT_EQ(MV::colourForScale(2), MV::colourForScale(3));
  auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  // The value goes in through the appearance, so the clamp must also hold on the way from message
  // to label, not just in the static lookups.
  appearance.scale = 99;
  std::unique_ptr<MV> view(MV::create(hxc::Rect(0, 0, 200, 50), ZDPlaceholderMessage::withTitle("Nothing here", appearance)));
  ASSERT_TRUE(view->titleField());
  EXPECT_DOUBLE_EQ(view->titleField()->font()->pointSize(), 26) << "an out-of-range scale shows the largest size";
}

TEST(KitPlaceholder, AuxiliaryChoiceTilesAndRequiredSizes) {
  using MV = ZDOSXPlaceholderMessageView;
  auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  // Without a message there is no view at all, so callers of create must expect null.
  EXPECT_EQ(MV::create(hxc::Rect(0, 0, 10, 10), nullptr), nullptr);
  QImage icon(8, 8, QImage::Format_ARGB32);
  icon.fill(Qt::black);
  std::unique_ptr<MV> iconOnly(MV::create(hxc::Rect(0, 0, 200, 100), ZDPlaceholderMessage::withIcon(icon, appearance)));
  EXPECT_FALSE(iconOnly->titleField());
  EXPECT_TRUE(iconOnly->iconView());
  EXPECT_FALSE(iconOnly->mainTile()) << "no title, no main tile";
  // Here the heights add up: 10 for the absent title plus 25 for the auxiliary tile, although the
  // icon is only 8 high. The horizontal case below takes the larger of the same two numbers
  // instead.
  EXPECT_EQ(iconOnly->requiredSizeWithParentWidth(200), hxc::Size(200, 10 + 25));
  std::unique_ptr<MV> progress(MV::create(hxc::Rect(0, 0, 200, 100), ZDPlaceholderMessage::withProgressIndicatorAndTitle("Loading", appearance)));
  EXPECT_TRUE(progress->progressIndicator());
  EXPECT_FALSE(progress->iconView());
  appearance.arrangement = 2;
  auto* custom = new ZDOSXView(hxc::Rect(0, 0, 12, 12));
  std::unique_ptr<MV> horizontal(MV::create(hxc::Rect(0, 0, 200, 100), ZDPlaceholderMessage::withTitleAndCustomAuxView(QString(), custom, appearance)));
  EXPECT_EQ(horizontal->orientation(), ZDOSXTessellationOrientationHorizontal);
  // The tile must carry the very view that was passed in, not a wrapper around it.
  EXPECT_EQ(horizontal->auxiliaryViewTile()->payload(), custom);
  EXPECT_EQ(horizontal->requiredSizeWithParentWidth(200), hxc::Size(200, 25)) << "the larger of 10 and the aux height";
  // An arrangement the view does not know lays out no tiles, even though the message has a title.
  appearance.arrangement = 7;
  std::unique_ptr<MV> none(MV::create(hxc::Rect(0, 0, 200, 100), ZDPlaceholderMessage::withTitle("x", appearance)));
  EXPECT_TRUE(none->headTiles().empty() && none->tailTiles().empty());
  // A title first measured at 10 points is measured again at the width its view gets.
  appearance.arrangement = 0;
  std::unique_ptr<MV> narrow(MV::create(hxc::Rect(0, 0, 10, 10), ZDPlaceholderMessage::withTitle("No files yet", appearance)));
  narrow->setFrameSize(hxc::Size(300, 60));
  // The stored minimum is compared with a fresh measurement at 300. A height kept from the width
  // of 10 could be that of a heavily wrapped title.
  EXPECT_DOUBLE_EQ(narrow->minimumMainTileSize().height, narrow->heightOfTitleTileWithParentWidth(300));
}

TEST(KitPlaceholder, TitleUpdatesAndColumnPlacement) {
  auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto first = ZDPlaceholderMessage::withTitle("First", appearance);
  int fired = 0;
  auto token = first->observable()->addObserverBlock([&fired] { ++fired; });
  // Setting an equal title must not notify observers; only a real change counts.
  first->setTitle("First");
  EXPECT_EQ(fired, 0);
  first->setTitle("Changed");
  EXPECT_EQ(fired, 1);
  ZDOSXPlaceholderView view(hxc::Rect(0, 0, 300, 400));
  view.setMessages({});
  EXPECT_DOUBLE_EQ(view.requiredHeightOfTessellation(), 0);
  // The origin is the free height divided by 1.5, which leaves two thirds of the free space on the
  // origin's side. With no messages all 400 is free, so the origin is about 266.7.
  EXPECT_DOUBLE_EQ(view.tessellation()->frame().origin.y, 400 / 1.5);
  view.setMessages({first, ZDPlaceholderMessage::withTitle("Second", appearance)});
  ASSERT_EQ(view.messageTiles().size(), 2U);
  double const tiles = view.messageTiles()[0]->size().height + view.messageTiles()[1]->size().height;
  // Two messages have one gap between them, 25 by default. If the tiles came to 75, the column
  // would be 100 high and its origin (400 - 100) / 1.5 = 200.
  EXPECT_DOUBLE_EQ(view.requiredHeightOfTessellation(), tiles + 25);
  EXPECT_DOUBLE_EQ(view.tessellation()->frame().origin.y, (400 - (tiles + 25)) / 1.5);
  // The label is fetched before the title changes, so the check below proves that the existing
  // label is updated in place. The cast relies on the column's tiles carrying message views.
  auto* label = static_cast<ZDOSXPlaceholderMessageView*>(view.messageTiles()[0]->payload())->titleField();
  first->setTitle("Third");
  EXPECT_EQ(label->text(), "Third");
  // The new gap takes effect without setting the messages again.
  view.setInterMessagePadding(5);
  EXPECT_DOUBLE_EQ(view.requiredHeightOfTessellation(), tiles + 5);
  // The free height is negative here, and the formula alone would put the origin below 0.
  view.setFrameSize(hxc::Size(300, 10));
  EXPECT_DOUBLE_EQ(view.tessellation()->frame().origin.y, 0) << "a view shorter than the column";
}

// The debugging texts of the placeholder and image views, in the formats the program writes.
TEST(KitPlaceholder, DebuggingTexts) {
  auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto first = ZDPlaceholderMessage::withTitle("First", appearance);
  EXPECT_EQ(first->description(), "PlacehholderMessage: 'First'");
  ZDOSXPlaceholderView view(hxc::Rect(0, 0, 300, 400));
  view.setMessages({first, ZDPlaceholderMessage::withTitle("Second", appearance)});
  EXPECT_EQ(view.description(), "PlaceholderView with 2 messages: (PlacehholderMessage: 'First', PlacehholderMessage: 'Second')");
  ZDOSXImageView image(hxc::Rect(0, 0, 24, 24));
  // The description ends with the object's address, which differs from run to run, so the expected
  // text is built from the live object.
  QString const address = QString::asprintf("%p", static_cast<void*>(&image));
  EXPECT_EQ(image.description(), "(icon:none) <ZDOSXImageView: " + address + ">");
  QImage icon(16, 8, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::black);
  image.setImage(icon);
  EXPECT_EQ(image.description(), "(icon:16x8) <ZDOSXImageView: " + address + ">");
  // A "name" text stored in the image wins over its size: the same 16 x 8 icon now reads
  // tableFilter. The size is the fallback for an unnamed image, and "none" stands for no image.
  icon.setText("name", "tableFilter");
  image.setImage(icon);
  EXPECT_EQ(image.description(), "(icon:tableFilter) <ZDOSXImageView: " + address + ">");
}

TEST(KitStatusView, LightsBySeverity) {
  ZDOSXStatusView view(hxc::Rect(0, 0, 200, 24));
  EXPECT_EQ(view.shownText(), "Status Message...");
  // Before any message arrives the view already shows a text and light 3.
  EXPECT_EQ(view.shownLight(), 3);
  struct Case {
    int32_t severity;
    // Severities 0 to 3 select the light of the same number, and the unlisted 9 falls back to
    // light 1. Severity 3 comes last because its light is also the initial one: tried first, it
    // would pass even if update did nothing.
    int32_t light;
  } const cases[] = {{2, 2}, {0, 0}, {1, 1}, {9, 1}, {3, 3}};
  for (auto const& c : cases) {
    auto message = std::make_shared<hxc::StatusMessage>();
    message->safeInit(static_cast<hxc::StatusMessage::Severity>(c.severity), hxc::String("Signed in"));
    view.update(message);
    EXPECT_EQ(view.shownLight(), c.light) << c.severity;
    EXPECT_EQ(view.shownText(), "Signed in");
  }
}

TEST(KitActivityView, TicksPhaseDotsAndStopsWhenHidden) {
  ZDOSXActivityView view(hxc::Rect(0, 0, 90, 30));
  EXPECT_DOUBLE_EQ(view.dotGrey(0), 0.8) << "phase 0: the first dot has weight 0";
  // The unit is 30 / 14, about 2.14. The dot is two units wide, starts two units right of 30, and
  // its top edge lies one unit from the middle line at 15, so it is centred vertically.
  EXPECT_EQ(view.dotRect(0), hxc::Rect(30 + 2 * (30.0 / 14), 15 - 30.0 / 14, 60.0 / 14, 60.0 / 14));
  view.setAnimating(false);
  EXPECT_NEAR(view.time(), 0.015, 1e-12) << "stopping an idle view runs one tick";
  EXPECT_FALSE(view.awaitingTick());
  view.show();
  view.setAnimating(true);
  // The repeated start is deliberate: it must not begin a second chain of ticks beside the first.
  view.setAnimating(true);
  EXPECT_TRUE(view.awaitingTick());
  // Read before the event loop runs again, so no scheduled tick can have raised the count yet.
  uint64_t const before = view.redrawRequests();
  EXPECT_EQ(before, 2U) << "one chain of ticks, not two";
  // Three further redraws show that each tick schedules the next. The five seconds are only an
  // upper limit for a slow machine.
  ASSERT_TRUE(QTest::qWaitFor([&view, before] { return view.redrawRequests() >= before + 3; }, 5000));
  view.hide();
  EXPECT_FALSE(view.animating());
  EXPECT_FALSE(view.awaitingTick()) << "a hidden view stops ticking";
  view.show();
  EXPECT_TRUE(view.animating()) << "and takes up again when shown";
  // An explicit stop must outlast hiding: showing the view again resumes only an animation that
  // was running when it was hidden.
  view.setAnimating(false);
  view.hide();
  view.show();
  EXPECT_FALSE(view.animating());
}
