#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <iostream>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"

void ZDFileBrowserHost::revealItem(hxc::String const& localDiskPath) {
  if (auto error = zdui::appkit::revealFile(zdui::appkit::toQString(localDiskPath))) {
    alert("Cannot show the item in the file manager.", error->message);
  }
}

ZDOSXProjectSidebarFileBrowserView::ZDOSXProjectSidebarFileBrowserView(hxc::Rect const& frame,
                                                                       std::weak_ptr<ZDFileBrowserHost> host)
    : ZDOSXView(frame), _host(std::move(host)), _timeTextProvider([] { return hxc::currentTimeAsFilePathSafeString(); }) {
  if (auto locked = lockedHost()) _rootItem = locked->rootItem();
  _createMenuManager = std::make_shared<ZDOSXProjectSidebarFileBrowserCreateMenuManager>();
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  _createMenuManager->setCreateNewItemRequestHandler([weakSelf](Item const&, int32_t type) {
    if (weakSelf) weakSelf->createItemInCurrentlySelectedFolderOfType(type);
  });
  _utilityBar = new ZDOSXProjectSidebarFileBrowserUtilityBar(hxc::Rect(0, 0, 10, 10), _createMenuManager);
  _table = new ZDOSXTableView(bounds(), nullptr, _utilityBar);
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_table);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("File Browser Table"));
  _reloadTimer.setSingleShot(true);
  _reloadTimer.setInterval(kReloadCoalescingMilliseconds);
  // In the sandbox a grant made anywhere may open the root file's folder: the tree replaces the
  // no-access placeholder once the project reports the folder accessible. Registrations may be
  // told of on any thread: only a hop to the main queue here.
  if (ZDOSXSSBUtils::sandboxed()) {
    if (auto observable = zd::LocalSharedFileSystem::urlRegistrationObservable()) {
      _urlRegistrationToken = observable->addObserverBlock([weakSelf](hxc::String) {
        QMetaObject::invokeMethod(
            qApp,
            [weakSelf] {
              if (weakSelf) weakSelf->updateTableForRootItem();
            },
            Qt::QueuedConnection);
      });
    }
  }
  QObject::connect(&_reloadTimer, &QTimer::timeout, this, [this] { reloadTable(); });
  setupTable();
}

ZDOSXProjectSidebarFileBrowserView::~ZDOSXProjectSidebarFileBrowserView() {
  _urlRegistrationToken.reset();
  _watchers.clear();
  delete _currentSheet;
}

std::shared_ptr<ZDFileBrowserHost> ZDOSXProjectSidebarFileBrowserView::lockedHost() const { return _host.lock(); }

std::shared_ptr<zd::FileSystem> ZDOSXProjectSidebarFileBrowserView::fileSystemForItem(Item const& item) const {
  auto host = lockedHost();
  if (!host || !item) return nullptr;
  return host->fileSystemByIdentifier(item->fileSystemIdentifier);
}

void ZDOSXProjectSidebarFileBrowserView::potentialRootItemUpdate() {
  auto host = lockedHost();
  if (!host) return;
  auto const item = host->rootItem();
  if (item && (!_rootItem || _rootItem->identifier() != item->identifier())) updateRootItem();
}

void ZDOSXProjectSidebarFileBrowserView::updateRootItem() {
  if (auto host = lockedHost()) _rootItem = host->rootItem();
  updateTableForRootItem();
}

void ZDOSXProjectSidebarFileBrowserView::setupTable() {
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  _table->setCellViewGenerator([weakSelf](RowPtr const& row, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    auto fileCell = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemCellData>(cell);
    if (!weakSelf || !fileCell || !fileCell->item()) return new ZDOSXTableCellView();
    if (fileCell->isFolder()) {
      auto manager = std::make_shared<ZDOSXProjectSidebarFileBrowserCreateMenuManager>();
      manager->setCreateNewItemRequestHandler([weakSelf](Item const& folder, int32_t type) {
        if (weakSelf) weakSelf->createItemInFolder(folder, type);
      });
      return new ZDOSXProjectSidebarFolderCellView(hxc::Rect(0, 0, 100, kSingleRowHeight), row, fileCell, weakSelf,
                                                   manager);
    }
    return new ZDOSXProjectSidebarFileCellView(hxc::Rect(0, 0, 100, kSingleRowHeight), row, fileCell, weakSelf);
  });
  _table->setRowExpansionStatusChangeHandler([weakSelf](RowPtr const& row, bool expanded) {
    if (!weakSelf) return;
    expanded ? weakSelf->recordExpansionOfRow(row) : weakSelf->recordCollapseOfRow(row);
  });
  _table->setClickHandler([weakSelf](RowPtr const& row, ZDOSXTableCellDataPtr const&, int32_t clickCount) {
    if (!weakSelf || weakSelf->_restoringSelection) return;
    auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
    auto cell = fileRow ? fileRow->fileCell() : nullptr;
    if (!cell) return;
    // A double-click once did nothing at all: it opens the file.
    if (clickCount == 2) {
      weakSelf->openItemOfCell(cell);
      return;
    }
    if (clickCount != 1) return;
    if (auto host = weakSelf->lockedHost()) host->jumpToItem(cell->item());
  });
  _table->setGroupRowExpansionHandler([weakSelf](RowPtr const& row) {
    auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
    auto cell = fileRow ? fileRow->fileCell() : nullptr;
    if (weakSelf && cell) row->setChildRows(weakSelf->childRowsForItem(cell->item()));
  });
  auto& drops = _table->dragDropHandler();
  drops.setDragPermissibilityChecker([weakSelf](RowPtr const& dragged, RowPtr const&, RowPtr const& target) {
    return (!weakSelf || weakSelf->dropOfRowIsRefused(dragged, target)) ? 1 : 0;
  });
  drops.setDropHandlerForRows([weakSelf](RowPtr const& dragged, RowPtr const&, RowPtr const& target, int64_t) {
    if (!weakSelf || weakSelf->dropOfRowIsRefused(dragged, target)) return 1;
    auto draggedCell = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(dragged)->fileCell();
    auto targetCell = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(target)->fileCell();
    if (auto error = weakSelf->moveItemIntoFolderOfTarget(draggedCell->item(), targetCell->item(), targetCell->isFolder())) {
      return 1; // the move alerted; the remaining rows of the drop stay where they are
    }
    return 0;
  });
  drops.setDropHandlerForRecursiveFileList(
      [weakSelf](std::vector<ZDTableIncomingDraggedPath> const& paths, RowPtr const& target, int64_t) {
        if (!weakSelf) return 0;
        if (weakSelf->dropComesFromOwnRows(paths)) return 1;
        Item const folder = weakSelf->folderOfRowForDrop(target);
        if (!folder) return 1;
        if (auto error = weakSelf->importDraggedFileSystemPaths(paths, folder)) {
          hxc::cerr << "Failed to accept dropped files: " << error->message.getStdString() << std::endl;
          return 1;
        }
        return 0;
      });
  updateTableForRootItem();
}

ZDOSXProjectSidebarFileBrowserView::Item ZDOSXProjectSidebarFileBrowserView::folderOfRowForDrop(RowPtr const& row) const {
  auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
  auto cell = fileRow ? fileRow->fileCell() : nullptr;
  if (!cell) return nullptr;
  Item const folder = cell->isFolder() ? cell->item() : cell->item()->parent();
  if (!folder) {
    hxc::cerr << "Trying to find the parent item of a file selected as move destination failed: " << cell->item()->path
              << std::endl;
  }
  return folder;
}

void ZDOSXProjectSidebarFileBrowserView::showPlaceholder(QString const& title, QString const& hint, bool withGrantButton) {
  if (!_placeholderView) {
    _placeholderView = new ZDOSXPlaceholderView(bounds());
    _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    addSubview(_placeholderView);
  }
  _placeholderTitle = title;
  std::vector<ZDPlaceholderMessagePtr> messages{
      ZDPlaceholderMessage::withTitle(title, zd::PlaceholderMessageAppearance::defaultAppearance())};
  auto hintAppearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  hintAppearance.scale = 0;
  if (withGrantButton) {
    auto* button = new QPushButton(QStringLiteral("Grant Access"));
    button->setAccessibleName(QStringLiteral("Grant Access"));
    QObject::connect(button, &QPushButton::clicked, this, [this] { ssbSolicitationButtonPressed(); });
    hintAppearance.auxiliaryViewSize = hxc::Size(100, 24);
    messages.push_back(ZDPlaceholderMessage::withTitleAndCustomAuxView(
        hint, new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 100, 24), button), hintAppearance));
  } else {
    messages.push_back(ZDPlaceholderMessage::withTitle(hint, hintAppearance));
  }
  _placeholderView->setMessages(std::move(messages));
  _placeholderView->setHidden(false);
  _table->setHidden(true);
}

void ZDOSXProjectSidebarFileBrowserView::hidePlaceholder() {
  if (_placeholderView) {
    _placeholderView->deleteLater();
    _placeholderView->setHidden(true);
    _placeholderView = nullptr;
  }
  _placeholderTitle.clear();
  _table->setHidden(false);
}

bool ZDOSXProjectSidebarFileBrowserView::_heldByOpenMenu(bool ZDOSXProjectSidebarFileBrowserView::*waiting,
                                                         void (ZDOSXProjectSidebarFileBrowserView::*again)()) {
  // A menu open on a row: the rows (and the cells the menu acts for) stay as the user sees them
  // until it has closed, or its command would reach the row that the change put in that place.
  QWidget* const menu = QApplication::activePopupWidget();
  if (menu == nullptr || menu->parentWidget() == nullptr || !isAncestorOf(menu->parentWidget())) {
    this->*waiting = false;
    return false;
  }
  if (this->*waiting) return true;
  this->*waiting = true;
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  auto const afterMenu = [weakSelf, waiting, again] {
    // After the command the menu ran (it comes once the menu has hidden).
    QTimer::singleShot(0, qApp, [weakSelf, waiting, again] {
      if (weakSelf && (*weakSelf).*waiting) {
        (*weakSelf).*waiting = false;
        ((*weakSelf).*again)();
      }
    });
  };
  QObject::connect(menu, &QObject::destroyed, qApp, afterMenu, Qt::SingleShotConnection);
  if (auto* asMenu = qobject_cast<QMenu*>(menu)) {
    QObject::connect(asMenu, &QMenu::aboutToHide, qApp, afterMenu, Qt::SingleShotConnection);
  }
  return true;
}

void ZDOSXProjectSidebarFileBrowserView::updateTableForRootItem() {
  if (_heldByOpenMenu(&ZDOSXProjectSidebarFileBrowserView::_rootUpdateWaitsForMenu, &ZDOSXProjectSidebarFileBrowserView::updateTableForRootItem)) return;
  auto host = lockedHost();
  if (host && _rootItem && host->parentFolderIsInaccessible()) {
    showPlaceholder(QStringLiteral("No Folder Access"),
                    QStringLiteral("You can allow Zendri access to the parent folder of the root file to see its "
                                   "contents here."),
                    true);
    return;
  }
  std::shared_ptr<zd::FileSystem> const fileSystem = fileSystemForItem(_rootItem);
  if (_rootItem && !fileSystem) {
    // The file system went away (for instance the account signed out): nothing can be listed.
    _watchers.clear();
    showPlaceholder(QStringLiteral("Folder Unavailable"),
                    QStringLiteral("The storage holding this project is not available any more."), false);
    return;
  }
  hidePlaceholder();
  _rootItemRow = std::make_shared<ZDOSXProjectSidebarFileItemRowData>(true, false);
  _rootItemRow->setParticipatesInFilterResultCount(false);
  if (_rootItem) {
    ZDOSXProjectSidebarFileItemCellData::Flags flags;
    flags.isFolder = true;
    flags.mayRevealInFinder = fileSystem->fileBrowseAccessType() == zd::revealInFinder;
    Item const folder = _rootItem->parent();
    auto folderCell = std::make_shared<ZDOSXProjectSidebarFileItemCellData>(folder, flags);
    // The project folder goes by the title its file system gives it: a cloud project's by the
    // project's name, not by the identifier its folder has.
    if (folder) {
      if (hxc::String const title = fileSystem->displayTitleForItem(folder); title.length() != 0) {
        folderCell->setTitle(zdui::appkit::toQString(title));
      }
    }
    _rootItemRow->setCells({folderCell});
    _rootItemRow->setLocalPath(zdui::appkit::toQString(fileSystem->localDiskPathForItem(folder)));
  }
  _rootItemRow->setRowHeight({true, kSingleRowHeight});
  auto tableRoot = std::make_shared<ZDOSXTableRowData>(true);
  tableRoot->setChildRows({_rootItemRow});
  _table->setRootRow(tableRoot);
  reloadTable();
}

std::vector<ZDOSXProjectSidebarFileBrowserView::RowPtr>
ZDOSXProjectSidebarFileBrowserView::childRowsForItem(Item const& folder) {
  std::vector<RowPtr> rows;
  if (!folder) return rows;
  auto const fileSystem = fileSystemForItem(folder);
  auto host = lockedHost();
  if (!fileSystem || !host) return rows;
  auto [items, error] = fileSystem->contentsOfDirectory(folder);
  if (error) return rows;
  watchFolder(folder, fileSystem);
  std::vector<hxc::String> const documentPaths = host->documentFilePaths();
  bool const mayReveal = fileSystem->fileBrowseAccessType() == zd::revealInFinder;
  hxc::String outputIdentifier;
  if (_rootItem) {
    outputIdentifier = _rootItem->identifier().stringByDeletingPathExtension().stringByAppendingPathExtension("pdf");
  }
  hxc::String const rootIdentifier = _rootItem ? _rootItem->identifier() : hxc::String();
  bool const insideTemporary = folder->path.lastPathComponent() == hxc::String(".zendritmp");
  for (auto const& item : items) {
    hxc::String const name = item->path.lastPathComponent();
    if (name.hasPrefix("~") || (name.hasPrefix(".") && name != hxc::String(".zendritmp"))) continue;
    ZDOSXProjectSidebarFileItemCellData::Flags flags;
    flags.greyedOut = name == hxc::String(".zendritmp") || insideTemporary;
    flags.isFolder = fileSystem->itemExistsAndIsDirectory(item).second;
    hxc::String const localPath = fileSystem->localDiskPathForItem(item);
    for (auto const& documentPath : documentPaths) {
      // Whole components: a file "chap" beside a document "chapter.tex" is not a project file.
      if (zd::pathIsAtOrBelow(documentPath, localPath)) {
        flags.isProjectFile = true;
        break;
      }
    }
    hxc::String const identifier = item->identifier();
    flags.isRoot = identifier == rootIdentifier;
    flags.isOutputPDF = !flags.isRoot && _rootItem && identifier == outputIdentifier;
    flags.deletable = isItemDeletable(item);
    flags.mayRevealInFinder = mayReveal;
    auto row = std::make_shared<ZDOSXProjectSidebarFileItemRowData>(flags.isFolder, true);
    row->setCells({std::make_shared<ZDOSXProjectSidebarFileItemCellData>(item, flags)});
    row->setLocalPath(zdui::appkit::toQString(localPath));
    row->setRowHeight({true, kSingleRowHeight});
    rows.push_back(row);
  }
  return rows;
}

void ZDOSXProjectSidebarFileBrowserView::watchFolder(Item const& folder, std::shared_ptr<zd::FileSystem> const& fileSystem) {
  hxc::String const key = folder->identifier();
  if (_watchers.count(key) != 0) return;
  auto [watcher, error] = fileSystem->watcherForFolderAtPath(folder->path);
  if (error || !watcher) {
    hxc::cerr << "Cannot watch the contents of " << key.getStdString()
              << (error ? " (1): " + error->message.getStdString() : std::string(" (2).")) << std::endl;
    return;
  }
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  // A watcher may fire on any thread (a cloud project's fires on the thread that handles the web
  // service's answers): the view and its timer are reached on their own thread only.
  auto token = watcher->observable()->addObserverBlock([weakSelf] {
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf] {
          if (weakSelf) weakSelf->folderContentsChanged();
        },
        Qt::QueuedConnection);
  });
  _watchers[key] = {watcher, token};
}

void ZDOSXProjectSidebarFileBrowserView::folderContentsChanged() {
  // The first change of a burst starts the timer; the rest of the burst rides on it.
  if (!_reloadTimer.isActive()) _reloadTimer.start();
}

void ZDOSXProjectSidebarFileBrowserView::reloadTable() {
  _reloadTimer.stop();
  if (_heldByOpenMenu(&ZDOSXProjectSidebarFileBrowserView::_reloadWaitsForMenu, &ZDOSXProjectSidebarFileBrowserView::reloadTable)) return;
  ++_reloadCount;
  Item const selected = selectedItem();
  _watchers.clear();
  if (_rootItemRow) expandRowAndChildrenIfPreviouslyExpanded(_rootItemRow);
  _table->reloadData();
  if (selected) {
    if (auto row = rowForItemIdentifier(selected->identifier())) selectRow(row);
  }
}

void ZDOSXProjectSidebarFileBrowserView::reloadRow(RowPtr const& row) {
  if (!row) return;
  Item const selected = selectedItem();
  expandRowAndChildrenIfPreviouslyExpanded(row);
  _table->reloadRow(row, true);
  if (selected) {
    if (auto found = rowForItemIdentifier(selected->identifier())) selectRow(found);
  }
}

void ZDOSXProjectSidebarFileBrowserView::recordExpansionOfRow(RowPtr const& row) {
  auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
  auto cell = fileRow ? fileRow->fileCell() : nullptr;
  if (row == _rootItemRow || !cell || !cell->isFolder()) return;
  _currentlyExpandedFolderItems[cell->item()->identifier()] = true;
}

void ZDOSXProjectSidebarFileBrowserView::recordCollapseOfRow(RowPtr const& row) {
  auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
  auto cell = fileRow ? fileRow->fileCell() : nullptr;
  if (row == _rootItemRow || !cell || !cell->isFolder()) return;
  _currentlyExpandedFolderItems.erase(cell->item()->identifier());
}

void ZDOSXProjectSidebarFileBrowserView::expandRowAndChildrenIfPreviouslyExpanded(RowPtr const& row) {
  if (!row) return;
  if (row != _rootItemRow) {
    auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
    auto cell = fileRow ? fileRow->fileCell() : nullptr;
    if (!cell || !cell->isFolder() || _currentlyExpandedFolderItems.count(cell->item()->identifier()) == 0) return;
  } else if (!_rootItemRow->fileCell()) {
    return;
  }
  // A row the outline shows expanded already is listed afresh here; any other is listed by the
  // expansion handler as it expands.
  if (_table->underlyingOutlineView()->isItemExpanded(row)) {
    auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(row);
    row->setChildRows(childRowsForItem(fileRow->fileCell()->item()));
  } else {
    _table->expandRow(row, false);
  }
  auto const children = row->childRows();
  for (auto const& child : children) expandRowAndChildrenIfPreviouslyExpanded(child);
}

ZDOSXProjectSidebarFileBrowserView::RowPtr
ZDOSXProjectSidebarFileBrowserView::rowForItemIdentifier(hxc::String const& identifier) {
  auto* outline = _table->underlyingOutlineView();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(outline->itemAtRow(i));
    auto cell = fileRow ? fileRow->fileCell() : nullptr;
    if (cell && cell->item()->identifier() == identifier) return fileRow;
  }
  return nullptr;
}

void ZDOSXProjectSidebarFileBrowserView::selectRow(RowPtr const& row) {
  int64_t const index = _table->indexOfRowItem(row);
  if (index < 0) return;
  _restoringSelection = true;
  _table->underlyingOutlineView()->selectRowIndexes({static_cast<size_t>(index)}, false);
  _restoringSelection = false;
}

ZDOSXProjectSidebarFileBrowserView::Item ZDOSXProjectSidebarFileBrowserView::selectedItem() const {
  auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(_table->selectedRow());
  auto cell = fileRow ? fileRow->fileCell() : nullptr;
  return cell ? cell->item() : nullptr;
}

bool ZDOSXProjectSidebarFileBrowserView::isItemDeletable(Item const& item) const {
  if (!item || !_rootItem) return false;
  return item->path != _rootItem->path && !isProjectFolderItem(item);
}

bool ZDOSXProjectSidebarFileBrowserView::isProjectFolderItem(Item const& item) const {
  auto const folder = _rootItem ? _rootItem->parent() : nullptr;
  return item && folder && item->path == folder->path && item->fileSystemIdentifier == folder->fileSystemIdentifier;
}

bool ZDOSXProjectSidebarFileBrowserView::isHandledDocumentExtension(hxc::String const& extension) {
  static std::set<hxc::String> const extensions = zd::DocumentModel::allHandledExtensions();
  return extensions.count(extension.lowercase()) != 0;
}

bool ZDOSXProjectSidebarFileBrowserView::dropOfRowIsRefused(RowPtr const& dragged, RowPtr const& target) const {
  auto draggedRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(dragged);
  auto targetRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(target);
  auto draggedCell = draggedRow ? draggedRow->fileCell() : nullptr;
  auto targetCell = targetRow ? targetRow->fileCell() : nullptr;
  if (!draggedCell || !targetCell) return true;
  Item const item = draggedCell->item();
  if (isProjectFolderItem(item) || (_rootItem && item->identifier() == _rootItem->identifier())) return true;
  if (item->fileSystemIdentifier != targetCell->item()->fileSystemIdentifier) return true;
  // Onto itself or anything below it (a folder into its own subfolder).
  return zd::pathIsAtOrBelow(targetCell->item()->path, item->path);
}

void ZDOSXProjectSidebarFileBrowserView::ssbSolicitationButtonPressed() {
  auto host = lockedHost();
  if (!host || !_rootItem) return;
  auto const fileSystem = fileSystemForItem(_rootItem);
  if (!fileSystem) {
    updateTableForRootItem();
    return;
  }
  hxc::String const folder = fileSystem->localDiskPathForItem(_rootItem).stringByDeletingLastPathComponent();
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  host->requestFolderAccess(folder, [weakSelf](bool granted) {
    if (weakSelf && granted) weakSelf->updateTableForRootItem();
  });
}
