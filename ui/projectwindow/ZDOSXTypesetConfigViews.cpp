/*
 * Builds one option of the sheet from nested tessellations, and one summary line as a table cell.
 * The option puts a vertical column with title and control at the tail of a horizontal
 * tessellation and, when there is text, the explanation and a spacer at its head; requiredHeight()
 * measures that text afterwards. The summary cell keeps its line in _data: acceptObjectValue()
 * replaces it, and recomputeContentViewTessellation() copies it into the label and places the
 * label.
 */
#include "ui/projectwindow/ZDOSXTypesetConfigViews.h"

#include <algorithm>

#include "ui/kit/appearance/KitAppearance.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

ZDOSXTypesetConfigItemView::ZDOSXTypesetConfigItemView(QString const& title, QString const& explanation,
                                                       zdui::appkit::View* control, double totalWidth)
    : ZDOSXView(hxc::Rect(0, 0, totalWidth, 10)) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  // An item 500 wide gets a column of 200 and a control of 190. The explanation takes 290 and the
  // spacer 10, and 290 + 10 + 200 fills the item.
  double const columnWidth = totalWidth / 2.5;
  _tessellation = new ZDOSXTessellation(hxc::Rect(0, 0, totalWidth, 10), ZDOSXTessellationOrientationHorizontal);
  _tessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_tessellation);

  auto* column = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  std::vector<ZDOSXTilePtr> columnTiles;
  // Without a title there is no label and no title tile, so the control's tile is the column's
  // first.
  if (!title.isEmpty()) {
    _titleLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
    _titleLabel->setMultiline(false);
    _titleLabel->setTruncateWithEllipsis(true);
    _titleLabel->setFont(appearance.normalFont()->boldVersion());
    _titleLabel->setTextColour(appearance.primaryForegroundColour());
    _titleLabel->setVerticalAlignment(1);
    _titleLabel->setHorizontalAlignment(zd::ui::kAlignLeft);
    _titleLabel->setText(title);
    columnTiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, titleHeight()), ZDEdgeInsets{}, _titleLabel));
  }
  // A null control is let through: there is no frame to narrow, and its tile is still added,
  // without a view.
  if (control != nullptr) {
    hxc::Rect frame = control->frame();
    // The bound matters for narrow items: at a total width of 20 the column is 8, and 8 - 10 would
    // give a negative width.
    frame.size.width = std::max(0.0, columnWidth - 10);
    control->setFrame(frame);
  }
  columnTiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, controlHeight()), ZDEdgeInsets{}, control,
                                                    ZDOSXTilePayloadPlacementStart));
  column->setHeadTiles(std::move(columnTiles));
  _tessellation->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(columnWidth, 0), ZDEdgeInsets{}, column)});

  if (!explanation.isEmpty()) {
    _explanationLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 20));
    _explanationLabel->setMultiline(true);
    _explanationLabel->setFont(appearance.normalFont());
    _explanationLabel->setTextColour(appearance.heavyForegroundColour());
    _explanationLabel->setVerticalAlignment(2);
    _explanationLabel->setHorizontalAlignment(zd::ui::kAlignRight);
    _explanationLabel->setText(explanation);
    // The explanation and the spacer share what the column leaves, so that the three fit the item.
    auto explanationTile =
        std::make_shared<ZDOSXTile>(hxc::Size(std::max(0.0, totalWidth - columnWidth - 10), 0), ZDEdgeInsets{}, _explanationLabel);
    _tessellation->setHeadTiles({explanationTile, std::make_shared<ZDOSXTile>(hxc::Size(10, 0), ZDEdgeInsets{}, nullptr)});
    _tessellation->designateTileAsMainTile(explanationTile, explanationTile->size());
  }
}

double ZDOSXTypesetConfigItemView::requiredHeight() const {
  // The two heights add up to 40, which is the least this method returns. An explanation 30 high
  // still gives 40, one 65 high gives 65.
  double const fixed = titleHeight() + controlHeight();
  if (_explanationLabel == nullptr) {
    return fixed;
  }
  double const textHeight =
      _explanationLabel->font()->heightOfTextWithWidth(_explanationLabel->text(), _tessellation->frame().size.width);
  return std::max(textHeight, fixed);
}

ZDOSXTypesetConfigSummaryCellView::ZDOSXTypesetConfigSummaryCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXTypesetConfigSummaryCellData> data)
    : ZDOSXTableCellView(frame), _data(std::move(data)) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  contentView()->setBorderComponents(hxc::EBorderComponents::MinYEdge);
  contentView()->setBorderWidth(appearance.standardBorderWidth());
  contentView()->setBorderColour(appearance.borderColour());
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setText(_data ? _data->title() : QString());
  _titleField->setFont(appearance.normalFont());
  _titleField->setTextColour(appearance.heavyForegroundColour());
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  // Comes after the label is built, because showing a value writes to _titleField.
  if (_data) {
    setObjectValue(_data);
  }
}

bool ZDOSXTypesetConfigSummaryCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  // The cast gives null for a null value and for another kind of cell data; both are refused and
  // the line shown before is kept.
  auto summary = std::dynamic_pointer_cast<ZDOSXTypesetConfigSummaryCellData>(value);
  if (!summary) {
    return false;
  }
  _data = std::move(summary);
  return true;
}

void ZDOSXTypesetConfigSummaryCellView::recomputeContentViewTessellation() {
  // Reads the title afresh from _data, so a cell that has been given another line shows the new
  // text.
  _titleField->setText(_data ? _data->title() : QString());
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{0, 10, 0, 10}, _titleField);
  contentView()->setTailTiles({tile});
  contentView()->designateTileAsMainTile(tile, tile->size());
}
