/*
 * Turns the markers of the project's document structure into a table of five collapsible groups
 * and keeps that table in step with the document. Observers lead to a refresh method, which
 * recomputes one group's rows and then reloads either that group or the whole table. Rows are
 * throwaway objects made anew on each recompute, so the selection is carried over by marker and
 * the collapse state by key. The flat groups put off making rows, and a set of raw row pointers
 * records which ones still owe them. Rows must be recomputed before reloadTable, which also
 * decides between table, progress and empty message.
 */
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"

#include <QAction>

#include "core/editor/EditorController.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"

namespace {
constexpr char const* kZDStructureKindTOC = "Table of Contents entry";

// Gives null for a null row, a row without cells, or a primary cell of another type, so callers
// can pass group rows or whatever the outline returns and simply skip a null result.
std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> zdStructureEntryCell(ZDOSXTableRowDataPtr const& row) {
  if (!row || row->cells().empty()) return nullptr;
  return std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(row->primaryCell());
}

// The index is the entry's number within its group, counted from 1 by the callers. The row has one
// cell and the fixed entry height.
ZDOSXTableRowDataPtr zdStructureEntryRow(std::shared_ptr<zd::Marker> const& marker, hxc::String const& kind,
                                         uint64_t index) {
  auto row = std::make_shared<ZDOSXTableRowData>(
      false, std::vector<ZDOSXTableCellDataPtr>{std::make_shared<ZDOSXProjectSidebarDocumentStructureCellData>(marker, kind, index)});
  row->setRowHeight({false, ZDOSXProjectSidebarStructureView::kSingleRowHeight});
  return row;
}
} // namespace

ZDOSXProjectSidebarStructureView::ZDOSXProjectSidebarStructureView(hxc::Rect const& frame,
                                                                   std::shared_ptr<zd::Workspace> workspace,
                                                                   std::shared_ptr<zd::ProjectMetadata> metadata,
                                                                   std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate)
    : ZDOSXView(frame),
      _workspace(std::move(workspace)),
      _metadata(std::move(metadata)),
      _jumpDelegate(std::move(jumpDelegate)),
      _cursorTracker(std::make_shared<ZDProjectSidebarCursorTracker>()) {
  setAutoresizesSubviews(true);
  _tableContainer = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _tableContainer->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_tableContainer);
  // Created before the table because the table's constructor takes it.
  _utilityBar = new ZDOSXProjectSidebarStructureUtilityBar();
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setAllowsMultipleSelection(true);
  _table = new ZDOSXTableView(hxc::Rect(0, 0, 10, 10), parameters, _utilityBar);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Document Structure Table"));
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // Both placeholder tiles start without a payload; the show methods build the view and hand it to
  // the tile when it is first needed.
  _firstParseWaitMiniPlaceholderTile =
      std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 30), ZDEdgeInsets{0, 5, 0, 5}, nullptr);
  _firstParseWaitMiniPlaceholderTile->addBorder(hxc::EBorderComponents::MinYEdge);
  _blankStructurePlaceholderTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, nullptr);
  _tableTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, _table);
  _tableContainer->setHeadTiles({_firstParseWaitMiniPlaceholderTile, _blankStructurePlaceholderTile, _tableTile});
  // A hidden container is also a state flag: reloadTable reads it as "the large placeholder is
  // still up".
  _tableContainer->setHidden(true);
  _firstParseWaitMiniPlaceholderTile->setActive(false);
  _blankStructurePlaceholderTile->setActive(false);
  _tableTile->setActive(false);
  // Taken before the workspace observer is added, so the first notification is compared with the
  // switches the table was built from.
  _lastSwitches = currentSwitches();
  setupTable();
  // Comes after setupTable, whose reloadTable may already have revealed the container when entries
  // exist. Hiding it again here puts the large placeholder in front at the start.
  showFirstParseWaitLargePlaceholder();
  // The blocks hold a QPointer, which turns null when the view is destroyed, so a late
  // notification does nothing instead of reaching a dead view.
  QPointer<ZDOSXProjectSidebarStructureView> weakSelf(this);
  if (_workspace && _workspace->observable()) {
    _workspaceToken = _workspace->observable()->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->workspaceChanged();
    });
  }
}

ZDOSXProjectSidebarStructureView::~ZDOSXProjectSidebarStructureView() = default;

std::shared_ptr<zd::DocumentStructure> ZDOSXProjectSidebarStructureView::structure() const {
  return _metadata ? _metadata->documentStructure() : nullptr;
}

// The order is subsections, subsubsections, paragraphs, and rebuildFilterSettingsMenu unpacks it
// in that order. Without a workspace all three read as off.
std::tuple<bool, bool, bool> ZDOSXProjectSidebarStructureView::currentSwitches() const {
  if (!_workspace) return {false, false, false};
  return {_workspace->showSubSectionsInOutline(), _workspace->showSubSubSectionsInOutline(),
          _workspace->showParagraphsInOutline()};
}

void ZDOSXProjectSidebarStructureView::workspaceChanged() {
  // The record changes for many reasons (tabs, widths, the title...); only the three detail
  // switches feed the outline.
  auto const switches = currentSwitches();
  if (switches == _lastSwitches) return;
  // Stored before the refresh, so a notification arriving during the refresh compares equal and
  // returns.
  _lastSwitches = switches;
  refreshTOC();
}

// Runs once, from the constructor. The group rows made here stay for the life of the view, which
// matters because their addresses serve as collapse keys and as entries of the waiting set. The
// groups and the root must exist before the observers and the first recompute use them.
void ZDOSXProjectSidebarStructureView::setupTable() {
  QPointer<ZDOSXProjectSidebarStructureView> weakSelf(this);
  std::weak_ptr<ZDProjectSidebarCursorTracker> tracker = _cursorTracker;
  _table->setCellViewGenerator([weakSelf, tracker](RowPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    if (auto header = std::dynamic_pointer_cast<ZDOSXProjectSidebarStructureHeaderCellData>(cell)) {
      return new ZDOSXProjectSidebarStructureHeaderCellView(hxc::Rect(0, 0, 10, 10), header);
    }
    if (auto entry = std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(cell)) {
      auto* view = new ZDOSXProjectSidebarDocumentStructureCellView(hxc::Rect(0, 0, 0, 0), entry, tracker);
      view->setCopyToClipboardPressed([weakSelf](EntryCellPtr const& data) {
        if (weakSelf) weakSelf->copyRowToClipboardPressed(data);
      });
      return view;
    }
    // A cell of neither kind still gets a view, an empty one, so the generator never returns null.
    return new ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0));
  });
  // The collapse is recorded first and the rows are dropped after. The group's key is its own
  // address, so losing its children does not change it.
  _table->setRowExpansionStatusChangeHandler([weakSelf](RowPtr const& row, bool expanded) {
    if (!weakSelf) return;
    expanded ? weakSelf->recordExpansionOfRow(row) : weakSelf->recordCollapseOfRow(row);
    if (!expanded) weakSelf->dropClosedGroupRows(row);
  });
  _table->setGroupRowExpansionHandler([weakSelf](RowPtr const& row) {
    if (weakSelf) weakSelf->makeWaitingGroupRows(row);
  });
  // Typed text can match only entries that exist as rows, so the waiting groups are filled at the
  // first non-empty text; on later keystrokes they no longer wait and the calls return at once.
  // Clearing the text removes nothing here: rows made for the filter stay until the group closes
  // or is recomputed.
  _table->setFilterTextChangeHandler([weakSelf](QString const& text) {
    if (!weakSelf || text.isEmpty()) return;
    for (auto const& group : {weakSelf->_lofRow, weakSelf->_lotRow, weakSelf->_lolRow, weakSelf->_citationsRow}) {
      weakSelf->makeWaitingGroupRows(group);
    }
  });
  auto const docStructure = structure();
  // The header cell holds the marker set itself rather than the rows, so it does not depend on the
  // group's rows having been made. The set is null when there is no document structure. Group rows
  // are left out of the filter's result count, which then covers entries only.
  auto makeGroup = [](std::shared_ptr<zd::DocumentStructure::MarkerSet> const& set) {
    auto row = std::make_shared<ZDOSXProjectSidebarStructureHeaderRowData>(true);
    row->setParticipatesInFilterResultCount(false);
    row->setRowHeight({false, kGroupRowHeight});
    row->setCells({std::make_shared<ZDOSXProjectSidebarStructureHeaderCellData>(set)});
    return row;
  };
  _tocRow = makeGroup(docStructure ? docStructure->tableOfContents() : nullptr);
  _lofRow = makeGroup(docStructure ? docStructure->listOfFigures() : nullptr);
  _lotRow = makeGroup(docStructure ? docStructure->listOfTables() : nullptr);
  _lolRow = makeGroup(docStructure ? docStructure->listOfLabels() : nullptr);
  _citationsRow = makeGroup(docStructure ? docStructure->listOfCitations() : nullptr);
  _rootRow = std::make_shared<ZDOSXProjectSidebarStructureHeaderRowData>(true);
  _table->setRootRow(_rootRow);
  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate = _jumpDelegate;
  _table->setClickHandler([weakSelf, jumpDelegate](RowPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t clickCount) {
    // reselectMarkers sets the flag while it restores a selection; without this test a background
    // refresh would move the editor to the restored entry.
    if (!weakSelf || weakSelf->_restoringSelection) return;
    auto entry = std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(cell);
    auto delegate = jumpDelegate.lock();
    // Group headers fail the cast and end here, as do clicks made after the delegate has gone. The
    // delegate is held weakly, so this view does not keep it alive.
    if (!entry || !entry->marker() || !delegate) return;
    if (clickCount == 1) {
      delegate->jumpToLocation(entry->marker(), true, {});
      delegate->synchronisePDFWithLocation(entry->marker());
    } else if (clickCount == 2) {
      delegate->switchFocusToEditor();
    }
  });
  if (docStructure) {
    _tocTreeObserverToken = docStructure->tocTreeObservable()->addObserverBlock(
        [weakSelf](std::shared_ptr<zd::DocumentStructure::TOCTree> const&) {
          if (weakSelf) weakSelf->refreshTOC();
        });
    // The helper borrows weakSelf by reference only while it runs; the stored block copies it,
    // since it outlives this function. A missing set or observable gives a null token.
    auto observe = [&weakSelf](std::shared_ptr<zd::DocumentStructure::MarkerSet> const& set,
                               void (ZDOSXProjectSidebarStructureView::*refresh)()) -> std::shared_ptr<hxc::Deferred> {
      if (!set || !set->observable()) return nullptr;
      return set->observable()->addObserverBlock([weakSelf, refresh] {
        // QPointer has no operator for member function pointers, hence the raw pointer from
        // data().
        if (weakSelf) (weakSelf.data()->*refresh)();
      });
    };
    _listOfFiguresObserverToken = observe(docStructure->listOfFigures(), &ZDOSXProjectSidebarStructureView::refreshLOF);
    _listOfTablesObserverToken = observe(docStructure->listOfTables(), &ZDOSXProjectSidebarStructureView::refreshLOT);
    _listOfLabelsObserverToken = observe(docStructure->listOfLabels(), &ZDOSXProjectSidebarStructureView::refreshLOL);
    _listOfCitationsObserverToken =
        observe(docStructure->listOfCitations(), &ZDOSXProjectSidebarStructureView::refreshCitations);
  }
  // Cleared before reloadTable below, which reads it to choose the placeholders.
  _firstParseCompleted = false;
  recomputeTOCRow();
  recomputeLOFRow();
  recomputeLOTRow();
  recomputeLOLRow();
  recomputeCitationsRow();
  reloadTable();
  // A change of appearance reloads the table with the rows it has; no group is recomputed.
  if (auto const& observable = zd::ui::AppAppearance::defaultAppearance().observable()) {
    _appAppearanceSizeScaleObservableToken = observable->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->reloadTable();
    });
  }
}

void ZDOSXProjectSidebarStructureView::documentLoadingDidComplete() {
  // Set before the reload: with it true, reloadTable takes down the progress placeholders and, if
  // no group has entries, shows the empty message in their place.
  _firstParseCompleted = true;
  reloadTable();
}

// ---- Groups ----

void ZDOSXProjectSidebarStructureView::recomputeTOCRow() {
  ++_tocRecomputations;
  _tocRow->setChildRows({});
  auto const docStructure = structure();
  if (docStructure) {
    // This is where the detail switches take effect on the markers, so it has to come before
    // tocTree() is read.
    docStructure->filterMarkersForWorkspace(_workspace);
    if (auto const tree = docStructure->tocTree(); tree && tree->root()) {
      // One counter is shared by the whole recursion, so numbers run through the tree and do not
      // restart in each section.
      uint64_t index = 1;
      _tocRow->setChildRows(childRowsForNode(tree->root(), index));
    }
  }
  expandRowAndChildrenIfPreviouslyExpanded(_tocRow);
  // The menu's check marks are fixed when it is built, so it is rebuilt with the outline that the
  // same switches shape.
  rebuildFilterSettingsMenu();
}

std::vector<ZDOSXTableRowDataPtr> ZDOSXProjectSidebarStructureView::childRowsForNode(
    std::shared_ptr<zd::DocumentStructure::TOCTree::Node> const& node, uint64_t& currentIndex) {
  std::vector<RowPtr> rows;
  if (!node) return rows;
  // Numbers rows in reading order, a parent before its children. If section A holds item X and
  // section B, and section C follows A, the numbers are A 1, X 2, B 3, C 4. A child of any other
  // marker kind gets neither a row nor a number, and everything below it is left out too. Items
  // become rows, but their own children are not followed.
  for (auto const& child : node->children()) {
    auto const& marker = child ? child->marker() : nullptr;
    if (!marker) continue;
    bool const isItem = std::dynamic_pointer_cast<zd::ItemMarker>(marker) != nullptr;
    bool const isSection = std::dynamic_pointer_cast<zd::ScopeStructureMarker>(marker) != nullptr;
    if (!isItem && !isSection) continue;
    auto row = zdStructureEntryRow(marker, hxc::String(kZDStructureKindTOC), currentIndex++);
    if (isSection) row->setChildRows(childRowsForNode(child, currentIndex));
    rows.push_back(std::move(row));
  }
  return rows;
}

void ZDOSXProjectSidebarStructureView::recomputeListRow(HeaderRowPtr const& row,
                                                        std::shared_ptr<zd::DocumentStructure::MarkerSet> const& set,
                                                        hxc::String const& kind) {
  // Starts from "not waiting"; the mark returns below only if the group stays closed and has
  // entries. A group that has become empty therefore loses the mark and leaves the table.
  _waitingGroups.erase(row.get());
  // A closed group shows only its count: its rows are made when it opens, or when the filter
  // looks for entries (a database's hundred thousand citations are rows only once opened).
  bool const filtering = _table->currentFilterText() && !_table->currentFilterText()->isEmpty();
  // Rows are made in three cases: the group is being opened through makeWaitingGroupRows, filter
  // text is present, or the outline already shows it expanded. The first needs its own test
  // because the outline may not yet report an opening group as expanded.
  if (_openingGroup != row.get() && !filtering && !_table->underlyingOutlineView()->isItemExpanded(row)) {
    row->setChildRows({});
    // Only the count is asked for, so a closed group of 100000 citations costs one set entry and
    // no rows.
    if (set && set->markerCount() != 0) _waitingGroups.insert(row.get());
    return;
  }
  std::vector<RowPtr> rows;
  if (set) {
    uint64_t index = 1;
    auto const markers = set->markers();
    rows.reserve(markers.size());
    for (auto const& marker : markers) rows.push_back(zdStructureEntryRow(marker, kind, index++));
  }
  row->setChildRows(std::move(rows));
}

bool ZDOSXProjectSidebarStructureView::groupHasEntries(RowPtr const& row) const {
  // Either half is enough: a closed group has no child rows but is marked as waiting, and would
  // vanish from the table if only rows counted. The row must not be null here, unlike in
  // groupRowsWaiting.
  return !row->childRows().empty() || _waitingGroups.contains(row.get());
}

bool ZDOSXProjectSidebarStructureView::groupRowsWaiting(RowPtr const& row) const {
  return row && _waitingGroups.contains(row.get());
}

void ZDOSXProjectSidebarStructureView::makeWaitingGroupRows(RowPtr const& row) {
  if (!groupRowsWaiting(row)) return;
  // Lets recomputeListRow past its closed-group test. It must be reset afterwards, or later
  // refreshes of this group would go on making rows while it is closed. The table of contents has
  // no branch below because it is never put in the waiting set.
  _openingGroup = row.get();
  if (row == _lofRow) {
    recomputeLOFRow();
  } else if (row == _lotRow) {
    recomputeLOTRow();
  } else if (row == _lolRow) {
    recomputeLOLRow();
  } else if (row == _citationsRow) {
    recomputeCitationsRow();
  }
  _openingGroup = nullptr;
}

void ZDOSXProjectSidebarStructureView::dropClosedGroupRows(RowPtr const& row) {
  bool const flat = row == _lofRow || row == _lotRow || row == _lolRow || row == _citationsRow;
  bool const filtering = _table->currentFilterText() && !_table->currentFilterText()->isEmpty();
  // An empty group must not be marked as waiting, since groupHasEntries would then keep a group
  // without entries in the table. While a filter is typed the rows stay, because the filter
  // searches them.
  if (!flat || filtering || row->childRows().empty()) return;
  // The children go and the waiting mark comes in the same step, so groupHasEntries stays true
  // throughout and the group keeps its place.
  row->setChildRows({});
  _waitingGroups.insert(row.get());
}

// The structure is looked up at each recompute. Without one the set is null, which empties the
// group and clears its waiting mark; the three methods below work the same way.
void ZDOSXProjectSidebarStructureView::recomputeLOFRow() {
  auto const s = structure();
  recomputeListRow(_lofRow, s ? s->listOfFigures() : nullptr, hxc::String("Figure"));
}
void ZDOSXProjectSidebarStructureView::recomputeLOTRow() {
  auto const s = structure();
  recomputeListRow(_lotRow, s ? s->listOfTables() : nullptr, hxc::String("Table"));
}
void ZDOSXProjectSidebarStructureView::recomputeLOLRow() {
  auto const s = structure();
  recomputeListRow(_lolRow, s ? s->listOfLabels() : nullptr, hxc::String("Label"));
}
void ZDOSXProjectSidebarStructureView::recomputeCitationsRow() {
  auto const s = structure();
  recomputeListRow(_citationsRow, s ? s->listOfCitations() : nullptr, hxc::String("Citation"));
}

// The recompute methods change only the row objects. These refresh methods also bring the table,
// expansion, selection and scroll position into line, so observers call these.
void ZDOSXProjectSidebarStructureView::refreshTOC() { refreshGroup(_tocRow, &ZDOSXProjectSidebarStructureView::recomputeTOCRow); }
void ZDOSXProjectSidebarStructureView::refreshLOF() { refreshGroup(_lofRow, &ZDOSXProjectSidebarStructureView::recomputeLOFRow); }
void ZDOSXProjectSidebarStructureView::refreshLOT() { refreshGroup(_lotRow, &ZDOSXProjectSidebarStructureView::recomputeLOTRow); }
void ZDOSXProjectSidebarStructureView::refreshLOL() { refreshGroup(_lolRow, &ZDOSXProjectSidebarStructureView::recomputeLOLRow); }
void ZDOSXProjectSidebarStructureView::refreshCitations() {
  refreshGroup(_citationsRow, &ZDOSXProjectSidebarStructureView::recomputeCitationsRow);
}

void ZDOSXProjectSidebarStructureView::refreshGroup(HeaderRowPtr const& row,
                                                    void (ZDOSXProjectSidebarStructureView::*recompute)()) {
  runUpdateBlockWhilePreservingTableScrollPosition([&] {
    // Read before the recompute, which replaces the selected rows. The markers are shared pointers
    // and so outlive those rows.
    auto const selected = selectedMarkers();
    // Tells whether the root's list of groups changes. Going from 3 figures to 4 reloads just that
    // group; going from 0 to 1, or from 1 to 0, adds or removes the group and needs the whole
    // table.
    bool const hadRows = groupHasEntries(row);
    (this->*recompute)();
    if (hadRows && groupHasEntries(row)) {
      _table->reloadRow(row, true);
    } else {
      reloadTable();
    }
    // Expansion comes before reselection because reselectMarkers looks only at rows the outline
    // currently lists, so an entry under a closed parent would not be found.
    expandRowAndChildrenIfPreviouslyExpanded(row);
    reselectMarkers(selected);
  });
}

void ZDOSXProjectSidebarStructureView::runUpdateBlockWhilePreservingTableScrollPosition(std::function<void()> const& block) {
  _table->saveScrollPoint();
  block();
  _table->restoreScrollPoint();
}

std::vector<std::shared_ptr<zd::Marker>> ZDOSXProjectSidebarStructureView::selectedMarkers() const {
  std::vector<std::shared_ptr<zd::Marker>> markers;
  for (auto const& row : _table->selectedRows()) {
    if (auto entry = zdStructureEntryCell(row); entry && entry->marker()) markers.push_back(entry->marker());
  }
  return markers;
}

void ZDOSXProjectSidebarStructureView::reselectMarkers(std::vector<std::shared_ptr<zd::Marker>> const& markers) {
  if (markers.empty()) return;
  auto* outline = _table->underlyingOutlineView();
  std::vector<size_t> indexes;
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    auto entry = zdStructureEntryCell(outline->itemAtRow(i));
    if (!entry || !entry->marker()) continue;
    for (auto const& marker : markers) {
      // Identity is tried first, then equivalence, since a new parse may deliver new marker
      // objects for the same entries.
      if (marker == entry->marker() || marker->equivalentToMarker(entry->marker())) {
        indexes.push_back(i);
        // Stops at the first match, so a row that matches two of the old markers is listed once.
        break;
      }
    }
  }
  // The same entries, made anew: selecting them again is no click.
  _restoringSelection = true;
  outline->selectRowIndexes(indexes, false);
  _restoringSelection = false;
}

void ZDOSXProjectSidebarStructureView::reloadTable() {
  std::vector<RowPtr> groups;
  // This list fixes the order of the groups in the table; groups without entries are left out.
  for (auto const& row : {_tocRow, _lofRow, _lotRow, _lolRow, _citationsRow}) {
    if (groupHasEntries(row)) groups.push_back(row);
  }
  // Read before the vector is moved into the root row, after which it can no longer be relied on.
  bool const anyEntries = !groups.empty();
  _rootRow->setChildRows(std::move(groups));
  // Each whole reload records the flat groups as collapsed, so the expansion pass does not open
  // them. Only the table of contents is opened below, as far as its own records allow.
  for (auto const& row : {_lofRow, _lotRow, _lolRow, _citationsRow}) _currentlyCollapsedRows[keyForRow(row)] = true;
  _table->reloadData();
  expandRowAndChildrenIfPreviouslyExpanded(_tocRow);
  // The large placeholder goes when the parse is done or as soon as there is anything to show.
  // This call reveals the container, which is why the next test reads isHidden() again. Entries
  // that arrive in mid-parse give the table with the mini placeholder; a finished parse without
  // entries gives the empty message alone.
  if (_tableContainer->isHidden() && (_firstParseCompleted || anyEntries)) hideFirstParseWaitLargePlaceholder();
  if (!_tableContainer->isHidden()) {
    anyEntries ? hideBlankStructurePlaceholder() : showBlankStructurePlaceholder();
    if (_firstParseCompleted) {
      if (_firstParseWaitMiniPlaceholderTile->active()) hideFirstParseWaitMiniPlaceholder();
    } else if (!_firstParseWaitMiniPlaceholderTile->active()) {
      showFirstParseWaitMiniPlaceholder();
    }
  }
}

// ---- Collapse memory ----

hxc::String ZDOSXProjectSidebarStructureView::keyForRow(RowPtr const& row) const {
  if (!row) return hxc::String();
  for (auto const& group : {_tocRow, _lofRow, _lotRow, _lolRow, _citationsRow}) {
    if (row == group) {
      // Groups are keyed by their address as decimal text, which is stable because the group rows
      // are not replaced after setupTable.
      return hxc::String(std::to_string(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(row.get()))));
    }
  }
  // Entry rows are remade on refresh, so their address would be useless as a memory; the title
  // carries over. Entries with the same title share one record: collapsing one section called
  // "Results" marks every other entry of that title as collapsed.
  if (auto entry = zdStructureEntryCell(row); entry && entry->marker()) return entry->marker()->title();
  return hxc::String();
}

void ZDOSXProjectSidebarStructureView::recordCollapseOfRow(RowPtr const& row) {
  hxc::String const key = keyForRow(row);
  // Being in the map is what means collapsed; readers test for the key and not for the stored
  // value, and expansion erases it. Rows with an empty key are not recorded.
  if (key.length() != 0 && !_currentlyCollapsedRows.count(key)) _currentlyCollapsedRows[key] = true;
}

void ZDOSXProjectSidebarStructureView::recordExpansionOfRow(RowPtr const& row) {
  hxc::String const key = keyForRow(row);
  if (key.length() != 0) _currentlyCollapsedRows.erase(key);
}

// A single collapsed or keyless row anywhere below makes the answer false, leaves included.
bool ZDOSXProjectSidebarStructureView::subtreeOpensWhole(RowPtr const& row) const {
  hxc::String const key = keyForRow(row);
  if (key.length() == 0 || _currentlyCollapsedRows.count(key)) return false;
  for (auto const& child : row->childRows()) {
    if (!subtreeOpensWhole(child)) return false;
  }
  return true;
}

void ZDOSXProjectSidebarStructureView::expandRowAndChildrenIfPreviouslyExpanded(RowPtr const& row) {
  hxc::String const key = keyForRow(row);
  // Stops at a collapsed row without visiting its children, whose own records stay as they are for
  // when it opens again.
  if (key.length() == 0 || _currentlyCollapsedRows.count(key)) return;
  // Each expansion lays the outline out again: a subtree that opens whole opens in one pass.
  if (subtreeOpensWhole(row)) {
    _table->expandRow(row, true);
    return;
  }
  // Mixed case: open this row alone, then treat each child by its own record. With A open and B
  // collapsed under the table of contents, the group opens singly, A opens in one pass if nothing
  // below it is collapsed, and B stays shut.
  _table->expandRow(row, false);
  for (auto const& child : row->childRows()) expandRowAndChildrenIfPreviouslyExpanded(child);
}

// ---- Copying ----

QString ZDOSXProjectSidebarStructureView::clipboardTextForPressedEntry(EntryCellPtr const& pressed) const {
  std::vector<std::shared_ptr<zd::Marker>> markers;
  bool pressedIsSelected = false;
  // A press on a selected entry copies the whole selection, a press elsewhere only the pressed
  // entry. With A and B selected, pressing B gives A and B on two lines, while pressing C gives C
  // alone.
  for (auto const& row : _table->selectedRows()) {
    auto entry = zdStructureEntryCell(row);
    if (!entry) continue;
    // Compares the cell objects, not the markers, so another row with an equivalent marker does
    // not count as the pressed one.
    if (entry == pressed) pressedIsSelected = true;
    if (entry->marker()) markers.push_back(entry->marker());
  }
  if (!pressedIsSelected) {
    markers.clear();
    if (pressed && pressed->marker()) markers.push_back(pressed->marker());
  }
  hxc::String text;
  for (auto const& marker : markers) {
    // The newline is a separator, added only once there is text, so the result neither starts nor
    // ends with one of its own, and empty pieces at the start leave no blank lines.
    if (text.length() != 0) text.appendString(hxc::String("\n"));
    hxc::String piece;
    if (auto section = std::dynamic_pointer_cast<zd::ScopeStructureMarker>(marker)) piece = section->stringRepresentation();
    // Entries that are not sections, and sections whose representation is empty, fall back to the
    // title.
    if (piece.length() == 0) piece = marker->title();
    text.appendString(piece);
  }
  return zdui::appkit::toQString(text);
}

void ZDOSXProjectSidebarStructureView::copyRowToClipboardPressed(EntryCellPtr const& pressed) {
  zdui::appkit::Pasteboard::setString(clipboardTextForPressedEntry(pressed));
}

// ---- The detail filter ----

void ZDOSXProjectSidebarStructureView::rebuildFilterSettingsMenu() {
  QMenu* menu = _utilityBar->settingsMenu();
  menu->clear();
  auto* heading = menu->addAction(QStringLiteral("Choose the level of detail..."));
  heading->setEnabled(false);
  auto const [subSections, subSubSections, paragraphs] = currentSwitches();
  QPointer<ZDOSXProjectSidebarStructureView> weakSelf(this);
  auto addSwitch = [&](QString const& title, int tag, bool on) {
    // Indented one level under the heading.
    auto* action = menu->addAction(QStringLiteral("    ") + title);
    action->setData(tag);
    action->setCheckable(true);
    action->setChecked(on);
    action->setEnabled(true);
    action->setStatusTip(on ? QStringLiteral("on") : QStringLiteral("off"));
    // Qt emits triggered on activation, not from setChecked, so filling in the check marks above
    // does not change the workspace.
    QObject::connect(action, &QAction::triggered, this, [weakSelf, tag] {
      if (weakSelf) weakSelf->outlineConfigurationMenuClicked(tag);
    });
  };
  addSwitch(QStringLiteral("Show subsections"), kTagSubSections, subSections);
  addSwitch(QStringLiteral("Show subsubsections"), kTagSubSubSections, subSubSections);
  addSwitch(QStringLiteral("Show paragraphs"), kTagParagraphs, paragraphs);
}

void ZDOSXProjectSidebarStructureView::outlineConfigurationMenuClicked(int tag) {
  // Only the workspace is written here. The outline follows through the workspace observer and
  // workspaceChanged, which compares the switches.
  if (!_workspace) return;
  auto& w = *_workspace;
  switch (tag) {
    case kTagSubSections:
      w.setShowSubSectionsInOutline(!w.showSubSectionsInOutline());
      if (!w.showSubSectionsInOutline()) w.setShowSubSubSectionsInOutline(false);
      break;
    case kTagSubSubSections:
      // Subsubsections can be switched on only while subsections are shown; otherwise the click
      // writes off.
      if (w.showSubSectionsInOutline()) {
        w.setShowSubSubSectionsInOutline(!w.showSubSubSectionsInOutline());
      } else {
        w.setShowSubSubSectionsInOutline(false);
      }
      if (!w.showSubSectionsInOutline()) w.setShowParagraphsInOutline(false);
      break;
    case kTagParagraphs:
      // Paragraphs depend on subsubsections in the same way: with those hidden, a click leaves
      // paragraphs off.
      if (w.showSubSubSectionsInOutline()) {
        w.setShowParagraphsInOutline(!w.showParagraphsInOutline());
      } else {
        w.setShowParagraphsInOutline(false);
      }
      break;
    default:
      break;
  }
}

// ---- Placeholders ----

void ZDOSXProjectSidebarStructureView::showFirstParseWaitLargePlaceholder() {
  if (!_firstParseWaitLargePlaceholder) {
    _firstParseWaitLargePlaceholder = new ZDOSXPlaceholderView(bounds());
    _firstParseWaitLargePlaceholder->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    // A copy, so the changed scale applies to the second message and not to the default
    // appearance.
    auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
    hint.scale = 0;
    _firstParseWaitLargePlaceholder->setMessages(
        {ZDPlaceholderMessage::withProgressIndicatorAndTitle(QStringLiteral("Analysing document..."),
                                                             zd::PlaceholderMessageAppearance::defaultAppearance()),
         ZDPlaceholderMessage::withTitle(QStringLiteral("Your document is being parsed to extract list of contents."), hint)});
    addSubview(_firstParseWaitLargePlaceholder);
  }
  _tableContainer->setHidden(true);
  _firstParseWaitLargePlaceholder->setHidden(false);
}

void ZDOSXProjectSidebarStructureView::hideFirstParseWaitLargePlaceholder() {
  _tableContainer->setHidden(false);
  if (_firstParseWaitLargePlaceholder) {
    _firstParseWaitLargePlaceholder->setHidden(true);
    _firstParseWaitLargePlaceholder->removeFromSuperview();
    // deleteLater leaves the deletion to the event loop, so the QPointer would not be null yet.
    // Clearing it by hand lets a later show build a new view and a repeated hide skip this block.
    _firstParseWaitLargePlaceholder->deleteLater();
    _firstParseWaitLargePlaceholder = nullptr;
  }
}

void ZDOSXProjectSidebarStructureView::showFirstParseWaitMiniPlaceholder() {
  if (!_firstParseWaitMiniPlaceholder) {
    _firstParseWaitMiniPlaceholder = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 10, 10));
    _firstParseWaitMiniPlaceholder->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
    appearance.horizontalTextAlignment = 1;
    appearance.arrangement = 2;
    appearance.scale = 0;
    _firstParseWaitMiniPlaceholder->setMessages(
        {ZDPlaceholderMessage::withProgressIndicatorAndTitle(QStringLiteral("Analysing document..."), appearance)});
    _tableContainer->updatePayloadOfTile(_firstParseWaitMiniPlaceholderTile.get(), _firstParseWaitMiniPlaceholder);
  }
  _firstParseWaitMiniPlaceholderTile->setActive(true);
  // Changes to a tile's payload or active state are followed by retile() throughout these methods,
  // so that the container lays out the new set of tiles.
  _tableContainer->retile();
}

void ZDOSXProjectSidebarStructureView::hideFirstParseWaitMiniPlaceholder() {
  // The tile lets go of its payload before the view is removed and deleted, so it is not left
  // pointing at a dead view.
  _tableContainer->updatePayloadOfTile(_firstParseWaitMiniPlaceholderTile.get(), nullptr);
  if (_firstParseWaitMiniPlaceholder) {
    _firstParseWaitMiniPlaceholder->removeFromSuperview();
    _firstParseWaitMiniPlaceholder->deleteLater();
    _firstParseWaitMiniPlaceholder = nullptr;
  }
  _firstParseWaitMiniPlaceholderTile->setActive(false);
  _tableContainer->retile();
}

void ZDOSXProjectSidebarStructureView::showBlankStructurePlaceholder() {
  if (!_blankStructurePlaceholder) {
    _blankStructurePlaceholder = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 10, 10));
    _blankStructurePlaceholder->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
    hint.scale = 0;
    _blankStructurePlaceholder->setMessages(
        {ZDPlaceholderMessage::withTitle(QStringLiteral("Table of Contents Empty"),
                                         zd::PlaceholderMessageAppearance::defaultAppearance()),
         ZDPlaceholderMessage::withTitle(
             QStringLiteral("No structure markers such as sections and subsections have been defined in this document."),
             hint)});
    _tableContainer->updatePayloadOfTile(_blankStructurePlaceholderTile.get(), _blankStructurePlaceholder);
  }
  // The message and the table take turns: one tile is made inactive, the other active, and the
  // active one is named main tile before the layout is redone.
  _tableTile->setActive(false);
  _blankStructurePlaceholderTile->setActive(true);
  _tableContainer->designateTileAsMainTile(_blankStructurePlaceholderTile, hxc::Size(0, 10));
  _tableContainer->retile();
}

void ZDOSXProjectSidebarStructureView::hideBlankStructurePlaceholder() {
  // Runs on each reload with entries, even if no message was ever shown, because this is also the
  // method that activates the table tile, which the constructor leaves inactive.
  _tableContainer->updatePayloadOfTile(_blankStructurePlaceholderTile.get(), nullptr);
  if (_blankStructurePlaceholder) {
    _blankStructurePlaceholder->removeFromSuperview();
    _blankStructurePlaceholder->deleteLater();
    _blankStructurePlaceholder = nullptr;
  }
  _tableTile->setActive(true);
  _blankStructurePlaceholderTile->setActive(false);
  _tableContainer->designateTileAsMainTile(_tableTile, hxc::Size(0, 10));
  _tableContainer->retile();
}
