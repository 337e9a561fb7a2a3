/*
 * Limits a proposed scroll rectangle to a document by arithmetic alone, touching no view, and
 * answers a smart-zoom request from a handler or a fallback square.
 */
#include "ui/viewer/ZDOSXDisplayableScrollViews.h"

#include <cmath>

#include "common/core/Streams.h"

hxc::Rect ZDOSXDisplayableClipView::constrainBoundsRect(hxc::Rect const& proposed, hxc::Size const& documentSize) {
  hxc::Rect r = proposed;
  // The platform's own constraint: inside the document where the document is larger.
  if (r.size.width < documentSize.width) {
    r.origin.x = std::clamp(r.origin.x, 0.0, documentSize.width - r.size.width);
  }
  if (r.size.height < documentSize.height) {
    r.origin.y = std::clamp(r.origin.y, 0.0, documentSize.height - r.size.height);
  }
  if (r.size.width >= documentSize.width) {
    // A 300-wide document under a 500-wide area gives floor(-200 / 2) = -100, so the document
    // starts 100 units inside the area. Equal widths give 0.
    r.origin.x = std::floor((documentSize.width - r.size.width) / 2);
  }
  if (r.size.height >= documentSize.height) {
    r.origin.y = std::floor((documentSize.height - r.size.height) / 2);
  }
  return r;
}

hxc::Rect ZDOSXDisplayableDocumentView::rectForSmartMagnificationAtPoint(hxc::Point point, hxc::Rect rect) const {
  if (_smartZoomHandler) {
    return _smartZoomHandler(point, rect);
  }
  hxc::cerr << "No smart zoom handler for displayable document view\n";
  return hxc::Rect(point.x - 50, point.y - 50, 100, 100);
}
