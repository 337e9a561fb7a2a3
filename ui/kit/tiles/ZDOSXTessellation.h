// ZDOSXTessellation: the one-axis layout view on which every window, bar and pane is built. It
// lays out an ordered list of tiles along its axis: head tiles from the start (left, or top),
// tail tiles from the end (right, or bottom), and at most one main tile, one of those, that takes
// whatever span the others leave but never less than its minimum. When the shown tiles need more
// span than there is, tiles are hidden lowest priority first, except that nothing is hidden while
// the first shown tile has the least priority. A layout pass runs when the tessellation is made,
// when its tiles or main tile change, on every change of its size (skipped when the bounds equal
// those of the last pass) and whenever its owner sends retile.
//
// Threads: the main thread only. Ownership: the tessellation owns its tiles; a tile's payload and
// backing view are its subviews while the tile is a member.
#pragma once

#include <QString>
#include <vector>

#include "ui/kit/tiles/ZDOSXTile.h"

class ZDOSXTessellation : public ZDOSXView {
public:
  ZDOSXTessellation(hxc::Rect const& frame, int32_t orientation);
  ~ZDOSXTessellation() override;

  [[nodiscard]] int32_t orientation() const { return _orientation; }
  [[nodiscard]] std::vector<ZDOSXTilePtr> const& headTiles() const { return _headTiles; }
  [[nodiscard]] std::vector<ZDOSXTilePtr> const& tailTiles() const { return _tailTiles; }
  [[nodiscard]] std::vector<ZDOSXTilePtr> allTiles() const;
  void setHeadTiles(std::vector<ZDOSXTilePtr> tiles);
  void setTailTiles(std::vector<ZDOSXTilePtr> tiles);
  // Moves a member tile's payload to another view (nothing is laid out); other tiles are left alone.
  void updatePayloadOfTile(ZDOSXTile* tile, zdui::appkit::View* payload);
  // A member tile (or null) becomes the main tile; a tile of neither list is ignored.
  void designateTileAsMainTile(ZDOSXTilePtr const& tile, hxc::Size minimumMainTileSize);
  [[nodiscard]] ZDOSXTilePtr mainTile() const { return _mainTile; }
  [[nodiscard]] hxc::Size minimumMainTileSize() const { return _minimumMainTileSize; }

  // The span the active tiles not marked hidden need; the main tile at its minimum.
  [[nodiscard]] double requiredSpan() const;
  void resetHiddenStatusOfAllTiles();
  [[nodiscard]] ZDOSXTilePtr currentLowestPriorityShownTile() const;

  void retile() { retileIgnoringOptimisations(false); }
  // The layout pass; true lets it be skipped when the bounds equal those of the last pass.
  void retileIgnoringOptimisations(bool allowSkip);

  [[nodiscard]] QString const& debugIdentifier() const { return _debugIdentifier; }
  void setDebugIdentifier(QString identifier) { _debugIdentifier = std::move(identifier); }
  [[nodiscard]] bool initialLayoutComplete() const { return _initialLayoutComplete; }
  [[nodiscard]] hxc::Rect cachedFrame() const { return _cachedFrame; }
  [[nodiscard]] QString description() const;
  // How many layout passes ran to the end (for tests and benchmarks).
  [[nodiscard]] uint64_t completedPasses() const { return _completedPasses; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void addPayloadAsSubview(ZDOSXTile& tile);
  void removePayloadAsSubview(ZDOSXTile& tile);

private:
  void nilMainTileNoLongerInTessellation();
  [[nodiscard]] double extentAlongAxis(hxc::Size const& size) const;

  hxc::Rect _cachedFrame;
  bool _initialLayoutComplete = false;
  int32_t _orientation;
  ZDOSXTilePtr _mainTile;
  hxc::Size _minimumMainTileSize;
  std::vector<ZDOSXTilePtr> _headTiles;
  std::vector<ZDOSXTilePtr> _tailTiles;
  QString _debugIdentifier;
  uint64_t _completedPasses = 0;
};
