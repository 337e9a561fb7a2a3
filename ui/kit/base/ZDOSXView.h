// ZDOSXView: the base of nearly every view of the interface: a background filled in one of two
// outline shapes (1 rectangle, 2 rounded rectangle), a border on any subset of the four edges, a
// border width that defaults to one device pixel, and optional mouse-over tracking with a hook for
// hover effects. Coordinates are the platform's: origin bottom-left, y upwards.
//
// Threads: the main thread only. Ownership: as for every View (the superview owns it).
#pragma once

#include <memory>

#include "common/core/Geometry.h"
#include "platform/appkit/View.h"
#include "ui/kit/appearance/KitAppearance.h"

// Edge insets: top, left, bottom, right.
struct ZDEdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  constexpr bool operator==(ZDEdgeInsets const&) const = default;
};

class ZDOSXView : public zdui::appkit::View {
public:
  static constexpr int32_t kOutlineShapeRectangle = 1;
  static constexpr int32_t kOutlineShapeRoundedRectangle = 2;

  explicit ZDOSXView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  ~ZDOSXView() override;

  [[nodiscard]] int32_t outlineShape() const { return _outlineShape; }
  void setOutlineShape(int32_t shape);
  [[nodiscard]] hxc::EBorderComponents borderComponents() const { return _borderComponents; }
  void setBorderComponents(hxc::EBorderComponents components);
  [[nodiscard]] double borderWidth() const { return _borderWidth; }
  void setBorderWidth(double width);
  [[nodiscard]] double cornerRadius() const { return _cornerRadius; }
  void setCornerRadius(double radius);
  [[nodiscard]] zd::ui::ColourPtr borderColour() const { return _borderColour; }
  void setBorderColour(zd::ui::ColourPtr colour);
  [[nodiscard]] zd::ui::ColourPtr backgroundColour() const { return _backgroundColour; }
  void setBackgroundColour(zd::ui::ColourPtr colour);

  // The border width, or one device pixel for the marker: 1 / the window's backing scale, 1 in no window.
  [[nodiscard]] double effectiveBorderWidth() const;
  // Only a rectangle filled with an opaque colour and without a translucent border covers its bounds.
  [[nodiscard]] bool isOpaqueView() const;

  // ---- Mouse-over tracking ----
  [[nodiscard]] virtual bool respondToMouseOver() const { return _trackingArea != 0; }
  void setRespondToMouseOver(bool respond);
  [[nodiscard]] bool mouseIsInside() const { return _mouseInside; }
  // The part of the view tracked; the bounds here.
  [[nodiscard]] virtual hxc::Rect trackingAreaRect() const { return bounds(); }

  // (x + left, y + bottom, width - left - right, height - top - bottom).
  [[nodiscard]] static hxc::Rect rectFromRectSubtractingEdgeInsets(hxc::Rect const& rect, ZDEdgeInsets const& insets);
  // The radius drawn for a rectangle: the corner radius, or 0.49 of the shorter side when the
  // radius exceeds half of it.
  [[nodiscard]] static double effectiveCornerRadius(double radius, hxc::Rect const& rect);

  // Accessibility texts of the view (Qt's accessible name and description).
  void setAccessibilityLabel(QString const& label) { setAccessibleName(label); }

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void frameSizeChanged(hxc::Size const& oldSize) override;
  // After every entry and exit (and at once when tracking starts under the pointer).
  virtual void mouseOccupancyChanged() {}
  void createTrackingArea();
  void teardownTrackingArea();

private:
  void mouseEnteredTrackingArea();
  void mouseExitedTrackingArea();

  int32_t _outlineShape = kOutlineShapeRectangle;
  hxc::EBorderComponents _borderComponents = hxc::EBorderComponents::All;
  zd::ui::ColourPtr _backgroundColour;
  double _cornerRadius = 3.0;
  double _borderWidth = zd::ui::kOneDevicePixelBorderWidth;
  zd::ui::ColourPtr _borderColour;
  TrackingAreaId _trackingArea = 0;
  bool _mouseInside = false;
};
