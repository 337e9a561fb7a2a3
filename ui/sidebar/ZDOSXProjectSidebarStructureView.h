// ZDOSXProjectSidebarStructureView: the Structure tab of the Contents pane: the project's
// document structure as five groups (table of contents, figures, tables, labels, citations),
// each shown only while it has entries. The table of contents nests sectioning entries to the
// depth the project's detail switches allow; the other groups are flat. A click moves the editor
// to the entry (recorded in the history) and syncs the viewer; a double click, Return, Enter or
// Space focus the editor. Entries copy to the clipboard as text; collapsed rows are remembered
// (by group, and by title for entries) for the life of the view. While the first parse runs a
// placeholder with a progress indicator shows; an empty structure shows a placeholder message.
//
// A refresh recomputes only the group that changed and reloads only that group (the whole table
// when a group appears or disappears), keeping the scroll position and the selected entries. A
// change of the project record rebuilds the table of contents only when a detail switch
// changed. The entry under the editor's caret is lit through the view's cursor tracker, which
// asks only the entries on screen.
//
// The flat groups' entries become rows when a group opens, or when the filter field has text,
// and a closed group gives its rows back: a closed group shows only its count, so what the view
// holds follows what is open, not a database's length.
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "core/commands/DocumentStructure.h"
#include "core/commands/ProjectMetadata.h"
#include "core/workspace/Workspace.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureCells.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class ZDOSXProjectSidebarStructureView : public ZDOSXView {
public:
  using RowPtr = ZDOSXTableRowDataPtr;
  using HeaderRowPtr = std::shared_ptr<ZDOSXProjectSidebarStructureHeaderRowData>;
  using EntryCellPtr = std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData>;

  static constexpr double kSingleRowHeight = 22;
  static constexpr double kGroupRowHeight = 24;
  // The detail menu's tags.
  static constexpr int kTagSubSections = 3;
  static constexpr int kTagSubSubSections = 2;
  static constexpr int kTagParagraphs = 1;

  ZDOSXProjectSidebarStructureView(hxc::Rect const& frame, std::shared_ptr<zd::Workspace> workspace,
                                   std::shared_ptr<zd::ProjectMetadata> metadata,
                                   std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate);
  ~ZDOSXProjectSidebarStructureView() override;

  void documentLoadingDidComplete();

  void reloadTable();
  void refreshTOC();
  void refreshLOF();
  void refreshLOT();
  void refreshLOL();
  void refreshCitations();
  void recomputeTOCRow();
  void recomputeLOFRow();
  void recomputeLOTRow();
  void recomputeLOLRow();
  void recomputeCitationsRow();
  [[nodiscard]] std::vector<RowPtr> childRowsForNode(std::shared_ptr<zd::DocumentStructure::TOCTree::Node> const& node,
                                                     uint64_t& currentIndex);
  void expandRowAndChildrenIfPreviouslyExpanded(RowPtr const& row);
  void recordExpansionOfRow(RowPtr const& row);
  void recordCollapseOfRow(RowPtr const& row);
  void runUpdateBlockWhilePreservingTableScrollPosition(std::function<void()> const& block);
  // The text put on the clipboard for the pressed entry (with the selection, as the rules say).
  [[nodiscard]] QString clipboardTextForPressedEntry(EntryCellPtr const& pressed) const;
  void copyRowToClipboardPressed(EntryCellPtr const& pressed);
  void rebuildFilterSettingsMenu();
  void outlineConfigurationMenuClicked(int tag);

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXProjectSidebarStructureUtilityBar* utilityBar() const { return _utilityBar; }
  [[nodiscard]] ZDOSXTessellation* tableContainer() const { return _tableContainer; }
  [[nodiscard]] HeaderRowPtr const& tocRow() const { return _tocRow; }
  [[nodiscard]] HeaderRowPtr const& lofRow() const { return _lofRow; }
  [[nodiscard]] HeaderRowPtr const& lotRow() const { return _lotRow; }
  [[nodiscard]] HeaderRowPtr const& lolRow() const { return _lolRow; }
  [[nodiscard]] HeaderRowPtr const& citationsRow() const { return _citationsRow; }
  [[nodiscard]] ZDOSXPlaceholderView* firstParseWaitLargePlaceholder() const { return _firstParseWaitLargePlaceholder; }
  [[nodiscard]] ZDOSXPlaceholderView* firstParseWaitMiniPlaceholder() const { return _firstParseWaitMiniPlaceholder; }
  [[nodiscard]] ZDOSXPlaceholderView* blankStructurePlaceholder() const { return _blankStructurePlaceholder; }
  [[nodiscard]] bool firstParseCompleted() const { return _firstParseCompleted; }
  [[nodiscard]] std::map<hxc::String, bool> const& currentlyCollapsedRows() const { return _currentlyCollapsedRows; }
  [[nodiscard]] std::shared_ptr<ZDProjectSidebarCursorTracker> const& cursorTracker() const { return _cursorTracker; }
  // How many times the table of contents was recomputed (a switch-free record change costs none).
  [[nodiscard]] uint64_t tocRecomputations() const { return _tocRecomputations; }
  // Whether a group is in the table: it has entries, made as rows or waiting for it to open.
  [[nodiscard]] bool groupHasEntries(RowPtr const& row) const;
  // Whether the group (figures, tables, labels, citations) has entries whose rows are not made:
  // it is closed and no filter is typed.
  [[nodiscard]] bool groupRowsWaiting(RowPtr const& row) const;
  // The collapse memory's key of a row; empty for none.
  [[nodiscard]] hxc::String keyForRow(RowPtr const& row) const;

  void showFirstParseWaitLargePlaceholder();
  void hideFirstParseWaitLargePlaceholder();
  void showFirstParseWaitMiniPlaceholder();
  void hideFirstParseWaitMiniPlaceholder();
  void showBlankStructurePlaceholder();
  void hideBlankStructurePlaceholder();

private:
  void setupTable();
  void workspaceChanged();
  void refreshGroup(HeaderRowPtr const& row, void (ZDOSXProjectSidebarStructureView::*recompute)());
  // Makes the rows of a group whose rows wait (it is opening, or the filter needs them).
  void makeWaitingGroupRows(RowPtr const& row);
  // A flat group that closes while no filter is typed gives its rows back.
  void dropClosedGroupRows(RowPtr const& row);
  void recomputeListRow(HeaderRowPtr const& row, std::shared_ptr<zd::DocumentStructure::MarkerSet> const& set,
                        hxc::String const& kind);
  [[nodiscard]] std::shared_ptr<zd::DocumentStructure> structure() const;
  [[nodiscard]] std::vector<std::shared_ptr<zd::Marker>> selectedMarkers() const;
  void reselectMarkers(std::vector<std::shared_ptr<zd::Marker>> const& markers);
  [[nodiscard]] std::tuple<bool, bool, bool> currentSwitches() const;
  // Whether the row and everything below it would be opened by the expansion pass.
  [[nodiscard]] bool subtreeOpensWhole(RowPtr const& row) const;

  std::shared_ptr<zd::Workspace> _workspace;
  std::shared_ptr<zd::ProjectMetadata> _metadata;
  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  std::shared_ptr<ZDProjectSidebarCursorTracker> _cursorTracker;
  ZDOSXTessellation* _tableContainer;
  ZDOSXTableView* _table;
  ZDOSXProjectSidebarStructureUtilityBar* _utilityBar;
  ZDOSXTilePtr _tableTile;
  std::shared_ptr<ZDOSXTileWithBackingView> _firstParseWaitMiniPlaceholderTile;
  ZDOSXTilePtr _blankStructurePlaceholderTile;
  QPointer<ZDOSXPlaceholderView> _firstParseWaitLargePlaceholder;
  QPointer<ZDOSXPlaceholderView> _firstParseWaitMiniPlaceholder;
  QPointer<ZDOSXPlaceholderView> _blankStructurePlaceholder;
  HeaderRowPtr _rootRow;
  HeaderRowPtr _tocRow, _lofRow, _lotRow, _lolRow, _citationsRow;
  std::shared_ptr<hxc::Deferred> _tocTreeObserverToken, _workspaceToken, _listOfFiguresObserverToken,
      _listOfTablesObserverToken, _listOfLabelsObserverToken, _listOfCitationsObserverToken,
      _appAppearanceSizeScaleObservableToken;
  std::map<hxc::String, bool> _currentlyCollapsedRows;
  // The flat groups with entries but no rows, and the one being opened.
  std::set<ZDOSXTableRowData const*> _waitingGroups;
  ZDOSXTableRowData const* _openingGroup = nullptr;
  bool _firstParseCompleted = false;
  bool _restoringSelection = false;
  std::tuple<bool, bool, bool> _lastSwitches{false, false, false};
  uint64_t _tocRecomputations = 0;
};
