// ZDOSXTessellation: the layout pass, hiding by priority and the main tile.
#include "ui/kit/tiles/ZDOSXTessellation.h"

#include <algorithm>
#include <utility>

// Turns two ordered lists of tiles into view frames and hidden flags. Changing a list swaps the
// payload and backing subviews, drops a main tile that has left, then forces a pass; a size change
// asks for a pass that may be skipped. The pass has a fixed order because its steps read what
// earlier ones wrote: sizes along the axis, then hidden marks, then the main tile's stretched
// size, then the frames. The tiles' shouldHide marks carry the outcome between those steps and are
// rebuilt in each full pass.
ZDOSXTessellation::ZDOSXTessellation(hxc::Rect const& frame, int32_t orientation) : ZDOSXView(frame), _orientation(orientation) {
  setAutoresizesSubviews(true);
  retileIgnoringOptimisations(false);
}

ZDOSXTessellation::~ZDOSXTessellation() = default;

std::vector<ZDOSXTilePtr> ZDOSXTessellation::allTiles() const {
  std::vector<ZDOSXTilePtr> tiles = _headTiles;
  tiles.insert(tiles.end(), _tailTiles.begin(), _tailTiles.end());
  return tiles;
}

// The backing view is added before the payload so that it lies beneath it. Hidden flags are set
// here because a tile's setActive skips a view that has no parent yet. A tile without a payload
// adds nothing, not even its backing view.
void ZDOSXTessellation::addPayloadAsSubview(ZDOSXTile& tile) {
  zdui::appkit::View* const payload = tile.payload();
  if (payload == nullptr) {
    return;
  }
  if (ZDOSXView* const backing = tile.backingView()) {
    addSubview(backing);
    backing->setHidden(!tile.active());
  }
  addSubview(payload);
  payload->setHidden(!tile.active() || tile.shouldHide());
}

void ZDOSXTessellation::removePayloadAsSubview(ZDOSXTile& tile) {
  zdui::appkit::View* const payload = tile.payload();
  if (payload == nullptr) {
    return;
  }
  // The superview tests, here and for the payload, leave alone a view that has meanwhile been put
  // into another view.
  if (ZDOSXView* const backing = tile.backingView(); backing != nullptr && backing->superview() == this) {
    backing->removeFromSuperview();
  }
  if (payload->superview() == this) {
    payload->removeFromSuperview();
  }
}

void ZDOSXTessellation::setHeadTiles(std::vector<ZDOSXTilePtr> tiles) {
  for (auto const& tile : _headTiles) {
    removePayloadAsSubview(*tile);
  }
  std::erase(tiles, nullptr);
  // The old tiles live until the new ones hold their payloads: a tile deletes a payload that no
  // view holds, and a view moving from an old tile to a new one must survive the change.
  auto const replaced = std::exchange(_headTiles, std::move(tiles));
  for (auto const& tile : _headTiles) {
    addPayloadAsSubview(*tile);
  }
  // Must come before the pass, which would otherwise still resize a main tile that has left and
  // may now be laid out elsewhere.
  nilMainTileNoLongerInTessellation();
  retileIgnoringOptimisations(false);
}

void ZDOSXTessellation::setTailTiles(std::vector<ZDOSXTilePtr> tiles) {
  for (auto const& tile : _tailTiles) {
    removePayloadAsSubview(*tile);
  }
  std::erase(tiles, nullptr);
  // The old tiles live until the new ones hold their payloads: a tile deletes a payload that no
  // view holds, and a view moving from an old tile to a new one must survive the change.
  auto const replaced = std::exchange(_tailTiles, std::move(tiles));
  for (auto const& tile : _tailTiles) {
    addPayloadAsSubview(*tile);
  }
  nilMainTileNoLongerInTessellation();
  retileIgnoringOptimisations(false);
}

void ZDOSXTessellation::updatePayloadOfTile(ZDOSXTile* tile, zdui::appkit::View* payload) {
  auto const tiles = allTiles();
  bool const member = std::any_of(tiles.begin(), tiles.end(), [tile](ZDOSXTilePtr const& t) { return t.get() == tile; });
  if (!member) {
    return;
  }
  // Taken out while the tile still points to the old payload, which is detached but not deleted
  // here. The tile then puts the new view into its last frame by itself, so no pass is needed.
  removePayloadAsSubview(*tile);
  tile->updatePayload(payload);
  addPayloadAsSubview(*tile);
}

void ZDOSXTessellation::designateTileAsMainTile(ZDOSXTilePtr const& tile, hxc::Size minimumMainTileSize) {
  if (!tile) {
    if (_mainTile) {
      _mainTile = nullptr;
      retileIgnoringOptimisations(false);
    }
    return;
  }
  auto const tiles = allTiles();
  if (std::find(tiles.begin(), tiles.end(), tile) == tiles.end()) {
    return;
  }
  _mainTile = tile;
  _minimumMainTileSize = minimumMainTileSize;
  retileIgnoringOptimisations(false);
}

void ZDOSXTessellation::nilMainTileNoLongerInTessellation() {
  if (!_mainTile) {
    return;
  }
  auto const tiles = allTiles();
  if (std::find(tiles.begin(), tiles.end(), _mainTile) == tiles.end()) {
    _mainTile = nullptr;
  }
}

double ZDOSXTessellation::extentAlongAxis(hxc::Size const& size) const {
  return _orientation == ZDOSXTessellationOrientationHorizontal ? size.width : size.height;
}

// Counts tile sizes with their edge insets included. The main tile counts at its current size,
// which a pass first resets to the minimum and later stretches.
double ZDOSXTessellation::requiredSpan() const {
  double span = 0;
  for (auto const* list : {&_headTiles, &_tailTiles}) {
    for (auto const& tile : *list) {
      if (tile->active() && !tile->shouldHide()) {
        span += extentAlongAxis(tile->size());
      }
    }
  }
  return span;
}

void ZDOSXTessellation::resetHiddenStatusOfAllTiles() {
  for (auto const* list : {&_headTiles, &_tailTiles}) {
    for (auto const& tile : *list) {
      tile->setShouldHide(false);
    }
  }
}

// The first shown tile, head tiles before tail tiles, sets the reference, and a tile qualifies
// only with a lower priority than that. Among equals the earliest wins: with priorities 5, 3, 3, 8
// the first 3 is returned, once it is hidden the second, and then null, since nothing left is
// below 5.
ZDOSXTilePtr ZDOSXTessellation::currentLowestPriorityShownTile() const {
  std::vector<ZDOSXTilePtr> shown;
  for (auto const* list : {&_headTiles, &_tailTiles}) {
    for (auto const& tile : *list) {
      if (!tile->shouldHide()) {
        shown.push_back(tile);
      }
    }
  }
  if (shown.empty()) {
    return nullptr;
  }
  int64_t const reference = shown.front()->priority();
  int64_t lowest = reference;
  for (auto const& tile : shown) {
    lowest = std::min(lowest, tile->priority());
  }
  if (lowest >= reference) {
    return nullptr;
  }
  for (auto const& tile : shown) {
    if (tile->priority() == lowest) {
      return tile;
    }
  }
  return nullptr;
}

void ZDOSXTessellation::retileIgnoringOptimisations(bool allowSkip) {
  hxc::Rect const b = bounds();
  // Without an area nothing is laid out and the cached bounds stay as they were, so the pass is
  // made up for when a real size arrives.
  if (!(b.size.width > 0) || !(b.size.height > 0)) {
    return;
  }
  // Equal bounds prove nothing about the tiles, so callers that changed a tile or a list pass
  // false.
  if (allowSkip && _initialLayoutComplete && b == _cachedFrame) {
    return;
  }
  // Back to the minimum, or the width stretched by the last pass would count as needed. With a
  // minimum of 100, a last width of 300 and 100 for the others, shrinking from 400 to 300 needs
  // 200 and fits; the stale width would ask for 400 and hide tiles.
  if (_mainTile) {
    _mainTile->setSize(_minimumMainTileSize);
  }
  double const crossSpan = _orientation == ZDOSXTessellationOrientationHorizontal ? b.size.height : b.size.width;
  for (auto const* list : {&_headTiles, &_tailTiles}) {
    for (auto const& tile : *list) {
      // Fitting can change a tile's size along the axis, so it precedes the span sum. The main
      // tile is left out because its size comes from the remainder.
      if (tile != _mainTile) {
        tile->fitToCrossSpan(crossSpan, _orientation);
      }
    }
  }
  // Starting from all tiles shown lets those hidden for lack of span return when there is room.
  // Inactive ones are marked next, before the priority search, so that none of them serves as its
  // reference.
  resetHiddenStatusOfAllTiles();
  for (auto const* list : {&_headTiles, &_tailTiles}) {
    for (auto const& tile : *list) {
      if (!tile->active()) {
        tile->setShouldHide(true);
      }
    }
  }
  double const available = extentAlongAxis(b.size);
  double span = requiredSpan();
  // Each round hides one more shown tile, so the loop ends. When no tile may be hidden, the layout
  // goes on with more span than is available.
  while (span > available) {
    ZDOSXTilePtr const tile = currentLowestPriorityShownTile();
    if (!tile) {
      break;
    }
    tile->setShouldHide(true);
    span = requiredSpan();
  }
  for (auto const* list : {&_headTiles, &_tailTiles}) {
    for (auto const& tile : *list) {
      if (zdui::appkit::View* const payload = tile->payload(); payload != nullptr && payload->superview() == this) {
        payload->setHidden(tile->shouldHide());
        // A tile left out for lack of span shows no background either (its backing view would
        // otherwise stay drawn at a stale frame).
        if (ZDOSXView* const backing = tile->backingView(); backing != nullptr && backing->superview() == this) {
          backing->setHidden(tile->shouldHide());
        }
      }
    }
  }
  // Sizes the main tile after hiding is settled, so that it gains the span of hidden tiles. With
  // 400 available and others of 80 and 60 it gets 260; were its minimum 300, it would get 300 and
  // the tiles would overlap or overrun by 40.
  if (_mainTile) {
    double remainder = available;
    for (auto const* list : {&_headTiles, &_tailTiles}) {
      for (auto const& tile : *list) {
        if (!tile->shouldHide() && tile != _mainTile) {
          remainder -= extentAlongAxis(tile->size());
        }
      }
    }
    if (_orientation == ZDOSXTessellationOrientationHorizontal) {
      double const width = remainder > _minimumMainTileSize.width ? remainder : _minimumMainTileSize.width;
      _mainTile->setSize(hxc::Size(width, b.size.height));
    } else {
      double const height = remainder > _minimumMainTileSize.height ? remainder : _minimumMainTileSize.height;
      _mainTile->setSize(hxc::Size(b.size.width, height));
    }
  }
  // A tile's slot includes its edge insets; the frame handed to the tile is what remains inside
  // them.
  auto place = [this](ZDOSXTile& tile, hxc::Rect const& slot) {
    tile.setFrame(rectFromRectSubtractingEdgeInsets(slot, tile.edgeInsets()), _orientation);
  };
  if (_orientation == ZDOSXTessellationOrientationHorizontal) {
    double x = 0;
    for (auto const& tile : _headTiles) {
      if (tile->shouldHide()) {
        continue;
      }
      place(*tile, hxc::Rect(x, b.origin.y, tile->size().width, b.size.height));
      x += tile->size().width;
    }
    // Tail tiles are placed from the right edge inwards, so the first in the list is the
    // rightmost: in a width of 300, tiles of 40 and 30 start at 260 and 230.
    x = b.size.width;
    for (auto const& tile : _tailTiles) {
      if (tile->shouldHide()) {
        continue;
      }
      x -= tile->size().width;
      place(*tile, hxc::Rect(x, b.origin.y, tile->size().width, b.size.height));
    }
  } else {
    // The y axis points up, so head tiles count down from the full height: in a height of 200,
    // tiles of 30 and 20 start at 170 and 150. Tail tiles then stack upwards from 0, the first one
    // lowest.
    double y = b.size.height;
    for (auto const& tile : _headTiles) {
      if (tile->shouldHide()) {
        continue;
      }
      y -= tile->size().height;
      place(*tile, hxc::Rect(b.origin.x, y, b.size.width, tile->size().height));
    }
    y = 0;
    for (auto const& tile : _tailTiles) {
      if (tile->shouldHide()) {
        continue;
      }
      place(*tile, hxc::Rect(b.origin.x, y, b.size.width, tile->size().height));
      y += tile->size().height;
    }
  }
  // Recorded only once a pass has reached its end; the skip test above compares against these
  // bounds.
  _cachedFrame = b;
  _initialLayoutComplete = true;
  ++_completedPasses;
}

void ZDOSXTessellation::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  retileIgnoringOptimisations(true);
}

QString ZDOSXTessellation::description() const {
  hxc::Rect const f = frame();
  return QStringLiteral("{%1} %2 tessellation at {{%3, %4}, {%5, %6}} with %7 head and %8 tail tiles")
      .arg(QString::asprintf("%p", static_cast<void const*>(this)))
      .arg(_orientation == ZDOSXTessellationOrientationHorizontal ? QStringLiteral("h") : QStringLiteral("v"))
      .arg(f.origin.x)
      .arg(f.origin.y)
      .arg(f.size.width)
      .arg(f.size.height)
      .arg(_headTiles.size())
      .arg(_tailTiles.size());
}
