/*
 * Shows the recent documents as a table whose rows are rebuilt from the application state each
 * time that state reports a change. refreshList() makes one cell data object per item and shows
 * either the table or the placeholder. Modification times are then read on a separate thread, and
 * a generation counter keeps late results from an earlier list out of the current one. Cell views
 * draw the data and offer a context menu that acts on the application state, not on the table.
 */
#include "ui/organiser/ZDOSXRecentDocumentsView.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "core/app/AppState.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemManager.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/utilities/ZDDateFormatter.h"
#include "ui/organiser/ZDOSXOrganiserFilterBar.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

// ---- Cell data ---------------------------------------------------------------------------------

QString ZDOSXRecentDocumentsCellData::localDiskPath(std::shared_ptr<zd::FileSystemItem> const& item, bool* fileSystemFound) {
  // The flag is cleared first so that each early return reports "not found". Callers need it
  // separately because the returned text may be non-empty even when no file system was found.
  if (fileSystemFound != nullptr) *fileSystemFound = false;
  if (!item) return QString();
  auto manager = zd::FileSystemManager::globalManager();
  // A registered file system decides the path itself. The branch for the local identifier below is
  // a fallback for when none is registered, and turns an item path such as "docs/a.txt" into
  // "/docs/a.txt".
  auto fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  QString path;
  if (fileSystem) {
    if (fileSystemFound != nullptr) *fileSystemFound = true;
    path = zdui::appkit::toQString(fileSystem->localDiskPathForItem(item));
  } else if (item->fileSystemIdentifier == zd::FileSystem::kIdentifierLocal) {
    // The local file system is mounted at "/": its items' paths are disk paths.
    if (fileSystemFound != nullptr) *fileSystemFound = true;
    path = zdui::appkit::toQString(item->path);
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
  }
  // When no disk path could be worked out, the item's own path is returned, so the row still has
  // something to show, filter and copy.
  return path.isEmpty() ? zdui::appkit::toQString(item->path) : path;
}

// The number of dashes tells the cases apart: one for no item, two for no known file system, three
// when the status call fails, for instance because the file has gone. Otherwise the result is the
// formatted time. The status call can block, so the list calls this from its worker thread.
QString ZDOSXRecentDocumentsCellData::modificationLineForPath(QString const& path, bool fileSystemFound, bool hasItem) {
  if (!hasItem) return QStringLiteral("-");
  if (!fileSystemFound) return QStringLiteral("--");
  struct stat info {};
  if (::stat(path.toLocal8Bit().constData(), &info) != 0) return QStringLiteral("---");
  return zd::ui::ZDDateFormatter::defaultFormatter().stringFromTimestamp(static_cast<int64_t>(info.st_mtime));
}

ZDOSXRecentDocumentsCellData::ZDOSXRecentDocumentsCellData(std::shared_ptr<zd::RecentFileSystemItem> recentItem, uint64_t index,
                                                           bool mayRevealInFinder)
    : ZDOSXTableDetailCellData(recentItem ? zdui::appkit::toQString(recentItem->displayPath) : QStringLiteral("Recent item"), QString(), QImage()),
      _recentItem(std::move(recentItem)), _index(index), _mayRevealInFinder(mayRevealInFinder) {
  // The base class is initialised before the members, so it reads displayPath before recentItem is
  // moved from. From here on the parameter is empty and only _recentItem may be used.
  _isVaneth = _recentItem && _recentItem->isVaneth();
  auto const fileItem = item();
  // Sets _fileSystemFound, which the choice of text below reads. Only a row with both an item and
  // a file system gets "...", the mark readModificationTimes() looks for when it picks the rows
  // still to be read.
  _fullPath = localDiskPath(fileItem, &_fileSystemFound);
  if (!fileItem) _modificationLine = QStringLiteral("-");
  else if (!_fileSystemFound) _modificationLine = QStringLiteral("--");
  else _modificationLine = QStringLiteral("...");
  setDetail(QStringLiteral("Last Modified %1").arg(_modificationLine));
  // The suffix is lowered so that "A.PDF" and "b.pdf" share one cached icon.
  if (!_fullPath.isEmpty()) setIcon(rowIconForExtension(QFileInfo(_fullPath).suffix().toLower()));
}

QImage ZDOSXRecentDocumentsCellData::rowIconForExtension(QString const& extension) {
  // Made once per extension: a long list shares a handful of icons.
  static std::map<QString, QImage> made;
  if (auto const found = made.find(extension); found != made.end()) return found->second;
  QImage column;
  auto* artwork = zd::ArtworkManager::globalManager();
  auto icon = artwork != nullptr ? artwork->iconForFileExtension(zdui::appkit::toHXString(extension)) : nullptr;
  QImage const image = icon ? zdPrefsArtworkIcon(icon) : QImage();
  if (!image.isNull()) {
    // The icon sits at the top of the two-line row, 22 points square.
    column = QImage(44, 80, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::transparent);
    QPainter painter(&column);
    painter.drawImage(QRect(0, 0, 44, 44), image);
    painter.end();
    column.setDevicePixelRatio(2);
  }
  // A null image is stored as well, so an extension without an icon is not looked up again for
  // each row.
  made.emplace(extension, column);
  return column;
}

std::shared_ptr<zd::FileSystemItem> ZDOSXRecentDocumentsCellData::item() const { return _recentItem ? _recentItem->item : nullptr; }

void ZDOSXRecentDocumentsCellData::setModificationLine(QString const& line) {
  _modificationLine = line;
  setDetail(QStringLiteral("Last Modified %1").arg(line));
}

// Ignores case and matches either the title or the full path, so typing a folder name also finds
// the files in it.
bool ZDOSXRecentDocumentsCellData::survivesFilter(QString const& filter) const {
  if (filter.isEmpty()) return true;
  return title().toLower().contains(filter.toLower()) || _fullPath.toLower().contains(filter.toLower());
}

// ---- Cell view ---------------------------------------------------------------------------------

ZDOSXRecentDocumentsCellView::ZDOSXRecentDocumentsCellView(hxc::Rect const& frame, ZDOSXOrganiserContext const& context)
    : ZDOSXTableDetailCellView(frame), _context(context) {}

// The menu is created without a parent, so no other widget deletes it through Qt's ownership and
// this view has to.
ZDOSXRecentDocumentsCellView::~ZDOSXRecentDocumentsCellView() { delete _menu; }

std::shared_ptr<ZDOSXRecentDocumentsCellData> ZDOSXRecentDocumentsCellView::recentData() const {
  return std::dynamic_pointer_cast<ZDOSXRecentDocumentsCellData>(data());
}

bool ZDOSXRecentDocumentsCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  // Data of another type is refused before anything changes, so the view keeps what it showed.
  if (!std::dynamic_pointer_cast<ZDOSXRecentDocumentsCellData>(value)) return false;
  (void)ZDOSXTableDetailCellView::acceptObjectValue(value);
  // Read after the base call, since recentData() goes through data() and not through the argument.
  auto const cell = recentData();
  setToolTip(cell->fullPath());
  QString const label = QStringLiteral("Recent Item %1").arg(cell->index());
  // This name is also the stem for the detail line's name, which
  // recomputeContentViewTessellation() builds from accessibleName(). Item 3 yields "Recent Item
  // 3", "Recent Item 3 Title" and "Recent Item 3 Detail".
  setAccessibleName(label);
  titleField()->setAccessibleName(QStringLiteral("%1 Title").arg(label));
  setupContextMenu();
  return true;
}

void ZDOSXRecentDocumentsCellView::updateLabelFonts() {
  ZDOSXTableDetailCellView::updateLabelFonts();
  titleField()->setFont(zd::ui::AppAppearance::defaultAppearance().largeFont());
}

void ZDOSXRecentDocumentsCellView::recomputeContentViewTessellation() {
  ZDOSXTableDetailCellView::recomputeContentViewTessellation();
  // The detail line exists once the row is laid out.
  if (detailField() != nullptr) detailField()->setAccessibleName(QStringLiteral("%1 Detail").arg(accessibleName()));
  auto const cell = recentData();
  if (!cell || !cell->isVaneth()) {
    // Emptied explicitly, so that a view which carried the badge for an earlier value does not
    // keep it for an ordinary document.
    contentView()->setTailTiles({});
    return;
  }
  // The badge is made for the first Vaneth row this view shows and used again on later layouts.
  if (!_vanethBadge) {
    auto* artwork = zd::ArtworkManager::globalManager();
    auto const image = artwork != nullptr ? artwork->outlineTabVaneth() : nullptr;
    _vanethBadge = keepView(new ZDOSXImageView(hxc::Rect(0, 0, 20, 20)));
    _vanethBadge->setImage(image ? zdPrefsArtworkIcon(image) : QImage());
    _vanethBadge->setToolTip(QStringLiteral("A Zendri Vaneth project"));
    _vanethBadge->setAccessibleName(QStringLiteral("A Zendri Vaneth project"));
  }
  contentView()->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(30, 20), ZDEdgeInsets{2, 5, 0, 5}, _vanethBadge)});
}

void ZDOSXRecentDocumentsCellView::setupContextMenu() {
  // The menu is built anew for each accepted value, because whether the file-manager entries
  // belong in it depends on the cell.
  delete _menu;
  _menu = new QMenu(QStringLiteral("ZDOSXRecentDocumentsCellView-context-menu"));
  auto const cell = recentData();
  QPointer<ZDOSXRecentDocumentsCellView> weakSelf(this);
  // Wraps a member function for use as a menu action. The cell is not captured: each action asks
  // recentData() when it is triggered, and a view that has gone makes it do nothing.
  auto act = [weakSelf](void (ZDOSXRecentDocumentsCellView::*action)()) {
    return [weakSelf, action] {
      if (weakSelf) (weakSelf.data()->*action)();
    };
  };
  if (cell && cell->mayRevealInFinder()) {
    QObject::connect(_menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, act(&ZDOSXRecentDocumentsCellView::revealInFinderSelected));
    QObject::connect(_menu->addAction(QStringLiteral("Copy Full Path")), &QAction::triggered, act(&ZDOSXRecentDocumentsCellView::copyFullPathSelected));
    _menu->addSeparator();
  }
  QObject::connect(_menu->addAction(QStringLiteral("Remove from list")), &QAction::triggered, act(&ZDOSXRecentDocumentsCellView::removeItemFromListSelected));
  QObject::connect(_menu->addAction(QStringLiteral("Clear list")), &QAction::triggered, act(&ZDOSXRecentDocumentsCellView::clearList));
  setContextMenu(_menu);
}

void ZDOSXRecentDocumentsCellView::revealInFinderSelected() {
  auto const cell = recentData();
  if (cell && _context.revealPath) _context.revealPath(cell->fullPath());
}

void ZDOSXRecentDocumentsCellView::copyFullPathSelected() {
  auto const cell = recentData();
  if (!cell) return;
  zdui::appkit::Pasteboard::clear();
  zdui::appkit::Pasteboard::setString(cell->fullPath());
}

void ZDOSXRecentDocumentsCellView::removeItemFromListSelected() {
  auto const cell = recentData();
  // Only the application state is changed here. The row disappears when refreshList() next runs,
  // which the observer set in createTable() arranges.
  if (cell && cell->item() && _context.appState) _context.appState->clearRecentItem(cell->item());
}

void ZDOSXRecentDocumentsCellView::clearList() {
  if (_context.appState) _context.appState->clearRecentItemsList();
}

// ---- The view ----------------------------------------------------------------------------------

ZDOSXRecentDocumentsView::ZDOSXRecentDocumentsView(hxc::Rect const& frame, ZDOSXOrganiserContext context)
    : ZDOSXView(frame), _context(std::move(context)) {
  setAutoresizesSubviews(true);
  createTable();
}

ZDOSXRecentDocumentsView::~ZDOSXRecentDocumentsView() {
  // A call already queued on the main thread can still run after this; it finds its weak pointer
  // empty and returns.
  _appStateToken.reset();
  _appAppearanceSizeScaleObservableToken.reset();
}

void ZDOSXRecentDocumentsView::createTable() {
  // Guards against a second build, which would add another table and replace the observer tokens.
  if (_table != nullptr) return;
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto const appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto second = appearance;
  second.scale = 0;
  _placeholderView->setMessages({ZDPlaceholderMessage::withTitle(QStringLiteral("No Recently Opened Documents"), appearance),
                                 ZDPlaceholderMessage::withTitle(QStringLiteral("Start by creating a new document or opening an existing one."), second)});
  addSubview(_placeholderView);

  QImage filterIcon;
  if (auto* artwork = zd::ArtworkManager::globalManager()) filterIcon = zdPrefsArtworkIcon(artwork->tableFilter());
  auto* bar = new ZDOSXOrganiserFilterBar(filterIcon);
  // The table and the placeholder fill the same bounds, and refreshList() shows one of them at a
  // time. The table starts hidden, so the placeholder is what shows until rows are known.
  _table = new ZDOSXTableView(bounds(), nullptr, bar);
  _table->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr) -> ZDOSXTableRowView* { return nullptr; });
  // The generator gets its own copy of the context, so making a cell view does not depend on this
  // view.
  ZDOSXOrganiserContext const cellContext = _context;
  _table->setCellViewGenerator([cellContext](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell) -> ZDOSXTableCellView* {
    auto* view = new ZDOSXRecentDocumentsCellView(hxc::Rect(0, 0, 10, 10), cellContext);
    view->setObjectValue(std::move(cell));
    return view;
  });
  QPointer<ZDOSXRecentDocumentsView> weakSelf(this);
  _table->setClickHandler([weakSelf](ZDOSXTableRowDataPtr row, ZDOSXTableCellDataPtr, int32_t kind) {
    if (kind == 2 && weakSelf) weakSelf->openRow(row);
  });
  // The root row has to be in place before refreshList() at the end of this method, which hangs
  // the document rows under it.
  _table->setRootRow(std::make_shared<ZDOSXTableRowData>(true));
  _table->setHidden(true);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Recent Documents Table"));
  addSubview(_table);

  // A change of the interface size scale redraws the rows in the new scale.
  if (auto const& scale = zd::ui::AppAppearance::defaultAppearance().observable()) {
    QPointer<ZDOSXTableView> weakTable(_table);
    _appAppearanceSizeScaleObservableToken = scale->addObserverBlock([weakTable] {
      QMetaObject::invokeMethod(
          qApp,
          [weakTable] {
            if (weakTable) weakTable->reloadData();
          },
          Qt::QueuedConnection);
    });
  }
  if (_context.appState) {
    _appStateToken = _context.appState->addObserverBlock([weakSelf] {
      QMetaObject::invokeMethod(
          qApp,
          [weakSelf] {
            if (weakSelf) weakSelf->refreshList();
          },
          Qt::QueuedConnection);
    });
  }
  refreshList();
}

QWidget* ZDOSXRecentDocumentsView::currentlyFocusedView() const { return _table != nullptr ? _table->underlyingOutlineView() : nullptr; }

// A row without cells, of another data type or without an item is ignored entirely: nothing is
// opened and the Organiser stays.
void ZDOSXRecentDocumentsView::openRow(ZDOSXTableRowDataPtr const& row) {
  if (!row || row->cells().empty()) return;
  auto const cell = std::dynamic_pointer_cast<ZDOSXRecentDocumentsCellData>(row->primaryCell());
  if (!cell || !cell->item()) return;
  if (_context.documentOpener) _context.documentOpener->openItem(cell->item());
  // The Organiser goes as soon as the open is asked for, whatever comes of it.
  if (_context.closeOrganiser) _context.closeOrganiser();
}

std::vector<std::shared_ptr<ZDOSXRecentDocumentsCellData>> ZDOSXRecentDocumentsView::cellDatas() const {
  std::vector<std::shared_ptr<ZDOSXRecentDocumentsCellData>> cells;
  for (auto const& row : _table->rootRow()->childRows()) {
    if (auto cell = std::dynamic_pointer_cast<ZDOSXRecentDocumentsCellData>(row->primaryCell())) cells.push_back(cell);
  }
  return cells;
}

void ZDOSXRecentDocumentsView::refreshList() {
  // One snapshot under the state's lock; null items are left out.
  zd::AppState::Items items = _context.appState ? _context.appState->recentItems() : zd::AppState::Items();
  // Nulls are removed before the list goes to recentFileSystemItemsFromItemList(), which therefore
  // sees real items only.
  std::erase(items, nullptr);
  auto const recent = zd::RecentFileSystemItem::recentFileSystemItemsFromItemList(items);
  auto manager = zd::FileSystemManager::globalManager();
  std::vector<ZDOSXTableRowDataPtr> rows;
  // Numbers start at 1 and advance only for entries that become rows. If the second of three
  // entries has no item, the rows are numbered 1 and 2, without a gap in their accessible names.
  uint64_t position = 1;
  for (auto const& entry : recent) {
    if (!entry || !entry->item) continue;
    bool mayReveal = false;
    // A registered file system says for itself whether its items can be revealed; without one,
    // only local items can. The answer decides whether the row's menu offers the file-manager and
    // copy-path entries.
    if (auto fileSystem = manager ? manager->fileSystemByIdentifier(entry->item->fileSystemIdentifier) : nullptr) {
      mayReveal = fileSystem->fileBrowseAccessType() == zd::revealInFinder;
    } else {
      mayReveal = entry->item->fileSystemIdentifier == zd::FileSystem::kIdentifierLocal;
    }
    auto row = std::make_shared<ZDOSXTableRowData>(false);
    row->setCells({std::make_shared<ZDOSXRecentDocumentsCellData>(entry, position++, mayReveal)});
    row->setRowHeight({true, requiredHeight});
    rows.push_back(std::move(row));
  }
  // Asked before the rows are moved into the root row, since the vector can no longer be relied on
  // afterwards.
  bool const any = !rows.empty();
  _table->rootRow()->setChildRows(std::move(rows));
  _table->reloadData();
  _table->expandRow(_table->rootRow(), true);
  _placeholderView->setHidden(any);
  _table->setHidden(!any);
  // Raised before the new read starts, so that read carries the new number and one still running
  // for the previous list no longer matches.
  ++_refreshGeneration;
  readModificationTimes();
}

void ZDOSXRecentDocumentsView::readModificationTimes() {
  struct Job {
    std::shared_ptr<ZDOSXRecentDocumentsCellData> cell;
    QString path;
    QString line;
  };
  auto jobs = std::make_shared<std::vector<Job>>();
  for (auto const& cell : cellDatas()) {
    // The path is copied into the job, so the worker thread does not have to read from a cell.
    // Rows showing "-" or "--" are left out, as there is no file to ask about.
    if (cell->modificationLine() == QStringLiteral("...")) jobs->push_back({cell, cell->fullPath(), QString()});
  }
  uint64_t const generation = _refreshGeneration;
  if (jobs->empty()) {
    // With nothing to read, the times count as complete for this list at once.
    _modificationTimesGeneration = generation;
    return;
  }
  QPointer<ZDOSXRecentDocumentsView> weakSelf(this);
  // The file status calls may block on a dead mount: they run on a thread of their own, which
  // only hands the texts back to the main queue; the cells are touched there alone.
  std::thread([jobs, weakSelf, generation] {
    // Both flags are true because only cells with an item and a known file system were queued. The
    // worker writes to the jobs alone, and the shared pointer keeps them alive even if the view
    // goes first.
    for (auto& job : *jobs) job.line = ZDOSXRecentDocumentsCellData::modificationLineForPath(job.path, true, true);
    QMetaObject::invokeMethod(
        qApp,
        [jobs, weakSelf, generation] {
          // Suppose list 4 is still being read when refresh 5 happens: the result of 4 arrives,
          // finds 5 and is dropped whole, leaving the rows to the read started for 5. The weak
          // pointer is tested first, as the view may have been destroyed while the thread ran.
          if (!weakSelf || weakSelf->_refreshGeneration != generation) return;
          for (auto const& job : *jobs) job.cell->setModificationLine(job.line);
          // The cells hold the new texts by now; reloading shows them, and the root row is
          // expanded again just as refreshList() does after its own reload.
          weakSelf->_table->reloadData();
          weakSelf->_table->expandRow(weakSelf->_table->rootRow(), true);
          // Set last, so the number matches _refreshGeneration only once the texts of that list
          // are in place.
          weakSelf->_modificationTimesGeneration = generation;
        },
        Qt::QueuedConnection);
  }).detach();
}
