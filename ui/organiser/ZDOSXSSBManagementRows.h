// The rows of the "File Accessibility" list and the bar under it:
//   ZDOSXSSBManagementCellData: one granted location (a copy of its record) and its place in the
//     list, counted from 1; the title is the location's last path component, the detail its full
//     path, the icon the file's or folder's. The filter keeps a row whose title or full path
//     contains the filter text, ignoring case.
//   ZDOSXSSBManagementCellView: the icon, the title and "Linked on" with the link date; the full
//     path as the row's tool tip; the icon drawn in white on a selected row. Its context menu
//     shows the location in the file manager, copies its full path (plain text) and hands
//     revoking the row, or every row, to the list through two handlers.
//   ZDOSXSSBManagementUtilityBar: the filter field, and add and remove buttons that call their
//     handlers (always enabled: the list decides what an empty selection means).
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>

#include "core/filesystems/LocalSharedFileSystem.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"

class QMenu;
class QPushButton;
class ZDOSXImageView;
class ZDOSXLabel;

class ZDOSXSSBManagementRowData : public ZDOSXTableRowData {
public:
  using ZDOSXTableRowData::ZDOSXTableRowData;
};

class ZDOSXSSBManagementCellData : public ZDOSXTableDetailCellData {
public:
  ZDOSXSSBManagementCellData(zd::LocalSharedFileSystem::URL url, uint64_t index);
  [[nodiscard]] zd::LocalSharedFileSystem::URL url() const { return _url; }
  [[nodiscard]] uint64_t index() const { return _index; }
  [[nodiscard]] QString path() const;
  [[nodiscard]] bool survivesFilter(QString const& filter) const override;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXSSBManagementCellData"); }

private:
  zd::LocalSharedFileSystem::URL _url;
  uint64_t _index;
};

class ZDOSXSSBManagementCellView : public ZDOSXTableCellView {
public:
  using UnlinkHandler = std::function<void(zd::LocalSharedFileSystem::URL)>;
  using ClearAllHandler = std::function<void()>;
  // Shows a local path in the file manager (null: the desktop's).
  using RevealHandler = std::function<void(QString const& path)>;

  static constexpr double titleHeight = 20;
  static constexpr double descriptionHeight = 20;
  static constexpr double requiredHeight = titleHeight + descriptionHeight;

  ZDOSXSSBManagementCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXSSBManagementCellData> data, UnlinkHandler unlinkHandler,
                             ClearAllHandler clearAllHandler);
  ~ZDOSXSSBManagementCellView() override;

  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] std::shared_ptr<ZDOSXSSBManagementCellData> const& managementData() const { return _data; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override;
  void setBackgroundStyle(int64_t style) override;
  [[nodiscard]] QString description() const;

  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* statField() const { return _statField; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] QMenu* menu() const { return _menu; }

  void revealInFinderSelected();
  void copyFullPathSelected();
  void unlinkItem();
  void clearList();

  UnlinkHandler unlinkSSBItemHandler;
  ClearAllHandler clearAllSSBItemsHandler;
  RevealHandler revealHandler;

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;

private:
  std::shared_ptr<ZDOSXSSBManagementCellData> _data;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _statField;
  ZDOSXImageView* _iconImageView;
  QMenu* _menu;
};

class ZDOSXSSBManagementUtilityBar : public ZDOSXUtilityBar {
public:
  ZDOSXSSBManagementUtilityBar(hxc::Rect const& frame, std::function<void()> linkNewSSBPathHandler,
                               std::function<void()> unlinkSelectedSSBItemsHandler);
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }
  [[nodiscard]] QPushButton* addButton() const { return _addButton; }
  [[nodiscard]] QPushButton* removeButton() const { return _removeButton; }
  void linkNewItemButtonPressed();
  void unlinkItemsButtonPressed();

  std::function<void()> linkNewSSBPathHandler;
  std::function<void()> unlinkSelectedSSBItemsHandler;

private:
  ZDOSXFilterField* _filterField;
  QPushButton* _addButton;
  QPushButton* _removeButton;
};
