// ZDOSXUtilityBar: the bar under tables and panes.
#include "ui/kit/bars/ZDOSXUtilityBar.h"

#include "ui/kit/categories/ZDOSXPlatformChecks.h"
#include "ui/kit/fields/ZDOSXFilterField.h"

// Lays out a fixed-height bar whose controls sit in a nested tessellation. Both add methods fetch
// that tessellation through controlsTessellation, which creates it on first need, and append a
// tile to its head or tail list. The constructor uses the static standard height, since a virtual
// call there would not reach a subclass; an overridden height() takes effect only through
// setBarFrame.
ZDOSXUtilityBar::ZDOSXUtilityBar(hxc::Rect const& frame, int32_t orientation, bool bordered)
    : ZDOSXTessellation(hxc::Rect(frame.origin, hxc::Size(frame.size.width, standardHeight())), orientation) {
  if (bordered && !zdosx::isMojave()) {
    auto& appearance = zd::ui::AppAppearance::defaultAppearance();
    setBorderComponents(hxc::EBorderComponents::MaxYEdge);
    setBorderColour(appearance.borderColour());
    setBorderWidth(appearance.standardBorderWidth());
  }
}

void ZDOSXUtilityBar::setBarFrame(hxc::Rect frame) {
  if (frame.size.height != height()) {
    frame.size.height = height();
  }
  setFrame(frame);
}

ZDOSXTessellation* ZDOSXUtilityBar::controlsTessellation() {
  // Created at the current bounds and made sizable both ways, so it goes on filling the bar as the
  // bar is resized.
  if (_controlsTessellation == nullptr) {
    _controlsTessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
    _controlsTessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    setAutoresizesSubviews(true);
    addSubview(_controlsTessellation);
  }
  return _controlsTessellation;
}

ZDOSXFilterField* ZDOSXUtilityBar::standardFilterFieldWithIcon(QImage const& icon) {
  // No parent is passed, so the caller has to place the field in a view.
  return new ZDOSXFilterField(hxc::Rect(0, 0, 10, 10), icon);
}

std::shared_ptr<hxc::BaseError<>> ZDOSXUtilityBar::addLeftItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets,
                                                               bool designateMainField) {
  ZDOSXTessellation* const controls = controlsTessellation();
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(width, 0), insets, view);
  // The list is copied, extended and set again as a whole, so the layout receives the change
  // through its setter.
  auto tiles = controls->headTiles();
  tiles.push_back(tile);
  controls->setHeadTiles(std::move(tiles));
  if (designateMainField) {
    // The tile's size is the given width and height 0, so that width becomes the main tile's
    // minimum.
    controls->designateTileAsMainTile(tile, tile->size());
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> ZDOSXUtilityBar::addRightItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets,
                                                                bool designateMainField) {
  ZDOSXTessellation* const controls = controlsTessellation();
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(width, 0), insets, view);
  // Tail tiles are appended too, so a later item comes after earlier ones in the list.
  auto tiles = controls->tailTiles();
  tiles.push_back(tile);
  controls->setTailTiles(std::move(tiles));
  if (designateMainField) {
    controls->designateTileAsMainTile(tile, tile->size());
  }
  return nullptr;
}
