#include "ui/sidebar/ZDOSXProjectSidebarTODOsView.h"

#include <QPointer>

#include "platform/appkit/StringBridge.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

ZDOSXProjectSidebarTODOsCellData::ZDOSXProjectSidebarTODOsCellData(std::shared_ptr<zd::TODOMarker> marker, uint64_t index)
    : ZDOSXTableCellData(marker ? zdui::appkit::toQString(marker->title())
                                : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
                         marker ? zdSidebarImage(zd::ArtworkManager::globalManager()->todoItemMarkerSquare()) : QImage()),
      _todoMarker(std::move(marker)),
      _index(index) {}

ZDOSXProjectSidebarTODOsCellView::ZDOSXProjectSidebarTODOsCellView(hxc::Rect const& frame,
                                                                   std::shared_ptr<ZDOSXProjectSidebarTODOsCellData> data)
    : ZDOSXTableCellView(frame) {
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setVerticalAlignment(1);
  // The label must exist by now, since acceptObjectValue writes the accessibility texts into it.
  setObjectValue(std::move(data));
}

bool ZDOSXProjectSidebarTODOsCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXProjectSidebarTODOsCellData>(value);
  if (!data) return false;
  _data = std::move(data);
  _titleField->setAccessibilityLabel(QStringLiteral("TODO number %1").arg(static_cast<qulonglong>(_data->index())));
  _titleField->setAccessibleDescription(_data->title());
  return true;
}

// The label and image view are reused between runs, while the tiles are built anew each time.
// Nothing is laid out until data has been accepted.
void ZDOSXProjectSidebarTODOsCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  _titleField->setText(_data->title());
  std::vector<ZDOSXTilePtr> head;
  if (!_data->icon().isNull()) {
    if (!_iconImageView) {
      _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 15, 15), ZDEdgeInsets{0, 1, 0, 1});
      _iconImageView->setHorizontalAlignment(2);
      _iconImageView->setVerticalAlignment(1);
    }
    // Set on every run and not only at creation, because the view may have been given other data
    // since.
    _iconImageView->setImage(_data->icon());
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(22, 0), ZDEdgeInsets{}, _iconImageView, ZDOSXTilePayloadPlacementCentre));
  }
  // Also called with an empty list, so that an icon tile from earlier data does not stay in place.
  contentView()->setHeadTiles(head);
  auto title = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), defaultTextInsets(), _titleField);
  contentView()->setTailTiles({title});
  contentView()->designateTileAsMainTile(title, title->size());
}

// Builds one centred line of text with a border, and leaves the label empty. The text comes from
// updateCount, which the pane's first refresh calls before its constructor ends.
ZDOSXProjectSidebarTODOSummaryView::ZDOSXProjectSidebarTODOSummaryView(hxc::Rect const& frame) : ZDOSXView(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  setBorderComponents(hxc::EBorderComponents::MinYEdge);
  setBorderColour(appearance.borderColour());
  setBorderWidth(appearance.standardBorderWidth());
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
  _summaryLabel = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
  _summaryLabel->setFont(appearance.smallFont());
  _summaryLabel->setTextColour(appearance.mediumForegroundColour());
  _summaryLabel->setMultiline(false);
  _summaryLabel->setTruncateWithEllipsis(true);
  _summaryLabel->setHorizontalAlignment(2);
  _summaryLabel->setVerticalAlignment(1);
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{2, 4, 2, 4}, _summaryLabel);
  _contentView->setHeadTiles({tile});
  _contentView->designateTileAsMainTile(tile, hxc::Size(0, 20));
}

void ZDOSXProjectSidebarTODOSummaryView::updateCount(uint64_t count) {
  _summaryLabel->setText(QStringLiteral("%1 TODO%2").arg(static_cast<qulonglong>(count)).arg(count == 1 ? "" : "s"));
}

ZDOSXProjectSidebarTODOUtilityBar::ZDOSXProjectSidebarTODOUtilityBar(hxc::Rect const& frame) : ZDOSXUtilityBar(frame) {
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 10, 10), zdSidebarImage(zd::ArtworkManager::globalManager()->tableFilter()));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
}

ZDOSXProjectSidebarTODOsView::ZDOSXProjectSidebarTODOsView(hxc::Rect const& frame, std::shared_ptr<zd::ProjectMetadata> metadata,
                                                           std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate)
    : ZDOSXView(frame), _metadata(std::move(metadata)), _jumpDelegate(std::move(jumpDelegate)) {
  setAutoresizesSubviews(true);
  // A copy, so the changed scale applies to the second message only.
  auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
  hint.scale = 0;
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("No outstanding TODOs"), zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitle(QStringLiteral("To create a TODO, place a comment '% TODO ...' in your document."), hint)});
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _tableContainer = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _tableContainer->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _summaryView = new ZDOSXProjectSidebarTODOSummaryView(hxc::Rect(0, 0, 100, 200));
  _summaryViewTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, _summaryView);
  _table = new ZDOSXTableView(hxc::Rect(0, 0, 10, 10), nullptr, new ZDOSXProjectSidebarTODOUtilityBar());
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _placeholderView->setHidden(false);
  _tableContainer->setHidden(true);
  // Needs the table, the summary view, the container and the placeholder to exist already, because
  // its closing refresh writes the count and switches visibility.
  setupTable();
  auto tableTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 400), ZDEdgeInsets{}, _table);
  _tableContainer->setHeadTiles({_summaryViewTile, tableTile});
  _tableContainer->designateTileAsMainTile(tableTile, hxc::Size(0, 400));
  addSubview(_tableContainer);
  addSubview(_placeholderView);
  // Added views show: exactly one of the two again.
  reloadTable();
}

void ZDOSXProjectSidebarTODOsView::setupTable() {
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr const&) -> ZDOSXTableRowView* { return nullptr; });
  // Captures nothing, as the cell data carries all that a view needs. Data of another kind gets a
  // plain cell view instead of null.
  _table->setCellViewGenerator([](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    if (auto todo = std::dynamic_pointer_cast<ZDOSXProjectSidebarTODOsCellData>(cell)) {
      return new ZDOSXProjectSidebarTODOsCellView(hxc::Rect(0, 0, 0, 0), todo);
    }
    return new ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0));
  });
  _rootRow = std::make_shared<ZDOSXTableRowData>(true);
  _table->setRootRow(_rootRow);
  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate = _jumpDelegate;
  _table->setClickHandler([jumpDelegate](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t clicks) {
    if (clicks != 1) return;
    auto todo = std::dynamic_pointer_cast<ZDOSXProjectSidebarTODOsCellData>(cell);
    auto delegate = jumpDelegate.lock();
    if (todo && todo->todoMarker() && delegate) delegate->jumpToLocation(todo->todoMarker(), true, {});
  });
  // The observers below test this pointer, which turns null when the pane is destroyed, so a late
  // notification is ignored.
  QPointer<ZDOSXProjectSidebarTODOsView> weakSelf(this);
  if (_metadata && _metadata->projectTODOList()) {
    _todoObserverToken = _metadata->projectTODOList()->observable()->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->refreshTODOList();
    });
  }
  if (auto const& observable = zd::ui::AppAppearance::defaultAppearance().observable()) {
    _appAppearanceSizeScaleObservableToken = observable->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->reloadTable();
    });
  }
  // The observer reports later changes only, so the list as it stands now is read here.
  refreshTODOList();
}

void ZDOSXProjectSidebarTODOsView::refreshTODOList() {
  std::vector<ZDOSXTableRowDataPtr> rows;
  // A local copy of the list, so the rows and the count below come from the same contents. Missing
  // metadata or a missing list is treated as an empty one: the count becomes 0 and the placeholder
  // shows.
  auto const todos = _metadata && _metadata->projectTODOList() ? _metadata->projectTODOList()->todos()
                                                               : std::vector<std::shared_ptr<zd::TODOMarker>>{};
  uint64_t index = 1;
  for (auto const& marker : todos) {
    auto row = std::make_shared<ZDOSXTableRowData>(false);
    row->setCells({std::make_shared<ZDOSXProjectSidebarTODOsCellData>(marker, index++)});
    row->setRowHeight({false, kSingleRowHeight});
    rows.push_back(std::move(row));
  }
  _rootRow->setChildRows(std::move(rows));
  _summaryView->updateCount(todos.size());
  reloadTable();
}

// Loads the rows first, then expands them. Both visibility flags are set from the same test on
// every call, whatever they were before, so the constructor can use this to restore the right
// state after adding the views.
void ZDOSXProjectSidebarTODOsView::reloadTable() {
  _table->reloadData();
  _table->expandRow(_rootRow, true);
  bool const any = !_rootRow->childRows().empty();
  _tableContainer->setHidden(!any);
  _placeholderView->setHidden(any);
}
