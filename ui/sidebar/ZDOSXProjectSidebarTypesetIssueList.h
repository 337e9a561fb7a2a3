// ZDOSXProjectSidebarTypesetIssueListView: the Issues tab of the Typeset Result pane: the issues
// of the last run in the log's order (inaccessible folders, missing bundles, errors, warnings,
// split hairs), under a coloured count of errors and warnings. A click moves the editor to the
// issue's file and line; a row's button shows the issue in the raw log, or offers the missing
// bundle; "Copy to Clipboard" copies the row's title and text. The filter matches a row's title
// or its issue's text. A log without issues shows "Typeset Successful".
//
// The rows' cell views are reused (the table's make-or-reuse call): a new log, or the same one
// laid out again, fills the views the rows had with their new issues, and only rows beyond those
// get new views. A cell view is built for any issue: the tiles that an issue leaves empty (its
// text, its icon) are switched off, not left out.
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class QPushButton;
class ZDOSXFilterField;
class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPlaceholderView;

using ZDTypesetIssuePtr = std::shared_ptr<zd::ZendriTypesetIssue>;

class ZDOSXProjectSidebarTypesetIssueListCellData : public ZDOSXTableCellData {
public:
  using RawLogCallback = std::function<void(ZDTypesetIssuePtr const&)>;
  ZDOSXProjectSidebarTypesetIssueListCellData(ZDTypesetIssuePtr issue, uint64_t index);
  [[nodiscard]] ZDTypesetIssuePtr const& issue() const { return _issue; }
  [[nodiscard]] uint64_t index() const { return _index; }
  // The title, or else the issue's text, contains the filter (ignoring case).
  [[nodiscard]] bool survivesFilter(QString const& filter) const override;
  [[nodiscard]] RawLogCallback const& rawTypesetLogJumpCallback() const { return _rawLogCallback; }
  void setRawTypesetLogJumpCallback(RawLogCallback callback) { _rawLogCallback = std::move(callback); }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarTypesetIssueListCellData"); }
  [[nodiscard]] static QImage iconForType(hxt::ETypesetIssueType type);

private:
  ZDTypesetIssuePtr _issue;
  uint64_t _index;
  RawLogCallback _rawLogCallback;
};

class ZDOSXProjectSidebarTypesetIssueListCellView : public ZDOSXTableCellView {
public:
  using CopyBlock = std::function<void(std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> const&)>;
  using BundleBlock = std::function<void(hxc::String const& bundleId)>;

  // The reuse identifier of the list's cell views.
  static constexpr char const* kReuseIdentifier = "ZDOSXProjectSidebarTypesetIssueListCellView";

  // Null data leaves the view empty until the table hands it its cell.
  ZDOSXProjectSidebarTypesetIssueListCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> data);
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  // The title (file and line) in bold, the issue's text under it in the lighter secondary style.
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryBoldLabels() const override { return {_titleField}; }
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override;
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* detailField() const { return _detailField; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] ZDOSXTilePtr const& showInLogTile() const { return _showInLogTile; }
  [[nodiscard]] ZDOSXTilePtr const& downloadTile() const { return _downloadTile; }
  void setCopyToClipboardPressed(CopyBlock block) { _copyToClipboardPressed = std::move(block); }
  void setBundleDownloadRequested(BundleBlock block) { _bundleDownloadRequested = std::move(block); }
  void jumpToRawLogButtonPressed();
  void jumpToBundleDownload();
  // "Fix" (only in the sandbox): the grant-seeking panel for the issue's folder.
  void addSSB();
  [[nodiscard]] ZDOSXTilePtr const& fixTile() const { return _fixTile; }
  [[nodiscard]] QPushButton* fixButton() const { return _fixButton; }
  void copyToClipboard();

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  // The tiles, made once: the icon, then a column of the title row (title and "show in log") over
  // the text, then the download and Fix tiles.
  void buildTiles();

  std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> _data;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _detailField;
  ZDOSXImageView* _iconImageView;
  ZDOSXTessellation* _titleRow = nullptr;
  ZDOSXTessellation* _textStack = nullptr;
  ZDOSXTilePtr _iconTile;
  ZDOSXTilePtr _titleRowTile;
  ZDOSXTilePtr _detailTile;
  QPushButton* _showInLogButton;
  QPushButton* _downloadButton;
  ZDOSXTilePtr _showInLogTile;
  ZDOSXTilePtr _downloadTile;
  QPushButton* _fixButton = nullptr;
  ZDOSXTilePtr _fixTile;
  CopyBlock _copyToClipboardPressed;
  BundleBlock _bundleDownloadRequested;
};

class ZDOSXProjectSidebarTypesetIssueListUtilityBar : public ZDOSXUtilityBar {
public:
  explicit ZDOSXProjectSidebarTypesetIssueListUtilityBar(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 29));
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }

private:
  ZDOSXFilterField* _filterField;
};

class ZDOSXProjectSidebarTypesetIssueListView : public ZDOSXView {
public:
  static constexpr double kSingleRowHeight = 50;
  using RawLogCallback = ZDOSXProjectSidebarTypesetIssueListCellData::RawLogCallback;

  ZDOSXProjectSidebarTypesetIssueListView(hxc::Rect const& frame, std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate);
  void updateIssues(std::shared_ptr<zd::TypesetLog> const& log);
  void updateLabelsWithErrors(int64_t errors, int64_t warnings);
  [[nodiscard]] RawLogCallback const& rawTypesetLogJumpCallback() const { return _rawLogCallback; }
  void setRawTypesetLogJumpCallback(RawLogCallback callback) { _rawLogCallback = std::move(callback); }
  // What the download button of a missing bundle does; by default the bundle is selected in the
  // user's choices and the bundle manager opens on it.
  static void showBundleInBundleManager(hxc::String const& bundleId);
  void setBundleDownloadHandler(std::function<void(hxc::String const&)> handler) { _bundleDownloadHandler = std::move(handler); }
  [[nodiscard]] static QString clipboardTextForCell(std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> const& data);
  void copyRowToClipboardPressed(std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> const& data);
  void reloadTable();

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXLabel* summaryLabel() const { return _summaryLabel; }

private:
  void setupTable();

  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXTessellation* _contentView;
  ZDOSXLabel* _summaryLabel;
  ZDOSXView* _resultsContainer;
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTableView* _table;
  ZDOSXTableRowDataPtr _rootRow;
  RawLogCallback _rawLogCallback;
  std::function<void(hxc::String const&)> _bundleDownloadHandler;
};
