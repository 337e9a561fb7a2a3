// ZDOSXProjectSidebarVanethHistory: the History tab of the cloud-project view: the project's
// recent events (a timeline mark, type and date, the description as the title's tooltip), an
// ellipsis row that no filter keeps and that cannot be selected, and last the project's creation.
// A placeholder stands in while there is no project. Filtering matches the event type and the
// date text.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "web/Collaboration.h"
#include "web/Project.h"

class ZDOSXTableView;
class ZDOSXPlaceholderView;
class ZDOSXImageView;

class ZDOSXProjectSidebarVanethRecentEventCellData : public ZDOSXTableDetailCellData {
public:
  explicit ZDOSXProjectSidebarVanethRecentEventCellData(std::shared_ptr<zdw::Event> event);
  [[nodiscard]] std::shared_ptr<zdw::Event> const& event() const { return _event; }
  [[nodiscard]] QString tooltip() const;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarVanethRecentEventCellData"); }

private:
  std::shared_ptr<zdw::Event> _event;
};

class ZDOSXProjectSidebarVanethProjectCreationEventCellData : public ZDOSXTableDetailCellData {
public:
  using ZDOSXTableDetailCellData::ZDOSXTableDetailCellData;
  [[nodiscard]] QString className() const override {
    return QStringLiteral("ZDOSXProjectSidebarVanethProjectCreationEventCellData");
  }
};

class ZDOSXProjectSidebarVanethEventEllipsisCellData : public ZDOSXTableCellData {
public:
  ZDOSXProjectSidebarVanethEventEllipsisCellData();
  [[nodiscard]] bool survivesFilter(QString const& /*filter*/) const override { return false; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarVanethEventEllipsisCellData"); }
};

class ZDOSXProjectSidebarVanethEventEllipsisRowData : public ZDOSXTableRowData {
public:
  [[nodiscard]] bool selectable() const override { return false; }
};

// An event's row (a recent event or the creation): the mark, the title over the date; hovering the
// title shows a recent event's description.
class ZDOSXProjectSidebarVanethEventCellView : public ZDOSXTableDetailCellView {
protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
};

// The ellipsis between the recent events and the creation: the timeline's dots, 36 points high at
// the top of the row.
class ZDOSXProjectSidebarVanethEventEllipsisCellView : public ZDOSXTableCellView {
public:
  static constexpr double kRequiredHeight = 50;
  ZDOSXProjectSidebarVanethEventEllipsisCellView();
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  ZDOSXTableCellDataPtr _data;
  ZDOSXImageView* _iconImageView;
};

class ZDOSXProjectSidebarVanethHistory : public ZDOSXView {
public:
  explicit ZDOSXProjectSidebarVanethHistory(hxc::Rect const& frame);

  [[nodiscard]] std::shared_ptr<zdw::Project> const& project() const { return _project; }
  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  void updateHistoryForProject(std::shared_ptr<zdw::Project> project);
  void repopulateTable();
  // "%d %b %Y  %X" in local time.
  [[nodiscard]] static QString dateText(int64_t seconds);

private:
  std::shared_ptr<zdw::Project> _project;
  ZDOSXTableView* _table;
  ZDOSXPlaceholderView* _placeholderView;
};
