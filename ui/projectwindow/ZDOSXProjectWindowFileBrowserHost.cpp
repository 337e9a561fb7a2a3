// ZDOSXProjectWindowFileBrowserHost: the project window as the host of its sidebar's file browser.
#include "ui/projectwindow/ZDOSXProjectWindowFileBrowserHost.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <iostream>
#include <string>

#include "core/documents/DocumentCommon.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/kit/utilities/ZDWarningSheet.h"
#include "ui/projectwindow/ZDProjectWindowContext.h"
#include "ui/shared/ZDOSXIncludeRenameOffer.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

// Looks the file system up anew on each call instead of keeping a pointer. Null stands for a
// missing manager as well as for a lookup without a result, and callers test for it before they
// ask for a path.
std::shared_ptr<zd::FileSystem> zdBrowserHostFileSystem(hxc::String const& identifier) {
  auto manager = zd::FileSystemManager::globalManager();
  return manager ? manager->fileSystemByIdentifier(identifier) : nullptr;
}

// A window-modal question or message on the window (a free-standing one without a window).
QMessageBox* zdBrowserHostSheet(QWidget* window, QMessageBox::Icon icon, hxc::String const& title,
                                hxc::String const& text) {
  // The title is the sheet's message, the text its explanation below it.
  // (The window's own title is the program's name: a window manager cuts a long one.)
  auto* box = new QMessageBox(icon, QStringLiteral("Zendri"), zdui::appkit::toQString(title), QMessageBox::NoButton, window);
  box->setInformativeText(zdui::appkit::toQString(text));
  // The box deletes itself when it closes, so the raw pointer returned needs no owner, but it must
  // not be used after that.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Window modality needs a parent window to block; without one the box blocks the whole program.
  box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  return box;
}

} // namespace

// Both controllers are held weakly, so the browser's host does not keep a closed project alive.
// The methods lock them anew and have to expect null.
ZDOSXProjectWindowFileBrowserHost::ZDOSXProjectWindowFileBrowserHost(
    std::weak_ptr<ZDOSXProjectWindowController> windowController, std::weak_ptr<zd::WorkspaceController> workspaceController)
    : _windowController(std::move(windowController)), _workspaceController(std::move(workspaceController)) {}

// The root document's file comes first; the workspace's own item is the fallback when there is no
// root document or it has no item. The result is null once the workspace controller is gone.
ZDFileBrowserHost::Item ZDOSXProjectWindowFileBrowserHost::rootItem() {
  auto const controller = _workspaceController.lock();
  if (!controller) return nullptr;
  if (auto root = controller->rootDocumentCommon()) {
    if (auto item = root->fileSystemItem()) return item;
  }
  return controller->workspaceItem();
}

// Documents without a path are left out, so no entry of the result is empty.
std::vector<hxc::String> ZDOSXProjectWindowFileBrowserHost::documentFilePaths() {
  std::vector<hxc::String> paths;
  auto const controller = _workspaceController.lock();
  if (!controller) return paths;
  for (auto const& document : controller->allDocumentCommons()) {
    if (!document) continue;
    hxc::String const path = document->filePath();
    if (path.length() != 0) paths.push_back(path);
  }
  return paths;
}

std::shared_ptr<zd::FileSystem> ZDOSXProjectWindowFileBrowserHost::fileSystemByIdentifier(hxc::String const& identifier) {
  return zdBrowserHostFileSystem(identifier);
}

std::shared_ptr<zd::FileSystem> ZDOSXProjectWindowFileBrowserHost::localFileSystem() {
  auto manager = zd::FileSystemManager::globalManager();
  return manager ? manager->localFileSystem() : nullptr;
}

bool ZDOSXProjectWindowFileBrowserHost::parentFolderIsInaccessible() {
  // Outside the sandbox every folder the user may read is open to the program; inside it the
  // folder is open only once a grant covers it.
  if (!ZDOSXSSBUtils::sandboxed()) return false;
  // true needs a proven lack of access: without a project, a root item or a file system the answer
  // is false.
  auto const controller = _workspaceController.lock();
  if (!controller) return false;
  if (controller->parentFolderIsInaccessible()) return true;
  auto const root = rootItem();
  auto const fileSystem = root ? zdBrowserHostFileSystem(root->fileSystemIdentifier) : nullptr;
  if (!fileSystem) return false;
  // The grant is looked up for the folder, not for the file: with /work/main.tex as the root it
  // must cover /work.
  return !ZDOSXSSBUtils::doesPathHaveSSB(fileSystem->localDiskPathForItem(root).stringByDeletingLastPathComponent());
}

// The completion hears true for a grant and false for any other answer, which includes a window
// that is gone and the cancel given at once outside the sandbox. It may run before this method
// returns.
void ZDOSXProjectWindowFileBrowserHost::requestFolderAccess(hxc::String const& folderPath,
                                                            std::function<void(bool granted)> completion) {
  auto const window = _windowController.lock();
  if (!window) {
    if (completion) completion(false);
    return;
  }
  window->suggestSolicitationOfSSBOnPath(folderPath, zd::kSSBSolicitationPurposeViewParentFolder,
                                         [completion](zd::SSBSolicitationUserChoice choice) {
                                           if (completion) completion(choice == zd::kSSBSolicitationUserChoiceGrant);
                                         });
}

void ZDOSXProjectWindowFileBrowserHost::jumpToItem(Item const& item) {
  auto const controller = _workspaceController.lock();
  auto const fileSystem = item ? zdBrowserHostFileSystem(item->fileSystemIdentifier) : nullptr;
  if (!controller || !fileSystem) return;
  // A document the editor never showed remembers no selection: a click on its row shows it from
  // its start rather than doing nothing.
  auto const document = controller->guessDocumentCommonForPath(fileSystem->localDiskPathForItem(item));
  // A document without a model takes the ordinary jump below, even when it has no selection.
  if (document && document->model() && document->lastSelectedRange() == hxc::Range::kNotFound) {
    controller->jumpToLocation(document->locationForFile(), true, std::function<void(bool)>());
    return;
  }
  controller->jumpToFileSystemItem(item);
}

void ZDOSXProjectWindowFileBrowserHost::createNewTabForItem(Item const& item) {
  auto const controller = _workspaceController.lock();
  if (!controller) {
    std::cerr << "Workspace controller is nil." << std::endl;
    return;
  }
  if (item) controller->createNewTabForItem(item);
}

// Falls back to the shared context when the window is gone, so that opening a file or following a
// move does not depend on it. The result can still be null.
std::shared_ptr<ZDOSXDocumentController> ZDOSXProjectWindowFileBrowserHost::_documentController() const {
  auto window = _windowController.lock();
  auto const& context = window ? window->context() : ZDProjectWindowContext::shared();
  return context ? context->documentController.lock() : nullptr;
}

void ZDOSXProjectWindowFileBrowserHost::openItemInNewWindow(Item const& item) {
  // The file opens as a project of its own, as the open panel opens it.
  if (auto shared = _documentController(); shared && item) {
    shared->performFullOpenWithUIForItem(item, nullptr, {});
  }
}

void ZDOSXProjectWindowFileBrowserHost::insertItemIntoEditor(Item const& item) {
  auto const controller = _workspaceController.lock();
  if (!controller) {
    std::cerr << "Workspace controller is nil." << std::endl;
    return;
  }
  auto const editor = controller->editorController();
  auto const fileSystem = item ? zdBrowserHostFileSystem(item->fileSystemIdentifier) : nullptr;
  if (!editor || !fileSystem) return;
  // The error is null on success, so the alert appears just for a refused insertion.
  if (auto error = editor->insertFilepathAtCurrentLocation(fileSystem->localDiskPathForItem(item))) {
    alert("The file could not be inserted.", error->message);
  }
}

// Works out where a document lies after a move, or gives nullopt when the move does not touch it.
// Moving /a/ch to /b/ch2 turns /a/ch/one.tex into /b/ch2/one.tex, and /a/ch itself into /b/ch2.
// The paths are simplified before they are compared, so that one place written in two ways can
// match. An empty path matches nothing.
std::optional<hxc::String> ZDOSXProjectWindowFileBrowserHost::movedDocumentPath(hxc::String const& path,
                                                                                hxc::String const& from,
                                                                                hxc::String const& to) {
  if (path.length() == 0 || from.length() == 0 || to.length() == 0) return std::nullopt;
  std::string const document = path.stringBySimplifyingPath().getStdString();
  std::string moved = from.stringBySimplifyingPath().getStdString();
  if (document == moved) return to.stringBySimplifyingPath();
  if (!zd::pathIsAtOrBelow(path, from)) return std::nullopt;
  // The slash makes the match end at a folder boundary: "/a/ch/" is no prefix of /a/chapter.tex.
  // It also makes moved.size() the start of the remainder: 6 here, which leaves "one.tex" of
  // /a/ch/one.tex. A path that ends in a slash, such as the root, gets no second one.
  if (moved.empty() || moved.back() != '/') moved += '/';
  // Tested although pathIsAtOrBelow has agreed, because the cut below is right only when the
  // document's text really starts with moved. A document shorter than moved fails here too; substr
  // would throw for it.
  if (document.compare(0, moved.size(), moved) != 0) return std::nullopt;
  return to.stringBySimplifyingPath().stringByAppendingPathComponent(hxc::String(document.substr(moved.size())));
}

// Runs after the file has moved, in three steps: collect the open documents, point those affected
// to their new paths, then offer to rename the includes. The two file systems are looked up
// separately, since source and target may lie on different ones.
void ZDOSXProjectWindowFileBrowserHost::itemDidMove(Item const& from, Item const& to) {
  if (!from || !to) return;
  auto const fromSystem = zdBrowserHostFileSystem(from->fileSystemIdentifier);
  auto const toSystem = zdBrowserHostFileSystem(to->fileSystemIdentifier);
  if (!fromSystem || !toSystem) return;
  hxc::String const fromPath = fromSystem->localDiskPathForItem(from);
  hxc::String const toPath = toSystem->localDiskPathForItem(to);
  // The project's documents, and any other open document (a file may be open in another window).
  std::vector<std::shared_ptr<zd::DocumentCommon>> documents;
  if (auto controller = _workspaceController.lock()) documents = controller->allDocumentCommons();
  if (auto shared = _documentController()) {
    for (auto const& document : shared->documents()) {
      auto platform = std::dynamic_pointer_cast<ZDOSXDocument>(document);
      auto core = platform ? platform->documentCommon() : nullptr;
      // The shared controller's list can hold this project's own documents again; the search keeps
      // a document from being moved twice.
      if (core && std::find(documents.begin(), documents.end(), core) == documents.end()) documents.push_back(core);
    }
  }
  for (auto const& document : documents) {
    if (!document) continue;
    // The file is already at its new place: the document only follows it.
    if (auto moved = movedDocumentPath(document->filePath(), fromPath, toPath)) document->moveDocumentToPath(*moved);
  }
  // The project's lines that include what moved are offered a rename.
  auto const window = _windowController.lock();
  // Whether a folder moved is asked at the new place, because the item is no longer at the old
  // one.
  zdosx::offerToRenameIncludes(window ? window->zdWindow() : nullptr, _workspaceController.lock(), fromPath, toPath,
                               toSystem->itemExistsAtPathAndIsDirectory(to->path).second);
}

void ZDOSXProjectWindowFileBrowserHost::alert(hxc::String const& title, hxc::String const& text) {
  auto const window = _windowController.lock();
  (void)zd::ui::showWarningSheet(window ? window->zdWindow() : nullptr, zdui::appkit::toQString(title),
                                 zdui::appkit::toQString(text));
}

// Returns before the user has answered: open() does not wait, and the answer comes later from the
// finished signal. Whatever the callback needs must therefore be captured in it and still be alive
// then.
void ZDOSXProjectWindowFileBrowserHost::confirm(hxc::String const& title, hxc::String const& text,
                                                hxc::String const& confirmTitle,
                                                std::function<void(bool confirmed)> answer) {
  auto const window = _windowController.lock();
  auto* box = zdBrowserHostSheet(window ? window->zdWindow() : nullptr, QMessageBox::Question, title, text);
  auto* proceed = box->addButton(zdui::appkit::toQString(confirmTitle), QMessageBox::AcceptRole);
  auto* cancel = box->addButton(QMessageBox::Cancel);
  // Return confirms and Escape cancels, so confirming takes a single key press.
  box->setDefaultButton(proceed);
  box->setEscapeButton(cancel);
  // Answered once, when the sheet ends: by the confirming button only.
  QObject::connect(box, &QMessageBox::finished, box, [box, proceed, answer](int) {
    // The clicked button is compared because the number finished carries is not a usable result
    // for a button added with a custom text. Any other way of closing the box gives false.
    if (answer) answer(box->clickedButton() == proceed);
  });
  box->open();
}
