// Tests of zdui::appkit::View: bottom-left frames placed as Qt geometry, autoresizing, event
// locations, flipped painting checked in pixels, tracking areas and cursors.
#include "platform/appkit/View.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Window.h"

namespace {

using hxc::Rect;
using hxc::Size;
using namespace zdui::appkit;

void expectRect(Rect const& actual, Rect const& expected, std::string const& label) {
  EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x) << label;
  EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y) << label;
  EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width) << label;
  EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height) << label;
}

TEST(View, AutoresizingSharesTheChangeAmongTheFlexibleParts) {
  struct Case {
    char const* label;
    uint32_t mask;
    Rect expected; // after the superview grows from 200 x 100 to 260 x 160
  };
  Rect const frame(20, 10, 100, 50);
  Case const cases[] = {
      {"not sizable: keeps the bottom-left distance", kViewNotSizable, Rect(20, 10, 100, 50)},
      {"width sizable", kViewWidthSizable, Rect(20, 10, 160, 50)},
      {"height sizable", kViewHeightSizable, Rect(20, 10, 100, 110)},
      {"both sizable", kViewWidthSizable | kViewHeightSizable, Rect(20, 10, 160, 110)},
      {"left margin flexible: keeps the right distance", kViewMinXMargin, Rect(80, 10, 100, 50)},
      {"right margin flexible", kViewMaxXMargin, Rect(20, 10, 100, 50)},
      {"bottom margin flexible: keeps the top distance", kViewMinYMargin, Rect(20, 70, 100, 50)},
      {"top-left corner kept (right and bottom flexible)", kViewMaxXMargin | kViewMinYMargin, Rect(20, 70, 100, 50)},
      {"both margins: centred", kViewMinXMargin | kViewMaxXMargin | kViewMinYMargin | kViewMaxYMargin,
       Rect(50, 40, 100, 50)},
      {"width and right margin share evenly", kViewWidthSizable | kViewMaxXMargin, Rect(20, 10, 130, 50)},
      {"all three on x share in thirds", kViewMinXMargin | kViewWidthSizable | kViewMaxXMargin, Rect(40, 10, 120, 50)},
  };
  for (auto const& c : cases) {
    expectRect(autoresizedFrame(frame, c.mask, Size(200, 100), Size(260, 160)), c.expected, c.label);
    // The same through a live view tree, and back again to the first size.
    View superview(Rect(0, 0, 200, 100));
    auto* subview = new View(frame);
    subview->setAutoresizingMask(c.mask);
    superview.addSubview(subview);
    superview.setFrameSize(Size(260, 160));
    expectRect(subview->frame(), c.expected, std::string(c.label) + " (view)");
    superview.setFrameSize(Size(200, 100));
    expectRect(subview->frame(), frame, std::string(c.label) + " (back)");
  }
}

TEST(View, FramesAreBottomLeftAndPlacedTopDownInQt) {
  struct Case {
    Rect frame;
    QRect qt; // in a 200 x 100 superview
  };
  Case const cases[] = {
      {Rect(0, 0, 50, 20), QRect(0, 80, 50, 20)},      // bottom-left corner
      {Rect(0, 80, 50, 20), QRect(0, 0, 50, 20)},      // top-left corner
      {Rect(150, 30, 50, 40), QRect(150, 30, 50, 40)}, // symmetric in y
      {Rect(10.4, 10.6, 20.2, 9.8), QRect(10, 80, 21, 9)}, // edges rounded one by one
  };
  View superview(Rect(0, 0, 200, 100));
  for (auto const& c : cases) {
    auto* view = new View(c.frame);
    superview.addSubview(view);
    EXPECT_EQ(view->geometry(), c.qt) << c.qt.x() << "," << c.qt.y();
    expectRect(view->bounds(), Rect(0, 0, c.frame.size.width, c.frame.size.height), "bounds");
    delete view;
  }
  // A subview without autoresizing stays at the bottom when its superview grows taller.
  auto* bottom = new View(Rect(0, 0, 50, 20));
  superview.addSubview(bottom);
  superview.setFrameSize(Size(200, 150));
  EXPECT_EQ(bottom->geometry(), QRect(0, 130, 50, 20));
  expectRect(bottom->frame(), Rect(0, 0, 50, 20), "unchanged frame");
}

TEST(View, EventLocationsAndConversionsAreInTheViewsOwnCoordinates) {
  View superview(Rect(0, 0, 200, 100));
  auto* view = new View(Rect(50, 10, 100, 40));
  superview.addSubview(view);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 30), QPointF(5, 30), QPointF(5, 30), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  hxc::Point const location = view->locationOfEvent(press);
  EXPECT_DOUBLE_EQ(location.x, 5);
  EXPECT_DOUBLE_EQ(location.y, 10); // 30 down from the top of a 40-point view
  hxc::Point const inView = view->convertPointFromView(hxc::Point(60, 20), &superview);
  EXPECT_DOUBLE_EQ(inView.x, 10);
  EXPECT_DOUBLE_EQ(inView.y, 10);
  expectRect(view->rectFromQt(view->rectToQt(Rect(1, 2, 3, 4))), Rect(1, 2, 3, 4), "round trip");
}

// Paints the bottom-left quarter red, in the view's own coordinates.
class QuarterView : public View {
public:
  using View::View;

protected:
  void drawRect(QPainter& painter, Rect const&) override {
    painter.fillRect(QRectF(0, 0, bounds().size.width / 2, bounds().size.height / 2), Qt::red);
  }
};

TEST(View, DrawingIsFlippedAndKeepsItsPointsAtDevicePixelRatiosOneAndTwo) {
  View superview(Rect(0, 0, 100, 80));
  auto* view = new QuarterView(Rect(20, 10, 40, 20));
  superview.addSubview(view);
  superview.setAttribute(Qt::WA_DontShowOnScreen);
  superview.show();
  if (char const* const expected = std::getenv("ZENDRI_EXPECTED_DEVICE_PIXEL_RATIO")) {
    ASSERT_DOUBLE_EQ(superview.devicePixelRatio(), std::atof(expected)); // the run at scale 2
  }
  // grab() draws at the screen's ratio (1 offscreen; 2 in the run with QT_SCALE_FACTOR=2); the
  // view also draws itself into an image of ratio 2 as grab() does on a Retina screen.
  struct Picture {
    QImage image;
    double ratio;
  };
  Picture const pictures[] = {{superview.grab().toImage(), superview.devicePixelRatio()},
                              {superview.imageAtDevicePixelRatio(2.0), 2.0}};
  for (auto const& [image, ratio] : pictures) {
    ASSERT_EQ(image.width(), int(100 * ratio));
    ASSERT_EQ(image.height(), int(80 * ratio));
    auto pixel = [&](double x, double yFromBottom) {
      // Points of the superview, y from the bottom, to the image's pixels (row 0 at the top).
      return image.pixelColor(int(x * ratio), int((80 - yFromBottom) * ratio));
    };
    EXPECT_EQ(pixel(21, 11), QColor(Qt::red)) << ratio;  // bottom-left corner of the quarter
    EXPECT_EQ(pixel(39, 19), QColor(Qt::red)) << ratio;  // its top-right corner
    EXPECT_NE(pixel(41, 11), QColor(Qt::red)) << ratio;  // right of it
    EXPECT_NE(pixel(21, 21), QColor(Qt::red)) << ratio;  // above it: the flip is right
    EXPECT_NE(pixel(21, 9), QColor(Qt::red)) << ratio;   // below the view
  }
}

TEST(View, TrackingAreasReportEntriesAndExitsOnce) {
  View view(Rect(0, 0, 100, 100));
  std::vector<std::pair<View::TrackingAreaId, bool>> events;
  auto left = view.addTrackingArea(Rect(0, 0, 50, 100), kTrackingMouseEnteredAndExited | kTrackingActiveAlways,
                                   [&](View::TrackingAreaId id, bool entered) { events.emplace_back(id, entered); });
  auto moved = view.addTrackingArea(Rect(50, 0, 50, 100), kTrackingMouseMoved,
                                    [&](View::TrackingAreaId id, bool entered) { events.emplace_back(id, entered); });
  EXPECT_TRUE(view.hasMouseTracking());
  view.trackPointer(hxc::Point(10, 10), true);
  view.trackPointer(hxc::Point(20, 10), true); // still inside: nothing new
  view.trackPointer(hxc::Point(70, 10), true); // into the area that asked only for moves
  EXPECT_TRUE(view.isPointerInside(moved));
  view.trackPointer(hxc::Point(-1, -1), false);
  EXPECT_EQ(events, (std::vector<std::pair<View::TrackingAreaId, bool>>{{left, true}, {left, false}}));
  view.removeTrackingArea(left);
  view.removeTrackingArea(moved);
  EXPECT_FALSE(view.hasMouseTracking());
  view.setCursorKind(CursorKind::iBeam);
  EXPECT_EQ(view.cursor().shape(), Qt::IBeamCursor);
}

TEST(View, PointerAndBackingScaleAreKnownOnlyInAWindow) {
  View loose(Rect(0, 0, 50, 50));
  EXPECT_FALSE(loose.isInWindow());
  EXPECT_FALSE(loose.pointerLocation().has_value());
  EXPECT_FALSE(loose.windowBackingScaleFactor().has_value());
  Window window(Rect(0, 0, 200, 100), kWindowStyleMaskTitled);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* view = new View(Rect(20, 10, 50, 50));
  window.contentView()->addSubview(view);
  ASSERT_TRUE(view->isInWindow());
  EXPECT_DOUBLE_EQ(view->windowBackingScaleFactor().value_or(0), window.devicePixelRatio());
  window.show();
  QCursor::setPos(window.mapToGlobal(QPoint(30, 80))); // 10 right of the view, 20 below the window's top
  auto const pointer = view->pointerLocation();
  ASSERT_TRUE(pointer.has_value());
  EXPECT_DOUBLE_EQ(pointer->x, 10);
  EXPECT_DOUBLE_EQ(pointer->y, 10);
}

} // namespace
