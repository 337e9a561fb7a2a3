// ZDOSXTile: payload placement in a tile's frame.
#include "ui/kit/tiles/ZDOSXTile.h"

#include <algorithm>
#include <cmath>

// Fits a payload view into the frame its tessellation hands out, and in the second class keeps a
// backing view behind it. The payload's own frame is noted when it is handed over, and each
// placement is worked out from that note and the new frame, so repeated layouts do not build on
// one another. The last frame and orientation are kept too, so that a new payload can be placed
// without a layout pass. Views without a parent are deleted along with the tile.
ZDOSXTile::ZDOSXTile(hxc::Size size, ZDEdgeInsets insets, zdui::appkit::View* payload, int32_t placement)
    : _payloadPlacement(placement), _priority(highestPossiblePriority()), _size(size), _designedSize(size), _edgeInsets(insets) {
  updatePayload(payload);
  ZDOSXTile::setActive(true);
  _shouldHide = false;
}

ZDOSXTile::~ZDOSXTile() {
  // The tile owns its payload: a payload no view holds any more goes with it.
  if (_payload && _payload->parentWidget() == nullptr) {
    delete _payload.data();
  }
}

void ZDOSXTile::updatePayload(zdui::appkit::View* payload) {
  _payload = payload;
  if (payload != nullptr) {
    _payloadOriginalFrame = payload->frame();
    // An unset frame means the tile was not laid out yet, and the payload keeps its own frame
    // until then.
    if (_virtualFrame != hxc::Rect()) {
      setFrame(_virtualFrame, _cachedOrientation);
    }
  }
}

// Asks the callback for the span needed at the cross span left inside the insets. In a vertical
// tessellation 200 wide with side insets of 10 it is given 180; an answer of 33.2 plus 4 above and
// 4 below is 41.2, rounded up to 42. Measuring against the designed size, not the current one,
// lets the tile shrink again.
void ZDOSXTile::fitToCrossSpan(double crossSpan, int32_t orientation) {
  if (!_spanForCrossSpan) {
    return;
  }
  ZDEdgeInsets const& e = _edgeInsets;
  if (orientation == ZDOSXTessellationOrientationVertical) {
    double const needed = _spanForCrossSpan(std::max(0.0, crossSpan - e.left - e.right)) + e.top + e.bottom;
    _size.height = std::max(_designedSize.height, std::ceil(needed));
  } else {
    double const needed = _spanForCrossSpan(std::max(0.0, crossSpan - e.top - e.bottom)) + e.left + e.right;
    _size.width = std::max(_designedSize.width, std::ceil(needed));
  }
}

// Starts no layout: neighbours keep their frames until the tessellation retiles.
void ZDOSXTile::setActive(bool active) {
  _active = active;
  // A view without a superview would become a window when shown: its flag is set when it is added.
  if (_payload && _payload->parentWidget() != nullptr) {
    _payload->setHidden(!active);
  }
}

hxc::Rect ZDOSXTile::placedPayloadFrame(hxc::Rect const& v, hxc::Rect const& o, int32_t placement, int32_t orientation) {
  if (placement == ZDOSXTilePayloadPlacementFill) {
    return v;
  }
  // An unknown placement leaves the payload at its original frame, without the tile's offset.
  if (placement < ZDOSXTilePayloadPlacementCentre || placement > ZDOSXTilePayloadPlacementEnd) {
    return o;
  }
  // Along the axis the payload takes the tile's span; across it, it keeps its own size. For a tile
  // frame (100, 0, 80, 40) and a payload (0, 3, 50, 20), centring gives (100, 10, 80, 20). A
  // payload at least as high as the tile keeps its own y offset, here 3, whatever the placement.
  if (orientation == ZDOSXTessellationOrientationHorizontal) {
    double d = o.origin.y;
    if (o.size.height < v.size.height) {
      d = placement == ZDOSXTilePayloadPlacementCentre ? (v.size.height - o.size.height) / 2
          : placement == ZDOSXTilePayloadPlacementStart ? 0
                                                        : v.size.height - o.size.height;
    }
    return hxc::Rect(v.origin.x + o.origin.x, v.origin.y + d, v.size.width, o.size.height);
  }
  if (orientation == ZDOSXTessellationOrientationVertical) {
    double d = o.origin.x;
    if (o.size.width < v.size.width) {
      d = placement == ZDOSXTilePayloadPlacementCentre ? (v.size.width - o.size.width) / 2
          : placement == ZDOSXTilePayloadPlacementStart ? 0
                                                        : v.size.width - o.size.width;
    }
    return hxc::Rect(v.origin.x + d, v.origin.y + o.origin.y, o.size.width, v.size.height);
  }
  return hxc::Rect(v.origin.x + o.origin.x, v.origin.y + o.origin.y, o.size.width, o.size.height);
}

void ZDOSXTile::setFrame(hxc::Rect const& frame, int32_t orientation) {
  // Kept even without a payload, for updatePayload to use later.
  _virtualFrame = frame;
  _cachedOrientation = orientation;
  if (_payload) {
    _payload->setFrame(placedPayloadFrame(frame, _payloadOriginalFrame, _payloadPlacement, orientation));
  }
}

QString ZDOSXTile::description() const {
  return QStringLiteral("Tile %1 (%2x%3/{%4, %5, %6, %7}) with payload %8")
      .arg(QString::asprintf("%p", static_cast<void const*>(this)))
      .arg(_size.width)
      .arg(_size.height)
      .arg(_virtualFrame.origin.x)
      .arg(_virtualFrame.origin.y)
      .arg(_virtualFrame.size.width)
      .arg(_virtualFrame.size.height)
      .arg(QString::asprintf("%p", static_cast<void const*>(_payload.data())));
}

ZDOSXTileWithBackingView::ZDOSXTileWithBackingView(hxc::Size size, ZDEdgeInsets insets, zdui::appkit::View* payload,
                                                   int32_t placement, ZDOSXView* customBackingView)
    : ZDOSXTile(size, insets, payload, placement),
      _backingView(customBackingView != nullptr ? customBackingView : new ZDOSXView(hxc::Rect(0, 0, 10, 10))) {}

ZDOSXTileWithBackingView::~ZDOSXTileWithBackingView() {
  if (_backingView && _backingView->parentWidget() == nullptr) {
    delete _backingView.data();
  }
}

// The backing view fills the whole frame, even where placement makes the payload smaller.
void ZDOSXTileWithBackingView::setFrame(hxc::Rect const& frame, int32_t orientation) {
  ZDOSXTile::setFrame(frame, orientation);
  if (_backingView) {
    _backingView->setFrame(frame);
  }
}

void ZDOSXTileWithBackingView::setActive(bool active) {
  ZDOSXTile::setActive(active);
  // As with the payload, showing a view without a parent would open it as a window.
  if (_backingView && _backingView->parentWidget() != nullptr) {
    _backingView->setHidden(!active);
  }
}

void ZDOSXTileWithBackingView::addBorder(hxc::EBorderComponents edges) {
  if (!_backingView) {
    return;
  }
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _backingView->setBorderWidth(appearance.standardBorderWidth());
  _backingView->setBorderColour(appearance.weakerBorderColour());
  _backingView->setBorderComponents(edges);
}
