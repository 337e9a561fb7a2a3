// Tests of zdui::appkit::Window and the screen model: style masks as Qt window flags, global
// coordinates against the main screen, centring, and the content view following the window.
#include "platform/appkit/Window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/appkit/View.h"
#include "ui/shared/ZDOSXGlobals.h"

namespace {

using hxc::Rect;
using namespace zdui::appkit;

TEST(Window, StyleMasksMapOntoQtWindowFlags) {
  struct Case {
    uint64_t mask;
    Qt::WindowType type;
    bool frameless;
    bool close;
    bool minimise;
    bool maximise;
  };
  Case const cases[] = {
      {kWindowStyleMaskBorderless, Qt::Window, true, false, false, false},
      {kWindowStyleMaskTitled, Qt::Window, false, false, false, false},
      {kWindowStyleMaskTitled | kWindowStyleMaskClosable, Qt::Window, false, true, false, false},
      // The modern window: titled, closable, miniaturisable, resizable, unified, full-size.
      {ZDOSXGlobals::styleMaskForModernWindow(), Qt::Window, false, true, true, true},
      {kWindowStyleMaskTitled | kWindowStyleMaskUtilityWindow | kWindowStyleMaskClosable, Qt::Tool, false, true, false, false},
      {kWindowStyleMaskTitled | kWindowStyleMaskDocModalWindow, Qt::Sheet, false, false, false, false},
      {kWindowStyleMaskResizable, Qt::Window, true, false, false, false}, // no title: no buttons
  };
  EXPECT_EQ(ZDOSXGlobals::styleMaskForModernWindow(), 0x900Fu);
  for (auto const& c : cases) {
    Qt::WindowFlags const flags = windowFlagsForStyleMask(c.mask);
    EXPECT_EQ(flags & Qt::WindowType_Mask, c.type) << c.mask;
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), c.frameless) << c.mask;
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close) << c.mask;
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimise) << c.mask;
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximise) << c.mask;
  }
}

TEST(Window, CentringAndGlobalCoordinates) {
  struct Case {
    hxc::Size window;
    Rect area;
    double dx, dy;
    hxc::Point origin;
  };
  Case const cases[] = {
      {{400, 300}, Rect(0, 0, 1440, 900), 0, 50, {520, 350}},
      {{400, 300}, Rect(), 0, 0, {-200, -150}},           // no screen: the zero rectangle
      {{400, 300}, Rect(100, 40, 1440, 900), 0, 0, {520, 300}}, // the area's origin is not added
  };
  for (auto const& c : cases) {
    hxc::Point const origin = centredWindowOrigin(c.window, c.area, c.dx, c.dy);
    EXPECT_DOUBLE_EQ(origin.x, c.origin.x);
    EXPECT_DOUBLE_EQ(origin.y, c.origin.y);
  }
  // Centring on a visible area adds its origin: a panel at the bottom or a main screen away
  // from the global origin moves the window with it.
  hxc::Point const onArea = centredWindowOriginOnArea({400, 300}, Rect(100, 40, 1440, 860), 0, 50);
  EXPECT_DOUBLE_EQ(onArea.x, 620);
  EXPECT_DOUBLE_EQ(onArea.y, 370);
  // A window 100 high at the top of a 900-high main screen has Qt's y 0.
  EXPECT_EQ(globalRectToQt(Rect(10, 800, 200, 100), 900), QRect(10, 0, 200, 100));
  Rect const back = globalRectFromQt(QRect(10, 0, 200, 100), 900);
  EXPECT_DOUBLE_EQ(back.origin.y, 800);
}

TEST(Window, ContentViewFollowsTheWindowAndItsSubviewsAutoresize) {
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  Window window(Rect(100, 100, 300, 200), ZDOSXGlobals::styleMaskForModernWindow());
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* pinned = new View(Rect(10, 160, 50, 30)); // near the top-left corner
  pinned->setAutoresizingMask(kViewMaxXMargin | kViewMinYMargin);
  window.contentView()->addSubview(pinned);
  window.show();
  window.setContentSize(hxc::Size(400, 260));
  EXPECT_DOUBLE_EQ(window.contentView()->frame().size.width, 400);
  EXPECT_DOUBLE_EQ(window.contentView()->frame().size.height, 260);
  EXPECT_DOUBLE_EQ(pinned->frame().origin.y, 220); // the same distance to the top
  EXPECT_EQ(pinned->geometry().topLeft(), QPoint(10, 10));
  // Centring moves the frame onto the main screen as the global coordinates say.
  auto const screen = mainScreen();
  ASSERT_TRUE(screen.has_value());
  window.centreWithOffsets(0, 20);
  hxc::Rect const frame = window.frame();
  hxc::Rect const visible = screen->visibleFrame;
  EXPECT_NEAR(frame.origin.x, visible.origin.x + (visible.size.width - frame.size.width) / 2, 1.0);
  EXPECT_NEAR(frame.origin.y, visible.origin.y + (visible.size.height - frame.size.height) / 2 + 20, 1.0)
      << "the visible area and its origin, moved up by the offset";
}

} // namespace

namespace {

// A window shown partly off its screen, or larger than it (a frame saved at one font size and
// reopened at a larger one, whose menu bar and minimum size grew), opened with its title bar
// above the screen: it is shown wholly within the screen's available area.
TEST(Window, AShownWindowIsKeptWithinItsScreensAvailableArea) {
  QScreen const* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  QRect const area = screen->availableGeometry();
  struct Case {
    char const* what;
    QRect geometry;
    QSize minimum;
  };
  Case const cases[] = {
      {"above the screen", QRect(area.left() + 20, area.top() - 68, 300, 200), QSize()},
      {"beyond its right and bottom edges", QRect(area.right() - 100, area.bottom() - 50, 300, 200), QSize()},
      {"taller than the screen", QRect(area.left(), area.top(), 300, area.height() + 150), QSize()},
      {"held larger by its minimum size", QRect(area.left() + 10, area.top() + 10, 200, 200),
       QSize(area.width() + 40, area.height() + 274)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Window window(Rect(0, 0, 100, 100), kWindowStyleMaskTitled | kWindowStyleMaskResizable);
    if (!c.minimum.isEmpty()) window.setMinimumSize(c.minimum);
    window.setGeometry(c.geometry);
    window.show();
    EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().x() << "," << window.frameGeometry().y()
                                                       << " " << window.frameGeometry().width() << "x"
                                                       << window.frameGeometry().height();
  }
}

} // namespace
