// ZDOSXOutlineView: the table kit's outline, a visible-rows view with its own vertical scroller.
// It asks its data source for the tree (the null item is the root), keeps a flat list of the
// rows shown (expanded branches only) with their tops and heights, and builds and places row
// views only for the rows on screen, reusing the row views of rows that scroll away or are laid
// out again, and those rows' cell views that have a reuse identifier (the others are deleted).
// Rows laid out again get back the views they had. No header, a clear background and the kit's
// own disclosure triangles (the artwork's two pictures, tinted as template images); rows that
// cannot be collapsed have no triangle, and cells of such
// rows, and the first cell of top-level leaves, move up to 20 points left (never past the minimum
// indent).
//
// ZDOSXTableRowView: draws one row; the selection is one flat colour: (0, 0.5, 1) under light
// text (the cells' emphasised style) while the outline has the keys in the active window, a
// light grey under the normal text otherwise (the keys gone to the editor, another window).
//
// Geometry: row tops and cell frames are measured downwards from the top of the list; views are
// placed in the platform's bottom-left coordinates.
//
// Threads: the main thread.
#pragma once

#include <QScrollBar>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/appkit/Responder.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"

class QMimeData;
class ZDOSXTableCellView;

class ZDOSXTableRowView : public ZDOSXView {
public:
  ZDOSXTableRowView(hxc::Rect const& frame, ZDOSXTableRowDataPtr data);
  [[nodiscard]] ZDOSXTableRowDataPtr const& data() const { return _data; }
  void setData(ZDOSXTableRowDataPtr data) { _data = std::move(data); }
  [[nodiscard]] bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  // Whether a selected row shows the emphasised selection (its outline has the keys).
  [[nodiscard]] bool isEmphasised() const { return _emphasised; }
  void setEmphasised(bool emphasised);
  [[nodiscard]] int64_t selectionHighlightStyle() const { return 1; }
  [[nodiscard]] double overallRightIndent() const { return 0.0; }
  // Where the disclosure triangle is drawn (empty: none), open or closed, and its picture: a
  // template image, drawn in the row's text grey (white while the row is selected).
  void setDisclosure(hxc::Rect const& frame, bool open, QImage const& picture);
  [[nodiscard]] hxc::Rect disclosureFrame() const { return _disclosureFrame; }
  [[nodiscard]] static QColor selectionColour() { return QColor::fromRgbF(0, 0.5, 1, 1); }
  [[nodiscard]] static QColor inactiveSelectionColour() { return QColor(220, 220, 220); }
  // What a selected row is filled with now.
  [[nodiscard]] QColor shownSelectionColour() const { return _emphasised ? selectionColour() : inactiveSelectionColour(); }
  // The cell views the outline placed in the row, by column (null where a column has none).
  [[nodiscard]] std::vector<ZDOSXTableCellView*> const& cellViews() const { return _cellViews; }
  void setCellViews(std::vector<ZDOSXTableCellView*> views) {
    _cellViews = std::move(views);
    _styleCells();
  }

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;

private:
  void _styleCells();

  ZDOSXTableRowDataPtr _data;
  bool _selected = false;
  bool _emphasised = true;
  bool _disclosureOpen = false;
  hxc::Rect _disclosureFrame;
  QImage _disclosurePicture;
  std::vector<ZDOSXTableCellView*> _cellViews;
};

class ZDOSXOutlineViewDataSource {
public:
  virtual ~ZDOSXOutlineViewDataSource() = default;
  [[nodiscard]] virtual size_t outlineNumberOfChildren(ZDOSXTableRowDataPtr const& item) = 0;
  [[nodiscard]] virtual ZDOSXTableRowDataPtr outlineChild(size_t index, ZDOSXTableRowDataPtr const& item) = 0;
  [[nodiscard]] virtual bool outlineIsItemExpandable(ZDOSXTableRowDataPtr const& item) = 0;
  [[nodiscard]] virtual bool outlineShouldExpand(ZDOSXTableRowDataPtr const& item) = 0;
  [[nodiscard]] virtual bool outlineShouldCollapse(ZDOSXTableRowDataPtr const& item) = 0;
  [[nodiscard]] virtual bool outlineShouldSelect(ZDOSXTableRowDataPtr const& item) = 0;
  [[nodiscard]] virtual double outlineHeightOfRow(ZDOSXTableRowDataPtr const& item) = 0;
  // A row view for the row (a reusable one may be handed in), and a cell view per column.
  [[nodiscard]] virtual ZDOSXTableRowView* outlineRowView(ZDOSXTableRowDataPtr const& item, ZDOSXTableRowView* reusable) = 0;
  [[nodiscard]] virtual ZDOSXTableCellView* outlineCellView(ZDOSXTableRowDataPtr const& item, int64_t column) = 0;
  virtual void outlineSelectionDidChange() {}
  virtual void outlineItemWillExpand(ZDOSXTableRowDataPtr const& /*item*/) {}
  virtual void outlineItemDidExpand(ZDOSXTableRowDataPtr const& /*item*/) {}
  virtual void outlineItemDidCollapse(ZDOSXTableRowDataPtr const& /*item*/) {}
  virtual void outlineSingleClick() {}
  virtual void outlineDoubleClick() {}
  // Answers whether the key was handled; the outline moves the selection with the arrow keys otherwise.
  virtual bool outlineKeyDown(QKeyEvent* /*event*/) { return false; }
  // Fills the drag's data from the rows; false: no drag.
  virtual bool outlineWriteItems(std::vector<ZDOSXTableRowDataPtr> const& /*items*/, QMimeData& /*data*/) { return false; }
  virtual void outlineDragEnded() {}
  virtual bool outlineValidateDrop(QMimeData const& /*data*/, ZDOSXTableRowDataPtr const& /*item*/, int64_t /*index*/) { return false; }
  virtual bool outlineAcceptDrop(QMimeData const& /*data*/, ZDOSXTableRowDataPtr const& /*item*/, int64_t /*index*/) { return false; }
};

// In the responder chain the outline answers Select All when it allows a multiple selection and
// has rows, as the platform's tables do.
class ZDOSXOutlineView : public ZDOSXView, public zdui::appkit::Responder {
public:
  static constexpr double maximumIndentAdjustment = 20.0;
  static constexpr double defaultMinimumIndent = 2.0;
  static constexpr double kDisclosureWidth = 16.0;
  static constexpr int64_t kDropOnItem = -1;
  static constexpr size_t kNotFound = static_cast<size_t>(INT64_MAX);

  explicit ZDOSXOutlineView(hxc::Rect const& frame, double minimumIndent = defaultMinimumIndent);
  ~ZDOSXOutlineView() override;

  // The kit's closed and open disclosure triangles (template images), as the rows draw them.
  [[nodiscard]] QImage const& disclosureButtonImage() const { return _disclosureButtonImage; }
  [[nodiscard]] QImage const& disclosureButtonAltImage() const { return _disclosureButtonAltImage; }

  void setDataSource(ZDOSXOutlineViewDataSource* source) { _dataSource = source; }
  void setIndentationPerLevel(double indentation) { _indentationPerLevel = indentation; }
  [[nodiscard]] double indentationPerLevel() const { return _indentationPerLevel; }
  void setUsesAlternatingRowBackgroundColors(bool uses) { _alternatingRows = uses; }
  void setAllowsMultipleSelection(bool allows) { _allowsMultipleSelection = allows; }
  [[nodiscard]] bool allowsMultipleSelection() const { return _allowsMultipleSelection; }

  // ---- Columns ----
  [[nodiscard]] size_t numberOfColumns() const { return _columns.size(); }
  [[nodiscard]] QStringList columnIdentifiers() const { return _columns; }
  void addColumn(QString const& identifier);
  void removeLastColumn();
  [[nodiscard]] double columnWidth() const;

  // ---- Rows ----
  void reloadData();
  void reloadItem(ZDOSXTableRowDataPtr const& item, bool recursively);
  void expandItem(ZDOSXTableRowDataPtr const& item, bool recursively);
  void collapseItem(ZDOSXTableRowDataPtr const& item, bool recursively);
  [[nodiscard]] bool isItemExpanded(ZDOSXTableRowDataPtr const& item) const;
  [[nodiscard]] size_t numberOfRows() const { return _entries.size(); }
  [[nodiscard]] ZDOSXTableRowDataPtr itemAtRow(size_t index) const;
  [[nodiscard]] ZDOSXTableRowDataPtr parentForItem(ZDOSXTableRowDataPtr const& item) const;
  [[nodiscard]] int64_t levelForRow(size_t index) const;
  // The display index of the item, -1 when it is not shown.
  [[nodiscard]] int64_t rowForItem(ZDOSXTableRowDataPtr const& item) const;
  [[nodiscard]] int64_t rowAtPoint(double yFromTop) const;
  [[nodiscard]] double topOfRow(size_t index) const { return _entries[index].top; }
  [[nodiscard]] double documentHeight() const;

  // ---- Selection ----
  [[nodiscard]] size_t selectedRow() const;
  [[nodiscard]] std::vector<size_t> selectedRowIndexes() const;
  // Replaces (or extends) the selection with the rows that may be selected; out-of-range indexes are ignored.
  void selectRowIndexes(std::vector<size_t> const& indexes, bool byExtendingSelection);
  void deselectAll();

  // ---- Responder ----
  [[nodiscard]] bool respondsToAction(std::string_view action) const override { return action == "selectAll:"; }
  [[nodiscard]] bool validateAction(std::string_view action) const override {
    return action == "selectAll:" && _allowsMultipleSelection && !_entries.empty();
  }
  void performAction(std::string_view action, QObject* sender) override;

  // ---- Frames, downwards from the top of the list ----
  [[nodiscard]] hxc::Rect frameOfOutlineCellAtRow(size_t index) const;
  [[nodiscard]] hxc::Rect frameOfCellAtColumn(size_t column, size_t index) const;
  [[nodiscard]] hxc::Rect adjustedFrameOfCellWithFrame(hxc::Rect const& frame) const;

  // ---- Scrolling ----
  [[nodiscard]] double scrollOffset() const { return _scrollOffset; }
  void setScrollOffset(double offset);
  void scrollRowToVisible(size_t index);
  [[nodiscard]] double visibleHeight() const { return bounds().size.height; }
  // The row views on screen, by display index.
  [[nodiscard]] std::map<size_t, ZDOSXTableRowView*> const& visibleRowViews() const { return _visible; }
  // Whether the keys go to the outline (or a view in it) in the active window.
  [[nodiscard]] bool hasKeys() const;
  [[nodiscard]] ZDOSXTableRowView* rowViewAtRow(size_t index) const;
  // A cell view of that reuse identifier left by a row that went, or null; the caller places it.
  [[nodiscard]] ZDOSXTableCellView* dequeueReusableCellView(QString const& identifier);
  // Counts input events: one mouse press or key is one event for the clicks the table reports.
  [[nodiscard]] uint64_t currentEventSerial() const { return _eventSerial; }
  // True while a press of the pointer is being handled (what the table reports from it is a
  // click, not a selection moved by the keys or by the program).
  [[nodiscard]] bool handlingPointerPress() const { return _handlingPointerPress; }
  // Where a drop at that point would go: (item, child index), the index -1 for a drop onto the item.
  [[nodiscard]] std::pair<ZDOSXTableRowDataPtr, int64_t> proposedDropAt(double yFromTop) const;

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // The selected rows' look follows where the keys go.
  void _updateEmphasis();
  struct Entry {
    ZDOSXTableRowDataPtr item;
    ZDOSXTableRowDataPtr parent;
    int64_t level = 0;
    double top = 0;
    double height = 0;
  };

  void rebuildEntries();
  void appendChildren(ZDOSXTableRowDataPtr const& item, int64_t level);
  void recycleAllRowViews();
  void recycleRowView(ZDOSXTableRowView* view);
  void layoutVisibleRows();
  void placeRowView(size_t index, ZDOSXTableRowView* view);
  void updateScroller();
  void setSelectionItems(std::vector<size_t> const& indexes);
  void selectionChangedByUser();
  void expandOne(ZDOSXTableRowDataPtr const& item, bool recursively);
  void collapseOne(ZDOSXTableRowDataPtr const& item, bool recursively);
  [[nodiscard]] double yFromTopForEvent(QPointF const& position) const;

  ZDOSXOutlineViewDataSource* _dataSource = nullptr;
  double _minimumIndent;
  QImage _disclosureButtonImage;    // closed
  QImage _disclosureButtonAltImage; // open
  double _indentationPerLevel = 10.0;
  bool _alternatingRows = false;
  bool _allowsMultipleSelection = false;
  QStringList _columns;
  std::vector<Entry> _entries;
  std::unordered_map<ZDOSXTableRowData const*, size_t> _indexOfItem;
  std::unordered_map<ZDOSXTableRowData const*, ZDOSXTableRowDataPtr> _expanded;
  std::unordered_map<ZDOSXTableRowData const*, ZDOSXTableRowDataPtr> _selected;
  std::map<size_t, ZDOSXTableRowView*> _visible;
  std::vector<ZDOSXTableRowView*> _reusableRowViews;
  // Out of any row and hidden, by reuse identifier; the outline owns them.
  std::map<QString, std::vector<ZDOSXTableCellView*>> _reusableCellViews;
  QScrollBar* _scroller;
  double _scrollOffset = 0;
  uint64_t _eventSerial = 0;
  bool _handlingPointerPress = false;
  size_t _anchorRow = kNotFound;
  QPointF _pressPosition;
  bool _pressed = false;
};
