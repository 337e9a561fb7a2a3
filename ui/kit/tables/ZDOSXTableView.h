// ZDOSXTableView: the kit's data-driven list and outline. The owner hands it a tree of rows; the
// table answers its outline view's questions from that tree, makes a cell view for every visible
// cell (the owner's generator's, or a detail cell with the cell's title and icon), filters the rows
// by the text of its utility bar's filter field, reports clicks, keys and expansion changes through
// the owner's blocks, and moves rows, text and file paths by drag and drop through its handler.
//
// Filtering: under a non-empty filter a row is shown when one of its cells matches or something
// below it does. The filtered tree is computed once per change of the filter text or of the tree
// (one pass over the tree), and the result count is that pass's count of shown rows that take
// part in it.
//
// Drags: rows of drag type 3 or 4 travel as the table's own rows, under its own pasteboard type;
// rows are taken as its own only while that type is on the dragged data, and are forgotten when
// the drag ends. Text travels as text/plain, file paths as text/uri-list.
//
// Threads: the main thread.
#pragma once

#include <QMimeData>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"

class ZDOSXUtilityBar;
class ZDOSXTessellation;

class ZDOSXTableView : public ZDOSXView, private ZDOSXOutlineViewDataSource {
public:
  using RowViewGenerator = std::function<ZDOSXTableRowView*(ZDOSXTableRowDataPtr)>;
  using GroupRowExpansionHandler = std::function<void(ZDOSXTableRowDataPtr)>;
  using CellViewGenerator = std::function<ZDOSXTableCellView*(ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr)>;
  using ClickHandler = std::function<void(ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr, int32_t clickCount)>;
  using DeleteKeyPressHandler = std::function<void(ZDOSXTableRowDataPtr)>;
  using RowExpansionStatusChangeHandler = std::function<void(ZDOSXTableRowDataPtr, bool expanded)>;
  using FilterTextChangeHandler = std::function<void(QString const& text)>;

  static constexpr size_t kNotFound = ZDOSXOutlineView::kNotFound;
  static constexpr double kDefaultRowHeight = 24.0;
  // The reuse identifier of the detail cells the table makes for rows no generator serves.
  static constexpr char const* kDetailCellIdentifier = "ZDOSXTableDetailCellView";

  explicit ZDOSXTableView(hxc::Rect const& frame, std::shared_ptr<ZDOSXTableDisplayParameters> parameters = nullptr,
                          ZDOSXUtilityBar* utilityBar = nullptr);
  ~ZDOSXTableView() override;

  [[nodiscard]] ZDOSXOutlineView* underlyingOutlineView() const { return _underlyingView; }
  [[nodiscard]] ZDOSXUtilityBar* utilityBar() const { return _utilityBar; }
  [[nodiscard]] ZDOSXTableDragDropHandler& dragDropHandler() { return _dragDropHandler; }
  [[nodiscard]] ZDOSXTableRowDataPtr const& rootRow() const { return _rootRow; }
  [[nodiscard]] std::shared_ptr<ZDOSXTableDisplayParameters> const& displayParameters() const { return _displayParameters; }
  // Null for a transparent table.
  [[nodiscard]] ZDOSXView* backingView() const;

  void setRootRow(ZDOSXTableRowDataPtr row);
  void configure();
  void updateColumns();
  void reloadData();
  void expandRow(ZDOSXTableRowDataPtr const& row, bool recursively);
  void reloadRow(ZDOSXTableRowDataPtr const& row, bool recursively);
  void saveScrollPoint() { _savedScrollPoint = _underlyingView->scrollOffset(); }
  void restoreScrollPoint() { _underlyingView->setScrollOffset(_savedScrollPoint); }

  // ---- Rows and selection ----
  [[nodiscard]] ZDOSXTableRowDataPtr convertItemToRow(ZDOSXTableRowDataPtr const& item) const { return item ? item : _rootRow; }
  [[nodiscard]] bool isRowExpandable(ZDOSXTableRowDataPtr const& row) const { return row && row->expandable(); }
  [[nodiscard]] bool isRowCollapsable(ZDOSXTableRowDataPtr const& row) const { return row && row->expandable() && row->collapsable(); }
  [[nodiscard]] ZDOSXTableRowDataPtr selectedRow() const;
  [[nodiscard]] std::vector<ZDOSXTableRowDataPtr> selectedRows() const;
  [[nodiscard]] int64_t indexOfRowItem(ZDOSXTableRowDataPtr const& row) const { return _underlyingView->rowForItem(row); }
  [[nodiscard]] size_t indexOfSelectedRow() const;
  // Both stay on the first or last row at the ends.
  void selectNextRow();
  void selectPreviousRow();

  // ---- Blocks ----
  void setRowViewGenerator(RowViewGenerator block) { _rowViewGenerator = std::move(block); }
  void setGroupRowExpansionHandler(GroupRowExpansionHandler block) { _groupRowExpansionHandler = std::move(block); }
  void setCellViewGenerator(CellViewGenerator block) { _cellViewGenerator = std::move(block); }
  // For a generator: a cell view of that identifier that a row left, or else a new one from
  // `make`, which is given the identifier. Either way the table then hands it its cell data.
  [[nodiscard]] ZDOSXTableCellView* makeCellView(QString const& identifier, std::function<ZDOSXTableCellView*()> const& make);
  void setClickHandler(ClickHandler block) { _clickHandler = std::move(block); }
  void setDeleteKeyPressHandler(DeleteKeyPressHandler block) { _deleteKeyPressHandler = std::move(block); }
  void setRowExpansionStatusChangeHandler(RowExpansionStatusChangeHandler block) { _rowExpansionStatusChangeHandler = std::move(block); }

  // ---- Filtering ----
  [[nodiscard]] std::optional<QString> const& currentFilterText() const { return _currentFilterText; }
  [[nodiscard]] uint64_t currentFilterResultsCount() const { return _currentFilterResultsCount; }
  // What the filter field's text changes do: a new text refilters, reloads and expands everything.
  void applyFilterText(QString const& text);
  // Told of each new filter text before the rows are filtered by it (an owner that makes some
  // rows only when shown makes them then).
  void setFilterTextChangeHandler(FilterTextChangeHandler block) { _filterTextChangeHandler = std::move(block); }
  // The rows shown under the item (the root for null), filtered when a filter is in force.
  [[nodiscard]] std::vector<ZDOSXTableRowDataPtr> const& shownChildren(ZDOSXTableRowDataPtr const& item);

  // ---- Drag and drop ----
  // "ZendriTablePastboardType//" with the table's address: each table's drags have a type of their own.
  [[nodiscard]] QString pasteboardType() const;
  [[nodiscard]] std::vector<ZDOSXTableRowDataPtr> const& rowsCurrentlyBeingDragged() const { return _rowsCurrentlyBeingDragged; }
  // Fills the drag's data from the rows; false when nothing of them is dragged.
  bool writeItemsToPasteboard(std::vector<ZDOSXTableRowDataPtr> const& items, QMimeData& data);
  // The drag started in this table has ended: its rows are forgotten.
  void dragEnded() { _rowsCurrentlyBeingDragged.clear(); }
  [[nodiscard]] bool validateDrop(QMimeData const& data, ZDOSXTableRowDataPtr const& item, int64_t childIndex);
  // Performs the drop through the handler's blocks; answers false, as the platform expects.
  bool acceptDrop(QMimeData const& data, ZDOSXTableRowDataPtr const& item, int64_t childIndex);
  [[nodiscard]] static QStringList externalRawPathsBeingDropped(QMimeData const& data);
  [[nodiscard]] static std::vector<ZDTableIncomingDraggedPath> createRecursiveListAsRelativeDraggedPaths(QMimeData const& data);
  // The file names of the dragged rows' paths, for a promise of files; nothing is written.
  [[nodiscard]] static QStringList namesOfPromisedFiles(std::vector<ZDOSXTableRowDataPtr> const& rows);

  // ---- Clicks and keys ----
  void handleClicksOnCurrentRow(int32_t clickCount);
  void handleSingleClick();
  void handleDoubleClick() { handleClicksOnCurrentRow(2); }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Outline questions.
  size_t outlineNumberOfChildren(ZDOSXTableRowDataPtr const& item) override;
  ZDOSXTableRowDataPtr outlineChild(size_t index, ZDOSXTableRowDataPtr const& item) override;
  bool outlineIsItemExpandable(ZDOSXTableRowDataPtr const& item) override;
  bool outlineShouldExpand(ZDOSXTableRowDataPtr const& item) override { return convertItemToRow(item)->expandable(); }
  bool outlineShouldCollapse(ZDOSXTableRowDataPtr const& item) override { return convertItemToRow(item)->collapsable(); }
  bool outlineShouldSelect(ZDOSXTableRowDataPtr const& item) override { return convertItemToRow(item)->selectable(); }
  double outlineHeightOfRow(ZDOSXTableRowDataPtr const& item) override;
  ZDOSXTableRowView* outlineRowView(ZDOSXTableRowDataPtr const& item, ZDOSXTableRowView* reusable) override;
  ZDOSXTableCellView* outlineCellView(ZDOSXTableRowDataPtr const& item, int64_t column) override;
  void outlineSelectionDidChange() override { handleSingleClick(); }
  void outlineItemWillExpand(ZDOSXTableRowDataPtr const& item) override;
  void outlineItemDidExpand(ZDOSXTableRowDataPtr const& item) override;
  void outlineItemDidCollapse(ZDOSXTableRowDataPtr const& item) override;
  void outlineSingleClick() override { handleSingleClick(); }
  void outlineDoubleClick() override { handleDoubleClick(); }
  bool outlineKeyDown(QKeyEvent* event) override;
  bool outlineWriteItems(std::vector<ZDOSXTableRowDataPtr> const& items, QMimeData& data) override {
    return writeItemsToPasteboard(items, data);
  }
  void outlineDragEnded() override { dragEnded(); }
  bool outlineValidateDrop(QMimeData const& data, ZDOSXTableRowDataPtr const& item, int64_t index) override {
    return validateDrop(data, item, index);
  }
  bool outlineAcceptDrop(QMimeData const& data, ZDOSXTableRowDataPtr const& item, int64_t index) override {
    return acceptDrop(data, item, index);
  }

  void invalidateFilteredTree();
  bool buildFilteredTree(ZDOSXTableRowDataPtr const& row, QString const& filter, uint64_t& count);
  [[nodiscard]] bool dragIsOurs(QMimeData const& data) const;
  bool handleEnterOrSpace();
  bool handleDeleteKey();

  std::shared_ptr<ZDOSXTableDisplayParameters> _displayParameters;
  ZDOSXView* _backingView;
  ZDOSXTessellation* _rootTessellation;
  ZDOSXOutlineView* _underlyingView;
  ZDOSXTableRowDataPtr _rootRow;
  ZDOSXUtilityBar* _utilityBar;
  double _savedScrollPoint = 0;
  ZDOSXTableDragDropHandler _dragDropHandler;
  std::vector<ZDOSXTableRowDataPtr> _rowsCurrentlyBeingDragged;
  std::optional<uint64_t> _lastEventReceived;
  RowViewGenerator _rowViewGenerator;
  GroupRowExpansionHandler _groupRowExpansionHandler;
  CellViewGenerator _cellViewGenerator;
  ClickHandler _clickHandler;
  DeleteKeyPressHandler _deleteKeyPressHandler;
  RowExpansionStatusChangeHandler _rowExpansionStatusChangeHandler;
  FilterTextChangeHandler _filterTextChangeHandler;
  std::optional<QString> _currentFilterText;
  uint64_t _currentFilterResultsCount = 0;
  // The filtered tree: the surviving children of each shown row, valid while _filteredTreeValid.
  std::unordered_map<ZDOSXTableRowData const*, std::vector<ZDOSXTableRowDataPtr>> _filteredChildren;
  bool _filteredTreeValid = false;
};
