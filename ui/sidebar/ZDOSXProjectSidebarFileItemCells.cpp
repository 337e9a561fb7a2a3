/*
 * Builds what the file browser's rows show and offer: a cell data object turns an item and its
 * flags into title, icon and badge, a row object supplies the drag data, and the cell views draw
 * them and carry the context menus. The views do no file work themselves. Menu entries call back
 * into the browser with the row, cell data or item, while a folder's create entries and button go
 * through the shared create menu manager. The folder and file views extend a generic one by
 * overriding its menu and layout hooks, and their constructors build the menu last, once their own
 * members are set.
 */
#include "ui/sidebar/ZDOSXProjectSidebarFileItemCells.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>

#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/kit/utilities/ZDThemedButton.h"

namespace {

// Looks at the direct parent only: ".zendritmp/a.log" answers true, ".zendritmp/sub/a.log" answers
// false. A null item or one without a parent answers false.
bool zdFileCellInsideTemporaryFolder(std::shared_ptr<zd::FileSystemItem> const& item) {
  auto const parent = item ? item->parent() : nullptr;
  return parent && parent->path.lastPathComponent() == hxc::String(".zendritmp");
}

} // namespace

// ---- Cell data ----

ZDOSXProjectSidebarFileItemCellData::ZDOSXProjectSidebarFileItemCellData(std::shared_ptr<zd::FileSystemItem> item,
                                                                         Flags flags)
    : ZDOSXTableBadgedCellData(item ? zdui::appkit::toQString(item->path.lastPathComponent()) : QStringLiteral("Unknown"),
                               iconFor(item, flags.isFolder), badgeFor(item, flags)),
      _item(std::move(item)), _flags(flags) {}

// Gives the cell another item, as after a rename, and refreshes icon and title from it. The flags
// are kept, so the new item must be of the same kind: a folder flag from construction still
// selects the folder icon. The member is assigned first because the parameter is empty after the
// move.
void ZDOSXProjectSidebarFileItemCellData::setItem(std::shared_ptr<zd::FileSystemItem> item) {
  _item = std::move(item);
  setIcon(iconFor(_item, _flags.isFolder));
  setTitle(_item ? zdui::appkit::toQString(_item->path.lastPathComponent()) : QStringLiteral("Unknown"));
}

// The first match wins, so the order of the tests is the priority. A root file that is also
// flagged as a project file shows "ROOT", not "SUB", and the name ".zendritmp" counts only when no
// flag applied. An empty string means no badge.
QString ZDOSXProjectSidebarFileItemCellData::badgeFor(std::shared_ptr<zd::FileSystemItem> const& item,
                                                      Flags const& flags) {
  if (!item) return QString();
  if (flags.isRoot) return QStringLiteral("ROOT");
  if (flags.isProjectFile) return QStringLiteral("SUB");
  if (flags.isOutputPDF) return QStringLiteral("OUTPUT");
  if (item->path.lastPathComponent() == hxc::String(".zendritmp")) return QStringLiteral("TEMP");
  return QString();
}

// Answers a null image without an item or before the application object exists, since themes and
// styles need one. The static cache has no lock, which holds only while all calls come from the
// main thread.
QImage ZDOSXProjectSidebarFileItemCellData::iconFor(std::shared_ptr<zd::FileSystemItem> const& item, bool isFolder) {
  if (!item || !qApp) return QImage();
  static QMimeDatabase const database;
  // One image per kind: the theme's icons are looked up and drawn once, not once per row.
  static QHash<QString, QImage> cache;
  // MatchExtension judges by the file name alone, so no file is opened while a folder is being
  // listed. Two files with the same extension get the same type and therefore share one cached
  // image.
  QMimeType const type = isFolder ? QMimeType()
                                  : database.mimeTypeForFile(zdui::appkit::toQString(item->path.lastPathComponent()),
                                                             QMimeDatabase::MatchExtension);
  // A folder's type is an invalid QMimeType with an empty name, so folders need a key of their
  // own.
  QString const key = isFolder ? QStringLiteral("inode/directory") : type.name();
  if (auto const found = cache.constFind(key); found != cache.constEnd()) return *found;
  QIcon icon;
  if (isFolder) {
    icon = QIcon::fromTheme(QStringLiteral("folder"));
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  } else {
    // Goes from specific to general: the type's own icon, then the generic one of its family, then
    // the style's plain file icon, which covers desktops without a matching icon theme.
    icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  }
  QImage const image = icon.pixmap(16, 16).toImage();
  cache.insert(key, image);
  return image;
}

// ---- Row data ----

ZDOSXProjectSidebarFileItemRowData::ZDOSXProjectSidebarFileItemRowData(bool isGroup, bool collapsable)
    : ZDOSXTableRowData(isGroup), _collapsable(collapsable) {
  setDragDropType(kDragRowsTextAndPath);
}

// Built on first request and kept, so later calls return the same object. Until the row has both a
// local path and a cell with an item the answer is null, and nothing is stored, so a later call
// can still succeed.
std::shared_ptr<ZDOSXTableRowDragDropAttributes> ZDOSXProjectSidebarFileItemRowData::dragDropAttributes() const {
  if (!_dragDropAttirbutes && !_localPath.isEmpty() && fileCell()) {
    _dragDropAttirbutes = std::make_shared<ZDOSXTableRowDragDropAttributes>(_localPath, _localPath);
  }
  return _dragDropAttirbutes;
}

// A cell of another kind or one without an item counts as no cell, so a caller that gets a
// non-null result may use its item() unchecked.
std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> ZDOSXProjectSidebarFileItemRowData::fileCell() const {
  if (cells().empty()) return nullptr;
  auto cell = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemCellData>(primaryCell());
  return cell && cell->item() ? cell : nullptr;
}

// ---- Generic cell view ----

ZDOSXProjectSidebarFileItemCellView::ZDOSXProjectSidebarFileItemCellView(
    hxc::Rect const& frame, ZDOSXTableRowDataPtr rowData, std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> cellData,
    ZDOSXProjectSidebarFileBrowserView* browser)
    : ZDOSXTableBadgedCellView(frame), _rowData(std::move(rowData)), _browser(browser) {
  // From here on the data is read back through fileData(). The context menu is not built here: a
  // virtual call in this constructor would not reach the overrides of the derived views.
  setObjectValue(cellData);
  if (cellData) {
    setAccessibleName(QStringLiteral("%1 %2").arg(cellData->isFolder() ? QStringLiteral("Folder") : QStringLiteral("File"),
                                                   cellData->title()));
  }
}

// Null when the view has no data or data of another kind; callers test for that before use.
std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> ZDOSXProjectSidebarFileItemCellView::fileData() const {
  return std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemCellData>(_data);
}

// A greyed-out root title is left out here because greyedOutLabels() already lists it. It stays in
// primaryBoldLabels(), which does not look at the greyed state.
std::vector<ZDOSXLabel*> ZDOSXProjectSidebarFileItemCellView::primaryLabels() const {
  auto const data = fileData();
  if (data && data->isRoot() && !data->greyedOut()) return {titleField()};
  return {};
}

std::vector<ZDOSXLabel*> ZDOSXProjectSidebarFileItemCellView::primaryBoldLabels() const {
  auto const data = fileData();
  if (data && data->isRoot()) return {titleField()};
  return {};
}

std::vector<ZDOSXLabel*> ZDOSXProjectSidebarFileItemCellView::greyedOutLabels() const {
  std::vector<ZDOSXLabel*> labels;
  auto const data = fileData();
  if (data && data->greyedOut()) labels.push_back(titleField());
  if (badgeField()) labels.push_back(badgeField());
  return labels;
}

// Widens the badge tile to fit its text plus 14 and never narrows it: text 30 wide in a tile of 20
// gives 44, while a tile of 60 stays 60. Without a font, 7 per character is assumed, so "ROOT"
// gives 28 + 14 = 42.
void ZDOSXProjectSidebarFileItemCellView::recomputeContentViewTessellation() {
  ZDOSXTableBadgedCellView::recomputeContentViewTessellation();
  if (!badgeField() || !_data || _data->badge().isEmpty() || contentView()->tailTiles().empty()) return;
  // The first tail tile is taken to be the badge's. That is why an empty badge returns earlier,
  // and why the folder view appends its button tile behind the existing ones.
  auto const& tile = contentView()->tailTiles().front();
  double const textWidth = badgeField()->font() ? QFontMetricsF(badgeField()->font()->platformFont()).horizontalAdvance(_data->badge()) : 7.0 * _data->badge().size();
  tile->setSize(hxc::Size(std::max(tile->size().width, textWidth + 14), tile->size().height));
  contentView()->retile();
}

// Must be called from the constructor of the concrete view, after its members are set:
// addContextMenuItems() is virtual, and during construction it resolves to the class whose
// constructor is running.
void ZDOSXProjectSidebarFileItemCellView::setupContextMenu() {
  auto* menu = new QMenu(QStringLiteral("ZDOSXProjectSidebarFileItemCellView-context-menu"), this);
  addContextMenuItems(menu);
  setContextMenu(menu);
  styleAllLabels();
}

void ZDOSXProjectSidebarFileItemCellView::addContextMenuItems(QMenu* menu) { addGenericItems(menu); }

// The entries shared by folders and files; derived views add their own first and then call this.
// The conditions are read once, when the menu is built, so a later change of flags does not alter
// an existing menu.
void ZDOSXProjectSidebarFileItemCellView::addGenericItems(QMenu* menu) {
  auto const data = fileData();
  if (!data) return;
  if (data->mayRevealInFinder()) {
    menu->addAction(QStringLiteral("Show in File Manager"), [this] { revealInFinderSelected(); });
    menu->addAction(QStringLiteral("Copy Full Path"), [this] { copyFullPath(); });
    menu->addSeparator();
  }
  // The project folder row and the root file cannot be renamed or duplicated from here.
  bool const isProjectFolder = _browser && _browser->isProjectFolderItem(data->item());
  if (!isProjectFolder && !data->isRoot()) {
    menu->addAction(QStringLiteral("Rename"), [this] { renameSelected(); });
    // The action asks for fileData() when it is triggered instead of capturing the data found
    // above, so it works on the item the cell holds at that moment.
    menu->addAction(QStringLiteral("Move To\u2026"), [this] {
      if (_browser && fileData()) _browser->moveItemToChosenFolder(fileData()->item());
    });
  }
  // Only the project folder is excluded here, so the root file gets Duplicate although it gets
  // neither Rename nor Move To.
  if (!isProjectFolder) menu->addAction(QStringLiteral("Duplicate"), [this] { duplicateSelected(); });
  if (data->deletable()) {
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move to Trash"), [this] { moveToTrashSelected(); });
  }
}

void ZDOSXProjectSidebarFileItemCellView::revealInFinderSelected() {
  if (_browser && fileData()) _browser->revealItem(fileData()->item());
}

void ZDOSXProjectSidebarFileItemCellView::copyFullPath() {
  if (_browser && fileData()) _browser->copyFullPathOfItem(fileData()->item());
}

void ZDOSXProjectSidebarFileItemCellView::renameSelected() {
  if (_browser && fileData()) _browser->renameItemOfRow(_rowData, fileData());
}

void ZDOSXProjectSidebarFileItemCellView::duplicateSelected() {
  if (_browser && fileData()) _browser->duplicateItemOfRow(_rowData, fileData()->item());
}

void ZDOSXProjectSidebarFileItemCellView::moveToTrashSelected() {
  if (_browser && fileData()) _browser->moveItemOfRowToTrash(_rowData, fileData()->item());
}

// ---- Folder cell view ----

ZDOSXProjectSidebarFolderCellView::ZDOSXProjectSidebarFolderCellView(
    hxc::Rect const& frame, ZDOSXTableRowDataPtr rowData, std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> cellData,
    ZDOSXProjectSidebarFileBrowserView* browser, std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> manager)
    : ZDOSXProjectSidebarFileItemCellView(frame, std::move(rowData), std::move(cellData), browser) {
  // The parameter was moved into the base constructor and is empty by now, so the data has to come
  // from fileData().
  auto const data = fileData();
  // The intermediate folder gets neither button nor manager. With _createMenuManager left null,
  // the create methods below do nothing for it.
  if (data && data->item()->path.lastPathComponent() != hxc::String(".zendritmp")) {
    _createMenuManager = std::move(manager);
    _createItemButton = zd::ui::flatThemedIconButton(QStringLiteral("list-add"), QStringLiteral("+"),
                                                    QStringLiteral("Create a new file in this folder..."));
    _createItemButtonHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 14, 14), _createItemButton);
    _addNewFileButtonTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, _createItemButtonHost);
    // Starts hidden; setButtonShown() turns the tile on while the pointer is over the row.
    _addNewFileButtonTile->setActive(false);
    QObject::connect(_createItemButton, &QPushButton::clicked, this, [this] { createNewItemSelected(); });
    // The layout has to be computed again now that the tile exists, because the override adds the
    // button only once _addNewFileButtonTile is set.
    recomputeContentViewTessellation();
  }
  titleField()->setAccessibleName(QStringLiteral("File Browser Folder"));
  setupContextMenu();
}

void ZDOSXProjectSidebarFolderCellView::addContextMenuItems(QMenu* menu) {
  auto const data = fileData();
  if (data && data->item()->path.lastPathComponent() != hxc::String(".zendritmp")) {
    menu->addAction(QStringLiteral("Create a new folder"), [this] { createNewFolderSelected(); });
    menu->addAction(QStringLiteral("Create a new file"), [this] { createNewFileSelected(); });
    menu->addSeparator();
  }
  addGenericItems(menu);
}

void ZDOSXProjectSidebarFolderCellView::recomputeContentViewTessellation() {
  ZDOSXProjectSidebarFileItemCellView::recomputeContentViewTessellation();
  if (_addNewFileButtonTile) {
    // This is a copy of the tile list, so the extended list has to be handed back with
    // setTailTiles().
    auto tail = contentView()->tailTiles();
    tail.push_back(_addNewFileButtonTile);
    contentView()->setTailTiles(tail);
  }
}

void ZDOSXProjectSidebarFolderCellView::createNewItemSelected(bool popUp) {
  if (_createMenuManager && fileData()) _createMenuManager->showOnWindow(window(), hxc::Rect(), fileData()->item(), popUp);
}

// Skips the manager's menu and calls its request handler directly with the folder type. The
// handler may be unset, so it is tested before the call.
void ZDOSXProjectSidebarFolderCellView::createNewFolderSelected() {
  if (_createMenuManager && _createMenuManager->createNewItemRequestHandler() && fileData()) {
    _createMenuManager->createNewItemRequestHandler()(fileData()->item(),
                                                      ZDOSXProjectSidebarFileBrowserCreateMenuManager::kItemTypeFolder);
  }
}

void ZDOSXProjectSidebarFolderCellView::createNewFileSelected() {
  if (_createMenuManager && _createMenuManager->createNewItemRequestHandler() && fileData()) {
    _createMenuManager->createNewItemRequestHandler()(fileData()->item(),
                                                      ZDOSXProjectSidebarFileBrowserCreateMenuManager::kItemTypeFile);
  }
}

// Returns early when the state is unchanged, which spares a retile, and for the intermediate
// folder, which has no tile.
void ZDOSXProjectSidebarFolderCellView::setButtonShown(bool shown) {
  if (!_addNewFileButtonTile || shown == _buttonShown) return;
  _buttonShown = shown;
  _addNewFileButtonTile->setActive(shown);
  contentView()->retile();
}

void ZDOSXProjectSidebarFolderCellView::enterEvent(QEnterEvent* event) {
  ZDOSXProjectSidebarFileItemCellView::enterEvent(event);
  setButtonShown(true);
}

void ZDOSXProjectSidebarFolderCellView::leaveEvent(QEvent* event) {
  ZDOSXProjectSidebarFileItemCellView::leaveEvent(event);
  setButtonShown(false);
}

// ---- File cell view ----

ZDOSXProjectSidebarFileCellView::ZDOSXProjectSidebarFileCellView(
    hxc::Rect const& frame, ZDOSXTableRowDataPtr rowData, std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> cellData,
    ZDOSXProjectSidebarFileBrowserView* browser)
    : ZDOSXProjectSidebarFileItemCellView(frame, std::move(rowData), std::move(cellData), browser) {
  auto const data = fileData();
  if (data && badgeField()) {
    // Tested in the same order as in badgeFor(), so the tooltip explains the badge actually shown
    // when several flags are set.
    if (data->isRoot()) {
      badgeField()->setToolTip(QStringLiteral("The root file of the project."));
    } else if (data->isProjectFile()) {
      badgeField()->setToolTip(QStringLiteral("This is a subfile of the project."));
    } else if (data->isOutputPDF()) {
      badgeField()->setToolTip(QStringLiteral("The typeset PDF resulting from the root file of the project."));
    } else if (data->item()->path.lastPathComponent() == hxc::String(".zendritmp")) {
      badgeField()->setToolTip(
          QStringLiteral("These are intermediate log and auxiliary files created by the typeset process."));
    }
  }
  titleField()->setAccessibleName(QStringLiteral("File Browser File"));
  setupContextMenu();
}

// File entries come first, then the shared ones. An output PDF outside the intermediate folder,
// for example, gets a snapshot entry but no insert entry.
void ZDOSXProjectSidebarFileCellView::addContextMenuItems(QMenu* menu) {
  auto const data = fileData();
  if (!data) return;
  bool addedOpen = false;
  // Extensions the browser does not handle get no open entry. Handled ones open in a tab when the
  // file belongs to the project, otherwise in a window of their own.
  if (ZDOSXProjectSidebarFileBrowserView::isHandledDocumentExtension(data->item()->path.pathExtension())) {
    if (data->isProjectFile()) {
      menu->addAction(QStringLiteral("Open in New Tab"), [this] { openFileInNewTabSelected(); });
    } else {
      menu->addAction(QStringLiteral("Open in New Window"), [this] { openFileInNewWindowSelected(); });
    }
    addedOpen = true;
  }
  bool const insideTemporary = zdFileCellInsideTemporaryFolder(data->item());
  if (!insideTemporary && !data->isRoot() && !data->isOutputPDF()) {
    menu->addAction(QStringLiteral("Insert in the editor"), [this] { insertInEditorSelected(); });
  }
  if (!insideTemporary) {
    menu->addAction(QStringLiteral("Create a Snapshot"), [this] { createSnapshotSelected(); });
    menu->addSeparator();
  } else if (addedOpen) {
    // Inside the intermediate folder the separator is added only behind an open entry. For a file
    // with an unhandled extension nothing precedes the shared entries, and the menu would
    // otherwise begin with a separator.
    menu->addSeparator();
  }
  addGenericItems(menu);
}

void ZDOSXProjectSidebarFileCellView::openFileInNewTabSelected() {
  if (_browser && fileData()) _browser->createNewTabForItem(fileData()->item());
}

void ZDOSXProjectSidebarFileCellView::openFileInNewWindowSelected() {
  if (_browser && fileData()) _browser->openItemInNewWindow(fileData()->item());
}

void ZDOSXProjectSidebarFileCellView::insertInEditorSelected() {
  if (_browser && fileData()) _browser->insertItemIntoEditor(fileData()->item());
}

void ZDOSXProjectSidebarFileCellView::createSnapshotSelected() {
  if (_browser && fileData()) _browser->createSnapshotFormItem(fileData()->item());
}
