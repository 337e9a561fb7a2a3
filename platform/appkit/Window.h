// zdui::appkit::Window and the screen model: a top-level window over a QWidget whose frame is in
// global screen coordinates as the platform has them (origin at the bottom-left corner of the
// main screen, y upwards), with a style mask mapped once onto Qt's window flags and a content
// view (View) that fills it.
//
// Screens: the main screen is Qt's primary screen; its frame is the whole screen, its visible
// frame the part left by panels and docks (Qt's available geometry), both converted to the
// bottom-left global coordinates. Without any screen (a headless platform with none) mainScreen
// answers nothing.
//
// Threads: the main thread only. Ownership: the window owns its content view.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "common/core/Geometry.h"

class QScreen;

class QMenuBar;

namespace zdui::appkit {

class View;

// The flags of a window's style mask, with the platform's values.
enum WindowStyleMask : uint64_t {
  kWindowStyleMaskBorderless = 0,
  kWindowStyleMaskTitled = 1,
  kWindowStyleMaskClosable = 2,
  kWindowStyleMaskMiniaturizable = 4,
  kWindowStyleMaskResizable = 8,
  kWindowStyleMaskUtilityWindow = 16,
  kWindowStyleMaskDocModalWindow = 64,
  kWindowStyleMaskUnifiedTitleAndToolbar = 0x1000,
  kWindowStyleMaskFullScreen = 0x4000,
  kWindowStyleMaskFullSizeContentView = 0x8000,
};

// Qt's window flags for a style mask. A mask without titled is a frameless window; a titled
// one gets a title and the buttons the mask names (a close, a minimise and, when resizable, a
// maximise button); a utility window is a tool window; a document-modal one a sheet.
// Unified title bar and full-size content change nothing that Qt draws.
[[nodiscard]] Qt::WindowFlags windowFlagsForStyleMask(uint64_t mask);

struct ScreenGeometry {
  hxc::Rect frame;        // global, bottom-left origin
  hxc::Rect visibleFrame; // the frame less panels and docks
  double backingScaleFactor = 1.0;
};

// The main screen, or nothing when there is none.
[[nodiscard]] std::optional<ScreenGeometry> mainScreen();
// The geometry of a Qt screen in the bottom-left global coordinates.
[[nodiscard]] ScreenGeometry screenGeometry(QScreen const& screen);
// A rectangle in Qt's global coordinates (top-left origin, y downwards) in the bottom-left ones
// over a main screen of the given height, and back.
[[nodiscard]] hxc::Rect globalRectFromQt(QRect const& rect, double mainScreenHeight);
[[nodiscard]] QRect globalRectToQt(hxc::Rect const& rect, double mainScreenHeight);
// The origin that centres a window of the given size on the area (the zero rectangle when
// there is no screen), moved by the offsets (a positive y moves it up); the area's own origin
// is not added.
[[nodiscard]] hxc::Point centredWindowOrigin(hxc::Size const& windowSize, hxc::Rect const& area, double xOffset,
                                             double yOffset);

// The origin that centres a window of the given size on the area, the area's origin added, moved
// by the offsets: where centreWithOffsets puts a window on the visible frame.
[[nodiscard]] hxc::Point centredWindowOriginOnArea(hxc::Size const& windowSize, hxc::Rect const& area, double xOffset,
                                                   double yOffset);

class ToolbarStrip;

class Window : public QWidget {
public:
  Window(hxc::Rect const& contentRect, uint64_t styleMask);
  ~Window() override;

  [[nodiscard]] uint64_t styleMask() const { return _styleMask; }
  void setStyleMask(uint64_t mask);
  // The window's frame in global coordinates (the frame Qt reports, decorations included once
  // the window is shown).
  [[nodiscard]] hxc::Rect frame() const;
  void setFrameOrigin(hxc::Point const& origin);
  void setContentSize(hxc::Size const& size);
  [[nodiscard]] View* contentView() const { return _contentView; }
  // Centres the window on the main screen's visible frame (its origin included), moved by the
  // offsets; without a screen the origin is that of the zero rectangle moved by the offsets.
  void centreWithOffsets(double xOffset, double yOffset);
  // Centres the window on the main screen's visible frame (the platform's center).
  void centre();
  [[nodiscard]] double backingScaleFactor() const;
  // The window's toolbar was installed, removed, shown or hidden: the strip along the top edge
  // follows, and the content view takes the rest of the window.
  void toolbarDidChange();
  // The strip showing the toolbar, or null while there is none or it is hidden.
  [[nodiscard]] ToolbarStrip* toolbarStrip() const { return _toolbarStrip; }
  // The height of the toolbar strip, 0 without one.
  [[nodiscard]] int toolbarStripHeight() const;
  // A menu bar along the window's top edge, above the toolbar strip, for desktops without a
  // shared menu bar; the window takes it over (null removes it). Its menus may be shared with
  // other windows' bars.
  void setMenuBar(QMenuBar* menuBar);
  [[nodiscard]] QMenuBar* menuBar() const { return _menuBar; }
  // Whether the window may fill the screen (the platform's full-screen primary window); off
  // unless set.
  [[nodiscard]] bool fullScreenAllowed() const { return _fullScreenAllowed; }
  void setFullScreenAllowed(bool allowed) { _fullScreenAllowed = allowed; }
  // Enters or leaves full screen: the mask's full-screen flag and the window's state follow.
  // Nothing for a window that may not fill the screen.
  virtual void toggleFullScreen();
  // Puts the window, its decorations included, wholly within the available area of the screen it
  // lies on most (the nearest, when on none): moved, and made smaller (its minimum size too)
  // where it is larger. Done when it is shown and once the window manager has decorated it, so
  // that no saved frame, font or content size opens a window with its title bar off the screen;
  // later moves are the person's.
  void keepWithinScreen();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

private:
  void _layoutContent();

  uint64_t _styleMask;
  View* _contentView;
  ToolbarStrip* _toolbarStrip = nullptr;
  QMenuBar* _menuBar = nullptr;
  bool _fullScreenAllowed = false;
  // Shown and not yet seen decorated by the window manager (its frame then grows round it).
  bool _awaitingDecorations = false;
};

} // namespace zdui::appkit
