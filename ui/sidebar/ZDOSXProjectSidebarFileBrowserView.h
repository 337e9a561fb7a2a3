// ZDOSXProjectSidebarFileBrowserView: the sidebar's Files pane. It shows the folder of the
// project's root file as a lazily listed tree (a folder is listed when its row expands), marks
// the root file, its output PDF, the folders and files that hold project documents and the
// intermediate folder ".zendritmp", and carries out what the rows ask for: create, rename,
// duplicate, move (by dragging rows), move to the desktop trash, import (files dragged in from
// outside), snapshots, copying a path, revealing an item and opening it.
//
// Every file operation checks its names (no empty name, no "." or "..", no "/" or NUL: nothing
// lands outside the folder it was meant for), never replaces an existing item unasked, refuses
// to rename or move the root file and the project folder, and reports its failures in one alert.
// Deleting always goes to the desktop trash. Renamed or moved items that are open as documents
// follow through the host.
//
// The browser reaches the project window through a ZDFileBrowserHost it holds weakly; when the
// host is gone, operations do nothing. Listed folders are watched; a burst of outside changes
// reloads the tree once (at most once per 100 ms), keeping the expanded folders and the selection.
//
// Threads: the main thread.
#pragma once

#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/filesystems/FileSystem.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDFileBrowserHost.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileItemCells.h"

class ZDOSXPlaceholderView;
class ZDOSXFileBrowserSheet;
class ZDOSXProjectSidebarFileBrowserCreateMenuManager;
class ZDOSXProjectSidebarFileBrowserUtilityBar;

class ZDOSXProjectSidebarFileBrowserView : public ZDOSXView {
public:
  using Item = std::shared_ptr<zd::FileSystemItem>;
  using Error = std::shared_ptr<hxc::BaseError<>>;
  using RowPtr = ZDOSXTableRowDataPtr;
  using FileRowPtr = std::shared_ptr<ZDOSXProjectSidebarFileItemRowData>;

  static constexpr double kSingleRowHeight = 22;
  static constexpr int kReloadCoalescingMilliseconds = 100;

  ZDOSXProjectSidebarFileBrowserView(hxc::Rect const& frame, std::weak_ptr<ZDFileBrowserHost> host);
  ~ZDOSXProjectSidebarFileBrowserView() override;

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXProjectSidebarFileBrowserUtilityBar* utilityBar() const { return _utilityBar; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] QString placeholderTitle() const { return _placeholderTitle; }
  [[nodiscard]] Item rootItem() const { return _rootItem; }
  [[nodiscard]] FileRowPtr const& rootItemRow() const { return _rootItemRow; }
  // The sheet currently asking for a name, or null.
  [[nodiscard]] ZDOSXFileBrowserSheet* currentSheet() const { return _currentSheet; }
  // How many times the whole tree was reloaded (for the reload-once guarantee).
  [[nodiscard]] uint64_t reloadCount() const { return _reloadCount; }
  // A reload held while a context menu of the list is open (its rows must stay under it); it
  // runs once the menu has closed and its command has run.
  [[nodiscard]] bool reloadWaitsForMenu() const { return _reloadWaitsForMenu || _rootUpdateWaitsForMenu; }

  // The project finished loading / the project record changed / take the host's root item.
  void documentLoadingDidComplete() { updateRootItem(); }
  void potentialRootItemUpdate();
  void updateRootItem();
  // Placeholder (no folder access, or the file system is gone) or tree.
  void updateTableForRootItem();

  [[nodiscard]] std::vector<RowPtr> childRowsForItem(Item const& folder);
  void reloadTable();
  void reloadRow(RowPtr const& row);
  void recordExpansionOfRow(RowPtr const& row);
  void recordCollapseOfRow(RowPtr const& row);
  void expandRowAndChildrenIfPreviouslyExpanded(RowPtr const& row);
  // The shown row of the item with that identifier, or null.
  [[nodiscard]] RowPtr rowForItemIdentifier(hxc::String const& identifier);
  void selectRow(RowPtr const& row);
  [[nodiscard]] Item selectedItem() const;

  [[nodiscard]] bool isItemDeletable(Item const& item) const;
  [[nodiscard]] bool isProjectFolderItem(Item const& item) const;
  [[nodiscard]] static bool isHandledDocumentExtension(hxc::String const& extension);
  // Null for a name a new or renamed item may take inside a folder; otherwise why not.
  [[nodiscard]] static Error checkItemName(hxc::String const& name);

  // ---- Creating ----
  void createItemInCurrentlySelectedFolderOfType(int32_t itemType);
  void createItemInFolder(Item const& folder, int32_t itemType);
  // What the sheet's OK does: creates the item or alerts why not. Answers the error shown.
  Error createItemNamed(Item const& folder, hxc::String const& name, int32_t itemType);

  // ---- Row actions ----
  void renameItemOfRow(RowPtr const& row, std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> const& cell);
  Error renameItem(std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> const& cell, hxc::String const& name);
  void duplicateItemOfRow(RowPtr const& row, Item const& item);
  Error duplicateItem(Item const& item);
  void moveItemOfRowToTrash(RowPtr const& row, Item const& item);
  Error moveItemToTrash(Item const& item);
  void copyFullPathOfItem(Item const& item);
  void revealItem(Item const& item);
  void createNewTabForItem(Item const& item);
  void openItemInNewWindow(Item const& item);
  void insertItemIntoEditor(Item const& item);
  // What a double-click (or Return) on a file's row does: a file of the project shows in the
  // editor, another document opens in a window of its own, any other file in the desktop's
  // program for it (a failure is alerted). Folders are left to the outline's own expansion.
  void openItemOfCell(std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> const& cell);

  // ---- Moving rows inside the tree ----
  // Whether a dragged row may be dropped onto the target row: never the project folder or the
  // root file, never onto itself or below itself.
  [[nodiscard]] bool dropOfRowIsRefused(RowPtr const& dragged, RowPtr const& target) const;
  // Moves the item into the folder (or, for a file, the folder that holds it). A drop onto the
  // item's own folder does nothing and answers null.
  Error moveItemIntoFolderOfTarget(Item const& item, Item const& target, bool targetIsFolder);
  // Move To…: a folder panel, then the move into the folder chosen (on the item's file system).
  void moveItemToChosenFolder(Item const& item);

  // ---- Import and snapshots ----
  // Whether a dragged entry may be imported: plain, visible names, reached through no linked folder.
  [[nodiscard]] static bool importEntryIsAcceptable(ZDTableIncomingDraggedPath const& entry);
  // Whether every dragged file is (or is inside) one of the table's own dragged rows: such a drag
  // is a move of those rows, handled by the rows' drop, and is never imported again.
  [[nodiscard]] bool dropComesFromOwnRows(std::vector<ZDTableIncomingDraggedPath> const& paths) const;
  // One import: its size, how far it is and what failed. The copies write `done` and
  // `failures` on a worker; the main thread reads them.
  struct ImportJob {
    size_t total = 0;
    std::atomic<size_t> done{0};
    std::mutex mutex;
    std::vector<hxc::String> failures; // guarded by mutex
  };
  // Copies the dropped files into the folder (keeping the dragged folders' structure), never
  // over an existing item; on the local disk the copies run on a worker. Null when the import
  // started; failures are alerted together when it ends ("3 of 10 files not copied: ...").
  Error importDraggedFileSystemPaths(std::vector<ZDTableIncomingDraggedPath> const& paths, Item const& parent);
  [[nodiscard]] int importsInProgress() const { return _importsInProgress; }
  // The latest import (null before the first): `done` of `total` copied so far.
  [[nodiscard]] std::shared_ptr<ImportJob> currentImport() const { return _currentImport; }
  [[nodiscard]] static hxc::String zendriSnapshotsDirectoryName() { return "ZendriSnapshots"; }
  Error createZendriSnapshotsDirectoryForRoot();
  // A new snapshot's path; never the path of an existing item (a second snapshot within the
  // same second gets " 2", " 3" ... after the time).
  [[nodiscard]] hxc::String snapshotPathForPath(hxc::String const& path);
  void createSnapshotFormItem(Item const& item);
  // The time text of snapshot names ("%Y-%m-%d at %H.%M.%S"); tests fix it.
  void setTimeTextProvider(std::function<hxc::String()> provider) { _timeTextProvider = std::move(provider); }

  // ---- Folder access ----
  void ssbSolicitationButtonPressed();

private:
  [[nodiscard]] std::shared_ptr<ZDFileBrowserHost> lockedHost() const;
  [[nodiscard]] std::shared_ptr<zd::FileSystem> fileSystemForItem(Item const& item) const;
  [[nodiscard]] Item folderOfRowForDrop(RowPtr const& row) const;
  void setupTable();
  void showPlaceholder(QString const& title, QString const& hint, bool withGrantButton);
  void hidePlaceholder();
  void watchFolder(Item const& folder, std::shared_ptr<zd::FileSystem> const& fileSystem);
  void folderContentsChanged();
  void alertFailure(hxc::String const& title, hxc::String const& text);
  void itemMoved(Item const& from, Item const& to);
  // A description of the failure, or nothing when the file was copied. Any thread.
  [[nodiscard]] static std::optional<hxc::String> importOneFile(std::shared_ptr<zd::FileSystem> const& fileSystem,
                                                                std::shared_ptr<zd::FileSystem> const& localFileSystem,
                                                                Item const& source, hxc::String const& destination);
  void finishImport(std::shared_ptr<ImportJob> const& job);

  std::weak_ptr<ZDFileBrowserHost> _host;
  Item _rootItem;
  ZDOSXTableView* _table = nullptr;
  ZDOSXProjectSidebarFileBrowserUtilityBar* _utilityBar = nullptr;
  std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> _createMenuManager;
  ZDOSXPlaceholderView* _placeholderView = nullptr;
  QString _placeholderTitle;
  FileRowPtr _rootItemRow;
  std::map<hxc::String, bool> _currentlyExpandedFolderItems;
  ZDOSXFileBrowserSheet* _currentSheet = nullptr;
  std::function<hxc::String()> _timeTextProvider;
  // The watchers of listed folders, by folder identifier, with their observer tokens.
  std::map<hxc::String, std::pair<std::shared_ptr<zd::FileSystem::FolderWatcher>, std::shared_ptr<hxc::Deferred>>>
      _watchers;
  // Keeps the view told of folder grants (only in the sandbox).
  std::shared_ptr<hxc::Deferred> _urlRegistrationToken;
  QTimer _reloadTimer;
  uint64_t _reloadCount = 0;
  bool _reloadWaitsForMenu = false;
  bool _rootUpdateWaitsForMenu = false;
  // True (and the change held, then made by `again` once the menu has closed) while a context
  // menu of the list is open.
  bool _heldByOpenMenu(bool ZDOSXProjectSidebarFileBrowserView::*waiting, void (ZDOSXProjectSidebarFileBrowserView::*again)());
  bool _restoringSelection = false;
  int _importsInProgress = 0;
  std::shared_ptr<ImportJob> _currentImport;
};
