// Kit popovers (one at a time, the closed current popover released), the message content, the
// blocking sheet through the main loop, the check box, the separator and the window bases.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/labels/ZDOSXLabelWithIcon.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/kit/windows/ZDOSXWindows.h"

// Which popover is current is shared by the whole class, so the steps depend on each other and the
// test leaves nothing shown at its end.
TEST(KitPopover, OneAtATimeAndTheClosedCurrentOneReleased) {
  zdui::appkit::Window window(hxc::Rect(200, 200, 600, 400), zdui::appkit::kWindowStyleMaskTitled);
  window.show();
  auto show = [&window](ZDOSXPopover& popover) {
    return popover.tryShowRelativeToRect(hxc::Rect(10, 10, 40, 20), window.contentView(), zdui::appkit::PopoverEdge::minY);
  };
  // On the heap, unlike b, so that it can be destroyed halfway through the test.
  auto a = std::make_unique<ZDOSXPopover>();
  ZDOSXPopover b;
  ASSERT_TRUE(show(*a));
  EXPECT_EQ(ZDOSXPopover::currentPopover(), a.get());
  EXPECT_TRUE(show(*a)) << "showing the current one again goes to the platform";
  // A refused call still has an effect: it closes the popover that was shown. The caller has to
  // ask again, and the second attempt below succeeds.
  EXPECT_FALSE(show(b)) << "another one is shown: it is closed and this one waits";
  EXPECT_FALSE(a->isShown());
  EXPECT_TRUE(show(b));
  EXPECT_EQ(ZDOSXPopover::currentPopover(), &b);
  ZDOSXPopover::dismiss();
  EXPECT_FALSE(b.isShown());
  ASSERT_TRUE(show(*a));
  ZDOSXPopover::dismiss();
  a.reset(); // its owner lets the closed popover go
  EXPECT_EQ(ZDOSXPopover::currentPopover(), nullptr);
  ZDOSXPopover::dismiss(); // nothing to close, nothing held
  b.setRefuseFirstResponder(true);
  EXPECT_FALSE(b.acceptsFirstResponder());
}

TEST(KitPopover, MessageContentSizes) {
  auto* content = new ZDOSXMessageViewController("Live typesetting is turned off for this document.", 320);
  // The expected height is measured separately with the same text, font and width. The literal
  // must stay the same as the one given to the controller, or the two heights drift apart.
  double const textHeight = zd::ui::AppAppearance::defaultAppearance().largeFont()->heightOfTextWithWidth(
      "Live typesetting is turned off for this document.", 320);
  // The recommended size adds 15 to the text in each direction, 320 + 15 = 335, while the view's
  // own frame adds 30, giving 350.
  EXPECT_EQ(content->recommendedSize(), hxc::Size(335, textHeight + 15));
  EXPECT_EQ(content->view()->frame(), hxc::Rect(0, 0, 350, textHeight + 30));
  ZDOSXPopover popover;
  popover.setContentWidget(content);
  zdui::appkit::Window window(hxc::Rect(200, 200, 600, 400), zdui::appkit::kWindowStyleMaskTitled);
  window.show();
  ASSERT_TRUE(popover.tryShowRelativeToRect(hxc::Rect(10, 10, 40, 20), window.contentView(), zdui::appkit::PopoverEdge::minY));
  // The popover takes the recommended 335 and not the view's 350. Widget sizes are whole numbers,
  // so the height is rounded before comparing.
  EXPECT_EQ(popover.contentWidget()->size(), QSize(335, static_cast<int>(std::lround(textHeight + 15))));
  ZDOSXPopover::dismiss();
}

TEST(KitBlockingSheet, ShowsOnceAndIsAnsweredThroughTheMainLoop) {
  zdui::appkit::Window window(hxc::Rect(100, 100, 600, 400), zdui::appkit::kWindowStyleMaskTitled);
  window.show();
  ZDOSXBlockingMessageSheet sheet(&window);
  sheet.setMessage("Converting the project…");
  ASSERT_TRUE(sheet.message());
  EXPECT_TRUE(sheet.message()->usesProgressIndicator());
  EXPECT_EQ(sheet.message()->appearance().arrangement, 1);
  EXPECT_EQ(sheet.placeholderView()->messages().size(), 1U);
  sheet.show();
  // The second call must not stack up another showing: the single hide() below has to be enough to
  // take the sheet away.
  sheet.show();
  EXPECT_TRUE(sheet.currentlyShown());
  EXPECT_EQ(zdui::appkit::Sheet::attachedSheet(&window), &sheet);
  // The core's answer arrives later, through the main loop.
  QTimer::singleShot(10, &sheet, [&sheet] { sheet.hide(); });
  // show() has already returned, and it is this wait that runs the event loop in which the timer
  // fires. The sheet is also the timer's context object, so the callback could not run after the
  // sheet's destruction.
  ASSERT_TRUE(QTest::qWaitFor([&sheet] { return !sheet.currentlyShown(); }, 5000));
  EXPECT_FALSE(sheet.currentlyShowing());
  EXPECT_EQ(zdui::appkit::Sheet::attachedSheet(&window), nullptr);
  sheet.hide(); // hidden already: nothing
  EXPECT_FALSE(sheet.currentlyShown());
}

TEST(KitCheckbox, StateFromCodeFiresNothingAndAClickFiresOnce) {
  ZDOSXCheckbox box(hxc::Rect(0, 0, 20, 20));
  box.show();
  int fired = 0;
  box.setClickHandler([&fired](QObject*) { ++fired; });
  box.setChecked(true);
  EXPECT_TRUE(box.checked());
  EXPECT_EQ(fired, 0);
  // The box was checked from code, so the click turns it off. The handler runs for the click
  // alone, which leaves the counter at 1.
  QTest::mouseClick(box.button(), Qt::LeftButton, {}, box.button()->rect().center());
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(box.checked());
  ZDOSXMiniToolbarSeparator separator;
  EXPECT_EQ(separator.size(), hxc::Size(10, 20));
  // The insets leave a strip of 10 − 9 = 1 by 20 − 8 = 12 points inside the separator.
  EXPECT_EQ(separator.edgeInsets(), (ZDEdgeInsets{4, 4.5, 4, 4.5}));
}

TEST(KitWindows, EscapeCloseButtonAndWillCloseOnce) {
  ZDOSXBorderlessWindow window(hxc::Rect(0, 0, 300, 200));
  int willClose = 0;
  window.setWillCloseHandler([&willClose] { ++willClose; });
  auto* backing = new ZDOSXView(window.contentView()->bounds());
  window.contentView()->addSubview(backing);
  window.setBackingView(backing);
  ASSERT_TRUE(window.closeButton());
  EXPECT_DOUBLE_EQ(window.closeButton()->frame().origin.x, 10);
  // The button sits 22 points below the top edge of the backing view: 200 − 22 = 178.
  EXPECT_DOUBLE_EQ(window.closeButton()->frame().origin.y, 178);
  EXPECT_EQ(backing->cornerRadius(), 10.0);
  window.show();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(willClose, 1) << "performClose and the close itself run the will-close work once";
  // Showing the window again must make the will-close work ready for another run, otherwise the
  // count would stay at 1.
  window.show();
  window.close();
  EXPECT_EQ(willClose, 2) << "each close once";
  ZDOSXBorderlessWindow bare(hxc::Rect(0, 0, 100, 100));
  bare.setBackingView(nullptr);
  // Without a backing view its height counts as 0, hence 0 − 22. The window's own height of 100
  // plays no part.
  EXPECT_DOUBLE_EQ(bare.closeButton()->frame().origin.y, -22);
  ZDOSXUtilityWindow utility(hxc::Rect(0, 0, 400, 300), zdui::appkit::kWindowStyleMaskTitled);
  utility.centreWindowWithXOffset(0, 50);
  auto const screen = zdui::appkit::mainScreen();
  // Without a main screen the area falls back to an empty rectangle. The expected origin comes
  // from the shared centring function, so this checks the area and offsets that are used, not the
  // formula.
  hxc::Rect const area = screen ? screen->frame : hxc::Rect();
  EXPECT_EQ(utility.frame().origin, zdui::appkit::centredWindowOrigin(utility.frame().size, area, 0, 50));
  ZDOSXSheet sheet(hxc::Size(200, 100));
  sheet.cancelOperation(); // no parent: nothing
  EXPECT_FALSE(sheet.currentlyShowing());
}
