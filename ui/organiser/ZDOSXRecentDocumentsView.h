// The "Recent Documents" tab: the application state's recent items, most recent first, in a
// filterable one-column table with a placeholder when there are none. Opening a row (double
// click, Return, Enter or Space) hands its item to the document opener and closes the Organiser;
// the context menu shows a local item in the file manager, copies its full path, removes it from
// the list or clears the list. A row of a cloud project wears the cloud-project badge (tool tip
// "A Zendri Vaneth project") at its right. The view owns no data: it reads the application state, asks it to
// remove items, and rebuilds when the state tells of a change.
//
// The list is read as one snapshot under the state's lock; null items are skipped. The
// modification times are read off the main thread (a dead mount must not hang the list): rows
// show "Last Modified ..." with an ellipsis until the times arrive.
//
// Threads: the main thread; the state's observer only hops to the main queue.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

namespace zd {
class RecentFileSystemItem;
}
class ZDOSXPlaceholderView;
class ZDOSXTableView;
class ZDOSXUtilityBar;
class QMenu;

class ZDOSXRecentDocumentsCellData : public ZDOSXTableDetailCellData {
public:
  ZDOSXRecentDocumentsCellData(std::shared_ptr<zd::RecentFileSystemItem> recentItem, uint64_t index, bool mayRevealInFinder);
  [[nodiscard]] bool survivesFilter(QString const& filter) const override;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXRecentDocumentsCellData"); }

  [[nodiscard]] std::shared_ptr<zd::RecentFileSystemItem> const& recentItem() const { return _recentItem; }
  [[nodiscard]] std::shared_ptr<zd::FileSystemItem> item() const;
  [[nodiscard]] uint64_t index() const { return _index; }
  [[nodiscard]] bool mayRevealInFinder() const { return _mayRevealInFinder; }
  // Whether the item lies in a cloud project (decided when the row is made).
  [[nodiscard]] bool isVaneth() const { return _isVaneth; }
  // The local disk path (or the item's own path when there is none).
  [[nodiscard]] QString const& fullPath() const { return _fullPath; }
  // "-" (no item), "--" (file system not registered), "---" (no such file) or the date.
  [[nodiscard]] QString const& modificationLine() const { return _modificationLine; }
  void setModificationLine(QString const& line);

  // The local disk path of an item on its file system, and whether that file system exists.
  [[nodiscard]] static QString localDiskPath(std::shared_ptr<zd::FileSystemItem> const& item, bool* fileSystemFound);
  // The row icon of a file extension (main thread).
  [[nodiscard]] static QImage rowIconForExtension(QString const& extension);
  // The modification line of a path (reads the disk: call it off the main thread).
  [[nodiscard]] static QString modificationLineForPath(QString const& path, bool fileSystemFound, bool hasItem);

private:
  std::shared_ptr<zd::RecentFileSystemItem> _recentItem;
  uint64_t _index;
  bool _mayRevealInFinder;
  bool _isVaneth = false;
  bool _fileSystemFound = false;
  QString _fullPath;
  QString _modificationLine;
};

class ZDOSXRecentDocumentsCellView : public ZDOSXTableDetailCellView {
public:
  ZDOSXRecentDocumentsCellView(hxc::Rect const& frame, ZDOSXOrganiserContext const& context);
  ~ZDOSXRecentDocumentsCellView() override;
  [[nodiscard]] std::shared_ptr<ZDOSXRecentDocumentsCellData> recentData() const;
  [[nodiscard]] QMenu* menu() const { return _menu; }
  // The cloud-project badge; null on a row of a local item.
  [[nodiscard]] ZDOSXImageView* vanethBadge() const { return _vanethBadge; }

  void revealInFinderSelected();
  void copyFullPathSelected();
  void removeItemFromListSelected();
  void clearList();

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;
  // The table's fonts, the title in the appearance's large font.
  void updateLabelFonts() override;

private:
  void setupContextMenu();
  ZDOSXOrganiserContext _context;
  QMenu* _menu = nullptr;
  ZDOSXImageView* _vanethBadge = nullptr;
};

class ZDOSXRecentDocumentsView : public ZDOSXView {
public:
  static constexpr double titleHeight = 20;
  static constexpr double descriptionHeight = 20;
  static constexpr double requiredHeight = titleHeight + descriptionHeight;

  ZDOSXRecentDocumentsView(hxc::Rect const& frame, ZDOSXOrganiserContext context);
  ~ZDOSXRecentDocumentsView() override;
  void refreshList();
  [[nodiscard]] QWidget* currentlyFocusedView() const;

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] std::vector<std::shared_ptr<ZDOSXRecentDocumentsCellData>> cellDatas() const;
  // Bumped when the modification times of the current list have arrived.
  [[nodiscard]] uint64_t modificationTimesGeneration() const { return _modificationTimesGeneration; }
  // Opens the row's item and closes the Organiser.
  void openRow(ZDOSXTableRowDataPtr const& row);

private:
  void createTable();
  void readModificationTimes();
  ZDOSXOrganiserContext _context;
  ZDOSXPlaceholderView* _placeholderView = nullptr;
  ZDOSXTableView* _table = nullptr;
  std::shared_ptr<hxc::Deferred> _appStateToken;
  std::shared_ptr<hxc::Deferred> _appAppearanceSizeScaleObservableToken;
  uint64_t _refreshGeneration = 0;
  uint64_t _modificationTimesGeneration = 0;
};
