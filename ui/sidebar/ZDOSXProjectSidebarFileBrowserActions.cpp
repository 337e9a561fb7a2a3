// The file operations of the file browser: create, rename, duplicate, trash, move, import and
// snapshots. Each checks its names, never replaces an existing item and alerts its failures.
#include <QFileInfo>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "common/core/Streams.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/FilePanels.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"

namespace {

// The item at the path exists (file or folder).
bool zdActionExists(std::shared_ptr<zd::FileSystem> const& fileSystem, hxc::String const& path) {
  // The pair holds whether the item exists, then whether it is a directory; only the first counts
  // here, so a folder blocks a file's name as well.
  return fileSystem->itemExistsAtPathAndIsDirectory(path).first;
}

} // namespace

using Error = ZDOSXProjectSidebarFileBrowserView::Error;

// Tests one path component for createItemNamed, renameItem and importEntryIsAcceptable; null means
// the name may be used. It alerts nothing itself, so the caller decides whether a refusal is
// shown.
Error ZDOSXProjectSidebarFileBrowserView::checkItemName(hxc::String const& name) {
  std::string const text = name.getStdString();
  if (text.empty()) return hxc::makeError("Given file or folder name is blank.");
  if (text == "." || text == "..") return hxc::makeError(hxc::String("The name '") + name + "' is not allowed.");
  // With a '/' the name would be read as a path and the item could land in another folder:
  // "a/b.tex" would point into a folder "a".
  if (text.find('/') != std::string::npos) return hxc::makeError("A name may not hold a '/'.");
  // A std::string can carry a NUL, but a C path ends at it, so the item could get a shorter name
  // than the one checked.
  if (text.find('\0') != std::string::npos) return hxc::makeError("A name may not hold a NUL character.");
  return nullptr;
}

// Logs the failure in any case, but shows it only while a host lives; without one the log is the
// only trace.
void ZDOSXProjectSidebarFileBrowserView::alertFailure(hxc::String const& title, hxc::String const& text) {
  hxc::cerr << title.getStdString() << " " << text.getStdString() << std::endl;
  if (auto host = lockedHost()) host->alert(title, text);
}

// Called by renameItem and moveItemIntoFolderOfTarget after the file system has reported no error,
// so the host hears only of moves that took place.
void ZDOSXProjectSidebarFileBrowserView::itemMoved(Item const& from, Item const& to) {
  if (auto host = lockedHost()) host->itemDidMove(from, to);
}

// ---- Creating ----

void ZDOSXProjectSidebarFileBrowserView::createItemInCurrentlySelectedFolderOfType(int32_t itemType) {
  // Picks the target in order: the selected folder, the parent of the selected file, then the
  // folder of the root file. With none of these nothing happens.
  Item folder;
  auto fileRow = std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(_table->selectedRow());
  if (auto cell = fileRow ? fileRow->fileCell() : nullptr) folder = cell->isFolder() ? cell->item() : cell->item()->parent();
  if (!folder && _rootItem) folder = _rootItem->parent();
  if (folder) createItemInFolder(folder, itemType);
}

void ZDOSXProjectSidebarFileBrowserView::createItemInFolder(Item const& folder, int32_t itemType) {
  // One sheet at a time: while _currentSheet is set, from here or from renameItemOfRow, a further
  // request is dropped.
  if (!folder || _currentSheet) return;
  bool const isFile = itemType == ZDOSXProjectSidebarFileBrowserCreateMenuManager::kItemTypeFile;
  _currentSheet = new ZDOSXFileBrowserSheet(
      hxc::Size(500, 120), isFile ? QStringLiteral("Enter the name of a new file...") : QStringLiteral("Enter the name of a new folder..."),
      isFile ? QStringLiteral("Untitled.tex") : QStringLiteral("Folder name"), QStringLiteral("Create"));
  if (isFile) {
    zdosx::selectFileNameStem(_currentSheet->textField()); // "Untitled" of "Untitled.tex"
  }
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  ZDOSXFileBrowserSheet* sheet = _currentSheet;
  bool const begun = sheet->beginOn(window(), [weakSelf, sheet, folder, itemType](int64_t code) {
    // Comes first so that the sheet goes even when the view is gone. The deletion waits for the
    // event loop, so the text field can still be read below.
    sheet->deleteLater();
    if (!weakSelf) return;
    // Cleared before the return code is looked at, so a cancelled sheet also lets the next one
    // open.
    weakSelf->_currentSheet = nullptr;
    if (code != zdui::appkit::Sheet::kDoneReturn) return;
    (void)weakSelf->createItemNamed(folder, zdui::appkit::toHXString(sheet->currentTextFieldValue()), itemType);
  });
  if (!begun) {
    delete _currentSheet;
    _currentSheet = nullptr;
  }
}

// Checks the name, the storage and the free path in turn and alerts the first that fails. The
// error is returned as well; the sheet's handler drops it, as the user has been told by then.
Error ZDOSXProjectSidebarFileBrowserView::createItemNamed(Item const& folder, hxc::String const& name, int32_t itemType) {
  hxc::String const title = "Failed to create the file or folder.";
  if (auto error = checkItemName(name)) {
    alertFailure(title, error->message);
    return error;
  }
  auto const fileSystem = fileSystemForItem(folder);
  if (!fileSystem) {
    auto error = hxc::makeError("The storage of this folder is not available.");
    alertFailure(title, error->message);
    return error;
  }
  hxc::String const path = folder->path.stringByAppendingPathComponent(name);
  if (zdActionExists(fileSystem, path)) {
    auto error = hxc::makeError(hxc::String("An item named '") + name + "' already exists in this folder.");
    alertFailure(title, error->message);
    return error;
  }
  Error error;
  if (itemType == ZDOSXProjectSidebarFileBrowserCreateMenuManager::kItemTypeFile) {
    error = fileSystem->createFileAtPath(path);
  } else if (itemType == ZDOSXProjectSidebarFileBrowserCreateMenuManager::kItemTypeFolder) {
    error = fileSystem->createDirectoryAtPath(path);
  } else {
    return nullptr;
  }
  // Refused by the storage itself: a file or a folder, the same title.
  if (error) alertFailure("Failed to create the file.", error->message);
  return error;
}

// ---- Row actions ----

void ZDOSXProjectSidebarFileBrowserView::renameItemOfRow(RowPtr const&,
                                                         std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> const& cell) {
  if (!cell || !cell->item() || _currentSheet) return;
  _currentSheet = new ZDOSXFileBrowserSheet(hxc::Size(500, 120), QStringLiteral("Enter the new name of \u201C%1\u201D.")
                                                .arg(zdui::appkit::toQString(cell->item()->path.lastPathComponent())),
                                            zdui::appkit::toQString(cell->item()->path.lastPathComponent()), QStringLiteral("Rename"));
  if (!cell->isFolder()) {
    zdosx::selectFileNameStem(_currentSheet->textField()); // a file keeps its type
  }
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  ZDOSXFileBrowserSheet* sheet = _currentSheet;
  // The cell is captured by shared pointer, so it lives until the sheet ends even if the table is
  // reloaded meanwhile.
  bool const begun = sheet->beginOn(window(), [weakSelf, sheet, cell](int64_t code) {
    sheet->deleteLater();
    if (!weakSelf) return;
    weakSelf->_currentSheet = nullptr;
    if (code != zdui::appkit::Sheet::kDoneReturn) return;
    (void)weakSelf->renameItem(cell, zdui::appkit::toHXString(sheet->currentTextFieldValue()));
  });
  if (!begun) {
    delete _currentSheet;
    _currentSheet = nullptr;
  }
}

Error ZDOSXProjectSidebarFileBrowserView::renameItem(std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> const& cell,
                                                     hxc::String const& name) {
  hxc::String const title = "Failed to rename the item.";
  Item const item = cell ? cell->item() : nullptr;
  if (!item) return hxc::makeError("No item.");
  // The root file is compared by identifier, since the row's item and _rootItem may be different
  // objects for one file.
  if (isProjectFolderItem(item) || (_rootItem && item->identifier() == _rootItem->identifier())) {
    auto error = hxc::makeError("The root file and the project folder cannot be renamed here.");
    alertFailure(title, error->message);
    return error;
  }
  if (auto error = checkItemName(name)) {
    alertFailure(title, error->message);
    return error;
  }
  // Has to come before the existence test, which would find the item itself and report its own
  // name as taken.
  if (name == item->path.lastPathComponent()) return nullptr;
  auto const fileSystem = fileSystemForItem(item);
  if (!fileSystem) {
    auto error = hxc::makeError("The storage of this item is not available.");
    alertFailure(title, error->message);
    return error;
  }
  hxc::String const newPath = item->path.stringByDeletingLastPathComponent().stringByAppendingPathComponent(name);
  if (zdActionExists(fileSystem, newPath)) {
    auto error = hxc::makeError(hxc::String("An item named '") + name + "' already exists in this folder.");
    alertFailure(title, error->message);
    return error;
  }
  Error result;
  // The completion writes to a local that the next line reads, so this relies on moveItem calling
  // it before it returns.
  fileSystem->moveItem(item, fileSystem, newPath, [&result](Error error) { result = error; });
  if (result) {
    alertFailure(title, result->message);
    return result;
  }
  // The new path gets a new item. The cell takes it before the table reloads, and the host is
  // given both the old and the new one so that it can follow the move.
  Item const moved = zd::makeFileSystemItem(newPath, item->fileSystemIdentifier);
  cell->setItem(moved);
  itemMoved(item, moved);
  reloadTable();
  return nullptr;
}

void ZDOSXProjectSidebarFileBrowserView::duplicateItemOfRow(RowPtr const&, Item const& item) { (void)duplicateItem(item); }

Error ZDOSXProjectSidebarFileBrowserView::duplicateItem(Item const& item) {
  hxc::String const title = "Failed to duplicate the item.";
  auto const fileSystem = fileSystemForItem(item);
  if (!fileSystem) {
    auto error = hxc::makeError("The storage of this item is not available.");
    alertFailure(title, error->message);
    return error;
  }
  // The item handed to the completion is ignored: the reload is what brings the copy into the
  // table.
  Error result;
  // A copy onto the item's own path is given the next free "<name>-<n>" by the file system.
  fileSystem->copyItem(item, fileSystem, item->path, [&result](Item, Error error) { result = error; });
  if (result) {
    alertFailure(title, result->message);
    return result;
  }
  reloadTable();
  return nullptr;
}

void ZDOSXProjectSidebarFileBrowserView::moveItemOfRowToTrash(RowPtr const&, Item const& item) {
  auto host = lockedHost();
  if (!host || !item) return;
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  host->confirm("Confirm delete",
                hxc::String("Please confirm that you wish to delete: \"") + item->path.lastPathComponent() + "\"",
                "Delete", [weakSelf, item](bool confirmed) {
                  // The answer may come after the view has gone, hence the weak pointer; the item
                  // is captured, so a changed selection does not change what is deleted.
                  if (weakSelf && confirmed) (void)weakSelf->moveItemToTrash(item);
                });
}

// Asks for no confirmation, which is the part of moveItemOfRowToTrash; a direct call deletes at
// once. The isItemDeletable test is made here so that it holds for both ways in.
Error ZDOSXProjectSidebarFileBrowserView::moveItemToTrash(Item const& item) {
  hxc::String const title = "Delete Error";
  if (!isItemDeletable(item)) {
    auto error = hxc::makeError("The root file and the project folder cannot be moved to the Trash here.");
    alertFailure(title, error->message);
    return error;
  }
  auto const fileSystem = fileSystemForItem(item);
  if (!fileSystem) {
    auto error = hxc::makeError("The storage of this item is not available.");
    alertFailure(title, error->message);
    return error;
  }
  if (auto error = fileSystem->removeItem(item)) {
    alertFailure(title, hxc::String("Failed to delete! ") + error->message);
    return error;
  }
  reloadTable();
  return nullptr;
}

void ZDOSXProjectSidebarFileBrowserView::copyFullPathOfItem(Item const& item) {
  if (!item) return;
  auto const fileSystem = fileSystemForItem(item);
  // The local disk path can differ from the item's path inside its file system; the latter is used
  // only when the storage is not available.
  hxc::String const text = fileSystem ? fileSystem->localDiskPathForItem(item) : item->path;
  zdui::appkit::Pasteboard::setString(zdui::appkit::toQString(text));
}

void ZDOSXProjectSidebarFileBrowserView::revealItem(Item const& item) {
  auto host = lockedHost();
  auto const fileSystem = fileSystemForItem(item);
  if (host && fileSystem) host->revealItem(fileSystem->localDiskPathForItem(item));
}

void ZDOSXProjectSidebarFileBrowserView::createNewTabForItem(Item const& item) {
  if (auto host = lockedHost()) {
    host->createNewTabForItem(item);
  } else {
    hxc::cerr << "Workspace controller is nil." << std::endl;
  }
}

void ZDOSXProjectSidebarFileBrowserView::openItemInNewWindow(Item const& item) {
  if (auto host = lockedHost()) host->openItemInNewWindow(item);
}

// Chooses among three ways to open a file: a document of the project is jumped to, another
// document of a handled type gets a new window, and the rest goes to openFile. Folders are
// ignored. The order matters, since a project document may also pass the extension test and would
// then open a second time.
void ZDOSXProjectSidebarFileBrowserView::openItemOfCell(std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> const& cell) {
  if (!cell || !cell->item() || cell->isFolder()) return;
  Item const item = cell->item();
  auto const host = lockedHost();
  if (!host) return;
  auto const fileSystem = fileSystemForItem(item);
  if (!fileSystem) {
    alertFailure("Failed to open the item.", "The storage of this item is not available.");
    return;
  }
  hxc::String const path = fileSystem->localDiskPathForItem(item);
  // The project's documents as they are now (a row's flags date from its listing, before a
  // rename or a new \input).
  auto const documents = host->documentFilePaths();
  // The root file and the output PDF are known from the cell; another file counts only if its
  // local disk path is in the list just fetched.
  bool const ofTheProject = cell->isRoot() || cell->isOutputPDF() ||
                            std::find(documents.begin(), documents.end(), path) != documents.end();
  if (ofTheProject) {
    host->jumpToItem(item);
    return;
  }
  if (isHandledDocumentExtension(item->path.pathExtension())) {
    host->openItemInNewWindow(item);
    return;
  }
  if (auto error = zdui::appkit::openFile(zdui::appkit::toQString(path))) {
    alertFailure("Failed to open the item.", error->message);
  }
}

void ZDOSXProjectSidebarFileBrowserView::insertItemIntoEditor(Item const& item) {
  if (auto host = lockedHost()) {
    host->insertItemIntoEditor(item);
  } else {
    hxc::cerr << "Workspace controller is nil." << std::endl;
  }
}

// ---- Moving ----

Error ZDOSXProjectSidebarFileBrowserView::moveItemIntoFolderOfTarget(Item const& item, Item const& target,
                                                                     bool targetIsFolder) {
  hxc::String const title = "Failed to move the item.";
  if (!item || !target) return hxc::makeError("No item.");
  // A drop on a file means the folder that holds it: onto "/p/ch/a.tex" moves into "/p/ch".
  Item const folder = targetIsFolder ? target : target->parent();
  if (!folder) return hxc::makeError("No destination folder.");
  if (isProjectFolderItem(item) || (_rootItem && item->identifier() == _rootItem->identifier())) {
    auto error = hxc::makeError("The root file and the project folder cannot be moved here.");
    alertFailure(title, error->message);
    return error;
  }
  // Asks whether the destination is the item itself or lies inside it: "/p/ch" cannot go into
  // "/p/ch/old". A destination in another file system is refused here too, as the paths can be
  // compared only within one.
  if (item->fileSystemIdentifier != folder->fileSystemIdentifier || zd::pathIsAtOrBelow(folder->path, item->path)) {
    auto error = hxc::makeError("An item cannot be moved into itself or into a folder below it.");
    alertFailure(title, error->message);
    return error;
  }
  // Onto its own folder: it is already there.
  if (item->path.stringByDeletingLastPathComponent() == folder->path) return nullptr;
  auto const fileSystem = fileSystemForItem(item);
  if (!fileSystem) {
    auto error = hxc::makeError("The storage of this item is not available.");
    alertFailure(title, error->message);
    return error;
  }
  hxc::String const name = item->path.lastPathComponent();
  hxc::String const newPath = folder->path.stringByAppendingPathComponent(name);
  // An item dropped on its own folder has returned above; here it would be found and reported as a
  // clash with itself.
  if (zdActionExists(fileSystem, newPath)) {
    auto error = hxc::makeError(hxc::String("An item named '") + name + "' already exists in the destination folder.");
    alertFailure(title, error->message);
    return error;
  }
  Error result;
  fileSystem->moveItem(item, fileSystem, newPath, [&result](Error error) { result = error; });
  if (result) {
    alertFailure(title, result->message);
    return result;
  }
  itemMoved(item, zd::makeFileSystemItem(newPath, item->fileSystemIdentifier));
  reloadTable();
  return nullptr;
}

void ZDOSXProjectSidebarFileBrowserView::moveItemToChosenFolder(Item const& item) {
  auto const fileSystem = item ? fileSystemForItem(item) : nullptr;
  if (!fileSystem) return;
  zdui::appkit::OpenPanel panel;
  panel.setTitle(QStringLiteral("Move To"));
  panel.setCanChooseDirectories(true);
  panel.setDirectory(zdui::appkit::toQString(fileSystem->localDiskPathForItem(item->parent())));
  // Cancelling ends quietly. A chosen folder still has to pass the checks of
  // moveItemIntoFolderOfTarget at the end.
  if (panel.runModal() != zdui::appkit::kModalResponseOK || panel.paths().isEmpty()) return;
  // The chosen folder as an item of the item's file system: its local path inside that system's.
  hxc::String const chosen = zdui::appkit::toHXString(QFileInfo(panel.paths().front()).absoluteFilePath());
  auto [folder, error] = fileSystem->makeItemFromPath(chosen);
  // A round trip shows that the folder belongs to this storage: the item made from the path must
  // lead back to the same local path. One that leads elsewhere is refused like a failed lookup.
  if (error || !folder || fileSystem->localDiskPathForItem(folder) != chosen) {
    alertFailure("Failed to move the item.", "The folder chosen is not in this project's storage.");
    return;
  }
  (void)moveItemIntoFolderOfTarget(item, folder, true);
}

// ---- Import ----

bool ZDOSXProjectSidebarFileBrowserView::importEntryIsAcceptable(ZDTableIncomingDraggedPath const& entry) {
  // importPath must be the tail of originalPath, because the walk cuts it off to find its start:
  // "/u/d/figs/a.png" with "figs/a.png" starts at "/u/d/", then reaches "/u/d/figs" and last the
  // file.
  if (entry.importPath.isEmpty() || !entry.originalPath.endsWith(entry.importPath)) return false;
  // The folder the drag came from, then each folder on the way down to the file.
  QString walked = entry.originalPath.left(entry.originalPath.size() - entry.importPath.size());
  // A leading or doubled slash yields an empty component, which checkItemName refuses, as it does
  // "..".
  QStringList const components = entry.importPath.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < components.size(); ++i) {
    // Plain names only (nothing lands outside the folder), and nothing hidden.
    if (checkItemName(zdui::appkit::toHXString(components[i])) || components[i].startsWith(QLatin1Char('.'))) return false;
    // The slash is added only where it is missing, as the starting folder may already end in one.
    // The last component is the file itself and is not tested for being a link.
    walked += (walked.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + components[i];
    // A linked folder is not followed.
    if (i + 1 < components.size() && QFileInfo(walked).isSymLink()) return false;
  }
  return true;
}

// True only when each dropped path is at or below a row being dragged: with "/p/figs" dragged,
// "/p/figs/a.png" counts as own. One foreign path makes the whole drop foreign, as does having no
// dragged rows.
bool ZDOSXProjectSidebarFileBrowserView::dropComesFromOwnRows(std::vector<ZDTableIncomingDraggedPath> const& paths) const {
  auto const& rows = _table->rowsCurrentlyBeingDragged();
  if (rows.empty()) return false;
  for (auto const& entry : paths) {
    bool own = false;
    for (auto const& row : rows) {
      auto const attributes = row ? row->dragDropAttributes() : nullptr;
      if (attributes && !attributes->draggedFilePath.isEmpty() &&
          zd::pathIsAtOrBelow(zdui::appkit::toHXString(entry.originalPath), zdui::appkit::toHXString(attributes->draggedFilePath))) {
        own = true;
        break;
      }
    }
    if (!own) return false;
  }
  return true;
}

// Builds the whole plan first, then copies. A null result means that the copies were run or
// started, not that they succeeded: their failures arrive through finishImport.
Error ZDOSXProjectSidebarFileBrowserView::importDraggedFileSystemPaths(std::vector<ZDTableIncomingDraggedPath> const& paths,
                                                                       Item const& parent) {
  auto host = lockedHost();
  auto const localFileSystem = host ? host->localFileSystem() : nullptr;
  if (!localFileSystem) {
    hxc::cerr << "importDraggedFileSystemPaths: Local file system nil." << std::endl;
    return hxc::makeError("Fatal error: no local file system.");
  }
  // Keyed by destination, so two entries with one target become a single copy, that of the later
  // entry, and the copies run in path order.
  std::map<hxc::String, Item> plan;
  for (auto const& entry : paths) {
    auto [item, error] = localFileSystem->makeItemFromPath(zdui::appkit::toHXString(entry.originalPath));
    if (!item) {
      hxc::cerr << "Failed to create a local item for file being dragged in: " << entry.originalPath.toStdString()
                << std::endl;
      // One bad entry drops out and the rest go on; only an empty plan is an error.
      continue;
    }
    if (!importEntryIsAcceptable(entry)) continue;
    plan[parent->path.stringByAppendingPathComponent(zdui::appkit::toHXString(entry.importPath))] = item;
  }
  if (plan.empty()) return hxc::makeError("No items suitable for a drop.");
  auto const fileSystem = fileSystemForItem(_rootItem);
  if (!fileSystem) {
    hxc::cerr << "importDraggedFileSystemPaths: File system nil for root item: "
              << (_rootItem ? _rootItem->identifier() : hxc::String()) << std::endl;
    return hxc::makeError("Fatal error: no original file system.");
  }
  // The job is shared by the view and the worker, and its mutex guards the failures. The worker
  // holds its own reference, so a later import may replace _currentImport while this one runs.
  auto job = std::make_shared<ImportJob>();
  job->total = plan.size();
  _currentImport = job;
  std::vector<std::pair<hxc::String, Item>> entries(plan.begin(), plan.end());
  // The closure holds what the copies need and not the view, since it may still run on the worker
  // after the view is gone. importOneFile must stay static for that reason.
  auto run = [job, entries = std::move(entries), fileSystem, localFileSystem] {
    for (auto const& [destination, source] : entries) {
      if (auto failure = importOneFile(fileSystem, localFileSystem, source, destination)) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->failures.push_back(*failure);
      }
      // Counts entries dealt with, failed ones too, so it ends equal to total.
      job->done.fetch_add(1);
    }
  };
  if (fileSystem != localFileSystem) {
    // Another file system says nothing of its threads: the copies run here.
    run();
    finishImport(job);
    return nullptr;
  }
  // Copies on the local disk run on a worker, so a large drop never stalls the interface; the
  // tree and the alert follow on the main thread when the last copy is done.
  ++_importsInProgress;
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  std::thread([run = std::move(run), job, weakSelf]() mutable {
    run();
    // Posted to qApp and not to the view, which may be gone by now. weakSelf is tested on the main
    // thread, where the view lives, so it cannot turn null between the test and the use.
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf, job] {
          if (!weakSelf) return;
          --weakSelf->_importsInProgress;
          weakSelf->finishImport(job);
        },
        Qt::QueuedConnection);
  }).detach();
  return nullptr;
}

// Returns nothing when the file was copied, otherwise its line for the alert: the name with the
// reason in brackets. It may run on a worker, so it logs but leaves the alert to finishImport.
std::optional<hxc::String> ZDOSXProjectSidebarFileBrowserView::importOneFile(
    std::shared_ptr<zd::FileSystem> const& fileSystem, std::shared_ptr<zd::FileSystem> const& localFileSystem,
    Item const& source, hxc::String const& destination) {
  hxc::String const name = destination.lastPathComponent();
  hxc::String const folder = destination.stringByDeletingLastPathComponent();
  // Each entry that is not copied is one line of the error log, besides the alert's summary.
  std::string const copying = "'" + source->identifier().getStdString() + "' to '" + destination.getStdString() + "'";
  // The plan lists files, not folders, so the first file under a new "figs" creates the folder and
  // later ones find it there.
  auto const [exists, isDirectory] = fileSystem->itemExistsAtPathAndIsDirectory(folder);
  if (exists && !isDirectory) {
    hxc::cerr << "Cannot copy " << copying << " as destination parent is a file, not a directory." << std::endl;
    return name + " (a file stands where its folder should be)";
  }
  if (!exists) {
    if (auto error = fileSystem->createDirectoryAtPath(folder)) {
      hxc::cerr << "Cannot copy " << copying << " as destination parent could not be created: " << error->message << std::endl;
      return name + " (its folder could not be created: " + error->message + ")";
    }
  }
  if (zdActionExists(fileSystem, destination)) {
    // An item already there is never replaced by a drop.
    hxc::cerr << "Failed to copy " << copying << ": an item of that name exists." << std::endl;
    return name + " (an item of that name exists)";
  }
  Error copyError;
  // Called on the destination's file system, with the source's as second argument. The result is
  // read right after, so the completion has to run before copyItem returns.
  fileSystem->copyItem(source, localFileSystem, destination, [&copyError](Item, Error error) { copyError = error; });
  if (copyError) {
    hxc::cerr << "Failed to copy " << copying << ": " << copyError->message << std::endl;
    return name + " (" + copyError->message + ")";
  }
  return std::nullopt;
}

void ZDOSXProjectSidebarFileBrowserView::finishImport(std::shared_ptr<ImportJob> const& job) {
  std::vector<hxc::String> failures;
  {
    // The list is copied out so that the lock is not held while the alert shows.
    std::lock_guard<std::mutex> lock(job->mutex);
    failures = job->failures;
  }
  if (!failures.empty()) {
    hxc::String text = hxc::String(std::to_string(failures.size())) + " of " + hxc::String(std::to_string(job->total)) +
                       " files not copied: ";
    // Ten entries at most: 12 failures of 30 give "12 of 30 files not copied: ", ten entries and
    // "; ...".
    size_t const shown = std::min<size_t>(failures.size(), 10);
    for (size_t i = 0; i < shown; ++i) text = text + (i ? "; " : "") + failures[i];
    if (shown < failures.size()) text = text + "; ...";
    alertFailure("Failed to import files.", text);
  }
  // Reloads after failures too, as other entries may have been copied.
  reloadTable();
}

// ---- Snapshots ----

Error ZDOSXProjectSidebarFileBrowserView::createZendriSnapshotsDirectoryForRoot() {
  // Can be called before each snapshot: a folder already there returns null at once. Errors are
  // returned and not alerted; createSnapshotFormItem does that.
  if (!_rootItem) return hxc::makeError("Root item is nil.");
  auto const fileSystem = fileSystemForItem(_rootItem);
  if (!fileSystem) return hxc::makeError("The storage of the project is not available.");
  hxc::String const path = _rootItem->path.stringByDeletingLastPathComponent().stringByAppendingPathComponent(
      zendriSnapshotsDirectoryName());
  auto const [exists, isDirectory] = fileSystem->itemExistsAtPathAndIsDirectory(path);
  if (exists) {
    if (isDirectory) return nullptr;
    return hxc::makeError(hxc::String("Path to snapshot directory '") + zendriSnapshotsDirectoryName() +
                          "' is occupied by a file. Snapshots cannot be created.");
  }
  Error error = fileSystem->createDirectoryAtPath(path);
  if (!error) return nullptr;
  if (!fileSystem->itemExistsAtPathAndIsDirectory(path).second) {
    return hxc::makeError(hxc::String("Snapshots directory does not exist and could not be created at ") + path);
  }
  return error;
}

// Flattens the path below the root file's folder into one file name: with the root in "/p",
// "/p/ch/intro.tex" becomes "ch__intro", a space, the time and ".tex". Files of one name in
// different folders are thus kept apart.
hxc::String ZDOSXProjectSidebarFileBrowserView::snapshotPathForPath(hxc::String const& path) {
  if (!_rootItem) return hxc::String();
  hxc::String const base = _rootItem->path.stringByDeletingLastPathComponent();
  hxc::String relative = path.stringByDeletingPrefix(base).stringByDeletingPrefix("/");
  relative = relative.stringByReplacingAllOccurences("/", "__");
  std::string stem = relative.getStdString();
  // A dot at index 0 does not start an extension, so a name such as ".notes" stays whole and the
  // stem is not left blank.
  if (auto const dot = stem.rfind('.'); dot != std::string::npos && dot != 0) stem.erase(dot);
  hxc::String const extension = path.lastPathComponent().pathExtension();
  hxc::String const folder = base.stringByAppendingPathComponent(zendriSnapshotsDirectoryName());
  hxc::String const time = _timeTextProvider();
  auto const fileSystem = fileSystemForItem(_rootItem);
  for (int attempt = 1;; ++attempt) {
    hxc::String name = hxc::String(stem) + " " + time;
    // Two snapshots within one second: the second gets " 2", the next " 3" ...
    if (attempt > 1) name = name + " " + hxc::String(std::to_string(attempt));
    hxc::String const candidate = folder.stringByAppendingPathComponent(name + "." + extension);
    // Without storage the first name is returned untested. The limit of 1000 attempts keeps the
    // loop finite; the name of that attempt is returned as it is.
    if (!fileSystem || !zdActionExists(fileSystem, candidate) || attempt >= 1000) return candidate;
  }
}

void ZDOSXProjectSidebarFileBrowserView::createSnapshotFormItem(Item const& item) {
  // The folder must be there before the copy, since snapshotPathForPath only builds a path.
  if (auto error = createZendriSnapshotsDirectoryForRoot()) {
    alertFailure("Failed to create a snapshot directory: ", error->message);
    return;
  }
  auto const fileSystem = fileSystemForItem(item);
  if (!fileSystem) {
    alertFailure("Failed to create a snapshot for item", "The storage of this item is not available.");
    return;
  }
  hxc::String const destination = snapshotPathForPath(item->path);
  QPointer<ZDOSXProjectSidebarFileBrowserView> weakSelf(this);
  fileSystem->copyItem(item, fileSystem, destination, [weakSelf](Item, Error error) {
    if (!weakSelf) return;
    // Puts the alert or the reload off to a later turn of the event loop, even when copyItem calls
    // back before it returns. The view is tested again inside, as it may go in between.
    QTimer::singleShot(0, weakSelf.data(), [weakSelf, error] {
      if (!weakSelf) return;
      if (error) {
        weakSelf->alertFailure("Failed to create a snapshot for item", error->message);
      } else {
        weakSelf->reloadTable();
      }
    });
  });
}
