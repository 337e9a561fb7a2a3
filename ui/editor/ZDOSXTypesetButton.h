// The typeset button of the project window's toolbar, which starts and stops typesetting. It
// shows two meshed cogs drawn as one filled shape: while a run is under way they spin (the small
// one counter-rotating at the gear ratio); at rest the small cog stands a little apart and moves
// in to mesh while the pointer is over the button.
//   ZDSpinningTypsetButtonArtist: the geometry: both cog outlines, built once, and the path of
//     the current frame from the angle and the proximity of the small cog.
//   ZDOSXTypesetButtonOverView: the animation (a tick every 0.04 s while anything moves) and the
//     drawing; blind to the mouse, so clicks reach the push button under it.
//   ZDOSXTypesetButton: the control: the push button, the overflow menu item, accessibility and
//     the click handler.
//
// Threads: the main thread only; ticks are scheduled on the main loop.
#pragma once

#include <QAction>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

#include "ui/kit/base/ZDOSXView.h"

class ZDSpinningTypsetButtonArtist {
public:
  ZDSpinningTypsetButtonArtist();

  [[nodiscard]] double cogAngle() const { return _cogAngle; }
  void setCogAngle(double angle);
  [[nodiscard]] double proximity() const { return _proximity; }
  void setProximity(double proximity);
  [[nodiscard]] double proxMargin() const { return _proxMargin; }
  void setProxMargin(double margin);
  [[nodiscard]] hxc::Rect buttonRect() const { return _buttonRect; }
  void setButtonRect(hxc::Rect const& rect);
  [[nodiscard]] double cogDepth() const { return _cogDepth; }

  // The cached path of the current frame, rebuilt after any property changed.
  [[nodiscard]] QPainterPath const& currentFramePath();
  void teardownFrame() { _framePath.reset(); }
  [[nodiscard]] bool hasCachedFrame() const { return _framePath.has_value(); }

  // The unit outline of a cog with n teeth (in the unit square, centre (0.5, 0.5)).
  [[nodiscard]] static QPainterPath unitCogPath(int teeth, double depth);
  // The centres of the two cogs in the frame's own units before fitting (large, small).
  [[nodiscard]] std::pair<hxc::Point, hxc::Point> cogCentres() const;

private:
  QPainterPath _cogPath;
  QPainterPath _smallCogPath;
  double _cogAngle = 0;
  double _proximity = 0;
  double _proxMargin = 0;
  double _cogDepth = 0.26;
  hxc::Rect _buttonRect;
  std::optional<QPainterPath> _framePath;
};

class ZDOSXTypesetButtonOverView : public zdui::appkit::View {
public:
  // Seconds from rest to top speed.
  [[nodiscard]] static double spinUpPeriod() { return 0.4; }
  static constexpr double kTopSpeed = 3.0;
  static constexpr double kStepTime = 0.04;

  explicit ZDOSXTypesetButtonOverView(hxc::Rect const& frame);

  [[nodiscard]] bool spinning() const { return _spinning; }
  void setSpinning(bool spinning);
  [[nodiscard]] bool mouseOver() const { return _mouseOver; }
  void setMouseOver(bool mouseOver);
  // One animation step; schedules the next one while anything still moves.
  void tick();
  void tickIfNecessary();

  [[nodiscard]] bool animating() const { return _animating; }
  [[nodiscard]] double currentSpinSpeed() const { return _currentSpinSpeed; }
  [[nodiscard]] bool unfinishedSpinUp() const { return _unfinishedSpinUp; }
  [[nodiscard]] ZDSpinningTypsetButtonArtist& artist() { return _artist; }
  // Whether scheduled steps run by themselves (on, the default); tests step by hand.
  void setSchedulesTicks(bool schedules) { _schedulesTicks = schedules; }

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;

private:
  bool _spinning = false;
  bool _mouseOver = false;
  ZDSpinningTypsetButtonArtist _artist;
  bool _animating = false;
  double _currentSpinSpeed = 0;
  bool _unfinishedSpinUp = false;
  bool _schedulesTicks = true;
};

class ZDOSXTypesetButton : public ZDOSXView {
public:
  using ClickHandler = std::function<void()>;

  explicit ZDOSXTypesetButton(hxc::Rect const& frame = hxc::Rect(0, 0, 34, 24));
  ~ZDOSXTypesetButton() override;

  [[nodiscard]] bool spinning() const { return _overView->spinning(); }
  void setSpinning(bool spinning);
  [[nodiscard]] static double spinUpPeriod() { return ZDOSXTypesetButtonOverView::spinUpPeriod(); }
  // The item standing for the button in the toolbar's overflow menu ("Typeset", or "Abort
  // Typesetting" while spinning); owned by the button.
  [[nodiscard]] QAction* overFlowItem() const { return _overFlowItem; }
  [[nodiscard]] ClickHandler const& clickHandler() const { return _clickHandler; }
  void setClickHandler(ClickHandler handler) { _clickHandler = std::move(handler); }
  // The action of the push button and of the overflow item.
  void didPushTypesetButton();

  [[nodiscard]] QToolButton* pushButton() const { return _button; }
  [[nodiscard]] ZDOSXTypesetButtonOverView* overView() const { return _overView; }

protected:
  void mouseOccupancyChanged() override;
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void updateOverFlowItem();

  QToolButton* _button;
  ZDOSXTypesetButtonOverView* _overView;
  QPointer<QAction> _overFlowItem;
  ClickHandler _clickHandler;
};
