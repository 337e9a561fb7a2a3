/*
 * Shows a tree from a data source as a flat, scrollable list of rows. rebuildEntries walks the
 * expanded part of the tree into _entries, with a level, top and height for each row; hit tests,
 * selection, scrolling and drops work on that list. layoutVisibleRows gives views only to the rows
 * on screen, drawing on pools that recycleRowView fills. Expansion and selection are kept by item
 * pointer, so they survive a rebuild only while the data source hands out the same objects.
 */
#include "ui/kit/tables/ZDOSXOutlineView.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/settings/Image.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/images/PlatformImage.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/resources/ArtworkManager.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {
// Column widths, row frames and the scroller's own geometry all subtract this width, so that rows
// end where the scroller begins.
constexpr double kZDOutlineScrollerWidth = 12.0;
}

// ---- Row view ----

// The row takes no mouse event itself, so a press on it reaches the outline view (which selects,
// drags and opens); it is not made transparent to the mouse, which would also deafen the buttons
// and fields of its cells (a project row's Open button did nothing under a real pointer).
ZDOSXTableRowView::ZDOSXTableRowView(hxc::Rect const& frame, ZDOSXTableRowDataPtr data) : ZDOSXView(frame), _data(std::move(data)) {}

void ZDOSXTableRowView::setSelected(bool selected) {
  if (selected == _selected) {
    return;
  }
  _selected = selected;
  _styleCells();
  update();
}

void ZDOSXTableRowView::setEmphasised(bool emphasised) {
  if (emphasised == _emphasised) {
    return;
  }
  _emphasised = emphasised;
  // Emphasis shows only on a selected row, so an unselected one just remembers the flag for its
  // next selection.
  if (_selected) {
    _styleCells();
    update();
  }
}

void ZDOSXTableRowView::_styleCells() {
  for (auto* cell : _cellViews) {
    // Style 1 needs both flags: a selected row in a list without the keys keeps its cells in the
    // ordinary style 0.
    if (cell) cell->setBackgroundStyle(_selected && _emphasised ? 1 : 0);
  }
}

// Only the frame's x and width count when drawing; the picture is centred on the row's own height.
// An empty frame means no triangle.
void ZDOSXTableRowView::setDisclosure(hxc::Rect const& frame, bool open, QImage const& picture) {
  _disclosureFrame = frame;
  _disclosureOpen = open;
  _disclosurePicture = picture;
  update();
}

void ZDOSXTableRowView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  ZDOSXView::drawRect(painter, dirty);
  if (_selected) {
    painter.save();
    // Painted after the background and before the triangle, and limited to the dirty area. The
    // cells are child widgets, so Qt paints them on top.
    painter.fillRect(QRectF(dirty.origin.x, dirty.origin.y, dirty.size.width, dirty.size.height), shownSelectionColour());
    painter.restore();
  }
  if (_disclosureFrame.size.width > 0 && !_disclosurePicture.isNull()) {
    // The template picture in the row's text grey, white on the selection while its list has the keys, centred in the
    // triangle's column and on the row's middle, on whole points.
    auto const tint = _selected && _emphasised ? zd::ZDColour::whiteColour() : zd::ZDColour::colourWithWhite(110.0 / 255.0, 1);
    QImage const tinted = zd::ui::imageRecolouredWithColour(_disclosurePicture, tint);
    hxc::Size const size = zdui::appkit::pointSize(tinted);
    double const x = std::floor(_disclosureFrame.origin.x + (_disclosureFrame.size.width - size.width) / 2);
    double const height = bounds().size.height;
    double const y = std::floor((height - size.height) / 2);
    // The row draws y upwards: the picture is turned back upright.
    painter.save();
    painter.translate(0, height);
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The y is measured from the other edge because of the flip. In a row 25 high with a picture
    // 10 high, y is floor(7.5) = 7 and the rectangle starts at 25 - 7 - 10 = 8, which the flip
    // maps back to 7 to 17.
    painter.drawImage(QRectF(x, height - y - size.height, size.width, size.height), tinted);
    painter.restore();
  }
}

namespace {

// One of the artwork's two disclosure pictures as a template image; null without the artwork.
QImage zdOutlineDisclosurePicture(bool open) {
  auto* artwork = zd::ArtworkManager::globalManager();
  auto const image = open ? artwork->tableDisclosureButtonIconOpen() : artwork->tableDisclosureButtonIconClosed();
  auto const platform = image ? image->platformTemplateImage() : nullptr;
  // A null image is a valid result: the row's drawRect tests for it and leaves the triangle out.
  return platform ? zdui::appkit::imageFromPlatformImage(*platform) : QImage();
}

} // namespace

// ---- Outline view ----

ZDOSXOutlineView::ZDOSXOutlineView(hxc::Rect const& frame, double minimumIndent)
    : ZDOSXView(frame), _minimumIndent(minimumIndent), _disclosureButtonImage(zdOutlineDisclosurePicture(false)),
      _disclosureButtonAltImage(zdOutlineDisclosurePicture(true)) {
  setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  _scroller = new QScrollBar(Qt::Vertical, this);
  _scroller->hide();
  QObject::connect(_scroller, &QScrollBar::valueChanged, this, [this](int value) {
    // Compared as whole numbers, because the scroll bar cannot hold fractions. When the offset is
    // 10.6 the bar reports 10, and without this test that report would pull the offset back to 10.
    if (static_cast<int>(_scrollOffset) != value) setScrollOffset(value);
  });
  // The selection is emphasised while the outline has the keys in the active window (the keys
  // move with every focus change, a window's activation included).
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QObject::connect(application, &QApplication::focusChanged, this, [this] { _updateEmphasis(); });
  }
}

// Focus inside a descendant counts too, so the selection stays emphasised while a field in a cell
// is being edited.
bool ZDOSXOutlineView::hasKeys() const {
  QWidget const* focused = QApplication::focusWidget();
  return isActiveWindow() && focused != nullptr && (focused == this || isAncestorOf(focused));
}

void ZDOSXOutlineView::_updateEmphasis() {
  bool const emphasised = hasKeys();
  for (auto const& [index, view] : _visible) {
    view->setEmphasised(emphasised);
  }
}

// Pooled cells have been taken out of their rows, so no parent widget deletes them. Pooled row
// views stay hidden children of the outline and go with it.
ZDOSXOutlineView::~ZDOSXOutlineView() {
  for (auto const& [identifier, views] : _reusableCellViews) {
    for (auto* view : views) delete view;
  }
}

void ZDOSXOutlineView::addColumn(QString const& identifier) {
  _columns.append(identifier);
  // The number and width of the cells depend on the columns, and cells are made only when a row is
  // filled, so the rows on screen must be given back first.
  recycleAllRowViews();
  layoutVisibleRows();
}

void ZDOSXOutlineView::removeLastColumn() {
  if (!_columns.isEmpty()) {
    _columns.removeLast();
    recycleAllRowViews();
    layoutVisibleRows();
  }
}

// The columns share equally what the scroller leaves: 312 points with the scroller shown and 3
// columns gives 100 each. Without columns, one cell takes the full width.
double ZDOSXOutlineView::columnWidth() const {
  double const width = bounds().size.width - (_scroller->isVisible() ? kZDOutlineScrollerWidth : 0);
  return _columns.isEmpty() ? width : width / static_cast<double>(_columns.size());
}

// ---- Rows ----

void ZDOSXOutlineView::appendChildren(ZDOSXTableRowDataPtr const& item, int64_t level) {
  // Walks depth first, so an item's shown descendants follow it directly in _entries. A null item
  // stands for the root.
  size_t const count = _dataSource->outlineNumberOfChildren(item);
  for (size_t i = 0; i < count; ++i) {
    ZDOSXTableRowDataPtr child = _dataSource->outlineChild(i, item);
    if (!child) continue;
    // Tops are a running sum and therefore ascend, which the binary searches in rowAtPoint and
    // layoutVisibleRows rely on. Three rows of 20 get tops 0, 20 and 40.
    double const top = _entries.empty() ? 0 : _entries.back().top + _entries.back().height;
    double const height = _dataSource->outlineHeightOfRow(child);
    _indexOfItem[child.get()] = _entries.size();
    _entries.push_back(Entry{child, item, level, top, height});
    // An item can stay in _expanded after it stops being expandable; it then shows no children
    // until it is expandable again.
    if (_expanded.contains(child.get()) && _dataSource->outlineIsItemExpandable(child)) {
      appendChildren(child, level + 1);
    }
  }
}

void ZDOSXOutlineView::rebuildEntries() {
  // The row views go back before the entries change, since _visible is keyed by row index and
  // those indexes are about to mean other items.
  recycleAllRowViews();
  _entries.clear();
  _indexOfItem.clear();
  if (_dataSource) {
    appendChildren(nullptr, 0);
  }
  // The selection keeps the rows still shown.
  std::erase_if(_selected, [this](auto const& entry) { return !_indexOfItem.contains(entry.first); });
  updateScroller();
  layoutVisibleRows();
}

void ZDOSXOutlineView::reloadData() { rebuildEntries(); }

// Both arguments are ignored: any reload rebuilds the whole list, because a change in one item
// moves every row below it.
void ZDOSXOutlineView::reloadItem(ZDOSXTableRowDataPtr const& /*item*/, bool /*recursively*/) { rebuildEntries(); }

// A null item is the root, which has no row and counts as expanded.
bool ZDOSXOutlineView::isItemExpanded(ZDOSXTableRowDataPtr const& item) const { return !item || _expanded.contains(item.get()); }

void ZDOSXOutlineView::expandOne(ZDOSXTableRowDataPtr const& item, bool recursively) {
  if (item) {
    // A refusal also ends the recursion, so nothing below a refused item is expanded. An item
    // already open passes the same test but gets no second will/did notice.
    if (!_dataSource->outlineIsItemExpandable(item) || !_dataSource->outlineShouldExpand(item)) {
      return;
    }
    if (!_expanded.contains(item.get())) {
      _dataSource->outlineItemWillExpand(item);
      _expanded[item.get()] = item;
      _dataSource->outlineItemDidExpand(item);
    }
  }
  // For the root the children are visited even without recursion: expanding null opens the
  // top-level items, and deeper ones only when recursively is set.
  if (!item || recursively) {
    size_t const count = _dataSource->outlineNumberOfChildren(item);
    for (size_t i = 0; i < count; ++i) {
      if (auto child = _dataSource->outlineChild(i, item)) expandOne(child, recursively);
    }
  }
}

void ZDOSXOutlineView::expandItem(ZDOSXTableRowDataPtr const& item, bool recursively) {
  if (!_dataSource) return;
  expandOne(item, recursively);
  // One rebuild after the whole recursion, however many items were opened.
  rebuildEntries();
}

void ZDOSXOutlineView::collapseOne(ZDOSXTableRowDataPtr const& item, bool recursively) {
  if (item && _expanded.contains(item.get())) {
    if (!_dataSource->outlineShouldCollapse(item)) return;
    // Only this item is forgotten. Without recursion, open descendants remain in _expanded and
    // appear open again when this item is next expanded.
    _expanded.erase(item.get());
    _dataSource->outlineItemDidCollapse(item);
  }
  if (!item || recursively) {
    size_t const count = _dataSource->outlineNumberOfChildren(item);
    for (size_t i = 0; i < count; ++i) {
      if (auto child = _dataSource->outlineChild(i, item)) collapseOne(child, recursively);
    }
  }
}

void ZDOSXOutlineView::collapseItem(ZDOSXTableRowDataPtr const& item, bool recursively) {
  if (!_dataSource) return;
  collapseOne(item, recursively);
  rebuildEntries();
}

ZDOSXTableRowDataPtr ZDOSXOutlineView::itemAtRow(size_t index) const { return index < _entries.size() ? _entries[index].item : nullptr; }

ZDOSXTableRowDataPtr ZDOSXOutlineView::parentForItem(ZDOSXTableRowDataPtr const& item) const {
  int64_t const row = rowForItem(item);
  // Null has two meanings here: the item is at the top level, or it has no row at present.
  return row < 0 ? nullptr : _entries[static_cast<size_t>(row)].parent;
}

int64_t ZDOSXOutlineView::levelForRow(size_t index) const { return index < _entries.size() ? _entries[index].level : -1; }

// Finds only rows now in the list; an item under a collapsed parent gives -1.
int64_t ZDOSXOutlineView::rowForItem(ZDOSXTableRowDataPtr const& item) const {
  if (!item) return -1;
  auto found = _indexOfItem.find(item.get());
  return found == _indexOfItem.end() ? -1 : static_cast<int64_t>(found->second);
}

int64_t ZDOSXOutlineView::rowAtPoint(double yFromTop) const {
  if (_entries.empty() || yFromTop < 0) return -1;
  // Finds the first row that starts below the point; the one before it is the candidate. With rows
  // of 20, y = 25 stops at top 40 and yields row 1.
  auto it = std::upper_bound(_entries.begin(), _entries.end(), yFromTop, [](double y, Entry const& e) { return y < e.top; });
  if (it == _entries.begin()) return -1;
  size_t const index = static_cast<size_t>(it - _entries.begin()) - 1;
  Entry const& e = _entries[index];
  // Rejects a point past the last row: with three rows of 20, y = 60 finds row 2, but 60 is not
  // less than 40 + 20.
  return yFromTop < e.top + e.height ? static_cast<int64_t>(index) : -1;
}

double ZDOSXOutlineView::documentHeight() const { return _entries.empty() ? 0 : _entries.back().top + _entries.back().height; }

// ---- Selection ----

size_t ZDOSXOutlineView::selectedRow() const {
  auto indexes = selectedRowIndexes();
  return indexes.empty() ? kNotFound : indexes.front();
}

std::vector<size_t> ZDOSXOutlineView::selectedRowIndexes() const {
  std::vector<size_t> indexes;
  for (auto const& [key, item] : _selected) {
    auto found = _indexOfItem.find(key);
    if (found != _indexOfItem.end()) indexes.push_back(found->second);
  }
  // _selected is keyed by pointer and has no row order. Sorting makes front() the topmost selected
  // row and lets selectRowIndexes compare two results directly.
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

// Replaces the selection without asking or telling the data source; callers do both where needed.
// Indexes past the end are skipped and duplicates collapse into one key.
void ZDOSXOutlineView::setSelectionItems(std::vector<size_t> const& indexes) {
  _selected.clear();
  for (size_t index : indexes) {
    if (index < _entries.size()) _selected[_entries[index].item.get()] = _entries[index].item;
  }
  for (auto const& [index, view] : _visible) {
    view->setSelected(_selected.contains(_entries[index].item.get()));
  }
}

// Filters the indexes through the data source, then notifies it only if the resulting set differs.
// An empty list without extending clears the selection.
void ZDOSXOutlineView::selectRowIndexes(std::vector<size_t> const& indexes, bool byExtendingSelection) {
  std::vector<size_t> next = byExtendingSelection ? selectedRowIndexes() : std::vector<size_t>{};
  for (size_t index : indexes) {
    if (index >= _entries.size() || !_dataSource || !_dataSource->outlineShouldSelect(_entries[index].item)) continue;
    // In single selection each accepted row replaces the one before, so the last selectable index
    // wins, even when extending.
    if (!_allowsMultipleSelection) next.clear();
    next.push_back(index);
  }
  if (next.empty() && !indexes.empty()) {
    return; // nothing selectable: the selection stays
  }
  auto const before = selectedRowIndexes();
  setSelectionItems(next);
  if (selectedRowIndexes() != before && _dataSource) {
    _dataSource->outlineSelectionDidChange();
  }
}

void ZDOSXOutlineView::performAction(std::string_view action, QObject* sender) {
  (void)sender;
  if (action != "selectAll:") return;
  std::vector<size_t> every(_entries.size());
  for (size_t index = 0; index < every.size(); ++index) every[index] = index;
  // Goes through the normal path, so rows the data source refuses stay out and one notice at most
  // is sent.
  selectRowIndexes(every, false);
}

void ZDOSXOutlineView::deselectAll() {
  bool const had = !_selected.empty();
  setSelectionItems({});
  if (had && _dataSource) _dataSource->outlineSelectionDidChange();
}

// ---- Frames ----

hxc::Rect ZDOSXOutlineView::frameOfOutlineCellAtRow(size_t index) const {
  if (index >= _entries.size()) return {};
  Entry const& e = _entries[index];
  // An empty rectangle means the row has no triangle; mousePressEvent and the row's drawing both
  // test its width.
  if (!e.item->collapsable() || !_dataSource || !_dataSource->outlineIsItemExpandable(e.item)) return {};
  double const x = _indentationPerLevel * static_cast<double>(e.level);
  return hxc::Rect(x, e.top, kDisclosureWidth, e.height);
}

hxc::Rect ZDOSXOutlineView::frameOfCellAtColumn(size_t column, size_t index) const {
  if (index >= _entries.size()) return {};
  Entry const& e = _entries[index];
  double const width = columnWidth();
  double x = width * static_cast<double>(column);
  double w = width;
  if (column == 0) {
    // The first column gives up the indent and the triangle's column on its left, while its right
    // edge stays in line with the other rows. The width is held at 0 when the indent exceeds the
    // column.
    double const indent = _indentationPerLevel * static_cast<double>(e.level) + kDisclosureWidth;
    x += indent;
    w -= indent;
  }
  hxc::Rect const f(x, e.top, std::max(0.0, w), e.height);
  if (!e.item->collapsable()) return adjustedFrameOfCellWithFrame(f);
  if (e.item->expandable()) return f;
  if (column == 0 && !e.parent) return adjustedFrameOfCellWithFrame(f);
  return f;
}

hxc::Rect ZDOSXOutlineView::adjustedFrameOfCellWithFrame(hxc::Rect const& frame) const {
  // Moves the left edge towards _minimumIndent, by no more than maximumIndentAdjustment, and
  // widens by the same amount so the right edge stays. With a minimum of 14, an origin at 20 moves
  // by up to 6 and one at 10 not at all.
  double const shift = std::max(0.0, std::min(maximumIndentAdjustment, frame.origin.x - _minimumIndent));
  return hxc::Rect(frame.origin.x - shift, frame.origin.y, frame.size.width + shift, frame.size.height);
}

// ---- Scrolling and row views ----

void ZDOSXOutlineView::updateScroller() {
  double const excess = documentHeight() - visibleHeight();
  bool const needed = excess > 0;
  _scroller->setVisible(needed);
  if (needed) {
    _scroller->setGeometry(static_cast<int>(bounds().size.width - kZDOutlineScrollerWidth), 0,
                           static_cast<int>(kZDOutlineScrollerWidth), static_cast<int>(visibleHeight()));
    _scroller->setRange(0, static_cast<int>(std::ceil(excess)));
    _scroller->setPageStep(static_cast<int>(visibleHeight()));
    _scroller->setSingleStep(24);
  }
  // When the content shrinks, an offset past the new end would show blank space, so it is pulled
  // back; with no excess it becomes 0.
  _scrollOffset = std::clamp(_scrollOffset, 0.0, std::max(0.0, excess));
}

void ZDOSXOutlineView::setScrollOffset(double offset) {
  double const clamped = std::clamp(offset, 0.0, std::max(0.0, documentHeight() - visibleHeight()));
  if (clamped == _scrollOffset) return;
  // Stored before the scroll bar is set, because setValue calls back at once and the handler
  // compares the bar's value with this offset.
  _scrollOffset = clamped;
  if (_scroller->isVisible() && _scroller->value() != static_cast<int>(clamped)) {
    _scroller->setValue(static_cast<int>(clamped));
  }
  layoutVisibleRows();
}

// Scrolls as little as possible: a row above the view lands at its top edge, one below at its
// bottom edge, and a row fully in view causes no movement.
void ZDOSXOutlineView::scrollRowToVisible(size_t index) {
  if (index >= _entries.size()) return;
  Entry const& e = _entries[index];
  if (e.top < _scrollOffset) {
    setScrollOffset(e.top);
  } else if (e.top + e.height > _scrollOffset + visibleHeight()) {
    setScrollOffset(e.top + e.height - visibleHeight());
  }
}

ZDOSXTableRowView* ZDOSXOutlineView::rowViewAtRow(size_t index) const {
  auto found = _visible.find(index);
  return found == _visible.end() ? nullptr : found->second;
}

// The caller takes over the view, which leaves the pool and has no row until it is placed in one.
// Null means that a new cell must be made.
ZDOSXTableCellView* ZDOSXOutlineView::dequeueReusableCellView(QString const& identifier) {
  auto found = _reusableCellViews.find(identifier);
  if (identifier.isEmpty() || found == _reusableCellViews.end() || found->second.empty()) return nullptr;
  auto* view = found->second.back();
  found->second.pop_back();
  return view;
}

void ZDOSXOutlineView::recycleRowView(ZDOSXTableRowView* view) {
  for (auto* cell : view->cellViews()) {
    if (!cell) continue;
    // The identifier decides the cell's fate: with one it waits in the pool of its kind, without
    // one nobody could ask for it again, so it is deleted.
    if (!cell->reuseIdentifier().isEmpty()) {
      cell->removeFromSuperview();
      cell->hide();
      _reusableCellViews[cell->reuseIdentifier()].push_back(cell);
    } else {
      delete cell;
    }
  }
  // Must come before setSelected below, which styles the row's cells and would otherwise reach
  // cells already pooled or deleted.
  view->setCellViews({});
  view->hide();
  // Only plain row views are pooled, compared by exact type. A subclass instance is detached now
  // and deleted once control returns to the event loop.
  if (typeid(*view) == typeid(ZDOSXTableRowView)) {
    view->setData(nullptr);
    view->setSelected(false);
    _reusableRowViews.push_back(view);
  } else {
    view->deleteLater();
    view->setParent(nullptr);
  }
}

void ZDOSXOutlineView::recycleAllRowViews() {
  // Last row first: the pools hand views back last in, first out, so the rows laid out again from
  // the top get the views they had.
  for (auto it = _visible.rbegin(); it != _visible.rend(); ++it) recycleRowView(it->second);
  _visible.clear();
}

void ZDOSXOutlineView::placeRowView(size_t index, ZDOSXTableRowView* view) {
  Entry const& e = _entries[index];
  double const width = bounds().size.width - (_scroller->isVisible() ? kZDOutlineScrollerWidth : 0);
  // Entries measure downwards from the top of the document, while frames measure upwards from the
  // bottom of the view. With a view 100 high and offset 0, a row of 20 at top 20 gets y = 100 - 20
  // - 20 = 60.
  double const y = visibleHeight() - (e.top - _scrollOffset) - e.height;
  view->setFrame(hxc::Rect(0, y, width, e.height));
}

void ZDOSXOutlineView::layoutVisibleRows() {
  if (!_dataSource || _entries.empty()) {
    recycleAllRowViews();
    return;
  }
  double const top = _scrollOffset;
  double const bottom = _scrollOffset + visibleHeight();
  // Finds the row that holds the top edge, even if partly scrolled off. With rows of 20, offset 30
  // and height 50, first is 1 and last is 3, since row 4 starts at 80, exactly at the bottom edge.
  auto firstIt = std::upper_bound(_entries.begin(), _entries.end(), top, [](double y, Entry const& e) { return y < e.top; });
  size_t first = firstIt == _entries.begin() ? 0 : static_cast<size_t>(firstIt - _entries.begin()) - 1;
  size_t last = first;
  while (last + 1 < _entries.size() && _entries[last + 1].top < bottom) ++last;
  // Rows that left the screen give their views back first, so the new rows can reuse them.
  for (auto it = _visible.begin(); it != _visible.end();) {
    if (it->first < first || it->first > last) {
      recycleRowView(it->second);
      it = _visible.erase(it);
    } else {
      ++it;
    }
  }
  for (size_t index = first; index <= last && index < _entries.size(); ++index) {
    auto found = _visible.find(index);
    ZDOSXTableRowView* view = found == _visible.end() ? nullptr : found->second;
    if (!view) {
      Entry const& e = _entries[index];
      ZDOSXTableRowView* reusable = nullptr;
      if (!_reusableRowViews.empty()) {
        reusable = _reusableRowViews.back();
        _reusableRowViews.pop_back();
      }
      // The spare view is only an offer. The data source may fill and return it, return one of its
      // own, or return null for a plain row; an offer not taken goes back to the pool.
      view = _dataSource->outlineRowView(e.item, reusable);
      if (reusable && view != reusable) {
        _reusableRowViews.push_back(reusable);
      }
      if (!view) {
        view = new ZDOSXTableRowView(hxc::Rect(0, 0, 10, 10), e.item);
      }
      if (view->parentWidget() != this) {
        addSubview(view);
      }
      // A newly added row would otherwise lie over the scroller.
      _scroller->raise();
      placeRowView(index, view);
      std::vector<ZDOSXTableCellView*> cells;
      size_t const columnCount = std::max<size_t>(1, static_cast<size_t>(_columns.size()));
      for (size_t column = 0; column < columnCount; ++column) {
        // With no columns, the data source is asked once, with column -1.
        ZDOSXTableCellView* cell = _dataSource->outlineCellView(e.item, _columns.isEmpty() ? -1 : static_cast<int64_t>(column));
        if (cell) {
          hxc::Rect const f = frameOfCellAtColumn(column, index);
          if (cell->parentWidget() != view) view->addSubview(cell);
          // The frame from frameOfCellAtColumn is in document coordinates; inside the row the cell
          // starts at y = 0.
          cell->setFrame(hxc::Rect(f.origin.x, 0, f.size.width, e.height));
          cell->show();
        }
        // Null cells are kept in the list, so that a cell's position still equals its column.
        cells.push_back(cell);
      }
      view->setEmphasised(hasKeys());
      view->setCellViews(std::move(cells));
      hxc::Rect const disclosure = frameOfOutlineCellAtRow(index);
      bool const open = isItemExpanded(e.item);
      view->setDisclosure(disclosure, open, open ? _disclosureButtonAltImage : _disclosureButtonImage);
      // After the emphasis and the cells are in place, because setSelected styles the cells from
      // both flags.
      view->setSelected(_selected.contains(e.item.get()));
      if (_alternatingRows && index % 2 == 1) {
        view->setBackgroundColour(zd::ZDColour::colourWithWhite(0.96, 1));
      } else {
        view->setBackgroundColour(nullptr);
      }
      view->show();
      _visible[index] = view;
    } else {
      // A row still on screen is only moved, not filled again, so scrolling is cheap but changed
      // data shows only after a reload.
      placeRowView(index, view);
    }
  }
}

void ZDOSXOutlineView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  updateScroller();
  // Cell frames are set only when a row is filled, so a new width gives back all the row views for
  // the layout that follows.
  if (!(oldSize.width == bounds().size.width)) recycleAllRowViews();
  layoutVisibleRows();
}

void ZDOSXOutlineView::drawRect(QPainter& painter, hxc::Rect const& dirty) { ZDOSXView::drawRect(painter, dirty); }

// ---- Input ----

double ZDOSXOutlineView::yFromTopForEvent(QPointF const& position) const { return position.y() + _scrollOffset; }

void ZDOSXOutlineView::selectionChangedByUser() {}

void ZDOSXOutlineView::mousePressEvent(QMouseEvent* event) {
  ++_eventSerial;
  // Restores the flag on each of the early returns below.
  QScopedValueRollback<bool> const pointer(_handlingPointerPress, true);
  setFocus(Qt::MouseFocusReason);
  _pressPosition = event->position();
  _pressed = event->button() == Qt::LeftButton;
  int64_t const row = rowAtPoint(yFromTopForEvent(event->position()));
  if (row < 0) {
    // A press below the rows clears the selection, unless a selection key is held, as that
    // suggests a multiple selection in progress.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) deselectAll();
    if (_dataSource) _dataSource->outlineSingleClick();
    return;
  }
  auto const index = static_cast<size_t>(row);
  hxc::Rect const disclosure = frameOfOutlineCellAtRow(index);
  double const x = event->position().x();
  if (disclosure.size.width > 0 && x >= disclosure.origin.x && x < disclosure.origin.x + disclosure.size.width) {
    // A copy, because expanding or collapsing rebuilds _entries, and a reference into it would not
    // survive.
    auto const item = _entries[index].item;
    bool const recursive = (event->modifiers() & Qt::AltModifier) != 0;
    if (isItemExpanded(item)) {
      collapseItem(item, recursive);
    } else {
      expandItem(item, recursive);
    }
    // A press on the triangle starts no drag, leaves the anchor alone and sends no single click.
    _pressed = false;
    return;
  }
  if (_allowsMultipleSelection && (event->modifiers() & Qt::ControlModifier)) {
    auto indexes = selectedRowIndexes();
    if (std::find(indexes.begin(), indexes.end(), index) != indexes.end()) {
      std::erase(indexes, index);
      setSelectionItems(indexes);
      // setSelectionItems is silent, so taking a row out needs its own notice; selectRowIndexes in
      // the other branch sends one itself.
      if (_dataSource) _dataSource->outlineSelectionDidChange();
    } else {
      selectRowIndexes({index}, true);
    }
  } else if (_allowsMultipleSelection && (event->modifiers() & Qt::ShiftModifier) && _anchorRow < _entries.size()) {
    std::vector<size_t> range;
    for (size_t i = std::min(_anchorRow, index); i <= std::max(_anchorRow, index); ++i) range.push_back(i);
    selectRowIndexes(range, false);
  } else if (!_selected.contains(_entries[index].item.get())) {
    selectRowIndexes({index}, false);
  }
  _anchorRow = index;
  if (_dataSource) _dataSource->outlineSingleClick();
}

void ZDOSXOutlineView::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed || !(event->buttons() & Qt::LeftButton) || !_dataSource) return;
  if ((event->position() - _pressPosition).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag begins, so one press starts one attempt at most, even if the data
  // source declines.
  _pressed = false;
  std::vector<ZDOSXTableRowDataPtr> items;
  for (size_t index : selectedRowIndexes()) items.push_back(_entries[index].item);
  if (items.empty()) return;
  auto* data = new QMimeData();
  if (!_dataSource->outlineWriteItems(items, *data)) {
    // Until setMimeData hands it to the drag, the data belongs to this method.
    delete data;
    return;
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  // exec returns only when the drag is over, so this notice follows a drop and a cancelled drag
  // alike.
  _dataSource->outlineDragEnded();
}

void ZDOSXOutlineView::mouseReleaseEvent(QMouseEvent* /*event*/) { _pressed = false; }

void ZDOSXOutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
  ++_eventSerial;
  QScopedValueRollback<bool> const pointer(_handlingPointerPress, true);
  // Qt sends the first press as an ordinary press event, so the row has already been through
  // selection and single click by now.
  if (rowAtPoint(yFromTopForEvent(event->position())) >= 0 && _dataSource) {
    _dataSource->outlineDoubleClick();
  }
}

void ZDOSXOutlineView::keyPressEvent(QKeyEvent* event) {
  ++_eventSerial;
  // The data source sees each key first and can claim it, including the arrows.
  if (_dataSource && _dataSource->outlineKeyDown(event)) return;
  size_t const current = selectedRow();
  switch (event->key()) {
  case Qt::Key_Down:
    if (!_entries.empty()) {
      // Moves from the topmost selected row: with 2 and 5 selected, Down leaves just 3. With no
      // selection it starts at row 0, and on the last row it stays.
      size_t const next = current == kNotFound ? 0 : std::min(current + 1, _entries.size() - 1);
      selectRowIndexes({next}, false);
      scrollRowToVisible(next);
    }
    return;
  case Qt::Key_Up:
    if (!_entries.empty() && current != kNotFound && current > 0) {
      selectRowIndexes({current - 1}, false);
      scrollRowToVisible(current - 1);
    }
    return;
  case Qt::Key_Right:
    if (current != kNotFound) expandItem(_entries[current].item, (event->modifiers() & Qt::AltModifier) != 0);
    return;
  case Qt::Key_Left:
    if (current != kNotFound) collapseItem(_entries[current].item, (event->modifiers() & Qt::AltModifier) != 0);
    return;
  default:
    ZDOSXView::keyPressEvent(event);
  }
}

void ZDOSXOutlineView::wheelEvent(QWheelEvent* event) {
  // Touchpads report exact pixels, which are used as they come. A wheel notch reports 120, which
  // becomes 3 steps of 24, or 72 points, the same step as the scroll bar's.
  double const delta = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * 3 * 24 : event->pixelDelta().y();
  setScrollOffset(_scrollOffset - delta);
  event->accept();
}

// Turns a height into a parent and a child position. The middle half of a row means a drop on its
// item, the outer quarters a place beside it. For a row of 20 at top 40, y = 44 is before, 50 is
// on it and 57 is after.
std::pair<ZDOSXTableRowDataPtr, int64_t> ZDOSXOutlineView::proposedDropAt(double yFromTop) const {
  int64_t const row = rowAtPoint(yFromTop);
  if (row < 0) {
    // Below the rows: at the end of the top level.
    return {nullptr, static_cast<int64_t>(_dataSource ? _dataSource->outlineNumberOfChildren(nullptr) : 0)};
  }
  Entry const& e = _entries[static_cast<size_t>(row)];
  double const within = yFromTop - e.top;
  if (within > e.height / 4 && within < e.height * 3 / 4) {
    return {e.item, kDropOnItem};
  }
  // Between rows: before or after this one among its siblings.
  int64_t position = 0;
  size_t const count = _dataSource->outlineNumberOfChildren(e.parent);
  for (size_t i = 0; i < count; ++i) {
    // The position is counted in the data source's own numbering, since rows in _entries also
    // include descendants and leave out null children.
    if (_dataSource->outlineChild(i, e.parent) == e.item) {
      position = static_cast<int64_t>(i);
      break;
    }
  }
  return {e.parent, within <= e.height / 4 ? position : position + 1};
}

void ZDOSXOutlineView::dragEnterEvent(QDragEnterEvent* event) {
  auto const [item, index] = proposedDropAt(yFromTopForEvent(event->position()));
  if (_dataSource && event->mimeData() && _dataSource->outlineValidateDrop(*event->mimeData(), item, index)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ZDOSXOutlineView::dragMoveEvent(QDragMoveEvent* event) {
  auto const [item, index] = proposedDropAt(yFromTopForEvent(event->position()));
  // Asked again on each move, because the target changes with the pointer: a drop on an item may
  // be refused where one beside it is allowed.
  if (_dataSource && event->mimeData() && _dataSource->outlineValidateDrop(*event->mimeData(), item, index)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ZDOSXOutlineView::dropEvent(QDropEvent* event) {
  // Worked out afresh from the drop point, as no target is stored during the moves.
  auto const [item, index] = proposedDropAt(yFromTopForEvent(event->position()));
  if (_dataSource && event->mimeData()) {
    _dataSource->outlineAcceptDrop(*event->mimeData(), item, index);
  }
  event->acceptProposedAction();
}
