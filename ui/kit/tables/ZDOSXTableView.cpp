/*
 * Sits between a tree of row data and an outline view: it builds the view stack once, then answers
 * the outline view's questions from the tree. Null stands for the root in that exchange, and
 * convertItemToRow() turns it back into a row. Questions about children go through
 * shownChildren(), which gives the row's own children or, under a filter, builds and caches the
 * surviving ones on first use. A change to the tree must therefore be followed by reloadData() or
 * reloadRow(), which drop that cache before the outline view asks again. Clicks, keys and drops
 * run the other way, into the owner's handlers.
 */
#include "ui/kit/tables/ZDOSXTableView.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>

#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

// Null parameters are replaced by a default set, so _displayParameters can be read without a check
// everywhere else. A null utility bar is allowed too, and leaves the table without a filter field
// and without a tail tile.
ZDOSXTableView::ZDOSXTableView(hxc::Rect const& frame, std::shared_ptr<ZDOSXTableDisplayParameters> parameters,
                               ZDOSXUtilityBar* utilityBar)
    : ZDOSXView(frame), _displayParameters(parameters ? std::move(parameters) : std::make_shared<ZDOSXTableDisplayParameters>()),
      _utilityBar(utilityBar) {
  _backingView = new ZDOSXView(bounds());
  if (!_displayParameters->isTransparent()) {
    _backingView->setBackgroundColour(_displayParameters->backgroundColour());
  }
  _backingView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_backingView);

  if (_utilityBar) {
    _utilityBar->setAutoresizingMask(kViewWidthSizable);
    if (auto* field = _utilityBar->filterField()) {
      _currentFilterText = QString();
      // The handler holds the table weakly, so a text change that arrives after the table is gone
      // does nothing.
      QPointer<ZDOSXTableView> weakSelf(this);
      field->setTextChangeHandler([weakSelf](QString const& text) {
        if (weakSelf) weakSelf->applyFilterText(text);
      });
    }
  }

  _underlyingView = new ZDOSXOutlineView(hxc::Rect(0, 0, 10, 10));
  _underlyingView->setDataSource(this);
  _underlyingView->setIndentationPerLevel(_displayParameters->indentationPerLevel());
  _underlyingView->setUsesAlternatingRowBackgroundColors(_displayParameters->usesAlternatingRowBackgroundColors());
  _underlyingView->setAllowsMultipleSelection(_displayParameters->allowsMultipleSelection());

  _rootTessellation = new ZDOSXTessellation(_backingView->bounds(), 2);
  _rootTessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _backingView->addSubview(_rootTessellation);
  auto listTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 100), ZDEdgeInsets{}, _underlyingView);
  _rootTessellation->setHeadTiles({listTile});
  _rootTessellation->designateTileAsMainTile(listTile, hxc::Size(0, 100));
  if (_utilityBar) {
    _rootTessellation->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, _utilityBar->height()), ZDEdgeInsets{}, _utilityBar)});
  }
}

// The outline view is still alive while this body runs and is destroyed later. Taking the data
// source away first keeps it from questioning a table whose own members are already gone.
ZDOSXTableView::~ZDOSXTableView() { _underlyingView->setDataSource(nullptr); }

// The view exists for a transparent table as well and still carries the tessellation; it only gets
// no background colour and is not handed out.
ZDOSXView* ZDOSXTableView::backingView() const { return _displayParameters->isTransparent() ? nullptr : _backingView; }

// ---- Structure ----

void ZDOSXTableView::setRootRow(ZDOSXTableRowDataPtr row) {
  _rootRow = std::move(row);
  // Columns come before the reload, so that the outline view asks for cells with the column count
  // of the new tree.
  configure();
  reloadData();
}

void ZDOSXTableView::configure() { updateColumns(); }

namespace {
// Walks the whole subtree, collapsed and filtered rows included. A root without cells over rows of
// 2 and 3 cells gives 3.
size_t zdTableLargestCellCount(ZDOSXTableRowData const& row) {
  size_t largest = row.cells().size();
  for (auto const& child : row.childRows()) largest = std::max(largest, zdTableLargestCellCount(*child));
  return largest;
}
} // namespace

// Columns are added and removed at the end only, so those that stay keep their identifiers. With 1
// column present and 3 wanted, the new ones end in .1 and .2. A null root removes them all.
// reloadData() does not come through here, so after adding rows with more cells than before, call
// configure() as well.
void ZDOSXTableView::updateColumns() {
  size_t const wanted = _rootRow ? zdTableLargestCellCount(*_rootRow) : 0;
  while (_underlyingView->numberOfColumns() > wanted) _underlyingView->removeLastColumn();
  while (_underlyingView->numberOfColumns() < wanted) {
    _underlyingView->addColumn(QStringLiteral("com.zendri.ZDOSXTableViewColumn.%1").arg(_underlyingView->numberOfColumns()));
  }
}

void ZDOSXTableView::reloadData() {
  invalidateFilteredTree();
  _underlyingView->reloadData();
}

void ZDOSXTableView::expandRow(ZDOSXTableRowDataPtr const& row, bool recursively) {
  // The outline view knows the root as null, so the root row is translated before it is passed on.
  _underlyingView->expandItem(row == _rootRow ? nullptr : row, recursively);
}

void ZDOSXTableView::reloadRow(ZDOSXTableRowDataPtr const& row, bool recursively) {
  // The whole filtered tree goes, even for one row: a changed cell can decide whether the rows
  // above it are shown.
  invalidateFilteredTree();
  _underlyingView->reloadItem(row == _rootRow ? nullptr : row, recursively);
}

// ---- Filtering ----

void ZDOSXTableView::invalidateFilteredTree() {
  _filteredTreeValid = false;
  // The map is keyed by raw addresses that keep no row alive. Emptying it prevents an old entry
  // from being found for a new row at a reused address.
  _filteredChildren.clear();
}

// Works from the leaves up: a child is kept if its own call returns true, and its count joins the
// parent's. If A and its child B both match and both take part in the count, B adds 1 inside A's
// call, and A then adds 1 + 1, so the root's caller gets 2. The row passed in is not counted
// itself.
bool ZDOSXTableView::buildFilteredTree(ZDOSXTableRowDataPtr const& row, QString const& filter, uint64_t& count) {
  std::vector<ZDOSXTableRowDataPtr> surviving;
  for (auto const& child : row->childRows()) {
    uint64_t childCount = 0;
    if (buildFilteredTree(child, filter, childCount)) {
      surviving.push_back(child);
      count += childCount + (child->participatesInFilterResultCount() ? 1 : 0);
    }
  }
  bool survives = !surviving.empty();
  for (auto const& cell : row->cells()) {
    // A surviving child already decides the answer, so the row's cells are not asked at all in
    // that case.
    if (survives) break;
    survives = cell->survivesFilter(filter);
  }
  // Stored for each visited row, matching or not. A row that matches by its own cells alone gets
  // an empty list, so its children that don't match stay hidden.
  _filteredChildren[row.get()] = std::move(surviving);
  return survives;
}

std::vector<ZDOSXTableRowDataPtr> const& ZDOSXTableView::shownChildren(ZDOSXTableRowDataPtr const& item) {
  // The method returns a reference, so the empty answer needs an object that outlives the call.
  static std::vector<ZDOSXTableRowDataPtr> const kZDTableNoRows;
  ZDOSXTableRowDataPtr const row = convertItemToRow(item);
  if (!row) return kZDTableNoRows;
  // Without a filter the cache is neither built nor read, and rows added to the tree show up
  // without any invalidation here.
  if (!_currentFilterText || _currentFilterText->isEmpty()) return row->childRows();
  // The first question after an invalidation pays for the pass, and later ones read the map. This
  // is also where the result count is set, so after a new filter text it stays 0 until the outline
  // view asks for children.
  if (!_filteredTreeValid && _rootRow) {
    uint64_t count = 0;
    buildFilteredTree(_rootRow, *_currentFilterText, count);
    _filteredTreeValid = true;
    _currentFilterResultsCount = count;
    if (_utilityBar && _utilityBar->filterField()) _utilityBar->filterField()->updateFilterResultCount(count);
  }
  auto found = _filteredChildren.find(row.get());
  // A row the pass did not reach from the root has no entry and counts as childless. The returned
  // reference points into the map and is good only until the next invalidation.
  return found == _filteredChildren.end() ? kZDTableNoRows : found->second;
}

void ZDOSXTableView::applyFilterText(QString const& text) {
  // The same text again is dropped here, so it neither collapses nor expands anything the user has
  // changed since.
  if (_currentFilterText && *_currentFilterText == text) return;
  _currentFilterText = text;
  _currentFilterResultsCount = 0;
  // The handler runs before the reload, so rows it adds to the tree are already there when the
  // filtered tree is built. The expansion comes last because it has to work on the reloaded rows.
  if (_filterTextChangeHandler) _filterTextChangeHandler(text);
  reloadData();
  _underlyingView->expandItem(nullptr, true);
}

// ---- Outline questions ----

size_t ZDOSXTableView::outlineNumberOfChildren(ZDOSXTableRowDataPtr const& item) { return shownChildren(item).size(); }

ZDOSXTableRowDataPtr ZDOSXTableView::outlineChild(size_t index, ZDOSXTableRowDataPtr const& item) {
  auto const& children = shownChildren(item);
  // An index past the end gives null instead of reading beyond the list.
  return index < children.size() ? children[index] : nullptr;
}

bool ZDOSXTableView::outlineIsItemExpandable(ZDOSXTableRowDataPtr const& item) {
  ZDOSXTableRowDataPtr const row = convertItemToRow(item);
  if (!row) return false;
  // A group can be expanded even when it shows no children. Any other row needs at least one shown
  // child, so a filter can take its expandability away.
  return row->isGroup() || !shownChildren(row).empty();
}

double ZDOSXTableView::outlineHeightOfRow(ZDOSXTableRowDataPtr const& item) {
  double const height = convertItemToRow(item)->rowHeight().second;
  // A height of 0 means the row states none and gets the default of 24.
  return height == 0 ? kDefaultRowHeight : height;
}

// The generator is asked first, and a null answer from it falls through to the reusable view and
// then to a new one. A generated view is returned as it is, so the generator must give it its data
// itself.
ZDOSXTableRowView* ZDOSXTableView::outlineRowView(ZDOSXTableRowDataPtr const& item, ZDOSXTableRowView* reusable) {
  if (_rowViewGenerator) {
    if (auto* view = _rowViewGenerator(item)) return view;
  }
  if (reusable) {
    reusable->setData(item);
    return reusable;
  }
  return new ZDOSXTableRowView(hxc::Rect(0, 0, 10, 10), item);
}

ZDOSXTableCellView* ZDOSXTableView::outlineCellView(ZDOSXTableRowDataPtr const& item, int64_t column) {
  if (!item || item->cells().empty()) return nullptr;
  ZDOSXTableCellDataPtr cell;
  // A negative column asks for no particular column and gets the primary cell. With 2 cells,
  // columns 0 and 1 find theirs and column 2 finds nothing.
  if (column < 0) {
    cell = item->primaryCell();
  } else if (static_cast<size_t>(column) < item->cells().size()) {
    cell = item->cells()[static_cast<size_t>(column)];
  }
  if (!cell) return nullptr; // a column beyond the row's cells shows nothing
  ZDOSXTableCellView* view = nullptr;
  if (_cellViewGenerator) view = _cellViewGenerator(item, cell);
  if (!view) {
    view = makeCellView(QString::fromLatin1(kDetailCellIdentifier), [] { return new ZDOSXTableDetailCellView(hxc::Rect(0, 0, 0, 0)); });
  }
  // Set on reused and new views alike; a reused one would otherwise still hold the cell of its
  // former row.
  view->setObjectValue(cell);
  return view;
}

ZDOSXTableCellView* ZDOSXTableView::makeCellView(QString const& identifier, std::function<ZDOSXTableCellView*()> const& make) {
  if (ZDOSXTableCellView* reused = _underlyingView->dequeueReusableCellView(identifier)) return reused;
  ZDOSXTableCellView* const made = make ? make() : nullptr;
  // The identifier is what a later dequeue looks for, so without it the new view could not be
  // found again for reuse.
  if (made) made->setReuseIdentifier(identifier);
  return made;
}

// Called for groups and plain rows alike; only the root, which arrives as null, is left out.
void ZDOSXTableView::outlineItemWillExpand(ZDOSXTableRowDataPtr const& item) {
  if (item && _groupRowExpansionHandler) _groupRowExpansionHandler(item);
}

void ZDOSXTableView::outlineItemDidExpand(ZDOSXTableRowDataPtr const& item) {
  if (item && _rowExpansionStatusChangeHandler) _rowExpansionStatusChangeHandler(item, true);
}

void ZDOSXTableView::outlineItemDidCollapse(ZDOSXTableRowDataPtr const& item) {
  if (item && _rowExpansionStatusChangeHandler) _rowExpansionStatusChangeHandler(item, false);
}

// ---- Selection ----

ZDOSXTableRowDataPtr ZDOSXTableView::selectedRow() const {
  size_t const index = _underlyingView->selectedRow();
  return index == kNotFound ? nullptr : _underlyingView->itemAtRow(index);
}

std::vector<ZDOSXTableRowDataPtr> ZDOSXTableView::selectedRows() const {
  std::vector<ZDOSXTableRowDataPtr> rows;
  for (size_t index : _underlyingView->selectedRowIndexes()) rows.push_back(_underlyingView->itemAtRow(index));
  return rows;
}

size_t ZDOSXTableView::indexOfSelectedRow() const {
  auto const row = selectedRow();
  if (!row) return kNotFound;
  // The index is looked up again from the row, and a negative result, meaning the row is not
  // found, becomes kNotFound.
  int64_t const index = indexOfRowItem(row);
  return index < 0 ? kNotFound : static_cast<size_t>(index);
}

void ZDOSXTableView::selectNextRow() {
  size_t const count = _underlyingView->numberOfRows();
  if (count == 0) return;
  size_t const current = indexOfSelectedRow();
  // With nothing selected the first row is taken. On the last of 5 rows, min(5, 4) gives 4 again,
  // so no new selection is made.
  size_t const next = current == kNotFound ? 0 : std::min(current + 1, count - 1);
  if (next != current) _underlyingView->selectRowIndexes({next}, false);
}

void ZDOSXTableView::selectPreviousRow() {
  size_t const current = indexOfSelectedRow();
  // Unlike selectNextRow(), this does nothing when no row is selected.
  if (current == kNotFound || current == 0) return;
  _underlyingView->selectRowIndexes({current - 1}, false);
}

// ---- Clicks and keys ----

void ZDOSXTableView::handleClicksOnCurrentRow(int32_t clickCount) {
  if (!_clickHandler) return;
  auto const row = selectedRow();
  if (!row) return;
  // The cell reported is the row's primary cell, whichever column the click fell in.
  _clickHandler(row, row->primaryCell(), clickCount);
}

void ZDOSXTableView::handleSingleClick() {
  uint64_t const event = _underlyingView->currentEventSerial();
  // One press can arrive twice, as a selection change and as a click, and both end here. The
  // event's serial tells them apart: with serial 7 the first call reports, the second finds 7
  // stored and stays silent, and serial 8 reports again.
  if (!_lastEventReceived || *_lastEventReceived != event) {
    handleClicksOnCurrentRow(1);
  }
  _lastEventReceived = event;
}

// Enter, Return and Space report as a double click. The key counts as handled even with no handler
// or no selected row, so it does not travel on to the base class.
bool ZDOSXTableView::handleEnterOrSpace() {
  handleClicksOnCurrentRow(2);
  return true;
}

bool ZDOSXTableView::handleDeleteKey() {
  if (_deleteKeyPressHandler) {
    if (auto const row = selectedRow()) _deleteKeyPressHandler(row);
  }
  return true;
}

bool ZDOSXTableView::outlineKeyDown(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Enter:
  case Qt::Key_Return:
  case Qt::Key_Space:
    return handleEnterOrSpace();
  case Qt::Key_Delete:
  case Qt::Key_Backspace:
    return handleDeleteKey();
  default:
    return false;
  }
}

void ZDOSXTableView::keyPressEvent(QKeyEvent* event) {
  if (!outlineKeyDown(event)) ZDOSXView::keyPressEvent(event);
}

// ---- Drag and drop ----

QString ZDOSXTableView::pasteboardType() const {
  return QString::asprintf("ZendriTablePastboardType//%p", static_cast<void const*>(this));
}

bool ZDOSXTableView::writeItemsToPasteboard(std::vector<ZDOSXTableRowDataPtr> const& items, QMimeData& data) {
  // Cleared at the start and filled only at the end, so a refused write leaves no rows of an
  // earlier drag behind.
  _rowsCurrentlyBeingDragged.clear();
  QStringList declared;
  std::vector<ZDOSXTableRowDataPtr> moved;
  QStringList paths;
  QString draggedString;
  for (auto const& row : items) {
    if (!row) continue;
    int32_t const type = row->dragDropType();
    if (type == ZDOSXTableRowData::kDragNone) continue;
    auto const attributes = row->dragDropAttributes();
    bool const ownRows = type == ZDOSXTableRowData::kDragRowsAndPath || type == ZDOSXTableRowData::kDragRowsTextAndPath;
    bool const text = type == ZDOSXTableRowData::kDragTextAndPath || type == ZDOSXTableRowData::kDragRowsTextAndPath;
    if (ownRows) {
      declared.append(pasteboardType());
      moved.push_back(row);
    }
    // There is one string per drag: if several rows carry text, the last non-empty one wins. File
    // paths, by contrast, are collected from each row that has one, whatever its drag type, as
    // long as that type is not kDragNone.
    if (text && attributes && !attributes->draggedString.isEmpty()) draggedString = attributes->draggedString;
    if (attributes && !attributes->draggedFilePath.isEmpty()) {
      declared.append(QString::fromLatin1(kZDPasteboardTypeFileNames));
      paths.append(attributes->draggedFilePath);
    }
  }
  if (!draggedString.isEmpty()) declared.append(QString::fromLatin1(kZDPasteboardTypeString));
  if (declared.isEmpty()) return false;
  // The table's own type marks its own drags; the rows themselves stay here.
  if (!moved.empty()) data.setData(pasteboardType(), QByteArray());
  if (!draggedString.isEmpty()) data.setText(draggedString);
  if (!paths.isEmpty()) {
    QList<QUrl> urls;
    for (auto const& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
  }
  _rowsCurrentlyBeingDragged = std::move(moved);
  data.setProperty("zendriDeclaredTypes", declared);
  return true;
}

bool ZDOSXTableView::dragIsOurs(QMimeData const& data) const {
  return !_rowsCurrentlyBeingDragged.empty() && data.hasFormat(pasteboardType());
}

// A drag from elsewhere is let through here. For the table's own rows a missing checker refuses
// the drop, and a single answer of 1 refuses all of them: answers 0, 1, 0 stop at the second row.
bool ZDOSXTableView::validateDrop(QMimeData const& data, ZDOSXTableRowDataPtr const& item, int64_t /*childIndex*/) {
  if (!dragIsOurs(data)) return true;
  auto const& checker = _dragDropHandler.dragPermissibilityChecker();
  if (!checker) return false;
  ZDOSXTableRowDataPtr const target = convertItemToRow(item);
  for (auto const& row : _rowsCurrentlyBeingDragged) {
    if (checker(row, _underlyingView->parentForItem(row), target) == 1) return false;
  }
  return true;
}

// Up to three steps run in order: own rows, raw paths, then the expanded file list. A non-zero
// result from either of the first two ends the drop. An own row with a file path also puts URLs on
// the data, so the later steps can run for it too.
bool ZDOSXTableView::acceptDrop(QMimeData const& data, ZDOSXTableRowDataPtr const& item, int64_t childIndex) {
  ZDOSXTableRowDataPtr const target = convertItemToRow(item);
  if (dragIsOurs(data)) {
    if (auto const& block = _dragDropHandler.dropHandlerForRows()) {
      // Looping over a copy keeps the loop valid if a handler ends the drag and so clears the
      // member.
      auto const rows = _rowsCurrentlyBeingDragged;
      for (auto const& row : rows) {
        if (block(row, _underlyingView->parentForItem(row), target, childIndex) != 0) return false;
      }
    }
  }
  QStringList const paths = externalRawPathsBeingDropped(data);
  if (auto const& block = _dragDropHandler.dropHandlerForRawPaths(); block && !paths.isEmpty()) {
    if (block(paths, target, childIndex) != 0) return false;
  }
  if (auto const& block = _dragDropHandler.dropHandlerForRecursiveFileList()) {
    auto list = createRecursiveListAsRelativeDraggedPaths(data);
    if (!list.empty()) (void)block(std::move(list), target, childIndex);
  }
  return false;
}

QStringList ZDOSXTableView::externalRawPathsBeingDropped(QMimeData const& data) {
  QStringList paths;
  for (auto const& url : data.urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

// Turns each dropped path into pairs of full path and import path. A dropped file y.txt is
// imported as "y.txt"; a dropped folder Docs holding sub/x.txt gives "Docs/sub/x.txt". Empty
// folders leave no entry, and paths that no longer exist are skipped.
std::vector<ZDTableIncomingDraggedPath> ZDOSXTableView::createRecursiveListAsRelativeDraggedPaths(QMimeData const& data) {
  std::vector<ZDTableIncomingDraggedPath> list;
  for (auto const& path : externalRawPathsBeingDropped(data)) {
    QFileInfo const info(path);
    if (!info.exists()) continue;
    if (!info.isDir()) {
      list.push_back(ZDTableIncomingDraggedPath::originalPathImportPath(path, info.fileName()));
      continue;
    }
    QString const name = info.fileName();
    QDir const folder(path);
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) found.append(it.next());
    found.sort(); // a stable order, whatever the file system's
    for (auto const& full : found) {
      QFileInfo const entry(full);
      // Links whose target is missing are listed by the iterator but fail exists(). The dot test
      // looks at the file's own name, not at the folders above it.
      if (!entry.exists() || entry.isDir() || entry.fileName().startsWith(QLatin1Char('.'))) continue;
      list.push_back(ZDTableIncomingDraggedPath::originalPathImportPath(full, name + QLatin1Char('/') + folder.relativeFilePath(full)));
    }
  }
  return list;
}

// Rows without a file path are passed over, so the list can be shorter than the rows and must not
// be matched to them by index.
QStringList ZDOSXTableView::namesOfPromisedFiles(std::vector<ZDOSXTableRowDataPtr> const& rows) {
  QStringList names;
  for (auto const& row : rows) {
    auto const attributes = row ? row->dragDropAttributes() : nullptr;
    if (attributes && !attributes->draggedFilePath.isEmpty()) names.append(QFileInfo(attributes->draggedFilePath).fileName());
  }
  return names;
}
