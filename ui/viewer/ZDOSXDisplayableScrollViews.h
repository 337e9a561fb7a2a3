// The viewer's scroll views: ZDOSXDisplayableClipView, the clip view of the multi-page viewer,
// which centres the document view on an axis where it is smaller than the visible area, and
// ZDOSXDisplayableDocumentView, the document view, which answers the smart-zoom question (a
// double tap with two fingers, or a double click with Ctrl) through a handler its owner gives it.
//
// Threads: the main thread only.
#pragma once

#include <functional>

#include "common/core/Geometry.h"
#include "platform/appkit/View.h"

class ZDOSXDisplayableClipView : public zdui::appkit::View {
public:
  explicit ZDOSXDisplayableClipView(hxc::Rect const& frame) : View(frame) {}
  // The bounds to use for a proposed one over a document of the given size: kept inside the
  // document on an axis where it is larger, else centred (the origin floored to whole points).
  [[nodiscard]] static hxc::Rect constrainBoundsRect(hxc::Rect const& proposed, hxc::Size const& documentSize);
};

class ZDOSXDisplayableDocumentView : public zdui::appkit::View {
public:
  using SmartZoomHandler = std::function<hxc::Rect(hxc::Point, hxc::Rect)>;
  ZDOSXDisplayableDocumentView(hxc::Rect const& frame, SmartZoomHandler handler)
      : View(frame), _smartZoomHandler(std::move(handler)) {}
  // The handler's rectangle; without one, one log line and the point's 100 x 100 square.
  [[nodiscard]] hxc::Rect rectForSmartMagnificationAtPoint(hxc::Point point, hxc::Rect rect) const;

private:
  SmartZoomHandler _smartZoomHandler;
};
