// ZDOSXUtilityBar: the 29-point bar above or below a table or pane that carries its controls (a
// filter field, icons, buttons) in a tile layout of its own, the controls tessellation, made on
// first use. Its height is fixed: a frame of another height is given the bar's height. Bars draw
// no border of their own on the modern system (isMojave); on older systems a bordered bar has a
// hairline along its top edge.
//
// Threads: the main thread only.
#pragma once

#include <QImage>

#include "ui/kit/tiles/ZDOSXTessellation.h"

class ZDOSXFilterField;

class ZDOSXUtilityBar : public ZDOSXTessellation {
public:
  ZDOSXUtilityBar(hxc::Rect const& frame, int32_t orientation, bool bordered);
  explicit ZDOSXUtilityBar(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 29), bool bordered = true)
      : ZDOSXUtilityBar(frame, ZDOSXTessellationOrientationHorizontal, bordered) {}

  [[nodiscard]] static constexpr double standardHeight() { return 29; }
  [[nodiscard]] virtual double height() const { return standardHeight(); }
  // The frame with its height replaced by the bar's.
  void setBarFrame(hxc::Rect frame);
  [[nodiscard]] ZDOSXTessellation* controlsTessellation();
  virtual void setupControls() {}
  // A new filter field with the icon and a 10 × 10 frame (the layout sizes it).
  [[nodiscard]] static ZDOSXFilterField* standardFilterFieldWithIcon(QImage const& icon);
  // The bar's filter field; none here, subclasses that show one answer it.
  [[nodiscard]] virtual ZDOSXFilterField* filterField() const { return nullptr; }
  [[nodiscard]] static constexpr double minimumFilterFieldWidth() { return 60; }
  [[nodiscard]] static constexpr double standardIconWidth() { return 22; }

  // A tile at the end of the controls' head (or tail) tiles; with mainField it becomes the main
  // tile with its own size as minimum. Both answer null (no error).
  std::shared_ptr<hxc::BaseError<>> addLeftItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets, bool designateMainField);
  std::shared_ptr<hxc::BaseError<>> addRightItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets, bool designateMainField);

private:
  ZDOSXTessellation* _controlsTessellation = nullptr;
};
