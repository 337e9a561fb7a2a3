// What the owner of a table works with:
//   ZDOSXTableRowData: a row of the table's tree: its cells (never empty; the first is the primary
//     cell, cell i goes to column i), its child rows, height, indent level, drag behaviour and an
//     observable fired when children, cells, height or indent level are set.
//   ZDOSXTableDisplayParameters: the look and the drag types a table takes when it is made.
//   ZDOSXTableDragDropHandler: the owner's four drop blocks.
//
// Threads: the main thread.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "ui/kit/utilities/ZDTableDragRecords.h"

class ZDOSXTableRowData;
using ZDOSXTableRowDataPtr = std::shared_ptr<ZDOSXTableRowData>;

class ZDOSXTableRowData : public std::enable_shared_from_this<ZDOSXTableRowData> {
public:
  // What a drag of the row carries (0: the row is not dragged).
  static constexpr int32_t kDragNone = 0;
  static constexpr int32_t kDragTextAndPath = 1;
  static constexpr int32_t kDragPathOnly = 2;
  static constexpr int32_t kDragRowsAndPath = 3;
  static constexpr int32_t kDragRowsTextAndPath = 4;

  explicit ZDOSXTableRowData(bool isGroup = false);
  // A row made with its cells (an empty list, or nulls alone, give the default cell), for owners
  // that make thousands of rows at once.
  ZDOSXTableRowData(bool isGroup, std::vector<ZDOSXTableCellDataPtr> cells);
  virtual ~ZDOSXTableRowData();

  [[nodiscard]] QString description() const;
  [[nodiscard]] bool isGroup() const { return _isGroup; }
  void setIsGroup(bool isGroup) { _isGroup = isGroup; }
  [[nodiscard]] std::vector<ZDOSXTableRowDataPtr> const& childRows() const { return _childRows; }
  void setChildRows(std::vector<ZDOSXTableRowDataPtr> rows);
  [[nodiscard]] std::vector<ZDOSXTableCellDataPtr> const& cells() const { return _cells; }
  // An empty list is refused (logged); the observers are told either way.
  void setCells(std::vector<ZDOSXTableCellDataPtr> cells);
  [[nodiscard]] ZDOSXTableCellDataPtr const& primaryCell() const { return _cells.front(); }
  [[nodiscard]] std::pair<bool, double> rowHeight() const { return _rowHeight; }
  void setRowHeight(std::pair<bool, double> height);
  [[nodiscard]] int64_t indentLevel() const { return _indentLevel; }
  void setIndentLevel(int64_t level);
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }

  [[nodiscard]] bool expandable() const { return _isGroup || !_childRows.empty(); }
  [[nodiscard]] virtual bool selectable() const { return true; }
  [[nodiscard]] virtual bool collapsable() const { return true; }

  [[nodiscard]] bool survivesFilter(QString const& filter) const;
  [[nodiscard]] std::vector<ZDOSXTableRowDataPtr> childRowsSurvivingFilter(QString const& filter) const;

  [[nodiscard]] int32_t dragDropType() const { return _dragDropType; }
  void setDragDropType(int32_t type) { _dragDropType = type; }
  [[nodiscard]] virtual std::shared_ptr<ZDOSXTableRowDragDropAttributes> dragDropAttributes() const { return _dragDropAttributes; }
  void setDragDropAttributes(std::shared_ptr<ZDOSXTableRowDragDropAttributes> attributes) { _dragDropAttributes = std::move(attributes); }
  [[nodiscard]] bool participatesInFilterResultCount() const { return _participatesInFilterResultCount; }
  void setParticipatesInFilterResultCount(bool participates) { _participatesInFilterResultCount = participates; }

private:
  void notifyObservers() { _observable->notify(); }

  bool _isGroup;
  std::vector<ZDOSXTableRowDataPtr> _childRows;
  std::vector<ZDOSXTableCellDataPtr> _cells;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  std::pair<bool, double> _rowHeight{false, 0.0};
  int64_t _indentLevel = 0;
  bool _participatesInFilterResultCount = true;
  int32_t _dragDropType = kDragNone;
  std::shared_ptr<ZDOSXTableRowDragDropAttributes> _dragDropAttributes;
};

// Pasteboard types of the stand-in: MIME types.
inline constexpr char const* kZDPasteboardTypeString = "text/plain";
inline constexpr char const* kZDPasteboardTypeFileNames = "text/uri-list";
inline constexpr char const* kZDPasteboardTypeFilesPromise = "application/x-zendri-files-promise";

class ZDOSXTableDisplayParameters {
public:
  ZDOSXTableDisplayParameters();
  [[nodiscard]] bool isTransparent() const { return _isTransparent; }
  void setTransparent();
  // A null colour gives the appearance's light background colour.
  void setNonTransparentWithBackgroundColour(zd::ui::ColourPtr colour);
  [[nodiscard]] zd::ui::ColourPtr backgroundColour() const { return _backgroundColour; }
  [[nodiscard]] double indentationPerLevel() const { return _indentationPerLevel; }
  void setIndentationPerLevel(double indentation) { _indentationPerLevel = indentation; }
  [[nodiscard]] bool usesAlternatingRowBackgroundColors() const { return _usesAlternatingRowBackgroundColors; }
  void setUsesAlternatingRowBackgroundColors(bool uses) { _usesAlternatingRowBackgroundColors = uses; }
  [[nodiscard]] bool allowsMultipleSelection() const { return _allowsMultipleSelection; }
  void setAllowsMultipleSelection(bool allows) { _allowsMultipleSelection = allows; }
  [[nodiscard]] QStringList const& dragDropPasteboardTypes() const { return _dragDropPasteboardTypes; }
  void setDragDropPasteboardTypes(QStringList types) { _dragDropPasteboardTypes = std::move(types); }

private:
  bool _isTransparent = true;
  zd::ui::ColourPtr _backgroundColour;
  bool _usesAlternatingRowBackgroundColors = false;
  bool _allowsMultipleSelection = false;
  double _indentationPerLevel = 12.0;
  QStringList _dragDropPasteboardTypes;
};

class ZDOSXTableDragDropHandler {
public:
  // (dragged row, its parent or null, target row) -> 1 forbids the drop.
  using PermissibilityChecker = std::function<int32_t(ZDOSXTableRowDataPtr, ZDOSXTableRowDataPtr, ZDOSXTableRowDataPtr)>;
  // (dragged row, parent, target, child index) -> non-zero: handled.
  using RowsDropHandler = std::function<int32_t(ZDOSXTableRowDataPtr, ZDOSXTableRowDataPtr, ZDOSXTableRowDataPtr, int64_t)>;
  using RawPathsDropHandler = std::function<int32_t(QStringList, ZDOSXTableRowDataPtr, int64_t)>;
  using RecursiveFileListDropHandler = std::function<int32_t(std::vector<ZDTableIncomingDraggedPath>, ZDOSXTableRowDataPtr, int64_t)>;

  [[nodiscard]] PermissibilityChecker const& dragPermissibilityChecker() const { return _dragPermissibilityChecker; }
  void setDragPermissibilityChecker(PermissibilityChecker block) { _dragPermissibilityChecker = std::move(block); }
  [[nodiscard]] RowsDropHandler const& dropHandlerForRows() const { return _dropHandlerForRows; }
  void setDropHandlerForRows(RowsDropHandler block) { _dropHandlerForRows = std::move(block); }
  [[nodiscard]] RawPathsDropHandler const& dropHandlerForRawPaths() const { return _dropHandlerForRawPaths; }
  void setDropHandlerForRawPaths(RawPathsDropHandler block) { _dropHandlerForRawPaths = std::move(block); }
  [[nodiscard]] RecursiveFileListDropHandler const& dropHandlerForRecursiveFileList() const { return _dropHandlerForRecursiveFileList; }
  void setDropHandlerForRecursiveFileList(RecursiveFileListDropHandler block) { _dropHandlerForRecursiveFileList = std::move(block); }

private:
  PermissibilityChecker _dragPermissibilityChecker;
  RowsDropHandler _dropHandlerForRows;
  RawPathsDropHandler _dropHandlerForRawPaths;
  RecursiveFileListDropHandler _dropHandlerForRecursiveFileList;
};
