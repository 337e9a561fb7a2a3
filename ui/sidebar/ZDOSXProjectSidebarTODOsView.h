// ZDOSXProjectSidebarTODOsView: the TODOs pane: the project's TODO comments, one row per TODO in
// the order of the project's TODO list, under a one-line count; a single click moves the editor
// to the TODO (recorded in the history). While there are none a two-line placeholder stands in.
// The rows follow the TODO list; the table reloads when the interface's size scale changes.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "core/commands/ProjectMetadata.h"
#include "core/parser/Marker.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class ZDOSXFilterField;
class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPlaceholderView;

class ZDOSXProjectSidebarTODOsCellData : public ZDOSXTableCellData {
public:
  ZDOSXProjectSidebarTODOsCellData(std::shared_ptr<zd::TODOMarker> marker, uint64_t index);
  [[nodiscard]] std::shared_ptr<zd::TODOMarker> const& todoMarker() const { return _todoMarker; }
  [[nodiscard]] uint64_t index() const { return _index; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarTODOsCellData"); }

private:
  // May be null as far as this class goes: the constructor takes any pointer and the accessor
  // hands it out unchecked.
  std::shared_ptr<zd::TODOMarker> _todoMarker;
  uint64_t _index;
};

// The view keeps its data under the concrete cell type, while data() returns the same object
// through the base pointer the table works with.
class ZDOSXProjectSidebarTODOsCellView : public ZDOSXTableCellView {
public:
  ZDOSXProjectSidebarTODOsCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarTODOsCellData> data);
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override { return {_titleField}; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  std::shared_ptr<ZDOSXProjectSidebarTODOsCellData> _data;
  // Has no default, unlike the icon view below, so the constructor must set it before anything
  // calls primaryLabels() or titleField().
  ZDOSXLabel* _titleField;
  ZDOSXImageView* _iconImageView = nullptr;
};

class ZDOSXProjectSidebarTODOSummaryView : public ZDOSXView {
public:
  explicit ZDOSXProjectSidebarTODOSummaryView(hxc::Rect const& frame);
  // "1 TODO", otherwise "<n> TODOs".
  void updateCount(uint64_t count);
  [[nodiscard]] ZDOSXLabel* summaryLabel() const { return _summaryLabel; }

private:
  ZDOSXTessellation* _contentView;
  ZDOSXLabel* _summaryLabel;
};

class ZDOSXProjectSidebarTODOUtilityBar : public ZDOSXUtilityBar {
public:
  // The default frame lets the bar be made without arguments, as the issue list does with its own
  // bar when it builds its table.
  explicit ZDOSXProjectSidebarTODOUtilityBar(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 29));
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }

private:
  ZDOSXFilterField* _filterField;
};

class ZDOSXProjectSidebarTODOsView : public ZDOSXView {
public:
  // Less than half of the issue list's 50, whose rows carry a detail text under the title; a row
  // here has a single title label.
  static constexpr double kSingleRowHeight = 22;

  // Takes a share in the metadata but only a weak hold on the delegate, so the pane can outlive
  // the delegate and never keeps it alive.
  ZDOSXProjectSidebarTODOsView(hxc::Rect const& frame, std::shared_ptr<zd::ProjectMetadata> metadata,
                               std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate);
  void refreshTODOList();
  void reloadTable();
  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXTessellation* tableContainer() const { return _tableContainer; }
  [[nodiscard]] ZDOSXProjectSidebarTODOSummaryView* summaryView() const { return _summaryView; }

private:
  void setupTable();

  std::shared_ptr<zd::ProjectMetadata> _metadata;
  // Has to be locked before each use, and the result checked: an expired delegate gives null.
  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  // The raw pointers from here to the summary view have no defaults and are exposed through the
  // accessors above, so the constructor has to fill them all.
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTessellation* _tableContainer;
  ZDOSXTableView* _table;
  ZDOSXProjectSidebarTODOSummaryView* _summaryView;
  ZDOSXTilePtr _summaryViewTile;
  ZDOSXTableRowDataPtr _rootRow;
  // Declared last, so the two tokens are the first members released when the view is destroyed,
  // while the root row and the metadata are still there.
  std::shared_ptr<hxc::Deferred> _todoObserverToken;
  std::shared_ptr<hxc::Deferred> _appAppearanceSizeScaleObservableToken;
};
