// zdui::appkit::View: the base of the interface's views over a QWidget, in the platform's view
// geometry: frames in the superview's coordinates with the origin at the bottom-left corner and
// y growing upwards, in points as doubles. Every conversion to Qt's top-left, integer widget
// geometry happens here and nowhere else: frames, the autoresizing of subviews when a view
// changes size, locations of mouse events, and painting (drawRect gets a painter flipped so
// that its coordinates are the view's own).
//
// Also kept here: tracking areas (rectangles of the view whose pointer entries and exits the
// view is told of; while any exists the widget tracks the mouse) and the view's cursor.
//
// Autoresizing: when a view's size changes through setFrame or setFrameSize, each subview with
// an autoresizing mask other than none moves and resizes: the change along an axis is shared
// evenly among the flexible parts (the two margins and the extent) that the mask names, and a
// mask that names none of them on an axis keeps the distance to the bottom or left edge.
//
// Threads: the main thread only, like every widget. Ownership: a subview is owned by its
// superview (Qt parent); removeFromSuperview hands it back to the caller.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/core/Geometry.h"

class QPainter;

namespace zdui::appkit {

// The flags of a view's autoresizing mask, with the platform's values.
enum AutoresizingMask : uint32_t {
  kViewNotSizable = 0,
  kViewMinXMargin = 1,   // the left margin is flexible
  kViewWidthSizable = 2,
  kViewMaxXMargin = 4,   // the right margin is flexible
  kViewMinYMargin = 8,   // the bottom margin is flexible
  kViewHeightSizable = 16,
  kViewMaxYMargin = 32,  // the top margin is flexible
};

// The frame a subview gets when its superview changes from oldSize to newSize.
[[nodiscard]] hxc::Rect autoresizedFrame(hxc::Rect const& frame, uint32_t mask, hxc::Size const& oldSize,
                                         hxc::Size const& newSize);

// The cursors the interface shows, as the platform names them.
enum class CursorKind { arrow, iBeam, pointingHand, openHand, closedHand, resizeLeftRight, resizeUpDown, crosshair, operationNotAllowed };

// A tracking area's options, with the platform's values.
enum TrackingAreaOptions : uint32_t {
  kTrackingMouseEnteredAndExited = 0x01,
  kTrackingMouseMoved = 0x02,
  kTrackingActiveAlways = 0x80,
};

class View : public QWidget {
public:
  using TrackingAreaId = uint64_t;
  // Told of entries (true) and exits (false) of the pointer over one tracking area.
  using TrackingHandler = std::function<void(TrackingAreaId, bool entered)>;

  explicit View(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  ~View() override;

  // ---- Geometry ----
  [[nodiscard]] hxc::Rect frame() const { return _frame; }
  void setFrame(hxc::Rect const& frame);
  void setFrameSize(hxc::Size const& size);
  void setFrameOrigin(hxc::Point const& origin);
  // The view's own coordinates: origin (0, 0) and the frame's size.
  [[nodiscard]] hxc::Rect bounds() const;
  [[nodiscard]] uint32_t autoresizingMask() const { return _autoresizingMask; }
  void setAutoresizingMask(uint32_t mask) { _autoresizingMask = mask; }
  // Frame-change observers (the platform's frame-did-change notification): called after every
  // setFrame that changed the frame, origin or size. The id removes the observer again.
  using FrameObserverId = uint64_t;
  [[nodiscard]] FrameObserverId addFrameObserver(std::function<void()> observer);
  void removeFrameObserver(FrameObserverId id);
  [[nodiscard]] bool autoresizesSubviews() const { return _autoresizesSubviews; }
  void setAutoresizesSubviews(bool on) { _autoresizesSubviews = on; }

  // ---- The view tree ----
  // Adds the view on top of the other subviews and places it by its frame.
  void addSubview(View* view);
  void removeFromSuperview();
  [[nodiscard]] View* superview() const;
  [[nodiscard]] std::vector<View*> subviews() const;

  // ---- Coordinates ----
  // A point in Qt's coordinates of this widget, in the view's own coordinates, and back.
  [[nodiscard]] hxc::Point pointFromQt(QPointF const& point) const;
  [[nodiscard]] QPointF pointToQt(hxc::Point const& point) const;
  [[nodiscard]] hxc::Rect rectFromQt(QRectF const& rect) const;
  [[nodiscard]] QRectF rectToQt(hxc::Rect const& rect) const;
  // A point in another view's coordinates (null: the window's content) in this view's.
  [[nodiscard]] hxc::Point convertPointFromView(hxc::Point const& point, View const* view) const;
  // The location of a mouse event in the view's coordinates.
  [[nodiscard]] hxc::Point locationOfEvent(QMouseEvent const& event) const;
  [[nodiscard]] bool isFlipped() const { return false; }
  // Where the pointer is now, in the view's coordinates; nothing while the view is in no
  // window (the platform's pointer location outside the event stream).
  [[nodiscard]] std::optional<hxc::Point> pointerLocation() const;
  // The backing scale factor of the view's window (2 on a Retina screen); nothing while the
  // view is in no window. A view is in a window when its top-level widget is a Window, or has
  // been made a native window (shown).
  [[nodiscard]] std::optional<double> windowBackingScaleFactor() const;
  [[nodiscard]] bool isInWindow() const;

  // ---- Drawing ----
  void setNeedsDisplay() { update(); }
  // The view drawn into an image of the given device pixel ratio (2 for a Retina screen):
  // pixel size = the view's size times the ratio.
  [[nodiscard]] QImage imageAtDevicePixelRatio(double ratio);

  // ---- Tracking areas and the cursor ----
  [[nodiscard]] TrackingAreaId addTrackingArea(hxc::Rect const& rect, uint32_t options, TrackingHandler handler);
  void removeTrackingArea(TrackingAreaId id);
  [[nodiscard]] bool hasTrackingAreas() const { return !_trackingAreas.empty(); }
  // Whether the pointer was inside the area at the last event the view saw.
  [[nodiscard]] bool isPointerInside(TrackingAreaId id) const;
  // Feeds a pointer location (view coordinates; outside the bounds for an exit) to the
  // tracking areas, calling the handlers of those entered or left. The widget's own events
  // come here; tests call it directly.
  void trackPointer(hxc::Point location, bool insideView);
  void setCursorKind(CursorKind kind);
  [[nodiscard]] CursorKind cursorKind() const { return _cursorKind; }

protected:
  // Draws the view in its own coordinates (y upwards); dirty is the part to redraw. Text
  // drawn through the painter must be drawn with drawUnflippedText.
  virtual void drawRect(QPainter& painter, hxc::Rect const& dirty);
  // Draws text with its baseline starting at the point (view coordinates) the right way up.
  static void drawUnflippedText(QPainter& painter, hxc::Point const& baselineStart, QString const& text);
  // Called after the frame's size changed, after the subviews have been resized.
  virtual void frameSizeChanged(hxc::Size const& oldSize) { (void)oldSize; }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  struct TrackingArea {
    TrackingAreaId id;
    hxc::Rect rect;
    uint32_t options;
    TrackingHandler handler;
    bool inside = false;
  };

  void _placeWidget();                             // the frame into Qt's geometry
  void _resizeSubviews(hxc::Size const& oldSize);  // autoresizing, then re-placing
  [[nodiscard]] double _superviewHeight() const;

  hxc::Rect _frame;
  uint32_t _autoresizingMask = kViewNotSizable;
  bool _autoresizesSubviews = true;
  std::vector<std::pair<FrameObserverId, std::function<void()>>> _frameObservers;
  FrameObserverId _lastFrameObserverId = 0;
  std::vector<TrackingArea> _trackingAreas;
  TrackingAreaId _lastTrackingAreaId = 0;
  CursorKind _cursorKind = CursorKind::arrow;
};

} // namespace zdui::appkit
