/*
 * Shows cell data in table cells: a new value is offered to the subclass, which keeps it in its
 * own type, then tiles its labels and images into the content view, after which the base class
 * styles them. Labels are styled by group: subclasses say which labels are primary, secondary or
 * header ones, and the base gives each group its font and colours. Views are made once and kept,
 * while the tiles around them are rebuilt at each layout. The layouts read the subclass's data
 * without a null test, so they must run only after a value has been accepted.
 */
#include "ui/kit/tables/ZDOSXTableCellView.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "common/system/Log.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

// The container fills the cell and carries the rounded border; the tessellation fills the
// container and receives the subclass's tiles. The border gets no colour here: drawRect sets or
// clears it at each paint.
ZDOSXTableCellView::ZDOSXTableCellView(hxc::Rect const& frame, int32_t tessellationOrientation) : ZDOSXView(frame) {
  _contentContainerView = new ZDOSXView(bounds());
  _contentContainerView->setOutlineShape(kOutlineShapeRoundedRectangle);
  _contentContainerView->setBorderWidth(2.0);
  _contentContainerView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_contentContainerView);
  _contentView = new ZDOSXTessellation(bounds(), tessellationOrientation);
  _contentView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _contentContainerView->addSubview(_contentView);
}

ZDOSXTableCellView::~ZDOSXTableCellView() {
  // The kept views in the cell go with it as its subviews; the others have no superview to delete them.
  std::vector<zdui::appkit::View*> unplaced;
  for (auto const& view : _keptViews) {
    if (view && view->parentWidget() == nullptr) {
      unplaced.push_back(view.data());
    }
  }
  // Deleted in a second pass: the views gathered here have no parent, so none of them can be the
  // child of another and be deleted twice.
  for (auto* view : unplaced) {
    delete view;
  }
}

// The base takes any value and keeps nothing of it. A subclass whose layout reads its own typed
// data must store that data in its override, because the layout follows as soon as this returns
// true.
bool ZDOSXTableCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& /*value*/) { return true; }

// A null value is not offered to acceptObjectValue and causes no layout: only _objectValue is
// cleared, the labels keep their last texts, and resizing stops laying the cell out until the next
// value.
bool ZDOSXTableCellView::setObjectValue(ZDOSXTableCellDataPtr value) {
  // Asked before _objectValue is replaced, so that after a refusal the old value still matches
  // what the cell shows.
  if (value && !acceptObjectValue(value)) {
    ZDErr("A table cell view cannot show cell data of type %s; it keeps its contents", value->cellType().toStdString());
    return false;
  }
  _objectValue = std::move(value);
  if (_objectValue) {
    relayoutContent();
  }
  return true;
}

// The order matters: the subclass may create labels while it builds its tiles, and only styling
// them afterwards gives those new labels their fonts and the current background style's colours.
void ZDOSXTableCellView::relayoutContent() {
  recomputeContentViewTessellation();
  styleAllLabels();
  _contentView->setFrame(effectiveBoundsRect());
}

void ZDOSXTableCellView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  // Text widths and heights are computed from the cell's area, so a new size needs new tiles.
  // Before the first value there is no data for the subclass's layout to read.
  if (_objectValue) {
    relayoutContent();
  }
}

void ZDOSXTableCellView::styleAllLabels() {
  updateLabelFonts();
  updateLabelTextColoursForBackgroundStyle(_backgroundStyle);
}

// The groups are styled in turn, so a label listed in two groups ends up with the font of the
// later one.
void ZDOSXTableCellView::updateLabelFonts() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  for (auto* label : headerLabels()) label->setFont(appearance.tableHeaderRowFont());
  for (auto* label : primaryLabels()) label->setFont(appearance.tableRowPrimaryFont());
  for (auto* label : primaryBoldLabels()) label->setFont(appearance.tableRowPrimaryFont()->boldVersion());
  for (auto* label : secondaryLabels()) label->setFont(appearance.tableRowSecondaryFont());
  for (auto* label : greyedOutLabels()) label->setFont(appearance.tableRowPrimaryFont());
}

void ZDOSXTableCellView::updateLabelTextColoursForBackgroundStyle(int64_t style) {
  // A raised or lowered style leaves the colours as they are.
  if (style != 0 && style != 1) return;
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  // A colour set is a pair: the first colour is for style 0, the second for style 1, the look of a
  // selected row under light text.
  auto pick = [style](zd::ui::ColourSet const& set) { return style == 1 ? set.second : set.first; };
  for (auto* label : headerLabels()) label->setTextColour(pick(appearance.tableRowHeaderTextColourSet()));
  for (auto* label : primaryLabels()) label->setTextColour(pick(appearance.tableRowPrimaryTextColourSet()));
  for (auto* label : primaryBoldLabels()) label->setTextColour(pick(appearance.tableRowPrimaryTextColourSet()));
  for (auto* label : secondaryLabels()) label->setTextColour(pick(appearance.tableRowSecondaryTextColourSet()));
  for (auto* label : greyedOutLabels()) label->setTextColour(pick(appearance.tableRowGreyedOutColourSet()));
}

// The style is kept as well as applied, so that labels made by a later layout get the same colours
// through styleAllLabels.
void ZDOSXTableCellView::setBackgroundStyle(int64_t style) {
  _backgroundStyle = style;
  updateLabelTextColoursForBackgroundStyle(style);
}

// A count, not a flag, because showings can overlap or be reported twice: a menu attached with
// becomeDelegateOfMenu and also set as the context menu takes the count from 0 to 2 on opening,
// and its two close reports bring it back to 0.
void ZDOSXTableCellView::menuWillOpen() {
  ++_menuDisplayCount;
  update();
}

void ZDOSXTableCellView::menuDidClose() {
  // A close without a matching open leaves the count at 0; a negative count would swallow the next
  // opening.
  if (_menuDisplayCount > 0) --_menuDisplayCount;
  update();
}

void ZDOSXTableCellView::applyCellHighlightAttributes() {
  _contentContainerView->setBorderColour(zd::ui::AppAppearance::defaultAppearance().standardHighlightColour());
}

void ZDOSXTableCellView::removeCellHighlightAttributes() { _contentContainerView->setBorderColour(nullptr); }

// Follows the menu for as long as both live, unlike contextMenuEvent, which follows one showing.
// The cell is the context object of both connections, so Qt drops them when the cell is destroyed.
void ZDOSXTableCellView::becomeDelegateOfMenu(QMenu* menu) {
  if (menu == nullptr) {
    return;
  }
  QPointer<ZDOSXTableCellView> self(this);
  QObject::connect(menu, &QMenu::aboutToShow, this, [self] {
    if (self) self->menuWillOpen();
  });
  QObject::connect(menu, &QMenu::aboutToHide, this, [self] {
    if (self) self->menuDidClose();
  });
}

void ZDOSXTableCellView::setContextMenu(QMenu* menu) { _contextMenu = menu; }

void ZDOSXTableCellView::contextMenuEvent(QContextMenuEvent* event) {
  if (!_contextMenu) {
    ZDOSXView::contextMenuEvent(event);
    return;
  }
  // The cell is the menu's delegate for this showing only: cells may share one menu.
  menuWillOpen();
  QPointer<ZDOSXTableCellView> self(this);
  // popup() returns at once, while the menu is still open, so the close has to come by signal. The
  // connection ends after one hide; otherwise a later showing from another cell that shares the
  // menu would also lower this cell's count.
  QObject::connect(
      _contextMenu, &QMenu::aboutToHide, this,
      [self] {
        if (self) self->menuDidClose();
      },
      Qt::SingleShotConnection);
  _contextMenu->popup(event->globalPos());
  // Accepting the event keeps Qt from passing it on to the parent widget.
  event->accept();
}

// The border belongs to the container, a child view, and Qt paints children after their parent, so
// the colour chosen here is in place when the container is painted.
void ZDOSXTableCellView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  if (menuVisible()) {
    applyCellHighlightAttributes();
  } else {
    removeCellHighlightAttributes();
  }
  ZDOSXView::drawRect(painter, dirty);
}

// ---- Detail cell ----

ZDOSXTableDetailCellView::ZDOSXTableDetailCellView(hxc::Rect const& frame) : ZDOSXTableCellView(frame) {
  // The 10 by 10 frames are only starting sizes: each layout sizes the stack and puts the labels
  // into tiles.
  _textStack = keepView(new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2));
  _titleField = keepView(new ZDOSXLabel(hxc::Rect(0, 0, 10, 10)));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
}

// Takes any kind of cell data, unlike the badged and double-icon cells: data that is not
// ZDOSXTableDetailCellData is shown with its title and icon alone.
bool ZDOSXTableDetailCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  _data = value;
  return true;
}

std::vector<ZDOSXLabel*> ZDOSXTableDetailCellView::primaryLabels() const { return {_titleField}; }

// Lists the detail label only once it exists, so the styling loops never meet a null label.
std::vector<ZDOSXLabel*> ZDOSXTableDetailCellView::secondaryLabels() const {
  return _detailField ? std::vector<ZDOSXLabel*>{_detailField} : std::vector<ZDOSXLabel*>{};
}

void ZDOSXTableDetailCellView::recomputeContentViewTessellation() {
  // The table hands a detail cell one row's data after another: the labels and the icon follow
  // the data shown. A detail or an icon that the data lacks keeps its view in an inactive tile
  // (a view left out of every tile would go with its tile).
  auto const* detailData = dynamic_cast<ZDOSXTableDetailCellData const*>(_data.get());
  QString const detail = detailData ? detailData->detail() : QString();
  if (!detail.isEmpty() && !_detailField) {
    _detailField = keepView(new ZDOSXLabel(hxc::Rect(0, 0, 10, 10)));
    _detailField->setVerticalAlignment(2);
    _detailField->setHorizontalAlignment(1);
    _detailField->setMultiline(false);
    _detailField->setTruncateWithEllipsis(true);
  }
  bool const icon = !_data->icon().isNull();
  if (icon && !_iconImageView) {
    _iconImageView = keepView(new ZDOSXImageView(hxc::Rect(0, 0, 10, 10)));
    _iconImageView->setVerticalAlignment(1);
    _iconImageView->setHorizontalAlignment(2);
  }
  _titleField->setText(_data->title());
  if (_detailField) _detailField->setText(detail);
  styleAllLabels(); // the title's line is measured in the font it is drawn with
  hxc::Rect const area = effectiveBoundsRect();
  double textWidth = area.size.width;
  std::vector<ZDOSXTilePtr> tiles;
  if (_iconImageView) {
    _iconImageView->setImage(_data->icon());
    auto tile = std::make_shared<ZDOSXTile>(hxc::Size(24.0, 0), ZDEdgeInsets{5.0, 0, 0, 0}, _iconImageView);
    tile->setActive(icon);
    tiles.push_back(tile);
    // Only an icon that is shown takes width from the text: in an area 200 points wide the text
    // gets 176 with an icon and 200 without, even if the image view is left from an earlier row.
    if (icon) textWidth -= 24.0;
  }
  // The title's line at the top, 16 points or the line of the title's font where that is taller,
  // and the detail below it; without a detail the title has the whole height.
  bool const twoLines = _detailField && !detail.isEmpty();
  // In a two-line cell 40 points high, a title font with an 18-point line gives 18 to the title
  // and 22 to the detail; a 14-point line is raised to 16 and leaves 24.
  double const titleHeight =
      twoLines ? (_titleField->font() ? _titleField->font()->oneLineHeightAtLeast(16.0) : 16.0) : area.size.height;
  _textStack->setFrame(hxc::Rect(0, 0, textWidth, area.size.height));
  _textStack->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, titleHeight), defaultTextInsets(), _titleField)});
  if (_detailField) {
    // The maximum keeps the height from going negative in a cell lower than its title line: 12 -
    // 16 becomes 0.
    auto tile = std::make_shared<ZDOSXTile>(hxc::Size(0, std::max(0.0, area.size.height - titleHeight)), defaultTextInsets(),
                                            _detailField);
    tile->setActive(twoLines);
    _textStack->setTailTiles({tile});
  }
  tiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(textWidth, 0), ZDEdgeInsets{}, _textStack));
  contentView()->setHeadTiles(tiles);
  contentView()->designateTileAsMainTile(nullptr, hxc::Size());
}

// ---- Badged and header cells ----

ZDOSXTableBadgedCellView::ZDOSXTableBadgedCellView(hxc::Rect const& frame) : ZDOSXTableCellView(frame) {
  _titleField = keepView(new ZDOSXLabel());
  _titleField->setMultiline(false);
  _titleField->setVerticalAlignment(1);
  _titleField->setHorizontalAlignment(1);
  _titleField->setTruncateWithEllipsis(true);
}

// Plain cell data fails the cast and is refused, so the cell keeps what it shows. Header cell data
// passes, as it derives from the badged kind.
bool ZDOSXTableBadgedCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto badged = std::dynamic_pointer_cast<ZDOSXTableBadgedCellData>(value);
  if (!badged) {
    return false;
  }
  _data = std::move(badged);
  return true;
}

zd::ui::ColourPtr ZDOSXTableBadgedCellView::defaultBadgeBorderColour() {
  return zd::ui::AppAppearance::defaultAppearance().borderColour();
}

zd::ui::ColourPtr ZDOSXTableBadgedCellView::defaultBadgeTextColour() {
  return zd::ui::AppAppearance::defaultAppearance().heavyForegroundColour();
}

void ZDOSXTableBadgedCellView::refreshTitle() {
  if (_data) _titleField->setText(_data->title());
}

// Shows a changed badge without a full layout. The text is set first because the tile's width is
// measured from it, and the retile comes last so that it uses the new width. A missing badge label
// is not created here.
void ZDOSXTableBadgedCellView::refreshBadgeValue() {
  if (_badgeField && _data) _badgeField->setText(_data->badge());
  updateBadgeTileWidth();
  contentView()->retile();
}

void ZDOSXTableBadgedCellView::updateBadgeTileWidth() {
  if (!_badgeFieldTile) return;
  double width = 0;
  if (_badgeField && _badgeField->font()) width = _badgeField->font()->widthOfText(_badgeField->text());
  // A short badge still gets 16 points: text 9 points wide gives 16 plus the padding on both
  // sides, text 30 points wide gives 30 plus the same padding.
  width = std::max(16.0, width);
  _badgeFieldTile->setSize(hxc::Size(width + 2 * badgeTextBorderPadding(), 0));
}

void ZDOSXTableBadgedCellView::updateLabelFonts() {
  ZDOSXTableCellView::updateLabelFonts();
  // The badge keeps the small font whatever group it is in, and its tile the width of its text
  // in it.
  if (_badgeField) {
    _badgeField->setFont(zd::ui::AppAppearance::defaultAppearance().smallFont());
    updateBadgeTileWidth();
  }
}

void ZDOSXTableBadgedCellView::updateLabelTextColoursForBackgroundStyle(int64_t style) {
  // The base colours the badge with its group, so it has to run before the badge's own colours are
  // set. Styles other than 0 and 1 change nothing in either place.
  ZDOSXTableCellView::updateLabelTextColoursForBackgroundStyle(style);
  if (!_badgeField) return;
  if (style == 1) {
    _badgeField->setTextColour(zd::ZDColour::whiteColour());
    _badgeField->setBorderColour(zd::ZDColour::whiteColour());
  } else if (style == 0) {
    _badgeField->setTextColour(defaultBadgeTextColour());
    _badgeField->setBorderColour(defaultBadgeBorderColour());
  }
}

std::vector<ZDOSXLabel*> ZDOSXTableBadgedCellView::primaryLabels() const {
  std::vector<ZDOSXLabel*> labels{_titleField};
  if (_badgeField) labels.push_back(_badgeField);
  return labels;
}

std::vector<ZDOSXLabel*> ZDOSXTableHeaderCellView::headerLabels() const { return {_titleField}; }

std::vector<ZDOSXLabel*> ZDOSXTableHeaderCellView::secondaryLabels() const {
  return _badgeField ? std::vector<ZDOSXLabel*>{_badgeField} : std::vector<ZDOSXLabel*>{};
}

void ZDOSXTableBadgedCellView::recomputeContentViewTessellation() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  // Which labels exist is settled by the first data shown: a badge or icon that comes later is
  // shown by a new view.
  bool const first = !_labelsMade;
  _labelsMade = true;
  if (first && !_data->badge().isEmpty()) {
    _badgeField = keepView(new ZDOSXLabel(hxc::Rect(0, 0, 50, 30)));
    _badgeField->setVerticalAlignment(1);
    _badgeField->setHorizontalAlignment(2);
    _badgeField->setMultiline(false);
    _badgeField->setTruncateWithEllipsis(true);
    _badgeField->setOutlineShape(kOutlineShapeRoundedRectangle);
    _badgeField->setBorderComponents(hxc::EBorderComponents::All);
    _badgeField->setBorderColour(defaultBadgeBorderColour());
    _badgeField->setBorderWidth(appearance.standardBorderWidth());
    _badgeField->setTextColour(defaultBadgeTextColour());
    _badgeField->setFont(appearance.smallFont());
  }
  if (first && !_data->icon().isNull()) {
    _iconImageView = keepView(new ZDOSXImageView(hxc::Rect(0, 0, 10, 10)));
  }
  refreshTitle();
  if (_badgeField) _badgeField->setText(_data->badge());
  std::vector<ZDOSXTilePtr> head;
  if (_iconImageView) {
    _iconImageView->setImage(_data->icon());
    // The second and fourth insets leave exactly the icon's width between them: with a 24-point
    // tile and a 16-point icon, for example, 1 + 16 + 7 = 24.
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(iconTileWidth(), 0),
                                               ZDEdgeInsets{0, 1.0, 0, iconTileWidth() - iconWidth() - 1.0}, _iconImageView));
  }
  auto titleTile = std::make_shared<ZDOSXTile>(hxc::Size(20.0, 0), defaultTextInsets(), _titleField);
  head.push_back(titleTile);
  // The member must point to the tile of the current layout, since refreshBadgeValue and the font
  // update resize the badge through it.
  _badgeFieldTile.reset();
  if (_badgeField) {
    _badgeFieldTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 0), ZDEdgeInsets{3.0, 0, 3.0, 0}, _badgeField);
    updateBadgeTileWidth();
    head.push_back(_badgeFieldTile);
  }
  contentView()->setHeadTiles(head);
  contentView()->setTailTiles({});
  contentView()->designateTileAsMainTile(titleTile, titleTile->size());
}

// ---- Double-icon cell ----

ZDOSXTableDoubleIconCellView::ZDOSXTableDoubleIconCellView(hxc::Rect const& frame) : ZDOSXTableCellView(frame) {
  _textStack = keepView(new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2));
  _titleField = keepView(new ZDOSXLabel(hxc::Rect(0, 0, 10, 10)));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
}

bool ZDOSXTableDoubleIconCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXTableCellDataWithSecondaryIcon>(value);
  if (!data) {
    return false;
  }
  // Read before _data is replaced, as a null _data is the only sign that no value has been shown
  // yet.
  bool const first = _data == nullptr;
  _data = std::move(data);
  if (first) {
    // Which labels and images exist is fixed by the first data the view shows.
    _titleField->setText(_data->title());
    if (!_data->detail().isEmpty()) {
      _detailField = keepView(new ZDOSXLabel(hxc::Rect(0, 0, 10, 10)));
      _detailField->setText(_data->detail());
      _detailField->setVerticalAlignment(2);
      _detailField->setHorizontalAlignment(1);
      _detailField->setMultiline(true);
      _detailField->setTruncateWithEllipsis(true);
    }
    auto makeImageView = [](QImage const& image) {
      auto* view = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10), ZDEdgeInsets{4.0, 0, 0, 4.0});
      view->setImage(image);
      view->setVerticalAlignment(2);
      view->setHorizontalAlignment(2);
      return view;
    };
    if (!_data->icon().isNull()) _iconImageView = keepView(makeImageView(_data->icon()));
    if (!_data->secondaryIcon().isNull()) _secondaryIconImageView = keepView(makeImageView(_data->secondaryIcon()));
  }
  return true;
}

std::vector<ZDOSXLabel*> ZDOSXTableDoubleIconCellView::primaryLabels() const { return {_titleField}; }

std::vector<ZDOSXLabel*> ZDOSXTableDoubleIconCellView::secondaryLabels() const {
  return _detailField ? std::vector<ZDOSXLabel*>{_detailField} : std::vector<ZDOSXLabel*>{};
}

void ZDOSXTableDoubleIconCellView::recomputeContentViewTessellation() {
  hxc::Rect const area = effectiveBoundsRect();
  double textWidth = area.size.width;
  // Each icon present takes 30 points, one before the text and one after it: of 200 points the
  // text keeps 170 with one icon and 140 with both.
  if (_iconImageView) textWidth -= 30.0;
  if (_secondaryIconImageView) textWidth -= 30.0;
  std::vector<ZDOSXTilePtr> head;
  if (_iconImageView) {
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(30.0, 0), ZDEdgeInsets{}, _iconImageView));
  }
  if (_detailField) {
    _textStack->setFrame(hxc::Rect(0, 0, textWidth, area.size.height));
    double const titleHeight = _titleField->font() ? _titleField->font()->oneLineHeightAtLeast(20.0) : 20.0;
    _textStack->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, titleHeight), defaultTextInsets(), _titleField)});
    _textStack->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, std::max(0.0, area.size.height - titleHeight)),
                                                          defaultTextInsets(), _detailField)});
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(textWidth, 0), ZDEdgeInsets{}, _textStack));
  } else {
    // Without a detail the title sits directly in the row and the text stack stays out of the
    // cell, so the destructor has to delete the stack.
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(textWidth, 0), defaultTextInsets(), _titleField));
  }
  contentView()->setHeadTiles(head);
  std::vector<ZDOSXTilePtr> tail;
  if (_secondaryIconImageView) {
    tail.push_back(std::make_shared<ZDOSXTile>(hxc::Size(30.0, 0), ZDEdgeInsets{}, _secondaryIconImageView));
  }
  // Set even when empty, so the tail always matches this layout.
  contentView()->setTailTiles(tail);
}
