/*
 * Shows a project's events as a timeline in a table: the recent events, a row of dots, then the
 * project's creation. updateHistoryForProject stores the project and repopulateTable builds rows
 * from it; for each cell the table's generator picks a view by the type of the cell's data, and
 * that view takes the data through acceptObjectValue. The placeholder shows only while no project
 * is set, since a project without events still has its creation row.
 */
#include "ui/sidebar/ZDOSXProjectSidebarVanethHistory.h"

#include "common/core/Time.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

namespace {

// The mark of an event on the project's timeline.
QImage zdHistoryTimelineMark() { return zdSidebarImage(zd::ArtworkManager::globalManager()->vanethEventTimeline()); }

// A bar with nothing but a filter field, which the table reaches through the filterField override.
// The history is read-only, so there are no buttons.
class ZDOSXProjectSidebarVanethHistorysUtilityBar : public ZDOSXUtilityBar {
public:
  ZDOSXProjectSidebarVanethHistorysUtilityBar() : ZDOSXUtilityBar(hxc::Rect(0, 0, 10, 29), false) {
    _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 100, 30), zdSidebarImage(zd::ArtworkManager::globalManager()->tableFilter()));
    (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 0}, true);
  }
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }

private:
  ZDOSXFilterField* _filterField;
};

} // namespace

// The base class reads the event before the member takes it over by move. A null event still gives
// a row, titled "Unknown" and with an empty date. dateText is static, so it can be called while
// this cell is still being built.
ZDOSXProjectSidebarVanethRecentEventCellData::ZDOSXProjectSidebarVanethRecentEventCellData(std::shared_ptr<zdw::Event> event)
    : ZDOSXTableDetailCellData(event ? zdui::appkit::toQString(event->eventTypeString()) : QStringLiteral("Unknown"),
                               event ? ZDOSXProjectSidebarVanethHistory::dateText(event->date) : QString(),
                               zdHistoryTimelineMark()),
      _event(std::move(event)) {}

ZDOSXProjectSidebarVanethEventEllipsisCellData::ZDOSXProjectSidebarVanethEventEllipsisCellData()
    : ZDOSXTableCellData(QString(), zdSidebarImage(zd::ArtworkManager::globalManager()->vanethEventTimelineEllipsis())) {}

// The base view checks and takes the value first; if it refuses, the tooltip is left untouched.
// Creation cells come through here too and are not recent events, so their tooltip is set to
// empty, which also clears one left by an earlier value.
bool ZDOSXProjectSidebarVanethEventCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  if (!ZDOSXTableDetailCellView::acceptObjectValue(value)) return false;
  auto const recent = std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethRecentEventCellData>(value);
  titleField()->setToolTip(recent ? recent->tooltip() : QString());
  return true;
}

ZDOSXProjectSidebarVanethEventEllipsisCellView::ZDOSXProjectSidebarVanethEventEllipsisCellView()
    : ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0)) {
  _iconImageView = keepView(new ZDOSXImageView(hxc::Rect(0, 0, 10, 36)));
  _iconImageView->setHorizontalAlignment(2);
  _iconImageView->setVerticalAlignment(2);
}

// Accepts only the ellipsis data. A refused value leaves _data as it was, so the layout below
// works with the last accepted one.
bool ZDOSXProjectSidebarVanethEventEllipsisCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  if (!std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethEventEllipsisCellData>(value)) return false;
  _data = value;
  return true;
}

// Does nothing until a value has been accepted, as the icon comes from _data. The inset takes up
// whatever the row has beyond the image's 36 points: a kRequiredHeight of 50 would leave 14.
void ZDOSXProjectSidebarVanethEventEllipsisCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  _iconImageView->setImage(_data->icon());
  // The dots keep their own size at the top of the row, under the events' marks.
  contentView()->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{0, 0, kRequiredHeight - 36, 0}, _iconImageView,
                                                           ZDOSXTilePayloadPlacementCentre)});
}

// Gives the event's description, or an empty string for a null event.
QString ZDOSXProjectSidebarVanethRecentEventCellData::tooltip() const {
  return _event ? zdui::appkit::toQString(_event->description) : QString();
}

// Negative times are raised to 0 before the cast to unsigned; without that, -1 would become
// 18446744073709551615, a date far in the future.
QString ZDOSXProjectSidebarVanethHistory::dateText(int64_t seconds) {
  return zdui::appkit::toQString(hxc::Time(static_cast<uint64_t>(std::max<int64_t>(seconds, 0))).stdFormatStr());
}

ZDOSXProjectSidebarVanethHistory::ZDOSXProjectSidebarVanethHistory(hxc::Rect const& frame) : ZDOSXView(frame) {
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // A copy of the default appearance, so the changed scale applies to the hint and not to the
  // title above it.
  auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
  hint.scale = 0;
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("No History Blank"), zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitle(
           QStringLiteral("Events such as adding or removing collaborators and file or folder name changes appear here."), hint)});
  addSubview(_placeholderView);
  _table = new ZDOSXTableView(bounds(), nullptr, new ZDOSXProjectSidebarVanethHistorysUtilityBar());
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // The root row must be in place before updateHistoryForProject at the end, because
  // repopulateTable hangs its rows under it.
  _table->setRootRow(std::make_shared<ZDOSXTableRowData>(true));
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr const&) -> ZDOSXTableRowView* { return nullptr; });
  // Only the ellipsis data gets the ellipsis view; events and the creation cell share the other
  // one. A new kind of cell that needs its own view must be tested for before the final return.
  _table->setCellViewGenerator([](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    if (std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethEventEllipsisCellData>(cell)) {
      return new ZDOSXProjectSidebarVanethEventEllipsisCellView();
    }
    return new ZDOSXProjectSidebarVanethEventCellView();
  });
  _table->setClickHandler([](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr, int32_t) {});
  addSubview(_table);
  _table->setHidden(true);
  updateHistoryForProject(nullptr);
}

// Accepts null, which empties the table and brings the placeholder back. The project is kept by
// shared pointer, and the rows are a snapshot: later changes to it show only after another call to
// repopulateTable.
void ZDOSXProjectSidebarVanethHistory::updateHistoryForProject(std::shared_ptr<zdw::Project> project) {
  _project = std::move(project);
  repopulateTable();
}

// Builds the rows from top to bottom in the order of recent_events, without sorting. Three events
// give five rows: the three, the dots and the creation. No events give the creation row alone, and
// no project gives none.
void ZDOSXProjectSidebarVanethHistory::repopulateTable() {
  std::vector<ZDOSXTableRowDataPtr> rows;
  if (_project) {
    for (auto const& event : _project->recent_events) {
      auto row = std::make_shared<ZDOSXTableRowData>(false);
      auto cell = std::make_shared<ZDOSXProjectSidebarVanethRecentEventCellData>(event);
      row->setCells({cell});
      row->setRowHeight({false, 40});
      rows.push_back(row);
    }
    // The dots stand between the events and the creation row, so they are left out when there are
    // no events above them.
    if (!_project->recent_events.empty()) {
      auto ellipsis = std::make_shared<ZDOSXProjectSidebarVanethEventEllipsisRowData>();
      ellipsis->setCells({std::make_shared<ZDOSXProjectSidebarVanethEventEllipsisCellData>()});
      ellipsis->setRowHeight({false, ZDOSXProjectSidebarVanethEventEllipsisCellView::kRequiredHeight});
      rows.push_back(ellipsis);
    }
    // Added for every project, so the list ends with the creation date whatever events there are.
    auto creation = std::make_shared<ZDOSXTableRowData>(false);
    creation->setCells({std::make_shared<ZDOSXProjectSidebarVanethProjectCreationEventCellData>(
        QStringLiteral("Project created"), dateText(_project->date_created), zdHistoryTimelineMark())});
    creation->setRowHeight({false, 40});
    rows.push_back(creation);
  }
  // Must be taken before the move on the next line, which may leave the vector empty.
  bool const any = !rows.empty();
  _table->rootRow()->setChildRows(std::move(rows));
  _table->reloadData();
  _placeholderView->setHidden(any);
  _table->setHidden(!any);
}
